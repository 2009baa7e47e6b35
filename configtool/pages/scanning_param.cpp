// The scanning parameters page: its template, loading and storing the record, and its combo
// boxes.
#include "configtool/pages/scanning_param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <algorithm>

#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_text.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/language_widget_view.h"
#include "configtool/pages/scanning_param_ex.h"
#include "configtool/pages/spin_button.h"
#include "platform/ui/control_id.h"

namespace configtool {

namespace {

using namespace rotation_group;

// Template 168: 526 x 264 dialog units. Combos 4617, 4622, 4623 and 4624 are created hidden.
constexpr TemplateControl kScanningControls[] = {
    {4614, ControlKind::Static, "Scanning Range(pixel):", 4, 8, 84, 10},
    {4615, ControlKind::Edit, "", 92, 6, 40, 12},
    {4629, ControlKind::ComboBox, "", 4, 22, 150, 13},
    {4616, ControlKind::ComboBox, "", 4, 37, 150, 13},
    {4617, ControlKind::ComboBox, "", 4, 52, 150, 13, true},
    {4618, ControlKind::ComboBox, "", 4, 52, 150, 13},
    {4619, ControlKind::ComboBox, "", 4, 67, 150, 13},
    {4620, ControlKind::ComboBox, "", 4, 82, 150, 13},
    {-1, ControlKind::Static, "Driver chip:", 4, 99, 48, 10},
    {4621, ControlKind::ComboBox, "", 52, 97, 102, 13},
    {4622, ControlKind::ComboBox, "", 52, 97, 102, 13, true},
    {4623, ControlKind::ComboBox, "", 52, 97, 102, 13, true},
    {4624, ControlKind::ComboBox, "", 52, 97, 102, 13, true},
    {-1, ControlKind::Static, "Dot clock:", 4, 114, 48, 10},
    {4626, ControlKind::ComboBox, "", 52, 112, 102, 13},
    {-1, ControlKind::Static, "Duty cycle:", 4, 129, 48, 10},
    {4627, ControlKind::ComboBox, "", 52, 127, 102, 13},
    {-1, ControlKind::Static, "Bad detection:", 4, 144, 48, 10},
    {4628, ControlKind::ComboBox, "", 52, 142, 102, 13},
    {CDlgAdvanced_ScanningParam::kMoreButton, ControlKind::PushButton, "More Scanning Parameters", 4, 166, 150, 16},
    {CDlgAdvanced_ScanningParam::kScanMappingButton, ControlKind::PushButton, "Scan mapping table", 4, 186, 150, 16},
    {CDlgAdvanced_ScanningParam::kRedundancyButton, ControlKind::PushButton, "Redundancy table", 4, 206, 150, 16},
    {CDlgAdvanced_ScanningParam::kDepictButton, ControlKind::PushButton, "Depict mapping table(new)", 4, 226, 150, 16},

    {-1, ControlKind::GroupBox, "Color mapping", 160, 2, 158, 58},
    {-1, ControlKind::Static, "Red:", 168, 16, 34, 10},
    {4631, ControlKind::ComboBox, "", 204, 14, 106, 13},
    {-1, ControlKind::Static, "Green:", 168, 30, 34, 10},
    {4633, ControlKind::ComboBox, "", 204, 28, 106, 13},
    {-1, ControlKind::Static, "Blue:", 168, 44, 34, 10},
    {4635, ControlKind::ComboBox, "", 204, 42, 106, 13},
    {-1, ControlKind::GroupBox, "Low Bright Compensation", 160, 64, 158, 58},
    {-1, ControlKind::Static, "Red:", 168, 78, 34, 10},
    {4638, ControlKind::ComboBox, "", 204, 76, 106, 13},
    {-1, ControlKind::Static, "Green:", 168, 92, 34, 10},
    {4639, ControlKind::ComboBox, "", 204, 90, 106, 13},
    {-1, ControlKind::Static, "Blue:", 168, 106, 34, 10},
    {4640, ControlKind::ComboBox, "", 204, 104, 106, 13},
    {-1, ControlKind::Static, "Scanning type:", 160, 130, 68, 10},
    {4645, ControlKind::ComboBox, "", 230, 128, 88, 13},
    {-1, ControlKind::Static, "Display unit width:", 160, 145, 68, 10},
    {4647, ControlKind::ComboBox, "", 230, 143, 88, 13},
    {-1, ControlKind::Static, "Display unit height:", 160, 160, 68, 10},
    {4649, ControlKind::ComboBox, "", 230, 158, 88, 13},
    {-1, ControlKind::Static, "Redundancy length:", 160, 175, 68, 10},
    {1454, ControlKind::Edit, "", 230, 173, 30, 12},
    {-1, ControlKind::Static, "(0-255)", 264, 175, 40, 10},

    {4625, ControlKind::GroupBox, "Reverse settings", 324, 2, 198, 142},
    {4600, ControlKind::CheckBox, "Brightness highten(low-grayscale optimize)", 330, 14, 188, 11},
    {4601, ControlKind::CheckBox, "data reverse/remove bad pixel cross", 330, 27, 188, 11},
    {4602, ControlKind::CheckBox, "Reverse 16 pixel", 330, 43, 90, 11},
    {4603, ControlKind::CheckBox, "Reverse 8 pixel", 330, 55, 90, 11},
    {4604, ControlKind::CheckBox, "Reverse 4 pixel", 330, 67, 90, 11},
    {4605, ControlKind::CheckBox, "Reverse 2 pixel", 330, 79, 90, 11},
    {4606, ControlKind::CheckBox, "Reverse 16 row", 330, 93, 90, 11},
    {4607, ControlKind::CheckBox, "Reverse 8 row", 330, 105, 90, 11},
    {4608, ControlKind::CheckBox, "Reverse 4 row", 330, 117, 90, 11},
    {4609, ControlKind::CheckBox, "Reverse 2 row", 330, 129, 90, 11},
    {4610, ControlKind::CheckBox, "Reverse 16 output", 426, 43, 92, 11},
    {4611, ControlKind::CheckBox, "Reverse 8 output", 426, 55, 92, 11},
    {4612, ControlKind::CheckBox, "Reverse 4 output", 426, 67, 92, 11},
    {4613, ControlKind::CheckBox, "Reverse 2 output", 426, 79, 92, 11},
    {4636, ControlKind::CheckBox, "Reverse 32 row", 426, 93, 92, 11},
    {4637, ControlKind::CheckBox, "PWM gamma table", 426, 105, 92, 11},

    {-1, ControlKind::GroupBox, "Cabinet rotation and other settings", 160, 190, 362, 70},
    {kMirror, ControlKind::CheckBox, "Scanning board mirror horizontal(when rotation only)", 166, 202, 190, 11},
    {kClockwise90, ControlKind::CheckBox, "Scanning board rotation clockwise 90 degree", 166, 215, 190, 11},
    {kDm5958, ControlKind::CheckBox, "DM5958 row control enable", 166, 228, 190, 11},
    {-1, ControlKind::Static, "Adjust bright threshold data source:", 166, 244, 124, 10},
    {kThreshold, ControlKind::Edit, "", 292, 242, 26, 12},
    {-1, ControlKind::Static, "Cabinet width:", 362, 203, 54, 10},
    {kCabinetWidth, ControlKind::Edit, "", 418, 201, 30, 12},
    {-1, ControlKind::Static, "(1-4096)", 452, 203, 40, 10},
    {-1, ControlKind::Static, "cabinet height:", 362, 217, 54, 10},
    {kCabinetHeight, ControlKind::Edit, "", 418, 215, 30, 12},
    {-1, ControlKind::Static, "(1-4096)", 452, 217, 40, 10},
    {-1, ControlKind::Static, "Adjust bright setting datasource:", 362, 231, 154, 10},
    {kAdjustSource, ControlKind::ComboBox, "", 328, 242, 188, 13},
};
constexpr DialogTemplate kScanningTemplate{CDlgAdvanced_ScanningParam::kTemplateId, 526, 264, kScanningControls};

constexpr platform::COLORREF kFaceColour = 0xFCDBAE;
constexpr platform::COLORREF kTextColour = 0xFF0000;

// The driver chips the combo offers: the count is a text of the string table, so a language
// file may change it; a text that is no sensible count offers none.
constexpr int kMaxDriverChips = 64;

// The localised combos and the string ids of their items, in order.
struct ComboTexts {
    int id;
    std::initializer_list<int> strings;
};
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
constexpr int kScanMode32Index = 5;
// "output 32 row", the fifth item of the data output rows.
constexpr int kOutput32Index = 4;

void ShowIndex(QComboBox* combo, int member) {
    if (!combo) return;
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(member >= 0 && member < combo->count() ? member : -1);
}

}  // namespace

CDlgAdvanced_ScanningParam::CDlgAdvanced_ScanningParam(MainDialogState& dlg, QWidget* parent)
    : QWidget(parent), dlg_(dlg) {
    SetTemplateFont(this);
    CreateControls();
    ApplyLanguageToDialog(dlg_.m_language, this, kTemplateId);
    FillComboBoxes();
    ConnectControls();
}

CDlgAdvanced_ScanningParam::~CDlgAdvanced_ScanningParam() = default;

void CDlgAdvanced_ScanningParam::CreateControls() {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(kFaceColour));
    palette.setColor(QPalette::WindowText, ToQColor(kTextColour));
    palette.setColor(QPalette::ButtonText, ToQColor(kTextColour));
    setPalette(palette);
    CreateTemplateControls(this, kScanningTemplate);

    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (int id : {kScanningRangeEdit, kCabinetWidth, kCabinetHeight}) {
        Edit(id)->setValidator(digits);
        Edit(id)->setMaxLength(4);
    }
    for (int id : {kRedundancyLengthEdit, kThreshold}) {
        Edit(id)->setValidator(digits);
        Edit(id)->setMaxLength(3);
    }
    // The low-brightness compensation combos keep the items of the template.
    const auto addNumbers = [this](int id, int count) {
        for (int n = 1; n <= count; ++n) Combo(id)->addItem(QString::number(n));
    };
    addNumbers(4638, 32);
    addNumbers(4639, 64);
    addNumbers(4640, 32);
    for (QComboBox* combo : findChildren<QComboBox*>()) combo->setMaxVisibleItems(16);
}

QComboBox* CDlgAdvanced_ScanningParam::Combo(int id) const { return ControlAs<QComboBox>(this, id); }
QLineEdit* CDlgAdvanced_ScanningParam::Edit(int id) const { return ControlAs<QLineEdit>(this, id); }

bool CDlgAdvanced_ScanningParam::IsChecked(int id) const {
    const auto* box = ControlAs<QCheckBox>(this, id);
    return box && box->isChecked();
}

void CDlgAdvanced_ScanningParam::SetChecked(int id, bool on) {
    if (auto* box = ControlAs<QCheckBox>(this, id)) box->setChecked(on);
}

std::vector<CDlgAdvanced_ScanningParam::ComboBinding> CDlgAdvanced_ScanningParam::Combos() {
    return {{4629, &m_nAsynchronous}, {4616, &m_nScanCounting},    {4617, &m_nScanMode},
            {4618, &m_nPixelMode},    {4619, &m_nGrayMode},        {4620, &m_nLineDirection},
            {4621, &m_nDriverChip},   {4622, &m_nOutputRow},       {4623, &m_nReturnDirection},
            {4624, &m_nReturnPixel},  {4626, &m_nDotClock},        {4627, &m_nDutyCycle},
            {4628, &m_nBadDetection}, {4631, &m_nMapping[0]},      {4633, &m_nMapping[1]},
            {4635, &m_nMapping[2]},   {4638, &m_nLowBright[0]},    {4639, &m_nLowBright[1]},
            {4640, &m_nLowBright[2]}, {4645, &m_nScanType},        {4647, &m_nUnitWidth},
            {4649, &m_nUnitHeight},   {kAdjustSource, &m_nAdjustSource}};
}

std::vector<CDlgAdvanced_ScanningParam::CheckBinding> CDlgAdvanced_ScanningParam::Checks() {
    std::vector<CheckBinding> checks{{4600, &m_bBrightness}, {4601, &m_bDataReverse}};
    for (int i = 0; i < 4; ++i) checks.push_back({4602 + i, &m_bPixelReverse[i]});
    for (int i = 0; i < 4; ++i) checks.push_back({4606 + i, &m_bRowReverse[i]});
    for (int i = 0; i < 4; ++i) checks.push_back({4610 + i, &m_bKouReverse[i]});
    checks.push_back({4636, &m_b32RowReverse});
    checks.push_back({4637, &m_bPwmGamma});
    return checks;
}

int* CDlgAdvanced_ScanningParam::ComboMember(int id) {
    for (const ComboBinding& combo : Combos())
        if (combo.id == id) return combo.member;
    return nullptr;
}

int* CDlgAdvanced_ScanningParam::CheckMember(int id) {
    for (const CheckBinding& check : Checks())
        if (check.id == id) return check.member;
    return nullptr;
}

void CDlgAdvanced_ScanningParam::UpdateData(bool saveAndValidate) {
    struct EditBinding {
        int id;
        int* member;
        int low, high;
    };
    const EditBinding edits[] = {
        {kScanningRangeEdit, &m_nScanningRange, 1, kScanningRangeMax},
        {kRedundancyLengthEdit, &m_nRedundancyLength, 0, 255},
        {kCabinetWidth, &m_nCabinetWidth, 1, 4096},
        {kCabinetHeight, &m_nCabinetHeight, 1, 4096},
        {kThreshold, &m_nAdjustThreshold, 0, 255},
    };
    if (saveAndValidate) {
        // A combo without a selection (a record value it does not offer) keeps its member.
        for (const ComboBinding& combo : Combos())
            if (const QComboBox* control = Combo(combo.id); control && control->currentIndex() >= 0)
                *combo.member = control->currentIndex();
        for (const EditBinding& edit : edits)
            *edit.member = std::clamp(DecimalValue(Edit(edit.id)->text().toStdString()), edit.low, edit.high);
        for (const CheckBinding& check : Checks()) *check.member = IsChecked(check.id) ? 1 : 0;
        return;
    }
    for (const ComboBinding& combo : Combos()) ShowIndex(Combo(combo.id), *combo.member);
    for (const EditBinding& edit : edits) SetDlgItemIntQuietly(Edit(edit.id), *edit.member);
    for (const CheckBinding& check : Checks()) {
        auto* box = ControlAs<QCheckBox>(this, check.id);
        const QSignalBlocker block(box);
        box->setChecked(*check.member != 0);
    }
}

void CDlgAdvanced_ScanningParam::LoadFromConfig() {
    const auto& p = dlg_.m_Config.param;
    m_nScanningRange = p.ScanningRange;
    m_nAsynchronous = p.ScanningAsynchronous;
    m_nScanCounting = p.ScanCounting;
    m_nScanMode = p.ScanningMode == kScanMode32 ? kScanMode32Index : p.ScanningMode;
    m_nPixelMode = p.ScanningPixelMode;
    m_nGrayMode = p.ScanningGrayMode;
    m_nLineDirection = p.ScanLineDirection;
    m_nDriverChip = p.ConstantCurrentStyle;
    m_nOutputRow = p.Scanning32OutputRow ? kOutput32Index : p.DataOutputRow;
    m_nReturnDirection = p.ReturnDirection;
    m_nReturnPixel = p.ReturnPixel;
    m_nDotClock = p.DotClockFrequency;
    m_nDutyCycle = p.DotClockDutyCycle;
    m_nBadDetection = p.BadDetectionCurrentLevel;
    m_nMapping = {p.MappingRed, p.MappingGreen, p.MappingBlue};
    m_nLowBright = {p.LowBrightCompensationRed, p.LowBrightCompensationGreen, p.LowBrightCompensationBlue};
    m_nScanType = p.ScanType;
    m_nUnitWidth = p.DisplayUnitWidth;
    m_nUnitHeight = p.DisplayUnitHeight;
    m_nRedundancyLength = p.RedundancyUnitLength;
    m_bBrightness = p.ScanningBrightness;
    m_bDataReverse = p.DataReverse;
    m_bPixelReverse = {p._16PixelReverse, p._8PixelReverse, p._4PixelReverse, p._2PixelReverse};
    m_bRowReverse = {p._16RowReverse, p._8RowReverse, p._4RowReverse, p._2RowReverse};
    m_bKouReverse = {p._16KouReverse, p._8KouReverse, p._4KouReverse, p._2KouReverse};
    m_b32RowReverse = p.Scanning32RowReverse;
    m_bPwmGamma = p.GammaTableStyle;
    LoadRotationGroup();
    ApplyDriverChipRule();
    UpdateData(false);
}

void CDlgAdvanced_ScanningParam::LoadRotationGroup() {
    for (int id : {kMirror, kClockwise90, kDm5958}) {
        auto* box = ControlAs<QCheckBox>(this, id);
        const QSignalBlocker block(box);
        box->setChecked(RecordValue(dlg_, id) != 0);
    }
    m_nCabinetWidth = RecordValue(dlg_, kCabinetWidth);
    m_nCabinetHeight = RecordValue(dlg_, kCabinetHeight);
    m_nAdjustSource = RecordValue(dlg_, kAdjustSource);
    m_nAdjustThreshold = RecordValue(dlg_, kThreshold);
}

void CDlgAdvanced_ScanningParam::SaveToConfig() {
    UpdateData(true);
    auto& p = dlg_.m_Config.param;
    const auto byte = [](int value) { return static_cast<uint8_t>(value); };
    p.ScanningRange = static_cast<uint16_t>(m_nScanningRange);
    p.ScanningAsynchronous = byte(m_nAsynchronous);
    p.ScanCounting = byte(m_nScanCounting);
    p.ScanningMode = byte(m_nScanMode == kScanMode32Index ? kScanMode32 : m_nScanMode);
    p.ScanningPixelMode = byte(m_nPixelMode);
    p.ScanningGrayMode = byte(m_nGrayMode);
    p.ScanLineDirection = byte(m_nLineDirection);
    p.ConstantCurrentStyle = byte(m_nDriverChip);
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
    p.ScanningBoardMirrorHorz = byte(IsChecked(kMirror));
    p.ScanningBoardClockwise90Degree = byte(IsChecked(kClockwise90));
    p.DM5958RowControl = byte(IsChecked(kDm5958));
    p.CabinetWidth = static_cast<uint16_t>(m_nCabinetWidth);
    p.CabinetHeight = static_cast<uint16_t>(m_nCabinetHeight);
    p.AdustBrightSetDataSource = byte(m_nAdjustSource);
    p.AdjustBrightThresholdDataSource = byte(m_nAdjustThreshold);
}

void CDlgAdvanced_ScanningParam::FillComboBoxes() {
    const LanguageTexts& texts = dlg_.m_language;
    const auto text = [&texts](int id) { return QString::fromStdString(texts.GetStringTableText(id)); };
    const auto refill = [this](int id, const QStringList& items) {
        QComboBox* combo = Combo(id);
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItems(items);
    };
    for (const ComboTexts& combo : kComboTexts) {
        QStringList items;
        for (int id : combo.strings) items << text(id);
        refill(combo.id, items);
    }

    QStringList chips;
    const int chipCount = DecimalValue(texts.GetStringTableText(364));
    for (int i = 0; i < std::clamp(chipCount, 0, kMaxDriverChips); ++i) chips << text(365 + i);
    refill(4621, chips);

    QStringList scanTypes{QStringLiteral("%1 %2").arg(text(497), text(498))};
    for (int i = 1; i < 64; ++i) scanTypes << QStringLiteral("1/%1 %2").arg(i + 1).arg(text(498));
    refill(4645, scanTypes);

    QStringList widths;
    QStringList heights;
    for (int n = 1; n <= 256; ++n) {
        widths << QStringLiteral("%1 %2").arg(n).arg(text(500));
        heights << QStringLiteral("%1 %2").arg(n).arg(text(499));
    }
    refill(4647, widths);
    refill(4649, heights);
    UpdateData(false);
}

}  // namespace configtool
