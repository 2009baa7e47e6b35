/*
 * Checks and normalizes what the user types into the communication settings: port names, whole
 * numbers within a range, serial baud rates, numeric addresses and host names, each with a refusal
 * message that names the field. Number parsing runs through TrimBlanks and then WholeNumberOf,
 * which NumberInRange and NormalizePortText build on. IsHostText tries IsAddressText first and
 * checks labels only when that fails. IsSerialBaudRate and BaudRateMessage both rebuild the rate
 * table from SerialBaudRates on each call, so they read the same table.
 */
#include "signsoft/jobs/comm_input_rules.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/io/serial_port.h"

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool Listed(const std::string& text, const std::vector<std::string>& listed) {
    return std::find(listed.begin(), listed.end(), text) != listed.end();
}

std::vector<int> SerialBaudRates() {
    std::vector<int> rates = platform::SerialPort::StandardBaudRates();
    // The two extra rates land at the end, and sorting puts them in order so the message lists the
    // rates rising.
    rates.insert(rates.end(), {14400, 28800});
    std::sort(rates.begin(), rates.end());
    return rates;
}

// A label of a host name: 1 to 63 letters, digits, "-" or "_", not starting or ending in "-".
bool IsHostLabel(const std::string& label) {
    // A leading or trailing "-" is refused, but "_" is accepted at either end.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // For "  ab \n", first is 2 and the last non-blank is 3, so the result is substr(2, 2), "ab".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<int> WholeNumberOf(const std::string& text) {
    const std::string s = TrimBlanks(text);
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    // std::from_chars takes no leading "+", so one is skipped here.
    if (begin != end && *begin == '+') ++begin;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // begin == end refuses "" and a lone "+"; ptr != end refuses "12a"; ec refuses a number beyond
    // int, such as "99999999999".
    if (begin == end || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<int> NumberInRange(const std::string& text, int low, int high) {
    const std::optional<int> value = WholeNumberOf(text);
    if (value && *value >= low && *value <= high) return value;
    return std::nullopt;
}

std::string RangeMessage(const std::string& field, int low, int high) {
    return field + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) + ".";
}

std::string MinimumMessage(const std::string& field, int low) {
    return field + " must be a number of at least " + std::to_string(low) + ".";
}

std::string NormalizePortText(const std::string& typed, const std::vector<std::string>& listedPorts) {
    const std::string text = TrimBlanks(typed);
    const std::string upper = Upper(text);
    // Without its blanks, so that the link made from the stored name is the one shown.
    if (upper == "JTAG" || upper == "TCPIP" || upper == "GPRS") return text;
    // Linux ports without a COM number are reached by their device names.
    if (!text.empty() && (text[0] == '/' || Listed(text, listedPorts))) return text;
    // "com7" gives "7" and so "COM7"; "5" gives "COM5"; "0" and "COMx" both fall back to "COM1".
    const std::string number = upper.compare(0, 3, "COM") == 0 ? text.substr(3) : text;
    const std::optional<int> n = WholeNumberOf(number);
    return "COM" + std::to_string(n && *n >= 1 ? *n : 1);
}

std::string UpperPortText(const std::string& text, const std::vector<std::string>& listedPorts) {
    // The listed check compares the text as typed, so a listed port of another case keeps its
    // spelling.
    if (!text.empty() && (text[0] == '/' || Listed(text, listedPorts))) return text;
    return Upper(text);
}

bool IsSerialBaudRate(int rate) {
    const std::vector<int> rates = SerialBaudRates();
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

std::string BaudRateMessage(const std::string& field) {
    const std::vector<int> rates = SerialBaudRates();
    std::string list;
    for (size_t i = 0; i < rates.size(); ++i)
        list += (i == 0 ? "" : i + 1 == rates.size() ? " or " : ", ") + std::to_string(rates[i]);
    return field + " must be one of " + list + ".";
}

bool IsAddressText(const std::string& text) {
    // Taken as a link or a listener takes it, without a name server.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // AI_NUMERICHOST makes getaddrinfo accept only numeric text and never ask a name server; found
    // is freed only when the call succeeded.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (text.empty() || getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0) return false;
    freeaddrinfo(found);
    return true;
}

std::string AddressMessage(const std::string& field, const std::string& text) {
    return field + " \"" + text + "\" is not an IP address (an IPv4 address is four numbers from 0 to 255).";
}

bool IsHostText(const std::string& text) {
    // The limit of 254 leaves room for a trailing root dot after a 253-character name.
    if (text.empty() || text.size() > 253 + 1) return false;
    if (IsAddressText(text)) return true;
    std::string name = text;
    if (name.back() == '.') name.pop_back();  // the root's dot
    // A text of just "." is empty here and is refused.
    if (name.empty() || name.size() > 253) return false;
    std::string last;
    for (size_t start = 0;;) {
        const size_t dot = name.find('.', start);
        last = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!IsHostLabel(last)) return false;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Numbers alone are an address, and this one was none.
    return !std::all_of(last.begin(), last.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string HostMessage(const std::string& field, const std::string& text) {
    return field + " \"" + text +
           "\" is not a host name or an address (an IPv4 address is four numbers from 0 to 255).";
}
