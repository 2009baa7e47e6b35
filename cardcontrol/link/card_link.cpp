#include "cardcontrol/link/card_link.h"

#include <cstring>
#include <exception>

#include "cardcontrol/link/card_status.h"
#include "cardcontrol/link/module_state.h"
#include "cardcontrol/link/trace.h"
#include "cardcontrol/link/ui_pump.h"
#include "platform/io/serial_port_names.h"

namespace cardcontrol {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr auto kPumpStep = milliseconds(10);
// After the deadline the worker is asked to cancel and given this long to let go.
constexpr auto kCancelGrace = milliseconds(2000);

}  // namespace

CardLink::CardLink()
    : table_(std::make_unique<RequestSlotTable>()), serial_(*table_, tcpMode_) {}

CardLink::~CardLink() {
    serial_.Close();
    tcp_.Stop();
}

void CardLink::ClearChannelFlags() {
    ModuleState::ReleaseBusy();
    table_->ClearPending();
}

int16_t CardLink::StartCom(int16_t comport, int32_t bps) {
    return StartComDevice(platform::SerialPortDevice(comport), bps);
}

int16_t CardLink::StartComDevice(const std::string& device, int32_t bps) {
    StopCom();
    UnsetIPAddress();
    ClearChannelFlags();
    tcpMode_ = 0;
    return serial_.Open(device, bps) ? 1 : 0;
}

void CardLink::StopCom() { serial_.Close(); }

int16_t CardLink::SetIPAddress(const char* host, uint16_t port) {
    StopCom();
    UnsetIPAddress();
    // The host must fit the 32-byte field with its NUL; a cut name would reach another host.
    if (!host || !*host || port == 0 || strnlen(host, kHostFieldSize) >= kHostFieldSize) return 0;
    std::strcpy(host_, host);
    port_ = port;
    ClearChannelFlags();
    tcpMode_ = 1;
    if (!tcp_.Start(this)) {
        std::memset(host_, 0, sizeof host_);
        port_ = 0;
        return 0;
    }
    return 1;
}

int16_t CardLink::UnsetIPAddress() {
    tcp_.Stop();
    std::memset(host_, 0, sizeof host_);
    port_ = 0;
    return 1;
}

int16_t CardLink::CancelCommunication(int32_t) {
    table_->RequestCancel();
    return 1;
}

bool CardLink::ChannelUsable() const {
    if (tcpMode_) return host_[0] != 0 && port_ != 0;
    return serial_.IsOpen();
}

bool CardLink::WorkerServing() const {
    return tcpMode_ ? tcp_.Serving() : serial_.Serving();
}

std::chrono::milliseconds CardLink::RequestDeadline() const {
    if (tcpMode_) {
        // Per try: connect, send, reply time-out, pause after a failed connect.
        const int perTry = CTcpChannel::kConnectTimeoutSeconds * 1000 + 5000 +
                           CTcpChannel::kReplyTimeoutMs + 100;
        return milliseconds(3 * perTry + 1000);
    }
    // Per try: the write and the reply time-out (read afresh, so take the largest).
    return milliseconds(3 * (5000 + 60 * 1000) + 1000);
}

int16_t CardLink::PostRequestAndWait(uint32_t address, uint16_t command, const uint8_t* data,
                                     int32_t length) {
    if (!ChannelUsable()) return kStatusNoChannel;
    if (length < 0 || static_cast<size_t>(length) > kMaxRequestData || (length > 0 && !data)) {
        return kStatusBadArgs;
    }
    if (!ModuleState::TryTakeBusy()) return kStatusBusy;
    // Released on every way out, so that a failure while waiting cannot leave it set.
    struct BusyRelease {
        ~BusyRelease() { ModuleState::ReleaseBusy(); }
    } release;
    return PostAndWait(address, command, data, length);
}

int16_t CardLink::PostReadAndWait(uint32_t address, uint16_t command, const uint8_t* data, int32_t length,
                                  size_t asked) {
    const int16_t status = PostRequestAndWait(address, command, data, length);
    if (status != kStatusData) return status;
    RequestSlot& slot = table_->slots[0];
    if (slot.replyFrame == ReplyFrame::kCard && (asked == 0 || slot.replyLength == asked)) return status;
    Trace("Reply of %u bytes in a %s frame to '%c' (%u asked): not the card's answer\n",
          static_cast<unsigned>(slot.replyLength), slot.replyFrame == ReplyFrame::kCard ? "card" : "data hub",
          static_cast<char>(command), static_cast<unsigned>(asked));
    slot.result = kStatusFailed;
    slot.replyLength = 0;
    return kStatusFailed;
}

int16_t CardLink::PostRequestUnchecked(uint32_t address, uint16_t command, const uint8_t* data,
                                       int32_t length) {
    if (length < 0 || static_cast<size_t>(length) > kMaxRequestData || (length > 0 && !data)) {
        return kStatusBadArgs;
    }
    return PostAndWait(address, command, data, length);
}

int16_t CardLink::PostAndWait(uint32_t address, uint16_t command, const uint8_t* data,
                              int32_t length) {
    RequestSlotTable& table = *table_;
    // A request that outlived its deadline may still hold the table.
    if (table.pending != 0) return kStatusBusy;
    RequestSlot& slot = table.slots[0];
    slot.address = address;
    slot.command = command;
    slot.requestLength = static_cast<int16_t>(length);
    if (length > 0) std::memcpy(slot.requestData, data, static_cast<size_t>(length));
    slot.replyLength = 0;
    slot.replyFrame = ReplyFrame::kNone;
    // A request cancelled before the worker took it up reports "no reply".
    slot.result = kStatusFailed;
    table.slotCount = 1;
    table.allDone = 0;
    table.Post();

    const auto deadline = Clock::now() + RequestDeadline();
    bool pumping = true;
    for (;;) {
        if (pumping) {
            // A handler of the host that fails while the request waits does not end it: the
            // request ends as the worker ends it (the card takes it whole or not at all), the
            // busy flag and the slots stay held until then, and the host's events wait for
            // its own loop.
            try {
                PumpUiMessages();
            } catch (const std::exception& e) {
                Trace("A host event handler failed while a request waited: %s\n", e.what());
                pumping = false;
            } catch (...) {
                Trace("A host event handler failed while a request waited\n");
                pumping = false;
            }
        }
        if (table.WaitDone(kPumpStep)) break;
        if (!WorkerServing()) {
            // Nobody serves the table (the worker ended or never started).
            if (!table.WaitDone(milliseconds(0))) {
                Trace("Request dropped: no worker serves the channel\n");
                table.ClearPending();
                slot.result = kStatusFailed;
                slot.replyLength = 0;
            }
            break;
        }
        if (Clock::now() > deadline) {
            Trace("Request exceeded its deadline; cancelling\n");
            table.RequestCancel();
            if (!table.WaitDone(kCancelGrace)) return kStatusFailed;
            break;
        }
    }
    return static_cast<int16_t>(slot.result);
}

}  // namespace cardcontrol
