#pragma once
#include <string>

#include "platform/com/guid.h"
#include "platform/com/result.h"

// Marks the functions a server library exports. A server library is built with hidden
// symbols (CXX_VISIBILITY_PRESET hidden, VISIBILITY_INLINES_HIDDEN), so that it keeps its
// own copy of this layer's state and can be unloaded; only these functions are seen.
#define LEDSUITE_COM_EXPORT extern "C" __attribute__((visibility("default")))

namespace platform::com {

// The functions a server library exports, looked up by these names.
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

constexpr const char* kDllGetClassObject = "DllGetClassObject";
constexpr const char* kDllCanUnloadNow = "DllCanUnloadNow";
constexpr const char* kDllRegisterServer = "DllRegisterServer";
constexpr const char* kDllUnregisterServer = "DllUnregisterServer";

// The count of live objects and server locks of the library this code is linked into.
// While it is not zero the library must stay loaded.
class ModuleLocks {
public:
    static void Lock();
    static void Unlock();
    static long Count();
    // A host's server lock (IClassFactory::LockServer). An unlock without a lock taken is
    // refused (false), so that it cannot take the place of a live object's hold.
    static void LockServer();
    static bool UnlockServer();
    // S_OK when nothing holds the library, else S_FALSE: the answer of DllCanUnloadNow.
    static HRESULT CanUnloadNow() { return Count() == 0 ? S_OK : S_FALSE; }
};

// The absolute path of the library (or program) this code is linked into, as a server
// records it at registration.
std::string ModulePath();

}  // namespace platform::com
