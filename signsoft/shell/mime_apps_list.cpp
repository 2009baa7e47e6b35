#include "signsoft/shell/mime_apps_list.h"

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/stream.h"

namespace {

// Without the blanks around it (a "\r" left at the end of the file counts as one).
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool IsGroupHeader(const std::string& text) {
    const std::string t = Trimmed(text);
    return !t.empty() && t.front() == '[';
}

bool IsBlank(const std::string& text) { return Trimmed(text).empty(); }

}  // namespace

TMimeAppsList::TMimeAppsList(std::string path) : path_(std::move(path)) {
    if (!platform::FileExists(path_)) return;
    try {
        const std::vector<uint8_t> bytes = platform::ReadFileBytes(path_);
        const std::string text(bytes.begin(), bytes.end());
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            Line line;
            line.text = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // "\r\n" ends a line as "\n" does; a "\r" alone belongs to the text.
            if (end != std::string::npos) {
                line.ending = "\n";
                if (!line.text.empty() && line.text.back() == '\r') {
                    line.text.pop_back();
                    line.ending = "\r\n";
                }
            }
            lines_.push_back(std::move(line));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    } catch (const platform::Exception&) {
        lines_.clear();
    }
    Rebuild();
}

std::pair<size_t, size_t> TMimeAppsList::DefaultGroup() const {
    size_t begin = std::string::npos;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!IsGroupHeader(lines_[i].text)) continue;
        if (begin != std::string::npos) return {begin, i};
        if (Trimmed(lines_[i].text) == kDefaultGroup) begin = i + 1;
    }
    return {begin, lines_.size()};
}

bool TMimeAppsList::ValueOf(const Line& line, const std::string& mimeType, std::string& value) {
    const size_t equals = line.text.find('=');
    if (equals == std::string::npos || Trimmed(line.text.substr(0, equals)) != mimeType) return false;
    value = Trimmed(line.text.substr(equals + 1));
    return true;
}

std::string TMimeAppsList::DefaultFor(const std::string& mimeType) const {
    const auto [begin, end] = DefaultGroup();
    if (begin == std::string::npos) return {};
    for (size_t i = begin; i < end; ++i) {
        std::string value;
        if (!ValueOf(lines_[i], mimeType, value)) continue;
        // The first entry of the list counts; a later line of the same key does not.
        return Trimmed(value.substr(0, value.find(';')));
    }
    return {};
}

std::string TMimeAppsList::Ending() const {
    for (const Line& line : lines_)
        if (!line.ending.empty()) return line.ending;
    return "\n";
}

void TMimeAppsList::SetDefault(const std::string& mimeType, const std::string& entry) {
    const std::string ending = Ending();
    const Line added{mimeType + "=" + entry + ";", ending};
    auto [begin, end] = DefaultGroup();
    if (begin == std::string::npos) {
        if (!lines_.empty()) {
            if (lines_.back().ending.empty()) lines_.back().ending = ending;
            if (!IsBlank(lines_.back().text)) lines_.push_back({"", ending});
        }
        lines_.push_back({kDefaultGroup, ending});
        lines_.push_back(added);
    } else {
        // Before a line of the type that names nothing (the first line of a key counts), else
        // after the group's last line that is not blank, so the group keeps its spacing.
        size_t at = end;
        std::string value;
        for (size_t i = begin; i < end && at == end; ++i)
            if (ValueOf(lines_[i], mimeType, value)) at = i;
        if (at == end)
            while (at > begin && IsBlank(lines_[at - 1].text)) --at;
        if (at > 0 && lines_[at - 1].ending.empty()) lines_[at - 1].ending = ending;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added);
    }
    Rebuild();
}

bool TMimeAppsList::RemoveDefault(const std::string& mimeType, const std::string& entry) {
    auto [begin, end] = DefaultGroup();
    if (begin == std::string::npos) return false;
    bool removed = false;
    for (size_t i = begin; i < end;) {
        std::string value;
        if (ValueOf(lines_[i], mimeType, value) && (value == entry || value == entry + ";")) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            --end;
            removed = true;
        } else {
            ++i;
        }
    }
    if (!removed) return false;
    bool empty = true;
    for (size_t i = begin; i < end; ++i) empty = empty && IsBlank(lines_[i].text);
    // A group left empty goes, unless another default group follows: that one would then
    // become the default group, and its lines the defaults.
    for (size_t i = end; i < lines_.size() && empty; ++i)
        empty = Trimmed(lines_[i].text) != kDefaultGroup;
    if (empty) {
        const bool last = end == lines_.size();
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin - 1),
                     lines_.begin() + static_cast<std::ptrdiff_t>(end));
        // The blank line SetDefault put before a group it appended goes with the group.
        while (last && !lines_.empty() && IsBlank(lines_.back().text)) lines_.pop_back();
    }
    Rebuild();
    return true;
}

void TMimeAppsList::Rebuild() {
    text_.clear();
    for (const Line& line : lines_) text_ += line.text + line.ending;
}

bool TMimeAppsList::Save() const {
    bool blank = true;
    for (const Line& line : lines_) blank = blank && IsBlank(line.text);
    try {
        if (blank) return platform::RemoveFile(path_);
        platform::WriteFileAtomically(path_, text_.data(), text_.size());
        return true;
    } catch (const platform::Exception&) {
        return false;
    }
}
