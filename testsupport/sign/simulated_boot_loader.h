#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/raw_byte_log.h"
#include "testsupport/sign/sign_file_server.h"
#include "testsupport/sign/simulated_sign.h"

namespace testsupport {

// The sign's boot loader on the far end of a pseudo-terminal. It speaks the caret
// protocol: a message is "^B" address "^D" checksum "^A" command "^D" checksum "^C", each
// checksum the CRC-32 of its part as 8 hexadecimal digits. It answers a burst of 32 "?"
// with "synchronize", "write <word offset> <words> <Base64>" by storing the words in its
// flash and answering "write <offset> <words>", "nand erase 0 1" by erasing the flash and
// answering "nand", and takes "program <blocks>" and "restart" without an answer. A
// message with a bad checksum is answered "resend"; one for another address is ignored.
//
// It may start as the sign's firmware instead: a simulated sign with its own file server
// then owns the line until it has been asked to enter programming mode ("!" or the command
// "iap") and the first "?" arrives; from then on the boot loader runs.
class SimulatedBootLoader {
public:
    // Takes ownership of fd.
    explicit SimulatedBootLoader(int fd, int address = 1);
    ~SimulatedBootLoader();
    SimulatedBootLoader(const SimulatedBootLoader&) = delete;
    SimulatedBootLoader& operator=(const SimulatedBootLoader&) = delete;

    // Before Start: the firmware, speaking protocol version, owns the line first.
    void StartInFirmware(int version);
    SignFileServer& Firmware() { return firmware_; }
    void Start();
    void Stop();

    // Faults, each for the next n occasions (or while on).
    void IgnoreSyncRounds(int n);          // bursts of "?" that get no answer
    void ResendWrites(int n);              // write commands answered "resend", not stored
    void WrongNumbersFirst(int n);         // a "write" with other numbers goes before the answer
    void BadChecksumFirst(int n);          // a reply with a bad checksum goes before the answer
    void ResendErase(int n);               // "nand erase" answered "resend"
    void SetNoise(bool on);                // random bytes (no caret codes) before each reply
    void SetLongRun(size_t bytes);         // a message part of this many bytes before each reply
    void SetLowerCaseChecksums(bool on);   // reply checksums in lower-case hexadecimal
    void IgnoreCommands(int n);            // good commands that get no answer and are not carried out
    // Random bytes other than "^" without end, as fast as the line takes them, with the
    // answers whole between them; once the boot loader runs. The junk is not kept in
    // RawSent; JunkSent counts what went out meanwhile.
    void SetJunk(bool on);
    uint64_t JunkSent() const;

    // What it got and did.
    bool InBootLoader() const;
    std::vector<uint8_t> Flash() const;
    std::vector<std::string> Commands() const;  // good commands in order; writes without data
    std::vector<uint32_t> ProgramCounts() const;
    int SyncAnswers() const;
    int WritesStored() const;
    int BadMessages() const;
    uint64_t BootBytesReceived() const;  // bytes the boot loader (not the firmware) took in
    std::vector<uint8_t> RawReceived() const { return received_.Bytes(); }
    std::vector<uint8_t> RawSent() const { return sent_.Bytes(); }

private:
    void Run();
    void OnBootByte(uint8_t b);
    void OnMessage(const std::string& message);
    void RunCommand(const std::string& command);
    void Reply(const std::string& text);
    std::string Message(const std::string& text, bool badChecksum) const;
    void Send(const std::string& bytes);
    // A random byte that is no caret.
    char NoiseByte();
    // Puts as much junk on the line as it takes now, never waiting.
    void SendJunk();
    bool ProgrammingRequested() const;

    int fd_;
    int address_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;

    // Firmware before the boot loader.
    SignFileServer firmware_;
    std::unique_ptr<SimulatedSign> sign_;
    int signFd_ = -1;
    bool boot_ = true;

    // Boot loader (its thread; observers read under mutex_).
    int questions_ = 0;
    bool inMessage_ = false;
    std::string message_;
    uint8_t prev_ = 0;
    std::vector<uint8_t> flash_;
    std::vector<std::string> commands_;
    std::vector<uint32_t> programCounts_;
    int syncAnswers_ = 0, writesStored_ = 0, badMessages_ = 0;
    uint64_t bootBytes_ = 0;
    uint32_t noiseSeed_ = 7;

    int ignoreSync_ = 0, resendWrites_ = 0, wrongNumbers_ = 0, badChecksum_ = 0, resendErase_ = 0;
    int ignoreCommands_ = 0;
    bool noise_ = false, lowerCase_ = false, junk_ = false;
    std::string junkOut_;  // junk made but not yet taken by the line
    uint64_t junkSent_ = 0;
    size_t longRun_ = 0;

    RawByteLog received_, sent_;
};

}  // namespace testsupport
