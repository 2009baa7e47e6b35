#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// A table file's text read for a table of entries of at most a limit each.
struct TableFileValues {
    // The first values, at most as many as the table has entries (when no token is bad).
    std::vector<uint32_t> values;
    // The first token that is not an unsigned decimal number up to the limit (blanks around
    // a number are allowed): its place, counted from 1 (0: every token is good), and its
    // text. An empty text holds one empty token.
    size_t badToken = 0;
    std::string badText;
};

// Reads every comma-separated token of text; keeps the first at most maxCount values.
TableFileValues ParseTableFile(std::string_view text, size_t maxCount, uint32_t limit);

// The message that refuses a file for its bad token.
std::string TableFileRefusal(const TableFileValues& read, uint32_t limit);

// Text as a message quotes it: at most 24 characters, a longer text cut and ending in "...".
std::string QuotedText(const std::string& text);

// The file text of the values.
std::string TableFileText(const std::vector<uint32_t>& values);

// Writes the text through a temporary file and a rename, so no half file is ever left.
// Returns why the file could not be written (naming it), empty when it was.
std::string WriteTableFile(const std::string& path, const std::string& text);

}  // namespace configtool
