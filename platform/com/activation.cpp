#include "platform/com/activation.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <new>
#include <optional>

#include "platform/com/class_registry.h"
#include "platform/com/module.h"
#include "platform/core/exception.h"
#include "platform/core/stream.h"

namespace platform::com {

namespace {

struct LoadedLibrary {
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    // When the library first answered S_OK on a sweep since it was last in use.
    std::optional<std::chrono::steady_clock::time_point> idleSince;
};

// The server libraries this process has loaded, by path. A library's class-object function
// runs under the lock, so that FreeUnused cannot unload the library during the call; the
// factory it returns then holds the library itself. Handing out a class object starts the
// library's unload delay over: its objects may come and go before the next sweep.
class LibraryCache {
public:
    HRESULT GetClassObject(const std::string& path, const Guid& clsid, const Guid& iid, void** out) {
        std::lock_guard lock(mutex_);
        auto it = libraries_.find(path);
        if (it == libraries_.end()) {
            // dlopen opens the file itself, and an open of a FIFO waits for a writer: anything
            // but a regular file is refused first, without waiting (one that takes its place a
            // moment later is dlopen's to meet).
            try {
                const FileStream regular(path, FileMode::OpenRead);
            } catch (const EStreamError& e) {
                lastError_ = e.what();
                return CO_E_DLLNOTFOUND;
            }
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* error = ::dlerror();
                lastError_ = error ? error : path;
                return CO_E_DLLNOTFOUND;
            }
            LoadedLibrary lib;
            lib.handle = handle;
            lib.getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, kDllGetClassObject));
            lib.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, kDllCanUnloadNow));
            if (!lib.getClassObject) {
                lastError_ = path + ": no " + kDllGetClassObject;
                ::dlclose(handle);
                return CO_E_ERRORINDLL;
            }
            it = libraries_.emplace(path, lib).first;
        }
        it->second.idleSince.reset();
        HRESULT hr = it->second.getClassObject(&clsid, &iid, out);
        if (Failed(hr)) *out = nullptr;
        return hr;
    }

    void FreeUnused(std::chrono::milliseconds unloadDelay) {
        std::lock_guard lock(mutex_);
        for (auto it = libraries_.begin(); it != libraries_.end();) {
            LoadedLibrary& lib = it->second;
            // A library that cannot tell stays loaded.
            if (!lib.canUnloadNow || lib.canUnloadNow() != S_OK) {
                lib.idleSince.reset();
                ++it;
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (!lib.idleSince) lib.idleSince = now;
            if (now - *lib.idleSince >= unloadDelay) {
                ::dlclose(lib.handle);
                it = libraries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::string LastError() {
        std::lock_guard lock(mutex_);
        return lastError_;
    }

private:
    std::mutex mutex_;
    std::map<std::string, LoadedLibrary> libraries_;
    std::string lastError_;
};

LibraryCache& Libraries() {
    static LibraryCache cache;
    return cache;
}

}  // namespace

HRESULT GetClassObject(const Guid& clsid, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string path;
    HRESULT hr = InprocServerPath(clsid, path);
    if (Failed(hr)) return hr;
    // A bare name would be searched for along the library path; only the registered file counts.
    if (path[0] != '/') return CO_E_DLLNOTFOUND;
    try {
        return Libraries().GetClassObject(path, clsid, iid, out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CreateInstance(const Guid& clsid, IUnknown* outer, const Guid& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<IClassFactory> factory;
    HRESULT hr = GetClassObject(clsid, IClassFactory::kIid, factory.Out());
    if (Failed(hr)) return hr;
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(outer, iid, out);
    if (Failed(hr)) *out = nullptr;
    return hr;
}

void FreeUnusedLibraries(std::chrono::milliseconds unloadDelay) { Libraries().FreeUnused(unloadDelay); }

void FreeUnusedLibrariesNow() { Libraries().FreeUnused(std::chrono::milliseconds::zero()); }

std::string LastLoadError() { return Libraries().LastError(); }

}  // namespace platform::com
