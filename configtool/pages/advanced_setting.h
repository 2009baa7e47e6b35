#pragma once
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "configtool/pages/advanced_pages.h"
#include "configtool/pages/card_transactions.h"
#include "platform/ui/message_window.h"

class CPngButton;
class QPushButton;

namespace platform {
class Font;
}

namespace configtool {

class CAdvancedPage;
class CDlgAdvanced_DisplayMode;
class CDlgAdvanced_OtherSettings;
class CDlgAdvanced_SystemStatus;
class CDlgAdvanced_TestingStatus;
class CDlgBasicSetting;
class MainDialogState;

// What the container asks of the ScanningParams page beyond loading and storing.
class ScanningPixelType {
public:
    virtual ~ScanningPixelType() = default;
    // 0 overlay, 1 and 3 virtual pixel, 2 large pixel.
    virtual int PixelMode() const = 0;
    // Whether the page's pixel-type change is being sent.
    virtual bool InPixelTypeChange() const = 0;
    // The basic page's Virtual Pixel box changed.
    virtual void UpdatePixelTypeControls() = 0;
};

// The ADVANCED page (template 164): a tab bar of five skinned buttons over the SystemStatus,
// DisplayMode, TestingStatus, ScanningParams and OtherSettings pages, one shown at a time,
// and the buttons that act on the whole configuration: Connect Device, Read From LED, Send
// To LED, Save To FLASH, Test brightness, Protocol version and Send Page. It owns its pages
// and their card transactions, and stands in for them towards the basic page.
class CDlgAdvancedSetting : public QWidget,
                            public platform::MessageWindow,
                            public TransactionOwner,
                            public AdvancedPages {
public:
    static constexpr int kTemplateId = 164;
    enum PageIndex { kSystemStatus, kDisplayMode, kTestingStatus, kScanningParams, kOtherSettings, kPageCount };
    // The tab buttons, in the order of the pages.
    static constexpr std::array<int, kPageCount> kTabIds{3007, 3008, 3009, 3010, 3015};
    static constexpr int kPagesTop = 32;

    // basic: the basic page, whose sizes the base send fixes up and which the reads reload
    // (nullptr: none).
    CDlgAdvancedSetting(MainDialogState& dlg, CDlgBasicSetting* basic, QWidget* parent = nullptr);
    ~CDlgAdvancedSetting() override;

    // What a tab press does besides switching the page: the main dialog applies its
    // language texts again.
    void SetLanguageReload(std::function<void()> reload) { languageReload_ = std::move(reload); }

    void CreateTabBar();
    void CreatePages();
    void ShowPage(int index);
    // A tab button was pressed (WM_PNGBUTTON_DOWN with its id).
    void OnTabSelect(int id);
    void ApplyTabCaptions();
    void UpdateConnectButton();
    // The language changed: the container's pages take their texts and refill their combo
    // boxes, and the tabs their captions.
    void ApplyLanguage();
    // The ADVANCED tab became current.
    void OnShown();

    int SelectedTab() const { return m_nSelectedTab; }
    CPngButton* TabButton(int index) const { return tabs_[static_cast<size_t>(index)]; }
    CAdvancedPage* Page(int index) const { return pages_[static_cast<size_t>(index)]; }
    CDlgAdvanced_SystemStatus* SystemStatusPage() const;
    CDlgAdvanced_DisplayMode* DisplayModePage() const;
    CDlgAdvanced_TestingStatus* TestingStatusPage() const;
    CDlgAdvanced_OtherSettings* OtherSettingsPage() const;
    // The basic page (nullptr: none).
    CDlgBasicSetting* BasicPage() const;
    CardTransactions& Transactions() { return transactions_; }

    // The card transactions of the container.
    void ReadFromLed() { transactions_.ReadFromLed(); }
    void SendBaseConfig() { transactions_.SendBaseConfig(); }
    void SendExtendedConfig() { transactions_.SendExtendedConfig(); }
    void SaveToFlash() { transactions_.SaveToFlash(); }
    void SendPageFile() { transactions_.SendPageFile(); }

    // Buttons 1048-1051 and 1374-1376.
    void OnConnectDevice() {}
    void OnReadFromLed();
    void OnSendToLed();
    void OnSaveToFlash();
    void OnTestBrightness();
    void OnProtocolVersion();
    void OnSendPage();
    // The TestingStatus page's Save To Scanningboard.
    void OnSaveToScanningBoard();

    // The change-handler pattern of the pages' controls, with the container's senders.
    void OnPageChanged();
    // The same, then the basic page's send pair under its own busy guard.
    void SendChangeWithBasicPage();

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    // TransactionOwner
    void ReloadPages() override;
    bool StorePagesForSend() override;
    void StorePagesAfterFlash() override;
    QWidget* Button(CardButton button) const override;

    // AdvancedPages
    void LoadFromConfig() override;
    void SaveToConfig() override;
    int ScanningPixelMode() const override;
    void UpdatePixelTypeControls() override;
    void SetDisplayPositionMultiple(int multiple) override;

    int m_nSelectedTab = 0;

private:
    void CreateButtons();
    void RefreshTabStates();
    const ScanningPixelType* ScanningPage() const;
    std::string TabCaption(int index, bool shortDefault) const;

    MainDialogState& dlg_;
    QPointer<CDlgBasicSetting> basic_;
    CardTransactions transactions_;
    int m_nShownConnectState = 0;  // the connection state Connect Device shows
    std::function<void()> languageReload_;
    std::shared_ptr<platform::Font> tabFont_;
    std::array<CPngButton*, kPageCount> tabs_{};
    std::array<CAdvancedPage*, kPageCount> pages_{};
};

}  // namespace configtool
