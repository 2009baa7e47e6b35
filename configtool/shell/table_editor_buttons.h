#pragma once

class QWidget;

namespace configtool {

class MainDialogState;

// The settings pages' buttons that open the table editors, by control id.
constexpr int IDC_GAMMA_TABLE_RED = 1467;      // DisplayMode page
constexpr int IDC_GAMMA_TABLE_GREEN = 1468;
constexpr int IDC_GAMMA_TABLE_BLUE = 1469;
constexpr int IDC_UNREGULAR_MATRIX = 5239;     // OtherSettings page
constexpr int IDC_GAMMA_CORRECTION_TABLE = 5257;
constexpr int IDC_ILLUMINATION_TABLE = 5268;
constexpr int IDC_SCAN_MAPPING_TABLE = 1375;   // ScanningParams page
constexpr int IDC_REDUNDANCY_TABLE = 1376;
constexpr int IDC_DEPICT_MAPPING_TABLE = 1382;

// What each button does around its editor. Each runs only while no card operation runs
// (m_bBusy), disables its button meanwhile, opens and closes the serial port in serial
// mode and reports in the status line. The card is free while the user edits; OK writes
// nothing without an edit, and before it writes an edit it reads the card's table again and
// asks when another program changed it meanwhile. parent: the page the editor belongs to.

enum class GammaColour { Red, Green, Blue };
// A colour gamma table: filled from the image, edited, and on OK written back into the
// image and sent to the card.
void RunColourGammaTable(MainDialogState& dlg, GammaColour colour, QWidget* button, QWidget* parent);
// The card's gamma correction table: read from the card, edited, and on OK sent back.
void RunCardGammaTable(MainDialogState& dlg, QWidget* button, QWidget* parent);
// The scan mapping table: read from the card's working memory, edited, sent back on OK.
void RunScanMappingTable(MainDialogState& dlg, QWidget* button, QWidget* parent);
// The redundancy table: from the image, edited, back into the image and to the card on OK.
void RunRedundancyTable(MainDialogState& dlg, QWidget* button, QWidget* parent);
// The depict mapping table: unpacked from the image's scan mapping area, depicted point by
// point with the card in set-up mode, which it leaves afterwards; on OK packed back and sent.
void RunDepictMappingTable(MainDialogState& dlg, QWidget* button, QWidget* parent);
// The illumination levels and the irregular module matrix: edited, and on OK sent as a
// change of the advanced pages is (the container's base and extended send), when OK
// changed them.
void RunIlluminationTable(MainDialogState& dlg, QWidget* page);
void RunUnregularMatrix(MainDialogState& dlg, QWidget* page);

// Sets the openers of the pages' buttons (configtool/pages/table_editor_openers.h). Each
// works on the main dialog that holds the page.
void RegisterTableEditorOpeners();

}  // namespace configtool
