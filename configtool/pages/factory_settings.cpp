/*
 * Edits the cabinet's factory parameters in dlg_.m_Config.param. The constructor builds a
 * generated template and copies the record into members and its alarm tables into m_Tables. It
 * then fills the controls with UpdateData(false) and shows the current cabinet type's alarm
 * channels. Alarm voltage, fan speed and cabinet size edits write into m_Tables and m_TypeSize as
 * they change, for the shown type or for all four types when all cabinets are the same. Other
 * numbers stay in their edits until OnOK checks them with EditsValid, reads them with
 * UpdateData(true) and writes them to the record. Cancel leaves the record untouched.
 */
#include "configtool/pages/factory_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <algorithm>
#include <cstring>
#include <optional>

#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_text.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/dialog_keys.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/edit_range.h"
#include "configtool/pages/language_widget_view.h"
#include "configtool/pages/spin_button.h"
#include "platform/core/text.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"

using namespace platform;

namespace configtool {

namespace {

constexpr int kOrderEdit = 1242;
constexpr int kMaxBrightnessEdit = 1235;
constexpr int kEmptyLevelEdit = 1066;
constexpr int kFullLevelEdit = 1069;
constexpr int kAntiDustEdit = 1319;
constexpr int kCabinetWidthEdit = 1239;
constexpr int kCabinetHeightEdit = 1240;
constexpr int kPerPixelCombo = 1376;
constexpr int kPhotocellCombo = 1378;
constexpr int kTip = 1283;
// In the 0x00BBGGRR layout this is full red with no green or blue; the tip label's text gets it.
constexpr COLORREF kTipColour = 0x0000FF;

// The brightness rows: the maximum with the factory maxima, then rows 0, 31 and 32; each a
// value, a red, a green and a blue (shown only) edit with their labels.
struct BrightnessRow {
    const char* label;
    int labelId, value, redLabel, red, greenLabel, green, blueLabel, blue;
};
// The order matters. Row 0 is the maximum, read through kNumberEdits. Rows 1 to 3 are index 0, 1
// and 2 of m_nRowValue, m_nRowRed and m_nRowGreen (brightness 0, 31, 32).
constexpr BrightnessRow kRows[] = {
    {"Max brightness(CD/m2)", 1234, 1235, 1284, 1285, 1286, 1287, 1288, 1289},
    {"Max brightness0", 1300, 1301, 1302, 1303, 1304, 1305, 1306, 1307},
    {"Max brightness31", 1291, 1292, 1293, 1294, 1295, 1296, 1297, 1298},
    {"Max brightness32", 1309, 1310, 1311, 1312, 1313, 1314, 1315, 1316},
};

// Controls in Z order: the order number and a heading, then the brightness rows, then the
// remaining fields and the right-hand column, then the alarm grid.
std::vector<TemplateControl> FactoryTemplateControls() {
    std::vector<TemplateControl> c{
        {-1, ControlKind::Static, "Order number", 6, 10, 96, 10},
        {kOrderEdit, ControlKind::Edit, "", 104, 8, 90, 12},
        {-1, ControlKind::Static, "Factory maximumn brightness", 144, 24, 156, 10},
    };
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const BrightnessRow& row = kRows[i];
        // Rows 15 dialog units apart: y is 38, 53, 68 and 83. Labels sit 2 units lower than their
        // edits.
        const int y = 38 + static_cast<int>(i) * 15;
        c.push_back({row.labelId, ControlKind::Static, row.label, 6, y + 2, 96, 10});
        c.push_back({row.value, ControlKind::Edit, "", 104, y, 36, 12});
        c.push_back({row.redLabel, ControlKind::Static, "(R)", 144, y + 2, 14, 10});
        c.push_back({row.red, ControlKind::Edit, "", 158, y, 36, 12});
        c.push_back({row.greenLabel, ControlKind::Static, "(G)", 198, y + 2, 14, 10});
        c.push_back({row.green, ControlKind::Edit, "", 212, y, 36, 12});
        c.push_back({row.blueLabel, ControlKind::Static, "(B)", 252, y + 2, 14, 10});
        c.push_back({row.blue, ControlKind::Edit, "", 266, y, 36, 12});
    }
    const TemplateControl rest[] = {
        {-1, ControlKind::Static, "Temperature sensor number(Maximum:3)", 6, 104, 150, 10},
        {1243, ControlKind::Edit, "", 158, 102, 36, 12},
        {-1, ControlKind::Static, "Brightness sensor number(Maximum:2)", 6, 119, 150, 10},
        {1251, ControlKind::Edit, "", 158, 117, 36, 12},
        {-1, ControlKind::Static, "Single lamp peak current(mA)", 6, 134, 104, 10},
        {-1, ControlKind::Static, "Red", 112, 134, 16, 10},
        {1245, ControlKind::Edit, "", 130, 132, 34, 12},
        {-1, ControlKind::Static, "Green", 168, 134, 22, 10},
        {1247, ControlKind::Edit, "", 192, 132, 34, 12},
        {-1, ControlKind::Static, "Blue", 230, 134, 18, 10},
        {1249, ControlKind::Edit, "", 250, 132, 34, 12},
        {-1, ControlKind::Static, "Module width", 6, 149, 60, 10},
        {1237, ControlKind::Edit, "", 68, 147, 30, 12},
        {-1, ControlKind::Static, "Module height", 106, 149, 60, 10},
        {1238, ControlKind::Edit, "", 168, 147, 30, 12},
        {-1, ControlKind::Static, "(pixels)", 202, 149, 40, 10},
        {-1, ControlKind::Static, "Cabinet row", 6, 164, 60, 10},
        {1282, ControlKind::Edit, "", 68, 162, 30, 12},
        {-1, ControlKind::Static, "Cabinet column", 106, 164, 60, 10},
        {1280, ControlKind::Edit, "", 168, 162, 30, 12},
        {-1, ControlKind::Static, "Brightness sensor Empty level", 6, 179, 104, 10},
        {kEmptyLevelEdit, ControlKind::Edit, "", 112, 177, 34, 12},
        {-1, ControlKind::Static, "Full level", 154, 179, 40, 10},
        {kFullLevelEdit, ControlKind::Edit, "", 196, 177, 34, 12},
        {-1, ControlKind::Static, "Anti-dust alarm pressure(Pa)", 6, 194, 104, 10},
        {kAntiDustEdit, ControlKind::Edit, "", 112, 192, 34, 12},
        {-1, ControlKind::Static, "Adjust bright per-pixel test", 6, 209, 104, 10},
        {kPerPixelCombo, ControlKind::ComboBox, "", 112, 207, 120, 13},
        {-1, ControlKind::Static, "Photocell type", 6, 224, 104, 10},
        {kPhotocellCombo, ControlKind::ComboBox, "", 112, 222, 120, 13},
        {-1, ControlKind::Static, "Transmitting card number", 6, 239, 104, 10},
        {1336, ControlKind::Edit, "", 112, 237, 34, 12},
        {-1, ControlKind::Static, "Sampling speed", 154, 239, 56, 10},
        {5202, ControlKind::Edit, "", 212, 237, 34, 12},

        {-1, ControlKind::Static, "Select cabinet type", 312, 10, 70, 10},
        {CDialogFactorySettings::kTypeCombo, ControlKind::ComboBox, "", 384, 8, 170, 13},
        {CDialogFactorySettings::kAllSameCheck, ControlKind::CheckBox, "All cabinet is the same", 312, 25, 140, 11},
        {-1, ControlKind::Static, "Cabinet width", 312, 42, 60, 10},
        {kCabinetWidthEdit, ControlKind::Edit, "", 374, 40, 36, 12},
        {-1, ControlKind::Static, "Cabinet height", 424, 42, 60, 10},
        {kCabinetHeightEdit, ControlKind::Edit, "", 486, 40, 36, 12},
        {-1, ControlKind::GroupBox, "Alarm voltage(V)", 312, 58, 118, 72},
        {-1, ControlKind::GroupBox, "Fan's alarm speed(RPM)", 436, 58, 118, 72},
        {kTip, ControlKind::Static,
         "A voltage of 25.5 marks a power channel that is not in use, a fan speed of 25500 a fan channel "
         "that is not in use.",
         312, 136, 242, 20},
        {IDOK, ControlKind::PushButton, "OK", 440, 236, 54, 14},
        {IDCANCEL, ControlKind::PushButton, "Cancel", 500, 236, 54, 14},
    };
    c.insert(c.end(), std::begin(rest), std::end(rest));
    // Eight channels in two columns of four: channels 1 to 4 at x 318, 5 to 8 at 374, with rows 14
    // units apart from y 70. Each fan edit sits 124 units right of its voltage counterpart, inside
    // the fan group box. For example, channel 6 (k 5) is at x 374, y 84, with its voltage edit at
    // 386 and its fan edit at 510.
    for (size_t k = 0; k < 8; ++k) {
        const int x = k < 4 ? 318 : 374;
        const int y = 70 + static_cast<int>(k % 4) * 14;
        static constexpr const char* kChannels[] = {"1:", "2:", "3:", "4:", "5:", "6:", "7:", "8:"};
        c.push_back({-1, ControlKind::Static, kChannels[k], x, y + 2, 10, 10});
        c.push_back({CDialogFactorySettings::kVoltageEdits[k], ControlKind::Edit, "", x + 12, y, 36, 12});
        c.push_back({-1, ControlKind::Static, kChannels[k], x + 124, y + 2, 10, 10});
        c.push_back({CDialogFactorySettings::kFanEdits[k], ControlKind::Edit, "", x + 136, y, 36, 12});
    }
    return c;
}

// A numeric edit and its member.
struct NumberEdit {
    int id;
    // A pointer to member, so one constant table serves UpdateData for whichever dialog runs it.
    int CDialogFactorySettings::*member;
};

// A numeric edit whose number reaches the record, the name a refusal gives it and the range
// its field holds.
struct FieldRange {
    int id;
    const char* name;
    int low, high;
};

// The edit's decimal number as DecimalValue reads it; every numeric handler and UpdateData use
// this.
int FieldNumber(const QLineEdit* edit) { return DecimalValue(edit->text().toStdString()); }

// Tenths of a volt to text: 125 gives "12.5", and 50 gives "5.0".
QString VoltageText(int value) { return QStringLiteral("%1.%2").arg(value / 10).arg(value % 10); }

// The most a voltage or fan-speed byte holds: 25.5 V and 25,500 RPM, which also mark a channel
// that is not in use.
constexpr int kMostTenthsOfAVolt = 255;
constexpr int kMostFanSpeed = 25500;
// A fan byte counts hundreds of RPM, so its most, 255, is 25,500.
constexpr int kFanSpeedStep = 100;

// Tenths of a volt in a voltage text ("5" and "5.0" are 5 V, "12.5" is 12.5 V; empty is 0);
// nothing for a text of another form or above what the byte holds.
std::optional<int> VoltageTenths(const QString& text) {
    // Whole volts of any number of digits, then an optional point with at most one decimal digit.
    static const QRegularExpression voltage(QStringLiteral("^(\\d*)(?:\\.(\\d?))?$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0;
    const QRegularExpressionMatch match = voltage.match(trimmed);
    // A lone "." matches with both parts empty and is refused. ".5" is 0.5 V (5), and "5." is 5 V
    // (50).
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty())) return std::nullopt;
    const int tenths = match.captured(1).toInt() * 10 + match.captured(2).toInt();
    // More than three whole-volt digits is refused whatever its number. "25.6" gives 256 and is
    // refused.
    if (match.captured(1).size() > 3 || tenths > kMostTenthsOfAVolt) return std::nullopt;
    return tenths;
}

}  // namespace

CDialogFactorySettings::CDialogFactorySettings(MainDialogState& dlg, CDlgBasicSetting* basic, QWidget* parent)
    : QDialog(parent), dlg_(dlg), basic_(basic) {
    setWindowTitle(QStringLiteral("Cabinet Basic Parameters"));
    SetTemplateFont(this);
    const std::vector<TemplateControl> controls = FactoryTemplateControls();
    CreateTemplateControls(this, {kTemplateId, 560, 258, controls});
    SwallowEnterAndEscape(this);
    if (auto* tip = ControlAs<QLabel>(this, kTip)) {
        QPalette red = tip->palette();
        red.setColor(QPalette::WindowText, ToQColor(kTipColour));
        tip->setPalette(red);
    }

    // The record.
    const auto& p = dlg_.m_Config.param;
    // strnlen keeps the copy inside OrderNumber when that field has no terminating zero. Its
    // system-code-page bytes are kept as UTF-8 for the edit.
    m_strOrderNumber = AnsiToUtf8(std::string(p.OrderNumber, strnlen(p.OrderNumber, sizeof p.OrderNumber)));
    m_nMaxBrightness = p.MaxBrightnessValue;
    m_nFactoryRed = p.MaxFactoryBrightnessRed;
    m_nFactoryGreen = p.MaxFactoryBrightnessGreen;
    m_nRowValue = {p.MaxBrightness0Value, p.MaxBrightness31Value, p.MaxBrightness32Value};
    m_nRowRed = {p.MaxFactoryBrightness0Red, p.MaxFactoryBrightness31Red, p.MaxFactoryBrightness32Red};
    m_nRowGreen = {p.MaxFactoryBrightness0Green, p.MaxFactoryBrightness31Green, p.MaxFactoryBrightness32Green};
    m_nTempSensors = p.CabinetTempSensorTotal;
    m_nBrightSensors = p.CabinetBrightSensorTotal;
    m_nPeakCurrent = {p.MaxPixelCurrentRed, p.MaxPixelCurrentGreen, p.MaxPixelCurrentBlue};
    m_nModuleWidth = p.ModuleWidth;
    m_nModuleHeight = p.ModuleHeight;
    m_nCabinetRow = p.CabinetTotalRow;
    m_nCabinetColumn = p.CabinetTotalColumn;
    m_nEmptyLevel = p.AutoBrightnessEmptyValue;
    m_nFullLevel = p.AutoBrightnessFullValue;
    m_nAntiDust = p.AntidustAlarmValue;
    m_nPerPixelTest = p.DisplayAjustBrightData;
    m_nPhotocell = p.UsePhotocellCascade;
    m_nCardNumber = p.TransmittingCardAddr;
    m_nSamplingSpeed = p.SamplingSpeed;
    const uint8_t* tables[] = {p.RatingVoltageRightBottom,  p.RatingVoltageRightTop,  p.RatingVoltageLeftBottom,
                               p.RatingVoltageLeftTop,      p.RatingFanSpeedRightBottom, p.RatingFanSpeedRightTop,
                               p.RatingFanSpeedLeftBottom,  p.RatingFanSpeedLeftTop};
    // m_Tables holds the record's eight tables back to back, 8 bytes each: the four voltage
    // tables, then the four fan tables, in the order of the tables array.
    for (size_t t = 0; t < std::size(tables); ++t) std::copy_n(tables[t], 8, m_Tables.begin() + static_cast<long>(t * 8));
    // A blue limit is what remains of a maximum after red and green, never below 0. For example,
    // 1000, 300 and 500 give 200, while 1000, 600 and 500 give 0. With a basic page, its own
    // limits are taken instead. The order is factory, 31, 0, 32.
    const auto limit = [](int maximum, int red, int green) { return std::max(0, maximum - red - green); };
    m_nBlue = basic_ ? basic_->m_nBlueLimits
                     : std::array<int, 4>{limit(p.MaxBrightnessValue, p.MaxFactoryBrightnessRed, p.MaxFactoryBrightnessGreen),
                                          limit(p.MaxBrightness31Value, p.MaxFactoryBrightness31Red, p.MaxFactoryBrightness31Green),
                                          limit(p.MaxBrightness0Value, p.MaxFactoryBrightness0Red, p.MaxFactoryBrightness0Green),
                                          limit(p.MaxBrightness32Value, p.MaxFactoryBrightness32Red, p.MaxFactoryBrightness32Green)};

    auto* type = ControlAs<QComboBox>(this, kTypeCombo);
    // String-table texts 321 to 324 fill the type combo, whose index m_nCabinetType and
    // kTypeOffsets use.
    for (int id = 321; id <= 324; ++id) type->addItem(QString::fromStdString(dlg_.m_language.GetStringTableText(id)));
    for (int id : {484, 485}) ControlAs<QComboBox>(this, kPerPixelCombo)->addItem(QString::fromStdString(dlg_.m_language.GetStringTableText(id)));
    for (int id : {488, 489}) ControlAs<QComboBox>(this, kPhotocellCombo)->addItem(QString::fromStdString(dlg_.m_language.GetStringTableText(id)));

    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    const auto* decimal = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this);
    // Every edit starts digits-only (no sign can be typed) and at most 5 characters long; the
    // lines after this loosen or tighten single fields.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->setValidator(digits);
        edit->setMaxLength(5);
    }
    // The order number takes any text; EditsValid checks its code-page form and length.
    Edit(kOrderEdit)->setValidator(nullptr);
    Edit(kOrderEdit)->setMaxLength(15);
    for (int id : {kCabinetWidthEdit, kCabinetHeightEdit}) Edit(id)->setMaxLength(4);
    for (int id : {1243, 1251, 1237, 1238, 1282, 1280, kAntiDustEdit}) Edit(id)->setMaxLength(3);
    for (int id : kVoltageEdits) {
        Edit(id)->setValidator(decimal);
        // Digits and a point, four characters, enough for "25.5".
        Edit(id)->setMaxLength(4);
    }

    ApplyLanguageToDialog(dlg_.m_language, this, kTemplateId);
    // Of the brightness rows, only the maximum value 1235 and the four (B) edits stay enabled.
    // EditsValid skips the disabled ones.
    for (int id : {1284, 1285, 1286, 1287, 1288})
        if (QWidget* control = FindControl(this, id)) control->setEnabled(false);
    // For rows 31, 0 and 32 these cover the label, the value, and the red and green edits with
    // their labels, up to the (B) label.
    for (int id = 1291; id <= 1297; ++id) FindControl(this, id)->setEnabled(false);
    for (int id = 1300; id <= 1306; ++id) FindControl(this, id)->setEnabled(false);
    for (int id = 1309; id <= 1315; ++id) FindControl(this, id)->setEnabled(false);
    // Fills the edits before any handler is connected, while m_bInitialised is still false.
    UpdateData(false);
    ShowCabinetType();

    // activated fires only on the user's choice, not on setCurrentIndex, so OnTypeChange putting
    // the index back does not call it again.
    connect(type, &QComboBox::activated, this, [this] { OnTypeChange(); });
    connect(ControlAs<QCheckBox>(this, kAllSameCheck), &QCheckBox::clicked, this, [this] { OnAllSame(); });
    for (int k = 0; k < 8; ++k) {
        connect(Edit(kVoltageEdits[static_cast<size_t>(k)]), &QLineEdit::textChanged, this, [this, k] { OnVoltageEdit(k); });
        connect(Edit(kFanEdits[static_cast<size_t>(k)]), &QLineEdit::textChanged, this, [this, k] { OnFanEdit(k); });
    }
    connect(Edit(kCabinetWidthEdit), &QLineEdit::textChanged, this, [this] { OnCabinetSizeEdit(true); });
    connect(Edit(kCabinetHeightEdit), &QLineEdit::textChanged, this, [this] { OnCabinetSizeEdit(false); });
    for (int id : {kEmptyLevelEdit, kFullLevelEdit, kAntiDustEdit})
        connect(Edit(id), &QLineEdit::textChanged, this, [this, id] { OnClampedEdit(id); });
    connect(ControlAs<QPushButton>(this, IDOK), &QPushButton::clicked, this, [this] { OnOK(); });
    connect(ControlAs<QPushButton>(this, IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    // Set last, so the handlers above return early during construction.
    m_bInitialised = true;
}

QLineEdit* CDialogFactorySettings::Edit(int id) const { return ControlAs<QLineEdit>(this, id); }

namespace {

// Edits and the members UpdateData reads and writes through them. The brightness rows 0, 31 and
// 32, the peak currents and the (B) values are added in UpdateData.
const NumberEdit kNumberEdits[] = {
    {1235, &CDialogFactorySettings::m_nMaxBrightness}, {1285, &CDialogFactorySettings::m_nFactoryRed},
    {1287, &CDialogFactorySettings::m_nFactoryGreen},  {1243, &CDialogFactorySettings::m_nTempSensors},
    {1251, &CDialogFactorySettings::m_nBrightSensors}, {1237, &CDialogFactorySettings::m_nModuleWidth},
    {1238, &CDialogFactorySettings::m_nModuleHeight},  {1282, &CDialogFactorySettings::m_nCabinetRow},
    {1280, &CDialogFactorySettings::m_nCabinetColumn}, {1066, &CDialogFactorySettings::m_nEmptyLevel},
    {1069, &CDialogFactorySettings::m_nFullLevel},     {1319, &CDialogFactorySettings::m_nAntiDust},
    {1336, &CDialogFactorySettings::m_nCardNumber},    {5202, &CDialogFactorySettings::m_nSamplingSpeed},
};

// Every numeric edit that reaches the record, in the order OK checks them; the (B) values and
// the per-type cabinet size are not stored and keep what is typed.
const FieldRange kFieldRanges[] = {
    {kMaxBrightnessEdit, "Max brightness(CD/m2)", 1, 65535},
    {1285, "Factory maximumn brightness (R)", 1, 65535},
    {1287, "Factory maximumn brightness (G)", 0, 65535},
    {1301, "Max brightness0", 1, 65535},
    {1303, "Factory brightness0 (R)", 1, 65535},
    {1305, "Factory brightness0 (G)", 0, 65535},
    {1292, "Max brightness31", 1, 65535},
    {1294, "Factory brightness31 (R)", 1, 65535},
    {1296, "Factory brightness31 (G)", 0, 65535},
    {1310, "Max brightness32", 1, 65535},
    {1312, "Factory brightness32 (R)", 1, 65535},
    {1314, "Factory brightness32 (G)", 0, 65535},
    {1243, "Temperature sensor number", 0, 255},
    {1251, "Brightness sensor number", 0, 255},
    {1245, "Single lamp peak current(mA) Red", 0, 65535},
    {1247, "Single lamp peak current(mA) Green", 0, 65535},
    {1249, "Single lamp peak current(mA) Blue", 0, 65535},
    {1237, "Module width", 1, 256},
    {1238, "Module height", 1, 256},
    {1282, "Cabinet row", 1, 256},
    {1280, "Cabinet column", 1, 256},
    {kEmptyLevelEdit, "Brightness sensor Empty level", 0, 4095},
    {kFullLevelEdit, "Brightness sensor Full level", 0, 4095},
    {kAntiDustEdit, "Anti-dust alarm pressure(Pa)", 0, 127},
    {1336, "Transmitting card number", 1, 15},
    {5202, "Sampling speed", 0, 255},
};

}  // namespace

// true reads the controls into the members; false writes the members into the controls. The list
// of edit and member pairs is rebuilt on each call.
void CDialogFactorySettings::UpdateData(bool saveAndValidate) {
    struct Indexed {
        int id;
        int* member;
    };
    std::vector<Indexed> edits;
    for (const NumberEdit& edit : kNumberEdits) edits.push_back({edit.id, &(this->*edit.member)});
    for (size_t i = 0; i < 3; ++i) {
        const BrightnessRow& row = kRows[i + 1];
        edits.push_back({row.value, &m_nRowValue[i]});
        edits.push_back({row.red, &m_nRowRed[i]});
        edits.push_back({row.green, &m_nRowGreen[i]});
    }
    edits.push_back({1245, &m_nPeakCurrent[0]});
    edits.push_back({1247, &m_nPeakCurrent[1]});
    edits.push_back({1249, &m_nPeakCurrent[2]});
    // The (B) values in the order of the blue limits: factory, 31, 0, 32.
    for (const auto& [id, index] : {std::pair{1289, 0}, {1298, 1}, {1307, 2}, {1316, 3}})
        edits.push_back({id, &m_nBlue[static_cast<size_t>(index)]});
    auto* perPixel = ControlAs<QComboBox>(this, kPerPixelCombo);
    auto* photocell = ControlAs<QComboBox>(this, kPhotocellCombo);
    if (saveAndValidate) {
        m_strOrderNumber = Edit(kOrderEdit)->text().toStdString();
        // A negative number counts as 0.
        for (const Indexed& edit : edits) *edit.member = std::max(0, FieldNumber(Edit(edit.id)));
        // With no selection (-1), the member keeps its value.
        if (perPixel->currentIndex() >= 0) m_nPerPixelTest = perPixel->currentIndex();
        if (photocell->currentIndex() >= 0) m_nPhotocell = photocell->currentIndex();
        m_bAllSame = ControlAs<QCheckBox>(this, kAllSameCheck)->isChecked() ? 1 : 0;
        return;
    }
    {
        // Blocked, so setting the order text sends no textChanged signal.
        const QSignalBlocker quiet(Edit(kOrderEdit));
        Edit(kOrderEdit)->setText(QString::fromStdString(m_strOrderNumber));
    }
    for (const Indexed& edit : edits) SetDlgItemIntQuietly(Edit(edit.id), *edit.member);
    // A value past the last item shows no selection.
    perPixel->setCurrentIndex(m_nPerPixelTest < perPixel->count() ? m_nPerPixelTest : -1);
    photocell->setCurrentIndex(m_nPhotocell < photocell->count() ? m_nPhotocell : -1);
    ControlAs<QCheckBox>(this, kAllSameCheck)->setChecked(m_bAllSame != 0);
    ControlAs<QComboBox>(this, kTypeCombo)->setCurrentIndex(m_nCabinetType);
}

void CDialogFactorySettings::ShowCabinetType() {
    const auto type = static_cast<size_t>(m_nCabinetType);
    // kTypeOffsets gives where the type's voltages start in m_Tables; its fan bytes lie kFanOffset
    // further on.
    const int voltages = kTypeOffsets[type];
    for (size_t k = 0; k < 8; ++k) {
        QLineEdit* voltage = Edit(kVoltageEdits[k]);
        // Blocked, so OnVoltageEdit and OnFanEdit do not write the shown texts back into the
        // tables.
        const QSignalBlocker quietVoltage(voltage);
        voltage->setText(VoltageText(m_Tables[static_cast<size_t>(voltages) + k]));
        QLineEdit* fan = Edit(kFanEdits[k]);
        const QSignalBlocker quietFan(fan);
        // A byte of 12 shows as 1200 RPM.
        fan->setText(QString::number(m_Tables[static_cast<size_t>(voltages + kFanOffset) + k] * 100));
    }
    SetDlgItemIntQuietly(Edit(kCabinetWidthEdit), m_TypeSize[type][0]);
    SetDlgItemIntQuietly(Edit(kCabinetHeightEdit), m_TypeSize[type][1]);
}

std::array<bool, 4> CDialogFactorySettings::TypesToChange() const {
    const bool all = ControlAs<QCheckBox>(this, kAllSameCheck)->isChecked();
    std::array<bool, 4> types{};
    // For example, with the box unchecked and type 2 shown, only types[2] is true.
    for (size_t t = 0; t < types.size(); ++t) types[t] = all || static_cast<int>(t) == m_nCabinetType;
    return types;
}

bool CDialogFactorySettings::ShownCabinetTypeValid() {
    // Voltages first, then fan speeds. The first field that fails is refused, and the rest are not
    // checked.
    for (size_t k = 0; k < 8; ++k) {
        QLineEdit* voltage = Edit(kVoltageEdits[k]);
        if (VoltageTenths(voltage->text())) continue;
        RefuseEdit(this, voltage,
                   "Alarm voltage " + std::to_string(k + 1) +
                       " must be between 0.0 and 25.5 with at most one decimal (25.5: the channel is not in use), "
                       "please check and input again!");
        return false;
    }
    for (size_t k = 0; k < 8; ++k)
        if (!EditWithinRange(this, Edit(kFanEdits[k]), "Fan's alarm speed " + std::to_string(k + 1), 0, kMostFanSpeed))
            return false;
    return true;
}

void CDialogFactorySettings::OnTypeChange() {
    auto* combo = ControlAs<QComboBox>(this, kTypeCombo);
    const int index = combo->currentIndex();
    // No selection, or the type already shown: nothing to do.
    if (index < 0 || index == m_nCabinetType) return;
    // What the shown type's fields hold is put right before another type replaces them.
    if (!ShownCabinetTypeValid()) {
        // Puts the combo back on the shown type. The refused field keeps its text and has the
        // focus.
        combo->setCurrentIndex(m_nCabinetType);
        return;
    }
    m_nCabinetType = index;
    ShowCabinetType();
}

void CDialogFactorySettings::OnAllSame() {
    auto* box = ControlAs<QCheckBox>(this, kAllSameCheck);
    // Checking the box while a field is wrong refuses that field and leaves the box unchecked.
    if (box->isChecked() && !ShownCabinetTypeValid()) box->setChecked(false);
    m_bAllSame = box->isChecked() ? 1 : 0;
    if (!m_bAllSame) return;
    const auto from = static_cast<size_t>(m_nCabinetType);
    for (size_t t = 0; t < 4; ++t) {
        if (t == from) continue;
        for (int table : {0, kFanOffset})
            std::copy_n(m_Tables.begin() + kTypeOffsets[from] + table, 8, m_Tables.begin() + kTypeOffsets[t] + table);
        m_TypeSize[t] = m_TypeSize[from];
    }
}

void CDialogFactorySettings::OnVoltageEdit(int channel) {
    if (!m_bInitialised) return;
    // A text the byte cannot hold is not stored; OK and a change of type refuse it.
    const auto tenths = VoltageTenths(Edit(kVoltageEdits[static_cast<size_t>(channel)])->text());
    if (!tenths) return;
    // For example, "12.5" stores 125 in this channel of every type TypesToChange chooses.
    const auto value = static_cast<uint8_t>(*tenths);
    const auto types = TypesToChange();
    for (size_t t = 0; t < 4; ++t)
        if (types[t]) m_Tables[static_cast<size_t>(kTypeOffsets[t] + channel)] = value;
}

void CDialogFactorySettings::OnFanEdit(int channel) {
    if (!m_bInitialised) return;
    // Hundreds of revolutions a minute; a speed the byte cannot hold is not stored.
    const int speed = FieldNumber(Edit(kFanEdits[static_cast<size_t>(channel)]));
    if (speed < 0 || speed > kMostFanSpeed) return;
    // Truncates: 1250 stores 12, which shows as 1200 the next time the type is shown.
    const auto value = static_cast<uint8_t>(speed / kFanSpeedStep);
    const auto types = TypesToChange();
    for (size_t t = 0; t < 4; ++t)
        if (types[t]) m_Tables[static_cast<size_t>(kTypeOffsets[t] + kFanOffset + channel)] = value;
}

void CDialogFactorySettings::OnCabinetSizeEdit(bool width) {
    if (!m_bInitialised) return;
    // The edit holds at most four digits; the clamp keeps a negative result at 0.
    const auto value = static_cast<uint16_t>(std::clamp(FieldNumber(Edit(width ? kCabinetWidthEdit : kCabinetHeightEdit)), 0, 65535));
    const auto types = TypesToChange();
    for (size_t t = 0; t < 4; ++t)
        if (types[t]) m_TypeSize[t][width ? 0 : 1] = value;
}

void CDialogFactorySettings::OnClampedEdit(int id) {
    if (!m_bInitialised) return;
    // The anti-dust edit holds 0 to 127; the two sensor levels hold 0 to 4095.
    const ClampedNumber number = ClampDlgItemInt(Edit(id), 0, id == kAntiDustEdit ? 127 : 4095);
    if (!number.unchanged) return;  // the corrected text comes back as a change of its own
    (id == kEmptyLevelEdit ? m_nEmptyLevel : id == kFullLevelEdit ? m_nFullLevel : m_nAntiDust) = number.value;
}

bool CDialogFactorySettings::EditsValid() {
    const std::string order = Edit(kOrderEdit)->text().toStdString();
    const std::string ansi = Utf8ToAnsi(order);
    // Refused when the text does not survive conversion to the system code page and back, or when
    // its bytes exceed OrderNumber's size.
    if (AnsiToUtf8(ansi) != order || ansi.size() > sizeof dlg_.m_Config.param.OrderNumber) {
        RefuseEdit(this, Edit(kOrderEdit),
                   "Order number must be at most " + std::to_string(sizeof dlg_.m_Config.param.OrderNumber) +
                       " characters of the system code page, please check and input again!");
        return false;
    }
    for (const FieldRange& field : kFieldRanges) {
        QLineEdit* edit = Edit(field.id);
        // A disabled edit is not the user's to change: it keeps the card's value.
        if (!edit->isEnabled()) continue;
        // A max brightness of 0 has a message of its own.
        if (field.id == kMaxBrightnessEdit && FieldNumber(edit) == 0) continue;
        // The first field out of range is refused and ends the check, so kFieldRanges' order is
        // the order of the refusals.
        if (!EditWithinRange(this, edit, field.name, field.low, field.high)) return false;
    }
    // The shown cabinet type's alarm fields come last.
    return ShownCabinetTypeValid();
}

void CDialogFactorySettings::OnOK() {
    // Refused before anything is stored, so that Cancel afterwards leaves the record as it was.
    if (!EditsValid()) return;
    // Kept for the zero case below. EditsValid lets a maximum of 0 through to get the string-table
    // message 357 here.
    const int remembered = m_nMaxBrightness;
    // From here the members hold the edits' values; the record is changed only after the check
    // below passes.
    UpdateData(true);
    if (m_nMaxBrightness < 1) {
        MessageBox(this, dlg_.m_language.GetStringTableText(357), "", MB_OK);
        m_nMaxBrightness = remembered;
        // Rewrites every edit from the members, which were just read from those edits, with the
        // maximum brightness put back.
        UpdateData(false);
        Edit(kMaxBrightnessEdit)->setFocus();
        Edit(kMaxBrightnessEdit)->selectAll();
        return;
    }

    auto& p = dlg_.m_Config.param;
    // Zeroed first, so a shorter order number is followed by zeros.
    std::memset(p.OrderNumber, 0, sizeof p.OrderNumber);
    // Converted to the system code page and cut to OrderNumber's size.
    const std::string order = CutAnsi(Utf8ToAnsi(m_strOrderNumber), sizeof p.OrderNumber);
    std::memcpy(p.OrderNumber, order.data(), order.size());

    // Truncating casts; the ranges EditsValid checks fit these widths, for example 65535 in a word
    // and 255 in a byte.
    const auto word = [](int value) { return static_cast<uint16_t>(value); };
    const auto byte = [](int value) { return static_cast<uint8_t>(value); };
    p.SamplingSpeed = byte(m_nSamplingSpeed);
    p.MaxBrightnessValue = word(m_nMaxBrightness);
    p.MaxFactoryBrightnessRed = word(m_nFactoryRed);
    p.MaxFactoryBrightnessGreen = word(m_nFactoryGreen);
    p.MaxBrightness0Value = word(m_nRowValue[0]);
    p.MaxFactoryBrightness0Red = word(m_nRowRed[0]);
    p.MaxFactoryBrightness0Green = word(m_nRowGreen[0]);
    p.MaxBrightness31Value = word(m_nRowValue[1]);
    p.MaxFactoryBrightness31Red = word(m_nRowRed[1]);
    p.MaxFactoryBrightness31Green = word(m_nRowGreen[1]);
    p.MaxBrightness32Value = word(m_nRowValue[2]);
    p.MaxFactoryBrightness32Red = word(m_nRowRed[2]);
    p.MaxFactoryBrightness32Green = word(m_nRowGreen[2]);
    // Blue limits are recomputed from the maxima, red and green just written, in the order
    // factory, 31, 0, 32. The basic page saves them after the brightness fields and before the
    // rest of the record.
    if (basic_) {
        const auto limit = [](int maximum, int red, int green) { return std::max(0, maximum - red - green); };
        basic_->m_nBlueLimits = {limit(p.MaxBrightnessValue, p.MaxFactoryBrightnessRed, p.MaxFactoryBrightnessGreen),
                                 limit(p.MaxBrightness31Value, p.MaxFactoryBrightness31Red, p.MaxFactoryBrightness31Green),
                                 limit(p.MaxBrightness0Value, p.MaxFactoryBrightness0Red, p.MaxFactoryBrightness0Green),
                                 limit(p.MaxBrightness32Value, p.MaxFactoryBrightness32Red, p.MaxFactoryBrightness32Green)};
        basic_->SaveToConfig();
    }

    p.CabinetTempSensorTotal = byte(m_nTempSensors);
    p.CabinetBrightSensorTotal = byte(m_nBrightSensors);
    p.MaxPixelCurrentRed = word(m_nPeakCurrent[0]);
    p.MaxPixelCurrentGreen = word(m_nPeakCurrent[1]);
    p.MaxPixelCurrentBlue = word(m_nPeakCurrent[2]);
    p.ModuleWidth = word(m_nModuleWidth);
    p.ModuleHeight = word(m_nModuleHeight);
    p.CabinetTotalRow = word(m_nCabinetRow);
    p.CabinetTotalColumn = word(m_nCabinetColumn);
    p.AutoBrightnessEmptyValue = word(m_nEmptyLevel);
    p.AutoBrightnessFullValue = word(m_nFullLevel);
    uint8_t* tables[] = {p.RatingVoltageRightBottom,  p.RatingVoltageRightTop,  p.RatingVoltageLeftBottom,
                         p.RatingVoltageLeftTop,      p.RatingFanSpeedRightBottom, p.RatingFanSpeedRightTop,
                         p.RatingFanSpeedLeftBottom,  p.RatingFanSpeedLeftTop};
    // Back into the record in the same back-to-back order they were read in.
    for (size_t t = 0; t < std::size(tables); ++t) std::copy_n(m_Tables.begin() + static_cast<long>(t * 8), 8, tables[t]);
    p.AntidustAlarmValue = byte(m_nAntiDust);
    p.DisplayAjustBrightData = byte(m_nPerPixelTest);
    p.UsePhotocellCascade = byte(m_nPhotocell);
    p.TransmittingCardAddr = byte(m_nCardNumber);
    // Ends the dialog only after every field is in the record.
    accept();
}

}  // namespace configtool
