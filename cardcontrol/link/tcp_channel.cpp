/*
 * Runs the TCP half of the link: Start launches a send thread for a CardLink owner and waits until
 * it reports that it runs, and Stop ends and joins it. The thread sleeps on the owner's request
 * table until a batch is pending in TCP mode. For each slot it then builds a CardFrame, connects,
 * sends, and waits in ReceiveReply, which feeds the socket's bytes to a TcpReplyAccumulator. stop_
 * asks the thread to end, started_ tells Start it is up, and exited_ marks that it has left.
 */
#include "cardcontrol/link/tcp_channel.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "cardcontrol/link/card_link.h"
#include "cardcontrol/link/card_status.h"
#include "cardcontrol/link/trace.h"
#include "cardcontrol/link/ui_pump.h"

namespace cardcontrol {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kTcpTries = 3;
constexpr int kTcpPollStepMs = 10;
constexpr auto kStartTimeout = milliseconds(5000);

}  // namespace

CTcpChannel::~CTcpChannel() { Stop(); }

bool CTcpChannel::Serving() const { return thread_ && thread_->Started() && !exited_.IsSet(); }

int CTcpChannel::Start(CardLink* owner) {
    // A thread already running is kept. Otherwise Stop joins and drops a thread that has exited
    // but was not yet joined.
    if (Serving()) return 1;
    Stop();
    owner_ = owner;
    stop_.Reset();
    started_.Reset();
    // exited_ stays set until the thread resets it, so Serving stays false if the thread never
    // runs.
    exited_.Set();
    Cancel().Clear();
    thread_ = std::make_unique<platform::Thread>([this](platform::Thread&) { TcpSendThread(); });
    if (!thread_->Start()) {
        Trace("TCP send thread - could not be started\n");
        thread_.reset();
        return 0;
    }
    // A thread that does not report within 5 seconds is stopped, and Start returns 0.
    if (!started_.Wait(kStartTimeout)) {
        Trace("TCP send thread - did not start in time\n");
        Stop();
        return 0;
    }
    return 1;
}

void CTcpChannel::Stop() {
    if (!thread_) return;
    stop_.Set();
    Cancel().Signal();
    // Wakes the thread if it waits on the table, whose predicate tests stop_ but which the socket
    // cancel does not reach.
    if (owner_) owner_->Table().WakeAll();
    // The thread's waits are all cancelled above or last one poll step.
    while (!thread_->WaitFor(milliseconds(kTcpPollStepMs))) PumpUiMessages();
    thread_.reset();
    Close();
    Cancel().Clear();
}

void CTcpChannel::TcpSendThread() {
    // Running before started: the opener may post a request the moment it is released.
    exited_.Reset();
    started_.Set();
    frame_ = std::make_unique<uint8_t[]>(kFrameBufferSize);
    reply_ = std::make_unique<uint8_t[]>(kTcpReplyBufferSize);
    received_ = std::make_unique<uint8_t[]>(kTcpReplyBufferSize);
    accumulator_ = std::make_unique<TcpReplyAccumulator>();
    Trace("TCP send thread - Thread started!\n");
    RequestSlotTable& table = owner_->Table();
    // Host and port are read once per thread start, so a changed address takes effect only after
    // Stop and Start.
    const std::string host = owner_->Host();
    const uint16_t port = owner_->Port();
    while (!stop_.IsSet()) {
        if (table.pending == 0 || owner_->TcpMode() != 1) {
            // Stop sets the stop event and then wakes the table's waiters.
            table.WaitForWork(RequestSlotTable::kIdleWait, [&] {
                return (table.pending != 0 && owner_->TcpMode() == 1) || stop_.IsSet();
            });
            continue;
        }
        int index = 0;
        while (index < table.slotCount) {
            if (stop_.IsSet() || table.cancel) break;
            RequestSlot& slot = table.slots[index];
            const size_t length = CardFrame::Build(frame_.get(), static_cast<uint8_t>(slot.address),
                                                   static_cast<uint8_t>(slot.command),
                                                   slot.requestData,
                                                   static_cast<size_t>(slot.requestLength));
            int result = kStatusFailed;
            for (int tries = 0; tries < kTcpTries; ++tries) {
                if (stop_.IsSet() || table.cancel) break;
                if (result == kStatusAck || result == kStatusData) break;
                std::string error;
                if (!Connect(host.c_str(), port, kConnectTimeoutSeconds, error)) {
                    Trace("TCP send thread - connecting to IP=%s,port=%d\r\n failed! %s\n",
                          host.c_str(), port, error.c_str());
                    // A failed connect waits 100 ms before the next try. A stop arriving during
                    // that wait ends the tries.
                    if (stop_.Wait(milliseconds(100))) break;
                    continue;
                }
                Trace("TCP send thread - connecting to IP=%s,port=%d\r\n OK!", host.c_str(), port);
                accumulator_->Clear();
                accumulator_->ExpectAddress(frame_[3]);
                // count_ is cleared so that a try which gets no reply leaves no old length behind.
                count_ = 0;
                const int sent = Send(frame_.get(), static_cast<int>(length), error);
                // A frame to address 0 ends the request as acknowledged right after Send, without
                // reading a reply.
                if (frame_[3] == 0) {
                    result = kStatusAck;  // broadcast: no reply is awaited
                    break;
                }
                if (sent == 1) {
                    Trace("TCP send thread - send to <%s:%d> successfully!", host.c_str(), port);
                    result = ReceiveReply();
                    // Any other outcome closes the connection, so the next try connects afresh.
                    if (result != kStatusAck && result != kStatusData) Close();
                } else {
                    Trace(sent < 0 ? "TCP send thread - send to <%s:%d> failed, reconnect...\n"
                                   : "TCP send thread - send to <%s:%d> ERROR\n",
                          host.c_str(), port);
                    Close();
                }
                // A reply of type 'e' ends the request at once.
                if (result == kStatusOverflowOrError) break;
            }
            slot.result = result;
            if (result == kStatusData) {
                std::memcpy(slot.replyData, reply_.get(), count_);
                slot.replyLength = static_cast<uint16_t>(count_);
                slot.replyFrame = replyFrame_;
            } else {
                slot.replyLength = 0;
            }
            // As on the serial side, any status but 0 or 1 ends the batch, and the later slots are
            // left unsent.
            if (result != kStatusData && result != kStatusAck) break;
            ++index;
        }
        table.FinishBatch(index >= table.slotCount);
    }
    Trace("TCP send thread - thread is exit!\n");
    frame_.reset();
    reply_.reset();
    received_.reset();
    accumulator_.reset();
    Trace("TCP send thread - Thread exited!\n");
    // Set last, after the buffers are freed, so Serving turns false only once the thread has fully
    // left its loop.
    exited_.Set();
}

int CTcpChannel::ReceiveReply() {
    const auto start = Clock::now();
    RequestSlotTable& table = owner_->Table();
    for (;;) {
        const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
        // Stop, cancel and the 9,000 ms reply time-out all give -1.
        if (stop_.IsSet() || table.cancel || elapsed >= kReplyTimeoutMs) return kStatusFailed;
        int count = 0;
        std::string error;
        if (!Receive(received_.get(), static_cast<int>(kTcpReplyBufferSize), count, error)) {
            Trace("TCP send thread - %s\n", error.c_str());
            return kStatusFailed;
        }
        if (count > 0) {
            accumulator_->Append(received_.get(), static_cast<size_t>(count));
            const int status = accumulator_->FindReplyFrame(reply_.get(), count_, &replyFrame_);
            if (status == kStatusIncomplete) continue;
            if (status == kStatusAck || status == kStatusData || status == kStatusOverflowOrError) {
                // A slot holds at most kFrameBufferSize reply bytes.
                if (status == kStatusData && count_ > kFrameBufferSize) return kStatusBadArgs;
                return status;
            }
            // Statuses 2 and 3, a frame with a wrong sum and a dropped oversized frame all become
            // -1, which makes the caller close the connection and try again.
            return kStatusFailed;
        }
        // Waits at most one 10 ms step and never past the time-out: at 8,995 ms elapsed it waits 5
        // ms.
        WaitReadable(static_cast<int>(std::min<long long>(kTcpPollStepMs, kReplyTimeoutMs - elapsed)));
    }
}

}  // namespace cardcontrol
