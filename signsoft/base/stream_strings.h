#pragma once
#include <string>

#include "platform/core/stream.h"

// Length-prefixed strings of the sign software's files (all little-endian).
// Byte strings are stored as they are (ANSI bytes); wide strings as UTF-16 code units.
// Readers check a length against the bytes left before allocating and raise
// platform::EStreamError on a short stream.

// u8 length; a longer string is cut to its first 255 bytes.
void WriteByteLenStr(platform::Stream& stream, const std::string& s);
// A length of 0 reads nothing more and leaves s as it was.
void ReadByteLenStr(platform::Stream& stream, std::string& s);

// The most bytes a u16-length string holds.
inline constexpr int kMaxWordLenStrBytes = 0xFFFF;
// u16 length; a string longer than kMaxWordLenStrBytes raises platform::Exception instead of
// wrapping its length.
void WriteWordLenStr(platform::Stream& stream, const std::string& s);
// A length of 0 reads nothing more and leaves s as it was.
void ReadWordLenStr(platform::Stream& stream, std::string& s);

// u32 count of UTF-16 code units, then the units.
void WriteWideStr(platform::Stream& stream, const std::u16string& s);
void ReadWideStr(platform::Stream& stream, std::u16string& s);
