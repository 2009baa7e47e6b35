// A small server library for the tests of this layer: one dispatch class, its factory,
// self-registration and the unload check.

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/module.h"
#include "platform/com/tests/server/test_server.h"

using namespace platform::com;

namespace {

// For the tests: runs while a Calc's memory is freed, in this library's code but after the
// object has left the library's count (null: nothing runs).
std::atomic<void (*)()> g_freeHook{nullptr};

class Calc : public DispatchObject<Calc> {
public:
    static void operator delete(void* p) {
        if (void (*hook)() = g_freeHook.load()) hook();
        ::operator delete(p);
    }

    static const DispatchTable<Calc>& Table() {
        static const DispatchTable<Calc> table = DispatchTable<Calc>()
                                                     .Interface(test_server::kCalcInterface)
                                                     .Method(1, "Add", &Calc::Add)
                                                     .Method(2, "Negate", &Calc::Negate)
                                                     .Method(3, "Greet", &Calc::Greet)
                                                     .Method(4, "Fill", &Calc::Fill)
                                                     .Method(5, "IsPositive", &Calc::IsPositive)
                                                     .Method(6, "Fail", &Calc::Fail)
                                                     .Method(-552, "AboutBox", &Calc::AboutBox);
        return table;
    }

    int32_t Add(int32_t a, int32_t b) { return a + b; }
    int16_t Negate(int16_t v) { return static_cast<int16_t>(-v); }
    std::string Greet(const std::string& name) { return "Hello, " + name; }
    // Writes count bytes of value at the buffer's address; returns how many.
    int16_t Fill(intptr_t buffer, int16_t count, int16_t value) {
        if (!buffer || count < 0) return 0;
        std::memset(reinterpret_cast<void*>(buffer), value & 0xFF, static_cast<size_t>(count));
        return count;
    }
    bool IsPositive(int32_t v) { return v > 0; }
    void Fail() { throw std::runtime_error("the member failed"); }
    void AboutBox() {}
};

const ServedClass kClasses[] = {{test_server::kCalcClass, &NewClassFactory<Calc>}};

}  // namespace

LEDSUITE_COM_EXPORT HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    return GetServedClassObject(kClasses, clsid, iid, out);
}

LEDSUITE_COM_EXPORT HRESULT DllCanUnloadNow() { return ModuleLocks::CanUnloadNow(); }

LEDSUITE_COM_EXPORT HRESULT DllRegisterServer() {
    std::string path = ModulePath();
    TypeLibRegistration lib;
    lib.libId = test_server::kTypeLib;
    lib.lcid = 0x409;
    lib.name = "Test calculator library";
    lib.path = path;
    lib.helpDir = path.substr(0, path.rfind('/') + 1);
    lib.interfaces = {{test_server::kCalcInterface, "_DTestCalc"}};
    if (Failed(RegisterTypeLib(lib))) return SELFREG_E_TYPELIB;

    ClassRegistration calc;
    calc.clsid = test_server::kCalcClass;
    calc.description = "Test Calculator";
    calc.libraryPath = path;
    calc.progId = test_server::kCalcProgId;
    calc.typeLib = test_server::kTypeLib;
    calc.version = "1.0";
    calc.control = true;
    calc.miscStatus = 0x20191;
    calc.toolboxBitmap = 1;
    ClassRegistration unserved;
    unserved.clsid = test_server::kUnservedClass;
    unserved.description = "Not served";
    unserved.libraryPath = path;
    unserved.progId = test_server::kUnservedProgId;
    if (Failed(RegisterServerClass(calc)) || Failed(RegisterServerClass(unserved))) return SELFREG_E_CLASS;
    return S_OK;
}

LEDSUITE_COM_EXPORT HRESULT DllUnregisterServer() {
    if (Failed(UnregisterTypeLib(test_server::kTypeLib, 1, 0))) return SELFREG_E_TYPELIB;
    if (Failed(UnregisterServerClass(test_server::kCalcClass, test_server::kCalcProgId)) ||
        Failed(UnregisterServerClass(test_server::kUnservedClass, test_server::kUnservedProgId)))
        return SELFREG_E_CLASS;
    return S_OK;
}

// For the tests: live objects and locks of this library.
LEDSUITE_COM_EXPORT long TestServerLocks() { return ModuleLocks::Count(); }

// For the tests: sets the function that runs while a Calc is freed.
LEDSUITE_COM_EXPORT void TestServerSetFreeHook(void (*hook)()) { g_freeHook = hook; }
