#pragma once
#include <atomic>

#include "platform/io/synchronize.h"

class QObject;

namespace platform {

// Runs the calls that workers hand over with Synchronize on Qt's user-interface thread:
// from its event loop (modal dialogs included) and, through WaitServing, while it waits
// for a worker.
class QtDispatcher : public Dispatcher {
public:
    // Installs the process's one Qt dispatcher unless a dispatcher is installed. Needs a
    // QApplication; any thread. Application::Instance calls it.
    static void Install();

    bool IsDispatchThread() const override;
    void Wake() override;

private:
    QtDispatcher();

    QObject* receiver_;
    // One wake-up event in the queue is enough: it runs every call waiting then.
    std::atomic<bool> wakePosted_{false};
};

}  // namespace platform
