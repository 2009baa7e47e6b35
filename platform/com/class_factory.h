#pragma once
#include <new>
#include <span>

#include "platform/com/unknown.h"

namespace platform::com {

// Makes the objects of one class.
class IClassFactory : public IUnknown {
public:
    static constexpr Guid kIid = Guid::Literal("{00000001-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    // A new object, queried for iid. Aggregation (a non-null outer) is not supported.
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
    // Keeps the library loaded while locked, without a live object. An unlock that no lock
    // matches gives E_UNEXPECTED.
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The factory of class T (default-constructible, a ComObject).
template <class T>
class ClassFactory : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        T* object = nullptr;
        try {
            object = new T();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
        object->AddRef();
        HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    HRESULT LockServer(bool lock) override {
        if (lock) {
            ModuleLocks::LockServer();
            return S_OK;
        }
        return ModuleLocks::UnlockServer() ? S_OK : E_UNEXPECTED;
    }
};

// One class a server library offers: its identifier and how to make its factory.
struct ServedClass {
    Guid clsid;
    IClassFactory* (*newFactory)();
};

template <class T>
IClassFactory* NewClassFactory() {
    return new (std::nothrow) ClassFactory<T>();
}

// The body of a server's DllGetClassObject: the factory of clsid queried for iid, or
// CLASS_E_CLASSNOTAVAILABLE for a class the library does not serve.
HRESULT GetServedClassObject(std::span<const ServedClass> classes, const Guid* clsid, const Guid* iid, void** out);

}  // namespace platform::com
