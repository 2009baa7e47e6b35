/*
 * Reads sign replies one character at a time from a platform::Stream. When a character must not be
 * consumed, it steps back with a relative Seek, so the stream has to allow seeking backwards.
 * Token skipping and token reading share the delimiter set of IsTokenDelimiter, and the number
 * reader adds an optional "0x" prefix.
 */
#include "signsoft/base/reply_reader.h"

#include <cstring>

#include "platform/core/exception.h"
#include "signsoft/base/conversions.h"

namespace {

// Reads one character; false at the end of the stream.
bool ReadChar(platform::Stream& stream, char& ch) { return stream.Read(&ch, 1) == 1; }

void PutBack(platform::Stream& stream, int count = 1) {
    stream.Seek(-count, platform::SeekOrigin::Current);
}

// Every byte up to the space, control characters included, counts as blank. Bytes of 0x80 and
// above are compared unsigned, so they are kept.
std::string TrimmedField(const std::string& s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && static_cast<uint8_t>(s[first]) <= ' ') ++first;
    while (last > first && static_cast<uint8_t>(s[last - 1]) <= ' ') --last;
    return s.substr(first, last - first);
}

// Accumulates digits of the base until the end or the first other character, which is
// consumed and ends the number.
bool ReadDigits(platform::Stream& stream, uint32_t base, uint32_t& value) {
    value = 0;
    bool any = false;
    char ch;
    while (ReadChar(stream, ch)) {
        const int digit = base == 16 ? HexDigitValue(ch) : (ch >= '0' && ch <= '9' ? ch - '0' : -1);
        if (digit < 0) break;
        // The value wraps modulo 2^32 when a reply holds more digits than fit. The character that
        // stops the loop is not put back: for "12," the comma is consumed with the digits.
        value = value * base + static_cast<uint32_t>(digit);
        any = true;
    }
    return any;
}

}  // namespace

std::string ReadStreamLine(platform::Stream& stream) {
    std::string line;
    char ch;
    while (true) {
        if (!ReadChar(stream, ch)) throw platform::Exception("End of file.");
        if (ch == '\r') return line;
        if (ch != '\n') line += ch;
    }
}

void SplitKeyValue(const std::string& line, std::string& key, std::string& value) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
        key = TrimmedField(line);
        value.clear();
        return;
    }
    key = TrimmedField(line.substr(0, eq));
    value = TrimmedField(line.substr(eq + 1));
}

bool IsTokenDelimiter(char ch) {
    // '\0' is excluded because std::strchr would also find the string's own terminating zero.
    return ch != '\0' && std::strchr(" ,\r\n;:./-={}()[]+*'\"", ch) != nullptr;
}

void SkipReplyPrefix(platform::Stream& stream) {
    char ch;
    if (!ReadChar(stream, ch)) return;
    // A "^" and the character after it are dropped together, even when that character is
    // printable.
    if (ch == '^') {
        ReadChar(stream, ch);
    } else if (static_cast<uint8_t>(ch) >= 32) {
        PutBack(stream);
    }
}

void SkipDelimiters(platform::Stream& stream) {
    char ch;
    while (ReadChar(stream, ch)) {
        if (!IsTokenDelimiter(ch)) {
            PutBack(stream);
            return;
        }
    }
}

std::string ReadToken(platform::Stream& stream, int maxLen) {
    SkipDelimiters(stream);
    std::string token;
    char ch;
    // When maxLen is reached the next character stays unread, so a longer token carries on in the
    // next call.
    while (static_cast<int>(token.size()) < maxLen && ReadChar(stream, ch)) {
        if (IsTokenDelimiter(ch)) break;
        if (ch == '^') {
            PutBack(stream);
            break;
        }
        token += ch;
    }
    return token;
}

bool HasHexPrefix(platform::Stream& stream) {
    char two[2];
    const size_t got = stream.Read(two, 2);
    if (got == 2 && two[0] == '0' && (two[1] == 'x' || two[1] == 'X')) return true;
    // Returns whatever was read. For "05", both characters go back to the stream before the
    // decimal read.
    if (got > 0) PutBack(stream, static_cast<int>(got));
    return false;
}

bool ReadNumber(platform::Stream& stream, uint32_t& value) {
    SkipDelimiters(stream);
    return ReadDigits(stream, HasHexPrefix(stream) ? 16 : 10, value);
}
