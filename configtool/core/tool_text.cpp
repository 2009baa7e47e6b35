/*
 * Implements the tool's text helpers around one UTF-8 decoder, SequenceAt, which both the UTF-16
 * cut and the validity test use. The number readers work on single bytes and ASCII digits only.
 */
#include "configtool/core/tool_text.h"

#include <climits>
#include <cstdint>

namespace configtool {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Length in bytes of the UTF-8 sequence at text[at], and its code point; 0 when the bytes
// there are no valid sequence.
size_t SequenceAt(std::string_view text, size_t at, char32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they can only begin overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as invalid.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are no characters.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // E.g. E0 80 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 decodes to
    // 0xD800, a surrogate.
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string TrimText(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string CutUtf16Units(std::string_view utf8, size_t units) {
    size_t at = 0, used = 0;
    while (at < utf8.size()) {
        char32_t code = 0;
        size_t length = SequenceAt(utf8, at, code);
        // With the length forced to 1, the need below is always one unit, whatever SequenceAt left
        // in code.
        if (length == 0) length = 1;  // a stray byte stands for one replacement character
        // Characters from 0x10000 up take a surrogate pair: F0 9F 98 80 (U+1F600) counts 2 units,
        // so with only one unit left it is dropped whole.
        const size_t need = code >= 0x10000 && length == 4 ? 2 : 1;
        if (used + need > units) break;
        used += need;
        at += length;
    }
    return std::string(utf8.substr(0, at));
}

std::string QuotedText(const std::string& text) {
    constexpr size_t kShown = 24;
    const std::string shown = CutUtf16Units(text, kShown);
    // Compared in bytes, so "..." is added only when the cut dropped something.
    return "\"" + shown + (shown.size() < text.size() ? "...\"" : "\"");
}

int DecimalValue(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // Stops once the value is past INT_MAX+1, so the 64-bit sum cannot overflow and later
        // digits are ignored; INT_MAX+1 itself is kept so "-2147483648" reads as INT_MIN, and
        // "99999999999" ends at INT_MAX.
        if (value > int64_t{INT_MAX} + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::optional<uint32_t> UnsignedNumber(std::string_view text, int base, uint32_t limit, size_t maxDigits) {
    const std::string digits = TrimText(text);
    // maxDigits counts the trimmed characters, so leading zeros count too: "007" has 3 digits.
    if (digits.empty() || (maxDigits != 0 && digits.size() > maxDigits)) return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        // Starting at base makes every non-digit, and every digit too large for the base, fail the
        // test below.
        int digit = base;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit >= base) return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Tested after each digit, so the value never grows past limit times base plus a digit and
        // cannot overflow 64 bits; e.g. base 16 with limit 255 refuses "1FF" at its third digit.
        if (value > limit) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        char32_t code = 0;
        const size_t length = SequenceAt(bytes, at, code);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace configtool
