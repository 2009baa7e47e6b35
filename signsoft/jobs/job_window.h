#pragma once
#include <cstdint>
#include <string>

class TSignJob;

// What the progress window shows of a job: its state (0 connecting, 1 transferring,
// 2 ended, 3 modem dialogue), status text, progress and the line of the sign served.
struct TJobDisplay {
    int State = 0;
    std::string StatusText;
    int64_t Position = 0;
    int64_t Total = 0;
    std::string SignLine;
};

// The progress window as a job sees it: TProgressForm, or a recording stand-in in
// headless tests. Every call runs on the user-interface thread.
class TJobWindow {
public:
    virtual ~TJobWindow() = default;
    // The job's display update.
    virtual void ShowJob(const TJobDisplay& display) = 0;
    // The job lets go of the window (it no longer cancels that job); with close, the
    // window closes as a job that ended well (OK).
    virtual void DetachJob(TSignJob& job, bool close) = 0;
};
