#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One line of "fontlist.txt": the sign fonts to install, in order. A line is
// "name = file", a name alone (the file is name.qvf) or a file name with an extension
// (the name is the part before the last dot).
struct TFontListEntry {
    std::string Name;  // upper-cased, in the ANSI code page, as the sign gets it
    std::string Path;  // the file: as written when absolute, else under the list's folder
    int Line = 0;      // 1 for the first line of the list
    std::string Text;  // the line as written
};

// One line of the list read as an entry (Line left 0); false for a blank line.
bool ParseFontListLine(const std::string& line, const std::string& folder, TFontListEntry& entry);

// The lines of fontlist.txt: CR LF, LF or a lone CR ends a line; a last line without its end
// counts, an empty one after the last end does not.
std::vector<std::string> SplitFontListLines(const std::vector<uint8_t>& bytes);

// The entries of "fontlist.txt" in folder (ending in "/"); blank lines are skipped.
// Raises platform::EStreamError when the list cannot be read.
std::vector<TFontListEntry> ReadFontList(const std::string& folder);

// The sign keeps file names of 12 characters: raises platform::Exception, naming the line,
// when name + ".qvf" is longer, for a cut name could meet another font's.
void CheckFontFileName(const TFontListEntry& entry, const std::string& name);
