#include "signsoft/comm/font_list.h"

#include <cctype>

#include "platform/core/stream.h"
#include "platform/core/text.h"
#include "signsoft/base/reply_reader.h"
#include "signsoft/comm/file_transfer.h"

bool ParseFontListLine(const std::string& line, const std::string& folder, TFontListEntry& entry) {
    std::string name, file;
    SplitKeyValue(line, name, file);
    if (name.empty() && file.empty()) return false;
    if (file.empty()) {
        const size_t dot = name.find_last_of('.');
        if (dot != std::string::npos) {
            file = name;
            name = name.substr(0, dot);
        } else {
            file = name + ".qvf";
        }
    }
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    entry.Name = name;
    file = platform::AnsiToUtf8(file);
    entry.Path = file[0] == '/' ? file : folder + file;
    entry.Text = line;
    return true;
}

std::vector<TFontListEntry> ReadFontList(const std::string& folder) {
    std::vector<TFontListEntry> entries;
    const std::vector<uint8_t> bytes = platform::ReadFileBytes(folder + "fontlist.txt");
    // CR LF, LF or a lone CR ends a line, as the install dialog reads the list.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back().push_back(static_cast<char>(bytes[i]));
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        TFontListEntry entry;
        if (!ParseFontListLine(lines[i], folder, entry)) continue;
        entry.Line = static_cast<int>(i) + 1;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void CheckFontFileName(const TFontListEntry& entry, const std::string& name) {
    if (name.size() + 4 <= static_cast<size_t>(kSignNameSize)) return;
    throw platform::Exception("Line " + std::to_string(entry.Line) + " of fontlist.txt (\"" +
                              platform::AnsiToUtf8(entry.Text) + "\"): the font name \"" + platform::AnsiToUtf8(name) +
                              "\" is longer than 8 characters, and the sign keeps file names of at most 12.");
}
