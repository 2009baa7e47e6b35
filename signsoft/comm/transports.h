#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/io/serial_port.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/tcp_client.h"

// The sign link over a serial port (also RS-485 lines and modems): exclusive open, 8N1,
// DTR and RTS on, no flow control, time-outs of 10,000 / baud + 1 ms per byte on top of
// the link's time-out.
class TSerialComms : public TCommunication {
public:
    TSerialComms(const std::string& portName = "COM1", int baudRate = 9600);
    ~TSerialComms() override;

    void SetTimeout(int ms) override;
    void Assign(const TCommunication& source) override;
    void Open(bool reset) override;
    void Close() override;
    void Read(void* buffer, int count) override;
    void Write(const void* buffer, int count) override;
    int ReplyTimeoutMs() const override { return ByteTimeoutMs(BaudRate) + ConstantTimeout; }
    int LineTimeMs(int count) const override { return ByteTimeoutMs(BaudRate) * count; }
    // Bit 0x100 drains stale input until the line is quiet for 50 ms, or for at most
    // DefaultTimeout on a line that never goes quiet.
    void Purge(int flags) override;
    // Waits until the port has sent what it holds (bounded by the write time-out).
    void Flush() override;
    void SendFrame() override;

    // Stores the rate and, while the port is open, switches the port to it at once.
    void SetBaudRate(int baud);
    int GetBaudRate() const { return BaudRate; }
    const std::string& GetPortName() const { return PortName; }
    bool PortOpen() const { return Port && Port->IsOpen(); }

    // Per-byte time-out of a rate: 10,000 / baud + 1 ms.
    static int ByteTimeoutMs(int baud);
    // The device a port name stands for: "COMn" through the port map, an absolute path
    // as it is, any other plain name under /dev. Raises platform::Exception for a name
    // that is none of these.
    static std::string DeviceOfPort(const std::string& portName);

private:
    // Moves bytes until count are done or the port stays quiet past the time-out.
    template <typename Step>
    int Transfer(int count, Step step);

    std::shared_ptr<platform::SerialPort> Port;  // shared with copies made by Assign
    int BaudRate;
    std::string PortName;
    int ConstantTimeout;
};

// The sign link over TCP, for signs behind a serial-to-Ethernet box.
class TTCPIPComms : public TCommunication {
public:
    // Port of the box's sign channel when none is given.
    static constexpr uint16_t kDefaultPort = 5005;
    // The box's address as it leaves the factory.
    static constexpr const char* kDefaultHost = "192.168.1.200";

    TTCPIPComms(const std::string& host = kDefaultHost, uint16_t port = kDefaultPort);
    ~TTCPIPComms() override;

    void SetTimeout(int ms) override;
    void Assign(const TCommunication& source) override;
    void Open(bool reset) override;
    void Close() override;
    void Read(void* buffer, int count) override;
    void Write(const void* buffer, int count) override;
    // The read time-out for each of the read's tries.
    int ReplyTimeoutMs() const override { return Timeout * ReadTries(); }
    void Purge(int flags) override;
    void Flush() override;
    void SendFrame() override;

    const std::string& Host() const { return Client->Host; }
    void SetHost(const std::string& host) { Client->Host = host; }
    uint16_t Port() const { return Client->Port; }
    void SetPort(uint16_t port) { Client->Port = port; }
    bool Connected() const { return Client->Connected(); }

    // Tells the box to run its serial side at baud through its web form, on a connection
    // of its own (the link's connection is left as it is). Raises EQvappException 25 when
    // ten attempts fail.
    void ChangeTcpBoxBaudRate(int baud);

    // The write buffer goes out at this size.
    static constexpr size_t kWriteThreshold = 1024;

private:
    // Empty waits a read allows: 1 in unacknowledged mode, 60 while a reply is awaited, else 3.
    int ReadTries() const { return LastFrame ? 1 : AwaitingReply ? 60 : 3; }

    std::shared_ptr<TTcpClient> Client;  // shared with copies made by Assign
};

// The sign link through a GPRS data terminal connected to the program's GPRS server.
class TGPRSComms : public TCommunication {
public:
    explicit TGPRSComms(const std::string& clientName = "");
    ~TGPRSComms() override;

    void Assign(const TCommunication& source) override;
    void Open(bool reset) override;
    void Read(void* buffer, int count) override;
    void Write(const void* buffer, int count) override;
    int ReplyTimeoutMs() const override { return SilenceLimitMs; }

    uint32_t GetClientHandle() const { return ClientHandle; }
    const std::string& GetClientName() const { return ClientName; }

    // Time without a byte after which a read fails.
    int SilenceLimitMs = 6000;

private:
    [[noreturn]] void RaiseUnavailable() const;

    uint32_t ClientHandle = 0;
    std::string ClientName;
};
