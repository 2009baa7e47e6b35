// The advanced container: its tab bar, its pages, its buttons and its card transactions.
#include "configtool/pages/advanced_setting.h"

#include <QPushButton>

#include "configtool/controls/png_button.h"
#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/advanced_display_mode.h"
#include "configtool/pages/advanced_other_settings.h"
#include "configtool/pages/advanced_system_status.h"
#include "configtool/pages/advanced_testing_status.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/dlg_inner.h"
#include "configtool/pages/dlg_protocol_version.h"
#include "configtool/pages/dlg_send_page.h"
#include "configtool/pages/language_widget_view.h"
#include "configtool/pages/page_look.h"
#include "configtool/pages/scanning_param.h"
#include "platform/gdi/font.h"
#include "platform/ui/control_id.h"

using namespace platform;

namespace configtool {

namespace {

// Template 164; the tab bar and the pages are made apart.
constexpr TemplateControl kContainerControls[] = {
    {1048, ControlKind::PushButton, "Connect Device", 4, 228, 70, 16},
    {1049, ControlKind::PushButton, "Read From LED", 78, 228, 70, 16},
    {1050, ControlKind::PushButton, "Send To LED", 152, 228, 70, 16},
    {1051, ControlKind::PushButton, "Save To FLASH", 226, 228, 70, 16},
    {1374, ControlKind::PushButton, "Test brightness", 300, 228, 70, 16},
    {1375, ControlKind::PushButton, "Protocol version", 374, 228, 70, 16},
    {1376, ControlKind::PushButton, "Send Page", 448, 228, 70, 16},
};
// Container template 164, 526 wide and 248 high, holding only the seven buttons along the bottom.
constexpr DialogTemplate kContainerTemplate{CDlgAdvancedSetting::kTemplateId, 526, 248, kContainerControls};

// Where a tab sits on the top row and what it shows when the language gives it no text.
struct TabRow {
    int x, width;
    const char* caption;
    const char* shortCaption;  // after a language change, when the language has none
    int toolTip;               // string id
};
// One row per page, in the order of pages_ and kTabIds; each tab starts where the previous one
// ends (0, 110, 215, 325, 455).
constexpr TabRow kTabRows[CDlgAdvancedSetting::kPageCount] = {
    {0, 110, "SystemStatus", "System", 233},   {110, 105, "DisplayMode", "Display", 234},
    {215, 110, "TestingStatus", "Test", 235},  {325, 130, "ScanningParams", "Scan", 236},
    {455, 110, "OtherSettings", "Other", 307},
};
constexpr int kTabHeight = 32;
// Used for the captions set at creation; ApplyTabCaptions uses kChangedTabCaptionColour after a
// language change.
constexpr COLORREF kTabCaptionColour = 0xFF0000;
constexpr COLORREF kChangedTabCaptionColour = 0xD3D3D3;

}  // namespace

// Template controls and button handlers first, then tabs and pages, then language texts and the
// connect button state; registering with the basic page comes last, once all five pages exist.
CDlgAdvancedSetting::CDlgAdvancedSetting(MainDialogState& dlg, CDlgBasicSetting* basic, QWidget* parent)
    : QWidget(parent),
      MessageWindow(this),
      dlg_(dlg),
      basic_(basic),
      transactions_(dlg, *this, CardTransactions::Kind::Container) {
    SetTemplateFont(this);
    ApplyPageColours(this, false);
    CreateTemplateControls(this, kContainerTemplate);
    CreateButtons();
    CreateTabBar();
    CreatePages();
    ApplyLanguageToDialog(dlg_.m_language, this, kTemplateId);
    UpdateConnectButton();
    if (basic_) basic_->SetAdvancedPages(this);
}

CDlgAdvancedSetting::~CDlgAdvancedSetting() {
    // Unregisters first, so the basic page no longer reaches the pages being deleted.
    if (basic_) basic_->SetAdvancedPages(nullptr);
    // The pages go first, SystemStatus leading, then the container's own controls.
    for (CAdvancedPage*& page : pages_) {
        // Deleting a Qt child removes it from the container's children, so QWidget's own cleanup
        // does not delete the page a second time.
        delete page;
        page = nullptr;
    }
}

void CDlgAdvancedSetting::CreateButtons() {
    // Connects a button id to a member handler; an id without a button is skipped.
    const auto onClick = [this](int id, void (CDlgAdvancedSetting::*handler)()) {
        if (auto* button = ControlAs<QPushButton>(this, id))
            connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick(1048, &CDlgAdvancedSetting::OnConnectDevice);
    onClick(1049, &CDlgAdvancedSetting::OnReadFromLed);
    onClick(1050, &CDlgAdvancedSetting::OnSendToLed);
    onClick(1051, &CDlgAdvancedSetting::OnSaveToFlash);
    onClick(1374, &CDlgAdvancedSetting::OnTestBrightness);
    onClick(1375, &CDlgAdvancedSetting::OnProtocolVersion);
    onClick(1376, &CDlgAdvancedSetting::OnSendPage);
}

std::string CDlgAdvancedSetting::TabCaption(int index, bool shortDefault) const {
    // The language's text for the tab id wins; an empty text falls back to the built-in caption,
    // short after a language change and long at creation.
    const std::string text = dlg_.m_language.GetDialogItemText(kTemplateId, kTabIds[static_cast<size_t>(index)]);
    if (!text.empty()) return text;
    return shortDefault ? kTabRows[index].shortCaption : kTabRows[index].caption;
}

void CDlgAdvancedSetting::CreateTabBar() {
    // One bold, antialiased Arial font, 14 pixels high, kept in tabFont_ and shared by every tab
    // caption.
    LogFont lf;
    lf.faceName = "Arial";
    lf.height = -14;
    lf.weight = kFontWeightBold;
    lf.quality = FontQuality::Antialiased;
    tabFont_ = Font::Create(lf);
    const std::string skin = dlg_.m_folders.program + "skin/blue/";
    for (int index = 0; index < kPageCount; ++index) {
        // Tabs that already exist are kept, so a second call adds none twice.
        if (tabs_[static_cast<size_t>(index)]) continue;
        const TabRow& row = kTabRows[index];
        auto* tab = new CPngButton;
        tab->Create(skin, "tab-advanceditem-leave.png", "tab-advanceditem-hover.png", "tab-advanceditem-down.png", "",
                    row.x, 0, row.width, kTabHeight, kTabIds[static_cast<size_t>(index)], this);
        tab->m_nMode = 1;
        tab->m_bPressedShift = false;
        tab->m_nIconGap = 0;
        tab->SetButtonText(TabCaption(index, false), kTabCaptionColour, tabFont_);
        tab->setToolTip(QString::fromStdString(dlg_.m_language.GetStringTableText(row.toolTip)));
        tabs_[static_cast<size_t>(index)] = tab;
    }
    // The first tab (SystemStatus) starts selected.
    m_nSelectedTab = 0;
    RefreshTabStates();
}

// Marks only the selected tab pressed and repaints each tab.
void CDlgAdvancedSetting::RefreshTabStates() {
    for (int index = 0; index < 4; ++index)
        if (!tabs_[static_cast<size_t>(index)]) return;
    for (int index = 0; index < kPageCount; ++index) {
        CPngButton* tab = tabs_[static_cast<size_t>(index)];
        if (!tab) continue;
        tab->m_bPressed = index == m_nSelectedTab;
        tab->Invalidate();
    }
}

// Each missing page is created as a child of the container, placed at kPagesTop and hidden, in the
// order SystemStatus, DisplayMode, TestingStatus, ScanningParams, OtherSettings; only the selected
// one is then shown.
void CDlgAdvancedSetting::CreatePages() {
    for (int index = 0; index < kPageCount; ++index) {
        CAdvancedPage*& page = pages_[static_cast<size_t>(index)];
        if (page) continue;
        switch (index) {
            case kSystemStatus: page = new CDlgAdvanced_SystemStatus(dlg_, *this, this); break;
            case kDisplayMode: page = new CDlgAdvanced_DisplayMode(dlg_, *this, this); break;
            case kTestingStatus: page = new CDlgAdvanced_TestingStatus(dlg_, *this, this); break;
            case kScanningParams: page = new CDlgAdvanced_ScanningParam(dlg_, *this, this); break;
            case kOtherSettings: page = new CDlgAdvanced_OtherSettings(dlg_, *this, this); break;
            default: break;
        }
        page->move(0, kPagesTop);
        page->hide();
    }
    ShowPage(m_nSelectedTab);
}

// Shows the page at index and hides every other.
void CDlgAdvancedSetting::ShowPage(int index) {
    for (int i = 0; i < 4; ++i)
        if (!pages_[static_cast<size_t>(i)]) return;
    for (int i = 0; i < kPageCount; ++i)
        if (CAdvancedPage* page = pages_[static_cast<size_t>(i)]) page->setVisible(i == index);
}

// Finds the page for a tab's control id; an unknown id or the tab already selected changes nothing
// and skips languageReload_.
void CDlgAdvancedSetting::OnTabSelect(int id) {
    int index = -1;
    for (int i = 0; i < kPageCount; ++i)
        if (kTabIds[static_cast<size_t>(i)] == id) index = i;
    if (index < 0 || index == m_nSelectedTab) return;
    m_nSelectedTab = index;
    RefreshTabStates();
    ShowPage(index);
    if (languageReload_) languageReload_();
}

LRESULT CDlgAdvancedSetting::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A tab press arrives with its control id in wParam; every other message goes to the base
    // window.
    if (message == WM_PNGBUTTON_DOWN) {
        OnTabSelect(static_cast<int>(wParam));
        return 0;
    }
    return MessageWindow::WndProc(message, wParam, lParam);
}

// Language change: captions in kChangedTabCaptionColour without passing tabFont_, and tooltips in
// the new language.
void CDlgAdvancedSetting::ApplyTabCaptions() {
    for (int index = 0; index < kPageCount; ++index) {
        CPngButton* tab = tabs_[static_cast<size_t>(index)];
        if (!tab) continue;
        tab->SetButtonText(TabCaption(index, true), kChangedTabCaptionColour);
        tab->setToolTip(QString::fromStdString(dlg_.m_language.GetStringTableText(kTabRows[index].toolTip)));
    }
}

void CDlgAdvancedSetting::UpdateConnectButton() {
    // m_nShownConnectState is passed along with the button and the main dialog state.
    ShowConnectState(ControlAs<QPushButton>(this, 1048), dlg_, m_nShownConnectState);
}

// Each page's texts and lists first, then the tab captions, then a repaint.
void CDlgAdvancedSetting::ApplyLanguage() {
    for (CAdvancedPage* page : pages_)
        if (page) page->ApplyLanguage();
    ApplyTabCaptions();
    update();
}

// Members to controls on every page without sending, so controls show values stored while the
// container was hidden.
void CDlgAdvancedSetting::OnShown() {
    for (CAdvancedPage* page : pages_)
        if (page) page->UpdateData(false);
    UpdateConnectButton();
    update();
}

// Each lookup gives null when the page is missing or of another type.
CDlgAdvanced_SystemStatus* CDlgAdvancedSetting::SystemStatusPage() const {
    return dynamic_cast<CDlgAdvanced_SystemStatus*>(pages_[kSystemStatus]);
}
CDlgAdvanced_DisplayMode* CDlgAdvancedSetting::DisplayModePage() const {
    return dynamic_cast<CDlgAdvanced_DisplayMode*>(pages_[kDisplayMode]);
}
CDlgAdvanced_TestingStatus* CDlgAdvancedSetting::TestingStatusPage() const {
    return dynamic_cast<CDlgAdvanced_TestingStatus*>(pages_[kTestingStatus]);
}
CDlgAdvanced_OtherSettings* CDlgAdvancedSetting::OtherSettingsPage() const {
    return dynamic_cast<CDlgAdvanced_OtherSettings*>(pages_[kOtherSettings]);
}

CDlgBasicSetting* CDlgAdvancedSetting::BasicPage() const { return basic_; }

// The ScanningParams page seen only through its ScanningPixelType interface.
const ScanningPixelType* CDlgAdvancedSetting::ScanningPage() const {
    return dynamic_cast<const ScanningPixelType*>(pages_[kScanningParams]);
}

// The card buttons all hand over to transactions_, then refresh the connect button to the state it
// left.
void CDlgAdvancedSetting::OnReadFromLed() {
    transactions_.OnReadFromLed();
    UpdateConnectButton();
}

void CDlgAdvancedSetting::OnSendToLed() {
    transactions_.OnSendToLed();
    UpdateConnectButton();
}

void CDlgAdvancedSetting::OnSaveToFlash() {
    transactions_.OnSaveToFlash();
    UpdateConnectButton();
}

void CDlgAdvancedSetting::OnSaveToScanningBoard() {
    transactions_.OnSaveToScanningBoard();
    UpdateConnectButton();
    // Also refreshes the basic page's connect button.
    if (basic_) basic_->UpdateConnectButton();
}

void CDlgAdvancedSetting::OnTestBrightness() {
    CDlg_Inner dialog(dlg_, this);
    dialog.exec();
    // The basic page reloads its brightness whether the dialog ended with OK or not.
    if (basic_) basic_->ReloadBrightness();
}

void CDlgAdvancedSetting::OnProtocolVersion() {
    CDlg_ProtocolVersion dialog(dlg_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The new version reaches the card with the change rule of the pages.
    OnPageChanged();
}

void CDlgAdvancedSetting::OnSendPage() {
    CDlg_SendPage dialog(dlg_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Only after OK does the page send run.
    transactions_.OnSendPage();
}

// Every page change ends here: the transactions' change rule, then the connect button.
void CDlgAdvancedSetting::OnPageChanged() {
    transactions_.OnControlChanged();
    UpdateConnectButton();
}

void CDlgAdvancedSetting::SendChangeWithBasicPage() {
    // Noted before the operation is tried, so the change stays known even when the card is busy.
    transactions_.NoteKeptChange();
    {
        const ChangeSend changeSend(dlg_);
        // One operation: no other program gets at the card between the container's blocks
        // and the basic page's.
        const CardOperation operation(dlg_);
        if (!operation.Taken()) {
            // The card is taken elsewhere: the send is left pending.
            dlg_.m_bSendPending = 1;
        } else {
            // A card that left the container's change unanswered would only be waited out again.
            const CardTransactions::Change change = transactions_.SendChange();
            // A refused change reloads every page from the record; a stopped one skips the basic
            // page's send.
            if (change.refused)
                ReloadPages();
            else if (!change.Stopped() && basic_)
                basic_->Transactions().SendChange();
        }
    }
    // Runs after the block, once ChangeSend and CardOperation have ended.
    UpdateConnectButton();
    if (basic_) basic_->UpdateConnectButton();
}

// Pages from the record first, then module identification, then the basic page.
void CDlgAdvancedSetting::ReloadPages() {
    LoadFromConfig();
    dlg_.IdentifyModule();
    if (basic_) basic_->LoadFromConfig();
}

// Stores the pages, then the basic page; a failed basic store returns false. The size fix for a
// virtual-pixel change or a sampling-mode send is applied only after both stores.
bool CDlgAdvancedSetting::StorePagesForSend() {
    SaveToConfig();
    if (!basic_) return true;
    if (!basic_->SaveToConfig()) return false;
    const ScanningPixelType* scanning = ScanningPage();
    if (scanning && scanning->InPixelTypeChange() && basic_->m_bVirtualPixel) basic_->AdjustSizeForVirtualPixel();
    if (CDlgAdvanced_DisplayMode* display = DisplayModePage(); display && display->m_bSamplingModeSend)
        basic_->AdjustSizeForSampleMode();
    return true;
}

void CDlgAdvancedSetting::StorePagesAfterFlash() { SaveToConfig(); }

// Maps each card button to its control; the scanning-board save button belongs to the
// TestingStatus page, and HardwareReset has none here.
QWidget* CDlgAdvancedSetting::Button(CardButton button) const {
    switch (button) {
        case CardButton::ReadFromLed: return FindControl(this, 1049);
        case CardButton::SendToLed: return FindControl(this, 1050);
        case CardButton::SaveToFlash: return FindControl(this, 1051);
        case CardButton::SendPage: return FindControl(this, 1376);
        case CardButton::SaveToScanningBoard:
            return pages_[kTestingStatus] ? FindControl(pages_[kTestingStatus], 1085) : nullptr;
        case CardButton::HardwareReset: return nullptr;
    }
    return nullptr;
}

void CDlgAdvancedSetting::LoadFromConfig() {
    for (CAdvancedPage* page : pages_)
        if (page) page->LoadFromConfig();
}

void CDlgAdvancedSetting::SaveToConfig() {
    for (CAdvancedPage* page : pages_)
        if (page) page->SaveToConfig();
}

int CDlgAdvancedSetting::ScanningPixelMode() const {
    const ScanningPixelType* scanning = ScanningPage();
    // Without the ScanningParams page the record's stored mode is used.
    return scanning ? scanning->PixelMode() : dlg_.m_Config.param.ScanningPixelMode;
}

void CDlgAdvancedSetting::UpdatePixelTypeControls() {
    // Does nothing until the ScanningParams page exists.
    if (auto* scanning = dynamic_cast<ScanningPixelType*>(pages_[kScanningParams])) scanning->UpdatePixelTypeControls();
}

void CDlgAdvancedSetting::SetDisplayPositionMultiple(int multiple) {
    // Passed on only when the OtherSettings page exists.
    if (CDlgAdvanced_OtherSettings* other = OtherSettingsPage()) other->SetDisplayPositionMultiple(multiple);
}

}  // namespace configtool
