// regsvr: registers a server library in the classes of the registry store, or with -u
// removes it, by calling the library's own DllRegisterServer or DllUnregisterServer.
//
//   regsvr [-u | /u] <library>
//
// Exit status: 0 done, 1 the function failed, 2 wrong usage, 3 the library cannot be
// loaded, 4 the library lacks the function.

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/com/module.h"
#include "platform/com/result.h"

using namespace platform::com;

namespace {

int Usage() {
    std::fprintf(stderr, "Usage: regsvr [-u | /u] <library>\n"
                         "Registers the server library, or with -u removes its registration.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    std::string library;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-u" || arg == "/u" || arg == "-U" || arg == "/U")
            unregister = true;
        else if (library.empty() && !arg.empty() && arg[0] != '-')
            library = arg;
        else
            return Usage();
    }
    if (library.empty()) return Usage();

    // An absolute path, so that the library given is the one loaded (a bare name would be
    // searched for along the library path) and the one the registration records.
    std::error_code ec;
    std::string path = std::filesystem::absolute(library, ec).lexically_normal().string();
    if (ec) path = library;
    const char* function = unregister ? kDllUnregisterServer : kDllRegisterServer;

    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = ::dlerror();
        std::fprintf(stderr, "Cannot load the library \"%s\": %s\n", path.c_str(), error ? error : "unknown error");
        return 3;
    }
    auto entry = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, function));
    if (!entry) {
        std::fprintf(stderr, "The library \"%s\" has no entry point %s.\n", path.c_str(), function);
        ::dlclose(handle);
        return 4;
    }
    HRESULT hr = entry();
    ::dlclose(handle);
    if (Failed(hr)) {
        std::fprintf(stderr, "%s in \"%s\" failed: 0x%08X %s\n", function, path.c_str(), static_cast<unsigned>(hr),
                     ResultMessage(hr).c_str());
        return 1;
    }
    std::printf("%s in \"%s\" succeeded.\n", function, path.c_str());
    return 0;
}
