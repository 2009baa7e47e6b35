/*
 * Checks how COM numbers become device paths: an entry under the serial key of the registry wins,
 * otherwise COMn is /dev/ttyS(n-1), and listing joins registry entries with the ttys present under
 * a given sysfs root. The fixture gives each test its own registry folder and a fake tty tree
 * beneath one temporary root, and Register and AddTty fill them before the functions under test
 * read them.
 */
#include "platform/io/serial_port_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/core/registry.h"
#include "platform/io/tests/fake_tty_tree.h"
#include "testsupport/scoped_environment.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A private registry folder and a fake /sys/class/tty for one test.
class SerialPortNames : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and test name keep concurrent runs and separate tests apart; removing first
        // drops anything a crashed earlier run left behind.
        root_ = fs::temp_directory_path() / ("serial_names_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "registry");
        // Points the registry at the private folder, so entries written here stay inside this
        // test's root.
        environment_.Set("LEDSUITE_REGISTRY_DIR", root_ / "registry");
    }
    void TearDown() override { fs::remove_all(root_); }
    void AddTty(const std::string& name, bool hasDevice, const char* type = nullptr) {
        FakeTtyTree(root_ / "sys").Add(name, hasDevice, false, type);
    }
    void Register(const std::string& name, const std::string& device) {
        Registry registry(RegRoot::LocalMachine);
        ASSERT_TRUE(registry.OpenKey(kSerialCommKey, true));
        registry.WriteString(name, device);
    }
    fs::path root_;
    testsupport::ScopedEnvironment environment_;
};

}  // namespace

TEST_F(SerialPortNames, RegistryEntryElseTtyS) {
    // Without a registry entry, COM12 falls back to /dev/ttyS11; the entry written next replaces
    // only COM12, and COM2 keeps its fallback.
    EXPECT_EQ(SerialPortDevice(1), "/dev/ttyS0");
    EXPECT_EQ(SerialPortDevice(12), "/dev/ttyS11");
    {
        Registry registry(RegRoot::LocalMachine);
        ASSERT_TRUE(registry.OpenKey(kSerialCommKey, true));
        registry.WriteString("COM12", "/dev/pts/77");
    }
    EXPECT_EQ(SerialPortDevice(12), "/dev/pts/77");
    EXPECT_EQ(SerialPortDevice(2), "/dev/ttyS1");
}

TEST_F(SerialPortNames, ListShowsRegistryThenPresentDevices) {
    {
        Registry registry(RegRoot::LocalMachine);
        ASSERT_TRUE(registry.OpenKey(kSerialCommKey, true));
        registry.WriteString("COM3", "/dev/ttyUSB0");
    }
    AddTty("ttyS0", true, "4");
    AddTty("ttyS1", true, "0");  // a legacy port with no UART behind it
    AddTty("ttyUSB0", true);     // already named by the registry
    AddTty("ttyACM0", true);
    AddTty("tty1", false);       // a virtual console
    // Expected: the registry entry first, then ttyACM0 and ttyS0; ttyUSB0 is left out as already
    // named, ttyS1 for its type 0 and tty1 for having no device.
    const auto ports = ListSerialPorts((root_ / "sys").string());
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "COM3");
    EXPECT_EQ(ports[0].device, "/dev/ttyUSB0");
    EXPECT_EQ(ports[1].device, "/dev/ttyACM0");
    EXPECT_EQ(ports[2].device, "/dev/ttyS0");
    EXPECT_EQ(ports[2].name, "COM1");
}

TEST_F(SerialPortNames, LegacyPortsWithoutAUartAreLeftOutAndOthersGetAComNumber) {
    FakeTtyTree tree(root_ / "sys");
    tree.AddTypicalMachine();
    Register("COM9", "/dev/pts/4");  // a simulator's pseudo-terminal
    const std::string sys = tree.Root().string();
    const auto ports = ListSerialPorts(sys);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].name, "COM9");
    EXPECT_EQ(ports[0].device, "/dev/pts/4");
    // COM1-4 stay with ttyS0-3, which may get a UART; the adapter takes the next number.
    EXPECT_EQ(ports[1].name, "COM5");
    EXPECT_EQ(ports[1].device, "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortDevice(5, sys), "/dev/ttyUSB0");
    EXPECT_EQ(SerialPortDevice(9, sys), "/dev/pts/4");
    // COM1 still resolves to ttyS0 though the listing leaves it out.
    EXPECT_EQ(SerialPortDevice(1, sys), "/dev/ttyS0");

    // A legacy port with a UART keeps its number unless the key gives it to another device;
    // then it takes a free one after the adapters.
    tree.Add("ttyS1", true, true, "4");
    tree.Add("ttyUSB10", true, true);
    tree.Add("ttyUSB2", true, true);
    // COM2 now belongs to /dev/pts/5, so ttyS1 loses its own number and moves past the adapters.
    Register("COM2", "/dev/pts/5");
    std::map<std::string, std::string> named;
    for (const SerialPortEntry& port : ListSerialPorts(sys)) named[port.name] = port.device;
    // Adapters are numbered by their numeric suffix, ttyUSB0, ttyUSB2, ttyUSB10 as COM5 to COM7,
    // then ttyS1 takes COM8; the map ignores the listing order.
    EXPECT_EQ(named, (std::map<std::string, std::string>{{"COM2", "/dev/pts/5"},
                                                         {"COM9", "/dev/pts/4"},
                                                         {"COM5", "/dev/ttyUSB0"},
                                                         {"COM6", "/dev/ttyUSB2"},
                                                         {"COM7", "/dev/ttyUSB10"},
                                                         {"COM8", "/dev/ttyS1"}}));
    EXPECT_EQ(SerialPortDevice(8, sys), "/dev/ttyS1");
}
