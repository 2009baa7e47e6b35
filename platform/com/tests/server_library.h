#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/com/activation.h"
#include "platform/com/module.h"
#include "platform/core/tests/temp_dir.h"
#include "testsupport/scoped_environment.h"

namespace platform::com {

// Calls one of a server library's exported functions on a handle of our own, as a registrar does.
inline HRESULT CallServerExport(const std::string& library, const char* function) {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return E_FAIL;
    auto fn = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, function));
    HRESULT hr = fn ? fn() : E_FAIL;
    ::dlclose(handle);
    return hr;
}

// Whether the library is loaded in this process (asks without loading it).
inline bool ServerLibraryLoaded(const std::string& library) {
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

// A test whose registry lives in a private folder, with the server library registered there.
class RegisteredServerTest : public ::testing::Test {
protected:
    explicit RegisteredServerTest(std::string library) : library_(std::move(library)) {}

    void SetUp() override {
        environment_.Set("LEDSUITE_REGISTRY_DIR", dir_.Path());
        ASSERT_EQ(CallServerExport(library_, kDllRegisterServer), S_OK);
    }
    void TearDown() override { FreeUnusedLibrariesNow(); }

    std::string library_;
    TempDir dir_;
    testsupport::ScopedEnvironment environment_;
};

}  // namespace platform::com
