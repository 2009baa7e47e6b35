#pragma once
#include "configtool/pages/advanced_page.h"

namespace configtool {

// The SystemStatus page of the advanced container (template 165): the card's display
// switches (reverse, mirror, rotation, zoom, scanning reception, environment monitoring,
// per-pixel detection and adjustment, sound), the colour alternation, the copy mode, the
// capture-card mode and the two volumes.
class CDlgAdvanced_SystemStatus : public CAdvancedPage {
public:
    static constexpr int kTemplateId = 165;

    CDlgAdvanced_SystemStatus(MainDialogState& dlg, CDlgAdvancedSetting& container, QWidget* parent = nullptr);

    void LoadFromConfig() override;
    void SaveToConfig() override;
    void FillComboBoxes() override;

    int m_bReverse = 0;
    int m_bMirrorHorz = 0;
    int m_bMirrorTopBottom = 0;  // kept in the page only
    int m_bClockwise90Degree = 0;
    int m_bZoom = 0;
    int m_bReceiveScanning = 0;
    int m_bMonitorEnvironment = 0;
    int m_bDetectPerPixel = 0;
    int m_bAdjustBrightnessPerPixel = 0;
    int m_bSound = 0;
    int m_nAlternate = 0;
    int m_nCopyMode = 0;
    // 0 standard capture card, 1 the same mirrored top to bottom, 2 multi-board and
    // scanning card mode.
    int m_nCaptureCard = 0;
    // The left edit holds the card's right volume and the right edit its left volume.
    int m_nLeftVolume = 0;
    int m_nRightVolume = 0;
};

}  // namespace configtool
