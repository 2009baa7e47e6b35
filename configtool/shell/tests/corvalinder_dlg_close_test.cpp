// Closing the main dialog during and after card operations: the window stays while one runs
// and asks once it has ended, its result shown; a change the card did not confirm counts as
// unsent whatever "SendChangedImediately" says; nothing starts while a question of closing is
// open, and nothing declined reaches the card.

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "configtool/core/card_lock.h"
#include "configtool/pages/base_block_write.h"
#include "configtool/pages/table_editor_openers.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/settings_parts.h"
#include "configtool/shell/table_editor_buttons.h"
#include "configtool/shell/table_editor_frame.h"
#include "configtool/shell/tests/table_editor_test_support.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"

using namespace configtool;
using namespace shelltest;
using Image = testsupport::SimulatedCard::Image;

namespace {

using ClosingDialog = TcpReadingDialog;

// While a question is open, the loop runs a few idle passes (whatever the program would start
// meanwhile starts), as a user who takes a while to answer lets it.
void RunIdlePasses() {
    int waits = 0;
    // Each time the loop is about to wait, the main dialog's idle pass is queued and runs.
    const auto counting = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                           [&] { ++waits; });
    PumpUntil([&] { return waits >= 5; });
    QObject::disconnect(counting);
}

class CCorvalinderDlgCloseTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        RegisterSettingsParts();
        port_ = StartTcpCard();
        WriteSettings(1, "COM1", port_);
        ConfigRecord record{};
        Image image = card_.WorkingImage();
        UnpackSystemConfigureParam(image.data(), &record);
        record.param.SignWidth = 256;
        record.param.SignHeight = 128;
        record.param.MaxBrightnessValue = 1000;
        PackSystemConfigureParam(&record, image.data());
        card_.SetWorkingImage(image);
        card_.SetStoredImage(image);
        initial_ = image;
    }
    void TearDown() override {
        RegisterToolParts({});
        ToolTest::TearDown();
    }

    // Runs the dialog; body acts on it once it shows. The dialog is closed after body (a
    // question then is answered No) unless body closed it.
    void Run(const std::function<void(ClosingDialog&)>& body) {
        ClosingDialog dialog(Folders(), port_);
        bool ran = false;
        WhenShown<ClosingDialog>([&](ClosingDialog* shown) {
            body(*shown);
            ran = true;
            if (!shown->isVisible()) return;
            script_.AnswerMessageBox(platform::IDNO);
            platform::PostMessage(shown->Handle(), platform::WM_CLOSE);
        });
        dialog.DoModal();
        EXPECT_TRUE(ran);
    }

    static QWidget* BasicPage(QWidget& dialog) { return ChildOfClass<CDlgBasicSetting>(dialog); }
    // Ticks Locked on the BASIC tab: a change, sent at once while "SendChangedImediately" is on.
    static void ClickLocked(ClosingDialog& dialog) {
        dialog.OnPngButtonDown(IDC_TAB_BASIC);
        auto* locked = ControlAs<QCheckBox>(BasicPage(dialog), 1077);
        QTest::mouseClick(locked, Qt::LeftButton, {}, QPoint(6, locked->height() / 2));
    }
    // With "SendChangedImediately" off, Locked ticked and Send To LED pressed while an operation
    // holds the card (m_bBusy, left set): the press is held. False when it was not.
    static bool HoldSendToLed(ClosingDialog& dialog) {
        dialog.m_bSendChangedImmediately = 0;
        ClickLocked(dialog);
        dialog.m_bBusy = 1;
        QTest::mouseClick(ControlAs<QPushButton>(BasicPage(dialog), 1050), Qt::LeftButton);
        return dialog.m_nHeldSendToLed != 0;
    }
    int LockedOnCard() const {
        ConfigRecord record{};
        UnpackSystemConfigureParam(card_.WorkingImage().data(), &record);
        return record.param.Locked;
    }

    uint16_t port_ = 0;
    Image initial_{};
};

// Closing while a change is sent (the default send mode), and after one the card did not
// take. While the send runs the window stays, says it closes when the send has ended, and
// asks nothing; once it has ended it asks, the send's result above the question: about the
// change the card did not confirm whole (No closes and sends nothing more), or, when the card
// took it, whether to close. A change the card refused, or that another program kept from it,
// is asked about when the tool is closed later.
TEST_F(CCorvalinderDlgCloseTest, ClosingWaitsForTheRunningSendAndAsksAboutWhatTheCardDidNotConfirm) {
    enum class When { DuringTheSend, AfterIt };
    enum class Card { TakesAll, RefusesHalfway, RefusesAll, HeldByAnotherProgram };
    struct Case {
        const char* name;
        When when;
        Card card;
        int answer;
        bool closes;
        bool unsentQuestion;  // else "Close the tool?"
    };
    const Case cases[] = {
        {"during a send the card refuses halfway, No", When::DuringTheSend, Card::RefusesHalfway, platform::IDNO, true,
         true},
        {"during a send the card refuses halfway, Cancel", When::DuringTheSend, Card::RefusesHalfway,
         platform::IDCANCEL, false, true},
        {"during a send the card takes, Yes", When::DuringTheSend, Card::TakesAll, platform::IDYES, true, false},
        {"during a send the card takes, No", When::DuringTheSend, Card::TakesAll, platform::IDNO, false, false},
        {"after a send the card refused, No", When::AfterIt, Card::RefusesAll, platform::IDNO, true, true},
        {"after a send another program kept from the card, No", When::AfterIt, Card::HeldByAnotherProgram,
         platform::IDNO, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card_.SetWorkingImage(initial_);
        const size_t boxes = script_.MessageBoxes().size();
        script_.AnswerMessageBox(c.answer);
        bool askedWhileRunning = true;
        bool openWhileRunning = false;
        std::string waitText, failure;
        size_t framesAtQuestion = 0;
        bool closed = false;
        Run([&](ClosingDialog& dialog) {
            card_.ClearLogs();
            card_.framesBeforeRefusal = c.card == Card::RefusesHalfway ? 3 : c.card == Card::RefusesAll ? 0 : -1;
            QTimer atRequest;
            if (c.when == When::DuringTheSend) {
                pagestest::AtEachRequest(
                    atRequest, card_.Faults(), [&] { return card_.Frames().size(); },
                    [&](size_t) {
                        platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
                        askedWhileRunning = script_.MessageBoxes().size() > boxes;
                        openWhileRunning = dialog.isVisible();
                        waitText = dialog.StatusText();
                        return false;
                    });
            }
            {
                std::optional<CardLock> other;
                if (c.card == Card::HeldByAnotherProgram) other.emplace("127.0.0.1", port_);
                ClickLocked(dialog);
            }
            card_.framesBeforeRefusal = -1;
            failure = dialog.StatusText();
            if (c.when == When::AfterIt) {
                askedWhileRunning = false;
                openWhileRunning = true;
                waitText = CCorvalinderDlg::kCloseWaitsForOperation;
                platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
            }
            ASSERT_TRUE(PumpUntil([&] { return script_.MessageBoxes().size() > boxes; }));
            framesAtQuestion = card_.Frames().size();
            PumpUntil([&] { return !dialog.isVisible(); }, c.closes ? 30000 : 200);
            closed = !dialog.isVisible();
        });
        EXPECT_FALSE(askedWhileRunning);
        EXPECT_TRUE(openWhileRunning);
        EXPECT_EQ(waitText, CCorvalinderDlg::kCloseWaitsForOperation);
        ASSERT_GT(script_.MessageBoxes().size(), boxes);
        const std::string question =
            c.unsentQuestion ? CCorvalinderDlg::kUnsentChangesQuestion : CCorvalinderDlg::kCloseAfterOperationQuestion;
        EXPECT_EQ(script_.MessageBoxes()[boxes].text,
                  c.when == When::DuringTheSend ? failure + "\n\n" + question : question);
        EXPECT_EQ(closed, c.closes);
        // Nothing reached the card once the question was asked.
        EXPECT_EQ(card_.Frames().size(), framesAtQuestion);
        // The base block, which holds Locked, went before a card that failed halfway refused.
        EXPECT_EQ(LockedOnCard(), c.card == Card::TakesAll || c.card == Card::RefusesHalfway ? 1 : 0);
    }
    EXPECT_EQ(script_.Unexpected(), 0);
}

// A Send To LED held by a running operation, and a close once the operation has ended but
// before the held send started: while the question is open, the tool's loop runs and nothing
// reaches the card; No closes the window, and the card never gets the change.
TEST_F(CCorvalinderDlgCloseTest, NothingStartsWhileTheCloseQuestionIsOpen) {
    AnswersWhileOpen answers({platform::IDNO});
    size_t framesWhileOpen = 0;
    bool closed = false;
    Run([&](ClosingDialog& dialog) {
        ASSERT_TRUE(HoldSendToLed(dialog));
        card_.ClearLogs();
        answers.whileOpen = [&](const std::string&) {
            RunIdlePasses();
            framesWhileOpen = card_.Frames().size();
        };
        // The operation ends, and the close comes before the loop's next idle pass.
        dialog.m_bBusy = 0;
        platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
        closed = !dialog.isVisible();
    });
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0], CCorvalinderDlg::kUnsentChangesQuestion);
    EXPECT_EQ(framesWhileOpen, 0u);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(card_.Frames().empty());
    EXPECT_EQ(LockedOnCard(), 0);
}

// A change that the card did not confirm counts as unsent whatever "SendChangedImediately"
// says, whoever wrote it: a dialog's write of the base block (the rotation controls, Test
// brightness) and a table editor's write of an area of the image, refused by the card or kept
// from it by another program. Closing then asks, and No sends nothing more; a write the card
// took leaves nothing to ask about. A table editor's edit that never reached the image (the
// card was held by another program before the write) is gone with the editor: nothing to send.
// Nor is a table that the pages' send does not write (the green and blue gamma tables while the
// position table is not valid): Yes could not send it, and the write said that it failed.
TEST_F(CCorvalinderDlgCloseTest, EveryWriteTheCardDidNotConfirmIsAskedAboutWhenClosing) {
    enum class Road { BaseBlock, RedGamma, GreenGamma, Redundancy };
    enum class Card { Takes, Refuses, HeldByAnotherProgram };
    struct Case {
        const char* name;
        Road road;
        Card card;
        bool asks;
        bool positionTableValid = true;
    };
    const Case cases[] = {
        {"base block, the card takes it", Road::BaseBlock, Card::Takes, false},
        {"base block, the card refuses it", Road::BaseBlock, Card::Refuses, true},
        {"base block, another program holds the card", Road::BaseBlock, Card::HeldByAnotherProgram, true},
        {"red gamma, the card takes it", Road::RedGamma, Card::Takes, false},
        {"red gamma, the card refuses it", Road::RedGamma, Card::Refuses, true},
        {"red gamma, another program holds the card", Road::RedGamma, Card::HeldByAnotherProgram, false},
        {"redundancy, the card refuses it", Road::Redundancy, Card::Refuses, true},
        {"green gamma, the card refuses it", Road::GreenGamma, Card::Refuses, true},
        {"green gamma, the card refuses it, the position table not valid", Road::GreenGamma, Card::Refuses, false,
         false},
    };
    for (const int immediately : {1, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (immediately ? ", sent at once" : ", kept until Send"));
            card_.SetWorkingImage(initial_);
            AnswersWhileOpen answers({platform::IDNO});
            bool closed = false;
            size_t framesAtClose = 0;
            Run([&](ClosingDialog& dialog) {
                dialog.m_bSendChangedImmediately = immediately;
                dialog.m_bPositionTableValid = c.positionTableValid ? 1 : 0;
                auto* page = new QWidget(&dialog);
                std::optional<CardLock> other;
                // The table's read before the write passes; the write is refused.
                card_.framesBeforeRefusal = c.card == Card::Refuses ? (c.road == Road::BaseBlock ? 0 : 1) : -1;
                if (c.card == Card::HeldByAnotherProgram && c.road == Road::BaseBlock) other.emplace("127.0.0.1", port_);
                if (c.road == Road::BaseBlock) {
                    dialog.m_Config.param.Locked = 1;
                    WriteBaseBlockNow(dialog);
                } else {
                    WhenShown<CTableEditorDlg>([&](CTableEditorDlg* editor) {
                        if (c.card == Card::HeldByAnotherProgram) other.emplace("127.0.0.1", port_);
                        editortest::SetCell(*editor->m_Grid, 2, 1, c.road == Road::Redundancy ? "00000011" : "4097");
                        static_cast<QPushButton*>(platform::FindControl(editor, platform::IDOK))->click();
                    });
                    const int button = c.road == Road::RedGamma     ? IDC_GAMMA_TABLE_RED
                                       : c.road == Road::GreenGamma ? IDC_GAMMA_TABLE_GREEN
                                                                    : IDC_REDUNDANCY_TABLE;
                    EXPECT_TRUE(OpenTableEditor(button, page));
                }
                other.reset();
                card_.framesBeforeRefusal = -1;
                framesAtClose = card_.Frames().size();
                platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
                closed = !dialog.isVisible();
            });
            EXPECT_TRUE(closed);
            EXPECT_EQ(answers.boxes, c.asks ? std::vector<std::string>{CCorvalinderDlg::kUnsentChangesQuestion}
                                            : std::vector<std::string>{});
            EXPECT_EQ(card_.Frames().size(), framesAtClose);
        }
    }
    EXPECT_EQ(script_.Unexpected(), 0);
}

// Changes held back by a card operation go out one after another once it has ended: a
// dialog's base-block write, then a Send To LED pressed meanwhile. A close that comes while the
// first of them runs stops the rest: the tool asks once that write has ended, before anything
// else reaches the card; No sends nothing more, Yes sends the held Send To LED and closes.
TEST_F(CCorvalinderDlgCloseTest, AHeldSendDoesNotStartAfterACloseThatCameDuringTheHeldWriteBeforeIt) {
    for (const int answer : {platform::IDNO, platform::IDYES}) {
        SCOPED_TRACE(answer == platform::IDYES ? "Yes" : "No");
        card_.SetWorkingImage(initial_);
        AnswersWhileOpen answers({answer});
        size_t framesAtQuestion = 0;
        answers.whileOpen = [&](const std::string&) { framesAtQuestion = card_.Frames().size(); };
        bool closed = false;
        Run([&](ClosingDialog& dialog) {
            ASSERT_TRUE(HoldSendToLed(dialog));
            // A dialog's base-block write met the operation too.
            dialog.m_bBaseWritePending = 1;
            card_.ClearLogs();
            QTimer atRequest;
            pagestest::AtEachRequest(
                atRequest, card_.Faults(), [&] { return card_.Frames().size(); },
                [&](size_t) {
                    platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
                    return false;
                });
            // The operation ends; the idle pass sends what it held.
            dialog.m_bBusy = 0;
            PumpUntil([&] { return !answers.boxes.empty() && !dialog.isVisible(); }, 30000);
            closed = !dialog.isVisible();
        });
        ASSERT_EQ(answers.boxes.size(), 1u);
        // The held write's result stands above the question.
        EXPECT_EQ(answers.boxes[0], "Set system configure parameters successfully !\n\n" +
                                        std::string(CCorvalinderDlg::kUnsentChangesQuestion));
        // Only the base-block write had reached the card when the tool asked.
        EXPECT_EQ(framesAtQuestion, 1u);
        EXPECT_TRUE(closed);
        EXPECT_EQ(LockedOnCard(), answer == platform::IDYES ? 1 : 0);
    }
}

// While a card operation holds the card and a window of its own loop is open (a dialog opened
// meanwhile), or while a question of closing is open, the idle pass has nothing it may start:
// a close that waits, a held change or a held base-block write leaves the loop waiting for
// events instead of waking it again at once.
TEST_F(CCorvalinderDlgCloseTest, WhatWaitsForTheIdlePassDoesNotKeepTheLoopAwake) {
    enum class Waiting { Close, HeldChange, HeldBaseBlockWrite };
    for (const Waiting waiting : {Waiting::Close, Waiting::HeldChange, Waiting::HeldBaseBlockWrite}) {
        SCOPED_TRACE(static_cast<int>(waiting));
        int whileBusy = -1;
        int whileAsked = -1;
        AnswersWhileOpen answers({platform::IDNO});
        answers.whileOpen = [&](const std::string&) { whileAsked = WaitsOfAnIdleLoop(200); };
        Run([&](ClosingDialog& dialog) {
            dialog.m_bBusy = 1;
            switch (waiting) {
                case Waiting::Close: platform::SendMessage(dialog.Handle(), platform::WM_CLOSE); break;
                case Waiting::HeldChange: dialog.m_bSendPending = 1; break;
                case Waiting::HeldBaseBlockWrite: dialog.m_bBaseWritePending = 1; break;
            }
            whileBusy = WaitsOfAnIdleLoop(200);
            // A held change asked about.
            dialog.m_bSendPending = 1;
            dialog.m_bBaseWritePending = 0;
            dialog.m_bBusy = 0;
            platform::SendMessage(dialog.Handle(), platform::WM_CLOSE);
        });
        EXPECT_LT(whileBusy, 20);
        EXPECT_LT(whileAsked, 20);
        EXPECT_EQ(answers.boxes.size(), 1u);
    }
}

}  // namespace
