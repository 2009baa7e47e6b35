#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "cardcontrol/link/request_slot_table.h"
#include "cardcontrol/link/serial_channel.h"
#include "cardcontrol/link/tcp_channel.h"

namespace cardcontrol {

// The link state of one card control instance: the serial channel or the TCP channel, the
// request slot table they serve, and the common body of every card request.
class CardLink {
public:
    static constexpr size_t kHostFieldSize = 32;

    CardLink();
    ~CardLink();
    CardLink(const CardLink&) = delete;
    CardLink& operator=(const CardLink&) = delete;

    // Opens serial port "COMn" (n = comport) at bps: 1, or 0 when the port cannot be
    // opened or the worker cannot be started. Closes any channel first.
    int16_t StartCom(int16_t comport, int32_t bps);
    // As StartCom, with the device path given directly.
    int16_t StartComDevice(const std::string& device, int32_t bps);
    void StopCom();
    // Switches to TCP towards host:port and starts the send thread: 1, or 0 when the host
    // is missing, empty or longer than 31 characters, the port is 0, or the thread could
    // not be started (no channel is left open then).
    int16_t SetIPAddress(const char* host, uint16_t port);
    int16_t UnsetIPAddress();
    // Sets the cancel flag when a request is pending; always 1.
    int16_t CancelCommunication(int32_t address);

    // True when the channel of the current mode is usable.
    bool ChannelUsable() const;
    // Channel check, busy check, one request in slot 0, wait until the worker has served
    // it. Returns its status; the reply is in Reply() when the status is 1. Data longer
    // than a frame can carry, or a negative length, give -8.
    int16_t PostRequestAndWait(uint32_t address, uint16_t command, const uint8_t* data,
                               int32_t length);
    // As PostRequestAndWait, for a request whose reply carries the card's data: 1 only when
    // the data came in a CardFrame (a DataHubFrame's bytes are not the card's answer) and,
    // when asked is not 0, are exactly asked bytes long; any other reply with data gives
    // -1, and the reply is then no longer in Reply().
    int16_t PostReadAndWait(uint32_t address, uint16_t command, const uint8_t* data, int32_t length,
                            size_t asked);
    // The same request without channel and busy checks (the raw command method); the
    // result is the slot's status.
    int16_t PostRequestUnchecked(uint32_t address, uint16_t command, const uint8_t* data,
                                 int32_t length);
    const RequestSlot& Reply() const { return table_->slots[0]; }
    bool AllDone() const { return table_->allDone != 0; }

    // For the channels.
    RequestSlotTable& Table() { return *table_; }
    int32_t TcpMode() const { return tcpMode_; }
    std::string Host() const { return host_; }
    uint16_t Port() const { return port_; }
    bool SerialOpen() const { return serial_.IsOpen(); }
    bool TcpRunning() const { return tcp_.Serving(); }

private:
    // Posts slot 0 and waits for the worker, bounded by an overall deadline.
    int16_t PostAndWait(uint32_t address, uint16_t command, const uint8_t* data, int32_t length);
    bool WorkerServing() const;
    // The longest a worker can take for one request, with margin.
    std::chrono::milliseconds RequestDeadline() const;
    void ClearChannelFlags();

    std::unique_ptr<RequestSlotTable> table_;
    std::atomic<int32_t> tcpMode_{0};
    char host_[kHostFieldSize] = {};
    uint16_t port_ = 0;
    SerialChannel serial_;
    CTcpChannel tcp_;
};

}  // namespace cardcontrol
