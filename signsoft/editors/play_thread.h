#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/io/thread.h"

class QWidget;

// The time the animation player waits by; tests put in a clock they move by hand.
class TPlayClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~TPlayClock() = default;
    virtual TimePoint Now() const = 0;
    // Waits, with lock held on entry and exit, until changed is notified or the clock
    // reaches deadline. May return early; the caller checks again.
    virtual void WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                           TimePoint deadline) = 0;

    // Real time.
    static TPlayClock& System();
};

// Plays an animated GIF into a picture bitmap, frame after frame, looping for ever. It
// reads the file into its own decoder; it touches the bitmap and repaints the control
// only inside Synchronize. Created not running: Resume starts it and lifts a pause,
// Suspend pauses it before its next frame.
class TPlayThread {
public:
    TPlayThread(std::string fileName, platform::COLORREF background, platform::Bitmap& bitmap, QWidget* control,
                TPlayClock& clock = TPlayClock::System());
    // Terminates the player and waits for it.
    ~TPlayThread();
    TPlayThread(const TPlayThread&) = delete;
    TPlayThread& operator=(const TPlayThread&) = delete;

    void Resume();
    void Suspend();
    // Asks the player to end; it wakes from a pause or a wait at once.
    void Terminate();
    // True when the player ended within the time-out. On the user-interface thread it
    // runs the player's pending draws meanwhile.
    bool WaitFor(std::chrono::milliseconds timeout);
    // The frame the player stopped at (after WaitFor).
    int FrameIndex() const { return frameIndex_; }

private:
    void Execute(platform::Thread& self);
    // Waits until ms milliseconds have passed and no pause holds; false when terminated.
    bool WaitFrameTime(int ms);

    const std::string fileName_;
    const platform::COLORREF background_;
    platform::Bitmap& bitmap_;
    QWidget* control_;
    TPlayClock& clock_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool paused_ = false;
    bool terminated_ = false;
    int frameIndex_ = 0;
    platform::Thread thread_;
};
