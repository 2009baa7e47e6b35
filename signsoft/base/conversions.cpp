/*
 * Converts between integers and text: hex digits and byte, word and double-word hex strings, hex
 * text parsed into little-endian byte buffers, zero-padded or comma-grouped decimal, and BCD.
 */
#include "signsoft/base/conversions.h"

#include <cstring>

#include "platform/core/exception.h"

namespace {

const char kInvalidHex[] = "Invalid HEX number";

std::string Trim(const std::string& s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && static_cast<uint8_t>(s[first]) <= ' ') ++first;
    while (last > first && static_cast<uint8_t>(s[last - 1]) <= ' ') --last;
    return s.substr(first, last - first);
}

}  // namespace

char HexDigitChar(int value) { return "0123456789ABCDEF"[value & 0xF]; }

std::string ByteToHex(uint8_t value, bool leadingZero) {
    std::string s;
    // With leadingZero, a byte whose top digit is a letter gets a '0' in front: 0xA5 gives "0A5",
    // 0x5A gives "5A".
    if (leadingZero && value >= 0xA0) s += '0';
    s += HexDigitChar(value >> 4);
    s += HexDigitChar(value);
    return s;
}

std::string WordToHex(uint16_t value, bool leadingZero) {
    return ByteToHex(static_cast<uint8_t>(value >> 8), leadingZero) +
           ByteToHex(static_cast<uint8_t>(value), false);
}

std::string DWordToHex(uint32_t value, bool leadingZero) {
    return WordToHex(static_cast<uint16_t>(value >> 16), leadingZero) +
           WordToHex(static_cast<uint16_t>(value), false);
}

int DecDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    throw platform::EConvertError("Invalid DEC number");
}

int HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

int HexCharToInt(char ch) {
    int value = HexDigitValue(ch);
    if (value < 0) throw platform::EConvertError(kInvalidHex);
    return value;
}

void HexStrToBytes(const std::string& s, int count, uint8_t* buf) {
    if (count > 0) std::memset(buf, 0, static_cast<size_t>(count));
    const std::string text = Trim(s);
    if (text.empty()) throw platform::EConvertError("String is empty");
    for (char ch : text) {
        int digit = HexCharToInt(ch);
        // Each digit shifts the whole buffer left four bits, byte 0 lowest: the digit enters byte
        // 0 and each byte takes the high nibble of the one below before that one changes; "1A" in
        // four bytes makes byte 0 0x1A, and digits past 2*count drop off.
        for (int i = count - 1; i >= 0; --i) {
            const int below = i > 0 ? buf[i - 1] >> 4 : digit;
            buf[i] = static_cast<uint8_t>(buf[i] << 4 | below);
        }
    }
}

uint32_t HexStrToInt(const std::string& s) {
    uint8_t b[4];
    HexStrToBytes(s, 4, b);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

std::string IntToStrPadded(int width, int64_t value) {
    const bool negative = value < 0;
    // Through the unsigned type so that the most negative value has a magnitude too.
    const uint64_t magnitude = static_cast<uint64_t>(value);
    std::string digits = std::to_string(negative ? 0 - magnitude : magnitude);
    // A negative width groups the digits in threes from the right: 1234567 gives "1,234,567".
    if (width < 0) {
        std::string grouped;
        size_t head = digits.size() % 3;
        if (head == 0) head = 3;
        grouped = digits.substr(0, head);
        for (size_t i = head; i < digits.size(); i += 3) grouped += "," + digits.substr(i, 3);
        digits = grouped;
    }
    std::string sign = negative ? "-" : "";
    // A positive width pads with zeros between sign and digits: width 5 and -42 give "-0042"; a
    // longer number is not cut.
    if (width > 0 && sign.size() + digits.size() < static_cast<size_t>(width))
        digits.insert(0, static_cast<size_t>(width) - sign.size() - digits.size(), '0');
    return sign + digits;
}

// The value is written as eight decimal digits and read back as hex, so 1234 gives 0x1234; a
// negative value's '-' is no hex digit and throws.
uint32_t IntToBcd(int64_t value) { return HexStrToInt(IntToStrPadded(8, value)); }

CharSet MakeCharSet(const std::string& members) {
    CharSet set;
    for (char ch : members) set.set(static_cast<uint8_t>(ch));
    return set;
}
