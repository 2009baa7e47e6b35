/*
 * Tests class and type library registration against a registry store kept in a fresh temporary
 * folder, which the fixture selects through LEDSUITE_REGISTRY_DIR. Each test writes through the
 * registration functions and then reads keys back from the classes root with Registry. Most steps
 * run twice, to show that registering over an existing entry and removing an absent one both
 * succeed and leave the same keys. The tests also cover names that are refused and a store that
 * cannot be written.
 */
#include "platform/com/class_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/registry.h"
#include "platform/core/tests/temp_dir.h"
#include "testsupport/scoped_environment.h"

using namespace platform;
using namespace platform::com;

namespace {

// These identifiers differ only in their second group. kOtherClass is also reused as a second type
// library's identifier further down.
const Guid kClass = Guid::Literal("{A1B2C3D4-0001-4000-8000-00000000C1A5}");
const Guid kOtherClass = Guid::Literal("{A1B2C3D4-0002-4000-8000-00000000C1A5}");
const Guid kLib = Guid::Literal("{A1B2C3D4-0003-4000-8000-00000000C1A5}");
const Guid kDispatch = Guid::Literal("{A1B2C3D4-0004-4000-8000-00000000C1A5}");
const Guid kEvents = Guid::Literal("{A1B2C3D4-0005-4000-8000-00000000C1A5}");

class ClassRegistryTest : public ::testing::Test {
protected:
    // The default value of a key of the classes root, or "<none>".
    static std::string Default(const std::string& key, const std::string& value = "") {
        Registry reg(RegRoot::ClassesRoot);
        if (!reg.OpenKey(key, false) || reg.GetDataType(value) != RegDataType::String) return "<none>";
        return reg.ReadString(value);
    }
    static bool Exists(const std::string& key) { return Registry(RegRoot::ClassesRoot).KeyExists(key); }

    static ClassRegistration Control() {
        ClassRegistration r;
        r.clsid = kClass;
        r.description = "Sample Control";
        r.libraryPath = "/opt/samples/libsample.so";
        r.progId = "SAMPLE.SampleCtrl.1";
        r.typeLib = kLib;
        r.version = "1.0";
        r.control = true;
        // 0x20191 is 131072 + 401 = 131473, the decimal text the first test expects under
        // MiscStatus\1.
        r.miscStatus = 0x20191;
        r.toolboxBitmap = 1;
        return r;
    }

    TempDir dir_;
    // Members initialise in declaration order, so dir_ already exists when its path is passed to
    // the environment override.
    testsupport::ScopedEnvironment environment_{"LEDSUITE_REGISTRY_DIR", dir_.Path()};
};

}  // namespace

TEST_F(ClassRegistryTest, RegistersTheClassKeysTwiceAlike) {
    const std::string key = "\\CLSID\\{A1B2C3D4-0001-4000-8000-00000000C1A5}";
    // Two rounds: the second registration lands on keys the first made and must give identical
    // values.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(RegisterServerClass(Control()), S_OK);
        EXPECT_EQ(Default(key), "Sample Control");
        EXPECT_EQ(Default(key + "\\InprocServer32"), "/opt/samples/libsample.so");
        // Control() sets no threading model, yet "Apartment" is expected, so registration writes
        // it by itself.
        EXPECT_EQ(Default(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(Default(key + "\\ProgID"), "SAMPLE.SampleCtrl.1");
        EXPECT_EQ(Default(key + "\\TypeLib"), kLib.ToString());
        EXPECT_EQ(Default(key + "\\Version"), "1.0");
        EXPECT_TRUE(Exists(key + "\\Control"));
        EXPECT_EQ(Default(key + "\\MiscStatus\\1"), "131473");
        EXPECT_EQ(Default(key + "\\ToolboxBitmap32"), "/opt/samples/libsample.so, 1");
        EXPECT_EQ(Default("\\SAMPLE.SampleCtrl.1"), "Sample Control");
        EXPECT_EQ(Default("\\SAMPLE.SampleCtrl.1\\CLSID"), kClass.ToString());
    }

    Guid clsid;
    ASSERT_EQ(ClassIdFromProgId("sample.samplectrl.1", clsid), S_OK);  // names ignore case
    EXPECT_EQ(clsid, kClass);
    ASSERT_EQ(ClassIdFromString(kClass.ToString(), clsid), S_OK);
    EXPECT_EQ(clsid, kClass);
    std::string text;
    ASSERT_EQ(ProgIdFromClassId(kClass, text), S_OK);
    EXPECT_EQ(text, "SAMPLE.SampleCtrl.1");
    ASSERT_EQ(InprocServerPath(kClass, text), S_OK);
    EXPECT_EQ(text, "/opt/samples/libsample.so");

    // Removing twice must succeed both times while the shared \CLSID parent key stays.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(UnregisterServerClass(kClass, "SAMPLE.SampleCtrl.1"), S_OK);
        EXPECT_FALSE(Exists(key));
        EXPECT_FALSE(Exists("\\SAMPLE.SampleCtrl.1"));
        EXPECT_TRUE(Exists("\\CLSID"));
    }
    // With the class gone, the ProgID lookup reports CO_E_CLASSSTRING while both CLSID lookups
    // report REGDB_E_CLASSNOTREG.
    EXPECT_EQ(ClassIdFromProgId("SAMPLE.SampleCtrl.1", clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(InprocServerPath(kClass, text), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(ProgIdFromClassId(kClass, text), REGDB_E_CLASSNOTREG);
}

TEST_F(ClassRegistryTest, LeavesAProgIdThatNamesAnotherClass) {
    ClassRegistration other = Control();
    other.clsid = kOtherClass;
    ASSERT_EQ(RegisterServerClass(Control()), S_OK);
    // The second registration repoints the shared ProgID at kOtherClass, so removing kClass must
    // spare it.
    ASSERT_EQ(RegisterServerClass(other), S_OK);  // takes the ProgID over
    EXPECT_EQ(UnregisterServerClass(kClass, "SAMPLE.SampleCtrl.1"), S_OK);
    Guid clsid;
    ASSERT_EQ(ClassIdFromProgId("SAMPLE.SampleCtrl.1", clsid), S_OK);
    EXPECT_EQ(clsid, kOtherClass);
    EXPECT_TRUE(Exists("\\CLSID\\" + kOtherClass.ToString()));
}

TEST_F(ClassRegistryTest, RefusesNamesThatWouldReachOtherKeys) {
    ClassRegistration r = Control();
    // A ProgID holding a backslash could address a key under \CLSID instead of one at the root.
    r.progId = "CLSID\\{A1B2C3D4-0002-4000-8000-00000000C1A5}";
    EXPECT_EQ(RegisterServerClass(r), E_INVALIDARG);
    r = Control();
    r.libraryPath = "libsample.so";  // would be searched for along the library path
    EXPECT_EQ(RegisterServerClass(r), E_INVALIDARG);
    // No \CLSID key exists at all, so both refusals happened before anything was written.
    EXPECT_FALSE(Exists("\\CLSID"));

    ASSERT_EQ(RegisterServerClass(Control()), S_OK);
    Guid clsid;
    // The literals are split so that \x01 does not absorb the following B as a longer hex escape.
    // The cases are an empty name, a path down to a ProgID subkey, a malformed GUID and a control
    // character.
    for (const char* name : {"", "CLSID\\" "{A1B2C3D4-0001-4000-8000-00000000C1A5}\\ProgID", "{bad}", "A\x01" "B"})
        EXPECT_EQ(ClassIdFromString(name, clsid), CO_E_CLASSSTRING) << name;
    // A ProgID with a relative path is still answered with S_OK, and the real ProgID key survives.
    EXPECT_EQ(UnregisterServerClass(kClass, "..\\x"), S_OK);
    EXPECT_TRUE(Exists("\\SAMPLE.SampleCtrl.1"));
}

TEST_F(ClassRegistryTest, RegistersAndRemovesTheTypeLibraryDescription) {
    TypeLibRegistration lib;
    lib.libId = kLib;
    lib.lcid = 0x409;
    lib.name = "Sample control library";
    lib.path = "/opt/samples/libsample.so";
    lib.helpDir = "/opt/samples/";
    lib.interfaces = {{kDispatch, "_DSample"}, {kEvents, "_DSampleEvents"}};
    // The version subkey is 1.0 although the test sets no version.
    const std::string key = "\\TypeLib\\" + kLib.ToString() + "\\1.0";
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(RegisterTypeLib(lib), S_OK);
        EXPECT_EQ(Default(key), "Sample control library");
        // The lcid 0x409 appears as the hex text "409", with the library path under a "linux"
        // subkey.
        EXPECT_EQ(Default(key + "\\409\\linux"), "/opt/samples/libsample.so");
        EXPECT_EQ(Default(key + "\\FLAGS"), "0");
        EXPECT_EQ(Default(key + "\\HELPDIR"), "/opt/samples/");
        for (const auto& [iid, name] : lib.interfaces) {
            std::string ikey = "\\Interface\\" + iid.ToString();
            EXPECT_EQ(Default(ikey), name);
            // Every listed interface gets the same fixed proxy/stub class identifier.
            EXPECT_EQ(Default(ikey + "\\ProxyStubClsid32"), "{00020420-0000-0000-C000-000000000046}");
            EXPECT_EQ(Default(ikey + "\\TypeLib"), kLib.ToString());
            EXPECT_EQ(Default(ikey + "\\TypeLib", "Version"), "1.0");
        }
    }
    // An interface of another library stays.
    TypeLibRegistration other = lib;
    other.libId = kOtherClass;
    other.interfaces = {{kClass, "_DOther"}};
    ASSERT_EQ(RegisterTypeLib(other), S_OK);

    for (int round = 0; round < 2; ++round) {
        // Removing kLib deletes its whole TypeLib key and only the interfaces that point at it.
        // _DOther, registered to the other library, must remain.
        EXPECT_EQ(UnregisterTypeLib(kLib, 1, 0), S_OK);
        EXPECT_FALSE(Exists("\\TypeLib\\" + kLib.ToString()));
        EXPECT_FALSE(Exists("\\Interface\\" + kDispatch.ToString()));
        EXPECT_FALSE(Exists("\\Interface\\" + kEvents.ToString()));
        EXPECT_TRUE(Exists("\\Interface\\" + kClass.ToString()));
        EXPECT_TRUE(Exists("\\TypeLib\\" + kOtherClass.ToString() + "\\1.0"));
    }
    EXPECT_EQ(TypeLibVersionText(1, 0), "1.0");
    // The minor version is written in hex: 10 becomes "a".
    EXPECT_EQ(TypeLibVersionText(2, 10), "2.a");
}

TEST_F(ClassRegistryTest, ReportsAStoreThatCannotBeWritten) {
    // The store's folder is a file: nothing can be written there.
    std::string blocked = dir_ / "blocked";
    WriteText(blocked, "x");
    // Pointing the store at a plain file makes every write fail.
    environment_.Set("LEDSUITE_REGISTRY_DIR", blocked);
    EXPECT_EQ(RegisterServerClass(Control()), REGDB_E_WRITEREGDB);
    TypeLibRegistration lib;
    lib.libId = kLib;
    lib.path = "/opt/samples/libsample.so";
    EXPECT_EQ(RegisterTypeLib(lib), REGDB_E_WRITEREGDB);
    // Nothing registered, so nothing to remove.
    EXPECT_EQ(UnregisterServerClass(kClass, "SAMPLE.SampleCtrl.1"), S_OK);
}
