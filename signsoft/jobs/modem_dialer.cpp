/*
 * Dials and hangs up a modem over a TCommunication link with AT commands, reading its answers line
 * by line through AwaitModemLine. ModemDial sets echo and verbal result codes, dials, skips the
 * echoed dial line and returns the modem's result line; a CONNECT result sets the shared
 * ModemConnected flag and its time. ModemHangUp escapes to command mode with "+++" between two
 * guard pauses, then sends ATH, and clears ModemConnected whether or not the modem answers.
 */
#include "signsoft/jobs/modem_dialer.h"

#include <cctype>

#include "platform/core/file_time.h"
#include "signsoft/base/qvapp_exception.h"
#include "signsoft/comm/communication.h"

// Shared between threads, hence atomic.
std::atomic<bool> ModemConnected{false};
std::atomic<double> ModemConnectedTime{0};

namespace {

std::string UpperCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Compares both texts upper-cased, so "ok" and "OK" are the same.
bool Same(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

// Accepts the line text, in any case.
std::function<bool(const std::string&)> LineIs(const std::string& text) {
    return [text](const std::string& line) { return Same(line, text); };
}

// The pause before and after "+++" that the modem needs to take it as an escape.
constexpr int kGuardMs = 1000;

}  // namespace

std::string AwaitModemLine(TCommunication& link, const std::function<bool(const std::string&)>& wanted,
                           const std::function<bool()>& terminated, std::chrono::milliseconds limit) {
    // One deadline for the whole wait: lines that are not the answer must not restart it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Termination is checked before each line read.
        if (terminated && terminated()) throw EQvappException(qeUserBreak);
        try {
            const std::string line = link.ReadLine();
            // Empty lines and lines that are not wanted are skipped.
            if (!line.empty() && wanted(line)) return line;
        } catch (const EQvappException& e) {
            // Only a read time-out is retried; any other error ends the wait.
            if (e.Code() != qeTimeout) throw;
        }
        // With a 5000 ms limit and an unwanted line every second, the wait still fails after about
        // 5 s.
        if (std::chrono::steady_clock::now() >= deadline) throw EQvappException(qeTimeout);
    }
}

// Matches by prefix in any case: "CONNECT 9600" and "connect" both count.
bool IsConnectLine(const std::string& line) { return UpperCase(line).compare(0, 7, "CONNECT") == 0; }

std::string ModemDial(TCommunication& link, const std::string& number,
                      const std::function<void(const std::string&)>& status,
                      const std::function<bool()>& terminated, std::chrono::milliseconds limit) {
    auto checkBreak = [&] {
        if (terminated && terminated()) throw EQvappException(qeUserBreak);
    };
    if (status) status("Dialing...");
    // E1 turns echo on, L2 and M1 set the speaker, S0=0 turns auto answer off; Q0 V1 asks for
    // verbal result codes.
    link.SendLine("AT E1 L2 M1 S0=0");
    checkBreak();
    link.SendLine("AT Q0 V1");
    AwaitModemLine(link, LineIs("OK"), terminated, limit);
    const std::string dial = "ATD" + number;
    link.SendLine(dial);
    // With echo on the modem repeats the dial line first, and it is skipped here.
    AwaitModemLine(link, LineIs(dial), terminated, limit);
    // The first line that is neither OK nor ERROR is the result, for example "CONNECT 9600" or
    // "BUSY".
    const std::string line = AwaitModemLine(
        link, [](const std::string& l) { return !Same(l, "OK") && !Same(l, "ERROR"); }, terminated, limit);
    if (status) status("Dialing..." + line);
    if (IsConnectLine(line)) {
        ModemConnected = true;
        ModemConnectedTime = platform::NowDateTime();
    }
    return line;
}

void ModemHangUp(TCommunication& link, const std::function<void(const std::string&)>& status,
                 const std::function<void(int ms)>& guardWait) {
    // Reopening an open port only clears the link's state, its break among it.
    if (link.UserBreakPending()) link.Open(false);
    link.ResetState();
    if (status) status("Hanging up...");
    guardWait(kGuardMs);
    link.SendRawString("+++");
    guardWait(kGuardMs);
    // The wait for OK uses the link's reply time-out.
    const std::chrono::milliseconds limit(link.ReplyTimeoutMs());
    bool ok = false;
    try {
        AwaitModemLine(link, LineIs("OK"), {}, limit);
        ok = true;
    } catch (const EQvappException&) {
        // A modem that does not answer ends the wait.
    }
    ModemConnected = false;
    // Without OK after "+++" no ATH is sent.
    if (!ok) return;
    link.SendLine("ATH");
    AwaitModemLine(link, LineIs("OK"), {}, limit);
    if (status) status("Hanging up...OK");
}
