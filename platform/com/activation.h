#pragma once
#include <string>

#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/unknown.h"

namespace platform::com {

// Objects of registered classes. The class's library (the InprocServer32 path, which must be
// absolute) is loaded once with dlopen and asked through its DllGetClassObject; it stays
// loaded until FreeUnusedLibraries finds that its DllCanUnloadNow allows unloading.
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

// Unloads every loaded server library whose DllCanUnloadNow answers S_OK (no live object,
// no server lock). Call it after releasing the last object of a class.
void FreeUnusedLibraries();

// Why the last library that failed to load failed (dlerror's text), for logs.
std::string LastLoadError();

}  // namespace platform::com
