#pragma once
#include "configtool/pages/advanced_page.h"

namespace configtool {

// The DisplayMode page of the advanced container (template 166): line and field signal
// reversal and adjustment, sampling clock reversal and delay, 4-to-1 and tri-colour
// sampling, the sampling signal input mode, the gamma table status and type, the grey
// compensation values and the grey depth; its three buttons open the red, green and blue
// gamma tables.
class CDlgAdvanced_DisplayMode : public CAdvancedPage {
public:
    static constexpr int kTemplateId = 166;

    CDlgAdvanced_DisplayMode(MainDialogState& dlg, CDlgAdvancedSetting& container, QWidget* parent = nullptr);

    void LoadFromConfig() override;
    void SaveToConfig() override;
    void FillComboBoxes() override;

    // The gamma table buttons 1467, 1468 and 1469.
    void OnGammaTable(int id);

    int m_bLineSignalReverse = 0;
    int m_nLineSignalAdjustHorz = 0;
    int m_nLineSignalAdjustValue = 0;
    int m_bFieldSignalReverse = 0;
    int m_nFieldSignalAdjustVert = 0;
    int m_nFieldSignalAdjustValue = 0;
    int m_bSamplingPointClockReverse = 0;
    int m_nSamplingPointClockDelay = 0;
    int m_bSampling4to1 = 0;
    int m_nSamplingTriColor = 0;  // the hidden bi-colour and tri-colour buttons
    int m_nSamplingMode = 0;      // KVTGrayeMode
    int m_nGammaTableStatus = 0;
    int m_nGammaTableType = 0;
    int m_nCompensateRed = 0;
    int m_nCompensateGreen = 0;
    int m_nCompensateBlue = 0;
    int m_nGrayDepth = 0;
    // 1 while a change of the sampling mode is being sent: the container's base send then
    // fixes the sign width and display X up for the mode.
    int m_bSamplingModeSend = 0;
};

}  // namespace configtool
