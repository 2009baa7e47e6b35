#include "platform/com/activation.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <semaphore>
#include <thread>

#include "platform/com/dispatch.h"
#include "platform/com/module.h"
#include "platform/com/tests/server/test_server.h"
#include "platform/com/tests/server_library.h"
#include "platform/core/registry.h"
#include "platform/core/tests/temp_dir.h"

using namespace platform;
using namespace platform::com;

namespace {

std::string ServerPath() { return std::filesystem::canonical(COM_TEST_SERVER).string(); }

// The server as far as it is loaded; null when it is not.
void* LoadedServer() { return ::dlopen(ServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD); }

HRESULT CallServer(const char* function) { return CallServerExport(ServerPath(), function); }

// Live objects and locks of the loaded server, -1 when it is not loaded.
long ServerLocks() {
    void* handle = LoadedServer();
    if (!handle) return -1;
    auto fn = reinterpret_cast<long (*)()>(::dlsym(handle, "TestServerLocks"));
    long count = fn ? fn() : -2;
    ::dlclose(handle);
    return count;
}

// Sets the function the loaded server runs while it frees a Calc.
void SetServerFreeHook(void (*hook)()) {
    void* handle = LoadedServer();
    ASSERT_NE(handle, nullptr);
    auto set = reinterpret_cast<void (*)(void (*)())>(::dlsym(handle, "TestServerSetFreeHook"));
    ASSERT_NE(set, nullptr);
    set(hook);
    ::dlclose(handle);
}

// Holds the thread that frees a Calc inside the server's code until the test lets it go.
std::binary_semaphore g_freeing{0};
std::binary_semaphore g_mayFinishFreeing{0};
void HoldFreeing() {
    g_freeing.release();
    g_mayFinishFreeing.acquire();
}

class ActivationTest : public RegisteredServerTest {
protected:
    ActivationTest() : RegisteredServerTest(ServerPath()) {}
};

std::vector<Variant> CallArgs(std::initializer_list<Variant> list) { return list; }

}  // namespace

TEST_F(ActivationTest, CreatesByClassIdAndCallsByNameAndId) {
    ComPtr<IDispatch> calc;
    ASSERT_EQ(CreateInstance(test_server::kCalcClass, calc), S_OK);
    ASSERT_TRUE(calc);

    Variant result;
    ASSERT_EQ(calc->Invoke(1, CallArgs({Variant(40), Variant(2)}), &result), S_OK);
    EXPECT_EQ(result, Variant(42));
    ASSERT_EQ(InvokeByName(*calc.Get(), "greet", CallArgs({Variant("card")}), &result), S_OK);
    EXPECT_EQ(result, Variant("Hello, card"));
    ASSERT_EQ(InvokeByName(*calc.Get(), "Negate", CallArgs({Variant(int16_t(-7))}), &result), S_OK);
    EXPECT_EQ(result, Variant(int16_t(7)));

    // A buffer of this process travels as a pointer-sized address and is written in place.
    char buffer[8] = {};
    ASSERT_EQ(calc->Invoke(4, CallArgs({Variant::FromPointer(buffer + 1), Variant(int16_t(3)), Variant(int16_t('x'))}), &result),
              S_OK);
    EXPECT_EQ(result, Variant(int16_t(3)));
    EXPECT_STREQ(buffer + 1, "xxx");
    EXPECT_EQ(buffer[0], 0);

    // Unknown members and failing ones come back as status codes.
    EXPECT_EQ(calc->Invoke(60, CallArgs({Variant(1), Variant(int16_t(0)), Variant(1), Variant(int16_t(0)), Variant(int16_t(0))}),
                           &result),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(InvokeByName(*calc.Get(), "SendPageData", {}, &result), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(calc->Invoke(1, CallArgs({Variant(1)}), &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(calc->Invoke(1, CallArgs({Variant("one"), Variant(2)}), &result), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(calc->Invoke(6, {}, &result), DISP_E_EXCEPTION);
    EXPECT_EQ(calc->Invoke(-552, {}, nullptr), S_OK);

    // The class's own dispatch interface id answers too.
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(calc.As(unknown), S_OK);
    void* own = nullptr;
    ASSERT_EQ(unknown->QueryInterface(test_server::kCalcInterface, &own), S_OK);
    EXPECT_EQ(own, calc.Get());
    static_cast<IDispatch*>(own)->Release();
}

TEST_F(ActivationTest, CreatesByProgIdOrBracedText) {
    ComPtr<IDispatch> a, b;
    ASSERT_EQ(CreateInstance(std::string(test_server::kCalcProgId), a), S_OK);
    ASSERT_EQ(CreateInstance(test_server::kCalcClass.ToString(), b), S_OK);
    EXPECT_NE(a.Get(), b.Get());  // two objects
    Variant result;
    ASSERT_EQ(InvokeByName(*a.Get(), "IsPositive", CallArgs({Variant(5)}), &result), S_OK);
    EXPECT_EQ(result, Variant(true));
    EXPECT_EQ(CreateInstance(std::string("LedSuite.NoSuchClass.1"), a), CO_E_CLASSSTRING);
    EXPECT_FALSE(a);
}

TEST_F(ActivationTest, CountsReferencesAndUnloadsWhenTheLastObjectIsGone) {
    FreeUnusedLibrariesNow();
    ASSERT_EQ(LoadedServer(), nullptr);
    IDispatch* raw = nullptr;
    {
        ComPtr<IDispatch> calc;
        ASSERT_EQ(CreateInstance(test_server::kCalcClass, calc), S_OK);
        raw = calc.Get();
        EXPECT_EQ(ServerLocks(), 1);  // the factory went with the call
        EXPECT_EQ(raw->AddRef(), 2u);
        EXPECT_EQ(raw->Release(), 1u);
        ComPtr<IDispatch> second;
        ASSERT_EQ(CreateInstance(test_server::kCalcClass, second), S_OK);
        EXPECT_EQ(ServerLocks(), 2);
        second.Reset();
        FreeUnusedLibrariesNow();  // one object still lives
        EXPECT_EQ(ServerLocks(), 1);
    }
    EXPECT_EQ(ServerLocks(), 0);
    FreeUnusedLibrariesNow();
    EXPECT_EQ(LoadedServer(), nullptr);

    // A locked factory keeps the library without any object.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObject(test_server::kCalcClass, IClassFactory::kIid, factory.Out()), S_OK);
    ASSERT_EQ(factory->LockServer(true), S_OK);
    factory.Reset();
    FreeUnusedLibrariesNow();
    EXPECT_EQ(ServerLocks(), 1);
    ASSERT_EQ(GetClassObject(test_server::kCalcClass, IClassFactory::kIid, factory.Out()), S_OK);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IDispatch::kIid, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::kIid, &object), E_NOINTERFACE);
    ASSERT_EQ(factory->LockServer(false), S_OK);
    factory.Reset();
    FreeUnusedLibrariesNow();
    EXPECT_EQ(LoadedServer(), nullptr);
}

TEST_F(ActivationTest, ReportsClassesThatCannotBeMade) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateInstance(Guid::Literal("{00000000-1111-2222-3333-444444444444}"), nullptr, IDispatch::kIid, &out),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    // Registered to the library, which does not serve it.
    EXPECT_EQ(CreateInstance(test_server::kUnservedClass, nullptr, IDispatch::kIid, &out), CLASS_E_CLASSNOTAVAILABLE);

    Registry reg(RegRoot::ClassesRoot);
    ASSERT_TRUE(reg.OpenKey("\\CLSID\\" + test_server::kUnservedClass.ToString() + "\\InprocServer32", false));
    reg.WriteString("", dir_ / "missing.so");
    EXPECT_EQ(CreateInstance(test_server::kUnservedClass, nullptr, IDispatch::kIid, &out), CO_E_DLLNOTFOUND);
    EXPECT_NE(LastLoadError().find("missing.so"), std::string::npos);
    reg.WriteString("", "libcom_test_server.so");  // a bare name is never searched for
    EXPECT_EQ(CreateInstance(test_server::kUnservedClass, nullptr, IDispatch::kIid, &out), CO_E_DLLNOTFOUND);
    // A library that is no server: the C library. Sanitizers replace functions such as strlen
    // inside the program, so the address taken is that of a function none of them intercepts.
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::gnu_get_libc_version), &info), 0);
    reg.WriteString("", std::filesystem::canonical(info.dli_fname).string());
    EXPECT_EQ(CreateInstance(test_server::kUnservedClass, nullptr, IDispatch::kIid, &out), CO_E_ERRORINDLL);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ActivationTest, SelfRegistrationTwiceAndUnregistrationTwice) {
    EXPECT_EQ(CallServer(kDllRegisterServer), S_OK);  // again, after SetUp
    std::string path;
    ASSERT_EQ(InprocServerPath(test_server::kCalcClass, path), S_OK);
    EXPECT_EQ(path, ServerPath());
    Registry reg(RegRoot::ClassesRoot);
    EXPECT_TRUE(reg.KeyExists("\\TypeLib\\" + test_server::kTypeLib.ToString() + "\\1.0\\409\\linux"));
    EXPECT_TRUE(reg.KeyExists("\\Interface\\" + test_server::kCalcInterface.ToString()));

    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(CallServer(kDllUnregisterServer), S_OK);
        EXPECT_FALSE(reg.KeyExists("\\CLSID\\" + test_server::kCalcClass.ToString()));
        EXPECT_FALSE(reg.KeyExists(std::string("\\") + test_server::kCalcProgId));
        EXPECT_FALSE(reg.KeyExists("\\TypeLib\\" + test_server::kTypeLib.ToString()));
        EXPECT_FALSE(reg.KeyExists("\\Interface\\" + test_server::kCalcInterface.ToString()));
    }
    ComPtr<IDispatch> calc;
    EXPECT_EQ(CreateInstance(test_server::kCalcClass, calc), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CreateInstance(std::string(test_server::kCalcProgId), calc), CO_E_CLASSSTRING);
}

TEST_F(ActivationTest, UnloadsOnlyWhenIdleForTheDelaySinceTheFirstIdleSweep) {
    using namespace std::chrono_literals;
    const auto makeAndRelease = [] {
        ComPtr<IDispatch> calc;
        ASSERT_EQ(CreateInstance(test_server::kCalcClass, calc), S_OK);
    };
    makeAndRelease();
    FreeUnusedLibraries();  // first seen idle: only noted
    FreeUnusedLibraries(1h);
    EXPECT_TRUE(ServerLibraryLoaded(ServerPath()));
    std::this_thread::sleep_for(20ms);
    FreeUnusedLibraries(10ms);
    EXPECT_FALSE(ServerLibraryLoaded(ServerPath()));

    // Objects made and gone between two sweeps start the wait over.
    makeAndRelease();
    FreeUnusedLibraries(10ms);
    std::this_thread::sleep_for(20ms);
    makeAndRelease();
    FreeUnusedLibraries(10ms);
    EXPECT_TRUE(ServerLibraryLoaded(ServerPath()));
    std::this_thread::sleep_for(20ms);
    FreeUnusedLibraries(10ms);
    EXPECT_FALSE(ServerLibraryLoaded(ServerPath()));

    // A live object keeps the library however long it waited.
    ComPtr<IDispatch> calc;
    ASSERT_EQ(CreateInstance(test_server::kCalcClass, calc), S_OK);
    FreeUnusedLibraries(0ms);
    std::this_thread::sleep_for(20ms);
    FreeUnusedLibraries(10ms);
    EXPECT_EQ(ServerLocks(), 1);
    calc.Reset();
    FreeUnusedLibraries(10ms);
    EXPECT_TRUE(ServerLibraryLoaded(ServerPath()));
    FreeUnusedLibrariesNow();
    EXPECT_FALSE(ServerLibraryLoaded(ServerPath()));
}

TEST_F(ActivationTest, UnloadingRacesNoCreation) {
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread sweeper([&] {
        while (!stop) FreeUnusedLibraries();
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 2; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                ComPtr<IDispatch> calc;
                Variant result;
                if (Failed(CreateInstance(test_server::kCalcClass, calc)) ||
                    Failed(calc->Invoke(1, CallArgs({Variant(i), Variant(1)}), &result)) || !(result == Variant(i + 1)))
                    ++failures;
            }
        });
    }
    for (std::thread& t : callers) t.join();
    stop = true;
    sweeper.join();
    EXPECT_EQ(failures, 0);
    FreeUnusedLibrariesNow();
    EXPECT_EQ(LoadedServer(), nullptr);
}

// The last release counts the object gone inside the server's code and then still runs that
// code: the hook holds the releasing thread there while the test sweeps.
TEST_F(ActivationTest, ASweepKeepsALibraryThatAReleasingThreadHasNotLeft) {
    ComPtr<IDispatch> calc;
    ASSERT_EQ(CreateInstance(test_server::kCalcClass, calc), S_OK);
    ASSERT_NO_FATAL_FAILURE(SetServerFreeHook(&HoldFreeing));
    std::thread releaser([object = calc.Detach()] { object->Release(); });
    g_freeing.acquire();
    // The object has left the count, and its thread still runs the server's code.
    EXPECT_EQ(ServerLocks(), 0);
    FreeUnusedLibraries();
    if (!ServerLibraryLoaded(ServerPath())) {
        // Letting the thread go would return into the unmapped library.
        releaser.detach();
        FAIL() << "the library was unloaded under a thread still running its code";
    }
    g_mayFinishFreeing.release();
    releaser.join();
    SetServerFreeHook(nullptr);
    FreeUnusedLibrariesNow();
    EXPECT_FALSE(ServerLibraryLoaded(ServerPath()));
}
