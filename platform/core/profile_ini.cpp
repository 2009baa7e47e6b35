/*
 * Reads and writes INI text held as a Document: a list of lines plus an index from lower-case
 * section names to blocks and from lower-case key names to key lines, so an edit touches only the
 * lines it changes. Reads go through Current, which reuses the cached Document until the file's
 * stamp changes, or checks only once while a ReadBatch lives; during BeginUpdate/EndUpdate they
 * see the update copy. Writes go through Modify: inside an update they change the copy in memory,
 * otherwise they hand a loader, the change and Text to EditSharedFile and drop the cache once the
 * file is written.
 */
#include "platform/core/profile_ini.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <list>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/stream.h"
#include "platform/core/text.h"

namespace platform {

namespace {

// Only the six ASCII white-space bytes count, so bytes of multi-byte UTF-8 characters are never
// trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A view into s: the lines are parsed far more often than their parts are kept.
std::string_view Trim(std::string_view s) {
    // Example: "  a = b \r" becomes the view "a = b".
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// "[name]" with blanks allowed around; the name ends at the first "]".
bool ParseSection(std::string_view line, std::string& name) {
    std::string_view t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    // The first "]" ends the name and anything after it is ignored: " [ Main ] ;x" gives "Main".
    size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// "key=value"; lines starting with ";" are comments.
bool ParseKey(std::string_view line, std::string& key, std::string* value) {
    std::string_view t = Trim(line);
    // A line starting with "[" is refused even when it is no valid header, so "[x=1" is neither a
    // header nor a key.
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    // The split is at the first "=", so "a=b=c" gives key "a" and value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    if (key.empty()) return false;
    if (value) *value = Trim(t.substr(eq + 1));
    return true;
}

std::string Unquote(const std::string& v) {
    // Only one matching pair is removed: 'x' gives x, while "x' and a lone " stay as they are.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// The explicit length 3 keeps the NUL in the set; the plain C-string constructor would stop before
// it.
bool HasLineBreakOrNul(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// A "]" in the name would end the header early when the file is read again.
bool ValidSection(const std::string& s) { return !HasLineBreakOrNul(s) && s.find(']') == std::string::npos; }

bool ValidKey(const std::string& k) {
    // The first-character checks use the trimmed key because ParseKey trims before it decides on
    // comments and headers; an "=" would move the split.
    std::string_view t = Trim(k);
    return !t.empty() && !HasLineBreakOrNul(k) && k.find('=') == std::string::npos && t[0] != ';' &&
           t[0] != '[';
}

}  // namespace

// The file as lines (without their line ends), so lines we do not touch are written back as
// they were. The lines are a list and the index holds positions in it, so an edit changes the
// index only where the edit is: looking up, adding or changing a key costs about the same in
// a file of four thousand keys as in one of four.
struct IniFile::Document {
    using Line = std::list<std::string>::iterator;

    // One "[section]" header and the lines up to the next header.
    struct Block {
        // The header line; the block's lines run from it to the next header line.
        Line header;
        // Starts as the header, so a block's first key goes right after it; keys then go after the
        // last key, ahead of trailing comments or blank lines.
        Line lastKey;  // where a new key goes after: the last key line, or the header
        // Several lines when the block repeats a key; only the first is read or changed.
        std::unordered_map<std::string, std::vector<Line>> keys;  // lower-case key -> its lines
    };
    using BlockRef = std::list<Block>::iterator;

    std::list<std::string> lines;
    std::list<Block> blocks;  // file order
    // A repeated section has several blocks; lookups use only the first, erasing removes them all.
    std::unordered_map<std::string, std::vector<BlockRef>> sections;  // lower-case name -> blocks
    // Chosen by Load from the lines read and written after every line by Text.
    std::string eol = "\r\n";
    // How the file is stored: its bytes as they are, after a UTF-8 byte order mark (no part
    // of the first line), or in UTF-16LE after its mark (the lines held in UTF-8). Writes keep it.
    enum class Encoding { Bytes, Utf8Mark, Utf16Mark };
    Encoding encoding = Encoding::Bytes;

    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    void Clear() {
        sections.clear();
        blocks.clear();
        lines.clear();
        eol = std::string("\r\n");
        encoding = Encoding::Bytes;
    }

    void Load(const std::string& fileText) {
        // Index attaches key lines to blocks.back(), so lines must be indexed in file order, each
        // just after it is appended.
        Clear();
        std::string_view text = fileText;
        std::string decoded;
        if (text.starts_with(kUtf8Mark)) {
            encoding = Encoding::Utf8Mark;
            text.remove_prefix(kUtf8Mark.size());
        } else if (text.starts_with(kUtf16Mark)) {
            encoding = Encoding::Utf16Mark;
            std::u16string wide;
            // Pairs of bytes are read low byte first; a trailing odd byte is dropped.
            for (size_t i = kUtf16Mark.size(); i + 1 < text.size(); i += 2)
                wide += static_cast<char16_t>(static_cast<uint8_t>(text[i]) | static_cast<uint8_t>(text[i + 1]) << 8);
            decoded = Utf16ToUtf8(wide);
            text = decoded;
        }
        // CRLF is kept when it occurs at all or when the text has no line break; only an LF-only
        // text keeps "\n". Example: "a=1\nb=2\r\n" is written back with CRLF.
        const bool unixEnds = text.find("\r\n") == std::string::npos && text.find('\n') != std::string::npos;
        eol = std::string(unixEnds ? "\n" : "\r\n");
        size_t start = 0;
        // A final line break yields no empty last line because the loop stops once start reaches
        // the end; an empty text yields no lines.
        while (start < text.size()) {
            size_t nl = text.find('\n', start);
            size_t end = nl == std::string::npos ? text.size() : nl;
            std::string line(text.substr(start, end - start));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Index(lines.insert(lines.end(), std::move(line)));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }

    // Every line, the last one included, is followed by eol.
    std::string Text() const {
        std::string out;
        for (const auto& line : lines) {
            out += line;
            out += eol;
        }
        if (encoding == Encoding::Utf8Mark) return std::string(kUtf8Mark) + out;
        if (encoding != Encoding::Utf16Mark) return out;
        std::string bytes(kUtf16Mark);
        for (char16_t c : Utf8ToUtf16(out)) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    }

    // The first block of the section, or null.
    const Block* FindBlock(const std::string& section) const {
        auto found = sections.find(ToAsciiLower(section));
        // The vector is never empty: it is created by push_back and erased only as a whole.
        return found == sections.end() ? nullptr : &*found->second.front();
    }

    // The line after the last line of the block.
    Line BlockEnd(const Block& block) {
        // Found by scanning the lines, so the cost grows with the block's length.
        Line next = std::next(block.header);
        while (next != lines.end() && !IsHeader(*next)) ++next;
        return next;
    }

    // The first line of the key in the first block of the section, or null.
    const std::string* FindLine(const std::string& section, const std::string& key) const {
        const Block* block = FindBlock(section);
        if (!block) return nullptr;
        auto found = block->keys.find(ToAsciiLower(key));
        return found == block->keys.end() ? nullptr : &*found->second.front();
    }

    bool FindKey(const std::string& section, const std::string& key, std::string* value) const {
        const std::string* line = FindLine(section, key);
        if (!line) return false;
        std::string k;
        // The value comes back trimmed, with its quotes kept for the caller to remove.
        ParseKey(*line, k, value);
        return true;
    }

    void Set(const std::string& section, const std::string& key, const std::string& value) {
        auto found = sections.find(ToAsciiLower(section));
        if (found == sections.end()) {
            // A new section is appended at the end of the file, so Index may be used; the names
            // are spelled as the caller gave them.
            Index(lines.insert(lines.end(), "[" + section + "]"));
            Index(lines.insert(lines.end(), key + "=" + value));
            return;
        }
        Block& block = *found->second.front();
        auto known = block.keys.find(ToAsciiLower(key));
        if (known != block.keys.end()) {
            // Keep the key as the file spells it.
            std::string& line = *known->second.front();
            // Everything before the "=" stays, so "Name = x" becomes "Name =y".
            line = line.substr(0, line.find('=')) + "=" + value;
            return;
        }
        // Inserted in the middle of the list rather than appended, so it is indexed here instead
        // of through Index.
        Line added = lines.insert(std::next(block.lastKey), key + "=" + value);
        std::string k;
        ParseKey(*added, k, nullptr);
        block.keys[ToAsciiLower(std::move(k))].push_back(added);
        block.lastKey = added;
    }

    bool EraseKey(const std::string& section, const std::string& key) {
        auto found = sections.find(ToAsciiLower(section));
        if (found == sections.end()) return false;
        Block& block = *found->second.front();
        auto known = block.keys.find(ToAsciiLower(key));
        if (known == block.keys.end()) return false;
        // Every line of the key goes; lastKey is moved back before its line is erased so it never
        // refers to an erased line.
        for (Line line : known->second) {
            if (line == block.lastKey) block.lastKey = PreviousKeyLine(block, line, key);
            lines.erase(line);
        }
        block.keys.erase(known);
        return true;
    }

    bool EraseSection(const std::string& section) {
        auto found = sections.find(ToAsciiLower(section));
        if (found == sections.end()) return false;
        for (BlockRef block : found->second) {
            // BlockEnd is found before the erase, while the header still exists.
            lines.erase(block->header, BlockEnd(*block));
            blocks.erase(block);
        }
        sections.erase(found);
        return true;
    }

private:
    static bool IsHeader(const std::string& line) {
        std::string name;
        return ParseSection(line, name);
    }

    // Adds a line just appended at the end of the file to the index.
    void Index(Line line) {
        std::string name;
        if (ParseSection(*line, name)) {
            // lastKey starts at the header, so the first key written goes just below it.
            BlockRef block = blocks.insert(blocks.end(), Block{line, line, {}});
            sections[ToAsciiLower(std::move(name))].push_back(block);
        } else if (!blocks.empty() && ParseKey(*line, name, nullptr)) {
            Block& block = blocks.back();
            block.keys[ToAsciiLower(std::move(name))].push_back(line);
            block.lastKey = line;
        }
    }

    // The key line before line in the block that is not one of key's (those go together), or
    // the header.
    static Line PreviousKeyLine(const Block& block, Line line, const std::string& key) {
        std::string k;
        while (line != block.header) {
            --line;
            // The header is checked again after stepping back so that it is never parsed as a key.
            if (line != block.header && ParseKey(*line, k, nullptr) && !EqualIgnoringAsciiCase(k, key)) return line;
        }
        return block.header;
    }
};

namespace {

// Reads the file; a missing file is an empty document. False when it exists but cannot be read.
bool LoadDocument(const std::string& path, IniFile::Document& doc) {
    doc.Clear();
    std::string text;
    // ReadWholeFile returns an errno; a missing file counts as success with an empty document.
    if (int error = ReadWholeFile(path, text)) return error == ENOENT;
    doc.Load(text);
    return true;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile::~IniFile() {
    // Forcing the depth to 1 makes EndUpdate store the pending changes and release the lock,
    // however deeply the update was nested.
    if (updateDepth_ > 0) {
        updateDepth_ = 1;
        EndUpdate();
    }
}

const IniFile::Document& IniFile::Current() const {
    if (updateDoc_) return *updateDoc_;
    // After the batch's first check the cached document is reused; once a write drops the cache,
    // the next read loads the file again.
    if (readDepth_ > 0 && readChecked_ && cache_) return *cache_;
    readChecked_ = readDepth_ > 0;
    FileStamp stamp = FileStamp::Of(path_);
    if (!cache_ || !(stamp == cacheStamp_)) {
        auto doc = std::make_unique<Document>();
        // An unreadable file is cached as empty with its stamp, so reads return defaults until the
        // stamp changes.
        if (!LoadDocument(path_, *doc)) doc->Clear();
        cache_ = std::move(doc);
        cacheStamp_ = stamp;
    }
    return *cache_;
}

template <typename Change>
bool IniFile::Modify(Change change) {
    if (updateDepth_ > 0) {
        if (updateFailed_ || !updateDoc_) return false;
        // change reports whether it altered the copy; accepting an unchanged copy still counts as
        // success.
        if (change(*updateDoc_)) updateChanged_ = true;
        return true;
    }
    lastError_.clear();
    SharedFileEdit edit;
    try {
        edit = EditSharedFile<Document>(
            path_,
            [](Document& doc, const std::string& text) {
                doc.Load(text);
                return true;
            },
            change, [](const Document& doc) { return doc.Text(); });
    } catch (const EStreamError& error) {
        lastError_ = error.what();
        return false;
    }
    // Dropping the cache makes the next read, even inside a batch, load what was just stored.
    if (edit == SharedFileEdit::Written) cache_.reset();
    return edit == SharedFileEdit::Written || edit == SharedFileEdit::Unchanged;
}

bool IniFile::BeginUpdate() {
    // A nested call neither locks nor reads again; it returns the outer call's result.
    if (updateDepth_++ > 0) return !updateFailed_;
    lastError_.clear();
    updateChanged_ = false;
    updateLock_ = std::make_unique<FileLock>(path_);
    updateDoc_ = std::make_unique<Document>();
    updateFailed_ = false;
    try {
        // An EStreamError from taking the lock or from reading marks the whole update failed.
        updateLock_->RequireHeld();
        updateDoc_->Load(updateLock_->Read());
    } catch (const EStreamError& error) {
        lastError_ = error.what();
        updateFailed_ = true;
    }
    // Without the copy, Modify refuses every write until the matching EndUpdate.
    if (updateFailed_) updateDoc_.reset();
    return !updateFailed_;
}

bool IniFile::EndUpdate() {
    if (updateDepth_ == 0) return false;
    // Only the outermost EndUpdate stores the copy.
    if (--updateDepth_ > 0) return !updateFailed_;
    bool ok = !updateFailed_;
    if (ok && updateChanged_) {
        try {
            updateLock_->Replace(updateDoc_->Text());
        } catch (const EStreamError& error) {
            lastError_ = error.what();
            ok = false;
        }
        // The cache is dropped even when the replace failed, since the file may have changed.
        cache_.reset();
    }
    updateDoc_.reset();
    updateLock_.reset();
    return ok;
}

IniFile::ReadBatch::ReadBatch(const IniFile& file) : file_(file) {
    // Only the outermost batch resets the flag, so its first read looks at the file.
    if (file_.readDepth_++ == 0) file_.readChecked_ = false;
}

IniFile::ReadBatch::~ReadBatch() { --file_.readDepth_; }

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    std::string value;
    if (!Current().FindKey(section, key, &value)) return defaultValue;
    return Unquote(value);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
    std::string value;
    if (!Current().FindKey(section, key, &value)) return defaultValue;
    // Surrounding blanks and one pair of quotes are removed before parsing: "\" 42 \"" gives 42.
    value = std::string(Trim(Unquote(value)));
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    // A lone sign or a value like "abc" returns the default; "12abc" gives 12.
    if (i >= value.size() || value[i] < '0' || value[i] > '9') return defaultValue;
    long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + (value[i] - '0');
        // The magnitude is capped at INT_MAX + 1, so long digit runs never overflow the long long
        // and "-2147483648" still becomes INT_MIN.
        if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-n);
    // Positive values saturate: "99999999999" gives INT_MAX.
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

bool IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // A line break in any part would split the line and change other keys.
    if (!ValidSection(section) || !ValidKey(key) || HasLineBreakOrNul(value)) return false;
    return Modify([&](Document& doc) {
        const std::string* line = doc.FindLine(section, key);
        // The raw text after "=" is compared, so an identical value leaves the file untouched,
        // while "a= 1" differs from "1" and is rewritten.
        if (line && line->substr(line->find('=') + 1) == value) return false;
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
    const Document::Block* block = doc.FindBlock(section);
    if (!block) return keys;
    std::unordered_set<std::string> seen;
    std::string k;
    // Only the first block of the section is listed; a repeated key appears once, spelled as its
    // first line spells it.
    for (auto line = std::next(block->header); line != doc.lines.end(); ++line) {
        if (ParseSection(*line, k)) break;
        if (ParseKey(*line, k, nullptr) && seen.insert(ToAsciiLower(k)).second) keys.push_back(k);
    }
    return keys;
}

std::vector<std::string> IniFile::ReadSections() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    std::string name;
    for (const auto& block : Current().blocks) {
        ParseSection(*block.header, name);
        // A repeated section is listed once, spelled as its first header.
        if (seen.insert(ToAsciiLower(name)).second) names.push_back(name);
    }
    return names;
}

bool IniFile::SectionExists(const std::string& section) const { return Current().FindBlock(section) != nullptr; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    return Current().FindLine(section, key) != nullptr;
}

bool IniFile::EraseSection(const std::string& section) {
    return Modify([&](Document& doc) { return doc.EraseSection(section); });
}

bool IniFile::DeleteKey(const std::string& section, const std::string& key) {
    return Modify([&](Document& doc) { return doc.EraseKey(section, key); });
}

}  // namespace platform
