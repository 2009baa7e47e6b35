/*
 * Builds the TestingStatus page from a control table and moves its values between the members and
 * the configuration record. The constructor binds the controls to members. Two off-state boxes
 * share one member, one inverted, so they always show opposite states. Changes to realtime testing
 * or the off-state boxes first re-apply the enable rules and then send the change. The speed combo
 * is filled with sixteen items whose index is the stored speed. Save To Scanningboard is handed to
 * the container. `SaveToConfig` reads the controls first, then writes the members to the record.
 */
#include "configtool/pages/advanced_testing_status.h"

#include <QAbstractButton>
#include <cstdio>

#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_strings.h"
#include "configtool/pages/advanced_setting.h"

namespace configtool {

namespace {

// The rows give id, kind, default caption, position and size. Boxes 4406 to 4409 appear in the
// table, but the constructor binds no member to them.
constexpr TemplateControl kTestingStatusControls[] = {
    {4400, ControlKind::CheckBox, "Undefinition pin output low-voltage", 14, 10, 168, 12},
    {4401, ControlKind::CheckBox, "Old interface comptible(Single data)", 14, 24, 168, 12},
    {4402, ControlKind::CheckBox, "Blue Available", 14, 38, 168, 12},
    {4403, ControlKind::CheckBox, "Realtime Testing", 14, 52, 168, 12},
    {4404, ControlKind::CheckBox, "Grid Unit", 14, 66, 168, 12},
    {4405, ControlKind::CheckBox, "Grayscale Bar", 14, 80, 168, 12},
    {4406, ControlKind::CheckBox, "Interlaced Pixel Display", 190, 10, 136, 12},
    {4407, ControlKind::CheckBox, "Full Brightness Alternate", 190, 24, 136, 12},
    {4408, ControlKind::CheckBox, "Standby Status", 190, 38, 136, 12},
    {4409, ControlKind::CheckBox, "Unit Light Alternate", 190, 52, 136, 12},
    {4410, ControlKind::CheckBox, "Off-State Testing", 190, 66, 136, 12},
    {4411, ControlKind::CheckBox, "Off-State BlackScreen", 190, 80, 136, 12},
    {4412, ControlKind::Static, "Testing Speed:", 336, 12, 84, 10},
    {4413, ControlKind::ComboBox, "", 424, 10, 80, 14},
    {4414, ControlKind::Static, "Testing Width(pixel):", 336, 32, 84, 10},
    {4415, ControlKind::Edit, "", 424, 30, 40, 13},
    {4416, ControlKind::Static, "Testing Height(pixel):", 336, 50, 84, 10},
    {4417, ControlKind::Edit, "", 424, 48, 40, 13},
    {1453, ControlKind::ComboBox, "", 14, 104, 496, 14},
    {4418, ControlKind::Static, "Order number for scanning borad configure(0~255):", 14, 132, 204, 10},
    {4419, ControlKind::Edit, "", 222, 130, 30, 13},
    {4421, ControlKind::Static, "Debug byte:", 14, 152, 60, 10},
    {4420, ControlKind::Edit, "", 78, 150, 30, 13},
    {1085, ControlKind::PushButton, "Save To Scanningboard", 14, 174, 100, 16},
};
constexpr DialogTemplate kTestingStatusTemplate{CDlgAdvanced_TestingStatus::kTemplateId, 524, 204, kTestingStatusControls};

}  // namespace

CDlgAdvanced_TestingStatus::CDlgAdvanced_TestingStatus(MainDialogState& dlg, CDlgAdvancedSetting& container,
                                                       QWidget* parent)
    : CAdvancedPage(dlg, container, kTestingStatusTemplate, parent) {
    // The handler for the boxes that change which controls are open: it applies the enable rules,
    // then the usual change send.
    const auto withEnableRules = [this] {
        ApplyEnableRules();
        SendChange();
    };
    BindCheck(4400, m_bTestingRed);
    BindCheck(4401, m_bTestingGreen);
    BindCheck(4402, m_bTestingBlue);
    BindCheck(4403, m_bRealtimeTesting, kPlain, withEnableRules);
    BindCheck(4404, m_bGridUnit);
    BindCheck(4405, m_bGrayscaleBar);
    // 4410 and 4411 both hold `m_nOffStateBlackScreen`. Checking either one sets the value its
    // binding stands for, and the other box shows the opposite.
    BindCheck(4410, m_nOffStateBlackScreen, kInverted, withEnableRules);
    BindCheck(4411, m_nOffStateBlackScreen, kPlain, withEnableRules);
    BindCombo(4413, m_nTestingSpeed);
    BindCombo(1453, m_nConfigureMode);
    // The order-number and debug-byte edits are bounded to 0..255, so their `uint8_t` stores in
    // `SaveToConfig` keep the value whole.
    BindEdit(4419, m_nOrderNumber, 0, 255, true, 3);
    BindEdit(4420, m_nDebugByte, 0, 255, true, 3);
    // If the template gave no push button with id 1085, the page simply has no save action.
    if (QAbstractButton* save = Button(1085))
        connect(save, &QAbstractButton::clicked, this, [this] { OnSaveToScanningBoard(); });
    SetChecks();
    ApplyLanguage();
}

// The language file's text is used first. An empty result falls back to the program's own string
// for the same id, and if there is none the text stays empty.
std::string CDlgAdvanced_TestingStatus::TextAsStored(int stringId) const {
    std::string text =
        dlg_.m_language.ReadLanguageText(LanguageTexts::kStringTable, "IDS_STRINGTABLE_" + std::to_string(stringId));
    if (text.empty())
        if (const char* own = ProgramString(stringId)) text = own;
    return text;
}

// The list holds sixteen items, so the item index equals the card's testing speed 0..15.
void CDlgAdvanced_TestingStatus::FillComboBoxes() {
    std::vector<std::string> speeds;
    char item[160];
    // Speed 0 carries text 354 in brackets, for example "0(...)". `snprintf` cuts an item at 159
    // characters.
    std::snprintf(item, sizeof item, "%d(%s)", 0, TextAsStored(354).c_str());
    speeds.push_back(item);
    // Speeds 1 to 14 are listed as bare numbers.
    for (int speed = 1; speed <= 14; ++speed) speeds.push_back(std::to_string(speed));
    std::snprintf(item, sizeof item, "%d(%s)", 15, TextAsStored(355).c_str());
    speeds.push_back(item);
    FillCombo(4413, speeds);
    FillCombo(1453, {Text(495), Text(496)});
    UpdateData(false);
}

// The rules ignore the current state, so these seven controls are enabled after every call.
void CDlgAdvanced_TestingStatus::ApplyEnableRules() {
    // The test switches and the speed stay open in every state.
    EnableControls({4400, 4401, 4402, 4404, 4405, 4412, 4413}, true);
}

// The container carries out the card operation, so this page button and the container's button act
// the same.
void CDlgAdvanced_TestingStatus::OnSaveToScanningBoard() { container_.OnSaveToScanningBoard(); }

void CDlgAdvanced_TestingStatus::LoadFromConfig() {
    const auto& p = dlg_.m_Config.param;
    m_bTestingRed = p.TestingRed;
    m_bTestingGreen = p.TestingGreen;
    m_bTestingBlue = p.TestingBlue;
    m_bRealtimeTesting = p.RealtimeTesting;
    m_bGridUnit = p.GridUnit;
    m_nOffStateBlackScreen = p.OffStateBlackScreen;
    m_nTestingSpeed = p.TestingSpeed;
    // The configure-mode combo index is stored in the record's `GrayscaleBar` field, not in
    // `m_bGrayscaleBar`.
    m_nConfigureMode = p.GrayscaleBar;
    m_nOrderNumber = p.Data117;
    m_nDebugByte = p.ChecksumForParameterLoading;
    SetChecks();
    UpdateData(false);
}

void CDlgAdvanced_TestingStatus::SaveToConfig() {
    // The controls are read into the members first, so values still being typed are stored too.
    UpdateData(true);
    auto& p = dlg_.m_Config.param;
    p.TestingRed = static_cast<uint8_t>(m_bTestingRed);
    p.TestingGreen = static_cast<uint8_t>(m_bTestingGreen);
    p.TestingBlue = static_cast<uint8_t>(m_bTestingBlue);
    p.RealtimeTesting = static_cast<uint8_t>(m_bRealtimeTesting);
    p.GridUnit = static_cast<uint8_t>(m_bGridUnit);
    p.OffStateBlackScreen = static_cast<uint8_t>(m_nOffStateBlackScreen);
    p.TestingSpeed = static_cast<uint8_t>(m_nTestingSpeed);
    p.GrayscaleBar = static_cast<uint8_t>(m_nConfigureMode);
    p.Data117 = static_cast<uint8_t>(m_nOrderNumber);
    p.ChecksumForParameterLoading = static_cast<uint8_t>(m_nDebugByte);
}

}  // namespace configtool
