// The gamma table editors and the transactions their page buttons run: the colour tables
// of the card image and the card's own gamma correction table.

#include <gtest/gtest.h>

#include <QPushButton>

#include "configtool/shell/gamma_table_dlgs.h"
#include "configtool/shell/table_editor_buttons.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "configtool/shell/tests/table_editor_test_support.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace editortest;
using pagestest::RecordingControl;

namespace {

class CDlgAdvanced_GammaCorrectionTableTest : public ButtonTest {
protected:
    // Joins two bytes high byte first, so the bytes 0x12 and 0x34 give 0x1234, which is 4660; the
    // tests use it to read 16-bit table entries back out of an image.
    static uint16_t BigEndian(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }
};

TEST_F(CDlgAdvanced_GammaCorrectionTableTest, TheRedTableGoesFromTheImageThroughTheEditorToTheCard) {
    ConnectTcp();
    // Entry 0 of the red area at offset 1536 becomes 0x0102, which the editor shows as 258 in grid
    // row 1.
    host_->m_ConfigImage[1536] = 0x01;
    host_->m_ConfigImage[1537] = 0x02;
    // Only the low byte of each later entry is set, to its index, so grid row 2 (entry 1) reads
    // "1".
    for (int i = 1; i < 256; ++i) host_->m_ConfigImage[1536 + 2 * i + 1] = static_cast<uint8_t>(i);
    card_.SetWorkingImage(host_->m_ConfigImage);  // as a read left it
    WhenEditorShows<CDlgAdvanced_GammaCorrectionTable_Red>([&](auto& editor) {
        EXPECT_EQ(editor.windowTitle(), "Gamma correction table red");
        EXPECT_EQ(CellText(*editor.m_Grid, 1, 1), "258");
        EXPECT_EQ(CellText(*editor.m_Grid, 2, 1), "1");
        // Grid row r holds entry r-1, so row 256 is entry 255, stored at bytes 1536+510 and
        // 1536+511, which are 2046 and 2047.
        SetCell(*editor.m_Grid, 256, 1, "65535");
        // The host stays marked busy for as long as the editor is open.
        EXPECT_EQ(host_->m_bBusy, 1);
    });
    RunColourGammaTable(*host_, GammaColour::Red, button_, page_);
    ASSERT_TRUE(shown_);
    // The page button is disabled while the editor is shown and enabled again once the run ends.
    EXPECT_FALSE(buttonWasEnabled_);
    EXPECT_TRUE(button_->isEnabled());
    EXPECT_EQ(host_->m_bBusy, 0);
    // 65535 is 0xFFFF, so both bytes of entry 255 become 0xFF.
    EXPECT_EQ(host_->m_ConfigImage[2046], 0xFF);
    EXPECT_EQ(host_->m_ConfigImage[2047], 0xFF);
    EXPECT_EQ(host_->m_GammaTableRed[255], 65535);
    const auto working = card_.WorkingImage();
    // Every entry of the host's red table must equal the big-endian pair the card now holds, not
    // only the edited one.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(BigEndian(&working[1536 + 2 * i]), host_->m_GammaTableRed[i]) << i;
    // The card's table is read again before it is written (nobody changed it meanwhile).
    EXPECT_EQ(pagestest::CardRequests(card_), (std::vector<pagestest::CardRequest>{{'h', 1536, 512}, {'f', 1536, 512}}));
    EXPECT_EQ(host_->statuses, (std::vector<std::string>{host_->Text(504), "Set red gamma correction data successfully!"}));
}

// A value beyond 16 bits or below zero is named and goes nowhere; the card gets the table
// once every cell is right.
TEST_F(CDlgAdvanced_GammaCorrectionTableTest, AMistypedCellIsNamedAndTheCardGetsOnlyTheCorrectedTable) {
    ConnectTcp();
    const auto image = host_->m_ConfigImage;
    WhenEditorShows<CDlgAdvanced_GammaCorrectionTable_Red>([&](auto& editor) {
        // 99999 exceeds 16 bits and -1 is negative. Each is rejected on OK while the editor stays
        // open, and the message numbers the row from zero, so grid row 3 is "Row 2".
        for (const char* text : {"99999", "-1"}) {
            SetCell(*editor.m_Grid, 3, 1, text);
            static_cast<QPushButton*>(platform::FindControl(&editor, platform::IDOK))->click();
            EXPECT_TRUE(editor.isVisible());
            EXPECT_EQ(LastMessage(),
                      "Row 2, column Y: \"" + std::string(text) + "\" is not a decimal number from 0 to 65535.");
        }
        // Neither rejected value reaches the card or the host image.
        EXPECT_TRUE(card_.Frames().empty());
        EXPECT_EQ(host_->m_ConfigImage, image);
        SetCell(*editor.m_Grid, 3, 1, "65534");
    });
    RunColourGammaTable(*host_, GammaColour::Red, button_, page_);
    ASSERT_TRUE(shown_);
    auto expected = image;
    // Grid row 3 is entry 2, at offset 1536+4, and 65534 is 0xFFFE.
    expected[1536 + 4] = 0xFF;
    expected[1536 + 5] = 0xFE;
    EXPECT_EQ(host_->m_ConfigImage, expected);
    const auto working = card_.WorkingImage();
    // Only the red area, bytes 1536 to 2047, is compared with the expected image.
    EXPECT_TRUE(std::equal(working.begin() + 1536, working.begin() + 2048, expected.begin() + 1536));
    EXPECT_EQ(pagestest::CardRequests(card_), (std::vector<pagestest::CardRequest>{{'h', 1536, 512}, {'f', 1536, 512}}));
}

TEST_F(CDlgAdvanced_GammaCorrectionTableTest, OverTheSerialPortTheGreenTableReachesTheCardToo) {
    ConnectSerial();
    // The green area starts at 2048, and its last byte is the low byte of entry 255, which grid
    // row 256 shows as "3".
    host_->m_ConfigImage[2048 + 511] = 3;
    card_.SetWorkingImage(host_->m_ConfigImage);
    WhenEditorShows<CDlgAdvanced_GammaCorrectionTable_Green>([&](auto& editor) {
        EXPECT_EQ(CellText(*editor.m_Grid, 256, 1), "3");
        // 258 is 0x0102, so the card gets 0x01 and 0x02 at 2048 and 2049.
        SetCell(*editor.m_Grid, 1, 1, "258");
    });
    RunColourGammaTable(*host_, GammaColour::Green, button_, page_);
    ASSERT_TRUE(shown_);
    const auto working = card_.WorkingImage();
    EXPECT_EQ(working[2048], 0x01);
    EXPECT_EQ(working[2049], 0x02);
    // The unedited last entry reaches the card unchanged.
    EXPECT_EQ(working[2048 + 511], 3);
    EXPECT_EQ(host_->Status(), "Set green gamma correction data successfully!");
}

TEST_F(CDlgAdvanced_GammaCorrectionTableTest, EachColourWritesItsOwnAreaInSerialMode) {
    struct Case {
        GammaColour colour;
        int start;
        int setting, done;
    };
    // The three colour areas are 512 bytes apart. `setting` and `done` are the status texts shown
    // before and after each write.
    for (const Case c : {Case{GammaColour::Red, 1536, 504, 505}, Case{GammaColour::Green, 2048, 510, 511},
                         Case{GammaColour::Blue, 2560, 516, 517}}) {
        // A fresh recording control is attached for each colour, so each case records only its own
        // calls.
        RecordingControl* control = pagestest::AttachRecordingControl(*host_);
        control->results[37] = 1;  // the check of the card's table
        // Mode 0 with a port name makes the run go through the serial port.
        host_->m_nCommMode = 0;
        host_->m_strComPort = "COM4";
        // This is the low byte of entry 1, which shows as "9" in grid row 2.
        host_->m_ConfigImage[c.start + 3] = 9;
        shown_ = false;
        WhenEditorShows<CTableEditorDlg>([&](CTableEditorDlg& editor) {
            // Each colour opens the editor with its own template id.
            EXPECT_EQ(editor.Template().id, c.setting == 504 ? 197 : c.setting == 510 ? 198 : 199);
            EXPECT_EQ(CellText(*editor.m_Grid, 2, 1), "9");
            // 4660 is 0x1234, so the area's first two bytes become 0x12 and 0x34.
            SetCell(*editor.m_Grid, 1, 1, "4660");
        });
        host_->statuses.clear();
        // The recording card's table reads as zeros, not as the image's: the write is asked for.
        script_.AnswerMessageBox(platform::IDYES);
        RunColourGammaTable(*host_, c.colour, button_, page_);
        ASSERT_TRUE(shown_);
        // The port is closed while the user is asked, and the table read again after Yes.
        EXPECT_EQ(control->Ids(), (std::vector<platform::com::DispId>{14, 37, 15, 14, 37, 35, 15}));
        EXPECT_EQ(RecordingControl::ShortArg(control->calls[0], 0), 4);
        // The calls at 1, 4 and 5 all carry the colour's start offset and the 512-byte length.
        for (size_t call : {1u, 4u, 5u}) {
            EXPECT_EQ(RecordingControl::ShortArg(control->calls[call], 1), c.start);
            EXPECT_EQ(RecordingControl::ShortArg(control->calls[call], 2), 512);
        }
        EXPECT_EQ(host_->m_ConfigImage[c.start], 0x12);
        EXPECT_EQ(host_->m_ConfigImage[c.start + 1], 0x34);
        EXPECT_EQ(host_->statuses, (std::vector<std::string>{host_->Text(c.setting), host_->Text(c.done)}));
    }
}

TEST_F(CDlgAdvanced_GammaCorrectionTableTest, CancelInSerialModeOpensNoPortAndWritesNothing) {
    RecordingControl* control = pagestest::AttachRecordingControl(*host_);
    host_->m_nCommMode = 0;
    host_->m_strComPort = "COM4";
    const auto image = host_->m_ConfigImage;
    WhenEditorShows<CDlgAdvanced_GammaCorrectionTable_Green>(
        [&](auto& editor) { SetCell(*editor.m_Grid, 1, 1, "77"); }, false);
    RunColourGammaTable(*host_, GammaColour::Green, button_, page_);
    ASSERT_TRUE(shown_);
    // Only call 15 is recorded; the port is never opened and nothing is read or written.
    EXPECT_EQ(control->Ids(), (std::vector<platform::com::DispId>{15}));
    EXPECT_EQ(host_->m_ConfigImage, image);
    EXPECT_TRUE(host_->statuses.empty());
    EXPECT_TRUE(button_->isEnabled());
}

TEST_F(CDlgAdvanced_GammaCorrectionTableTest, APortThatDoesNotOpenLeavesTheImageAndKeepsTheEdit) {
    RecordingControl* control = pagestest::AttachRecordingControl(*host_);
    // The port open call fails.
    control->results[14] = 0;
    host_->m_nCommMode = 0;
    host_->m_strComPort = "COM4";
    const auto image = host_->m_ConfigImage;
    WhenEditorShows<CDlgAdvanced_GammaCorrectionTable_Blue>([&](auto& editor) { SetCell(*editor.m_Grid, 1, 1, "77"); });
    RunColourGammaTable(*host_, GammaColour::Blue, button_, page_);
    // Call 35 is never made, because the run stops once the port fails to open.
    EXPECT_EQ(control->Count(35), 0);
    EXPECT_EQ(host_->m_ConfigImage, image);
    // The edited value stays in the host's blue table even though neither the image nor the card
    // receives it.
    EXPECT_EQ(host_->m_GammaTableBlue[0], 77);
    EXPECT_EQ(host_->Status(),
              "Failed to open COM device, make sure COM exist and not being used! Nothing was sent to the card.");
    // A failed run still clears the busy flag and re-enables the button.
    EXPECT_EQ(host_->m_bBusy, 0);
    EXPECT_TRUE(button_->isEnabled());
}

TEST_F(CDlgAdvanced_GammaCorrectionTableTest, ABusyMainDialogMakesTheButtonsDoNothing) {
    RecordingControl* control = pagestest::AttachRecordingControl(*host_);
    // While the host is busy, both the colour button and the card button return at once.
    host_->m_bBusy = 1;
    RunColourGammaTable(*host_, GammaColour::Red, button_, page_);
    RunCardGammaTable(*host_, button_, page_);
    // Pumping events for 50 ms gives any editor that might have been queued a chance to show.
    shelltest::PumpUntil([] { return false; }, 50);
    EXPECT_FALSE(shown_);
    EXPECT_TRUE(control->calls.empty());
    EXPECT_EQ(host_->m_bBusy, 1);
    // The ignored press is not kept to be run later.
    EXPECT_EQ(host_->m_bSendPending, 0) << "the press is not remembered";
}

TEST_F(CDlgAdvanced_GammaCorrectionTableTest, TheCardTableIsReadEditedAndSentBack) {
    ConnectTcp();
    auto working = card_.WorkingImage();
    // Entry i gets high byte i and low byte 0x10, so entry 1 is 0x0110, which is 272.
    for (int i = 0; i < 256; ++i) {
        working[1536 + 2 * i] = static_cast<uint8_t>(i);
        working[1536 + 2 * i + 1] = 0x10;
    }
    card_.SetWorkingImage(working);
    WhenEditorShows<CDlgAdvanced_GammaCorrectionTable>([&](auto& editor) {
        EXPECT_EQ(editor.windowTitle(), "Gamma Correction Table");
        EXPECT_EQ(platform::ControlId(editor.m_Grid), 1383);
        shelltest::SaveShot(&editor, "gamma_correction_table");
        EXPECT_EQ(CellText(*editor.m_Grid, 2, 1), std::to_string(0x0110));
        // Grid row 3 is entry 2, so the card gets 1000 at bytes 1536+4 and 1536+5.
        SetCell(*editor.m_Grid, 3, 1, "1000");
    });
    RunCardGammaTable(*host_, button_, page_);
    ASSERT_TRUE(shown_);
    EXPECT_FALSE(buttonWasEnabled_);
    working = card_.WorkingImage();
    EXPECT_EQ(BigEndian(&working[1536 + 4]), 1000);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(BigEndian(&working[1536 + 2 * i]), host_->m_GammaTable[i]) << i;
    // The three numbered status texts come before the success message, in that order.
    EXPECT_EQ(host_->statuses, (std::vector<std::string>{host_->Text(436), host_->Text(437), host_->Text(439),
                                                          "Set gamma correction data successfully!"}));
    EXPECT_EQ(host_->m_bBusy, 0);
    EXPECT_TRUE(button_->isEnabled());
}

// A reply that holds part of the table opens no editor: the entries it lacks would show, and
// on OK be written, as those of an earlier read.
TEST_F(CDlgAdvanced_GammaCorrectionTableTest, AShortReplyOpensNoEditorAndKeepsTheTable) {
    ConnectTcp();
    auto working = card_.WorkingImage();
    // Every byte of the card's table is set to 0x01 so that the card's contents can be checked
    // afterwards as unchanged.
    std::fill(working.begin() + 1536, working.begin() + 2048, 0x01);
    card_.SetWorkingImage(working);
    // The card answers with 300 bytes where 512 are asked for.
    card_.gammaReplyLength = 300;
    // 0xABCD marks the host table, so any overwrite by the short reply would show.
    host_->m_GammaTable.fill(0xABCD);
    WhenEditorShows<CDlgAdvanced_GammaCorrectionTable>([](auto&) {}, false);
    RunCardGammaTable(*host_, button_, page_);
    qDeleteAll(shelltest::Watches()->children());
    EXPECT_FALSE(shown_);
    EXPECT_EQ(host_->Status(), host_->Text(438));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(host_->m_GammaTable[i], 0xABCD) << i;
    // None of the requests made is a 'W' command.
    for (const auto& request : pagestest::CardRequests(card_)) EXPECT_NE(request.command, 'W');
    EXPECT_EQ(card_.WorkingImage(), working);
}

TEST_F(CDlgAdvanced_GammaCorrectionTableTest, TheCardTableOpensTheSerialPortOnlyInSerialMode) {
    // Mode 1 is tried first, then serial mode 0.
    for (const int mode : {1, 0}) {
        RecordingControl* control = pagestest::AttachRecordingControl(*host_);
        // Call 5 must return 1 to count as a good read.
        control->results[5] = 1;
        host_->m_nCommMode = mode;
        host_->m_strComPort = "COM4";
        WhenEditorShows<CDlgAdvanced_GammaCorrectionTable>([](auto& editor) { SetCell(*editor.m_Grid, 1, 1, "7"); });
        RunCardGammaTable(*host_, button_, page_);
        // The port is closed while the user edits, and opened again for the check and the write.
        const std::vector<platform::com::DispId> expected =
            mode == 1 ? std::vector<platform::com::DispId>{5, 5, 11}
                      : std::vector<platform::com::DispId>{14, 5, 15, 14, 5, 11, 15};
        EXPECT_EQ(control->Ids(), expected) << "mode " << mode;
    }
}

TEST_F(CDlgAdvanced_GammaCorrectionTableTest, AFailedReadShowsNoEditor) {
    RecordingControl* control = pagestest::AttachRecordingControl(*host_);
    host_->m_nCommMode = 1;
    // A negative result from call 5 makes the read fail.
    control->results[5] = -4;
    // The value 5 marks the host table, which must survive the failed read.
    host_->m_GammaTable.fill(5);
    RunCardGammaTable(*host_, button_, page_);
    shelltest::PumpUntil([] { return false; }, 50);
    EXPECT_FALSE(shown_);
    EXPECT_EQ(host_->Status(), "Get gamma correction data failed, please check connection and settings!");
    EXPECT_EQ(host_->m_GammaTable[0], 5);
    // Call 11 never follows a failed read.
    EXPECT_EQ(control->Count(11), 0);
    EXPECT_TRUE(button_->isEnabled());
    // A serial port that does not open (another program may hold it) reads nothing.
    control->calls.clear();
    // Switching to serial mode with the port failing to open stops the run before call 5 is made.
    host_->m_nCommMode = 0;
    control->results[14] = 0;
    RunCardGammaTable(*host_, button_, page_);
    EXPECT_EQ(host_->Status(),
              "Failed to open COM device, make sure COM exist and not being used! Nothing was sent to the card.");
    EXPECT_EQ(control->Count(5), 0);
    EXPECT_FALSE(shown_);
}

}  // namespace
