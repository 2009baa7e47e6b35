#pragma once
// A wait of the program's (a link's read, a dialogue, a job) run so that a test learns how
// it ended, or that it was still waiting after a long while, without hanging itself.
// Header only.
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "signsoft/base/qvapp_exception.h"
#include "testsupport/timing.h"

namespace testsupport {

// How a wait ended: the code (-1: none or another exception) and the text of what it raised.
struct WaitOutcome {
    int code = -1;
    std::string message;
    bool held = false;  // still waiting at the bound (then ended by cancel)
};

// Runs wait on a thread of its own, as a job does. A wait still running after bound is
// ended by cancel and reported as held.
inline WaitOutcome RunBounded(const std::function<void()>& wait, const std::function<void()>& cancel,
                              std::chrono::milliseconds bound) {
    WaitOutcome outcome;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            wait();
        } catch (const EQvappException& e) {
            outcome.code = e.Code();
            outcome.message = e.what();
        } catch (const std::exception& e) {
            outcome.message = e.what();
        }
        done = true;
    });
    if (!WaitUntil([&] { return done.load(); }, static_cast<int>(bound.count()))) {
        outcome.held = true;
        cancel();
    }
    worker.join();
    return outcome;
}

}  // namespace testsupport
