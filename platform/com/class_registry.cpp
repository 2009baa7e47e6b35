/*
 * Records in-process server classes and type libraries under the registry's classes root, and
 * reads them back. Registration writes a class's CLSID key with its library path and optional
 * entries, plus a root key per ProgID that points back at the clsid; unregistration deletes these
 * but keeps keys that name another owner. Several writes rely on the Registry object keeping the
 * key it last opened. Registry exceptions become REGDB_E_* results.
 */
#include "platform/com/class_registry.h"

#include <cstdio>

#include "platform/core/exception.h"
#include "platform/core/registry.h"

namespace platform::com {

namespace {

// The proxy class of dispatch interfaces.
const Guid kDispatchProxy = Guid::Literal("{00020420-0000-0000-C000-000000000046}");
// The platform subkey under each locale of a type library version, where the library's path is
// written.
const char* const kTypeLibPlatform = "linux";

std::string ClassKey(const Guid& clsid) { return "\\CLSID\\" + clsid.ToString(); }

// A ProgID names one key directly under the root: no separators, no control characters.
bool IsPlainName(const std::string& name) {
    // A leading brace would read as a class id in ClassIdFromString.
    if (name.empty() || name[0] == '{') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    return true;
}

// Creates key when missing and sets its default value; the key stays open for later writes.
void SetDefault(Registry& reg, const std::string& key, const std::string& value) {
    if (!reg.OpenKey(key, true)) throw Exception("Cannot create the key " + key);
    reg.WriteString("", value);
}

// The default value of key, or nothing when it is missing or no text.
std::optional<std::string> ReadDefault(Registry& reg, const std::string& key) {
    // Opens without creating, so a lookup never adds keys; a default of any other type counts as
    // missing.
    if (!reg.OpenKey(key, false) || reg.GetDataType("") != RegDataType::String) return std::nullopt;
    return reg.ReadString("");
}

// Deletes key with everything below it; true when it is gone afterwards.
bool RemoveKey(Registry& reg, const std::string& key) {
    // Closes the open key first; a key already missing counts as removed.
    reg.CloseKey();
    if (!reg.KeyExists(key)) return true;
    reg.DeleteKey(key);
    return !reg.KeyExists(key);
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace

std::string TypeLibVersionText(uint16_t major, uint16_t minor) {
    char text[16];
    // Hexadecimal without padding: major 1, minor 10 gives "1.a".
    std::snprintf(text, sizeof text, "%x.%x", major, minor);
    return text;
}

HRESULT RegisterServerClass(const ClassRegistration& r) {
    // Relative library paths are refused, so activation never searches the library path; a ProgID
    // must be a plain name.
    if (!IsAbsolutePath(r.libraryPath) || (!r.progId.empty() && !IsPlainName(r.progId))) return E_INVALIDARG;
    // Any std::exception from the registry, SetDefault's included, becomes REGDB_E_WRITEREGDB;
    // keys written before it stay.
    try {
        Registry reg(RegRoot::ClassesRoot);
        std::string key = ClassKey(r.clsid);
        SetDefault(reg, key, r.description);
        SetDefault(reg, key + "\\InprocServer32", r.libraryPath);
        // Written into the InprocServer32 key, the one SetDefault left open.
        if (!r.threadingModel.empty()) reg.WriteString("ThreadingModel", r.threadingModel);
        if (!r.progId.empty()) SetDefault(reg, key + "\\ProgID", r.progId);
        if (r.typeLib) SetDefault(reg, key + "\\TypeLib", r.typeLib->ToString());
        if (!r.version.empty()) SetDefault(reg, key + "\\Version", r.version);
        if (r.control) {
            if (!reg.OpenKey(key + "\\Control", true)) throw Exception("Cannot create the key");
            SetDefault(reg, key + "\\MiscStatus", "0");
            SetDefault(reg, key + "\\MiscStatus\\1", std::to_string(r.miscStatus));
            if (r.toolboxBitmap)
                SetDefault(reg, key + "\\ToolboxBitmap32", r.libraryPath + ", " + std::to_string(r.toolboxBitmap));
        }
        // The ProgID's root key names the class and points back to its clsid, which
        // ClassIdFromProgId reads.
        if (!r.progId.empty()) {
            SetDefault(reg, "\\" + r.progId, r.description);
            SetDefault(reg, "\\" + r.progId + "\\CLSID", r.clsid.ToString());
        }
        return S_OK;
    } catch (const std::exception&) {
        return REGDB_E_WRITEREGDB;
    }
}

HRESULT UnregisterServerClass(const Guid& clsid, const std::string& progId) {
    try {
        Registry reg(RegRoot::ClassesRoot);
        bool removed = RemoveKey(reg, ClassKey(clsid));
        if (IsPlainName(progId)) {
            std::optional<std::string> owner = ReadDefault(reg, "\\" + progId + "\\CLSID");
            // A ProgID with no CLSID entry, or one naming this class, is removed; one naming
            // another class, or unparseable, stays.
            if (!owner || Guid::Parse(*owner) == clsid) removed = RemoveKey(reg, "\\" + progId) && removed;
        }
        return removed ? S_OK : REGDB_E_WRITEREGDB;
    } catch (const std::exception&) {
        return REGDB_E_WRITEREGDB;
    }
}

HRESULT ClassIdFromProgId(const std::string& progId, Guid& clsid) {
    if (!IsPlainName(progId)) return CO_E_CLASSSTRING;
    try {
        Registry reg(RegRoot::ClassesRoot);
        std::optional<std::string> text = ReadDefault(reg, "\\" + progId + "\\CLSID");
        // An unparseable CLSID text gives CO_E_CLASSSTRING, like a missing one.
        std::optional<Guid> id = text ? Guid::Parse(*text) : std::nullopt;
        if (!id) return CO_E_CLASSSTRING;
        clsid = *id;
        return S_OK;
    } catch (const std::exception&) {
        return REGDB_E_READREGDB;
    }
}

HRESULT ClassIdFromString(const std::string& text, Guid& clsid) {
    // A leading brace means class id text; anything else is tried as a ProgID, so an empty text
    // gives CO_E_CLASSSTRING.
    if (!text.empty() && text[0] == '{') {
        std::optional<Guid> id = Guid::Parse(text);
        if (!id) return CO_E_CLASSSTRING;
        clsid = *id;
        return S_OK;
    }
    return ClassIdFromProgId(text, clsid);
}

namespace {

HRESULT ReadClassEntry(const Guid& clsid, const char* entry, std::string& out) {
    try {
        Registry reg(RegRoot::ClassesRoot);
        std::optional<std::string> text = ReadDefault(reg, ClassKey(clsid) + "\\" + entry);
        // An empty default also counts as not registered, so on S_OK callers such as activation
        // always get a non-empty path.
        if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
        out = *text;
        return S_OK;
    } catch (const std::exception&) {
        return REGDB_E_READREGDB;
    }
}

}  // namespace

HRESULT ProgIdFromClassId(const Guid& clsid, std::string& progId) { return ReadClassEntry(clsid, "ProgID", progId); }

HRESULT InprocServerPath(const Guid& clsid, std::string& path) { return ReadClassEntry(clsid, "InprocServer32", path); }

HRESULT RegisterTypeLib(const TypeLibRegistration& r) {
    if (!IsAbsolutePath(r.path)) return E_INVALIDARG;
    try {
        Registry reg(RegRoot::ClassesRoot);
        std::string version = TypeLibVersionText(r.major, r.minor);
        std::string key = "\\TypeLib\\" + r.libId.ToString() + "\\" + version;
        char lcid[16];
        std::snprintf(lcid, sizeof lcid, "%x", r.lcid);
        SetDefault(reg, key, r.name);
        SetDefault(reg, key + "\\" + lcid + "\\" + kTypeLibPlatform, r.path);
        SetDefault(reg, key + "\\FLAGS", "0");
        SetDefault(reg, key + "\\HELPDIR", r.helpDir);
        for (const TypeLibInterface& i : r.interfaces) {
            std::string ikey = "\\Interface\\" + i.iid.ToString();
            SetDefault(reg, ikey, i.name);
            SetDefault(reg, ikey + "\\ProxyStubClsid32", kDispatchProxy.ToString());
            SetDefault(reg, ikey + "\\TypeLib", r.libId.ToString());
            // Written to the interface's TypeLib key, left open by SetDefault; UnregisterTypeLib
            // reads it there to match the version.
            reg.WriteString("Version", version);
        }
        return S_OK;
    } catch (const std::exception&) {
        return REGDB_E_WRITEREGDB;
    }
}

HRESULT UnregisterTypeLib(const Guid& libId, uint16_t major, uint16_t minor) {
    try {
        Registry reg(RegRoot::ClassesRoot);
        std::string version = TypeLibVersionText(major, minor);
        std::string libKey = "\\TypeLib\\" + libId.ToString();
        bool removed = RemoveKey(reg, libKey + "\\" + version);
        // The library key goes only when no other version remains below it.
        if (reg.OpenKey(libKey, false) && !reg.HasSubKeys()) removed = RemoveKey(reg, libKey) && removed;

        std::vector<std::string> interfaces;
        reg.CloseKey();
        if (reg.OpenKey("\\Interface", false)) interfaces = reg.GetKeyNames();
        for (const std::string& iid : interfaces) {
            std::string ikey = "\\Interface\\" + iid;
            std::optional<std::string> owner = ReadDefault(reg, ikey + "\\TypeLib");
            // Interfaces of other libraries, or with a missing or unparseable TypeLib entry, are
            // left.
            if (!owner || Guid::Parse(*owner) != libId) continue;
            // ReadDefault left the interface's TypeLib key open, so Version is read there; only
            // this version's interfaces are removed.
            if (!reg.ValueExists("Version") || reg.GetDataType("Version") != RegDataType::String ||
                reg.ReadString("Version") != version)
                continue;
            removed = RemoveKey(reg, ikey) && removed;
        }
        return removed ? S_OK : REGDB_E_WRITEREGDB;
    } catch (const std::exception&) {
        return REGDB_E_WRITEREGDB;
    }
}

}  // namespace platform::com
