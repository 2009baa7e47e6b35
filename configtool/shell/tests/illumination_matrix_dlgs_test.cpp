// The illumination level table and the irregular module pixel matrix, and the OtherSettings
// buttons that open them and send the change.

#include <gtest/gtest.h>

#include <QTimer>

#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/card_transactions.h"
#include "configtool/pages/table_editor_openers.h"
#include "configtool/shell/illumination_matrix_dlgs.h"
#include "configtool/shell/table_editor_buttons.h"
#include "configtool/shell/tests/table_editor_test_support.h"

using namespace configtool;
using namespace editortest;
using pagestest::CardRequest;

namespace {

// Both fixtures add nothing to EditorTest; they only give each editor's tests a suite name of
// their own.
class CDlgAdvanced_IlluminationBrightLevelTest : public EditorTest {};
class CDlgAdvanced_UnregularModulePixelMatrixTest : public EditorTest {};

// Pair k keeps its level in preserved byte k-1 and its illumination, high byte first, in bytes
// 32+2(k-1) and 33+2(k-1), so pair 32 ends at bytes 94 and 95.
TEST_F(CDlgAdvanced_IlluminationBrightLevelTest, TheGridShowsThePairsOfThePreservedBytes) {
    auto& bytes = host_->m_PreservedImageBytes;
    bytes[0] = 10;                     // level of pair 1
    bytes[31] = 255;                   // level of pair 32
    bytes[32] = 0x12, bytes[33] = 0x34;  // illumination of pair 1
    bytes[94] = 0xFF, bytes[95] = 0xFF;  // illumination of pair 32
    CDlgAdvanced_IlluminationBrightLevel editor(*host_);
    editor.OnInitDialog();
    CGridCtrl& grid = *editor.m_Grid;
    EXPECT_EQ(editor.windowTitle(), "Illumination Brightness Level Table");
    // One header row above the 32 pairs makes the 33 rows.
    EXPECT_EQ(grid.GetRowCount(), 33);
    EXPECT_EQ(grid.GetFixedColumnCount(), 0);
    EXPECT_EQ(grid.GetColumnWidth(0), 236);
    EXPECT_EQ(CellText(grid, 0, 0), "Arround Illumination(LUX,0-65535)");
    EXPECT_EQ(CellText(grid, 0, 1), "Sign brightness level(0-255)");
    EXPECT_EQ(grid.GetItemFormat(0, 0), 0x11u);
    // Bytes 0x12 and 0x34, read high byte first, make 0x1234, which the grid shows in decimal as
    // 4660.
    EXPECT_EQ(CellText(grid, 1, 0), "4660");
    EXPECT_EQ(CellText(grid, 1, 1), "10");
    EXPECT_EQ(CellText(grid, 32, 0), "65535");
    EXPECT_EQ(CellText(grid, 32, 1), "255");
    editor.show();
    shelltest::SaveShot(&editor, "illumination_table");
}

TEST_F(CDlgAdvanced_IlluminationBrightLevelTest, OkTakesPlainNumbersInRangeAndRefusesTheRest) {
    struct Case {
        int col;
        const char* text;
        int message;  // 0: accepted
    };
    // Column 0 holds illumination and is refused with text 557; column 1 holds the level and is
    // refused with text 558. An empty cell is accepted in both columns, while a leading space, a
    // sign or a trailing letter is refused.
    const Case cases[] = {
        {0, "65535", 0}, {0, "0", 0},   {0, "", 0},      {0, "65536", 557}, {0, "12a", 557}, {0, "-5", 557},
        {0, " 5", 557},  {1, "255", 0}, {1, "256", 558}, {1, "1x", 558},    {1, "", 0},
    };
    for (const Case& c : cases) {
        // Filling with 7 gives a known image to compare against after a refusal, so any partial
        // store would show.
        host_->m_PreservedImageBytes.fill(7);
        const auto before = host_->m_PreservedImageBytes;
        CDlgAdvanced_IlluminationBrightLevel editor(*host_);
        editor.OnInitDialog();
        editor.show();
        // Row 1 is valid and comes before row 5, so a refusal at row 5 proves that no cell is
        // stored until every cell passes.
        SetCell(*editor.m_Grid, 1, 0, "300");  // a valid cell before the one tested
        SetCell(*editor.m_Grid, 5, c.col, c.text);
        const size_t boxes = script_.MessageBoxes().size();
        editor.OnOK();
        if (c.message == 0) {
            EXPECT_EQ(script_.MessageBoxes().size(), boxes) << c.text;
            EXPECT_EQ(editor.result(), QDialog::Accepted) << c.text;
            // atoi of an empty text is 0, so an accepted empty cell is expected to store zero.
            const int value = std::atoi(c.text);
            if (c.col == 0) {
                // Row 5 is pair 5: its illumination sits at bytes 32+8 and 33+8, and its level at
                // byte 4.
                EXPECT_EQ(host_->m_PreservedImageBytes[32 + 8], value >> 8) << c.text;
                EXPECT_EQ(host_->m_PreservedImageBytes[33 + 8], value & 0xFF) << c.text;
            } else {
                EXPECT_EQ(host_->m_PreservedImageBytes[4], value) << c.text;
            }
            // 300 >> 8 is 1, the high byte of row 1's illumination, which is stored along with the
            // tested cell.
            EXPECT_EQ(host_->m_PreservedImageBytes[32], 300 >> 8);
            continue;
        }
        ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1) << c.text;
        EXPECT_EQ(LastMessage(), host_->Text(c.message)) << c.text;
        EXPECT_TRUE(editor.isVisible()) << c.text;
        // The refused cell is selected, and nothing was stored, not even the cells before it.
        EXPECT_EQ(editor.m_Grid->GetSelectedCount(), 1) << c.text;
        EXPECT_TRUE(editor.m_Grid->IsCellSelected(5, c.col)) << c.text;
        // Cancel closes the editor before the comparison, so the image must still match the copy
        // taken right after the fill.
        editor.OnCancel();
        EXPECT_EQ(host_->m_PreservedImageBytes, before) << c.text;
    }
    // A refused cell below the rows in view is scrolled into view.
    CDlgAdvanced_IlluminationBrightLevel editor(*host_);
    editor.OnInitDialog();
    editor.show();
    // Row 30 starts outside the visible rows, which makes the scroll on refusal observable.
    ASSERT_FALSE(editor.m_Grid->IsCellVisible(30, 1));
    SetCell(*editor.m_Grid, 30, 1, "999");
    editor.OnOK();
    EXPECT_EQ(LastMessage(), host_->Text(558));
    EXPECT_TRUE(editor.m_Grid->IsCellSelected(30, 1));
    EXPECT_TRUE(editor.m_Grid->IsCellVisible(30, 1));
    EXPECT_EQ(host_->Text(557), "Available illumination value must between 0 - 65535, please check and input again!");
    EXPECT_EQ(host_->Text(558), "Available brightness level between 0 - 255, please check and input again!");
}

TEST_F(CDlgAdvanced_UnregularModulePixelMatrixTest, RegistersShowInHexAndCellsTakeHexadecimalBytes) {
    auto& fields = host_->m_Config.param.UnRegularPixelTable;
    // Field i gets i*11 and sits at row i/8+1, column i%8+1, so field 8 is 88 (hex 58) and field
    // 23 is 253 (hex fd).
    for (int i = 0; i < 24; ++i) fields[i] = static_cast<uint8_t>(i * 11);
    CDlgAdvanced_UnregularModulePixelMatrix editor(*host_);
    editor.OnInitDialog();
    CGridCtrl& grid = *editor.m_Grid;
    EXPECT_EQ(editor.windowTitle(), "Unregular Module Pixel Matrix");
    // One header row sits above red, green and blue, and one label column sits before the eight
    // register columns.
    EXPECT_EQ(grid.GetRowCount(), 4);
    EXPECT_EQ(grid.GetColumnCount(), 9);
    EXPECT_EQ(grid.GetColumnWidth(8), 86);
    EXPECT_EQ(CellText(grid, 0, 0), "");
    EXPECT_EQ(grid.GetItemFormat(0, 0), 0x11u);
    const char* headers[] = {"Register1_H", "Register1_L", "Register2_H", "Register2_L",
                             "Register3_H", "Register3_L", "Register4_H", "Register4_L"};
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(CellText(grid, 0, c), headers[c - 1]);
    EXPECT_EQ(CellText(grid, 1, 0), "red");
    EXPECT_EQ(CellText(grid, 2, 0), "green");
    EXPECT_EQ(CellText(grid, 3, 0), "blue");
    EXPECT_EQ(CellText(grid, 1, 1), "00");
    EXPECT_EQ(CellText(grid, 2, 1), "58");  // field 9: 88
    EXPECT_EQ(CellText(grid, 3, 8), "fd");  // field 24: 253
    editor.show();
    shelltest::SaveShot(&editor, "unregular_matrix");

    // Refused, with the fields as they were: no hexadecimal number, or one beyond a byte.
    const auto before = fields;
    // Unlike the illumination table, this grid refuses an empty cell, and it also refuses a 0x
    // prefix, a sign, and a value above ff.
    for (const char* text : {"zz", "1ff", " -1", "a0g", "", "0x1F"}) {
        SCOPED_TRACE(text);
        SetCell(grid, 2, 4, text);
        editor.OnOK();
        EXPECT_EQ(LastMessage(),
                  "Row green, column Register2_L: \"" + std::string(text) + "\" is not a hexadecimal number from 00 to ff.");
        EXPECT_TRUE(editor.isVisible());
        EXPECT_TRUE(grid.IsCellSelected(2, 4));
        EXPECT_EQ(fields, before);
    }
    SetCell(grid, 2, 4, "4D");
    // Surrounding spaces and leading zeros are accepted, so " 7 " stores 7 and "00a0" stores 0xA0.
    const std::pair<std::string, uint8_t> cases[] = {{"1F", 0x1F}, {"ff", 0xFF}, {" 7 ", 7}, {"00a0", 0xA0}};
    // Case i goes to red row 1, column i+2, which is field index i+1.
    for (size_t i = 0; i < std::size(cases); ++i) SetCell(grid, 1, static_cast<int>(i) + 2, cases[i].first);
    editor.OnOK();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    // "1F" in red Register1_L is field number 2.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(fields[i + 1], cases[i].second) << cases[i].first;
    EXPECT_EQ(fields[0], 0);
    // Field 8 was not edited, so it keeps the 88 written before the editor opened.
    EXPECT_EQ(fields[8], 88);
    // The cell set after the refusals, row 2 column 4, is field index 1*8+3 = 11.
    EXPECT_EQ(fields[11], 0x4D);  // green Register2_H
}

// The OtherSettings buttons in the advanced container of a connected main dialog.
class OtherSettingsButtonsTest : public ButtonTest {
protected:
    // The advanced container: the owner of the pages' card transactions.
    class Container : public QWidget, public TransactionOwner {
    public:
        explicit Container(QWidget* parent) : QWidget(parent) {}
        void ReloadPages() override {}
        // Each call is counted so the tests can check that one OK stores the pages exactly once;
        // returning true lets the send go on.
        bool StorePagesForSend() override {
            ++stores;
            return true;
        }
        void StorePagesAfterFlash() override {}
        // This container has no card buttons, so every lookup yields null.
        QWidget* Button(CardButton) const override { return nullptr; }
        int stores = 0;
    };

    void SetUp() override {
        ButtonTest::SetUp();
        ConnectTcp();
        container_ = new Container(host_.get());
        // The page is moved under the container, so the container becomes its parent instead of
        // host_.
        page_->setParent(container_);
        RegisterTableEditorOpeners();
    }
    void TearDown() override {
        // Clears the two openers that SetUp registered, so later tests start without them.
        for (int id : {IDC_ILLUMINATION_TABLE, IDC_UNREGULAR_MATRIX}) SetTableEditorOpener(id, nullptr);
        ButtonTest::TearDown();
    }

    Container* container_ = nullptr;
};

TEST_F(OtherSettingsButtonsTest, AnIlluminationTableTakenWithOkReachesTheCard) {
    WhenEditorShows<CDlgAdvanced_IlluminationBrightLevel>([&](CDlgAdvanced_IlluminationBrightLevel& editor) {
        SetCell(*editor.m_Grid, 1, 0, "1000");
        SetCell(*editor.m_Grid, 1, 1, "200");
    });
    EXPECT_TRUE(OpenTableEditor(IDC_ILLUMINATION_TABLE, page_));
    ASSERT_TRUE(shown_);
    EXPECT_EQ(container_->stores, 1);
    // ClearLogs is not called before this first opening, so the working image is read after the
    // whole send.
    const auto working = card_.WorkingImage();
    // Preserved byte 0 lands at working image offset 1152, so pair 1's level is at 1152 and its
    // illumination at 1152+32 and 1152+33.
    EXPECT_EQ(working[1152], 200);
    EXPECT_EQ(working[1152 + 32], 1000 >> 8);
    EXPECT_EQ(working[1152 + 33], 1000 & 0xFF);
    // Busy is cleared once the send ends, while m_bExplicitSend stays 1.
    EXPECT_EQ(host_->m_bBusy, 0);
    EXPECT_EQ(host_->m_bExplicitSend, 1);

    // Cancel sends nothing.
    card_.ClearLogs();
    // The frame log was just emptied, so any frame seen after this second opening would come from
    // it.
    WhenEditorShows<CDlgAdvanced_IlluminationBrightLevel>([](auto&) {}, false);
    OpenTableEditor(IDC_ILLUMINATION_TABLE, page_);
    EXPECT_TRUE(card_.Frames().empty());
}

// Cancel Communication while the change's last request waits for its answer: the card holds
// the new table, and the status line says the card may hold part or all of the change
// rather than only that the send failed.
TEST_F(OtherSettingsButtonsTest, CancelAfterTheLastBlockSaysTheCardMayHoldTheChange) {
    // Every answer is delayed 300 ms, which leaves time for the cancel to arrive while the last
    // request waits.
    card_.Faults().delayMs = 300;
    QTimer cancel;
    WhenEditorShows<CDlgAdvanced_IlluminationBrightLevel>([&](CDlgAdvanced_IlluminationBrightLevel& editor) {
        SetCell(*editor.m_Grid, 1, 0, "1000");
        // The callback returns true to keep waiting at each request, and returns false once it has
        // cancelled at the request matching {'f', 234, 4}.
        pagestest::AtEachRequest(cancel, card_.Faults(), [&] { return card_.Frames().size(); }, [&](size_t) {
            if (pagestest::CardRequests(card_).back() != CardRequest{'f', 234, 4}) return true;
            host_->m_bCancelRequested = 1;
            host_->m_wndCardControl.CancelCommunication(host_->m_nCardAddress);
            return false;
        });
    });
    EXPECT_TRUE(OpenTableEditor(IDC_ILLUMINATION_TABLE, page_));
    ASSERT_TRUE(shown_);
    // Resetting the faults removes the delay before the working image is read.
    card_.Faults().Reset();
    const auto working = card_.WorkingImage();
    EXPECT_EQ(working[1152 + 32], 1000 >> 8);
    EXPECT_EQ(working[1152 + 33], 1000 & 0xFF);
    EXPECT_EQ(host_->Status(), host_->Text(536) + " Communication was cancelled: the card may hold part or all of "
                                                  "the change.");
    // Both flags end at 0, so the cancel leaves the dialog ready for another transaction.
    EXPECT_EQ(host_->m_bCancelRequested, 0);
    EXPECT_EQ(host_->m_bBusy, 0);
}

TEST_F(OtherSettingsButtonsTest, AMatrixTakenWithOkIsSentOnlyWhileChangesGoOutAtOnce) {
    WhenEditorShows<CDlgAdvanced_UnregularModulePixelMatrix>(
        [](auto& editor) { SetCell(*editor.m_Grid, 1, 2, "1F"); });
    OpenTableEditor(IDC_UNREGULAR_MATRIX, page_);
    ASSERT_TRUE(shown_);
    // Field index 1, set through row 1 column 2, lands at working image byte 65, so field i sits
    // at byte 64+i.
    EXPECT_EQ(card_.WorkingImage()[65], 0x1F);  // field 2 is image byte 65

    // With changes held back for Send nothing goes out; with a transaction running the send
    // waits for the idle pass.
    card_.ClearLogs();
    // With immediate sending off, the record still takes the new value, but no frame goes to the
    // card.
    host_->m_bSendChangedImmediately = 0;
    WhenEditorShows<CDlgAdvanced_UnregularModulePixelMatrix>([](auto& editor) { SetCell(*editor.m_Grid, 1, 2, "2"); });
    OpenTableEditor(IDC_UNREGULAR_MATRIX, page_);
    EXPECT_EQ(host_->m_Config.param.UnRegularPixelTable[1], 2);
    EXPECT_TRUE(card_.Frames().empty());
    host_->m_bSendChangedImmediately = 1;
    // With the dialog marked busy, OK sets m_bSendPending instead of sending any frame.
    host_->m_bBusy = 1;
    WhenEditorShows<CDlgAdvanced_UnregularModulePixelMatrix>([](auto& editor) { SetCell(*editor.m_Grid, 1, 2, "3"); });
    OpenTableEditor(IDC_UNREGULAR_MATRIX, page_);
    EXPECT_EQ(host_->m_bSendPending, 1);
    EXPECT_TRUE(card_.Frames().empty());
}

// A register cell that is no hexadecimal byte is named; Cancel then leaves the record and the
// card as they were.
TEST_F(OtherSettingsButtonsTest, AMistypedRegisterIsNamedAndNothingReachesTheCard) {
    const auto before = card_.WorkingImage();
    const auto record = host_->m_Config.param.UnRegularPixelTable;
    WhenEditorShows<CDlgAdvanced_UnregularModulePixelMatrix>(
        [&](auto& editor) {
            // Red Register1_H gets a valid value before the bad cell, so the record check shows
            // that even valid cells are held back.
            SetCell(*editor.m_Grid, 1, 1, "3a");
            SetCell(*editor.m_Grid, 3, 8, "zz");
            // The IDOK button is clicked as a user would; the editor stays open with the bad cell
            // selected.
            static_cast<QPushButton*>(platform::FindControl(&editor, platform::IDOK))->click();
            EXPECT_TRUE(editor.isVisible());
            EXPECT_TRUE(editor.m_Grid->IsCellSelected(3, 8));
        },
        false);
    OpenTableEditor(IDC_UNREGULAR_MATRIX, page_);
    ASSERT_TRUE(shown_);
    EXPECT_EQ(LastMessage(), "Row blue, column Register4_L: \"zz\" is not a hexadecimal number from 00 to ff.");
    // The record and the working image both still match the copies taken before the editor opened.
    EXPECT_EQ(host_->m_Config.param.UnRegularPixelTable, record);
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_EQ(card_.WorkingImage(), before);
}

}  // namespace
