#include "platform/ui/ui_application.h"

#include <cxxabi.h>

#include <QMetaObject>
#include <QPointer>
#include <QScopedValueRollback>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "platform/ui/dialog_hook.h"

namespace platform {

namespace {

std::atomic<bool> g_exceptionBox{false};
std::mutex g_captionMutex;
std::string g_caption;

std::string ExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const std::string text = e.what();
        return text.empty() ? std::string("An error occurred: ") + typeid(e).name() : text;
    } catch (...) {
        return "An unexpected error occurred.";
    }
}

std::string BoxCaption() {
    std::lock_guard lock(g_captionMutex);
    if (!g_caption.empty()) return g_caption;
    return QCoreApplication::applicationName().toStdString();
}

// Set while the box is up (user-interface thread only).
bool g_boxShown = false;

void ShowExceptionText(const std::string& text) {
    // A handler that fails each time it runs (a paint) would fail again under the box's own
    // message loop, and each box would open the next: one box at a time, the rest is logged.
    if (g_boxShown) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    const QScopedValueRollback<bool> shown(g_boxShown, true);
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    MessageBox(parent, text, BoxCaption(), MB_OK | MB_ICONERROR);
}

// Windows whose last paint failed (user-interface thread only). A paint runs again each time
// the window is shown or uncovered, so one that keeps failing gets one box, not one per
// paint, until a paint of it succeeds.
std::vector<QPointer<QObject>> g_paintFailed;

bool PaintFailed(QObject* window) {
    return std::find(g_paintFailed.begin(), g_paintFailed.end(), window) != g_paintFailed.end();
}

void ForgetPaintFailure(QObject* window) {
    std::erase_if(g_paintFailed, [window](const QPointer<QObject>& failed) { return !failed || failed == window; });
}

// A paint failed: the box waits until the paint is over. A modal box inside a paint would
// run the message loop there, and the window's next paint would start inside its own.
void ShowPaintFailure(QObject* window, const std::exception_ptr& error) {
    const std::string text = ExceptionText(error);
    if (PaintFailed(window)) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    g_paintFailed.emplace_back(window);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [text] { ShowExceptionText(text); }, Qt::QueuedConnection);
}

}  // namespace

UiApplication::UiApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool UiApplication::notify(QObject* receiver, QEvent* event) {
    if (!g_exceptionBox.load()) return QApplication::notify(receiver, event);
    const bool paint = event->type() == QEvent::Paint;
    try {
        const bool handled = QApplication::notify(receiver, event);
        if (paint && !g_paintFailed.empty()) ForgetPaintFailure(receiver);
        return handled;
    } catch (abi::__forced_unwind&) {
        throw;  // a thread being cancelled must unwind all the way
    } catch (...) {
        if (paint)
            ShowPaintFailure(receiver, std::current_exception());
        else
            ShowException(std::current_exception());
        return false;
    }
}

void UiApplication::SetExceptionBox(bool on, const std::string& caption) {
    {
        std::lock_guard lock(g_captionMutex);
        g_caption = caption;
    }
    g_exceptionBox.store(on);
}

bool UiApplication::ExceptionBoxOn() { return g_exceptionBox.load(); }

void UiApplication::ShowException(const std::exception_ptr& error) {
    const std::string text = ExceptionText(error);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread())
        ShowExceptionText(text);
    else
        QMetaObject::invokeMethod(app, [text] { ShowExceptionText(text); }, Qt::QueuedConnection);
}

}  // namespace platform
