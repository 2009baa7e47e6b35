#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The text table files of the table editors (".gct", ".rdy", ".smt", ".dmt"): the entries
// as unsigned decimal numbers separated by single commas, no comma after the last, no line
// ends, ANSI text.
namespace configtool {

// The most bytes of a file taken as text.
constexpr size_t kTableFileMaxText = 262143;

// The file's text (from the ANSI code page), at most kTableFileMaxText bytes of it;
// nothing when the file cannot be opened.
std::optional<std::string> ReadTableFileText(const std::string& path);

// The first at most maxCount tokens of text as numbers, read as a grid cell reads decimal
// text (a token that is no number gives 0); an empty text holds one empty token.
std::vector<uint32_t> TableFileValues(const std::string& text, size_t maxCount);

// The file text of the values.
std::string TableFileText(const std::vector<uint32_t>& values);

// Writes the text through a temporary file and a rename, so no half file is ever left;
// false when it cannot be written.
bool WriteTableFile(const std::string& path, const std::string& text);

}  // namespace configtool
