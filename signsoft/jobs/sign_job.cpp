/*
 * Runs a sign job's work on its own thread and gives back what the job holds at the end: the link
 * it took, the modem call it placed and the window it reports to. The display fields sit behind
 * one mutex because the worker and the transfer's progress callback both write them; Report copies
 * them and hands the copy to the window on the user-interface thread. Failures go per sign into
 * the shared error list and three parallel lists, which FinishJob turns into the window's result.
 * ServeSigns walks a sign list and places or reuses modem calls, while TakeLink, ReleaseLink and
 * HoldLink track the link that Cancel breaks.
 */
#include "signsoft/jobs/sign_job.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/io/synchronize.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/base/qvapp_exception.h"
#include "signsoft/comm/active_link.h"
#include "signsoft/comm/adv_comm_thread.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/comm/transports.h"
#include "signsoft/jobs/modem_dialer.h"
#include "signsoft/jobs/sign_error_list.h"

// The worker's body is Run, which wraps the subclass's Execute.
TSignJob::TSignJob() : thread_([this](platform::Thread&) { Run(); }) {}

void TSignJob::Run() {
    // Nothing escapes a worker: a job records its failures, and a window that is gone
    // cannot be told anything more.
    std::string escaped;
    try {
        Execute();
    } catch (const std::exception& e) {
        escaped = FailureMessage(e);
    } catch (...) {
        escaped = "The job ended with an unexpected error.";
    }
    // Clears the held link's OnRetry callback into this job first; ReleaseLink then frees a link
    // this job took, unless a modem call keeps it.
    try {
        HoldLink(nullptr);
        ReleaseLink();
    } catch (...) {
    }
    // A job that already let go of its window (FinishJob does so), or never had one, reports
    // nothing more.
    if (detached_ || !window_) return;
    try {
        // Only an escaped failure sets state 2 and its text; a job that ended normally keeps its
        // last display.
        if (!escaped.empty()) {
            SetState(2);
            SetStatus(escaped);
            Report();
        }
    } catch (...) {
    }
    try {
        DetachWindow(false);
    } catch (...) {
    }
}

TSignJob::~TSignJob() = default;

void TSignJob::Cancel() {
    // Terminated first: a link taken from now on is broken by the job itself (HoldLink).
    thread_.Terminate();
    // heldLink_ is atomic, so any thread reads it without the display lock; a job holding no link
    // has only its thread terminated.
    if (TCommunication* link = heldLink_.load()) {
        AdvComm().Cancel(link);
        ActiveCommunication.UserBreak(link);
    }
}

void TSignJob::HoldLink(TCommunication* link) {
    // A modem link outlives the job: it must not call back into it.
    if (TCommunication* before = heldLink_.load(); before && before != link) before->OnRetry = nullptr;
    heldLink_ = link;
    if (!link) return;
    {
        std::lock_guard lock(displayMutex_);
        // A new link starts with no retry shown, so ShowRetry's first attempt saves the status
        // afresh.
        retrying_ = false;
    }
    // Cleared again when the job holds another link or none (the step above), so a modem link that
    // outlives the job calls nothing in it.
    link->OnRetry = [this](int attempt, int tries) { ShowRetry(attempt, tries); };
    // A cancel that came before the link was known here still reaches it.
    if (Terminated()) link->UserBreak();
}

// A copy taken under the lock, so the window never reads fields the worker is writing.
TJobDisplay TSignJob::Display() const {
    std::lock_guard lock(displayMutex_);
    return display_;
}

void TSignJob::SetState(int state) {
    std::lock_guard lock(displayMutex_);
    display_.State = state;
}

void TSignJob::SetStatus(const std::string& text) {
    std::lock_guard lock(displayMutex_);
    display_.StatusText = text;
}

void TSignJob::SetProgress(int64_t position, int64_t total) {
    std::lock_guard lock(displayMutex_);
    display_.Position = position;
    display_.Total = total;
}

void TSignJob::SetSignLine(const std::string& line) {
    std::lock_guard lock(displayMutex_);
    display_.SignLine = line;
}

int TSignJob::State() const {
    std::lock_guard lock(displayMutex_);
    return display_.State;
}

void TSignJob::OnMainThread(const std::function<void()>& fn) { platform::Synchronize(fn); }

// The snapshot is taken before switching threads; the lambda's references stay valid because
// OnMainThread waits for it.
void TSignJob::Report() {
    if (Terminated() || !window_) return;
    const TJobDisplay display = Display();
    OnMainThread([&] {
        // A cancelled job no longer shows anything.
        if (!Terminated()) window_->ShowJob(display);
    });
}

// Without a window only endedWell_ is set and detached_ stays false; with one, detached_ then
// stops Run from reporting again.
void TSignJob::DetachWindow(bool close) {
    if (!window_) {
        endedWell_ = close;
        return;
    }
    OnMainThread([&] { window_->DetachJob(*this, close); });
    detached_ = true;
    endedWell_ = close;
}

void TSignJob::CheckTerminated() const {
    if (Terminated()) throw EQvappException(qeUserBreak);
}

// Polls every 5 ms, so a cancel ends the wait within about that time; a SleepHook replaces the
// whole wait.
void TSignJob::Pause(int ms) {
    if (SleepHook) {
        SleepHook(ms);
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Terminated() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TSignJob::PauseAlways(int ms) {
    if (SleepHook)
        SleepHook(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// All four fields change under one lock, so the window never sees one step's state with another's
// total. Report runs after the lock is released, because Display takes the same non-recursive
// mutex.
TTransferProgress TSignJob::TransferProgress() {
    return [this](int state, const std::string& text, int64_t total, int64_t done) {
        {
            std::lock_guard lock(displayMutex_);
            display_.State = state;
            // Command files carry no text: the job's own status stays.
            if (!text.empty()) display_.StatusText = text;
            display_.Total = total;
            display_.Position = done;
        }
        Report();
    };
}

// "12", "Front", "North" gives "Sign #12, Front, North"; with name and group empty, "Sign #12". A
// name that is empty beside a group gives "Sign #12, , North".
std::string TSignJob::FormatSignLine(const std::string& address, const std::string& name, const std::string& group) {
    // The sign of the communication settings has neither: no empty fields trail its number.
    if (name.empty() && group.empty()) return "Sign #" + address;
    return "Sign #" + address + ", " + name + ", " + group;
}

void TSignJob::ClearFailures() {
    // The turn Clear returns is kept and passed to every Add, tying later lines to this job's
    // report.
    errorTurn_ = SignErrorList.Clear();
    FailedSigns.clear();
    failedLabels_.clear();
    failedLines_.clear();
}

void TSignJob::RecordFailure(const TCommSign& sign, const std::string& message) {
    const std::string label = SignLabel(sign.Address, sign.Name);
    SignErrorList.Add(SignErrorLine(label, message), errorTurn_);
    // The three lists grow together, one entry per failure, so failedLines_.size() counts
    // failures; a sign that fails twice counts twice.
    FailedSigns.push_back(sign.Address);
    failedLabels_.push_back(label);
    failedLines_.push_back(FormatSignLine(sign.Address, sign.Name, sign.Group));
}

void TSignJob::RecordFailure(const std::string& address, const std::string& message) {
    TCommSign sign;
    sign.Address = address;
    RecordFailure(sign, message);
}

void TSignJob::ServeSigns(const TCommSignList& signs, int count,
                          const std::function<void(const TCommSign&)>& serve) {
    if (ModemConnected) HangUp();
    // The job's own call goes with the job, however serve ends.
    TScopeExit hangUp([this] {
        if (ModemConnected) HangUp();
    });
    std::string lastNumber;
    // Stops at count, at the list's end or on termination, so a count larger than the list is
    // harmless.
    for (int i = 0; i < count && i < signs.Count() && !Terminated(); ++i) {
        const TCommSign& sign = signs.Items(i);
        SetSignLine(FormatSignLine(sign.Address, sign.Name, sign.Group));
        Report();
        if (sign.IsModem()) {
            // Entries that share a number are served over one call.
            if (sign.Para3 != lastNumber || !ModemConnected) {
                if (ModemConnected) HangUp();
                lastNumber = sign.Para3;
                // DialSign has already recorded this sign's failure.
                if (!DialSign(sign)) continue;
            }
            if (TCommunication* link = ActiveCommunication.Get()) {
                try {
                    // An address that is no number leaves the link's address as it was.
                    link->Address = std::stoi(sign.Address);
                } catch (const std::exception&) {
                }
            }
        } else if (ModemConnected) {
            // A non-modem entry after a modem one hangs up, so that the link is free for TakeLink.
            HangUp();
        }
        serve(sign);
    }
}

void TSignJob::FinishJob(int count, const std::string& group) {
    if (FailedSigns.empty()) {
        DetachWindow(true);
        return;
    }
    SetState(2);
    std::string failed;
    // The labels are joined with a trailing comma each: "A,B,".
    for (const std::string& label : failedLabels_) failed += label + ",";
    SetStatus(failed);
    // The line of the last sign served may name one that succeeded.
    if (failedLines_.size() == 1)
        SetSignLine(failedLines_.front());
    else if (count > 1)
        SetSignLine("Group " + group + ": " + std::to_string(failedLines_.size()) + " of " + std::to_string(count) +
                    " signs failed");
    Report();
    DetachWindow(false);
}

std::string RetryStatus(int attempt, int tries) {
    return "The sign does not answer: trying again (" + std::to_string(attempt) + " of " + std::to_string(tries) +
           ")...";
}

void TSignJob::ShowRetry(int attempt, int tries) {
    {
        std::lock_guard lock(displayMutex_);
        // Attempt 0 means the frame got through: the saved status comes back, but only after a
        // retry was shown.
        if (attempt == 0) {
            if (!retrying_) return;
            retrying_ = false;
            display_.StatusText = statusBeforeRetry_;
        } else {
            // Only the first retry saves the status, so "Sending" survives attempts 1, 2 and 3 and
            // returns at attempt 0.
            if (!retrying_) statusBeforeRetry_ = display_.StatusText;
            retrying_ = true;
            display_.StatusText = RetryStatus(attempt, tries);
        }
    }
    Report();
}

TCommunication& TSignJob::TakeLink(const TCommSign* sign) {
    TCommunication* taken = nullptr;
    // A modem call's link is reused without setting tookLink_, so ReleaseLink leaves it for the
    // call.
    if (ModemConnected) {
        taken = ActiveCommunication.Get();
        if (!taken) throw platform::Exception("The modem connection is gone.");
    } else {
        // Built first, so that a bad entry fails without waiting for the link.
        std::unique_ptr<TCommunication> link = CreateCommunication(sign);
        // Take waits while another job holds the link and gives up once this job is terminated;
        // tookLink_ tells ReleaseLink to free it.
        taken = ActiveCommunication.Take(std::move(link), [this] { return Terminated(); });
        tookLink_ = true;
    }
    HoldLink(taken);
    return *taken;
}

void TSignJob::ReleaseLink() {
    HoldLink(nullptr);
    // Frees only a link this job took and no modem call keeps; tookLink_ is cleared first, so a
    // second call frees nothing.
    if (!tookLink_ || ModemConnected) return;
    tookLink_ = false;
    ActiveCommunication.Free();
}

bool TSignJob::DialSign(const TCommSign& sign) {
    std::string line;
    bool took = false;
    // A dial that does not connect gives the link back, however it ends.
    TScopeExit release([&] {
        if (ModemConnected) return;
        HoldLink(nullptr);
        if (took) ActiveCommunication.Free();
    });
    try {
        // A baud rate that is no number falls back to 9600.
        const int baud = [&] {
            try {
                return std::stoi(sign.Para2);
            } catch (const std::exception&) {
                return 9600;
            }
        }();
        auto serial = std::make_unique<TSerialComms>(sign.Para1, baud);
        try {
            serial->Address = std::stoi(sign.Address);
        } catch (const std::exception&) {
        }
        // Another job's link is waited for, never freed under it.
        TCommunication* link = ActiveCommunication.Take(std::move(serial), [this] { return Terminated(); });
        took = true;
        HoldLink(link);
        try {
            link->Open(false);
        } catch (const EQvappException& e) {
            // A user break passes through unchanged so the cancel stays visible; any other open
            // error becomes "Can not open COM1." for that port.
            if (e.Code() == qeUserBreak) throw;
            throw platform::Exception("Can not open " + sign.Para1 + ".");
        } catch (const std::exception&) {
            throw platform::Exception("Can not open " + sign.Para1 + ".");
        }
        link->SetTimeout(DefaultTimeout);
        SetState(3);
        line = ModemDial(
            *link, sign.Para3,
            [this](const std::string& text) {
                SetStatus(text);
                Report();
            },
            [this] { return Terminated(); });
    } catch (const std::exception& e) {
        // Any failure's text becomes the line recorded for the sign.
        line = FailureMessage(e);
    }
    // Success is read from ModemConnected, not from what ModemDial returns.
    if (ModemConnected) return true;
    RecordFailure(sign, line);
    return false;
}

void TSignJob::HangUp() {
    // Hang-up errors are swallowed; PauseAlways keeps the modem's guard times even after a cancel.
    try {
        if (TCommunication* link = ActiveCommunication.Get()) {
            SetState(3);
            ModemHangUp(
                *link,
                [this](const std::string& text) {
                    SetStatus(text);
                    Report();
                },
                [this](int ms) { PauseAlways(ms); });
        }
    } catch (const std::exception&) {
    }
    // Reset and freed even when the hang-up failed, so the next dial starts clean.
    ModemConnected = false;
    tookLink_ = false;
    HoldLink(nullptr);
    ActiveCommunication.Free();
}

std::string TSignJob::TargetGroup() const { return TargetGroupOf(Book); }

std::string TargetGroupOf(const TAddressBook* book) {
    // A null book has no groups, so the target group is empty.
    return GetTargetGroup([book](const std::string& group) { return book && book->GroupExists(group); });
}

bool FirstSignOfTargetGroup(const TAddressBook& book, TCommSign& sign, std::string& group) {
    group = TargetGroupOf(&book);
    // group keeps the group's name even when it holds no sign and the result is false.
    if (group.empty()) return false;
    TCommSignList signs;
    book.GetSigns(group, signs);
    if (signs.Count() == 0) return false;
    sign = signs.Items(0);
    return true;
}

std::string OneSignNotice(const TAddressBook& book) {
    TCommSign sign;
    std::string group;
    if (!FirstSignOfTargetGroup(book, sign, group)) return {};
    // For example: This goes to one sign only, the first of the target signs "North": Sign #12,
    // Front, North.
    return "This goes to one sign only, the first of the target signs \"" + group +
           "\": " + TSignJob::FormatSignLine(sign.Address, sign.Name, sign.Group) + ".";
}

// The text the exception's what() returns, unchanged.
std::string FailureMessage(const std::exception& e) { return e.what(); }
