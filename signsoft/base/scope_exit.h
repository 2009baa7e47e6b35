#pragma once
#include <utility>

// Runs a release step when it goes out of scope, also while an exception unwinds the
// scope: busy flags, link holds and attached windows are given back however the work
// between ends. The step must not throw; a throw it makes anyway is swallowed, since it
// may run during unwinding.
template <class Release>
class TScopeExit {
public:
    explicit TScopeExit(Release release) : release_(std::move(release)) {}
    ~TScopeExit() {
        if (!active_) return;
        try {
            release_();
        } catch (...) {
        }
    }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

    // The step is no longer needed (it was done another way).
    void Dismiss() { active_ = false; }

private:
    Release release_;
    bool active_ = true;
};

// Sets a flag for the life of the scope and puts back the value it had.
class TFlagHold {
public:
    explicit TFlagHold(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~TFlagHold() { flag_ = before_; }
    TFlagHold(const TFlagHold&) = delete;
    TFlagHold& operator=(const TFlagHold&) = delete;

private:
    bool& flag_;
    bool before_;
};
