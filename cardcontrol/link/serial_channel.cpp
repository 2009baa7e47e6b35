/*
 * Runs the serial half of the link: Open starts a worker thread and Close stops it. The worker
 * serves each batch posted in the request table while the owner's TCP flag is clear. For each slot
 * in order it builds a CardFrame, hands it to Exchange, stores the status and any reply data in
 * the slot, and ends the batch through FinishBatch. Exchange writes the frame up to three times
 * and feeds the port's bytes to a reply accumulator until it reports a non-negative status or the
 * serial command time-out passes.
 */
#include "cardcontrol/link/serial_channel.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "cardcontrol/link/card_frame.h"
#include "cardcontrol/link/card_status.h"
#include "cardcontrol/link/module_state.h"
#include "cardcontrol/link/request_slot_table.h"
#include "cardcontrol/link/trace.h"
#include "cardcontrol/link/ui_pump.h"
#include "platform/io/io_error.h"

namespace cardcontrol {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kTries = 3;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kPollStepMs = 10;

long long ElapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - since).count();
}

}  // namespace

SerialChannel::SerialChannel(RequestSlotTable& table, const std::atomic<int32_t>& tcpMode)
    : table_(table), tcpMode_(tcpMode) {}

SerialChannel::~SerialChannel() { Close(); }

bool SerialChannel::Open(const std::string& device, int bps) {
    Close();
    try {
        port_.Open(device, bps);
    } catch (const platform::EIoError& e) {
        Trace("StartCom: %s\n", e.what());
        return false;
    }
    // Set before the thread starts, or Run's loop would end at once.
    table_.workerRunning = 1;
    worker_ = std::make_unique<platform::Thread>([this](platform::Thread&) { Run(); });
    if (!worker_->Start()) {
        Trace("StartCom: the serial worker thread could not be started\n");
        table_.workerRunning = 0;
        worker_.reset();
        port_.Close();
        return false;
    }
    return true;
}

void SerialChannel::Close() {
    if (!port_.IsOpen()) return;
    // Clearing workerRunning, waking the table and cancelling the port's waits together make every
    // loop of Run and Exchange see the stop.
    table_.workerRunning = 0;
    table_.WakeAll();
    port_.Cancel().Signal();
    if (worker_) {
        // Every wait of the worker is a short poll step or cancelled above, so it ends
        // promptly; the host is kept alive meanwhile.
        while (!worker_->WaitFor(milliseconds(kPollStepMs))) PumpUiMessages();
        worker_.reset();
    }
    port_.Close();
}

bool SerialChannel::Serving() const { return worker_ && worker_->Started() && !worker_->Finished(); }

void SerialChannel::Run() {
    std::vector<uint8_t> frame(kFrameBufferSize);
    std::vector<uint8_t> reply(kFrameBufferSize);
    while (table_.workerRunning) {
        if (table_.pending == 0 || tcpMode_ != 0) {
            table_.WaitForWork(RequestSlotTable::kIdleWait, [this] {
                return (table_.pending != 0 && tcpMode_ == 0) || table_.workerRunning == 0;
            });
            continue;
        }
        int index = 0;
        while (index < table_.slotCount && table_.workerRunning && !table_.cancel) {
            RequestSlot& slot = table_.slots[index];
            const size_t length = CardFrame::Build(frame.data(), static_cast<uint8_t>(slot.address),
                                                   static_cast<uint8_t>(slot.command),
                                                   slot.requestData,
                                                   static_cast<size_t>(slot.requestLength));
            uint16_t replyLength = 0;
            const int result = Exchange(frame.data(), length, reply.data(), replyLength);
            slot.result = result;
            if (result == kStatusData) {
                std::copy(reply.begin(), reply.begin() + replyLength, slot.replyData);
                slot.replyLength = replyLength;
                slot.replyFrame = ReplyFrame::kCard;
            } else {
                slot.replyLength = 0;
            }
            // Any status other than 0 or 1 ends the batch, and the later slots are not sent.
            if (result != kStatusData && result != kStatusAck) break;
            ++index;
        }
        // The batch counts as all served only when every slot got 0 or 1. A cancel or stop cuts it
        // short, while an empty batch counts as served.
        table_.FinishBatch(index >= table_.slotCount);
    }
}

void SerialChannel::DiscardStaleReplies() { port_.Purge(true, false); }

int SerialChannel::Exchange(const uint8_t* frame, size_t frameLength, uint8_t* reply,
                            uint16_t& replyLength) {
    DiscardStaleReplies();
    auto accumulator = std::make_unique<SerialReplyAccumulator>();
    // Byte 3 of the frame is the card address. The accumulator checks replies against it, and it
    // is 0 for a broadcast.
    accumulator->ExpectAddress(frame[3]);
    std::vector<uint8_t> received;
    int result = kStatusFailed;
    for (int tries = 0; tries < kTries; ++tries) {
        if (!table_.workerRunning || table_.cancel) break;
        // result here is the last try's status, so a try that got 0 or 1 ends the retries.
        if (result == kStatusAck || result == kStatusData) break;
        accumulator->Clear();
        const auto start = Clock::now();
        try {
            port_.Write(frame, frameLength, kWriteTimeoutMs);
        } catch (const platform::EIoError& e) {
            Trace("Serial write failed: %s\n", e.what());
            // A failed write still uses up one of the three tries.
            continue;
        }
        if (frame[3] == 0) return kStatusAck;  // broadcast: no reply is awaited
        // Each try reads the card's answer to its own frame: a card that refused a frame
        // (type 'R' or another type) and takes it when it comes again has taken it.
        result = kStatusFailed;
        // With the default of 10 seconds, each try reads for up to 10,000 ms, so a card that never
        // answers holds the worker about 30 seconds.
        while (ElapsedMs(start) < ModuleState::SerialCmdTimeout() * 1000LL) {
            // A status of 2 or 3 is non-negative and ends the read, so the frame is written again
            // on the next try. Negative statuses keep the read going.
            if (!table_.workerRunning || table_.cancel || result >= 0) break;
            try {
                const size_t waiting = port_.BytesWaiting();
                if (waiting > 0) {
                    received.resize(waiting);
                    const size_t n = port_.ReadAvailable(received.data(), waiting);
                    if (n > 0) result = accumulator->Accumulate(received.data(), n, reply, replyLength);
                } else if (port_.WaitReadable(kPollStepMs) && port_.BytesWaiting() == 0) {
                    // Readable without data: the line hung up; do not spin on it.
                    std::this_thread::sleep_for(milliseconds(kPollStepMs));
                }
            } catch (const platform::ECancelled&) {
                // Close signals the port's cancel after clearing workerRunning, so the outer loop
                // then stops too.
                break;
            } catch (const platform::EIoError& e) {
                Trace("Serial read failed: %s\n", e.what());
                std::this_thread::sleep_for(milliseconds(kPollStepMs));
            }
        }
    }
    return result;
}

}  // namespace cardcontrol
