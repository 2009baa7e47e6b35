#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "cardcontrol/link/card_frame.h"

namespace cardcontrol {

constexpr int kRequestSlotCount = 32;

// One request of a batch and, once served, its reply.
struct RequestSlot {
    uint32_t address = 0;  // only the low byte goes on the wire; 0 = broadcast
    uint16_t command = 0;  // only the low byte goes on the wire
    uint8_t requestData[kFrameBufferSize] = {};
    int16_t requestLength = 0;
    uint8_t replyData[kFrameBufferSize] = {};  // written only when result is 1
    uint16_t replyLength = 0;
    int32_t result = 0;
    ReplyFrame replyFrame = ReplyFrame::kNone;  // the frame that brought the reply data
};

// The hand-over between the dispatch methods and the channel's worker. A method fills the
// slots and then sets pending; the worker serves the batch, writes results and replies,
// and clears pending. The flags are atomics; the mutex and condition variable let either
// side wake the other at once instead of polling, and make "end of batch" (all-done,
// pending, cancel) one step that a cancel cannot slip into.
class RequestSlotTable {
public:
    // The longest an idle worker sleeps: a post, a stop or a channel change wakes it at
    // once, so the time-out only bounds a wait that nobody ends.
    static constexpr std::chrono::milliseconds kIdleWait{1000};

    std::atomic<int32_t> pending{0};
    std::atomic<int32_t> workerRunning{0};
    std::atomic<int32_t> allDone{0};
    std::atomic<int32_t> cancel{0};
    int16_t slotCount = 0;
    RequestSlot slots[kRequestSlotCount];

    // Dispatch side: marks the filled batch pending and wakes the worker.
    void Post();
    // Dispatch side: true once pending is clear, waiting at most timeout.
    bool WaitDone(std::chrono::milliseconds timeout);
    // Sets the cancel flag when a batch is pending; true when it did.
    bool RequestCancel();
    // Worker side: waits until ready() holds or timeout passes. ready() is tested under the
    // table's lock, so a flag changed before a Post or WakeAll is never missed: an idle
    // worker sleeps until it is woken instead of polling.
    template <class Ready>
    void WaitForWork(std::chrono::milliseconds timeout, Ready ready) {
        std::unique_lock lock(mutex_);
        ++workerWaits_;
        changed_.wait_for(lock, timeout, ready);
    }
    // How often a worker waited for work (each wait, however it ended).
    uint64_t WorkerWaits() const { return workerWaits_; }
    // Worker side: ends the batch (all-done, then pending and cancel cleared) and wakes
    // the waiting method.
    void FinishBatch(bool allServed);
    // Channel changes drop a pending batch that nobody will serve.
    void ClearPending();
    // Wakes every waiter (a flag changed outside the calls above).
    void WakeAll();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<uint64_t> workerWaits_{0};
};

}  // namespace cardcontrol
