// The More scanning parameters dialog: every change writes the base block at once, the range
// checks of its edits, OK and Cancel.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/scanning_param_ex.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace pagestest;

namespace {

using Param = cardparams::SystemConfigureParam;

// The seeded record gives ShowsTheRecord known values and gives the refusal and OK tests numbers
// to restore.
class CDlgAdvanced_ScanningParamExTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        auto& p = state_->m_Config.param;
        p.CabinetWidth = 128;
        p.CabinetHeight = 64;
        p.AdjustBrightThresholdDataSource = 9;
        // Index 13 is group 14, whose combo has an id apart from the run of the others.
        p.ScanningPortOffsetVert[13] = 5;
        // A multiple of 2 shows as "3" in combo 1437: the combo's text is the stored value plus
        // one.
        p.ScanningPortHorzMutiple = 2;
    }
    // Decodes the card's working image, so a test can see what actually reached the card rather
    // than what the state holds.
    ConfigRecord OnCard() const {
        ConfigRecord record{};
        const auto image = card_.WorkingImage();
        UnpackSystemConfigureParam(image.data(), &record);
        return record;
    }
    // setCurrentIndex alone never emits activated, which Qt sends only for user choices, so the
    // signal is emitted by hand to reach the dialog's handler.
    static void Select(QWidget* dialog, int id, int index) {
        auto* combo = ControlAs<QComboBox>(dialog, id);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static void Click(QWidget* dialog, int id) {
        QTest::mouseClick(ControlAs<QAbstractButton>(dialog, id), Qt::LeftButton);
    }
    // The selection is replaced by the typed characters, so the edit ends up holding exactly text.
    static void Type(QWidget* dialog, int id, const QString& text) {
        auto* edit = ControlAs<QLineEdit>(dialog, id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

// Building the dialog only fills its controls from the record: no status is set and nothing is
// sent.
TEST_F(CDlgAdvanced_ScanningParamExTest, ShowsTheRecord) {
    CDlgAdvanced_ScanningParamEx dialog(*state_);
    EXPECT_EQ(dialog.windowTitle(), "More scanning parameters");
    EXPECT_EQ(ControlAs<QComboBox>(&dialog, 1437)->currentText(), "3");
    EXPECT_EQ(ControlAs<QComboBox>(&dialog, 1437)->count(), 16);
    // Group 14's vertical offset has its own id out of the run of the others.
    EXPECT_EQ(ControlAs<QComboBox>(&dialog, 1401)->currentText(), "5");
    EXPECT_EQ(ControlAs<QComboBox>(&dialog, 1401)->count(), 32);
    EXPECT_EQ(ControlAs<QComboBox>(&dialog, 1487)->count(), 16);
    EXPECT_EQ(ControlAs<QLineEdit>(&dialog, 1443)->text(), "128");
    EXPECT_EQ(ControlAs<QLineEdit>(&dialog, 1444)->text(), "64");
    EXPECT_EQ(ControlAs<QLineEdit>(&dialog, 1448)->text(), "9");
    EXPECT_EQ(ControlAs<QComboBox>(&dialog, 1446)->itemText(1).toStdString(), state_->Text(471));
    // The combo is hidden, yet the next test still changes it and finds the value written.
    EXPECT_TRUE(ControlAs<QComboBox>(&dialog, 1446)->isHidden());
    EXPECT_TRUE(state_->statuses.empty());
}

// Every kind of control, edits included, sends one base-block request 'A' as soon as it changes.
// The field lands in both the state and the card, the status is text 215 and the busy flag is
// cleared.
TEST_F(CDlgAdvanced_ScanningParamExTest, EachChangeWritesOneBaseBlockCarryingItsField) {
    ConnectTcp();
    CDlgAdvanced_ScanningParamEx dialog(*state_);
    dialog.show();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<int(const Param&)> field;
        int expected;
    };
    QWidget* d = &dialog;
    // The edits are changed with setText, so the dialog reacts to textChanged and not only to
    // typing or to losing focus.
    const Case cases[] = {
        {"port changeable", [d] { Click(d, 1385); }, [](const Param& p) { return p.ScanningPortChangeable; }, 1},
        {"port multiple", [d] { Select(d, 1437, 15); }, [](const Param& p) { return p.ScanningPortHorzMutiple; }, 15},
        {"group 1 vertical", [d] { Select(d, 1370, 31); }, [](const Param& p) { return p.ScanningPortOffsetVert[0]; }, 31},
        {"group 14 vertical", [d] { Select(d, 1401, 7); }, [](const Param& p) { return p.ScanningPortOffsetVert[13]; }, 7},
        {"group 20 horizontal", [d] { Select(d, 1487, 15); }, [](const Param& p) { return p.ScanningPortOffsetHorz[19]; }, 15},
        {"mirror", [d] { Click(d, 1439); }, [](const Param& p) { return p.ScanningBoardMirrorHorz; }, 1},
        {"clockwise", [d] { Click(d, 1440); }, [](const Param& p) { return p.ScanningBoardClockwise90Degree; }, 1},
        {"DM5958", [d] { Click(d, 1445); }, [](const Param& p) { return p.DM5958RowControl; }, 1},
        {"adjust source", [d] { Select(d, 1446, 2); }, [](const Param& p) { return p.AdustBrightSetDataSource; }, 2},
        {"width", [d] { ControlAs<QLineEdit>(d, 1443)->setText("4096"); }, [](const Param& p) { return p.CabinetWidth; }, 4096},
        {"height", [d] { ControlAs<QLineEdit>(d, 1444)->setText("1"); }, [](const Param& p) { return p.CabinetHeight; }, 1},
        {"threshold", [d] { ControlAs<QLineEdit>(d, 1448)->setText("255"); },
         [](const Param& p) { return p.AdjustBrightThresholdDataSource; }, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        card_.ClearLogs();
        c.change();
        EXPECT_EQ(CardRequests(card_), (std::vector<CardRequest>{{'A'}}));
        EXPECT_EQ(c.field(OnCard().param), c.expected);
        EXPECT_EQ(c.field(state_->m_Config.param), c.expected);
        EXPECT_EQ(state_->Status(), state_->Text(215));
        EXPECT_EQ(state_->m_bBusy, 0);
    }
    EXPECT_EQ(script_.Unexpected(), 0);
}

// A change during a busy transaction is neither sent nor queued, since m_bSendPending stays 0.
// Because each write carries the whole base block, the next change still delivers it.
TEST_F(CDlgAdvanced_ScanningParamExTest, WhileBusyAChangeIsOnlyStoredAndTheNextWriteCarriesIt) {
    ConnectTcp();
    CDlgAdvanced_ScanningParamEx dialog(*state_);
    dialog.show();
    state_->m_bBusy = 1;
    Select(&dialog, 1411, 9);  // group 4 horizontal
    EXPECT_EQ(state_->m_Config.param.ScanningPortOffsetHorz[3], 9);
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_EQ(state_->m_bSendPending, 0);
    state_->m_bBusy = 0;
    Select(&dialog, 1370, 1);
    EXPECT_EQ(OnCard().param.ScanningPortOffsetHorz[3], 9);
    EXPECT_EQ(OnCard().param.ScanningPortOffsetVert[0], 1);
}

// A refused value shows the message for that edit from the string table. The edit then shows the
// stored number again, selected, and nothing is sent.
TEST_F(CDlgAdvanced_ScanningParamExTest, AValueOutOfRangeIsRefusedAndTheEditShowsItsNumberAgain) {
    ConnectTcp();
    CDlgAdvanced_ScanningParamEx dialog(*state_);
    dialog.show();
    struct Case {
        int id;
        const char* typed;
        int message;
        const char* shown;
    };
    // An empty width is refused with the same message as a width of 0.
    for (const Case c : {Case{1443, "0", 473, "128"}, Case{1444, "5000", 474, "64"}, Case{1448, "300", 478, "9"},
                         Case{1443, "", 473, "128"}}) {
        SCOPED_TRACE(c.typed);
        card_.ClearLogs();
        // The answer is queued first because the message box opens inside setText.
        script_.AnswerMessageBox(platform::IDOK);
        ControlAs<QLineEdit>(&dialog, c.id)->setText(c.typed);
        ASSERT_FALSE(script_.MessageBoxes().empty());
        EXPECT_EQ(script_.MessageBoxes().back().text, state_->Text(c.message));
        EXPECT_EQ(ControlAs<QLineEdit>(&dialog, c.id)->text(), c.shown);
        EXPECT_EQ(ControlAs<QLineEdit>(&dialog, c.id)->selectedText(), c.shown);
        EXPECT_TRUE(card_.Frames().empty());
    }
    // The refused values never reached the record.
    EXPECT_EQ(state_->m_Config.param.CabinetWidth, 128);
    EXPECT_EQ(state_->m_Config.param.CabinetHeight, 64);
    EXPECT_EQ(state_->m_Config.param.AdjustBrightThresholdDataSource, 9);
    EXPECT_EQ(script_.Unexpected(), 0);
}

TEST_F(CDlgAdvanced_ScanningParamExTest, OkCopiesTheWholeDialogAndCancelUndoesNothing) {
    ConnectTcp();
    {
        CDlgAdvanced_ScanningParamEx dialog(*state_);
        dialog.show();
        // Shown but not stored: OK takes what the controls hold.
        ControlAs<QComboBox>(&dialog, 1435)->setCurrentIndex(12);  // group 16 horizontal
        ControlAs<QCheckBox>(&dialog, 1440)->setChecked(true);
        {
            // Blocking textChanged keeps the 0 from being checked as it is entered, so only OK's
            // check finds it.
            const QSignalBlocker block(ControlAs<QLineEdit>(&dialog, 1444));
            ControlAs<QLineEdit>(&dialog, 1444)->setText("0");
        }
        script_.AnswerMessageBox(platform::IDOK);
        // The first OK is refused with text 474. The dialog stays open, the edit goes back to 64
        // and nothing is copied yet, as the still-zero group 16 shows.
        Click(&dialog, platform::IDOK);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(script_.MessageBoxes().back().text, state_->Text(474));
        EXPECT_EQ(ControlAs<QLineEdit>(&dialog, 1444)->text(), "64");
        EXPECT_EQ(state_->m_Config.param.ScanningPortOffsetHorz[15], 0);
        // The second OK copies every control. Fields that were never touched keep their record
        // values.
        Click(&dialog, platform::IDOK);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        const auto& p = state_->m_Config.param;
        EXPECT_EQ(p.ScanningPortOffsetHorz[15], 12);
        EXPECT_EQ(p.ScanningBoardClockwise90Degree, 1);
        EXPECT_EQ(p.CabinetHeight, 64);
        EXPECT_EQ(p.ScanningPortOffsetVert[13], 5);
        EXPECT_EQ(p.ScanningPortHorzMutiple, 2);
        EXPECT_TRUE(card_.Frames().empty());  // the page sends after OK
    }
    // A Select change was written at once, so Cancel leaves it in both the state and the card.
    CDlgAdvanced_ScanningParamEx dialog(*state_);
    dialog.show();
    Select(&dialog, 1372, 3);
    Click(&dialog, platform::IDCANCEL);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(state_->m_Config.param.ScanningPortOffsetVert[1], 3);
    EXPECT_EQ(OnCard().param.ScanningPortOffsetVert[1], 3);
}

TEST_F(CDlgAdvanced_ScanningParamExTest, AFailedWriteMarksTheDeviceNotConnected) {
    RecordingControl* control = AttachRecordingControl(*state_);
    state_->m_strComPort = "COM4";
    state_->m_nCommMode = 0;
    CDlgAdvanced_ScanningParamEx dialog(*state_);
    dialog.show();
    state_->m_bDeviceConnected = 1;
    // Answer -1 to the base-block write (12), which the dialog takes as a lost device:
    // m_bDeviceConnected drops to 0 and the status is text 216.
    control->results[12] = -1;
    Click(&dialog, 1385);
    // Serial: the port is opened and closed around the write.
    EXPECT_EQ(control->Ids(), (std::vector<DispId>{14, 12, 15}));
    // StartCom's first argument is the port number taken from "COM4".
    EXPECT_EQ(RecordingControl::ShortArg(control->calls[0], 0), 4);
    EXPECT_EQ(state_->m_bDeviceConnected, 0);
    EXPECT_EQ(state_->Status(), state_->Text(216));
}

}  // namespace
