#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/io/thread.h"
#include "signsoft/comm/comm_sign.h"
#include "signsoft/comm/file_transfer.h"
#include "signsoft/jobs/address_book.h"
#include "signsoft/jobs/job_window.h"

class TCommunication;

// The base of the send and maintenance jobs: a worker thread, created without running,
// that serves one sign or a target group over the program's one link and reports to the
// progress window through synchronised calls. The creator owns the job: it fills the job
// fields, hands the job to the window (SetWindow), starts it, runs the window and frees
// the job afterwards (which waits for the worker, serving its calls). The job's calls go
// through Synchronize, so the program (or test) installs a dispatcher: the Qt one with a
// user interface, platform::PlainDispatcher without.
class TSignJob {
public:
    TSignJob();
    virtual ~TSignJob();
    TSignJob(const TSignJob&) = delete;
    TSignJob& operator=(const TSignJob&) = delete;

    // The window the job reports to (null: none).
    void SetWindow(TJobWindow* window) { window_ = window; }
    TJobWindow* Window() const { return window_; }
    // The address book whose groups the job serves (the program's by default).
    TAddressBook* Book = &ProgramAddressBook();

    bool Start() { return thread_.Start(); }
    void Terminate() { thread_.Terminate(); }
    bool Terminated() const { return thread_.Terminated(); }
    bool Finished() const { return thread_.Finished(); }
    // True once the worker ended; on the user-interface thread its calls run meanwhile.
    bool WaitFor(std::chrono::milliseconds timeout) { return thread_.WaitFor(timeout); }

    // "Sign #%s, %s, %s"; just "Sign #%s" when name and group are both empty.
    static std::string FormatSignLine(const std::string& address, const std::string& name, const std::string& group);

    // The user's Cancel: stops this job's windowed transfer, ends the worker at its next
    // check and breaks the exchange on the link this job holds, never another job's. Any
    // thread.
    void Cancel();

    // Shown by the window.
    TJobDisplay Display() const;
    // The job let go of its window as one that ended well (every sign served).
    bool EndedWell() const { return endedWell_; }
    // Addresses of the signs that failed.
    std::vector<std::string> FailedSigns;

    // How the job waits (tests make it fast): by default the real time, cut short when
    // the job is terminated.
    std::function<void(int ms)> SleepHook;

protected:
    virtual void Execute() = 0;

    // Display fields (the transfer thread writes them too, hence the lock).
    void SetState(int state);
    void SetStatus(const std::string& text);
    void SetProgress(int64_t position, int64_t total);
    void SetSignLine(const std::string& line);
    int State() const;
    // Sends the display to the window unless the job was terminated.
    void Report();
    // Lets go of the window; with close the window closes as after success.
    void DetachWindow(bool close);
    // Raises "User break." when the job was terminated.
    void CheckTerminated() const;
    // Waits ms, cut short when the job is terminated.
    void Pause(int ms);
    // Waits ms even when terminated (guard times a modem needs).
    void PauseAlways(int ms);
    // Runs fn on the user-interface thread and waits for it.
    void OnMainThread(const std::function<void()>& fn);

    // The progress callback of the file transfer: copies into the display and reports.
    TTransferProgress TransferProgress();

    // A job's start: empties the error report and FailedSigns, and makes the report this
    // job's.
    void ClearFailures();
    // Adds the sign's line to the error report (while it is this job's), naming the sign as
    // the address book does, and its address to FailedSigns.
    void RecordFailure(const TCommSign& sign, const std::string& message);
    // The same for the sign of the communication settings, which has an address only.
    void RecordFailure(const std::string& address, const std::string& message);

    // Serves the first count signs in turn until the job is terminated: shows each sign's
    // line, reaches a modem entry through its call (entries that share a number are served
    // over one call; a call that does not connect skips its sign, recorded as its failure)
    // and runs serve. A call left open by the dialogue is hung up first, the job's own at
    // the end (also when serve raises).
    void ServeSigns(const TCommSignList& signs, int count, const std::function<void(const TCommSign&)>& serve);
    // The end of a job that served signs (count of them, of group): with failures the window
    // shows "Fail with signs: " and each failed sign, its sign line names the sign that
    // failed (or, when several did, how many of the group), and it stays open; without
    // failures it closes.
    void FinishJob(int count, const std::string& group);

    // The link of a session: the open modem link while a call is up, else a new link for
    // sign (the registry settings when null), taken when no other job holds the link.
    TCommunication& TakeLink(const TCommSign* sign);
    // Frees the link taken by TakeLink unless a modem call keeps it.
    void ReleaseLink();
    // Notes the link this job holds (null: none): its Cancel breaks it, and it reports its
    // repeats of unanswered frames to the job's status line.
    void HoldLink(TCommunication* link);

    // Dials the modem of a modem entry; true when connected. The modem's line (or the
    // failure) is recorded as the sign's failure when the call does not connect.
    bool DialSign(const TCommSign& sign);
    // Hangs up an open modem call and frees its link; never raises.
    void HangUp();
    // The address-book target group of the job; empty when there is none.
    std::string TargetGroup() const;

private:
    // The link's repeats of a frame the sign did not acknowledge, shown in the status line;
    // once the frame got through the status before them comes back.
    void ShowRetry(int attempt, int tries);
    // Runs Execute, then gives back what it may have left held when something escaped it:
    // the link (and a modem link's call back into this job), and the window, which is told
    // the failure and let go so that it offers Close.
    void Run();

    platform::Thread thread_;
    TJobWindow* window_ = nullptr;
    mutable std::mutex displayMutex_;
    TJobDisplay display_;
    bool tookLink_ = false;
    // The link this job holds (the one its Cancel breaks); null while it holds none.
    std::atomic<TCommunication*> heldLink_{nullptr};
    uint64_t errorTurn_ = 0;
    // The failed signs as the window's result line and sign line name them.
    std::vector<std::string> failedLabels_, failedLines_;
    bool detached_ = false;
    std::atomic<bool> endedWell_{false};
    bool retrying_ = false;
    std::string statusBeforeRetry_;
};

// The status line while the link sends a frame again: "The sign does not answer: trying
// again (2 of 60)...".
std::string RetryStatus(int attempt, int tries);

// The text of a failure as the job records it.
std::string FailureMessage(const std::exception& e);

// The address-book group the target signs name; empty when there is none (the sign of the
// communication settings).
std::string TargetGroupOf(const TAddressBook* book);
// The one sign a job that serves no more than one sign (the maintenance and read jobs)
// serves under a target group: the group's first entry. False without a target group or
// when the group holds no sign; group receives the group's name.
bool FirstSignOfTargetGroup(const TAddressBook& book, TCommSign& sign, std::string& group);
// For the dialogs of such jobs: which sign of the target group the job will reach, or
// empty when the target signs are no group.
std::string OneSignNotice(const TAddressBook& book);
