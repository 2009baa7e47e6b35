/*
 * Connects the control's wait hook to Qt: each wait step processes the host application's pending
 * events, but only on that application's own thread.
 */
#include "cardcontrol/module/host_event_pump.h"

#include <QCoreApplication>
#include <QThread>

#include "cardcontrol/link/ui_pump.h"

namespace cardcontrol {

namespace {

void ProcessHostEvents() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

void InstallHostEventPump() { SetUiPumpHook(&ProcessHostEvents); }

}  // namespace cardcontrol
