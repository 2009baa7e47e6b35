#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/io/cancel_signal.h"

namespace platform {

// Read time-outs of a serial port, in milliseconds. A read waits at most totalMs for its
// bytes and ends early once no byte has come for interByteMs after the first one
// (0: no gap limit). totalMs 0 makes a read take only what is already waiting.
struct SerialTimeouts {
    int interByteMs = 0;
    int totalMs = 1000;
};

// A serial line through termios: opened exclusively (for root too, and against a second open
// in the same process), raw 8N1 with no flow control, any baud rate (rates outside the
// standard table through termios2/BOTHER). Reads and writes wait with poll(), so
// Cancel().Signal() from another thread ends a wait at once.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for reading and writing and sets raw 8N1 at the baud rate, with
    // DTR and RTS raised when asked. Raises EIoError (the port stays closed), also while
    // any program has the line open.
    void Open(const std::string& device, int baudRate, bool raiseDtrRts = false);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Device() const { return device_; }

    // Changes the baud rate of the open port. Raises EIoError.
    void SetBaudRate(int baudRate);
    int BaudRate() const;
    void SetTimeouts(const SerialTimeouts& timeouts) { timeouts_ = timeouts; }
    const SerialTimeouts& Timeouts() const { return timeouts_; }

    // Reads up to count bytes within the time-outs; returns how many came (0 when none).
    // Raises ECancelled when cancelled and EIoError on a device error.
    size_t Read(void* buffer, size_t count);
    // Reads what is waiting, at most count bytes, without waiting.
    size_t ReadAvailable(void* buffer, size_t count);
    // Writes all bytes within timeoutMs; raises ETimeout, ECancelled or EIoError.
    void Write(const void* buffer, size_t count, int timeoutMs = 5000);
    // Waits until a byte is waiting; false on time-out. Raises ECancelled.
    bool WaitReadable(int timeoutMs);
    // Bytes received and not yet read.
    size_t BytesWaiting() const;
    // Drops what is queued in either direction.
    void Purge(bool input, bool output);

    CancelSignal& Cancel() { return cancel_; }
    int Fd() const { return fd_; }

    // The output baud rate currently set on a terminal (for a pseudo-terminal master, the
    // rate its slave side set). Raises EIoError.
    static int BaudRateOf(int fd);
    // Puts a terminal into raw 8N1 mode at the baud rate. Raises EIoError.
    static void MakeRaw(int fd, int baudRate);
    // The rates of the line's standard table (a speed code each), rising; any other rate
    // is set as it is, which only some devices can follow.
    static std::vector<int> StandardBaudRates();

private:
    // Waits for the events on the port; false on time-out.
    bool WaitFor(short events, int timeoutMs);

    int fd_ = -1;
    std::string device_;
    SerialTimeouts timeouts_;
    CancelSignal cancel_;
};

}  // namespace platform
