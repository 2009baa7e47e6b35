#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/raw_byte_log.h"

namespace testsupport {

// A Hayes modem on the far end of a pseudo-terminal. In command mode it echoes what it
// receives, answers every "AT" line with "OK" and a dial ("ATD" + number) with the line
// its dialler gives. After "CONNECT" it carries bytes both ways between the line and the
// remote side (one or more channels, as signs sharing one line) until "+++" framed by the
// guard time brings it back to command mode with "OK"; there "ATH" hangs up.
class SimulatedModem {
public:
    // The remote side of a call: the result line ("CONNECT 9600", "NO CARRIER", "BUSY")
    // and, for a connection, the channels the call reaches (the modem owns and closes them).
    struct DialAnswer {
        std::string line;
        std::vector<int> remoteFds;
    };
    using Dialler = std::function<DialAnswer(const std::string& number)>;

    // Takes ownership of fd (the master side of a pseudo-terminal).
    explicit SimulatedModem(int fd);
    ~SimulatedModem();
    SimulatedModem(const SimulatedModem&) = delete;
    SimulatedModem& operator=(const SimulatedModem&) = delete;

    void SetDialler(Dialler dialler);
    // The silence needed before and after "+++" (1 s on a real modem).
    void SetGuardTime(std::chrono::milliseconds guard);
    // From the next command line that begins with trigger (any case; at once when empty)
    // the modem runs no command, echoes and carries nothing: it puts line on the line again
    // and again, as fast as the line takes it, for ever. Counted in JunkSent.
    void SetJunk(const std::string& trigger, const std::string& line);
    size_t JunkSent() const;
    void Start();
    void Stop();

    // Command lines received (echo included), numbers dialled, calls hung up.
    std::vector<std::string> Commands() const;
    std::vector<std::string> Dialled() const;
    int HangUps() const;
    bool Connected() const;
    // True while a call is up and the modem carries data (not in command mode).
    bool OnlineData() const;
    std::vector<uint8_t> RawReceived() const { return received_.Bytes(); }

private:
    void Run();
    void OnLineBytes(const uint8_t* bytes, size_t n);
    void OnCommandChar(char c);
    void RunCommand(const std::string& line);
    void ToRemote(const uint8_t* bytes, size_t n);
    void Reply(const std::string& text);
    void WriteLine(const void* bytes, size_t n);
    void DropCall();
    void CheckEscape();
    void StartJunk();
    // Puts as much of the junk on the line as it takes now, never waiting.
    void SendJunk();

    using Clock = std::chrono::steady_clock;

    int fd_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Dialler dialler_;
    std::chrono::milliseconds guard_{1000};

    // Modem state (modem thread; observers read under mutex_).
    std::vector<int> remote_;
    bool connected_ = false;
    bool dataMode_ = false;
    std::string commandLine_;
    Clock::time_point lastLineByte_{};
    int pluses_ = 0;            // '+' received after a guard silence in data mode
    Clock::time_point plusAt_{};

    bool junkArmed_ = false;  // junk starts at the next command line that begins with junkTrigger_
    bool junk_ = false;
    std::string junkTrigger_, junkLine_, junkOut_;
    size_t junkSent_ = 0;

    std::vector<std::string> commands_;
    std::vector<std::string> dialled_;
    int hangUps_ = 0;
    RawByteLog received_;
};

}  // namespace testsupport
