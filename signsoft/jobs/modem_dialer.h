#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <string>

class TCommunication;

// A modem call is up: its link stays open between jobs, which use it instead of making
// their own, until it is hung up. Shared with the dial thread of the settings dialog.
extern std::atomic<bool> ModemConnected;
// When the call came up (floating-point date).
extern std::atomic<double> ModemConnectedTime;

// How long the dialogue waits for an answer of the modem (a dial may take this long).
inline constexpr std::chrono::seconds kModemLineLimit{60};

// The first line of the modem that wanted accepts; empty lines and every other line are
// passed over. The wait ends with code 4 once limit has passed, as it does when the modem
// says nothing, however many other lines arrive; terminated() ends it with "User break.".
std::string AwaitModemLine(TCommunication& link, const std::function<bool(const std::string&)>& wanted,
                           const std::function<bool()>& terminated, std::chrono::milliseconds limit);

// True when line begins with "CONNECT" (any case).
bool IsConnectLine(const std::string& line);

// The dial dialogue on an open serial link: "AT E1 L2 M1 S0=0", "AT Q0 V1" (until "OK"),
// "ATD" + number (until its echo), then the first line that is not "OK" or "ERROR": the
// result, shown through status after "Dialing...". A "CONNECT" sets ModemConnected and
// the time. Comparisons ignore case. Each answer is awaited for at most limit.
std::string ModemDial(TCommunication& link, const std::string& number,
                      const std::function<void(const std::string&)>& status,
                      const std::function<bool()>& terminated, std::chrono::milliseconds limit = kModemLineLimit);

// Hangs up: guard time, "+++", guard time, lines until "OK" (a failure ends the wait),
// "ATH" and lines until "OK", shown as "Hanging up..." + "OK"; each "OK" is awaited for
// one read time-out of the link. Clears ModemConnected. A pending user break of the link
// is cleared first, so a cancelled job still hangs up. Raises what the link raises; the
// callers swallow it.
void ModemHangUp(TCommunication& link, const std::function<void(const std::string&)>& status,
                 const std::function<void(int ms)>& guardWait);
