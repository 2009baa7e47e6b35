#include "platform/ui/ui_application.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/core/exception.h"
#include "platform/gdi/brush.h"
#include "platform/ui/custom_drawn_widget.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/tests/ui_test_support.h"
#include "testsupport/sanitizers.h"

using namespace platform;

namespace {

// A window whose posted messages run a given handler.
class HandlerWindow : public MessageWindow {
public:
    explicit HandlerWindow(std::function<void()> handler) : handler_(std::move(handler)) {}
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_USER) handler_();
        return DefWindowProc(message, wParam, lParam);
    }

private:
    std::function<void()> handler_;
};

// The exception box turned on for one test, as the programs have it.
class ExceptionBoxOn {
public:
    ExceptionBoxOn() { UiApplication::SetExceptionBox(true, "Test Program"); }
    ~ExceptionBoxOn() { UiApplication::SetExceptionBox(false); }
};

const char kDiskFull[] = "Cannot write file \"/media/full/a.qvt\". No space left on device";

}  // namespace

// Whatever delivers the event (a click, a timer, a posted message, an event loop of
// another thread), an exception that its handler lets out is shown, and the program goes
// on: a later click is handled as usual.
TEST(UiApplication, AnExceptionLeftByAHandlerIsShownAndTheLoopGoesOn) {
    ASSERT_NE(dynamic_cast<UiApplication*>(QCoreApplication::instance()), nullptr);
    const ExceptionBoxOn box;
    auto fail = [] { throw Exception(kDiskFull); };
    struct Case {
        const char* what;
        std::function<void()> start;
        const char* text;
    };
    QPushButton failing("Save");
    QObject::connect(&failing, &QPushButton::clicked, fail);
    failing.show();
    HandlerWindow window(fail);
    QThread worker;
    worker.start();
    QObject onWorker;
    onWorker.moveToThread(&worker);
    const Case cases[] = {
        {"a click",
         [&] {
             const testsupport::ScopedLeakCheckOff deliveryLeftovers;
             QTest::mouseClick(&failing, Qt::LeftButton);
         },
         kDiskFull},
        {"a timer", [&] { QTimer::singleShot(0, fail); }, kDiskFull},
        {"a posted message", [&] { PostMessage(window.Handle(), WM_USER); }, kDiskFull},
        {"another thread's loop", [&] { QMetaObject::invokeMethod(&onWorker, fail, Qt::QueuedConnection); }, kDiskFull},
        {"something not an exception class", [&] { QTimer::singleShot(0, [] { throw 42; }); },
         "An unexpected error occurred."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogScript script;
        script.AnswerMessageBox(IDOK);
        c.start();
        ASSERT_TRUE(uitest::PumpUntil([&] { return !script.MessageBoxes().empty(); }));
        ASSERT_EQ(script.MessageBoxes().size(), 1u);
        EXPECT_EQ(script.MessageBoxes()[0].text, c.text);
        EXPECT_EQ(script.MessageBoxes()[0].caption, "Test Program");
        EXPECT_EQ(script.MessageBoxes()[0].style, MB_OK | MB_ICONERROR);

        int clicks = 0;
        QPushButton working("Other");
        QObject::connect(&working, &QPushButton::clicked, [&] { ++clicks; });
        working.show();
        QTest::mouseClick(&working, Qt::LeftButton);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(script.MessageBoxes().size(), 1u);
    }
    worker.quit();
    worker.wait();
}

// A handler that fails again while the box is up (a paint under the box's own message loop)
// opens no second box over the first.
TEST(UiApplication, OneBoxAtATime) {
    const ExceptionBoxOn box;
    class FailingAgain : public DialogHook {
    public:
        int OnMessageBox(const MessageBoxRequest& request) override {
            texts.push_back(request.text);
            QTimer::singleShot(0, [] { throw Exception("again"); });
            Application::ProcessMessages();
            return IDOK;
        }
        FileDialogResult OnFileDialog(const FileDialogRequest&) override { return {}; }
        std::vector<std::string> texts;
    } hook;
    DialogHook* previous = SetDialogHook(&hook);
    QTimer::singleShot(0, [] { throw Exception("first"); });
    uitest::PumpUntil([&] { return !hook.texts.empty(); });
    Application::ProcessMessages();
    SetDialogHook(previous);
    EXPECT_EQ(hook.texts, std::vector<std::string>{"first"});
}

namespace {

// A custom-drawn window whose paint fails while failing is set (as the display-area frame's
// did when its bitmap could not be made) and counts the clicks it gets.
class FailingCanvas : public CustomDrawnWidget {
public:
    bool failing = false;
    int clicks = 0;

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_LBUTTONDOWN) ++clicks;
        return CustomDrawnWidget::WndProc(message, wParam, lParam);
    }

protected:
    void Paint(DeviceContext& dc, const Rect& rect) override {
        if (failing) throw Exception("Invalid bitmap size: 32778 x 170");
        dc.FillRect(rect, Brush::SolidColor(RGB(0, 128, 0)));
    }
};

}  // namespace

// A paint that fails shows its box once the paint is over (a box inside the paint would run
// the next paint inside this one), once for as long as the window keeps failing. The window
// shows its plain ground meanwhile, takes clicks, and paints again once it can.
TEST(UiApplication, APaintThatFailsIsShownAfterThePaintAndTheWindowGoesOn) {
    const ExceptionBoxOn box;
    const testsupport::ScopedLeakCheckOff deliveryLeftovers;
    FailingCanvas canvas;
    canvas.setAutoFillBackground(true);
    QPalette palette = canvas.palette();
    palette.setColor(QPalette::Window, QColor(200, 200, 200));
    canvas.setPalette(palette);
    canvas.resize(80, 40);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    DialogScript script;

    canvas.failing = true;
    canvas.repaint();
    EXPECT_TRUE(script.MessageBoxes().empty());
    ASSERT_TRUE(uitest::PumpUntil([&] { return !script.MessageBoxes().empty(); }));
    EXPECT_EQ(script.MessageBoxes()[0].text, "Invalid bitmap size: 32778 x 170");
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Test Program");

    // Failing again and again: no second box, the ground shown, clicks handled.
    EXPECT_EQ(canvas.grab().toImage().pixelColor(10, 10), QColor(200, 200, 200));
    canvas.repaint();
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(10, 10));
    Application::ProcessMessages();
    EXPECT_EQ(canvas.clicks, 1);
    EXPECT_EQ(script.MessageBoxes().size(), 1u);

    // Painting again; a later failure is a new one and shows its box.
    canvas.failing = false;
    canvas.repaint();
    EXPECT_EQ(canvas.grab().toImage().pixelColor(10, 10), QColor(0, 128, 0));
    canvas.failing = true;
    canvas.repaint();
    ASSERT_TRUE(uitest::PumpUntil([&] { return script.MessageBoxes().size() == 2; }));
    canvas.failing = false;
}
