/*
 * Reads the sign font list "fontlist.txt" from a folder and checks font names against the sign's
 * file-name limit. SplitFontListLines cuts the raw bytes into lines. ParseFontListLine turns each
 * line into an entry with an upper-cased name and a resolved path. ReadFontList ties these
 * together and numbers each entry by its line in the file. CheckFontFileName is called on its own,
 * with a name taken from an entry.
 */
#include "signsoft/comm/font_list.h"

#include <cctype>

#include "platform/core/stream.h"
#include "platform/core/text.h"
#include "signsoft/base/reply_reader.h"
#include "signsoft/comm/file_transfer.h"

bool ParseFontListLine(const std::string& line, const std::string& folder, TFontListEntry& entry) {
    std::string name, file;
    SplitKeyValue(line, name, file);
    // Both parts empty is a blank line, which yields no entry.
    if (name.empty() && file.empty()) return false;
    // "Fixed.fnt" gives name "Fixed" and file "Fixed.fnt", while "Big" gives file "Big.qvf".
    if (file.empty()) {
        const size_t dot = name.find_last_of('.');
        if (dot != std::string::npos) {
            file = name;
            name = name.substr(0, dot);
        } else {
            file = name + ".qvf";
        }
    }
    // The unsigned char cast keeps bytes above 127 out of std::toupper's undefined negative range;
    // the name stays in ANSI while the path is converted.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    entry.Name = name;
    file = platform::AnsiToUtf8(file);
    // The file is never empty here, because it was either written on the line or built from a
    // non-empty name.
    entry.Path = file[0] == '/' ? file : folder + file;
    entry.Text = line;
    return true;
}

std::vector<std::string> SplitFontListLines(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
            // CR followed by LF ends a single line, so "a\r\nb" gives two lines while "a\n\nb"
            // gives three.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<TFontListEntry> ReadFontList(const std::string& folder) {
    std::vector<TFontListEntry> entries;
    const std::vector<std::string> lines = SplitFontListLines(platform::ReadFileBytes(folder + "fontlist.txt"));
    for (size_t i = 0; i < lines.size(); ++i) {
        TFontListEntry entry;
        if (!ParseFontListLine(lines[i], folder, entry)) continue;
        // Blank lines still count, so Line matches the line number in the file.
        entry.Line = static_cast<int>(i) + 1;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void CheckFontFileName(const TFontListEntry& entry, const std::string& name) {
    // The 4 is the length of ".qvf", so a name passes when it still fits kSignNameSize after the
    // extension is added.
    if (name.size() + 4 <= static_cast<size_t>(kSignNameSize)) return;
    throw platform::Exception("Line " + std::to_string(entry.Line) + " of fontlist.txt (\"" +
                              platform::AnsiToUtf8(entry.Text) + "\"): the font name \"" + platform::AnsiToUtf8(name) +
                              "\" is longer than 8 characters, and the sign keeps file names of at most 12.");
}
