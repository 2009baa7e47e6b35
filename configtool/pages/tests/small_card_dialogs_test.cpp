// The test-brightness, protocol-version and send-page dialogs.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/dlg_inner.h"
#include "configtool/pages/dlg_protocol_version.h"
#include "configtool/pages/dlg_send_page.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace pagestest;

namespace {

// Tests three small dialogs built over the shared card state: the test-brightness dialog, which
// writes the base block to the card on each level edit; the protocol-version dialog, which checks
// three bytes before storing them; and the send-page dialog, which picks a file through a scripted
// file dialog. Control and Click find widgets by id and press them. Each fixture is a plain
// CardTest.
template <class W>
W* Control(QWidget* dialog, int id) {
    return ControlAs<W>(dialog, id);
}

void Click(QWidget* dialog, int id) { QTest::mouseClick(Control<QAbstractButton>(dialog, id), Qt::LeftButton); }

class CDlg_InnerTest : public CardTest {};

TEST_F(CDlg_InnerTest, ShowsTheRecordsLevelsAndEnablesByTheBrightnessMode) {
    // Both brightness modes are tried: mode 1 enables the manual edit and its neighbour, mode 0
    // the four automatic controls.
    for (const int manual : {0, 1}) {
        auto& p = state_->m_Config.param;
        p.BrightnessManual = static_cast<uint8_t>(manual);
        p.ManualBrightnessValue = 11;
        p.AutoBrightnessMaxValue = 222;
        p.AutoBrightnessMinValue = 33;
        CDlg_Inner dialog(*state_);
        EXPECT_EQ(dialog.windowTitle(), "Test brightness");
        EXPECT_EQ(Control<QLineEdit>(&dialog, 1373)->text(), "11");
        EXPECT_EQ(Control<QLineEdit>(&dialog, 1374)->text(), "222");
        EXPECT_EQ(Control<QLineEdit>(&dialog, 1375)->text(), "33");
        EXPECT_EQ(Control<QRadioButton>(&dialog, 1446)->isChecked(), manual == 1);
        EXPECT_EQ(platform::FindControl(&dialog, 1373)->isEnabled(), manual == 1);
        EXPECT_EQ(platform::FindControl(&dialog, 1444)->isEnabled(), manual == 1);
        for (int id : {1374, 1447, 1375, 1448}) EXPECT_EQ(platform::FindControl(&dialog, id)->isEnabled(), manual == 0);
        // The radio buttons switch the edits, and send nothing.
        dialog.show();
        // Clicking the other radio button flips which edits are enabled, and statuses stays empty
        // because nothing is written.
        Click(&dialog, manual ? 1445 : 1446);
        EXPECT_EQ(platform::FindControl(&dialog, 1373)->isEnabled(), manual == 0);
        EXPECT_TRUE(state_->statuses.empty());
    }
}

TEST_F(CDlg_InnerTest, ALevelChangeWritesTheBaseBlockToTheCard) {
    ConnectTcp();
    card_.ClearLogs();
    state_->m_Config.param.SignWidth = 200;
    CDlg_Inner dialog(*state_);
    dialog.show();
    // setText alone triggers the write, giving status 215 and one 'A' request.
    Control<QLineEdit>(&dialog, 1374)->setText("150");
    EXPECT_EQ(state_->Status(), state_->Text(215));
    EXPECT_EQ(state_->m_Config.param.AutoBrightnessMaxValue, 150);
    EXPECT_EQ(state_->m_Config.param.BrightnessManual, 0);
    const auto working = card_.WorkingImage();
    // The first 1024 bytes of the card's working image match the packed state image, and unpacking
    // shows SignWidth 200 kept beside the new level.
    EXPECT_TRUE(std::equal(working.begin(), working.begin() + 1024, state_->m_ConfigImage.begin()));
    ConfigRecord record{};
    UnpackSystemConfigureParam(working.data(), &record);
    EXPECT_EQ(record.param.AutoBrightnessMaxValue, 150);
    EXPECT_EQ(record.param.SignWidth, 200);
    EXPECT_EQ(CardRequests(card_), (std::vector<CardRequest>{{'A'}}));
    // A level beyond a byte is corrected in the edit, and the correction is what is sent.
    Control<QLineEdit>(&dialog, 1374)->setText("300");
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1374)->text(), "255");
    EXPECT_EQ(state_->m_Config.param.AutoBrightnessMaxValue, 255);
    EXPECT_EQ(card_.Frames().size(), 2u);

    // OK leaves the dialog open; Cancel ends it.
    Click(&dialog, platform::IDOK);
    EXPECT_TRUE(dialog.isVisible());
    Click(&dialog, platform::IDCANCEL);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(CDlg_InnerTest, TheLinkBracketTheBusyGuardAndAFailedWrite) {
    RecordingControl* control = AttachRecordingControl(*state_);
    state_->m_strComPort = "COM4";
    state_->m_Config.param.AutoBrightnessMaxValue = 255;  // no minimum is above it
    CDlg_Inner dialog(*state_);
    struct Case {
        int mode;
        int busy;
        int16_t result;
        std::vector<DispId> calls;
        int connectedAfter;
    };
    // Mode 0 wraps write call 12 between calls 14 and 15, mode 1 makes call 12 alone, busy makes
    // no call, and result -1 from call 12 clears m_bDeviceConnected and shows status 216.
    const Case cases[] = {
        {0, 0, 0, {14, 12, 15}, 1}, {1, 0, 0, {12}, 1}, {1, 1, 0, {}, 1}, {1, 0, -1, {12}, 0},
    };
    // The minimum level runs from 11 to 14, always below the maximum of 255.
    int level = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.busy) + " " + std::to_string(c.result));
        control->calls.clear();
        control->results[12] = c.result;
        state_->m_nCommMode = c.mode;
        state_->m_bBusy = c.busy;
        // The connection is set again for each case, so the failing case starts connected like the
        // others.
        state_->m_bDeviceConnected = 1;
        Control<QLineEdit>(&dialog, 1375)->setText(QString::number(++level));
        EXPECT_EQ(control->Ids(), c.calls);
        EXPECT_EQ(state_->m_Config.param.AutoBrightnessMinValue, level);  // stored even while busy
        EXPECT_EQ(state_->m_bBusy, c.busy);
        EXPECT_EQ(state_->m_bDeviceConnected, c.connectedAfter);
        if (!c.busy) {
            EXPECT_EQ(state_->Status(), state_->Text(c.result == 0 ? 215 : 216));
        }
    }
}

class CDlg_ProtocolVersionTest : public CardTest {};

TEST_F(CDlg_ProtocolVersionTest, OkTakesThreeBytesAndRefusesAnythingElse) {
    // Only the first three bytes are edited; the fourth, 9, must survive every OK.
    state_->m_nProtocolVersion = {4, 2, 0, 9};
    CDlg_ProtocolVersion dialog(*state_);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Protocol version");
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1461)->text(), "4");
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1462)->text(), "2");
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1463)->text(), "0");

    struct Case {
        const char* typed;
        const char* message;
    };
    // 256 is above a byte, while "x" and "-1" are not positive integers; each refusal keeps the
    // dialog open and the stored version unchanged.
    for (const Case c : {Case{"256", "Please enter an integer between 0 and 255."},
                         Case{"x", "Please enter a positive integer."}, Case{"-1", "Please enter a positive integer."}}) {
        SCOPED_TRACE(c.typed);
        // The answer is queued before the click so the message box the dialog raises is answered
        // with OK.
        script_.AnswerMessageBox(platform::IDOK);
        Control<QLineEdit>(&dialog, 1462)->setText(c.typed);
        Click(&dialog, platform::IDOK);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(script_.MessageBoxes().back().text, c.message);
        EXPECT_EQ(state_->m_nProtocolVersion, (std::array<uint8_t, 4>{4, 2, 0, 9}));
    }
    // 255 and 7 are valid, so OK closes the dialog and stores them at indexes 1 and 2.
    Control<QLineEdit>(&dialog, 1462)->setText("255");
    Control<QLineEdit>(&dialog, 1463)->setText("7");
    Click(&dialog, platform::IDOK);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(state_->m_nProtocolVersion, (std::array<uint8_t, 4>{4, 255, 7, 9}));
    EXPECT_TRUE(state_->statuses.empty());  // nothing is sent here
}

class CDlg_SendPageTest : public CardTest {};

TEST_F(CDlg_SendPageTest, BrowsePicksThePageFile) {
    state_->m_strPageFilePath = "/old/page.bin";
    CDlg_SendPage dialog(*state_);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Send page");
    EXPECT_EQ(Control<QLabel>(&dialog, 1468)->text(), "/old/page.bin");
    // The first answer is a cancelled dialog, which must leave the path as it was.
    script_.AnswerFileDialog({false, {}, 1});
    Click(&dialog, 1374);
    EXPECT_EQ(state_->m_strPageFilePath, "/old/page.bin");
    script_.AnswerFileDialog({true, {"/data/fpga.rbf"}, 1});
    Click(&dialog, 1374);
    EXPECT_EQ(state_->m_strPageFilePath, "/data/fpga.rbf");
    EXPECT_EQ(Control<QLabel>(&dialog, 1468)->text(), "/data/fpga.rbf");
    ASSERT_EQ(script_.FileDialogs().size(), 2u);
    // The filter string is checked in the bar-separated form the file dialog receives.
    EXPECT_EQ(script_.FileDialogs()[0].filter, "Rbf Files (*.bin;*.rbf)|*.bin;*.rbf||");
    EXPECT_EQ(script_.FileDialogs()[0].kind, platform::FileDialogRequest::Kind::Open);
    // Send does nothing here; OK ends the dialog.
    Click(&dialog, 1050);
    EXPECT_TRUE(dialog.isVisible());
    Click(&dialog, platform::IDOK);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
