#pragma once
#include <memory>
#include <string>

#include "platform/io/serial_port.h"
#include "platform/io/thread.h"

namespace cardcontrol {

class RequestSlotTable;

// The serial side of the link: the open port and the worker thread that sends the posted
// requests as CardFrames and collects the replies.
class SerialChannel {
public:
    // tcpMode: the owner's flag; while it is set the worker leaves the table alone.
    SerialChannel(RequestSlotTable& table, const std::atomic<int32_t>& tcpMode);
    ~SerialChannel();

    // Opens the device 8N1 at bps and starts the worker. False (channel closed) when the
    // port cannot be opened or the thread cannot be started.
    bool Open(const std::string& device, int bps);
    // Stops the worker and closes the port.
    void Close();
    bool IsOpen() const { return port_.IsOpen(); }
    // True while the worker thread runs.
    bool Serving() const;

private:
    void Run();
    // One exchange of a slot: up to three tries; returns the status.
    int Exchange(const uint8_t* frame, size_t frameLength, uint8_t* reply, uint16_t& replyLength);
    // Before a request's first frame: drops whatever waits in the port, so that no late
    // reply of an earlier request answers this one.
    void DiscardStaleReplies();

    RequestSlotTable& table_;
    const std::atomic<int32_t>& tcpMode_;
    platform::SerialPort port_;
    std::unique_ptr<platform::Thread> worker_;
};

}  // namespace cardcontrol
