#pragma once
#include <array>

#include "configtool/pages/advanced_page.h"
#include "configtool/pages/advanced_setting.h"

namespace configtool {

// The ScanningParams page of the advanced container (template 168): the scanning fields of
// the record (range, modes, driver chip, output rows, return, dot clock, reverse switches,
// colour mapping, low-brightness compensation, scanning type, display unit, redundancy
// length) and the cabinet rotation group it shares with its More dialog. A change goes to
// the card by the change rule of the pages; the rotation group writes the base block at
// once. Its buttons open the More dialog and the scan mapping, redundancy and depict mapping
// editors of the program.
class CDlgAdvanced_ScanningParam : public CAdvancedPage, public ScanningPixelType {
public:
    static constexpr int kTemplateId = 168;
    static constexpr int kMoreButton = 1374;
    static constexpr int kScanMappingButton = 1375;
    static constexpr int kRedundancyButton = 1376;
    static constexpr int kDepictButton = 1382;
    static constexpr int kScanningRangeEdit = 4615;
    static constexpr int kRedundancyLengthEdit = 1454;
    static constexpr int kPixelModeCombo = 4618;
    static constexpr int kDriverChipCombo = 4621;
    static constexpr int kPwmGammaCheck = 4637;

    CDlgAdvanced_ScanningParam(MainDialogState& dlg, CDlgAdvancedSetting& container, QWidget* parent = nullptr);

    // Record to members and controls; the driver-chip rule follows.
    void LoadFromConfig() override;
    // Controls to members, members to record.
    void SaveToConfig() override;
    void FillComboBoxes() override;

    // ScanningPixelType
    int PixelMode() const override { return m_nPixelMode; }
    bool InPixelTypeChange() const override { return m_bPixelModeSend; }
    // A virtual pixel mode (1, 3) with the basic page's Virtual Pixel box on locks the
    // OtherSettings page's two multiples at 0; any other combination frees them.
    void UpdatePixelTypeControls() override;

    // The MY9868 driver chip rules out the OtherSettings page's "Line scanning increase".
    void ApplyDriverChipRule();

    // Handlers beyond the plain ones of the page.
    void OnRotationCheck(int id);
    void OnRotationEdit(int id);
    void OnRotationCombo();
    void OnMoreParameters();
    void OnTableEditor(int id);

    // One member per control (combo index, check state or number).
    int m_nScanningRange = 1;
    int m_nAsynchronous = 0;
    int m_nScanCounting = 0;
    int m_nScanMode = 0;
    int m_nPixelMode = 0;
    int m_nGrayMode = 0;
    int m_nLineDirection = 0;
    int m_nDriverChip = 0;
    int m_nOutputRow = 0;
    int m_nReturnDirection = 0;
    int m_nReturnPixel = 0;
    int m_nDotClock = 0;
    int m_nDutyCycle = 0;
    int m_nBadDetection = 0;
    std::array<int, 3> m_nMapping{};    // red, green, blue
    std::array<int, 3> m_nLowBright{};  // red, green, blue
    int m_nScanType = 0;
    int m_nUnitWidth = 1;
    int m_nUnitHeight = 1;
    int m_nRedundancyLength = 0;
    int m_bBrightness = 0;
    int m_bDataReverse = 0;
    std::array<int, 4> m_bPixelReverse{};  // 16, 8, 4, 2
    std::array<int, 4> m_bRowReverse{};
    std::array<int, 4> m_bKouReverse{};
    int m_b32RowReverse = 0;
    int m_bPwmGamma = 0;
    int m_nCabinetWidth = 0;
    int m_nCabinetHeight = 0;
    int m_nAdjustSource = 0;
    int m_nAdjustThreshold = 0;
    // 1 while the pixel-mode handler sends.
    bool m_bPixelModeSend = false;

private:
    // A change of the control with its steps before and after the change rule.
    void Changed(int id);
    // The module identification after a change of the module's scanning values.
    void IdentifyModule();
    void ReloadBasicPage();
    // The rotation group's members and check boxes from the record.
    void LoadRotationGroup();
    bool IsChecked(int id) const;
};

}  // namespace configtool
