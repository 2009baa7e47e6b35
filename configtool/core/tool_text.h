#pragma once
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

// The leading decimal number of text, as the C library's atoi reads it: blanks, an
// optional sign, digits; 0 when there is none. Values beyond 32 bits stop at the limits.
int DecimalValue(std::string_view text);

bool IsValidUtf8(std::string_view bytes);

}  // namespace configtool
