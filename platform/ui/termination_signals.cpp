#include "platform/ui/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <cerrno>
#include <iterator>
#include <stdexcept>

#include "platform/core/file_lock.h"

namespace platform {

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr size_t kSignalCount = std::size(kTerminationSignals);

int g_signalPipe[2] = {-1, -1};
struct sigaction g_previous[kSignalCount];
// Which signals this program took: one ignored at start (nohup, a background job) stays ignored.
bool g_taken[kSignalCount] = {};

extern "C" void WriteTerminationSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A file lock the user-interface thread waits for must not hold the message loop back.
    platform::CancelFileLockWaits();
    // Nothing else is safe here; a full pipe already holds a signal to act on.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
    errno = saved;
}

void RestoreDefaultActions() {
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i)
        if (g_taken[i]) ::signal(kTerminationSignals[i], SIG_DFL);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int signal)> onSignal) : onSignal_(std::move(onSignal)) {
    if (g_signalPipe[0] >= 0) throw std::logic_error("TerminationSignals: one at a time");
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("TerminationSignals: no pipe");
    notifier_ = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Take(); });
    struct sigaction action = {};
    action.sa_handler = WriteTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i) {
        ::sigaction(kTerminationSignals[i], nullptr, &g_previous[i]);
        // A signal the starter asked us to ignore (nohup, a service manager) stays ignored.
        g_taken[i] = g_previous[i].sa_handler != SIG_IGN;
        if (g_taken[i]) ::sigaction(kTerminationSignals[i], &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i) {
        if (g_taken[i]) ::sigaction(kTerminationSignals[i], &g_previous[i], nullptr);
        g_taken[i] = false;
    }
    notifier_.reset();
    for (int& fd : g_signalPipe) {
        ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::Take() {
    unsigned char number = 0;
    if (::read(g_signalPipe[0], &number, 1) != 1) return;
    RestoreDefaultActions();
    notifier_->setEnabled(false);
    if (onSignal_) onSignal_(number);
}

void EndAllMessageLoops(int exitCode) {
    // The loops are told to end before the windows are rejected: a window that asks something
    // as it closes (an entry being added) then gets no answer, its question returning at once
    // as Cancel, instead of waiting for a user who is gone.
    QCoreApplication::exit(exitCode);
    // Each rejection may uncover the modal window below it; a window that refuses to close
    // is left to the loops' end.
    for (int i = 0; i < 32; ++i) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) break;
        dialog->reject();
        if (dialog->isVisible()) break;
    }
}

}  // namespace platform
