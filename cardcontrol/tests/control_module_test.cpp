// The control library as a host sees it: registered into a test registry, created by ProgID
// through the class registry and called only by dispatch id. The test program does not
// link the library.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "cardcontrol/control_ids.h"
#include "platform/com/activation.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/tests/server_library.h"
#include "platform/core/registry.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/io/serial_port_names.h"
#include "testsupport/simulated_card.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/timing.h"

using namespace platform::com;
using Bytes = std::vector<uint8_t>;

namespace {

// The path is made canonical so that it compares equal to the in-process server path read back
// from the class registry after registration.
std::string LibraryPath() { return std::filesystem::canonical(CARD_CONTROL_LIBRARY).string(); }

// Calls the named export of the library at LibraryPath and returns its HRESULT, so registration
// and unload checks run without linking the library.
HRESULT CallLibrary(const char* function) { return CallServerExport(LibraryPath(), function); }

bool LibraryLoaded() { return ServerLibraryLoaded(LibraryPath()); }

template <class T>
Variant Ptr(T* p) {
    return Variant::FromPointer(p);
}

// Builds the expected frame for a one-letter command with the simulated card's own builder, so
// comparisons follow the card's framing rather than a hand-written copy.
Bytes ModuleFrame(char command, const Bytes& data = {}) {
    return testsupport::SimulatedCard::BuildFrame(1, static_cast<uint8_t>(command), data);
}

enum class ModuleTransport { Serial, Tcp };

class ControlModuleTest : public RegisteredServerTest {
protected:
    ControlModuleTest() : RegisteredServerTest(LibraryPath()) {}
    // The control is released before the base teardown runs, so no reference from this fixture is
    // still alive at that point.
    void TearDown() override {
        control_.Reset();
        RegisteredServerTest::TearDown();
    }

    void Create() { ASSERT_EQ(CreateInstance(cardcontrol::kControlProgId, control_), S_OK); }

    // Calls dispatch id id and returns its 16-bit result (or the failure as -32768).
    int16_t Call(DispId id, std::vector<Variant> args) {
        Variant result;
        HRESULT hr = control_->Invoke(id, args, &result);
        EXPECT_EQ(hr, S_OK) << "dispid " << id;
        int16_t value = -32768;
        if (Succeeded(hr) && !result.IsEmpty()) {
            EXPECT_EQ(result.ToShort(value), S_OK);
        }
        return value;
    }

    // On return the card logs are cleared, so Frames and the transport logs hold only traffic from
    // the test's own calls.
    void Connect(ModuleTransport transport) {
        if (transport == ModuleTransport::Serial) {
            {
                platform::Registry registry(platform::RegRoot::LocalMachine);
                ASSERT_TRUE(registry.OpenKey(platform::kSerialCommKey, true));
                // The COM7 entry points at the simulated card's serial device and pairs with the
                // port number 7 passed to StartCom. The registry object is scoped so it is
                // released before StartCom runs.
                registry.WriteString("COM7", card_.StartSerial(115200));
            }
            ASSERT_EQ(Call(14, {int16_t{7}, int32_t{115200}}), 1);  // StartCom
        } else {
            static const char host[] = "127.0.0.1";
            // The port is whatever the simulated card's TCP listener reports, narrowed to the
            // 16-bit argument that SetIPAddress takes.
            ASSERT_EQ(Call(21, {Ptr(host), static_cast<int16_t>(card_.StartTcp())}), 1);  // SetIPAddress
        }
        card_.ClearLogs();
    }

    testsupport::SimulatedCard card_;
    ComPtr<IDispatch> control_;
};

TEST_F(ControlModuleTest, RegistrationTwiceAndUnregistrationTwice) {
    ASSERT_EQ(CallLibrary(kDllRegisterServer), S_OK);
    Guid clsid;
    ASSERT_EQ(ClassIdFromProgId(cardcontrol::kControlProgId, clsid), S_OK);
    EXPECT_EQ(clsid, cardcontrol::kControlClass);
    ASSERT_EQ(ClassIdFromProgId(cardcontrol::kPropertyPageProgId, clsid), S_OK);
    EXPECT_EQ(clsid, cardcontrol::kPropertyPageClass);
    std::string path;
    ASSERT_EQ(InprocServerPath(cardcontrol::kControlClass, path), S_OK);
    EXPECT_EQ(path, LibraryPath());
    {
        platform::Registry classes(platform::RegRoot::ClassesRoot);
        const std::string clsidKey = "\\CLSID\\" + cardcontrol::kControlClass.ToString();
        ASSERT_TRUE(classes.OpenKeyReadOnly(clsidKey));
        EXPECT_EQ(classes.ReadString(""), "CorvalinderST_MQ04 Control");
        ASSERT_TRUE(classes.OpenKeyReadOnly(clsidKey + "\\MiscStatus\\1"));
        EXPECT_EQ(classes.ReadString(""), "131473");  // 0x20191
        const std::string libKey = "\\TypeLib\\" + cardcontrol::kTypeLibrary.ToString() + "\\1.0";
        ASSERT_TRUE(classes.OpenKeyReadOnly(libKey));
        EXPECT_EQ(classes.ReadString(""), "CORVALINDERST_MQ04Lib");
        EXPECT_TRUE(classes.KeyExists(libKey + "\\409\\linux"));
        EXPECT_TRUE(classes.KeyExists("\\Interface\\" + cardcontrol::kDispatchInterface.ToString()));
        EXPECT_TRUE(classes.KeyExists("\\Interface\\" + cardcontrol::kEventInterface.ToString()));
    }

    // Unregistering a second time, with the keys already gone, must still return S_OK.
    EXPECT_EQ(CallLibrary(kDllUnregisterServer), S_OK);
    EXPECT_EQ(CallLibrary(kDllUnregisterServer), S_OK);
    // After unregistration the ProgID no longer resolves, and creating by class id fails with
    // not-registered rather than a missing class string.
    EXPECT_EQ(ClassIdFromProgId(cardcontrol::kControlProgId, clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(ClassIdFromProgId(cardcontrol::kPropertyPageProgId, clsid), CO_E_CLASSSTRING);
    {
        platform::Registry classes(platform::RegRoot::ClassesRoot);
        EXPECT_FALSE(classes.KeyExists("\\CLSID\\" + cardcontrol::kControlClass.ToString()));
        EXPECT_FALSE(classes.KeyExists("\\TypeLib\\" + cardcontrol::kTypeLibrary.ToString()));
    }
    EXPECT_EQ(CreateInstance(cardcontrol::kControlProgId, control_), CO_E_CLASSSTRING);
    EXPECT_EQ(CreateInstance(cardcontrol::kControlClass, control_), REGDB_E_CLASSNOTREG);
}

// Without a display the About box is not shown and the host carries on: nothing opens a
// window or ends the process, and the card methods still answer.
TEST_F(ControlModuleTest, AboutBoxWithoutADisplayShowsNothing) {
    testsupport::ScopedEnvironment noDisplay;
    // All three variables are unset for the scope of the test, so neither a Qt platform nor an X11
    // or Wayland display is available.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) noDisplay.Unset(name);
    Create();
    // The result starts out holding 7, so the IsEmpty check proves that Invoke cleared it rather
    // than leaving it untouched.
    Variant result(int16_t{7});
    EXPECT_EQ(control_->Invoke(DISPID_ABOUTBOX, {}, &result), S_OK);
    EXPECT_TRUE(result.IsEmpty());
    // CancelCommunication still answers 1, showing that the control keeps working after the About
    // box call.
    EXPECT_EQ(Call(34, {int32_t{1}}), 1);  // CancelCommunication
}

TEST_F(ControlModuleTest, CreatedByProgIdAndClassIdWithTheDispatchInterface) {
    Create();
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(control_->QueryInterface(cardcontrol::kDispatchInterface, unknown.Out()), S_OK);
    ComPtr<IDispatch> byClass;
    EXPECT_EQ(CreateInstance(cardcontrol::kControlClass, byClass), S_OK);

    // Each name must map to exactly this id. The lowercase "transferstandardprotoini" is looked up
    // as written.
    const std::vector<std::pair<std::string, DispId>> names = {
        {"EraseFlashAll", 1},           {"SendCommand", 10},         {"StopCom", 15},
        {"SetIPAddress", 21},           {"SetWhiteBalanceRed", 25},  {"ReadSystemConfigureParamExtra", 36},
        {"ReadMemSystemConfigParamExtra", 37}, {"SetSerialCmdTimeout", 49}, {"GetCommProtocolVersion", 53},
        {"transferstandardprotoini", 59}, {"AboutBox", DISPID_ABOUTBOX},
    };
    for (const auto& [name, id] : names) {
        DispId got = 0;
        EXPECT_EQ(control_->GetIDsOfNames(std::vector<std::string>{name}, &got), S_OK) << name;
        EXPECT_EQ(got, id) << name;
    }
    DispId got = 0;
    EXPECT_EQ(control_->GetIDsOfNames(std::vector<std::string>{"NoSuchMethod"}, &got), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ControlModuleTest, UnknownIdIsMemberNotFoundAndLeavesNoBusyFlag) {
    Create();
    Connect(ModuleTransport::Tcp);
    Variant result;
    // 60 is one past 59, the highest numbered id in the name table, and -1 is negative. Each of
    // these, like 0 and 1000, must be refused without a call.
    for (DispId id : {0, 60, 1000, -1}) EXPECT_EQ(control_->Invoke(id, {}, &result), DISP_E_MEMBERNOTFOUND) << id;
    // Id 1 is a real method given no arguments, so the argument count is refused before anything
    // reaches the wire.
    EXPECT_EQ(control_->Invoke(1, {}, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_TRUE(card_.Frames().empty());
    // If either refusal had left the control marked busy, this call would return -7, the busy
    // status seen in the second-thread test. Instead it returns 0 and sends exactly one frame.
    EXPECT_EQ(Call(1, {int32_t{1}}), 0);  // the next request is not refused as busy
    EXPECT_EQ(card_.Frames().size(), 1u);
}

TEST_F(ControlModuleTest, MethodsWithoutAChannel) {
    Create();
    uint8_t buffer[16] = {};
    // With no StartCom or SetIPAddress, card requests return -6.
    EXPECT_EQ(Call(10, {int32_t{1}, int16_t{'K'}, Ptr(buffer), int16_t{0}}), -6);  // SendCommand
    EXPECT_EQ(Call(1, {int32_t{1}}), -6);
    // SetSerialCmdTimeout refuses 0 with -1 but accepts 5 without a channel, so it only stores a
    // setting.
    EXPECT_EQ(Call(49, {int16_t{0}}), -1);
    EXPECT_EQ(Call(49, {int16_t{5}}), 0);
    Variant result;
    EXPECT_EQ(control_->Invoke(50, {}, &result), S_OK);
    EXPECT_TRUE(result.IsEmpty());
    // CancelCommunication and UnsetIPAddress both report 1 even though nothing is open.
    EXPECT_EQ(Call(34, {int32_t{1}}), 1);
    EXPECT_EQ(Call(22, {}), 1);
}

// An unlock the host never locked must not let the library go while a control lives.
TEST_F(ControlModuleTest, StrayServerUnlockKeepsTheLibraryOfALiveControl) {
    // Libraries already unused are freed first, so the later load checks depend only on this
    // test's references.
    FreeUnusedLibrariesNow();
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetClassObject(cardcontrol::kControlClass, IClassFactory::kIid, factory.Out()), S_OK);
    // LockServer(false) without an earlier lock returns E_UNEXPECTED. The checks that follow show
    // it also left the lock count alone.
    EXPECT_EQ(factory->LockServer(false), E_UNEXPECTED);
    ASSERT_EQ(factory->CreateInstance(nullptr, IDispatch::kIid, control_.Out()), S_OK);
    // The factory is dropped, so the live control is the only thing keeping the library loaded.
    factory.Reset();
    EXPECT_EQ(CallLibrary("DllCanUnloadNow"), S_FALSE);
    FreeUnusedLibrariesNow();
    EXPECT_TRUE(LibraryLoaded());
    EXPECT_EQ(Call(49, {int16_t{5}}), 0);  // SetSerialCmdTimeout
    control_.Reset();
    FreeUnusedLibrariesNow();
    // Once the control is released, nothing holds the library and it is unloaded.
    EXPECT_FALSE(LibraryLoaded());
}

class ControlModuleOverBoth : public ControlModuleTest, public ::testing::WithParamInterface<ModuleTransport> {
protected:
    // Each parameterised test gets a new control, already connected over the transport named by
    // its parameter and with empty card logs.
    void SetUp() override {
        ControlModuleTest::SetUp();
        Create();
        Connect(GetParam());
    }
};

TEST_P(ControlModuleOverBoth, AreaBytesOnTheWire) {
    uint8_t data[4096];
    // Byte i holds i*3 truncated to 8 bits, so the first four bytes are 0, 3, 6 and 9.
    for (int i = 0; i < 4096; ++i) data[i] = static_cast<uint8_t>(i * 3);
    // Offset 234 with count 4 sends data[0..3], the start of the caller's buffer, not
    // data[234..237]. The expected frame carries 0, 3, 6, 9 for that reason.
    EXPECT_EQ(Call(35, {int32_t{1}, int16_t{234}, int16_t{4}, Ptr(data)}), 0);
    EXPECT_EQ(Call(35, {int32_t{1}, int16_t{0}, int16_t{4096}, Ptr(data)}), 0);
    const auto frames = card_.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], ModuleFrame('f', {0x0E, 0xA0, 0x03, 0, 3, 6, 9}));
    // Only the three bytes starting at index 7 of the 4096-byte frame are compared; they differ
    // from the first frame's 0x0E, 0xA0, 0x03 because the offset and count differ.
    EXPECT_EQ(Bytes(frames[1].begin() + 7, frames[1].begin() + 10), (Bytes{0x00, 0x0F, 0xFF}));

    // Read back into the caller's buffer with its count, nothing past the length.
    Bytes buffer(64, 0xA5);
    uint16_t count = 0;
    // The second write put data[0..4095] at offset 0, so reading 20 bytes from offset 10 must
    // return data[10..29] through both ids 36 and 37.
    EXPECT_EQ(Call(36, {int32_t{1}, int16_t{10}, int16_t{20}, Ptr(buffer.data()), Ptr(&count)}), 1);
    EXPECT_EQ(Call(37, {int32_t{1}, int16_t{10}, int16_t{20}, Ptr(buffer.data()), Ptr(&count)}), 1);
    EXPECT_EQ(count, 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(buffer[i], data[10 + i]);
    // The 0xA5 fill at index 20 must be unchanged, showing that nothing was written past the 20
    // requested bytes.
    EXPECT_EQ(buffer[20], 0xA5);
}

TEST_P(ControlModuleOverBoth, RefusedArgumentsSendNothing) {
    uint8_t buffer[64] = {};
    static uint8_t record[4096];
    const Variant b = Ptr(buffer);
    const Variant r = Ptr(record);
    struct Case {
        DispId id;
        std::vector<Variant> args;
        int16_t status;
    };
    // Count 0 or 4097, offset -1 or 4096 and a null buffer give -8. Ranges that run past 4096
    // bytes give -9, for example 4000+200=4200 and 4095+2=4097. Null pointers to ids 53 and 54
    // give -1.
    const std::vector<Case> cases = {
        {35, {int32_t{1}, int16_t{0}, int16_t{0}, b}, -8},
        {35, {int32_t{1}, int16_t{0}, int16_t{4097}, b}, -8},
        {35, {int32_t{1}, int16_t{-1}, int16_t{4}, b}, -8},
        {35, {int32_t{1}, int16_t{4096}, int16_t{4}, b}, -8},
        {35, {int32_t{1}, int16_t{0}, int16_t{4}, Variant(intptr_t{0})}, -8},
        {36, {int32_t{1}, int16_t{0}, int16_t{0}, b, Variant(intptr_t{0})}, -8},
        {43, {int32_t{1}, int16_t{0}, int16_t{4097}, b, int16_t{0}}, -8},
        {40, {int32_t{1}, int16_t{4000}, int16_t{200}, r}, -9},
        {42, {int32_t{1}, int16_t{4000}, int16_t{200}, r}, -9},
        {44, {int32_t{1}, int16_t{4095}, int16_t{2}, r}, -9},
        {44, {int32_t{1}, int16_t{0}, int16_t{4}, Variant(intptr_t{0})}, -8},
        {53, {int32_t{1}, Variant(intptr_t{0}), int32_t{4}}, -1},
        {54, {int32_t{1}, Variant(intptr_t{0}), int32_t{4}}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.id, c.args), c.status) << "dispid " << c.id;
    // Every case was refused before sending, so neither the frame list nor the raw transport log
    // received a byte.
    EXPECT_TRUE(card_.Frames().empty());
    const auto& log = GetParam() == ModuleTransport::Serial ? card_.SerialLog() : card_.TcpLog();
    EXPECT_TRUE(log.Bytes().empty());
    // Accepted at the edge of the image.
    EXPECT_EQ(Call(42, {int32_t{1}, int16_t{3896}, int16_t{200}, r}), 1);
}

TEST_P(ControlModuleOverBoth, ReadModifyWriteChangesExactlyOneByte) {
    auto image = card_.WorkingImage();
    for (int i = 0; i < 1024; ++i) image[i] = static_cast<uint8_t>(i * 5 + 1);
    // Bytes 128 and 129 are set to 'R' and 'T'. The marker-less test instead puts 'r' at 128, and
    // there the calls end with 3.
    image[128] = 'R';
    image[129] = 'T';
    card_.SetWorkingImage(image);
    // The value 0x1AB must land as its low byte, 0xAB, at offset 12, and every other byte of the
    // 4096-byte image must keep the value the card held before.
    EXPECT_EQ(Call(26, {int32_t{1}, int16_t{0x1AB}, int16_t{1}}), 0);  // SetWhiteBalanceGreen from working memory
    auto after = card_.WorkingImage();
    for (int i = 0; i < 4096; ++i) {
        if (i != 12) {
            ASSERT_EQ(after[i], image[i]) << i;
        }
    }
    EXPECT_EQ(after[12], 0xAB);
    // The change starts with a 'd' frame that has no data.
    EXPECT_EQ(card_.Frames()[0], ModuleFrame('d'));

    // One bit: manual brightness off, then on.
    EXPECT_EQ(Call(29, {int32_t{1}, int16_t{0}, int16_t{1}}), 0);
    // Only bit 7 of byte 31 changes: 0 clears it and 1 sets it, and the other seven bits keep the
    // image's value.
    EXPECT_EQ(card_.WorkingImage()[31], image[31] & 0x7F);
    EXPECT_EQ(Call(29, {int32_t{1}, int16_t{1}, int16_t{1}}), 0);
    EXPECT_EQ(card_.WorkingImage()[31], image[31] | 0x80);
}

TEST_P(ControlModuleOverBoth, ParamBlockWithoutMarker) {
    auto image = card_.StoredImage();
    image[128] = 'r';
    card_.SetStoredImage(image);
    Bytes buffer(9216, 0x11);
    uint16_t count = 5;
    // With 'r' instead of 'R' at 128, id 6 returns 3 and leaves both the 9216-byte buffer and the
    // count of 5 untouched.
    EXPECT_EQ(Call(6, {int32_t{1}, Ptr(buffer.data()), Ptr(&count)}), 3);
    EXPECT_EQ(buffer, Bytes(9216, 0x11));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Call(25, {int32_t{1}, int16_t{1}, int16_t{0}}), 3);  // stops after the 'D'
    // Two frames in total means that id 6 and id 25 each stopped after a single request.
    EXPECT_EQ(card_.Frames().size(), 2u);
}

TEST_P(ControlModuleOverBoth, ProtocolVersionThroughTheLibrary) {
    uint8_t version[4] = {4, 2, 1, 0};
    // Writing the four version bytes returns 0, and reading them back through id 53 returns 1 with
    // the same bytes.
    EXPECT_EQ(Call(54, {int32_t{1}, Ptr(version), int32_t{4}}), 0);
    uint8_t back[4] = {};
    EXPECT_EQ(Call(53, {int32_t{1}, Ptr(back), int32_t{4}}), 1);
    EXPECT_EQ(Bytes(back, back + 4), (Bytes{4, 2, 1, 0}));
}

TEST_P(ControlModuleOverBoth, ReleasingWithAChannelOpenJoinsAndUnloads) {
    // A completed request leaves the channel open. Releasing the last reference must still end it,
    // so the library can then be unloaded.
    EXPECT_EQ(Call(1, {int32_t{1}}), 0);
    control_.Reset();
    FreeUnusedLibrariesNow();
    EXPECT_FALSE(LibraryLoaded());
}

// A host thread still inside a call when another lets go of the last reference: the control
// lives until that call has returned, and only then goes away.
TEST_F(ControlModuleTest, LastReleaseDuringACallWaitsForTheCall) {
    Create();
    Connect(ModuleTransport::Tcp);
    card_.Faults().silence = true;  // the request stays in flight until the card goes away
    // The raw pointer lets the caller thread keep using the control after the fixture's reference
    // is reset on this thread.
    IDispatch* raw = control_.Get();
    HRESULT hr = E_FAIL;
    Variant result;
    std::thread caller([&] { hr = raw->Invoke(1, std::vector<Variant>{int32_t{1}}, &result); });
    // Up to 30000 is allowed for the caller's request to reach the card, which confirms the call
    // is in flight before the release.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !card_.Frames().empty(); }, 30000));
    control_.Reset();
    EXPECT_EQ(CallLibrary("DllCanUnloadNow"), S_FALSE);  // the call still holds the control
    // Stopping the card ends the silent wait, so the call returns -1 (no reply). After that the
    // control is gone and DllCanUnloadNow reports S_OK.
    card_.Stop();
    caller.join();
    EXPECT_EQ(hr, S_OK);
    int16_t status = 0;
    EXPECT_EQ(result.ToShort(status), S_OK);
    EXPECT_EQ(status, -1);  // no reply
    EXPECT_EQ(CallLibrary("DllCanUnloadNow"), S_OK);
}

// A second host thread while a request waits on a silent card: its request is refused as
// busy, closing the link ends the waiting call with "no reply", and later calls see no channel.
TEST_F(ControlModuleTest, SecondThreadDuringACallAndClosingTheLinkUnderIt) {
    Create();
    Connect(ModuleTransport::Tcp);
    card_.Faults().silence = true;
    HRESULT hr = E_FAIL;
    Variant result;
    // Both threads use control_ directly, and it stays alive for the whole test.
    std::thread caller([&] { hr = control_->Invoke(1, std::vector<Variant>{int32_t{1}}, &result); });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !card_.Frames().empty(); }, 30000));
    // HardwareReset is refused as busy with -7 while the first request waits, and it sends
    // nothing, as the final frame count of 1 confirms.
    EXPECT_EQ(Call(30, {int32_t{1}}), -7);  // HardwareReset
    EXPECT_EQ(Call(22, {}), 1);             // UnsetIPAddress
    caller.join();
    EXPECT_EQ(hr, S_OK);
    int16_t status = 0;
    EXPECT_EQ(result.ToShort(status), S_OK);
    EXPECT_EQ(status, -1);
    // After UnsetIPAddress closed the link under the waiting call, later requests see no channel
    // and return -6.
    EXPECT_EQ(Call(1, {int32_t{1}}), -6);
    EXPECT_EQ(card_.Frames().size(), 1u);
}

// The name generator adds Serial or Tcp to each test name, so failures show which transport ran.
INSTANTIATE_TEST_SUITE_P(Transports, ControlModuleOverBoth, ::testing::Values(ModuleTransport::Serial, ModuleTransport::Tcp),
                         [](const auto& info) { return info.param == ModuleTransport::Serial ? "Serial" : "Tcp"; });

}  // namespace
