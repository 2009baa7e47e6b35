#pragma once
#include <string>

#include "configtool/pages/advanced_page.h"

namespace configtool {

// The TestingStatus page of the advanced container (template 167): the card's test-pattern
// switches and speed, the off-state behaviour, the order number under which the scanning
// boards take their configuration, the configure mode, a debug byte, and Save To
// Scanningboard.
class CDlgAdvanced_TestingStatus : public CAdvancedPage {
public:
    static constexpr int kTemplateId = 167;

    CDlgAdvanced_TestingStatus(MainDialogState& dlg, CDlgAdvancedSetting& container, QWidget* parent = nullptr);

    void LoadFromConfig() override;
    void SaveToConfig() override;
    void FillComboBoxes() override;
    void ApplyEnableRules();
    // Button 1085: the card passes the parameters it holds on to its scanning boards.
    void OnSaveToScanningBoard();

    int m_bTestingRed = 0;
    int m_bTestingGreen = 0;
    int m_bTestingBlue = 0;
    int m_bRealtimeTesting = 0;
    int m_bGridUnit = 0;
    int m_bGrayscaleBar = 0;  // kept in the page only
    // OffStateBlackScreen, shown by both off-state boxes: Off-State Testing checked when it
    // is 0, Off-State BlackScreen when it is 1.
    int m_nOffStateBlackScreen = 0;
    int m_nTestingSpeed = 0;
    int m_nConfigureMode = 0;  // GrayscaleBar
    int m_nOrderNumber = 0;    // image byte 117
    int m_nDebugByte = 0;      // ChecksumForParameterLoading

private:
    // A string-table text with its blanks (the speed items keep the one after "Fastest").
    std::string TextAsStored(int stringId) const;
};

}  // namespace configtool
