/*
 * Routes window messages by handle to MessageWindow objects on the user-interface thread. Each
 * object registers itself in a mutex-guarded table under a fresh handle. Every send, post and
 * timer tick looks the handle up again at delivery, so messages to a destroyed window do nothing.
 * SendMessage hands the call over through Synchronize, while PostMessage queues an event to a
 * router object on the user-interface thread; the router also owns the timers, keyed by handle and
 * id. A window's destructor removes it from the table and kills its timers.
 */
#include "platform/ui/message_window.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "platform/io/synchronize.h"
#include "platform/ui/application.h"
#include "platform/ui/qt_dispatcher.h"

namespace platform {

namespace {

// The dynamic property under which a widget carries its handle, read back by HandleOfWidget.
constexpr char kHandleProperty[] = "ledsuite_hwnd";

struct WindowTable {
    // Guards the table, since IsWindow and FindWindowObject are called from worker threads by
    // SendMessage, PostMessage and the timer calls.
    std::mutex mutex;
    std::map<HWND, MessageWindow*> windows;
    // Handles step by 2 from 0x100 (0x100, 0x102, 0x104, ...), so 0 is free to mean no window.
    HWND next = 0x100;
};

WindowTable& Windows() {
    static WindowTable table;
    return table;
}

// A posted message on its way to the user-interface thread.
class PostedMessageEvent : public QEvent {
public:
    static QEvent::Type TypeId() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    PostedMessageEvent(HWND w, UINT m, WPARAM wp, LPARAM lp)
        : QEvent(TypeId()), window(w), message(m), wParam(wp), lParam(lp) {}
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Lives on the user-interface thread: delivers posted messages and owns the timers.
class MessageRouter : public QObject {
public:
    // Moved to the user-interface thread so that customEvent and its timers' timeouts run there.
    MessageRouter() { moveToThread(Application::Instance().thread()); }

    void customEvent(QEvent* event) override {
        if (event->type() != PostedMessageEvent::TypeId()) return;
        auto* posted = static_cast<PostedMessageEvent*>(event);
        // The handle is looked up at delivery, so a window destroyed after the post gets nothing.
        if (MessageWindow* target = FindWindowObject(posted->window))
            target->WndProc(posted->message, posted->wParam, posted->lParam);
    }

    bool SetTimer(HWND window, uintptr_t id, UINT intervalMs) {
        // operator[] inserts a null pointer for a new key, so each (window, id) gets one timer,
        // and a later call restarts it with the new interval.
        QTimer*& timer = timers_[{window, id}];
        if (!timer) {
            timer = new QTimer(this);
            // The timeout goes through SendMessage, which finds nothing once the window is gone.
            QObject::connect(timer, &QTimer::timeout, this, [window, id] { SendMessage(window, WM_TIMER, id, 0); });
        }
        timer->start(static_cast<int>(intervalMs));
        return true;
    }

    bool KillTimer(HWND window, uintptr_t id) {
        auto it = timers_.find({window, id});
        if (it == timers_.end()) return false;
        // The timer may be the one whose timeout is running now.
        it->second->stop();
        // deleteLater defers the deletion until control returns to the event loop, after any
        // running timeout handler.
        it->second->deleteLater();
        timers_.erase(it);
        return true;
    }

    void KillTimers(HWND window) {
        // Keys sort by handle and then id, so lower_bound at id 0 reaches the window's first
        // timer, and the loop stops at the first other handle.
        auto it = timers_.lower_bound({window, 0});
        while (it != timers_.end() && it->first.first == window) {
            it->second->stop();
            it->second->deleteLater();
            it = timers_.erase(it);
        }
    }

private:
    std::map<std::pair<HWND, uintptr_t>, QTimer*> timers_;
};

// A program that made its QApplication itself has no dispatcher yet: the Qt one serves it.
// (Headless programs install a plain dispatcher; without any, Synchronize refuses.)
void EnsureDispatcher() {
    if (QCoreApplication::instance()) QtDispatcher::Install();
}

MessageRouter& TheRouter() {
    static MessageRouter* router = new MessageRouter;  // lives as long as the process
    return *router;
}

}  // namespace

MessageWindow::MessageWindow(QWidget* widget) : widget_(widget) {
    WindowTable& table = Windows();
    // The lock covers both taking the next handle and inserting it, so two windows made at once
    // never share a handle.
    std::lock_guard lock(table.mutex);
    handle_ = table.next;
    table.next += 2;
    table.windows.emplace(handle_, this);
    if (widget_) widget_->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(handle_));
}

MessageWindow::~MessageWindow() {
    {
        WindowTable& table = Windows();
        std::lock_guard lock(table.mutex);
        table.windows.erase(handle_);
    }
    if (QCoreApplication::instance()) TheRouter().KillTimers(handle_);
}

LRESULT MessageWindow::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(message, wParam, lParam);
}

LRESULT MessageWindow::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

MessageWindow* FindWindowObject(HWND window) {
    if (window == 0) return nullptr;
    WindowTable& table = Windows();
    std::lock_guard lock(table.mutex);
    auto it = table.windows.find(window);
    return it == table.windows.end() ? nullptr : it->second;
}

HWND HandleOfWidget(const QWidget* widget) {
    if (!widget) return 0;
    const QVariant value = widget->property(kHandleProperty);
    if (!value.isValid()) return 0;
    const HWND handle = static_cast<HWND>(value.toULongLong());
    // A widget whose window object has since been destroyed answers 0.
    return IsWindow(handle) ? handle : 0;
}

bool IsWindow(HWND window) { return FindWindowObject(window) != nullptr; }

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsDispatchThread()) {
        // From a worker, a window that is already gone returns 0 without a handover.
        if (!IsWindow(window)) return 0;
        EnsureDispatcher();
    }
    LRESULT result = 0;
    // Handed over like any Synchronize call, so a user-interface thread that waits for the
    // sending worker still delivers it.
    Synchronize([&] {
        // Looked up again on the user-interface thread, since the window may be destroyed before
        // the handover runs; result then stays 0.
        if (MessageWindow* target = FindWindowObject(window)) result = target->WndProc(message, wParam, lParam);
    });
    return result;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(window)) return false;
    // Qt owns the event once it is posted, and the router receives it on the user-interface
    // thread.
    QCoreApplication::postEvent(&TheRouter(), new PostedMessageEvent(window, message, wParam, lParam));
    return true;
}

namespace {
// Runs f on the user-interface thread (where the timers live) and returns its result.
template <typename F>
bool OnUiThread(F f) {
    if (!IsDispatchThread()) EnsureDispatcher();
    bool result = false;
    Synchronize([&] { result = f(); });
    return result;
}
}  // namespace

bool SetTimer(HWND window, uintptr_t id, UINT intervalMs) {
    // IsWindow is checked on the user-interface thread, where windows are destroyed.
    return OnUiThread([=] { return IsWindow(window) && TheRouter().SetTimer(window, id, intervalMs); });
}

bool KillTimer(HWND window, uintptr_t id) {
    // A destroyed window's timers were already killed by its destructor, so this answers false for
    // it.
    return OnUiThread([=] { return TheRouter().KillTimer(window, id); });
}

}  // namespace platform
