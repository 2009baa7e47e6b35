#pragma once
#include <string>
#include <vector>

// The sign fonts to install, as the install dialog edits them: "fontlist.txt" in the
// per-user font folder, one line per font ("SF7" for the file "SF7.qvf", else
// "SF7 = file"), and the items shown for the lines whose file holds the font they name.
// Each item keeps the line it came from, so removing and moving an item acts on its own
// line and the lines of fonts that are not shown stay where they are.
class TInstallFontList {
public:
    // folder: the per-user font folder, ending in "/".
    explicit TInstallFontList(std::string folder);

    const std::string& Folder() const { return folder_; }
    std::string ListPath() const { return folder_ + "fontlist.txt"; }
    bool ListExists() const;

    // Reads "fontlist.txt": every line into the stored list, an item for each line whose
    // font file holds the font the line names. A font file that cannot be read adds no item;
    // the reasons come back. Raises platform::EStreamError when the list cannot be read.
    std::vector<std::string> Load();

    // Copies a font file into the folder (unless it lies there already) and lists it. The
    // font is read and checked first, and the copy replaces a file of that name only then,
    // by a rename. Returns the new item's position, or -1 when the font was listed already
    // (its line is then replaced). Raises platform::Exception with the reason.
    int Add(const std::string& path);
    // Removes the items at the positions (any order) with their lines.
    void Remove(std::vector<int> positions);
    // Swaps the item at position with its neighbour (delta -1 above, +1 below) in both lists.
    void Move(int position, int delta);
    // Writes "fontlist.txt" through a temporary file and a rename; clears Modified. Raises
    // platform::EStreamError naming the file.
    void Save();

    int Count() const { return static_cast<int>(items_.size()); }
    // The font name of an item (UTF-8) and its text "N. name".
    const std::string& Name(int position) const { return items_.at(position).name; }
    std::string ItemText(int position) const;
    // The stored lines, as "fontlist.txt" holds them (ANSI code page).
    const std::vector<std::string>& Lines() const { return lines_; }

    // The one-character number of a position: 0-9, A-Z, a-z, then "_".
    static char NumberOf(int position);
    // The fonts installed by default for a sign height, relative to the installation
    // folder ("Fonts/SS7.qvf").
    static std::vector<std::string> DefaultFonts(int signHeight);

    // Longest font name the sign takes.
    static constexpr size_t kMaxNameLength = 8;

    bool Modified = false;

private:
    struct TItem {
        std::string name;
        size_t line;
    };
    int Find(const std::string& name) const;

    std::string folder_;
    std::vector<std::string> lines_;
    std::vector<TItem> items_;
};
