#include "signsoft/jobs/modem_dialer.h"

#include <cctype>

#include "platform/core/file_time.h"
#include "signsoft/base/qvapp_exception.h"
#include "signsoft/comm/communication.h"

std::atomic<bool> ModemConnected{false};
std::atomic<double> ModemConnectedTime{0};

namespace {

std::string UpperCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool Same(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

constexpr int kGuardMs = 1000;

}  // namespace

std::string ReadModemLine(TCommunication& link, const std::function<bool()>& terminated,
                          std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (terminated && terminated()) throw EQvappException(qeUserBreak);
        try {
            const std::string line = link.ReadLine();
            if (!line.empty()) return line;
        } catch (const EQvappException& e) {
            if (e.Code() != qeTimeout) throw;
            if (std::chrono::steady_clock::now() >= deadline) throw;
        }
    }
}

bool IsConnectLine(const std::string& line) { return UpperCase(line).compare(0, 7, "CONNECT") == 0; }

std::string ModemDial(TCommunication& link, const std::string& number,
                      const std::function<void(const std::string&)>& status,
                      const std::function<bool()>& terminated) {
    auto checkBreak = [&] {
        if (terminated && terminated()) throw EQvappException(qeUserBreak);
    };
    if (status) status("Dialing...");
    link.SendLine("AT E1 L2 M1 S0=0");
    checkBreak();
    link.SendLine("AT Q0 V1");
    while (!Same(ReadModemLine(link, terminated), "OK")) {
    }
    const std::string dial = "ATD" + number;
    link.SendLine(dial);
    while (!Same(ReadModemLine(link, terminated), dial)) {
    }
    std::string line;
    do {
        line = ReadModemLine(link, terminated);
    } while (Same(line, "OK") || Same(line, "ERROR"));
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
    bool ok = false;
    try {
        while (!(ok = Same(ReadModemLine(link, {}, std::chrono::milliseconds(0)), "OK"))) {
        }
    } catch (const EQvappException&) {
        // A modem that says nothing more ends the wait.
    }
    ModemConnected = false;
    if (!ok) return;
    link.SendLine("ATH");
    while (!Same(ReadModemLine(link, {}, std::chrono::milliseconds(0)), "OK")) {
    }
    if (status) status("Hanging up...OK");
}
