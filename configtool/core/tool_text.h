#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text rules of the configuration tool: its texts are UTF-8 and its fixed-size text
// fields count UTF-16 units, as the wide-character buffers they stand for do.
namespace configtool {

// Without leading and trailing blanks (space, tab, line ends, vertical tab, form feed).
std::string TrimText(std::string_view text);

// The longest head of utf8 that fills at most units UTF-16 units; a character is kept whole
// or left out.
std::string CutUtf16Units(std::string_view utf8, size_t units);

// Text as a message quotes it: at most 24 characters, a longer text cut and ending in "...".
std::string QuotedText(const std::string& text);

// The leading decimal number of text, as the C library's atoi reads it: blanks, an
// optional sign, digits; 0 when there is none. Values beyond 32 bits stop at the limits.
int DecimalValue(std::string_view text);

// The unsigned number text holds in base 2, 10 or 16 (blanks around it allowed): nothing
// when it holds anything else than digits of the base (at least one, and at most maxDigits
// when that is not 0), or when its value exceeds limit.
std::optional<uint32_t> UnsignedNumber(std::string_view text, int base, uint32_t limit, size_t maxDigits = 0);

bool IsValidUtf8(std::string_view bytes);

}  // namespace configtool
