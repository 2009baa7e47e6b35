// The display-area frame: hit zones, moves and edge drags with QTest, the basic page that
// follows it, and the one card write per release.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "configtool/core/firmware_numbers.h"
#include "configtool/core/tool_param_codec.h"
#include "configtool/pages/base_block_write.h"
#include "configtool/pages/basic_setting.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/play_wnd.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "platform/ui/ui_application.h"

using namespace configtool;
using namespace pagestest;

namespace {

class CPlayWndTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        control_ = AttachRecordingControl(*state_);
        state_->m_nCommMode = 1;
        state_->m_nCurrentTab = 1;
        state_->m_Config.param.MaxBrightnessValue = 1000;
        page_ = std::make_unique<CDlgBasicSetting>(*state_, &firmware_, &owner_);
        frame_ = new CPlayWnd(*state_, &owner_);
        frame_->Create(QRect(100, 100, 330, 170), "SampleWnd");
        frame_->m_nScreenWidth = 800;
        frame_->m_nScreenHeight = 600;
        frame_->SetBasicPage(page_.get());
        page_->SetPlayWnd(frame_);
    }
    void TearDown() override {
        page_.reset();
        CardTest::TearDown();
    }

    // Drags from the client point by (dx, dy) in steps, as the mouse would: the points are
    // the cursor's place relative to where the window stands at each step.
    void Drag(QPoint from, int dx, int dy, int steps = 4) {
        QTest::mouseMove(frame_, from);
        const QPoint screenFrom = frame_->mapToGlobal(from);
        QTest::mousePress(frame_, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            const QPoint screen = screenFrom + QPoint(dx * i / steps, dy * i / steps);
            QTest::mouseMove(frame_, screen - frame_->pos());
        }
        QTest::mouseRelease(frame_, Qt::LeftButton, {}, screenFrom + QPoint(dx, dy) - frame_->pos());
    }
    QRect PageArea() const { return page_->SignRect(); }

    FirmwareNumbers firmware_{15, 13, 0};
    QWidget owner_;
    RecordingControl* control_ = nullptr;
    std::unique_ptr<CDlgBasicSetting> page_;
    CPlayWnd* frame_ = nullptr;
};

TEST_F(CPlayWndTest, TheOuterTwoPixelsResizeAndTheRestMoves) {
    struct Case {
        QPoint point;
        int part;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {{0, 50}, CPlayWnd::kLeft, Qt::SizeHorCursor},   {{1, 1}, CPlayWnd::kLeft, Qt::SizeHorCursor},
        {{328, 80}, CPlayWnd::kRight, Qt::SizeHorCursor}, {{50, 1}, CPlayWnd::kTop, Qt::SizeVerCursor},
        {{50, 168}, CPlayWnd::kBottom, Qt::SizeVerCursor}, {{2, 50}, CPlayWnd::kMove, Qt::SizeAllCursor},
        {{100, 4}, CPlayWnd::kMove, Qt::SizeAllCursor},
    };
    for (const Case& c : cases) {
        QTest::mouseMove(frame_, c.point);
        EXPECT_EQ(frame_->m_nDragPart, c.part) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(frame_->cursor().shape(), c.cursor);
    }
    EXPECT_EQ(frame_->mask(), QRegion(0, 0, 330, 170).subtracted(QRegion(5, 5, 320, 160)));
}

TEST_F(CPlayWndTest, MovingTakesThePageAlongAndWritesOncePerRelease) {
    Drag({3, 50}, 40, 30);
    EXPECT_EQ(frame_->geometry(), QRect(140, 130, 330, 170));
    EXPECT_EQ(PageArea(), QRect(145, 135, 320, 160));
    EXPECT_FALSE(frame_->m_bDragging);
    EXPECT_EQ(control_->Count(12), 1);
    EXPECT_EQ(control_->Count(14), 0);  // LAN mode opens nothing
    EXPECT_EQ(state_->Status(), state_->Text(215));
    ConfigRecord record{};
    UnpackSystemConfigureParam(state_->m_ConfigImage.data(), &record);
    EXPECT_EQ(record.param.SamplingPosX, 145);
    EXPECT_EQ(record.param.SamplingPosY, 135);
    EXPECT_EQ(record.param.SignWidth, 320);
    EXPECT_EQ(state_->m_bBusy, 0);

    // Serial mode brackets the write; a release during a transaction writes nothing.
    state_->m_nCommMode = 0;
    Drag({3, 50}, -10, 0);
    EXPECT_EQ(control_->Ids(), (std::vector<DispId>{12, 14, 12, 15}));
    state_->m_bBusy = 1;
    Drag({3, 50}, -10, 0);
    EXPECT_EQ(control_->Count(12), 2);
    EXPECT_EQ(PageArea().left(), 125);
    EXPECT_EQ(state_->m_bBusy, 1);
}

// A release while a transaction runs holds the area: the record keeps it, the status line
// says so, and the main dialog's idle pass writes it once the transaction has ended.
TEST_F(CPlayWndTest, AReleaseDuringATransactionIsHeldAndWrittenWhenItEnds) {
    state_->m_bBusy = 1;
    Drag({3, 50}, 40, 30);
    EXPECT_EQ(control_->Count(12), 0);
    EXPECT_EQ(state_->Status(), MainDialogState::kChangeHeld);
    EXPECT_EQ(state_->m_bBaseWritePending, 1);
    EXPECT_EQ(state_->m_Config.param.SamplingPosX, 145);
    state_->m_bBusy = 0;
    WriteBaseBlockNow(*state_);  // the idle pass
    EXPECT_EQ(control_->Count(12), 1);
    EXPECT_EQ(state_->m_bBaseWritePending, 0);
    ConfigRecord record{};
    UnpackSystemConfigureParam(state_->m_ConfigImage.data(), &record);
    EXPECT_EQ(record.param.SamplingPosX, 145);
    EXPECT_EQ(record.param.SamplingPosY, 135);
}

TEST_F(CPlayWndTest, MovesStopFivePixelsBeyondTheScreen) {
    Drag({3, 50}, -500, -400);
    EXPECT_EQ(frame_->pos(), QPoint(-5, -5));
    EXPECT_EQ(PageArea().topLeft(), QPoint(0, 0));
    Drag({3, 50}, 2000, 2000);
    EXPECT_EQ(frame_->geometry(), QRect(800 + 5 - 330, 600 + 5 - 170, 330, 170));
    // Re-anchored at the limit: moving back starts at once.
    Drag({3, 50}, -20, -10);
    EXPECT_EQ(frame_->pos(), QPoint(800 + 5 - 330 - 20, 600 + 5 - 170 - 10));
}

TEST_F(CPlayWndTest, EdgesResizeWithARubberBandNeverBelowFiveAndElevenOnRelease) {
    // The right edge 60 pixels further: the rubber band shows it while the frame waits.
    QTest::mouseMove(frame_, {329, 80});
    QTest::mousePress(frame_, Qt::LeftButton, {}, {329, 80});
    QTest::mouseMove(frame_, {389, 80});
    EXPECT_EQ(frame_->geometry(), QRect(100, 100, 330, 170));
    EXPECT_TRUE(frame_->RubberBand()->isVisible());
    EXPECT_EQ(frame_->RubberBand()->geometry(), QRect(100, 100, 390, 170));
    EXPECT_EQ(PageArea(), QRect(105, 105, 380, 160));
    EXPECT_EQ(control_->Count(12), 0);
    QTest::mouseRelease(frame_, Qt::LeftButton, {}, {389, 80});
    EXPECT_FALSE(frame_->RubberBand()->isVisible());
    EXPECT_EQ(frame_->geometry(), QRect(100, 100, 390, 170));
    EXPECT_EQ(control_->Count(12), 1);

    struct Case {
        QPoint press;
        int dx, dy;
        QRect whileDragging;  // the rubber band at its narrowest
        QRect released;
    };
    const Case cases[] = {
        {{0, 80}, 1000, 0, QRect(485, 100, 5, 170), QRect(479, 100, 11, 170)},
        {{389, 80}, -1000, 0, QRect(100, 100, 5, 170), QRect(100, 100, 11, 170)},
        {{80, 0}, 0, 1000, QRect(100, 265, 390, 5), QRect(100, 259, 390, 11)},
        {{80, 169}, 0, -1000, QRect(100, 100, 390, 5), QRect(100, 100, 390, 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.press.x()) + "," + std::to_string(c.press.y()));
        frame_->PlaceFrame(QRect(100, 100, 390, 170));
        QTest::mouseMove(frame_, c.press);
        QTest::mousePress(frame_, Qt::LeftButton, {}, c.press);
        QTest::mouseMove(frame_, c.press + QPoint(c.dx, c.dy));
        EXPECT_EQ(frame_->m_rcRubber, c.whileDragging);
        EXPECT_EQ(PageArea().width() == 1 || PageArea().height() == 1, true);
        QTest::mouseRelease(frame_, Qt::LeftButton, {}, c.press + QPoint(c.dx, c.dy));
        EXPECT_EQ(frame_->geometry(), c.released);
        // The page and the card take the area the frame shows.
        EXPECT_EQ(PageArea(), c.released.adjusted(5, 5, -5, -5));
    }
}

TEST_F(CPlayWndTest, TheWriteReportsWhatTheCardAnswered) {
    struct Case {
        int16_t result;
        int sent;
        int status;
        int connectedAfter;
    };
    for (const Case c : {Case{0, 1, 215, 1}, Case{-6, 0, 223, 1}, Case{-7, 0, 224, 1}, Case{-1, 0, 216, 0}}) {
        SCOPED_TRACE(c.result);
        control_->results[12] = c.result;
        state_->m_bDeviceConnected = 1;
        EXPECT_EQ(frame_->SendDisplayArea(), c.sent);
        EXPECT_EQ(state_->Status(), state_->Text(c.status));
        EXPECT_EQ(state_->m_bDeviceConnected, c.connectedAfter);
    }
}

// In serial mode a port that does not open (another program holds it) is told as such, and
// nothing is written.
TEST_F(CPlayWndTest, APortThatDoesNotOpenIsToldAndNothingIsWritten) {
    state_->m_nCommMode = 0;
    state_->m_strComPort = "COM3";
    control_->results[14] = 0;  // StartCom: the port did not open
    EXPECT_EQ(frame_->SendDisplayArea(), 0);
    EXPECT_EQ(state_->Status(),
              "Failed to open COM device, make sure COM exist and not being used! Nothing was sent to the card.");
    EXPECT_EQ(control_->Count(12), 0);
    EXPECT_EQ(state_->m_bBusy, 0);
}

TEST_F(CPlayWndTest, WithAZeroMaximumBrightnessAReleaseSendsNothingAndTheFrameGoesBack) {
    auto& p = state_->m_Config.param;
    p.MaxBrightnessValue = 0;
    p.SignWidth = 320;
    p.SignHeight = 160;
    p.SamplingPosX = 105;
    p.SamplingPosY = 105;
    page_->LoadFromConfig();
    ASSERT_EQ(frame_->geometry(), QRect(100, 100, 330, 170));
    Drag({3, 50}, 40, 30);
    EXPECT_EQ(control_->Count(12), 0);
    EXPECT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_EQ(state_->Status(), CardTransactions::kNotSentZeroMaxBrightness);
    EXPECT_EQ(frame_->geometry(), QRect(100, 100, 330, 170));
    EXPECT_EQ(PageArea(), QRect(105, 105, 320, 160));
    EXPECT_EQ(state_->m_bBusy, 0);
}

}  // namespace

namespace {

TEST_F(CPlayWndTest, TheLeftAndTopEdgesStopFivePixelsBeyondTheScreen) {
    // Dragged past the screen, the edge stops where a move stops: the page, the card and the
    // frame keep one area that starts at the video source's first pixel.
    struct Case {
        QPoint press;
        int dx, dy;
        QRect released;
    };
    const Case cases[] = {
        {{0, 80}, -300, 0, QRect(-5, 100, 435, 170)},
        {{80, 0}, 0, -300, QRect(100, -5, 330, 275)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.press.x()) + "," + std::to_string(c.press.y()));
        frame_->PlaceFrame(QRect(100, 100, 330, 170));
        QTest::mouseMove(frame_, c.press);
        QTest::mousePress(frame_, Qt::LeftButton, {}, c.press);
        QTest::mouseMove(frame_, c.press + QPoint(c.dx, c.dy));
        EXPECT_EQ(frame_->m_rcRubber, c.released);
        QTest::mouseRelease(frame_, Qt::LeftButton, {}, c.press + QPoint(c.dx, c.dy));
        EXPECT_EQ(frame_->geometry(), c.released);
        EXPECT_EQ(PageArea(), c.released.adjusted(5, 5, -5, -5));
        EXPECT_EQ(ControlAs<QLineEdit>(page_.get(), 1025)->text().toInt(), PageArea().left());
        EXPECT_EQ(ControlAs<QLineEdit>(page_.get(), 1027)->text().toInt(), PageArea().top());
        ConfigRecord record{};
        UnpackSystemConfigureParam(state_->m_ConfigImage.data(), &record);
        EXPECT_EQ(record.param.SamplingPosX, PageArea().left());
        EXPECT_EQ(record.param.SamplingPosY, PageArea().top());
        EXPECT_EQ(record.param.SignWidth, PageArea().width());
        EXPECT_EQ(record.param.SignHeight, PageArea().height());
    }
}

}  // namespace

namespace {

// The basic page and its display-area frame against the built card control and the
// simulated card (LAN), with the programs' exception box on.
class CPlayWndCardTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        platform::UiApplication::SetExceptionBox(true, "Corvalinder");
        ConnectTcp();
        state_->m_nCurrentTab = 1;
        state_->m_Config.param.MaxBrightnessValue = 1000;
        page_ = std::make_unique<CDlgBasicSetting>(*state_, &firmware_, &owner_);
        frame_ = new CPlayWnd(*state_, &owner_);
        frame_->Create(QRect(-5, -5, 330, 170), "SampleWnd");
        frame_->SetBasicPage(page_.get());
        page_->SetPlayWnd(frame_);
    }
    void TearDown() override {
        page_.reset();
        platform::UiApplication::SetExceptionBox(false);
        CardTest::TearDown();
    }

    QLineEdit* Edit(int id) { return ControlAs<QLineEdit>(page_.get(), id); }
    ConfigRecord OnCard() const {
        ConfigRecord record{};
        UnpackSystemConfigureParam(card_.WorkingImage().data(), &record);
        return record;
    }

    FirmwareNumbers firmware_{15, 13, 0};
    QWidget owner_;
    std::unique_ptr<CDlgBasicSetting> page_;
    CPlayWnd* frame_ = nullptr;
};

// Every size the page takes, up to its limits (typed beyond them, the edit shows the limit),
// is drawn by the frame, which covers only the screen's part of it, and reaches the card
// whole: both halves of the base block and every extended block.
TEST_F(CPlayWndCardTest, EverySizeThePageTakesIsDrawnAndSentWhole) {
    struct Case {
        int id;
        const char* typed;
        const char* shown;
        int signWidth, multiple, signHeight;
    };
    const Case cases[] = {
        {1021, "99999", "32768", 4096, 3, 160}, {1023, "99999", "4096", 4096, 3, 4096},
        {1021, "5000", "5000", 2500, 1, 4096},  {1021, "32767", "32767", 4095, 3, 4096},
        {1025, "65535", "65535", 4095, 3, 4096}, {1021, "320", "320", 320, 0, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.typed);
        card_.ClearLogs();
        Edit(c.id)->setText(c.typed);
        QCoreApplication::processEvents();
        EXPECT_EQ(Edit(c.id)->text(), c.shown);
        EXPECT_TRUE(script_.MessageBoxes().empty());
        EXPECT_EQ(state_->Status(), state_->Text(535));
        EXPECT_EQ(state_->m_bBusy, 0);
        const ConfigRecord record = OnCard();
        EXPECT_EQ(record.param.SignWidth, c.signWidth);
        EXPECT_EQ(record.param.DisplayPositionMultiple, c.multiple);
        EXPECT_EQ(record.param.SignHeight, c.signHeight);
        EXPECT_EQ(card_.WorkingImage(), state_->m_ConfigImage);
        EXPECT_EQ(CardRequests(card_).size(), 2u + 7u + 1u);

        // The frame stands around the whole area; its window covers the screen's part.
        const QRect area = page_->SignRect();
        EXPECT_EQ(frame_->FrameRect(), area.adjusted(-5, -5, 5, 5));
        const QRect desktop(-5, -5, frame_->m_nScreenWidth + 10, frame_->m_nScreenHeight + 10);
        EXPECT_EQ(frame_->isVisible(), frame_->FrameRect().intersects(desktop));
        if (frame_->isVisible()) {
            EXPECT_EQ(frame_->geometry(), frame_->FrameRect().intersected(desktop));
            const QImage shown = frame_->grab().toImage();
            EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
        }
    }
}

}  // namespace
