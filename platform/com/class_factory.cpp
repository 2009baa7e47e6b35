/*
 * Serves DllGetClassObject from a table of classes: the first matching clsid makes a fresh
 * factory, which is queried for iid.
 */
#include "platform/com/class_factory.h"

namespace platform::com {

HRESULT GetServedClassObject(std::span<const ServedClass> classes, const Guid* clsid, const Guid* iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!clsid || !iid) return E_INVALIDARG;
    for (const ServedClass& served : classes) {
        if (served.clsid != *clsid) continue;
        IClassFactory* factory = served.newFactory();
        if (!factory) return E_OUTOFMEMORY;
        // The added reference keeps the factory alive through QueryInterface; Release then gives
        // it up.
        factory->AddRef();
        HRESULT hr = factory->QueryInterface(*iid, out);
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace platform::com
