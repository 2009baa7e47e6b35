#include "configtool/core/firmware_numbers.h"

namespace configtool {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The digits' values weighted by decimal places, from the right; the sum wraps at 32 bits
// as the card's own numbers do.
uint32_t NumberOf(std::string_view text) {
    uint32_t value = 0;
    uint32_t weight = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const int digit = HexValue(*it);
        if (digit < 0) continue;
        value += static_cast<uint32_t>(digit) * weight;
        weight *= 10;
    }
    return value;
}

}  // namespace

FirmwareNumbers ParseFirmwareNumbers(std::string_view reply) {
    // The reply's text ends at its first NUL, if any.
    if (const size_t nul = reply.find('\0'); nul != std::string_view::npos) reply = reply.substr(0, nul);
    FirmwareNumbers numbers;
    const size_t pld = reply.find("PLD");
    const size_t pldEnd = pld == std::string_view::npos ? std::string_view::npos : pld + 3;
    const size_t mcu = reply.find("MCU");
    if (mcu != std::string_view::npos) {
        if (pldEnd != std::string_view::npos && pldEnd <= mcu) numbers.pld = NumberOf(reply.substr(pldEnd, mcu - pldEnd));
        numbers.mcu = NumberOf(reply.substr(mcu + 3));
        return numbers;
    }
    // Two places after the "D" of "PLD".
    if (pldEnd != std::string_view::npos && pldEnd + 1 < reply.size())
        numbers.pld = static_cast<uint8_t>(reply[pldEnd + 1]);
    if (const size_t pro = reply.find("PRO"); pro != std::string_view::npos) numbers.pro = NumberOf(reply.substr(pro + 3));
    return numbers;
}

}  // namespace configtool
