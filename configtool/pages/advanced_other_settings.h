#pragma once
#include "configtool/pages/advanced_page.h"

namespace configtool {

// The OtherSettings page of the advanced container (template 178): scanning-board total,
// position and grey-level multiples, row-enable and row-counting options, white balance
// currents and threshold voltages, blanking, heartbeats, GCLK doubling, SDRAM clock delay,
// line scanning increase, network compatibility, the adjust-brightness area, EMC options
// and spread levels; its buttons open further editors.
class CDlgAdvanced_OtherSettings : public CAdvancedPage {
public:
    static constexpr int kTemplateId = 178;

    CDlgAdvanced_OtherSettings(MainDialogState& dlg, CDlgAdvancedSetting& container, QWidget* parent = nullptr);

    void LoadFromConfig() override;
    void SaveToConfig() override;
    void FillComboBoxes() override;
    // The basic page stored DisplayPositionMultiple: the page takes and shows it.
    void SetDisplayPositionMultiple(int multiple);
    // The table editor buttons 5239, 5257 and 5268.
    void OnTableEditor(int id);
    // Buttons 5240 and 5241: the cabinet position and cabinet basic parameters dialogs; after
    // OK the change-handler send.
    void OnCabinetPosition();
    void OnCabinetBasicParameters();
    // The ScanningParams page's virtual-pixel rule: the scanning-range and display-position
    // multiples locked at 0 (disabled) or free again (enabled, values kept).
    void LockPositionMultiples(bool locked);
    // The ScanningParams page's driver-chip rule: "Line scanning increase" allowed, or
    // disabled and cleared.
    void AllowLineScanningIncrease(bool allowed);

    int m_nScanningBoardTotal = 0;
    int m_nScanningRangeMultiple = 0;
    int m_nDisplayPositionMultiple = 0;
    int m_nTransDataSourceGrayLevel = 0;
    int m_bRowEnableInvalid = 0;  // EnableLineAvailable is 1 - this
    int m_bLineCountingSelection = 0;
    int m_nCurrentRed = 0;
    int m_nCurrentGreen = 0;
    int m_nCurrentBlue = 0;
    int m_nThresholdRed = 0;
    int m_nThresholdGreen = 0;
    int m_nThresholdBlue = 0;
    int m_nBlankingTime = 0;
    int m_nBlankingDelay = 0;
    int m_nCardHeartBeat = 0;   // k: 2(k + 1) minutes; 15: disabled
    int m_nBoardHeartBeat = 0;  // k: (k + 1) x 3.35 seconds
    int m_bGclkDoubling = 0;
    int m_nNetCompatibility = 0;
    int m_bSdramClockDelay = 0;
    int m_bLineScanningIncrease = 0;
    int m_nAdjustBrightnessWidth = 1;
    int m_nAdjustBrightnessHeight = 1;
    int m_nEmcStyle = 0;
    int m_nLineDischargeTime = 1;  // EmcLineDischargeTime - 1
    int m_nColumnSpreadLevel = 0;
    int m_nSyncSpreadLevel = 0;
};

}  // namespace configtool
