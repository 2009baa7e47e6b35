#include "signsoft/shell/install_font_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"
#include "platform/core/text.h"
#include "signsoft/comm/font_list.h"
#include "signsoft/shell/shell_settings.h"
#include "signsoft/sign/sign_font.h"

namespace fs = std::filesystem;

namespace {

constexpr char kNumbers[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Reads a sign font (from bytes, when given, read from the file at path), raising the
// reader's reason or that the file holds none.
void ReadFont(TQVSignFont& font, const std::string& path, const std::vector<uint8_t>* bytes = nullptr) {
    if (bytes) {
        platform::MemoryStream stream(*bytes);
        if (font.LoadFromStream(stream)) return;
    } else if (font.LoadFromFile(path)) {
        return;
    }
    if (!font.ErrorText().empty()) throw platform::EStreamError(font.ErrorText());
    throw platform::Exception("The file \"" + path + "\" is not a sign font.");
}

}  // namespace

TInstallFontList::TInstallFontList(std::string folder) : folder_(std::move(folder)) {}

bool TInstallFontList::ListExists() const { return platform::FileExists(ListPath()); }

std::vector<std::string> TInstallFontList::Load() {
    lines_ = SplitFontListLines(platform::ReadFileBytes(ListPath()));
    items_.clear();
    Modified = false;
    std::vector<std::string> errors;
    for (size_t i = 0; i < lines_.size(); ++i) {
        TFontListEntry entry;
        if (!ParseFontListLine(lines_[i], folder_, entry)) continue;
        TQVSignFont font;
        if (!font.LoadFromFile(entry.Path)) {
            if (!font.ErrorText().empty()) errors.push_back(font.ErrorText());
            continue;
        }
        if (platform::EqualIgnoringAsciiCase(platform::AnsiToUtf8(entry.Name), font.Name())) items_.push_back({font.Name(), i});
    }
    return errors;
}

int TInstallFontList::Add(const std::string& path) {
    platform::CreateFolders(folder_, 0777);
    const std::string fileName = fs::path(path).filename().string();
    // fontlist.txt holds names in the ANSI code page: a name it cannot hold would come back
    // as another, missing file.
    if (platform::AnsiToUtf8(platform::Utf8ToAnsi(fileName)) != fileName)
        throw platform::Exception("The file name \"" + fileName +
                                  "\" can not be written in fontlist.txt. Rename the file and add it again.");
    const std::string target = folder_ + fileName;
    std::error_code error;
    const bool inPlace = fs::equivalent(path, target, error);

    // The font is checked in the bytes that will be written, so a font that is refused never
    // replaces a file of the folder; the copy goes through the file writer (a link's target,
    // never another user's link or file in a shared folder).
    TQVSignFont font;
    std::vector<uint8_t> bytes;
    if (!inPlace) bytes = platform::ReadFileBytes(path);
    ReadFont(font, path, inPlace ? nullptr : &bytes);
    const std::string name = platform::Utf8ToAnsi(font.Name());
    if (name.size() > kMaxNameLength)
        throw platform::Exception("Font which name is longer than 8 characters can not be used in KVT LED sign.");
    if (!inPlace) platform::WriteFileAtomically(target, bytes);

    // The name alone stands for name.qvf; the file system tells cases apart, so only an
    // exact match may be written that way.
    const std::string file = platform::Utf8ToAnsi(fileName);
    const std::string line = name + ".qvf" == file ? name : name + " = " + file;
    const int found = Find(font.Name());
    if (found >= 0) {
        items_[found].name = font.Name();
        std::string& stored = lines_[items_[found].line];
        if (stored != line) {
            stored = line;
            Modified = true;
        }
        return -1;
    }
    lines_.push_back(line);
    items_.push_back({font.Name(), lines_.size() - 1});
    Modified = true;
    return Count() - 1;
}

void TInstallFontList::Remove(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        if (*it < 0 || *it >= Count()) continue;
        const size_t line = items_[*it].line;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
        items_.erase(items_.begin() + *it);
        for (TItem& item : items_)
            if (item.line > line) --item.line;
        Modified = true;
    }
}

void TInstallFontList::Move(int position, int delta) {
    const int other = position + delta;
    if (position < 0 || position >= Count() || other < 0 || other >= Count() || other == position) return;
    TItem& a = items_[position];
    TItem& b = items_[other];
    // Each place keeps its line; the two items and their texts change places.
    std::swap(lines_[a.line], lines_[b.line]);
    std::swap(a.name, b.name);
    Modified = true;
}

void TInstallFontList::Save() {
    std::string text;
    for (const std::string& line : lines_) text += line + "\r\n";
    try {
        platform::CreateFolders(folder_, 0777);
        platform::WriteFileAtomically(ListPath(), text.data(), text.size());
    } catch (const platform::Exception& e) {
        throw platform::EStreamError("The font list \"" + ListPath() + "\" can not be saved: " + e.what());
    }
    Modified = false;
}

std::string TInstallFontList::ItemText(int position) const {
    return std::string(1, NumberOf(position)) + ". " + Name(position);
}

char TInstallFontList::NumberOf(int position) {
    return position >= 0 && position < static_cast<int>(sizeof kNumbers - 1) ? kNumbers[position] : '_';
}

std::vector<std::string> TInstallFontList::DefaultFonts(int signHeight) {
    if (signHeight <= 7) return {"Fonts/SS7.qvf", "Fonts/SF7.qvf"};
    if (signHeight == 8) return {"Fonts/SS8.qvf", "Fonts/SF8.qvf"};
    if (signHeight == 16) return {"Fonts/SS7.qvf", "Fonts/SF7.qvf", "Fonts/SF10.qvf", "Fonts/SS16.qvf", "Fonts/SF16.qvf"};
    return {"Fonts/SS7.qvf", "Fonts/SF7.qvf", "Fonts/SF10.qvf", "Fonts/SS15.qvf", "Fonts/SF15.qvf"};
}

int TInstallFontList::Find(const std::string& name) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (platform::EqualIgnoringAsciiCase(items_[i].name, name)) return static_cast<int>(i);
    return -1;
}
