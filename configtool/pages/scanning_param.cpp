// The scanning parameters page: its template, loading and storing the record, its combo
// boxes and its change handlers with the rules they apply to the pages around it.
#include "configtool/pages/scanning_param.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <algorithm>
#include <optional>

#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_text.h"
#include "configtool/pages/advanced_other_settings.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/edit_committer.h"
#include "configtool/pages/scanning_param_ex.h"
#include "configtool/pages/spin_button.h"
#include "configtool/pages/table_editor_openers.h"

namespace configtool {

namespace {

using namespace rotation_group;

// Template 168: 526 x 264 dialog units. Combos 4617, 4622, 4623 and 4624 are created hidden.
constexpr TemplateControl kScanningControls[] = {
    {4614, ControlKind::Static, "Scanning Range(pixel):", 4, 6, 84, 10},
    {4615, ControlKind::Edit, "", 92, 4, 40, 12},
    {4629, ControlKind::ComboBox, "", 4, 18, 150, 13},
    {4616, ControlKind::ComboBox, "", 4, 32, 150, 13},
    {4617, ControlKind::ComboBox, "", 4, 46, 150, 13, true},
    {4618, ControlKind::ComboBox, "", 4, 46, 150, 13},
    {4619, ControlKind::ComboBox, "", 4, 60, 150, 13},
    {4620, ControlKind::ComboBox, "", 4, 74, 150, 13},
    {-1, ControlKind::Static, "Driver chip:", 4, 90, 48, 10},
    {4621, ControlKind::ComboBox, "", 52, 88, 102, 13},
    {4622, ControlKind::ComboBox, "", 52, 88, 102, 13, true},
    {4623, ControlKind::ComboBox, "", 52, 88, 102, 13, true},
    {4624, ControlKind::ComboBox, "", 52, 88, 102, 13, true},
    {-1, ControlKind::Static, "Dot clock:", 4, 104, 48, 10},
    {4626, ControlKind::ComboBox, "", 52, 102, 102, 13},
    {-1, ControlKind::Static, "Duty cycle:", 4, 118, 48, 10},
    {4627, ControlKind::ComboBox, "", 52, 116, 102, 13},
    {-1, ControlKind::Static, "Bad detection:", 4, 132, 48, 10},
    {4628, ControlKind::ComboBox, "", 52, 130, 102, 13},
    {-1, ControlKind::Static, "Scanning type:", 4, 146, 66, 10},
    {4645, ControlKind::ComboBox, "", 70, 144, 84, 13},
    {-1, ControlKind::Static, "Display unit width:", 4, 160, 66, 10},
    {4647, ControlKind::ComboBox, "", 70, 158, 84, 13},
    {-1, ControlKind::Static, "Display unit height:", 4, 174, 66, 10},
    {4649, ControlKind::ComboBox, "", 70, 172, 84, 13},

    {-1, ControlKind::GroupBox, "Color mapping", 160, 0, 158, 52},
    {-1, ControlKind::Static, "Red:", 168, 13, 34, 10},
    {4631, ControlKind::ComboBox, "", 204, 11, 106, 13},
    {-1, ControlKind::Static, "Green:", 168, 26, 34, 10},
    {4633, ControlKind::ComboBox, "", 204, 24, 106, 13},
    {-1, ControlKind::Static, "Blue:", 168, 39, 34, 10},
    {4635, ControlKind::ComboBox, "", 204, 37, 106, 13},
    {-1, ControlKind::GroupBox, "Low Bright Compensation", 160, 54, 158, 52},
    {-1, ControlKind::Static, "Red:", 168, 67, 34, 10},
    {4638, ControlKind::ComboBox, "", 204, 65, 106, 13},
    {-1, ControlKind::Static, "Green:", 168, 80, 34, 10},
    {4639, ControlKind::ComboBox, "", 204, 78, 106, 13},
    {-1, ControlKind::Static, "Blue:", 168, 93, 34, 10},
    {4640, ControlKind::ComboBox, "", 204, 91, 106, 13},
    {-1, ControlKind::Static, "Redundancy length:", 160, 110, 68, 10},
    {1454, ControlKind::Edit, "", 230, 108, 30, 12},
    {-1, ControlKind::Static, "(0-255)", 264, 110, 40, 10},

    {4625, ControlKind::GroupBox, "Reverse settings", 324, 0, 198, 125},
    {4600, ControlKind::CheckBox, "Brightness highten(low-grayscale optimize)", 330, 10, 188, 11},
    {4601, ControlKind::CheckBox, "data reverse/remove bad pixel cross", 330, 21, 188, 11},
    {4602, ControlKind::CheckBox, "Reverse 16 pixel", 330, 34, 90, 11},
    {4603, ControlKind::CheckBox, "Reverse 8 pixel", 330, 45, 90, 11},
    {4604, ControlKind::CheckBox, "Reverse 4 pixel", 330, 56, 90, 11},
    {4605, ControlKind::CheckBox, "Reverse 2 pixel", 330, 67, 90, 11},
    {4606, ControlKind::CheckBox, "Reverse 16 row", 330, 80, 90, 11},
    {4607, ControlKind::CheckBox, "Reverse 8 row", 330, 91, 90, 11},
    {4608, ControlKind::CheckBox, "Reverse 4 row", 330, 102, 90, 11},
    {4609, ControlKind::CheckBox, "Reverse 2 row", 330, 113, 90, 11},
    {4610, ControlKind::CheckBox, "Reverse 16 output", 426, 34, 92, 11},
    {4611, ControlKind::CheckBox, "Reverse 8 output", 426, 45, 92, 11},
    {4612, ControlKind::CheckBox, "Reverse 4 output", 426, 56, 92, 11},
    {4613, ControlKind::CheckBox, "Reverse 2 output", 426, 67, 92, 11},
    {4636, ControlKind::CheckBox, "Reverse 32 row", 426, 80, 92, 11},
    {4637, ControlKind::CheckBox, "PWM gamma table", 426, 91, 92, 11},

    {-1, ControlKind::GroupBox, "Cabinet rotation and other settings", 160, 126, 362, 60},
    {kMirror, ControlKind::CheckBox, "Scanning board mirror horizontal(when rotation only)", 166, 134, 190, 11},
    {kClockwise90, ControlKind::CheckBox, "Scanning board rotation clockwise 90 degree", 166, 146, 190, 11},
    {kDm5958, ControlKind::CheckBox, "DM5958 row control enable", 166, 158, 190, 11},
    {-1, ControlKind::Static, "Adjust bright threshold data source:", 166, 172, 124, 10},
    {kThreshold, ControlKind::Edit, "", 292, 170, 26, 12},
    {-1, ControlKind::Static, "Cabinet width:", 362, 135, 54, 10},
    {kCabinetWidth, ControlKind::Edit, "", 418, 133, 30, 12},
    {-1, ControlKind::Static, "(1-4096)", 452, 135, 40, 10},
    {-1, ControlKind::Static, "cabinet height:", 362, 148, 54, 10},
    {kCabinetHeight, ControlKind::Edit, "", 418, 146, 30, 12},
    {-1, ControlKind::Static, "(1-4096)", 452, 148, 40, 10},
    {-1, ControlKind::Static, "Adjust bright setting datasource:", 362, 160, 154, 10},
    {kAdjustSource, ControlKind::ComboBox, "", 328, 170, 188, 13},

    {CDlgAdvanced_ScanningParam::kMoreButton, ControlKind::PushButton, "More Scanning Parameters", 4, 189, 110, 14},
    {CDlgAdvanced_ScanningParam::kScanMappingButton, ControlKind::PushButton, "Scan mapping table", 118, 189, 110, 14},
    {CDlgAdvanced_ScanningParam::kRedundancyButton, ControlKind::PushButton, "Redundancy table", 232, 189, 110, 14},
    {CDlgAdvanced_ScanningParam::kDepictButton, ControlKind::PushButton, "Depict mapping table(new)", 346, 189, 110, 14},
};
// Handed to CAdvancedPage by the constructor together with the page's template id, its size in
// dialog units and the control list above.
constexpr DialogTemplate kScanningTemplate{CDlgAdvanced_ScanningParam::kTemplateId, 524, 204, kScanningControls};

// The driver chips the combo offers: the count is a text of the string table, so a language
// file may change it; a text that is no sensible count offers none.
constexpr int kMaxDriverChips = 64;
// The driver chip "MY9868", which has no line scanning increase.
constexpr int kMy9868 = 4;

// The localised combos and the string ids of their items, in order.
struct ComboTexts {
    // The combo's control id.
    int id;
    // String-table ids of the items; FillComboBoxes looks each up with Text and adds them in this
    // order, so item i shows Text of the i-th id here.
    std::initializer_list<int> strings;
};
// Not every combo is listed: 4638 to 4640 get number items in the constructor, and the driver
// chip, scan type and display unit combos are built in code by FillComboBoxes.
const ComboTexts kComboTexts[] = {
    {4629, {251, 252}},
    {4616, {253, 254}},
    {4617, {255, 256, 257, 258, 462, 432}},
    {4618, {259, 260, 261, 262}},
    {4619, {263, 264, 265, 266}},
    {4620, {267, 268}},
    {4622, {272, 273, 274, 275, 433}},
    {4623, {276, 277}},
    {4624, {278, 279, 280, 281}},
    {4626, {446, 447, 448, 449, 450, 451, 452, 453}},
    {4627, {454, 455, 456, 457, 458, 459, 460, 461}},
    {4628, {290, 291, 292, 293}},
    {4631, {429, 430, 431}},
    {4633, {429, 430, 431}},
    {4635, {429, 430, 431}},
    {kAdjustSource, {470, 471, 472}},
};

// The stored scan mode of "1/32 scanning", the combo's sixth item.
constexpr int kScanMode32 = 6;
// The list has six items, indexes 0 to 5: stored modes 0 to 4 map one-to-one onto indexes 0 to 4,
// and stored mode 6 maps onto index 5.
constexpr int kScanMode32Index = 5;
// The scan mode's member: the item index, or for a mode the list does not offer (5 and 7) a
// negative number that shows no item and gives the mode back unchanged.
int ScanModeMember(int stored) {
    if (stored == kScanMode32) return kScanMode32Index;
    // Stored 3 gives member 3; stored 5 gives -6 and stored 7 gives -8, both negative, so the
    // combo selects nothing and the mode survives a save.
    return stored < kScanMode32Index ? stored : -1 - stored;
}
// Inverse of ScanModeMember: member 5 gives 6, member -8 gives 7, and members 0 to 4 pass through
// unchanged.
int StoredScanMode(int member) {
    if (member == kScanMode32Index) return kScanMode32;
    return member < 0 ? -1 - member : member;
}
// "output 32 row", the fifth item of the data output rows.
constexpr int kOutput32Index = 4;

// The controls whose change alters the module's scanning values.
bool ChangesModule(int id) {
    // Changed calls IdentifyModule after the send for these ids: the scan counting and scan mode
    // combos, the output row and return combos, 4601, and the twelve reverse checkboxes 4602 to
    // 4613.
    switch (id) {
        case 4616: case 4617: case 4622: case 4623: case 4624: case 4601:
            return true;
        default:
            return id >= 4602 && id <= 4613;
    }
}

}  // namespace

// Builds the page from its template, fills the numeric combos, binds every member to its control
// with Changed as the common change handler, wires the rotation group to handlers that write
// straight to the record and the card, and connects the buttons; the language texts come last
// through ApplyLanguage.
CDlgAdvanced_ScanningParam::CDlgAdvanced_ScanningParam(MainDialogState& dlg, CDlgAdvancedSetting& container,
                                                       QWidget* parent)
    : CAdvancedPage(dlg, container, kScanningTemplate, parent) {
    // The low-brightness compensation combos keep the items of the template.
    FillCombo(4638, NumberItems(1, 32));
    FillCombo(4639, NumberItems(1, 64));
    FillCombo(4640, NumberItems(1, 32));
    // Applies to every combo on the page, the hidden ones included, so long lists such as the 64
    // scan types scroll after 16 rows.
    for (QComboBox* combo : findChildren<QComboBox*>()) combo->setMaxVisibleItems(16);

    // Both helpers send each change to Changed with the control's id, which decides what else to
    // refresh besides the send.
    const auto combo = [this](int id, int& member) { BindCombo(id, member, [this, id] { Changed(id); }); };
    const auto check = [this](int id, int& member) { BindCheck(id, member, kPlain, [this, id] { Changed(id); }); };
    combo(4629, m_nAsynchronous);
    combo(4616, m_nScanCounting);
    combo(4617, m_nScanMode);
    combo(kPixelModeCombo, m_nPixelMode);
    combo(4619, m_nGrayMode);
    combo(4620, m_nLineDirection);
    combo(kDriverChipCombo, m_nDriverChip);
    combo(4622, m_nOutputRow);
    combo(4623, m_nReturnDirection);
    combo(4624, m_nReturnPixel);
    combo(4626, m_nDotClock);
    combo(4627, m_nDutyCycle);
    combo(4628, m_nBadDetection);
    combo(4631, m_nMapping[0]);
    combo(4633, m_nMapping[1]);
    combo(4635, m_nMapping[2]);
    combo(4638, m_nLowBright[0]);
    combo(4639, m_nLowBright[1]);
    combo(4640, m_nLowBright[2]);
    combo(4645, m_nScanType);
    combo(4647, m_nUnitWidth);
    combo(4649, m_nUnitHeight);
    check(4600, m_bBrightness);
    check(4601, m_bDataReverse);
    // The reverse checkboxes come in three blocks of four ids (4602 to 4605 pixel, 4606 to 4609
    // row, 4610 to 4613 output), each block ordered 16, 8, 4, 2 like its array.
    for (int i = 0; i < 4; ++i) {
        check(4602 + i, m_bPixelReverse[static_cast<size_t>(i)]);
        check(4606 + i, m_bRowReverse[static_cast<size_t>(i)]);
        check(4610 + i, m_bKouReverse[static_cast<size_t>(i)]);
    }
    check(4636, m_b32RowReverse);
    check(kPwmGammaCheck, m_bPwmGamma);
    // The bounds are 1 to 4096 for the scanning range and 0 to 255 for the redundancy length; the
    // last argument equals the digit count of the upper bound.
    BindEdit(kScanningRangeEdit, m_nScanningRange, 1, 4096, true, 4);
    BindEdit(kRedundancyLengthEdit, m_nRedundancyLength, 0, 255, true, 3);

    // The rotation group writes its one field and the base block at once.
    BindEdit(kCabinetWidth, m_nCabinetWidth, 1, 4096, false, 4);
    BindEdit(kCabinetHeight, m_nCabinetHeight, 1, 4096, false, 4);
    BindEdit(kThreshold, m_nAdjustThreshold, 0, 255, false, 3);
    // Width and height commit with a second argument of 1, the threshold with 0; every commit goes
    // to OnRotationEdit and not to Changed, so these fields skip SendChange.
    for (int id : {kCabinetWidth, kCabinetHeight, kThreshold})
        OnEditCommit(Edit(id), id == kThreshold ? 0 : 1, [this, id] { OnRotationEdit(id); });
    // Bound to a member like the other combos, but its handler writes the one field at once
    // instead of going through Changed.
    BindCombo(kAdjustSource, m_nAdjustSource, [this] { OnRotationCombo(); });
    // These three checkboxes have no members: their state lives in the buttons, set by
    // LoadRotationGroup and read through IsChecked.
    for (int id : {kMirror, kClockwise90, kDm5958})
        if (QAbstractButton* box = Button(id))
            connect(box, &QAbstractButton::clicked, this, [this, id] { OnRotationCheck(id); });

    if (QAbstractButton* more = Button(kMoreButton))
        connect(more, &QAbstractButton::clicked, this, [this] { OnMoreParameters(); });
    for (int id : {kScanMappingButton, kRedundancyButton, kDepictButton})
        if (QAbstractButton* button = Button(id))
            connect(button, &QAbstractButton::clicked, this, [this, id] { OnTableEditor(id); });
    SetChecks();
    ApplyLanguage();
}

// False when the id has no button, so a missing checkbox saves as 0.
bool CDlgAdvanced_ScanningParam::IsChecked(int id) const {
    const QAbstractButton* box = Button(id);
    return box && box->isChecked();
}

// Copies the record into the members, turning the stored scan mode and output rows into combo
// indexes, then reloads the rotation group and reapplies the driver-chip rule; UpdateData(false)
// comes last so the controls show the new members and not the old ones.
void CDlgAdvanced_ScanningParam::LoadFromConfig() {
    const auto& p = dlg_.m_Config.param;
    m_nScanningRange = p.ScanningRange;
    m_nAsynchronous = p.ScanningAsynchronous;
    m_nScanCounting = p.ScanCounting;
    m_nScanMode = ScanModeMember(p.ScanningMode);
    m_nPixelMode = p.ScanningPixelMode;
    m_nGrayMode = p.ScanningGrayMode;
    m_nLineDirection = p.ScanLineDirection;
    m_nDriverChip = p.ConstantCurrentStyle;
    // A set Scanning32OutputRow wins: the combo shows its fifth item and DataOutputRow is not
    // read.
    m_nOutputRow = p.Scanning32OutputRow ? kOutput32Index : p.DataOutputRow;
    m_nReturnDirection = p.ReturnDirection;
    m_nReturnPixel = p.ReturnPixel;
    m_nDotClock = p.DotClockFrequency;
    m_nDutyCycle = p.DotClockDutyCycle;
    m_nBadDetection = p.BadDetectionCurrentLevel;
    // Index 0, 1 and 2 are red, green and blue in both arrays, matching combos 4631, 4633, 4635
    // and 4638, 4639, 4640.
    m_nMapping = {p.MappingRed, p.MappingGreen, p.MappingBlue};
    m_nLowBright = {p.LowBrightCompensationRed, p.LowBrightCompensationGreen, p.LowBrightCompensationBlue};
    m_nScanType = p.ScanType;
    m_nUnitWidth = p.DisplayUnitWidth;
    m_nUnitHeight = p.DisplayUnitHeight;
    m_nRedundancyLength = p.RedundancyUnitLength;
    m_bBrightness = p.ScanningBrightness;
    m_bDataReverse = p.DataReverse;
    // Each reverse array runs 16, 8, 4, 2, the same order as the checkbox ids bound in the
    // constructor.
    m_bPixelReverse = {p._16PixelReverse, p._8PixelReverse, p._4PixelReverse, p._2PixelReverse};
    m_bRowReverse = {p._16RowReverse, p._8RowReverse, p._4RowReverse, p._2RowReverse};
    m_bKouReverse = {p._16KouReverse, p._8KouReverse, p._4KouReverse, p._2KouReverse};
    m_b32RowReverse = p.Scanning32RowReverse;
    m_bPwmGamma = p.GammaTableStyle;
    LoadRotationGroup();
    SetChecks();
    // Runs after m_nDriverChip is set, so a record whose chip is MY9868 has LineScanningIncrease
    // cleared before the OtherSettings page loads it.
    ApplyDriverChipRule();
    UpdateData(false);
}

// Reads the rotation group's fields through RecordValue by control id; the checkboxes are set
// directly, while the numbers reach their edits and combo only at the caller's next
// UpdateData(false), as in LoadFromConfig and OnMoreParameters.
void CDlgAdvanced_ScanningParam::LoadRotationGroup() {
    for (int id : {kMirror, kClockwise90, kDm5958})
        if (QAbstractButton* box = Button(id)) box->setChecked(RecordValue(dlg_, id) != 0);
    m_nCabinetWidth = RecordValue(dlg_, kCabinetWidth);
    m_nCabinetHeight = RecordValue(dlg_, kCabinetHeight);
    m_nAdjustSource = RecordValue(dlg_, kAdjustSource);
    m_nAdjustThreshold = RecordValue(dlg_, kThreshold);
}

// Reads the controls into the members first, then writes every member into the record, narrowing
// each int by a plain cast to the record field's byte or 16-bit width.
void CDlgAdvanced_ScanningParam::SaveToConfig() {
    UpdateData(true);
    auto& p = dlg_.m_Config.param;
    const auto byte = [](int value) { return static_cast<uint8_t>(value); };
    p.ScanningRange = static_cast<uint16_t>(m_nScanningRange);
    p.ScanningAsynchronous = byte(m_nAsynchronous);
    p.ScanCounting = byte(m_nScanCounting);
    // Member 5 stores 6, and a negative member left by an unlisted mode stores that mode again, so
    // -8 stores 7.
    p.ScanningMode = byte(StoredScanMode(m_nScanMode));
    p.ScanningPixelMode = byte(m_nPixelMode);
    p.ScanningGrayMode = byte(m_nGrayMode);
    p.ScanLineDirection = byte(m_nLineDirection);
    p.ConstantCurrentStyle = byte(m_nDriverChip);
    // Choosing output 32 row sets only the flag and leaves DataOutputRow as it was in the record,
    // which LoadFromConfig ignores while the flag is set.
    if (m_nOutputRow == kOutput32Index) {
        p.Scanning32OutputRow = 1;
    } else {
        p.DataOutputRow = byte(m_nOutputRow);
        p.Scanning32OutputRow = 0;
    }
    p.ReturnDirection = byte(m_nReturnDirection);
    p.ReturnPixel = byte(m_nReturnPixel);
    p.DotClockFrequency = byte(m_nDotClock);
    p.DotClockDutyCycle = byte(m_nDutyCycle);
    p.BadDetectionCurrentLevel = byte(m_nBadDetection);
    p.MappingRed = byte(m_nMapping[0]);
    p.MappingGreen = byte(m_nMapping[1]);
    p.MappingBlue = byte(m_nMapping[2]);
    p.LowBrightCompensationRed = byte(m_nLowBright[0]);
    p.LowBrightCompensationGreen = byte(m_nLowBright[1]);
    p.LowBrightCompensationBlue = byte(m_nLowBright[2]);
    p.ScanType = byte(m_nScanType);
    p.DisplayUnitWidth = byte(m_nUnitWidth);
    p.DisplayUnitHeight = byte(m_nUnitHeight);
    p.RedundancyUnitLength = byte(m_nRedundancyLength);
    p.ScanningBrightness = byte(m_bBrightness);
    p.DataReverse = byte(m_bDataReverse);
    p._16PixelReverse = byte(m_bPixelReverse[0]);
    p._8PixelReverse = byte(m_bPixelReverse[1]);
    p._4PixelReverse = byte(m_bPixelReverse[2]);
    p._2PixelReverse = byte(m_bPixelReverse[3]);
    p._16RowReverse = byte(m_bRowReverse[0]);
    p._8RowReverse = byte(m_bRowReverse[1]);
    p._4RowReverse = byte(m_bRowReverse[2]);
    p._2RowReverse = byte(m_bRowReverse[3]);
    p._16KouReverse = byte(m_bKouReverse[0]);
    p._8KouReverse = byte(m_bKouReverse[1]);
    p._4KouReverse = byte(m_bKouReverse[2]);
    p._2KouReverse = byte(m_bKouReverse[3]);
    p.Scanning32RowReverse = byte(m_b32RowReverse);
    p.GammaTableStyle = byte(m_bPwmGamma);
    // The rotation checkboxes are read from the buttons themselves, since they have no members.
    p.ScanningBoardMirrorHorz = byte(IsChecked(kMirror));
    p.ScanningBoardClockwise90Degree = byte(IsChecked(kClockwise90));
    p.DM5958RowControl = byte(IsChecked(kDm5958));
    p.CabinetWidth = static_cast<uint16_t>(m_nCabinetWidth);
    p.CabinetHeight = static_cast<uint16_t>(m_nCabinetHeight);
    p.AdustBrightSetDataSource = byte(m_nAdjustSource);
    p.AdjustBrightThresholdDataSource = byte(m_nAdjustThreshold);
}

// Rebuilds each language-dependent combo from the string table, then reselects every bound combo
// from its member.
void CDlgAdvanced_ScanningParam::FillComboBoxes() {
    for (const ComboTexts& combo : kComboTexts) {
        std::vector<std::string> items;
        for (int id : combo.strings) items.push_back(Text(id));
        FillCombo(combo.id, items);
    }

    std::vector<std::string> chips;
    // Text 364 holds the count, cut to the range 0 to 64: a count of 100 offers 64 chips, texts
    // 365 to 428, and a negative count offers none.
    const int chipCount = std::clamp(DecimalValue(Text(364)), 0, kMaxDriverChips);
    for (int i = 0; i < chipCount; ++i) chips.push_back(Text(365 + i));
    FillCombo(kDriverChipCombo, chips);

    // Sixty-four scan types: item 0 is Text(497) followed by Text(498), and items 1 to 63 read 1/2
    // to 1/64 followed by the same word, so index 3 shows 1/4.
    std::vector<std::string> scanTypes{Text(497) + " " + Text(498)};
    for (int i = 1; i < 64; ++i) scanTypes.push_back("1/" + std::to_string(i + 1) + " " + Text(498));
    FillCombo(4645, scanTypes);

    std::vector<std::string> widths;
    std::vector<std::string> heights;
    // 256 items each, with index n-1 showing n, so a member of 0 shows 1.
    for (int n = 1; n <= 256; ++n) {
        widths.push_back(std::to_string(n) + " " + Text(500));
        heights.push_back(std::to_string(n) + " " + Text(499));
    }
    FillCombo(4647, widths);
    FillCombo(4649, heights);
    // Selects each combo's member again now that its item list has been replaced.
    UpdateData(false);
}

// The change rule and the steps around it

void CDlgAdvanced_ScanningParam::Changed(int id) {
    // Set for the send of a pixel mode change only, also when the send ends in an exception.
    std::optional<QScopedValueRollback<bool>> pixelModeSend;
    // m_bPixelModeSend reads true only while SendChange runs; the reset just after the send
    // restores its earlier value before IdentifyModule.
    if (id == kPixelModeCombo) {
        pixelModeSend.emplace(m_bPixelModeSend, true);
        // Runs before SendChange so that the multiples zeroed in the record and the lock on the
        // OtherSettings page are in place when the send happens.
        UpdatePixelTypeControls();
    } else if (id == kDriverChipCombo) {
        // Before the send as well, so a switch to MY9868 has already cleared LineScanningIncrease
        // in the record.
        ApplyDriverChipRule();
    }
    SendChange();
    pixelModeSend.reset();
    // After the send, a pixel mode or driver chip change re-identifies the module, a driver chip
    // or PWM gamma change also reloads the basic page, and any other id re-identifies only when
    // ChangesModule lists it; the dot clock combo 4626, for example, is only sent.
    if (id == kPixelModeCombo) {
        IdentifyModule();
    } else if (id == kDriverChipCombo) {
        IdentifyModule();
        ReloadBasicPage();
    } else if (id == kPwmGammaCheck) {
        ReloadBasicPage();
    } else if (ChangesModule(id)) {
        IdentifyModule();
    }
}

void CDlgAdvanced_ScanningParam::IdentifyModule() {
    // The module is identified from the record, which a deferred send has not filled yet.
    SaveToConfig();
    dlg_.IdentifyModule();
}

// Saves this page first so the basic page, which loads from the record, shows what follows from
// this page's current choices; nothing is reloaded when the container has no basic page.
void CDlgAdvanced_ScanningParam::ReloadBasicPage() {
    SaveToConfig();
    if (CDlgBasicSetting* basic = container_.BasicPage()) basic->LoadFromConfig();
}

void CDlgAdvanced_ScanningParam::UpdatePixelTypeControls() {
    const CDlgBasicSetting* basic = container_.BasicPage();
    // Prefers the basic page's member, which may not be saved yet, over the record, and uses the
    // record only when there is no basic page.
    const bool virtualPixel = basic ? basic->m_bVirtualPixel != 0 : dlg_.m_Config.param.VirtualPixel != 0;
    // Locked for pixel modes 1 and 3 with virtual pixels on: mode 3 with virtual pixels zeroes
    // both multiples, while mode 2 never does; unlocking leaves the record's multiples as they
    // are.
    const bool locked = (m_nPixelMode == 1 || m_nPixelMode == 3) && virtualPixel;
    if (locked) {
        dlg_.m_Config.param.ScanningRangeMultiple = 0;
        dlg_.m_Config.param.DisplayPositionMultiple = 0;
    }
    if (CDlgAdvanced_OtherSettings* other = container_.OtherSettingsPage()) other->LockPositionMultiples(locked);
}

void CDlgAdvanced_ScanningParam::ApplyDriverChipRule() {
    const bool allowed = m_nDriverChip != kMy9868;
    // The record too: the OtherSettings page loads after this page.
    if (!allowed) dlg_.m_Config.param.LineScanningIncrease = 0;
    // Any other chip enables the option again but leaves the record field untouched.
    if (CDlgAdvanced_OtherSettings* other = container_.OtherSettingsPage()) other->AllowLineScanningIncrease(allowed);
}

// The rotation group: one record field and the base block at once

void CDlgAdvanced_ScanningParam::OnRotationCheck(int id) { StoreAndWrite(dlg_, id, IsChecked(id) ? 1 : 0); }

// Clamps the edit's number to 1 to 4096 for the cabinet sizes or 0 to 255 for the threshold, so
// only a value already in range is stored and written.
void CDlgAdvanced_ScanningParam::OnRotationEdit(int id) {
    const bool size = id == kCabinetWidth || id == kCabinetHeight;
    const ClampedNumber number = ClampDlgItemInt(Edit(id), size ? 1 : 0, size ? 4096 : 255);
    if (!number.unchanged) return;  // the corrected text comes back as a change of its own
    if (id == kCabinetWidth) m_nCabinetWidth = number.value;
    if (id == kCabinetHeight) m_nCabinetHeight = number.value;
    if (id == kThreshold) m_nAdjustThreshold = number.value;
    // Writes the one record field and the card at once, without SendChange.
    StoreAndWrite(dlg_, id, number.value);
}

// Writes the member's combo index as the field's value.
void CDlgAdvanced_ScanningParam::OnRotationCombo() { StoreAndWrite(dlg_, kAdjustSource, m_nAdjustSource); }

// The buttons

void CDlgAdvanced_ScanningParam::OnMoreParameters() {
    // Runs modally, with this page as its parent.
    CDlgAdvanced_ScanningParamEx dialog(dlg_, this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The dialog wrote the rotation group into the record and onto the card, also before a
    // Cancel; the page's own copies are older and would take those values back at its next send.
    LoadRotationGroup();
    UpdateData(false);
    // Only an accepted dialog sends the page; after a Cancel the card keeps what the dialog had
    // already written.
    if (accepted) SendChange();
}

// Each of the three table buttons passes its own id, and OpenTableEditor receives it with this
// page as the parent.
void CDlgAdvanced_ScanningParam::OnTableEditor(int id) { OpenTableEditor(id, this); }

}  // namespace configtool
