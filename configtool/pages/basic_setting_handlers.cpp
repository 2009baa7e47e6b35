// The basic page's change handlers and buttons.
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <algorithm>

#include "configtool/controls/bit_slider.h"
#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/advanced_pages.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/dlg_inner.h"
#include "configtool/pages/spin_button.h"
#include "platform/ui/control_id.h"

namespace configtool {

void CDlgBasicSetting::OnSizeEdit(int id) {
    if (!m_bInitialised) return;
    struct Limits {
        int* member;
        int low, high;
    };
    const Limits limits = id == 1021   ? Limits{&m_nSignWidth, 1, m_nMaxWidth}
                          : id == 1023 ? Limits{&m_nSignHeight, 1, m_nMaxHeight}
                          : id == 1025 ? Limits{&m_nDisplayX, 0, m_nMaxX}
                                       : Limits{&m_nDisplayY, 0, m_nMaxY};
    const ClampedNumber number = ClampDlgItemInt(Edit(id), limits.low, limits.high);
    if (!number.unchanged) return;  // the corrected text comes back as a change of its own
    *limits.member = number.value;
    MoveDisplayAreaFrame();
    SendChange();
}

void CDlgBasicSetting::OnSamplingOrLevelEdit(int id) {
    if (!m_bInitialised) return;
    const bool sampling = id == 1029 || id == 1031;
    int& member = id == 1029 ? m_nSamplingWidth : id == 1031 ? m_nSamplingHeight : id == 1066 ? m_nEmptyLevel : m_nFullLevel;
    if (dlg_.m_bBusy) {
        // A transaction runs: the edit shows the value the page holds.
        SetDlgItemIntQuietly(Edit(id), member);
        return;
    }
    const ClampedNumber number = ClampDlgItemInt(Edit(id), sampling ? 1 : 0, sampling ? 65536 : 4095);
    if (!number.unchanged) return;
    member = number.value;
    SendChange();
}

void CDlgBasicSetting::OnBrightnessValueEdit(int id) {
    if (!m_bInitialised) return;
    int& member = id == 1052 ? m_nMinValue : id == 1054 ? m_nMaxValue : m_nManualValue;
    const ClampedNumber number = ClampDlgItemInt(Edit(id), 0, dlg_.m_Config.param.MaxBrightnessValue);
    if (!number.unchanged) return;
    member = number.value;
    SendChange();
}

void CDlgBasicSetting::ApplyColorChange(int channel, int value) {
    m_nColor[channel] = value;
    if (m_bSync) {
        const int difference = value - m_nSyncBase[channel];
        for (int other = 0; other < 3; ++other) {
            if (other == channel) continue;
            CBitSlider* slider = sliders_[other];
            m_nColor[other] = std::clamp(m_nColor[other] + difference, slider->minimum(), slider->maximum());
        }
        m_nSyncBase = m_nColor;
    }
    ShowColors();
}

void CDlgBasicSetting::OnColorEdit(int channel) {
    if (!m_bInitialised) return;
    QLineEdit* edit = Edit(kColorEdits[channel]);
    const ClampedNumber number = ClampDlgItemInt(edit, 0, 255);
    if (!number.unchanged) return;
    ApplyColorChange(channel, std::min(number.value, sliders_[channel]->maximum()));
    SendChange();
    // What User brings back; slider moves do not change it.
    m_nUserColor = m_nColor;
}

void CDlgBasicSetting::OnColorSlider(int channel) {
    ApplyColorChange(channel, sliders_[channel]->value());
    transactions_.NoteKeptChange();
    CardTransactions::Change change;
    {
        const CardOperation operation(dlg_, CardOperation::AtEnd::KeepCancel);
        if (!operation.Taken()) {
            // A send runs: the thumb stays where the user put it, and the latest value goes as
            // the pending send once the card is free.
            dlg_.m_bSendPending = 1;
            return;
        }
        const ChangeSend changeSend(dlg_);
        transactions_.SendBaseConfig(change);
    }
    if (change.refused) ReloadPages();
}

void CDlgBasicSetting::OnSync() {
    m_bSync = IsChecked(1047);
    m_nSyncBase = m_bSync ? m_nColor : std::array<int, 3>{0, 0, 0};
}

void CDlgBasicSetting::OnPreset(int preset) {
    m_nPreset = preset;
    if (m_nPreset == m_nPreviousPreset) return;
    m_nPreviousPreset = m_nPreset;
    m_bPresetPicked = true;
    if (m_nPreset == kUser) {
        m_nColor = m_nUserColor;
        ShowColors();
    }
    ApplyEnableRules();
    SendChange();
}

void CDlgBasicSetting::OnBrightnessMode() {
    m_nBrightnessMode = IsChecked(1063) ? 0 : 1;
    ApplyEnableRules();
    SendChange();
}

void CDlgBasicSetting::OnBlackScreen() {
    m_bBlackScreen = IsChecked(1076);
    SendChange();
}

void CDlgBasicSetting::OnLocked() {
    m_bLocked = IsChecked(1077);
    SendChange();
}

void CDlgBasicSetting::OnVirtualPixel() {
    m_bVirtualPixel = IsChecked(1078);
    const QScopedValueRollback inHandler(m_bInVirtualPixelHandler, true);
    if (advanced_) advanced_->UpdatePixelTypeControls();
    SendChange();
}

void CDlgBasicSetting::SendChange() {
    transactions_.OnControlChanged();
    UpdateConnectButton();
}

void CDlgBasicSetting::OnReadFromLed() {
    transactions_.OnReadFromLed();
    UpdateConnectButton();
}

void CDlgBasicSetting::OnSendToLed() {
    transactions_.OnSendToLed();
    UpdateConnectButton();
}

void CDlgBasicSetting::OnSaveToFlash() {
    transactions_.OnSaveToFlash();
    UpdateConnectButton();
}

void CDlgBasicSetting::OnHardwareReset() {
    transactions_.OnHardwareReset();
    UpdateConnectButton();
}

void CDlgBasicSetting::OnSaveToScanningBoard() {
    transactions_.OnSaveToScanningBoard();
    UpdateConnectButton();
}

void CDlgBasicSetting::OnSetManual() {
    CDlg_Inner dialog(dlg_, this);
    dialog.exec();
    ReloadBrightness();
}

}  // namespace configtool
