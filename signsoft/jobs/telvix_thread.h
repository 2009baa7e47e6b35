#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/io/thread.h"

class TCommunication;

// The configuration record of the serial-to-Ethernet box (the Telvix box): 250 bytes,
// zero-filled, that the box stores in its EEPROM. Addresses are IPv4 numbers with the first
// number in the lowest byte (they go out in dotted order).
inline constexpr size_t kTelvixRecordSize = 250;
using TTelvixRecord = std::array<uint8_t, kTelvixRecordSize>;

struct TTelvixConfig {
    uint32_t IPAddress;
    uint32_t SubnetMask;
    uint32_t Gateway;
    uint16_t Port;
    uint16_t Baudrate;
};

// The box as it leaves the factory: its address, the second address of its record, its
// gateway and mask, TCP port 5005 and 9600 baud.
inline constexpr const char* kTelvixFactoryAddress = "192.168.1.200";
inline constexpr const char* kTelvixFactoryPeer = "192.168.1.100";
inline constexpr const char* kTelvixFactoryGateway = "192.168.1.1";
inline constexpr const char* kTelvixFactoryMask = "255.255.255.0";
inline constexpr uint16_t kTelvixFactoryPort = 5005;
inline constexpr uint16_t kTelvixFactoryBaudrate = 9600;

// "a.b.c.d" as a number with a in the lowest byte; 0 for text that is no such address.
uint32_t TelvixAddressNumber(const std::string& dotted);
TTelvixConfig TelvixFactoryConfig();
// "write_eerom_start", the addresses, port and baud rate at their places, the box's
// constant bytes, "write_eerom_end"; zeros elsewhere.
TTelvixRecord BuildTelvixRecord(const TTelvixConfig& config);

// Sends one record to the box over a TCP connection of its own (never the program's sign
// link). The record is made before the thread starts, so the thread reads no window.
// The end is handed to the user-interface thread (OnTerminate) unless detached.
class TTelvixThread {
public:
    // The result, as the dialog reports it.
    enum TResult { trOk = 0, trConnectionTimeout = 1, trCommunicationTimeout = 2, trUserBreak = 3 };

    TTelvixThread(std::string host, uint16_t port, const TTelvixRecord& record);
    // Asks the worker to stop and waits for it.
    ~TTelvixThread();
    TTelvixThread(const TTelvixThread&) = delete;
    TTelvixThread& operator=(const TTelvixThread&) = delete;

    std::function<void(TTelvixThread& thread)> OnTerminate;

    bool Start() { return thread_.Start(); }
    // Ends the exchange at its next step (a connection being made included).
    void Terminate();
    bool Terminated() const { return thread_.Terminated(); }
    bool Finished() const { return thread_.Finished(); }
    bool WaitFor(std::chrono::milliseconds timeout) { return thread_.WaitFor(timeout); }
    // Removes the end handler: nothing reaches the dialog any more (any thread).
    void Detach() { detached_ = true; }

    TResult ReturnValue() const { return result_.load(); }

private:
    void Execute();

    const std::string host_;
    const uint16_t port_;
    const TTelvixRecord record_;
    std::atomic<TResult> result_{trConnectionTimeout};
    std::atomic<bool> detached_{false};
    std::mutex linkMutex_;
    TCommunication* link_ = nullptr;
    platform::Thread thread_;
};
