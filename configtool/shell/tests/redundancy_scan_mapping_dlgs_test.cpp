// The redundancy and scan mapping editors, and the ScanningParams buttons that run them.

#include <gtest/gtest.h>

#include <QPushButton>

#include "configtool/shell/redundancy_scan_mapping_dlgs.h"
#include "configtool/shell/table_editor_buttons.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "configtool/shell/tests/table_editor_test_support.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace editortest;
using pagestest::CardRequest;
using pagestest::RecordingControl;

namespace {

class CDlgAdvanced_RedundancyTest : public ButtonTest {};
class CDlgAdvanced_ScanMappingTest : public ButtonTest {};

// Row 0 is the header and each later row r shows table byte r-1, so 33 rows hold 32 bytes, and
// column 0 counts from 0 (row 32 reads "31"). Example: 0x80 shows as "10000000", and 5 is padded
// to "00000101".
TEST_F(CDlgAdvanced_RedundancyTest, BytesShowAsEightBinaryDigitsAndCellsTakeBinaryNumbersOfAtMostEight) {
    host_->m_RedundancyTable[0] = 0x80;
    host_->m_RedundancyTable[1] = 5;
    CDlgAdvanced_Redundancy editor(*host_);
    editor.OnInitDialog();
    editor.show();
    CGridCtrl& grid = *editor.m_Grid;
    EXPECT_EQ(grid.GetRowCount(), 33);
    EXPECT_EQ(CellText(grid, 1, 1), "10000000");
    EXPECT_EQ(CellText(grid, 2, 1), "00000101");
    EXPECT_EQ(CellText(grid, 3, 1), "00000000");
    EXPECT_EQ(CellText(grid, 32, 0), "31");
    // Refused, each in turn, with the table as it was: more than eight digits, digits that
    // are not binary, nothing at all.
    const auto before = host_->m_RedundancyTable;
    // "100000000" and "111111111" have nine digits, "12345678" and "2" use digits other than 0 and
    // 1, and "abc", "" and "-1" are no binary number at all.
    for (const char* text : {"100000000", "111111111", "12345678", "2", "abc", "", "-1"}) {
        SCOPED_TRACE(text);
        SetCell(grid, 4, 1, text);
        // The count is taken before each OK, so each refused value must add exactly one message
        // box and no more.
        const size_t boxes = script_.MessageBoxes().size();
        editor.OnOK();
        ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
        // The message counts rows from 0, as the index column does, so grid row 4 is named "Row
        // 3".
        EXPECT_EQ(LastMessage(),
                  "Row 3, column Y: \"" + std::string(text) +
                      "\" is not a binary number of at most 8 digits (0 to 11111111).");
        EXPECT_TRUE(editor.isVisible());
        // The refused cell is left selected, and the host table must still equal the copy taken
        // before the loop.
        EXPECT_TRUE(grid.IsCellSelected(4, 1));
        EXPECT_EQ(host_->m_RedundancyTable, before);
    }
    // Short and zero-padded forms are both accepted: "101" gives 5, and "11111111" gives 255. Rows
    // 1 to 4 map to bytes 0 to 3, and row 4's refused text is overwritten here.
    const std::pair<std::string, uint8_t> cases[] = {{"1", 1}, {"11111111", 255}, {"00000000", 0}, {"101", 5}};
    for (size_t i = 0; i < std::size(cases); ++i) SetCell(grid, static_cast<int>(i) + 1, 1, cases[i].first);
    editor.OnOK();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(host_->m_RedundancyTable[i], cases[i].second) << cases[i].first;
}

TEST_F(CDlgAdvanced_RedundancyTest, FilesHoldTheBytesInDecimalAndImportsTakeNoMoreThanThirtyTwo) {
    host_->m_RedundancyTable[0] = 5;
    host_->m_ScanMappingTable[0] = 77;
    CDlgAdvanced_Redundancy editor(*host_);
    editor.OnInitDialog();
    // The import button is hidden in this editor, so the test calls OnImport directly.
    EXPECT_TRUE(platform::FindControl(&editor, IDC_TABLE_IMPORT)->isHidden());
    AnswerFile(File("r.rdy"));
    editor.OnExport();
    EXPECT_EQ(script_.FileDialogs().back().defaultExtension, "rdy");
    EXPECT_EQ(script_.FileDialogs().back().filter, "Rdy Files (*.rdy)|*.rdy||");
    const std::string text = ReadText(File("r.rdy"));
    EXPECT_EQ(text.substr(0, 2), "5,");
    // Thirty-two decimal values are joined by 31 commas, and byte 0 (5) comes first.
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 31);

    // Forty values are another table's: refused, the tables as they were.
    std::string many;
    // This builds "1,2,...,40", one value more than eight beyond the table's 32.
    for (int i = 0; i < 40; ++i) many += (i ? "," : "") + std::to_string(i + 1);
    WriteText(File("many.rdy"), many);
    AnswerFile(File("many.rdy"));
    editor.OnImport();
    EXPECT_EQ(LastMessage(), "The file was not imported: it holds 40 values; the table has 32.");
    EXPECT_EQ(host_->m_RedundancyTable[0], 5);
    EXPECT_EQ(host_->m_RedundancyTable[31], 0);
    // The scan mapping table lies after the redundancy table in the host, so a refused import must
    // leave it as it was.
    EXPECT_EQ(host_->m_ScanMappingTable[0], 77) << "the table after it is untouched";
    // Thirty-two are taken.
    WriteText(File("whole.rdy"), many.substr(0, many.find(",33,")));
    AnswerFile(File("whole.rdy"));
    editor.OnImport();
    EXPECT_EQ(host_->m_RedundancyTable[31], 32);
    EXPECT_EQ(host_->m_ScanMappingTable[0], 77);
    // Byte 31 now holds 32, which grid row 32 shows in binary as "00100000".
    EXPECT_EQ(CellText(*editor.m_Grid, 32, 1), "00100000");
}

TEST_F(CDlgAdvanced_ScanMappingTest, CellsAndFilesTakeBytesOnlyAndItsFileButtonsShow) {
    CDlgAdvanced_ScanMapping editor(*host_);
    editor.OnInitDialog();
    EXPECT_EQ(editor.windowTitle(), "Scan mapping table");
    // There are 256 table bytes plus the header row. Unlike the redundancy editor, both file
    // buttons are visible here.
    EXPECT_EQ(editor.m_Grid->GetRowCount(), 257);
    EXPECT_FALSE(platform::FindControl(&editor, IDC_TABLE_IMPORT)->isHidden());
    EXPECT_FALSE(platform::FindControl(&editor, IDC_TABLE_EXPORT)->isHidden());
    editor.show();
    shelltest::SaveShot(&editor, "scan_mapping_table");
    // A cell beyond a byte, below zero or no number is refused with the table as it was.
    for (const char* text : {"300", "999", "-1", "-7", "abc", "256"}) {
        SCOPED_TRACE(text);
        SetCell(*editor.m_Grid, 2, 1, text);
        editor.OnOK();
        EXPECT_EQ(LastMessage(),
                  "Row 1, column Y: \"" + std::string(text) + "\" is not a decimal number from 0 to 255.");
        EXPECT_TRUE(editor.isVisible());
        // Only grid row 2 was typed into, so table byte 1 must keep its 0 after each refusal.
        EXPECT_EQ(host_->m_ScanMappingTable[1], 0);
    }
    SetCell(*editor.m_Grid, 1, 1, "44");
    SetCell(*editor.m_Grid, 2, 1, "255");
    SetCell(*editor.m_Grid, 256, 1, "17");
    editor.OnOK();
    EXPECT_EQ(host_->m_ScanMappingTable[0], 44);
    EXPECT_EQ(host_->m_ScanMappingTable[1], 255);
    EXPECT_EQ(host_->m_ScanMappingTable[255], 17);

    AnswerFile(File("s.smt"));
    editor.OnExport();
    EXPECT_EQ(script_.FileDialogs().back().filter, "Smt Files (*.smt)|*.smt||");
    const std::string text = ReadText(File("s.smt"));
    EXPECT_EQ(text.substr(0, 7), "44,255,");
    // The last value, 17 from byte 255, ends the file without a trailing comma.
    EXPECT_EQ(text.substr(text.size() - 3), ",17");
    // A file of another table's values is refused, naming its first value beyond a byte.
    WriteText(File("gamma.smt"), "1,2,300,4");
    AnswerFile(File("gamma.smt"));
    editor.OnImport();
    EXPECT_EQ(LastMessage(),
              "The file was not imported: value 3 (\"300\") is not a decimal number from 0 to 255.");
    EXPECT_EQ(host_->m_ScanMappingTable[0], 44);
}

TEST_F(CDlgAdvanced_ScanMappingTest, TheButtonReadsTheCardsTableAndWritesTheEditBackToTheCardAndTheImage) {
    ConnectSerial();
    auto working = card_.WorkingImage();
    // Card bytes 1280 to 1535 hold the scan mapping table. They are filled in reverse, so row 1
    // shows 255 and row 256 shows 0.
    for (int i = 0; i < 256; ++i) working[1280 + i] = static_cast<uint8_t>(255 - i);
    card_.SetWorkingImage(working);
    const auto image = host_->m_ConfigImage;
    WhenEditorShows<CDlgAdvanced_ScanMapping>([&](auto& editor) {
        EXPECT_EQ(CellText(*editor.m_Grid, 1, 1), "255");
        EXPECT_EQ(CellText(*editor.m_Grid, 256, 1), "0");
        SetCell(*editor.m_Grid, 2, 1, "9");
    });
    RunScanMappingTable(*host_, button_, page_);
    ASSERT_TRUE(shown_);
    // buttonWasEnabled_ is recorded while the editor shows, so the button was disabled during the
    // edit and enabled again afterwards.
    EXPECT_FALSE(buttonWasEnabled_);
    EXPECT_TRUE(button_->isEnabled());
    EXPECT_EQ(host_->m_bBusy, 0);
    working = card_.WorkingImage();
    EXPECT_EQ(working[1280], 255);
    // Row 2's edit lands on card byte 1281; the neighbouring bytes keep the values read from the
    // card.
    EXPECT_EQ(working[1281], 9);
    EXPECT_EQ(working[1535], 0);
    // The image holds the card's table too, so that the next extended send keeps it.
    EXPECT_TRUE(std::equal(working.begin() + 1280, working.begin() + 1536, host_->m_ConfigImage.begin() + 1280));
    // Outside bytes 1280 to 1535 the host image must be byte for byte what it was before the
    // button ran.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1280, host_->m_ConfigImage.begin()));
    EXPECT_TRUE(std::equal(image.begin() + 1536, image.end(), host_->m_ConfigImage.begin() + 1536));
    EXPECT_EQ(pagestest::CardRequests(card_),
              (std::vector<CardRequest>{{'h', 1280, 256}, {'h', 1280, 256}, {'f', 1280, 256}}));
    // Each step of the run leaves a status in turn: the texts numbered 519, 520 and 522, then the
    // success line.
    EXPECT_EQ(host_->statuses, (std::vector<std::string>{host_->Text(519), host_->Text(520), host_->Text(522),
                                                          "Set dot mapping table data successfully!"}));
}

// The recipe of a mistyped cell: OK names it and keeps the editor open with nothing written;
// put right, the card gets the byte typed.
TEST_F(CDlgAdvanced_ScanMappingTest, AMistypedCellKeepsTheEditorOpenAndOnlyTheCorrectedTableReachesTheCard) {
    ConnectSerial();
    auto working = card_.WorkingImage();
    for (int i = 0; i < 256; ++i) working[1280 + i] = static_cast<uint8_t>(i);
    card_.SetWorkingImage(working);
    WhenEditorShows<CDlgAdvanced_ScanMapping>([&](auto& editor) {
        for (const char* text : {"999", "abc", "-7"}) {
            SCOPED_TRACE(text);
            // Frames are counted before each click, so a refused OK must send nothing to the card.
            const size_t frames = card_.Frames().size();
            SetCell(*editor.m_Grid, 200, 1, text);
            // Clicking the dialog's own OK button runs the path a user takes, rather than calling
            // OnOK directly.
            static_cast<QPushButton*>(platform::FindControl(&editor, platform::IDOK))->click();
            EXPECT_TRUE(editor.isVisible());
            EXPECT_TRUE(editor.m_Grid->IsCellSelected(200, 1));
            EXPECT_EQ(LastMessage(),
                      "Row 199, column Y: \"" + std::string(text) + "\" is not a decimal number from 0 to 255.");
            EXPECT_EQ(card_.Frames().size(), frames);
        }
        SetCell(*editor.m_Grid, 200, 1, "231");
    });
    RunScanMappingTable(*host_, button_, page_);
    ASSERT_TRUE(shown_);
    // Grid row 200 is table byte 199, and only that byte may differ from the image set above.
    working[1280 + 199] = 231;
    EXPECT_EQ(card_.WorkingImage(), working);
    EXPECT_EQ(pagestest::CardRequests(card_),
              (std::vector<CardRequest>{{'h', 1280, 256}, {'h', 1280, 256}, {'f', 1280, 256}}));
}

TEST_F(CDlgAdvanced_ScanMappingTest, AFailedReadOrAClosedPortShowsNoEditor) {
    RecordingControl* control = pagestest::AttachRecordingControl(*host_);
    host_->m_nCommMode = 0;
    host_->m_strComPort = "COM2";
    control->results[37] = -4;
    // With the read made to fail, the status is text 521 and no editor appears.
    RunScanMappingTable(*host_, button_, page_);
    EXPECT_EQ(host_->Status(), host_->Text(521));
    control->results[14] = 0;
    // With the port failing to open, the status says nothing was sent.
    RunScanMappingTable(*host_, button_, page_);
    EXPECT_EQ(host_->Status(),
              "Failed to open COM device, make sure COM exist and not being used! Nothing was sent to the card.");
    // The condition never holds, so events are pumped for the whole period, giving any posted
    // editor time to show.
    shelltest::PumpUntil([] { return false; }, 50);
    EXPECT_FALSE(shown_);
    EXPECT_EQ(control->Count(35), 0);
    EXPECT_EQ(host_->m_bBusy, 0);
}

TEST_F(CDlgAdvanced_RedundancyTest, TheButtonEditsTheImagesTableAndSendsItOnOk) {
    ConnectTcp();
    // Image bytes 1248 to 1279 hold the redundancy table; 0x81 shows as "10000001" in row 1.
    host_->m_ConfigImage[1248] = 0x81;
    host_->m_ConfigImage[1279] = 3;
    card_.SetWorkingImage(host_->m_ConfigImage);  // as a read left it
    WhenEditorShows<CDlgAdvanced_Redundancy>([&](auto& editor) {
        EXPECT_EQ(CellText(*editor.m_Grid, 1, 1), "10000001");
        // Binary "11" is 3, stored at byte 1249 (table byte 1).
        SetCell(*editor.m_Grid, 2, 1, "11");
    });
    RunRedundancyTable(*host_, button_, page_);
    ASSERT_TRUE(shown_);
    EXPECT_EQ(host_->m_ConfigImage[1249], 3);
    const auto working = card_.WorkingImage();
    // After OK the card's redundancy bytes must equal the host image's.
    EXPECT_TRUE(std::equal(working.begin() + 1248, working.begin() + 1280, host_->m_ConfigImage.begin() + 1248));
    EXPECT_EQ(pagestest::CardRequests(card_), (std::vector<CardRequest>{{'h', 1248, 32}, {'f', 1248, 32}}));
    EXPECT_EQ(host_->statuses, (std::vector<std::string>{host_->Text(528), "Set redundancy table data successfully!"}));

    // Cancel sends nothing and leaves the image.
    card_.ClearLogs();
    // With false the editor ends without OK, so the "0" typed must reach neither the image nor the
    // card.
    WhenEditorShows<CDlgAdvanced_Redundancy>([&](auto& editor) { SetCell(*editor.m_Grid, 2, 1, "0"); }, false);
    RunRedundancyTable(*host_, button_, page_);
    EXPECT_EQ(host_->m_ConfigImage[1249], 3);
    EXPECT_TRUE(card_.Frames().empty());

    // A refused cell, then Cancel: the card and the image keep their bytes.
    const auto before = card_.WorkingImage();
    WhenEditorShows<CDlgAdvanced_Redundancy>(
        [&](auto& editor) {
            SetCell(*editor.m_Grid, 2, 1, "12345678");
            // The refused OK keeps the editor open; the cancel that follows must leave both the
            // card image and the host image unchanged.
            static_cast<QPushButton*>(platform::FindControl(&editor, platform::IDOK))->click();
            EXPECT_TRUE(editor.isVisible());
        },
        false);
    RunRedundancyTable(*host_, button_, page_);
    EXPECT_EQ(LastMessage(),
              "Row 1, column Y: \"12345678\" is not a binary number of at most 8 digits (0 to 11111111).");
    EXPECT_EQ(host_->m_ConfigImage[1249], 3);
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_EQ(card_.WorkingImage(), before);
}

}  // namespace
