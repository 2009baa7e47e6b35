/*
 * Keeps settings trees, one per root, each in its own text file. RegistryStore parses that file
 * into a map of keys by lower-cased path, each key holding values in file order, and renders the
 * map back as text. Registry reads through Current, which reloads the store when the file's
 * FileStamp changes. Every change goes through Modify, which hands EditSharedFile a parse, a
 * change and a rendering. The open key lives in currentPath_, set by Select after Resolve has
 * normalized a name. A write that found the file in use keeps the reason in inUse_, so later
 * writes of the same object fail at once.
 */
#include "platform/core/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"
#include "platform/core/text.h"

namespace platform {

namespace {

// Every value other than LocalMachine and ClassesRoot, CurrentUser included, falls to
// "HKEY_CURRENT_USER"; the name heads the file's text and also names the file in FilePath.
const char* RootName(RegRoot root) {
    switch (root) {
        case RegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
        case RegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
        case RegRoot::CurrentUser: break;
    }
    return "HKEY_CURRENT_USER";
}

// Splits at "\" and drops empty parts; false when a part holds a control character.
bool NormalizePath(const std::string& path, std::string& out) {
    out.clear();
    size_t start = 0;
    // The loop runs to start == size, so the part after the last "\" is still taken; "\A\\B\"
    // gives the parts "", "A", "", "B" and "", and out becomes "A\B". An empty path gives "", the
    // root.
    while (start <= path.size()) {
        size_t sep = path.find('\\', start);
        if (sep == std::string::npos) sep = path.size();
        std::string part = path.substr(start, sep - start);
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F) return false;
        if (!part.empty()) {
            if (!out.empty()) out += '\\';
            out += part;
        }
        start = sep + 1;
    }
    return true;
}

// A path without "\" is a top-level key, whose parent is the root ""; "A\B\C" gives "A\B".
std::string ParentOf(const std::string& path) {
    size_t sep = path.rfind('\\');
    return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

// Names and strings are written in double quotes with backslash escapes, so any byte
// (line breaks included) survives the text file.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Any other control byte becomes "\x" with two upper-case hex digits, so 0x7F is
                // written as "\x7F"; bytes 0x80 and above are copied unchanged.
                if (c < 0x20 || c == 0x7F) {
                    static const char* hex = "0123456789ABCDEF";
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// The -1 for a non-hex character is what makes Unquote and ParseValue reject the line.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at pos; leaves pos after the closing quote.
bool Unquote(const std::string& line, size_t& pos, std::string& out) {
    out.clear();
    if (pos >= line.size() || line[pos] != '"') return false;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the end of the line, an unknown escape, or "\x" without two hex digits
        // after it fails the whole text.
        if (++pos >= line.size()) return false;
        switch (line[pos]) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                if (pos + 2 >= line.size()) return false;
                int hi = HexValue(line[pos + 1]), lo = HexValue(line[pos + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                pos += 2;
                break;
            }
            default: return false;
        }
    }
    // Reaching the end of the line without a closing quote is a failure.
    return false;
}

}  // namespace

// Only the member that matches type is filled; the others keep their defaults, so SetValue can
// compare all three members to tell whether a value really changed.
struct RegValue {
    std::string name;
    RegDataType type = RegDataType::Unknown;
    uint32_t integer = 0;
    std::string text;
    std::vector<uint8_t> bytes;
};

// Values are matched by ASCII case-insensitive name, and both ParseValue and SetValue replace a
// match, so one key never holds two names differing only in case.
struct RegKey {
    std::string path;  // as first spelt
    std::vector<RegValue> values;

    RegValue* Find(const std::string& name) {
        for (auto& v : values)
            if (EqualIgnoringAsciiCase(v.name, name)) return &v;
        return nullptr;
    }
    const RegValue* Find(const std::string& name) const { return const_cast<RegKey*>(this)->Find(name); }
};

// One root's tree, as read from and written to its text file:
//   [Software\qvsoft\Kvt2006 Lumenhall\Config]
//   "ColorType"=dword:00000001
//   "OSFile"="/home/user/qvos.sys"
//   "Time"=hex:00,00,00,00,00,40,e5,40
class RegistryStore {
public:
    // Because the map is sorted, all keys that start with "a\" lie next to each other, which
    // Children relies on.
    std::map<std::string, RegKey> keys;  // by lower-cased path; "" is the root
    std::string error;                   // why the file could not be taken whole

    // With the root always present, Find("") never fails and the recursion in Create ends there.
    RegistryStore() { keys[""] = RegKey{}; }

    RegKey* Find(const std::string& path) {
        auto it = keys.find(ToAsciiLower(path));
        return it == keys.end() ? nullptr : &it->second;
    }
    const RegKey* Find(const std::string& path) const { return const_cast<RegistryStore*>(this)->Find(path); }

    // Parents are made first, up to the root, so every stored key has its parent; e.g.
    // Create("A\B") on a new store adds "a" and then "a\b". An existing key keeps the spelling it
    // was first given.
    RegKey& Create(const std::string& path) {
        if (RegKey* key = Find(path)) return *key;
        if (!path.empty()) Create(ParentOf(path));
        RegKey& key = keys[ToAsciiLower(path)];
        key.path = path;
        return key;
    }

    // prefix is "a\" for path "A", or "" for the root. The scan stops at the first key without the
    // prefix, skips the key itself and deeper keys, and returns the stored spelling's last part.
    // With keys "a", "a\b", "a\b\c" and "a\d", the result is "b" and "d".
    std::vector<std::string> Children(const std::string& path) const {
        std::vector<std::string> names;
        std::string prefix = path.empty() ? std::string() : ToAsciiLower(path) + "\\";
        for (auto it = keys.lower_bound(prefix); it != keys.end(); ++it) {
            if (it->first.compare(0, prefix.size(), prefix) != 0) break;
            if (it->first.size() == prefix.size()) continue;
            if (it->first.find('\\', prefix.size()) != std::string::npos) continue;
            names.push_back(it->second.path.substr(it->second.path.rfind('\\') + 1));
        }
        return names;
    }

    void Erase(const std::string& path) {
        std::string lower = ToAsciiLower(path);
        // The trailing "\" keeps a sibling such as "ab" when "a" is erased.
        std::string prefix = lower + "\\";
        for (auto it = keys.begin(); it != keys.end();) {
            if (it->first == lower || it->first.compare(0, prefix.size(), prefix) == 0)
                it = keys.erase(it);
            else
                ++it;
        }
    }

    // Keys come out in lower-cased path order with their values in stored order. The root gets a
    // section only when it holds values.
    std::string Text(RegRoot root) const {
        std::string out = std::string("; LED suite settings, ") + RootName(root) + "\n";
        char buffer[16];
        for (const auto& [lower, key] : keys) {
            if (lower.empty() && key.values.empty()) continue;
            out += "\n[" + key.path + "]\n";
            for (const auto& v : key.values) {
                out += Quote(v.name) + "=";
                switch (v.type) {
                    case RegDataType::Integer:
                        // Eight lower-case hex digits, so 1 becomes "dword:00000001"; the 16-byte
                        // buffer fits these 14 characters and the terminator.
                        std::snprintf(buffer, sizeof buffer, "dword:%08x", v.integer);
                        out += buffer;
                        break;
                    case RegDataType::String: out += Quote(v.text); break;
                    // Any other type, Unknown included, is written as hex bytes and so reads back
                    // as Binary.
                    default:
                        out += "hex:";
                        for (size_t i = 0; i < v.bytes.size(); ++i) {
                            std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", v.bytes[i]);
                            out += buffer;
                        }
                }
                out += "\n";
            }
        }
        return out;
    }

    // Parses a file. Lines that cannot be understood are reported in error and the rest is
    // kept, so reads go on working while writes refuse to drop what they cannot read.
    static RegistryStore Parse(const std::string& text, const std::string& fileName) {
        RegistryStore store;
        RegKey* key = nullptr;
        size_t start = 0, lineNo = 0;
        while (start < text.size()) {
            size_t nl = text.find('\n', start);
            size_t end = nl == std::string::npos ? text.size() : nl;
            std::string line = text.substr(start, end - start);
            start = end + 1;
            ++lineNo;
            // Dropping a trailing CR lets files with CRLF line ends parse.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == ';') continue;
            // A section line needs both brackets; a path holding a control character falls through
            // to the damage report.
            if (line[0] == '[' && line.back() == ']') {
                std::string path;
                if (NormalizePath(line.substr(1, line.size() - 2), path)) {
                    key = &store.Create(path);
                    continue;
                }
            } else if (key && store.ParseValue(line, *key)) {
                continue;
            }
            // Only the first bad line is named; lineNo counts blank and comment lines as well.
            if (store.error.empty())
                store.error = "The settings file \"" + fileName + "\" is damaged at line " + std::to_string(lineNo) + ".";
        }
        return store;
    }

private:
    // The name must be quoted and directly followed by "=". A dword takes one to eight hex digits,
    // so "dword:ff" gives 255 and fits uint32_t. Hex data is pairs split by commas, so "hex:0a,ff"
    // gives {0x0a, 0xff}, and "hex:" alone gives no bytes. Anything else must be one quoted string
    // that ends the line.
    bool ParseValue(const std::string& line, RegKey& key) {
        RegValue v;
        size_t pos = 0;
        if (!Unquote(line, pos, v.name) || pos >= line.size() || line[pos] != '=') return false;
        std::string data = line.substr(pos + 1);
        if (data.rfind("dword:", 0) == 0) {
            std::string digits = data.substr(6);
            if (digits.empty() || digits.size() > 8) return false;
            for (char c : digits) {
                if (HexValue(c) < 0) return false;
                v.integer = v.integer * 16 + static_cast<uint32_t>(HexValue(c));
            }
            v.type = RegDataType::Integer;
        } else if (data.rfind("hex:", 0) == 0) {
            std::string digits = data.substr(4);
            for (size_t i = 0; i < digits.size(); i += 3) {
                if (i + 2 > digits.size() || HexValue(digits[i]) < 0 || HexValue(digits[i + 1]) < 0) return false;
                if (i + 2 < digits.size() && digits[i + 2] != ',') return false;
                v.bytes.push_back(static_cast<uint8_t>(HexValue(digits[i]) * 16 + HexValue(digits[i + 1])));
            }
            v.type = RegDataType::Binary;
        } else {
            size_t p = 0;
            if (!Unquote(data, p, v.text) || p != data.size()) return false;
            v.type = RegDataType::String;
        }
        // A name repeated within the key replaces the earlier value, name spelling included: the
        // later line wins.
        if (RegValue* old = key.Find(v.name))
            *old = std::move(v);
        else
            key.values.push_back(std::move(v));
        return true;
    }
};

namespace {

// Reads a root's file; a missing file is an empty tree. False when it exists but cannot be read.
bool LoadStore(const std::string& path, RegistryStore& store) {
    // Reset first, so a failed read leaves an empty tree that only carries the error.
    store = RegistryStore();
    std::string text, reason;
    // A non-zero result is taken as the error number; a missing file is an empty tree and no
    // error.
    if (int error = ReadWholeFile(path, text, &reason)) {
        if (error == ENOENT) return true;
        // Anything but a regular file is not read, nor a file the trust rule refuses: the
        // message says what it is, or which link, folder or file was refused.
        store.error = "Cannot read the settings file \"" + path + "\": " + reason;
        return false;
    }
    store = RegistryStore::Parse(text, path);
    return true;
}

[[noreturn]] void Fail(const std::string& message) { throw Exception(message); }

// Modify appends the reason to this text.
std::string SetFailure(const std::string& name) { return "Failed to set data for '" + name + "'. "; }

}  // namespace

// A non-empty LEDSUITE_REGISTRY_DIR wins, and a "/" is added when missing: "/tmp/r" with
// CurrentUser gives "/tmp/r/HKEY_CURRENT_USER.reg".
std::string Registry::FilePath(RegRoot root) {
    std::string dir;
    if (const char* over = std::getenv("LEDSUITE_REGISTRY_DIR"); over && *over)
        dir = over;
    else
        dir = UserConfigFolder() + "ledsuite/registry";
    if (dir.back() != '/') dir += '/';
    return dir + RootName(root) + ".reg";
}

// The path is fixed here, so later changes to the environment do not move this object's file.
Registry::Registry(RegRoot root) : root_(root), filePath_(FilePath(root)) {}

Registry::~Registry() = default;

// The store is loaded again only when nothing is cached or the stamp differs. A failed load is
// cached as well: reads then see an empty tree, and FileProblem gives the reason. The reference
// stays valid until the next reload or until Modify drops the cache.
const RegistryStore& Registry::Current() const {
    FileStamp stamp = FileStamp::Of(filePath_);
    if (!cache_ || !(stamp == cacheStamp_)) {
        auto store = std::make_unique<RegistryStore>();
        LoadStore(filePath_, *store);
        cache_ = std::move(store);
        cacheStamp_ = stamp;
    }
    return *cache_;
}

// Each change passed here returns true only when it altered the store. The load lambda keeps the
// parse error in readError, so a NotRead result can name why. A Written result drops the cache, so
// the next read loads the new file.
template <typename Change>
void Registry::Modify(const std::string& failure, Change change) {
    if (!inUse_.empty()) Fail(failure + inUse_);
    std::string readError;
    const auto load = [&](RegistryStore& store, const std::string& text) {
        store = RegistryStore::Parse(text, filePath_);
        readError = store.error;
        return store.error.empty();
    };
    SharedFileEdit edit;
    try {
        // A new folder is private: the store holds what the user set.
        const std::string folder = std::filesystem::path(filePath_).parent_path().string();
        if (!folder.empty()) CreateFolders(folder, 0700);
        edit = EditSharedFile<RegistryStore>(filePath_, load, change,
                                             [this](const RegistryStore& store) { return store.Text(root_); });
    } catch (const EStreamError& e) {
        // Only an EWOULDBLOCK failure is remembered, and it makes every later Modify of this
        // object fail without waiting.
        if (e.SystemError() == EWOULDBLOCK) inUse_ = e.what();
        Fail(failure + e.what());
    }
    if (edit == SharedFileEdit::NotRead) Fail(failure + readError);
    if (edit == SharedFileEdit::Written) cache_.reset();
}

// A name without a leading "\" is appended to the open key: with "Software" open, "Cfg\A" gives
// "Software\Cfg\A", and an empty name gives the open key itself. Otherwise, or with no key open,
// the name is taken from the root.
bool Registry::Resolve(const std::string& key, std::string& path) const {
    bool relative = key.empty() || key[0] != '\\';
    return NormalizePath(relative && hasCurrentKey_ ? currentPath_ + "\\" + key : key, path);
}

// With canCreate, any Exception becomes false; without it, only an existing key opens.
bool Registry::OpenKey(const std::string& key, bool canCreate) {
    if (canCreate) {
        try {
            OpenKeyForWriting(key);
        } catch (const Exception&) {
            return false;
        }
        return true;
    }
    std::string path;
    return Resolve(key, path) && Select(path);
}

void Registry::OpenKeyForWriting(const std::string& key) {
    std::string path;
    if (!Resolve(key, path)) Fail("The settings key '" + key + "' is no key name.");
    // An existing key opens without touching the file.
    if (Select(path)) return;
    Modify("Failed to create the settings key '" + path + "'. ", [&](RegistryStore& store) {
        bool missing = store.Find(path) == nullptr;
        store.Create(path);
        return missing;
    });
    // After a write, the cache is gone and Select reads the file again; the key can be missing if
    // another program deleted it in between.
    if (!Select(path)) Fail("Failed to create the settings key '" + path + "'. It was deleted at once.");
}

// On failure the open key stays as it was. The root's stored path is empty, so the given (empty)
// path is kept for it.
bool Registry::Select(const std::string& path) {
    const RegKey* found = Current().Find(path);
    if (!found) return false;
    currentPath_ = found->path.empty() ? path : found->path;
    hasCurrentKey_ = true;
    return true;
}

std::string Registry::FileProblem() const { return Current().error; }

void Registry::CloseKey() {
    currentPath_.clear();
    hasCurrentKey_ = false;
}

bool Registry::KeyExists(const std::string& key) const {
    std::string path;
    return Resolve(key, path) && Current().Find(path) != nullptr;
}

bool Registry::ValueExists(const std::string& name) const {
    // With no key open, currentPath_ is empty and the root is searched.
    const RegKey* key = Current().Find(currentPath_);
    return key && key->Find(name);
}

RegDataType Registry::GetDataType(const std::string& name) const {
    const RegKey* key = Current().Find(currentPath_);
    const RegValue* v = key ? key->Find(name) : nullptr;
    return v ? v->type : RegDataType::Unknown;
}

namespace {

// A missing key and a missing value raise the same message; a wrong type raises another.
const RegValue& Expect(const RegistryStore& store, const std::string& path, const std::string& name,
                       RegDataType type) {
    const RegKey* key = store.Find(path);
    const RegValue* v = key ? key->Find(name) : nullptr;
    if (!v) Fail("Failed to get data for '" + name + "'");
    if (v->type != type) Fail("Invalid data type for '" + name + "'");
    return *v;
}

}  // namespace

int32_t Registry::ReadInteger(const std::string& name) const {
    // The stored bits are read as signed, so ffffffff reads as -1, which WriteInteger stores back
    // the same way.
    return static_cast<int32_t>(Expect(Current(), currentPath_, name, RegDataType::Integer).integer);
}

std::string Registry::ReadString(const std::string& name) const {
    return Expect(Current(), currentPath_, name, RegDataType::String).text;
}

std::vector<uint8_t> Registry::ReadBinaryData(const std::string& name) const {
    return Expect(Current(), currentPath_, name, RegDataType::Binary).bytes;
}

double Registry::ReadFloat(const std::string& name) const {
    std::vector<uint8_t> bytes = ReadBinaryData(name);
    // Any length other than 8 counts as a wrong type.
    if (bytes.size() != 8) Fail("Invalid data type for '" + name + "'");
    MemoryStream s(bytes);
    return s.ReadDouble();
}

namespace {

template <typename Fill>
auto SetValue(const std::string& path, const std::string& name, Fill fill) {
    // path and name are copied, because the change runs later inside Modify against a fresh parse
    // of the file. An equal value returns false, so nothing is written; a replacement keeps the
    // existing name spelling.
    return [=](RegistryStore& store) {
        RegKey* key = store.Find(path);
        if (!key) Fail("Failed to set data for '" + name + "'. The key was deleted.");
        RegValue v;
        v.name = name;
        fill(v);
        RegValue* old = key->Find(name);
        if (!old) {
            key->values.push_back(std::move(v));
            return true;
        }
        if (old->type == v.type && old->integer == v.integer && old->text == v.text && old->bytes == v.bytes)
            return false;
        v.name = old->name;
        *old = std::move(v);
        return true;
    };
}

}  // namespace

void Registry::WriteInteger(const std::string& name, int32_t value) {
    Modify(SetFailure(name), SetValue(currentPath_, name, [=](RegValue& v) {
        v.type = RegDataType::Integer;
        v.integer = static_cast<uint32_t>(value);
    }));
}

void Registry::WriteString(const std::string& name, const std::string& value) {
    Modify(SetFailure(name), SetValue(currentPath_, name, [&](RegValue& v) {
        v.type = RegDataType::String;
        v.text = value;
    }));
}

void Registry::WriteBinaryData(const std::string& name, const std::vector<uint8_t>& bytes) {
    Modify(SetFailure(name), SetValue(currentPath_, name, [&](RegValue& v) {
        v.type = RegDataType::Binary;
        v.bytes = bytes;
    }));
}

// WriteFloat stores the 8 bytes of MemoryStream, which ReadFloat reads back through the same
// class.
void Registry::WriteFloat(const std::string& name, double value) {
    MemoryStream s;
    s.WriteDouble(value);
    WriteBinaryData(name, s.Bytes());
}

bool Registry::DeleteValue(const std::string& name) {
    // Checking the cached store first spares the lock when the value is absent. deleted is set
    // inside the change, because the value may be gone by the time the file is re-read.
    if (!ValueExists(name)) return false;
    bool deleted = false;
    try {
        Modify(SetFailure(name), [&](RegistryStore& store) {
            RegKey* key = store.Find(currentPath_);
            if (!key) return false;
            for (auto it = key->values.begin(); it != key->values.end(); ++it) {
                if (EqualIgnoringAsciiCase(it->name, name)) {
                    key->values.erase(it);
                    deleted = true;
                    return true;
                }
            }
            return false;
        });
    } catch (const Exception&) {
        return false;
    }
    return deleted;
}

bool Registry::DeleteKey(const std::string& key) {
    std::string path;
    // The root (an empty path) is never deleted; any other key goes with all keys below it.
    if (!Resolve(key, path) || path.empty() || !Current().Find(path)) return false;
    bool deleted = false;
    try {
        Modify(SetFailure(path), [&](RegistryStore& store) {
            if (!store.Find(path)) return false;
            store.Erase(path);
            deleted = true;
            return true;
        });
    } catch (const Exception&) {
        return false;
    }
    return deleted;
}

std::vector<std::string> Registry::GetValueNames() const {
    std::vector<std::string> names;
    if (const RegKey* key = Current().Find(currentPath_))
        for (const auto& v : key->values) names.push_back(v.name);
    return names;
}

// Child names come in lower-cased path order, with the spelling each key was first given.
std::vector<std::string> Registry::GetKeyNames() const { return Current().Children(currentPath_); }

}  // namespace platform
