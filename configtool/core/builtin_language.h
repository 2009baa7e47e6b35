#pragma once
#include <string>

namespace configtool {

// The built-in English language file that the tool writes when no language file names the
// chosen language: 8-bit text with CR LF line ends, "[Setting]" with "Language=English",
// then the dialog texts and the string-table texts 203 to 304. Its values are the
// program's own texts but for a few keys that read differently.
const std::string& BuiltInLanguageFile();

}  // namespace configtool
