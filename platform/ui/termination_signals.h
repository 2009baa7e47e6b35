#pragma once
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

// Turns SIGTERM, SIGHUP and SIGINT (a desktop's logout, a closed terminal, Ctrl+C in the
// terminal) into a call on the user-interface thread, so that a program can end as it does
// normally instead of dying with its temporary files left behind. The handler only ends the
// file-lock waits under way and keeps new ones from starting (CancelFileLockWaits), and
// writes the signal's number into a pipe that the message loop watches. Once a signal was
// taken, its default action is back: a second one ends a program that does not manage to end
// by itself. A signal that was ignored when the object was made (nohup, a background job's
// SIGINT) is left ignored.
class TerminationSignals {
public:
    // One instance at a time; made on the user-interface thread once the application exists.
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    // Puts the previous handlers back.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void Take();

    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Ends every message loop of the user-interface thread, also the nested loops of modal
// windows, with exitCode. The modal windows open now are rejected first (a question with a
// Cancel button is answered Cancel, a Yes/No question No), so that the code waiting on
// them goes its way without acting on a choice nobody made; a modal window started later,
// also one that a window being rejected starts to ask something, returns at once.
void EndAllMessageLoops(int exitCode);

}  // namespace platform
