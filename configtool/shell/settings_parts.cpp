// The settings pages and the display-area frame as the main dialog reaches them.
#include "configtool/shell/settings_parts.h"

#include <QPointer>

#include "configtool/pages/advanced_page.h"
#include "configtool/pages/advanced_setting.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/play_wnd.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/table_editor_buttons.h"
#include "configtool/shell/tool_parts.h"

namespace configtool {

namespace {

// The display-area frame window.
class PlayWndFrame : public DisplayAreaFrame {
public:
    // The window's parent is the state as a widget; a state that is not a QWidget gives it none.
    PlayWndFrame(MainDialogState& state, const QRect& rect, const std::string& title)
        : window_(new CPlayWnd(state, dynamic_cast<QWidget*>(&state))) {
        window_->Create(rect, title);
    }
    // Once the window is destroyed elsewhere, the QPointer reads null, so the delete does nothing
    // and the overrides below skip their calls.
    ~PlayWndFrame() override { delete window_; }

    void SetTitle(const std::string& title) override {
        if (window_) window_->setWindowTitle(QString::fromStdString(title));
    }
    void MoveFrame(const QRect& rect) override {
        if (window_) window_->PlaceFrame(rect);
    }
    void Show() override {
        // Places the window again at its own current frame rectangle; nothing else moves it into
        // view.
        if (window_) window_->PlaceFrame(window_->FrameRect());
    }
    CPlayWnd* Window() const { return window_; }

private:
    QPointer<CPlayWnd> window_;
};

// The basic page and the advanced container with its pages.
class SettingsPages : public ToolPages {
public:
    explicit SettingsPages(MainDialogState& state) : state_(state) {}

    void AttachDisplayAreaFrame(DisplayAreaFrame* frame) override {
        // Only a PlayWndFrame yields a window; any other frame, or null, leaves the pages without
        // one.
        auto* playFrame = dynamic_cast<PlayWndFrame*>(frame);
        frame_ = playFrame ? playFrame->Window() : nullptr;
    }
    // The frame must be attached before this runs: the basic page and the window link to each
    // other only here, so a frame attached later never reaches the page.
    QWidget* CreateBasicPage(QWidget* mainDialog) override {
        auto* dialog = dynamic_cast<CCorvalinderDlg*>(&state_);
        // The firmware is passed only when the state is the full main dialog; otherwise the page
        // gets null.
        basic_ = new CDlgBasicSetting(state_, dialog ? &dialog->Firmware() : nullptr, mainDialog);
        basic_->SetPlayWnd(frame_);
        if (frame_) frame_->SetBasicPage(basic_);
        return basic_;
    }
    QWidget* CreateAdvancedPage(QWidget* mainDialog) override {
        // Takes basic_ as it is now, so the basic page must be created first or the container
        // receives null.
        advanced_ = new CDlgAdvancedSetting(state_, basic_, mainDialog);
        // A tab press applies the main dialog's language texts again.
        if (auto* dialog = dynamic_cast<CCorvalinderDlg*>(&state_))
            advanced_->SetLanguageReload(
                [dialog] { dialog->ReloadLanguageTexts(dialog->m_language.CurrentLanguageName()); });
        return advanced_;
    }
    std::optional<QRect> BasicSignRect() const override {
        return basic_ ? std::optional<QRect>(basic_->SignRect()) : std::nullopt;
    }
    void LoadFromConfig() override {
        if (basic_) basic_->LoadFromConfig();
        if (advanced_) advanced_->LoadFromConfig();
    }
    // The advanced pages are saved first and their result is ignored; only the basic page can
    // report failure, and a missing basic page counts as success.
    bool SaveToConfig() override {
        if (advanced_) advanced_->SaveToConfig();
        return !basic_ || basic_->SaveToConfig();
    }
    void StoreScanningPage() override {
        if (CAdvancedPage* page = ScanningPage()) page->SaveToConfig();
    }
    void LoadScanningPage() override {
        if (CAdvancedPage* page = ScanningPage()) page->LoadFromConfig();
    }
    void OnBasicTabShown() override {
        if (basic_) basic_->UpdateData(false);
    }
    void OnAdvancedTabShown() override {
        if (advanced_) advanced_->OnShown();
    }
    void SendPendingChange() override {
        if (basic_) basic_->SendPendingChange();
    }
    // senders is a bit mask, and at most one page sends. For example, with only
    // kUnsentAdvancedPages set but no advanced container, the basic page sends because senders is
    // not zero.
    void SendToCard(int senders) override {
        if (advanced_ && (senders & MainDialogState::kUnsentAdvancedPages))
            advanced_->OnSendToLed();
        else if (basic_ && senders != 0)
            basic_->OnSendToLed();
    }
    // Tab 1 is the basic page and tab 2 the advanced container; other tabs change nothing here.
    void ApplyLanguage(int tab) override {
        if (tab == 1 && basic_) basic_->ApplyGroupBoxCaptions();
        if (tab == 2 && advanced_) advanced_->ApplyLanguage();
    }

private:
    CAdvancedPage* ScanningPage() const {
        return advanced_ ? advanced_->Page(CDlgAdvancedSetting::kScanningParams) : nullptr;
    }

    MainDialogState& state_;
    QPointer<CDlgBasicSetting> basic_;
    QPointer<CDlgAdvancedSetting> advanced_;
    QPointer<CPlayWnd> frame_;
};

}  // namespace

void RegisterSettingsParts() {
    // The table editor openers are registered first, then the factories that create the pages and
    // the display-area frame for each main dialog state.
    RegisterTableEditorOpeners();
    RegisterToolParts({[](MainDialogState& state) { return std::make_unique<SettingsPages>(state); },
                       [](MainDialogState& state, const QRect& rect, const std::string& title) {
                           return std::make_unique<PlayWndFrame>(state, rect, title);
                       }});
}

}  // namespace configtool
