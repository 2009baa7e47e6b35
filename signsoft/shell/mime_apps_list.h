#pragma once
#include <string>
#include <vector>

// A desktop's mimeapps.list: the group "[Default Applications]" maps a MIME type to the
// desktop entries that open it ("type=first.desktop;second.desktop;"). Only the lines that
// a change needs are touched; every other line, comment and group stays as it was, with its
// line ending.
class TMimeAppsList {
public:
    static constexpr const char* kDefaultGroup = "[Default Applications]";

    // An empty list when the file is missing or unreadable.
    explicit TMimeAppsList(std::string path);

    // The first desktop entry named as the type's default; empty when there is none.
    std::string DefaultFor(const std::string& mimeType) const;
    // Adds "mimeType=entry;" to the group (creating the group at the end), with the line
    // ending the file uses.
    void SetDefault(const std::string& mimeType, const std::string& entry);
    // Removes the type's default while it names exactly this one entry; a group left empty
    // goes too, unless another default group follows. True when something was removed.
    bool RemoveDefault(const std::string& mimeType, const std::string& entry);

    // Writes the file through a temporary file beside it, or removes it when no line is left
    // but blanks. False when that failed.
    [[nodiscard]] bool Save() const;
    const std::string& Text() const { return text_; }

private:
    struct Line {
        std::string text;  // without its line ending
        std::string ending;
    };
    // The index range [begin, end) of the default group's lines after its header; begin is
    // npos when the group is missing.
    std::pair<size_t, size_t> DefaultGroup() const;
    // The value of a "key=value" line whose key is mimeType, or false.
    static bool ValueOf(const Line& line, const std::string& mimeType, std::string& value);
    // The file's line ending (that of its first line), "\n" for a new file.
    std::string Ending() const;
    void Rebuild();

    std::string path_;
    std::vector<Line> lines_;
    std::string text_;
};
