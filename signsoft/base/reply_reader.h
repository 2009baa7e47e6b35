#pragma once
#include <cstdint>
#include <string>

#include "platform/core/stream.h"

// A small token reader for the text replies of a sign, held in memory streams.

// Characters up to a CR (consumed, not stored); LF characters are skipped. Raises
// platform::Exception "End of file." when the stream ends before a CR.
std::string ReadStreamLine(platform::Stream& stream);
// Splits at the first "=", both sides trimmed; without "=" the key is the trimmed line
// and the value empty.
void SplitKeyValue(const std::string& line, std::string& key, std::string& value);

// True for the characters that separate tokens: blank , CR LF ; : . / - = { } ( ) [ ] + * '
// and the double quote.
bool IsTokenDelimiter(char ch);
// Reads one character: "^" takes the character after it along, a control character is
// consumed alone, a printable character is put back.
void SkipReplyPrefix(platform::Stream& stream);
// Reads past delimiters and puts the first other character back.
void SkipDelimiters(platform::Stream& stream);
// SkipDelimiters, then at most maxLen characters up to a delimiter (consumed), a "^" (put
// back) or the end.
std::string ReadToken(platform::Stream& stream, int maxLen);
// Consumes "0x" or "0X" and returns true; otherwise leaves the stream where it was.
bool HasHexPrefix(platform::Stream& stream);
// SkipDelimiters, then a hexadecimal number after "0x" or else a decimal one, up to the end
// or the first character that is no digit of the base (consumed). True when at least one
// digit was read.
bool ReadNumber(platform::Stream& stream, uint32_t& value);
