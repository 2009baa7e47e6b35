#pragma once
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <memory>

#include "configtool/pages/card_transactions.h"

class CBitSlider;
class CBitmapStrip;
class QLineEdit;

namespace configtool {

class AdvancedPages;
class CPlayWnd;
class MainDialogState;
struct FirmwareNumbers;

// The BASIC page (template 139): the size of the LED sign, the display area in the video
// source, the black-screen, locked and virtual-pixel switches, white balance with presets
// and red, green and blue values, and the environment brightness, with its own card
// buttons. It edits the main dialog's record m_Config; a change is written to the card at
// once while "SendChangedImediately" is on.
class CDlgBasicSetting : public QWidget, public TransactionOwner {
public:
    static constexpr int kTemplateId = 139;
    enum Preset { kWarm = 0, kNormal = 1, kCool = 2, kUser = 3 };
    // The red, green and blue edits and sliders.
    static constexpr std::array<int, 3> kColorEdits{1044, 1045, 1046};
    static constexpr std::array<int, 3> kColorSliders{1041, 1042, 1043};
    // The sampling signal input mode KVT-NOGRAY, in which the record holds the sign width
    // and display X in units of 8 pixels.
    static constexpr int kNoGrayMode = 1;
    static constexpr int kNoGrayUnit = 8;

    // firmware: the card's firmware numbers from the start-up wizard, which decide whether
    // the white-balance presets may be used.
    CDlgBasicSetting(MainDialogState& dlg, const FirmwareNumbers* firmware, QWidget* parent = nullptr);
    ~CDlgBasicSetting() override;

    void SetPlayWnd(CPlayWnd* frame);
    void SetAdvancedPages(AdvancedPages* pages) { advanced_ = pages; }
    CardTransactions& Transactions() { return transactions_; }

    // Record to members and controls.
    void LoadFromConfig();
    // Members to record; false (and nothing stored) when the record's maximum brightness
    // is 0.
    bool SaveToConfig();
    // Controls to members (true, with the exchange's range checks) or members to controls
    // (false, without running any change handler).
    void UpdateData(bool saveAndValidate);
    void ApplyEnableRules();
    void ApplyGroupBoxCaptions();
    void UpdateConnectButton();
    // The record's width and X for the page's pixels in the record's sampling mode.
    void AdjustSizeForSampleMode();
    void AdjustSizeForVirtualPixel();
    // The brightness mode and values from the record, shown with their enable rules: the
    // test-brightness dialog writes them to the record and the card behind the page's back.
    void ReloadBrightness();
    // Places the display-area frame around the display area.
    void MoveDisplayAreaFrame();
    // The display area: display X and Y, sign width and height.
    QRect SignRect() const { return QRect(m_nDisplayX, m_nDisplayY, m_nSignWidth, m_nSignHeight); }
    // Whether the white-balance presets are closed to this card.
    bool WhiteBalanceRestricted() const;

    // The card transactions of this page.
    void ReadFromLed() { transactions_.ReadFromLed(); }
    void SendBaseConfig() { transactions_.SendBaseConfig(); }
    void SendExtendedConfig() { transactions_.SendExtendedConfig(); }
    void SaveToFlash() { transactions_.SaveToFlash(); }
    // The idle pass's send of a change that met a running transaction (base and extended
    // send): every page stores first, so that a change of any page is sent.
    void SendPendingChange();

    // Buttons 1049, 1050, 1051, 1084, 1085, 1079 and 1048.
    void OnReadFromLed();
    void OnSendToLed();
    void OnSaveToFlash();
    void OnHardwareReset();
    void OnSaveToScanningBoard();
    void OnSetManual();
    void OnConnectDevice() {}

    // Change handlers.
    void OnSizeEdit(int id);
    // The sampling size and the empty and full levels.
    void OnSamplingOrLevelEdit(int id);
    void OnBrightnessValueEdit(int id);
    void OnColorEdit(int channel);
    void OnColorSlider(int channel);
    void OnSync();
    void OnPreset(int preset);
    void OnBrightnessMode();
    void OnBlackScreen();
    void OnLocked();
    void OnVirtualPixel();

    // TransactionOwner
    void ReloadPages() override;
    bool StorePagesForSend() override;
    void StorePagesAfterFlash() override;
    QWidget* Button(CardButton button) const override;

    int m_nSignWidth = 320;
    int m_nSignHeight = 160;
    int m_nDisplayX = 0;
    int m_nDisplayY = 0;
    int m_nSamplingWidth = 320;
    int m_nSamplingHeight = 160;
    std::array<int, 3> m_nColor{255, 255, 255};  // red, green, blue
    int m_bBlackScreen = 0;
    int m_bLocked = 0;
    int m_bVirtualPixel = 0;
    int m_nBrightnessMode = 0;  // 0 auto, 1 manual
    int m_nMinValue = 0;
    int m_nMaxValue = 0;
    int m_nManualValue = 0;
    int m_nEmptyLevel = 2;
    int m_nFullLevel = 128;
    int m_nPreset = kWarm;
    int m_nPreviousPreset = kWarm;
    // Whether the user picked a preset since the last load: until then the page shows User
    // and the record keeps the card's colour temperature.
    bool m_bPresetPicked = false;
    std::array<int, 3> m_nUserColor{255, 255, 255};
    int m_bSync = 0;
    std::array<int, 3> m_nSyncBase{0, 0, 0};
    int m_nMaxWidth = 32768;
    int m_nMaxHeight = 4096;
    int m_nMaxX = 65535;
    int m_nMaxY = 65535;
    bool m_bInitialised = false;
    bool m_bInVirtualPixelHandler = false;
    // The blue limits for the test-brightness dialog: the maximum brightness less the
    // factory red and green maxima, for the four brightness tables (never below 0).
    std::array<int, 4> m_nBlueLimits{};

private:
    void CreateControls();
    void ConnectControls();
    QLineEdit* Edit(int id) const;
    void SetChecked(int id, bool on);
    bool IsChecked(int id) const;
    void EnableControls(std::initializer_list<int> ids, bool on);
    // The pixel mode of the ScanningParams page (the record's when that page is missing).
    int ScanningPixelMode() const;
    // Colours, edits and sliders after a colour changed; with sync on the other two follow.
    void ApplyColorChange(int channel, int value);
    void ShowColors();
    // The brightness mode and the three scaled values from the record, to the members.
    void TakeBrightnessFromConfig();
    // Shows the brightness values after a correction.
    void ShowBrightnessValues();
    // The change-handler pattern with this page's senders.
    void SendChange();
    // SignWidth and SamplingPosX from the page's pixels: in units of 8 pixels in KVT-NOGRAY,
    // else pixels (the width in units of DisplayPositionMultiple).
    void StoreWidthAndX();

    MainDialogState& dlg_;
    const FirmwareNumbers* firmware_;
    AdvancedPages* advanced_ = nullptr;
    QPointer<CPlayWnd> frame_;
    CardTransactions transactions_;
    int m_nShownConnectState = 0;  // the connection state Connect Device shows
    std::array<CBitSlider*, 3> sliders_{};
    std::unique_ptr<CBitmapStrip> channelFilled_[3];
    std::unique_ptr<CBitmapStrip> channelEmpty_;
    std::unique_ptr<CBitmapStrip> thumb_;
};

}  // namespace configtool
