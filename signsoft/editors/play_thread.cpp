/*
 * Plays a GIF on a worker thread. Execute decodes the file, then loops: it draws each frame into
 * the shared bitmap via Synchronize, waits the frame's delay in WaitFrameTime, and disposes the
 * frame before moving on. Resume, Suspend and Terminate change paused_ and terminated_ under
 * mutex_; Resume and Terminate also notify changed_, which WaitFrameTime waits on through the
 * injected clock.
 */
#include "signsoft/editors/play_thread.h"

#include <QWidget>

#include "platform/io/synchronize.h"
#include "signsoft/pictures/gif89a.h"

namespace {

class SteadyPlayClock : public TPlayClock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
    void WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, TimePoint deadline) override {
        // wait_until may wake spuriously; WaitFrameTime loops and checks its conditions again.
        changed.wait_until(lock, deadline);
    }
};

// A frame without a delay of its own shows for a second.
constexpr int kDefaultDelayMs = 1000;

}  // namespace

TPlayClock& TPlayClock::System() {
    static SteadyPlayClock clock;
    return clock;
}

TPlayThread::TPlayThread(std::string fileName, platform::COLORREF background, platform::Bitmap& bitmap,
                         QWidget* control, TPlayClock& clock)
    : fileName_(std::move(fileName)),
      background_(background),
      bitmap_(bitmap),
      control_(control),
      clock_(clock),
      thread_([this](platform::Thread& self) { Execute(self); }) {}

TPlayThread::~TPlayThread() { Terminate(); }  // thread_, the last member, goes first and waits

void TPlayThread::Resume() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    changed_.notify_all();
    // The first Resume starts the thread; later calls only lift a pause.
    if (!thread_.Started()) thread_.Start();
}

void TPlayThread::Suspend() {
    // There is no notify, so a pause set during a frame wait takes hold when that wait reaches its
    // deadline.
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void TPlayThread::Terminate() {
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
    }
    changed_.notify_all();
    thread_.Terminate();
}

bool TPlayThread::WaitFor(std::chrono::milliseconds timeout) { return thread_.WaitFor(timeout); }

bool TPlayThread::WaitFrameTime(int ms) {
    std::unique_lock lock(mutex_);
    // For example, with a 100 ms delay at time T the deadline is T+100. If the player is paused at
    // T+50 and resumed at T+500, the loop ends at once because the deadline has already passed.
    const TPlayClock::TimePoint deadline = clock_.Now() + std::chrono::milliseconds(ms);
    while (!terminated_ && (paused_ || clock_.Now() < deadline)) {
        // A pause lasts until Resume or Terminate notifies.
        clock_.WaitUntil(changed_, lock, paused_ ? clock_.Now() + std::chrono::hours(24) : deadline);
    }
    return !terminated_;
}

void TPlayThread::Execute(platform::Thread&) {
    int frame = 0;
    try {
        TGif89a gif;
        gif.FrameDataInMemory = true;
        // An unreadable file or one with no frames skips the loop, so frameIndex_ stays 0.
        if (gif.LoadFromFile(fileName_) && gif.FrameCount() > 0) {
            gif.BackgroundColor = background_;
            platform::Synchronize([&] { bitmap_.Fill(background_); });
            for (;;) {
                platform::Synchronize([&] {
                    gif.DrawFrame(frame, bitmap_);
                    if (control_) control_->update();
                });
                const int delay = gif.GetDelay(frame);
                // A delay of 0 or less falls back to one second. A false return from WaitFrameTime
                // means Terminate was called.
                if (!WaitFrameTime(delay > 0 ? delay : kDefaultDelayMs)) break;
                platform::Synchronize([&] { gif.DisposeFrame(frame, bitmap_); });
                // The frame index wraps around; with 3 frames, frame 2 is followed by frame 0.
                frame = (frame + 1) % gif.FrameCount();
            }
        }
    } catch (...) {
        // A broken file or a vanished user-interface thread ends the player quietly.
    }
    // Written on the worker thread as it ends; FrameIndex is meant to be read after WaitFor.
    frameIndex_ = frame;
}
