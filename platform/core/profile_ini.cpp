#include "platform/core/profile_ini.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/stream.h"

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// "[name]" with blanks allowed around; the name ends at the first "]".
bool ParseSection(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// "key=value"; lines starting with ";" are comments.
bool ParseKey(const std::string& line, std::string& key, std::string* value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    if (key.empty()) return false;
    if (value) *value = Trim(t.substr(eq + 1));
    return true;
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool HasLineBreakOrNul(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

bool ValidSection(const std::string& s) { return !HasLineBreakOrNul(s) && s.find(']') == std::string::npos; }

bool ValidKey(const std::string& k) {
    std::string t = Trim(k);
    return !t.empty() && !HasLineBreakOrNul(k) && k.find('=') == std::string::npos && t[0] != ';' &&
           t[0] != '[';
}

}  // namespace

// The file as lines (without their line ends), so lines we do not touch are written back as
// they were.
struct IniFile::Document {
    std::vector<std::string> lines;
    std::string eol = "\r\n";

    static Document Parse(const std::string& text) {
        Document doc;
        if (text.find("\r\n") == std::string::npos && text.find('\n') != std::string::npos) doc.eol = "\n";
        size_t start = 0;
        while (start < text.size()) {
            size_t nl = text.find('\n', start);
            size_t end = nl == std::string::npos ? text.size() : nl;
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            doc.lines.push_back(std::move(line));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        return doc;
    }

    std::string Text() const {
        std::string out;
        for (const auto& line : lines) {
            out += line;
            out += eol;
        }
        return out;
    }

    // Index of the first header of the section, or -1.
    long FindSection(const std::string& section) const {
        std::string name;
        for (size_t i = 0; i < lines.size(); ++i)
            if (ParseSection(lines[i], name) && SameName(name, section)) return static_cast<long>(i);
        return -1;
    }

    // One past the last line of the section whose header is at index header.
    size_t SectionEnd(long header) const {
        std::string name;
        size_t i = static_cast<size_t>(header) + 1;
        while (i < lines.size() && !ParseSection(lines[i], name)) ++i;
        return i;
    }

    long FindKey(const std::string& section, const std::string& key, std::string* value) const {
        long header = FindSection(section);
        if (header < 0) return -1;
        std::string k;
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (ParseKey(lines[i], k, value) && SameName(k, key)) return static_cast<long>(i);
        return -1;
    }

    void Set(const std::string& section, const std::string& key, const std::string& value) {
        long header = FindSection(section);
        if (header < 0) {
            lines.push_back("[" + section + "]");
            lines.push_back(key + "=" + value);
            return;
        }
        std::string k;
        size_t end = SectionEnd(header);
        size_t insertAt = static_cast<size_t>(header) + 1;
        for (size_t i = insertAt; i < end; ++i) {
            if (!ParseKey(lines[i], k, nullptr)) continue;
            if (SameName(k, key)) {
                // Keep the key as the file spells it.
                size_t eq = lines[i].find('=');
                lines[i] = lines[i].substr(0, eq) + "=" + value;
                return;
            }
            insertAt = i + 1;
        }
        lines.insert(lines.begin() + static_cast<long>(insertAt), key + "=" + value);
    }

    bool EraseKey(const std::string& section, const std::string& key) {
        long header = FindSection(section);
        if (header < 0) return false;
        bool changed = false;
        std::string k;
        size_t end = SectionEnd(header);
        for (size_t i = static_cast<size_t>(header) + 1; i < end;) {
            if (ParseKey(lines[i], k, nullptr) && SameName(k, key)) {
                lines.erase(lines.begin() + static_cast<long>(i));
                --end;
                changed = true;
            } else {
                ++i;
            }
        }
        return changed;
    }

    bool EraseSection(const std::string& section) {
        bool changed = false;
        for (long header = FindSection(section); header >= 0; header = FindSection(section)) {
            lines.erase(lines.begin() + header, lines.begin() + static_cast<long>(SectionEnd(header)));
            changed = true;
        }
        return changed;
    }
};

namespace {

// Reads the file; a missing file is an empty document. False when it exists but cannot be read.
bool LoadDocument(const std::string& path, IniFile::Document& doc) {
    doc = IniFile::Document();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    doc = IniFile::Document::Parse(text);
    return true;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile::~IniFile() {
    if (updateDepth_ > 0) {
        updateDepth_ = 1;
        EndUpdate();
    }
}

const IniFile::Document& IniFile::Current() const {
    if (updateDoc_) return *updateDoc_;
    FileStamp stamp = FileStamp::Of(path_);
    if (!cache_ || !(stamp == cacheStamp_)) {
        auto doc = std::make_unique<Document>();
        if (!LoadDocument(path_, *doc)) *doc = Document();
        cache_ = std::move(doc);
        cacheStamp_ = stamp;
    }
    return *cache_;
}

template <typename Change>
bool IniFile::Modify(Change change) {
    if (updateDepth_ > 0) {
        if (updateFailed_ || !updateDoc_) return false;
        if (change(*updateDoc_)) updateChanged_ = true;
        return true;
    }
    FileLock lock(path_ + ".lock");
    if (!lock.Held()) return false;
    Document doc;
    if (!LoadDocument(path_, doc)) return false;
    if (!change(doc)) return true;
    try {
        std::string text = doc.Text();
        WriteFileAtomically(path_, text.data(), text.size());
    } catch (const EStreamError&) {
        return false;
    }
    cache_.reset();
    return true;
}

bool IniFile::BeginUpdate() {
    if (updateDepth_++ > 0) return !updateFailed_;
    updateFailed_ = false;
    updateChanged_ = false;
    updateLock_ = std::make_unique<FileLock>(path_ + ".lock");
    updateDoc_ = std::make_unique<Document>();
    if (!updateLock_->Held() || !LoadDocument(path_, *updateDoc_)) {
        updateFailed_ = true;
        updateDoc_.reset();
    }
    return !updateFailed_;
}

bool IniFile::EndUpdate() {
    if (updateDepth_ == 0) return false;
    if (--updateDepth_ > 0) return !updateFailed_;
    bool ok = !updateFailed_;
    if (ok && updateChanged_) {
        try {
            std::string text = updateDoc_->Text();
            WriteFileAtomically(path_, text.data(), text.size());
        } catch (const EStreamError&) {
            ok = false;
        }
        cache_.reset();
    }
    updateDoc_.reset();
    updateLock_.reset();
    return ok;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    std::string value;
    if (Current().FindKey(section, key, &value) < 0) return defaultValue;
    return Unquote(value);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
    std::string value;
    if (Current().FindKey(section, key, &value) < 0) return defaultValue;
    value = Trim(Unquote(value));
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    if (i >= value.size() || value[i] < '0' || value[i] > '9') return defaultValue;
    long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + (value[i] - '0');
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-n);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

bool IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // A line break in any part would split the line and change other keys.
    if (!ValidSection(section) || !ValidKey(key) || HasLineBreakOrNul(value)) return false;
    return Modify([&](Document& doc) {
        std::string old;
        long at = doc.FindKey(section, key, &old);
        if (at >= 0 && doc.lines[at].substr(doc.lines[at].find('=') + 1) == value) return false;
        doc.Set(section, key, value);
        return true;
    });
}

bool IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    const Document& doc = Current();
    long header = doc.FindSection(section);
    if (header < 0) return keys;
    std::string k;
    for (size_t i = header + 1, end = doc.SectionEnd(header); i < end; ++i) {
        if (!ParseKey(doc.lines[i], k, nullptr)) continue;
        bool seen = false;
        for (const auto& known : keys) seen = seen || SameName(known, k);
        if (!seen) keys.push_back(k);
    }
    return keys;
}

std::vector<std::string> IniFile::ReadSections() const {
    std::vector<std::string> names;
    std::string name;
    for (const auto& line : Current().lines) {
        if (!ParseSection(line, name)) continue;
        bool seen = false;
        for (const auto& known : names) seen = seen || SameName(known, name);
        if (!seen) names.push_back(name);
    }
    return names;
}

bool IniFile::SectionExists(const std::string& section) const { return Current().FindSection(section) >= 0; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    return Current().FindKey(section, key, nullptr) >= 0;
}

bool IniFile::EraseSection(const std::string& section) {
    return Modify([&](Document& doc) { return doc.EraseSection(section); });
}

bool IniFile::DeleteKey(const std::string& section, const std::string& key) {
    return Modify([&](Document& doc) { return doc.EraseKey(section, key); });
}

}  // namespace platform
