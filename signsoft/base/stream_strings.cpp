/*
 * Writes and reads strings as a little-endian length followed by their bytes or UTF-16 units,
 * through the typed helpers of platform::Stream.
 */
#include "signsoft/base/stream_strings.h"

#include <algorithm>

using platform::Stream;

void WriteByteLenStr(Stream& stream, const std::string& s) {
    // A 300-byte string is stored as length 255 followed by its first 255 bytes.
    const size_t n = std::min<size_t>(s.size(), 255);
    stream.WriteU8(static_cast<uint8_t>(n));
    stream.Write(s.data(), n);
}

void ReadByteLenStr(Stream& stream, std::string& s) {
    const uint8_t n = stream.ReadU8();
    if (n == 0) return;
    // The bytes left are checked before resize, so a damaged length raises instead of allocating.
    stream.RequireRemaining(n);
    s.resize(n);
    stream.ReadExact(s.data(), n);
}

void WriteWordLenStr(Stream& stream, const std::string& s) {
    if (s.size() > static_cast<size_t>(kMaxWordLenStrBytes))
        throw platform::Exception("String too long to be stored (more than 65535 bytes).");
    stream.WriteU16(static_cast<uint16_t>(s.size()));
    stream.Write(s.data(), s.size());
}

void ReadWordLenStr(Stream& stream, std::string& s) {
    const uint16_t n = stream.ReadU16();
    if (n == 0) return;
    stream.RequireRemaining(n);
    s.resize(n);
    stream.ReadExact(s.data(), n);
}

void WriteWideStr(Stream& stream, const std::u16string& s) {
    if (s.size() > 0xFFFFFFFFu) throw platform::Exception("String too long to be stored.");
    stream.WriteU32(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) stream.WriteU16(static_cast<uint16_t>(c));
}

void ReadWideStr(Stream& stream, std::u16string& s) {
    const uint32_t n = stream.ReadU32();
    // The byte count is formed in 64 bits, so a count of 0xFFFFFFFF does not wrap. Unlike the
    // byte-string readers, a count of 0 empties s.
    stream.RequireRemaining(uint64_t(n) * 2);
    s.resize(n);
    for (auto& c : s) c = static_cast<char16_t>(stream.ReadU16());
}
