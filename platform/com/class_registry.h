#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/result.h"

namespace platform::com {

// The classes of the system live in the registry store under the classes root:
//
//   CLSID\{clsid}                    (default) description
//   CLSID\{clsid}\InprocServer32     (default) library path, ThreadingModel
//   CLSID\{clsid}\ProgID             (default) ProgID
//   CLSID\{clsid}\TypeLib, \Version  (default) type library id, its version
//   CLSID\{clsid}\Control, \MiscStatus\1, \ToolboxBitmap32    controls only
//   <ProgID>                         (default) description
//   <ProgID>\CLSID                   (default) {clsid}
//
// All functions return status codes and never throw; a store that cannot be written gives
// REGDB_E_WRITEREGDB.

struct ClassRegistration {
    Guid clsid;
    std::string description;
    std::string libraryPath;  // absolute
    std::string progId;       // none when empty
    std::string threadingModel = "Apartment";
    std::optional<Guid> typeLib;
    std::string version;  // of the type library the class belongs to, "1.0"; none when empty
    // A control also gets the Control key, its misc status and its toolbox bitmap.
    bool control = false;
    uint32_t miscStatus = 0;
    int toolboxBitmap = 0;
};

// Writes (or rewrites) the class's keys. E_INVALIDARG for a relative library path or a
// ProgID that is no plain name.
HRESULT RegisterServerClass(const ClassRegistration& registration);
// Removes the class's keys, and the ProgID's unless it names another class. Missing keys are
// no failure, so unregistering twice succeeds.
HRESULT UnregisterServerClass(const Guid& clsid, const std::string& progId);

// The class of a ProgID: CO_E_CLASSSTRING when it is not a plain name or not registered.
HRESULT ClassIdFromProgId(const std::string& progId, Guid& clsid);
// A braced class id or a ProgID.
HRESULT ClassIdFromString(const std::string& text, Guid& clsid);
// REGDB_E_CLASSNOTREG when the class or the entry is missing.
HRESULT ProgIdFromClassId(const Guid& clsid, std::string& progId);
HRESULT InprocServerPath(const Guid& clsid, std::string& path);

// A type library as its registration records it:
//
//   TypeLib\{libid}\<major.minor>              (default) name
//   TypeLib\{libid}\<major.minor>\<lcid>\linux (default) library path
//   TypeLib\{libid}\<major.minor>\FLAGS        (default) "0"
//   TypeLib\{libid}\<major.minor>\HELPDIR      (default) help folder
//   Interface\{iid}                            (default) interface name
//   Interface\{iid}\ProxyStubClsid32           (default) the dispatch proxy
//   Interface\{iid}\TypeLib                    (default) {libid}, Version
//
// Version and locale numbers are written in hex, as "1.0" and "409".
struct TypeLibInterface {
    Guid iid;
    std::string name;
};

struct TypeLibRegistration {
    Guid libId;
    uint16_t major = 1;
    uint16_t minor = 0;
    uint32_t lcid = 0;
    std::string name;
    std::string path;  // the library that holds the description
    std::string helpDir;
    std::vector<TypeLibInterface> interfaces;
};

HRESULT RegisterTypeLib(const TypeLibRegistration& registration);
// Removes that version and the interfaces registered for it; the library's key goes when no
// version is left. Missing keys are no failure.
HRESULT UnregisterTypeLib(const Guid& libId, uint16_t major, uint16_t minor);

// "1.0" for version 1.0: the form of the version keys.
std::string TypeLibVersionText(uint16_t major, uint16_t minor);

}  // namespace platform::com
