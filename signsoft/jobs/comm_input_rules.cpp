#include "signsoft/jobs/comm_input_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool Listed(const std::string& text, const std::vector<std::string>& listed) {
    return std::find(listed.begin(), listed.end(), text) != listed.end();
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<int> WholeNumberOf(const std::string& text) {
    const std::string s = TrimBlanks(text);
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (begin != end && *begin == '+') ++begin;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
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
    const std::string number = upper.compare(0, 3, "COM") == 0 ? text.substr(3) : text;
    const std::optional<int> n = WholeNumberOf(number);
    return "COM" + std::to_string(n && *n >= 1 ? *n : 1);
}

std::string UpperPortText(const std::string& text, const std::vector<std::string>& listedPorts) {
    if (!text.empty() && (text[0] == '/' || Listed(text, listedPorts))) return text;
    return Upper(text);
}
