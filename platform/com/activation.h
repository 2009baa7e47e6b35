#pragma once
#include <chrono>
#include <string>

#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/unknown.h"

namespace platform::com {

// Objects of registered classes. The class's library (the InprocServer32 path, which must be
// absolute) is loaded once with dlopen and asked through its DllGetClassObject; it stays
// loaded until FreeUnusedLibraries finds that its DllCanUnloadNow has allowed unloading
// for long enough.
//
// REGDB_E_CLASSNOTREG when the class is not registered, CO_E_DLLNOTFOUND when its library
// cannot be loaded, CO_E_ERRORINDLL when the library lacks DllGetClassObject, else the
// library's own answer. Safe to call from several threads.
HRESULT GetClassObject(const Guid& clsid, const Guid& iid, void** out);
HRESULT CreateInstance(const Guid& clsid, IUnknown* outer, const Guid& iid, void** out);

template <class T>
HRESULT CreateInstance(const Guid& clsid, ComPtr<T>& out) {
    return CreateInstance(clsid, nullptr, T::kIid, out.Out());
}

// By a braced class id or a ProgID.
template <class T>
HRESULT CreateInstance(const std::string& classIdOrProgId, ComPtr<T>& out) {
    out.Reset();
    Guid clsid;
    HRESULT hr = ClassIdFromString(classIdOrProgId, clsid);
    if (Failed(hr)) return hr;
    return CreateInstance(clsid, out);
}

// How long a server library must go on allowing unloading before FreeUnusedLibraries
// unloads it. A library's count of objects falls to zero inside the library's own code,
// and the thread that released the last object still runs that code for a moment (the
// rest of the destructor, the return): the delay lets it leave before the code is unmapped.
inline constexpr std::chrono::milliseconds kDefaultUnloadDelay = std::chrono::minutes(10);

// Unloads every loaded server library whose DllCanUnloadNow answers S_OK (no live object,
// no server lock) and has answered so on every sweep since one at least unloadDelay earlier,
// with no class object handed out meanwhile; a library that answers S_OK for the first time
// is only noted. Call it after releasing the last object of a class, and from time to time.
void FreeUnusedLibraries(std::chrono::milliseconds unloadDelay = kDefaultUnloadDelay);

// Unloads every loaded server library whose DllCanUnloadNow answers S_OK, at once. Only for
// a caller that knows no other thread runs, or is still leaving, the code of any server
// library: tests, and a program shutting down after joining its threads.
void FreeUnusedLibrariesNow();

// Why the last library that failed to load failed (dlerror's text), for logs.
std::string LastLoadError();

}  // namespace platform::com
