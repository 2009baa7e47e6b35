/*
 * Carries Wake from any thread onto Qt's user-interface thread. Wake posts a custom event to a
 * receiver that was moved onto the application's thread, and that receiver's customEvent runs
 * ServePendingCalls there. The atomic flag keeps at most one such event queued at a time.
 */
#include "platform/ui/qt_dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <functional>

namespace platform {

namespace {

QEvent::Type WakeEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Lives on the user-interface thread and runs the waiting calls when woken.
class WakeReceiver : public QObject {
public:
    explicit WakeReceiver(std::function<void()> onWake) : onWake_(std::move(onWake)) {
        moveToThread(QCoreApplication::instance()->thread());
    }
    void customEvent(QEvent* event) override {
        if (event->type() == WakeEventType()) onWake_();
    }

private:
    std::function<void()> onWake_;
};

}  // namespace

void QtDispatcher::Install() {
    static QtDispatcher* dispatcher = new QtDispatcher;  // lives as long as the process
    SetDispatcherIfNone(dispatcher);
}

QtDispatcher::QtDispatcher()
    : receiver_(new WakeReceiver([this] {
          // The flag is cleared before serving. A Wake made while ServePendingCalls runs therefore
          // posts a new event instead of finding the flag still set.
          wakePosted_ = false;
          ServePendingCalls();
      })) {}

bool QtDispatcher::IsDispatchThread() const {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void QtDispatcher::Wake() {
    if (!wakePosted_.exchange(true)) QCoreApplication::postEvent(receiver_, new QEvent(WakeEventType()));
}

}  // namespace platform
