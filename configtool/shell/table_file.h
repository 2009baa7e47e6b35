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

// The file's text (from the ANSI code page), at most kTableFileMaxText bytes of it; nothing
// when it cannot be read, and then failure says why, naming the file (anything but a regular
// file is refused at once: "Not a regular file (a FIFO)").
std::optional<std::string> ReadTableFileText(const std::string& path, std::string& failure);

// A table file's text read for a table of at most a number of entries of at most a limit
// each.
struct TableFileValues {
    // Every value of the file, when it is taken: every token is good and there are no more
    // than the table has entries.
    std::vector<uint32_t> values;
    // The first token that is not an unsigned decimal number up to the limit (blanks around
    // a number are allowed): its place, counted from 1 (0: every token is good), and its
    // text. An empty text holds one empty token.
    size_t badToken = 0;
    std::string badText;
    // When every token is good but there are more than the table has entries: how many
    // (0: not more). Such a file is another table's, or a table cut from a longer one.
    size_t tooMany = 0;
};

// Reads every comma-separated token of text for a table of maxCount entries.
TableFileValues ParseTableFile(std::string_view text, size_t maxCount, uint32_t limit);

// Whether the file is refused: a bad token, or more values than the table has entries.
inline bool Refused(const TableFileValues& read) { return read.badToken != 0 || read.tooMany != 0; }

// The message that refuses a file, for its bad token or its count of values.
std::string TableFileRefusal(const TableFileValues& read, size_t maxCount, uint32_t limit);
// The message that refuses a file of count values for a table of entries.
std::string TableFileCountRefusal(size_t count, size_t entries);

// The file text of the values.
std::string TableFileText(const std::vector<uint32_t>& values);

// Writes the text through a temporary file and a rename, so no half file is ever left.
// Returns why the file could not be written (naming it), empty when it was.
std::string WriteTableFile(const std::string& path, const std::string& text);

}  // namespace configtool
