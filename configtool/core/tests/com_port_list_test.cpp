// The serial ports the tool's port combo boxes list.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "configtool/core/com_port_list.h"
#include "platform/core/registry.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/io/serial_port_names.h"
#include "platform/io/tests/fake_tty_tree.h"
#include "testsupport/scoped_environment.h"

using namespace configtool;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder, which holds both the registry (through
// LEDSUITE_REGISTRY_DIR) and a fake sysfs tree, so the list sees only the ports that the test
// adds.
class ListComPorts : public ::testing::Test {
protected:
    void AddPort(const std::string& name, const std::string& device) {
        platform::Registry registry(platform::RegRoot::LocalMachine);
        ASSERT_TRUE(registry.OpenKey(platform::kSerialCommKey, true));
        registry.WriteString(name, device);
    }
    // Creates sys/<name>/device, which is how a present tty appears in the fake tree.
    void AddTty(const std::string& name) { fs::create_directories(fs::path(dir_ / "sys") / name / "device"); }
    std::vector<std::string> List() { return configtool::ListComPorts(dir_ / "sys"); }

    TempDir dir_;
    // Declared after dir_: members are built in declaration order, so dir_ exists before its path
    // is put into the environment.
    testsupport::ScopedEnvironment environment_{"LEDSUITE_REGISTRY_DIR", dir_ / "registry"};
};

TEST_F(ListComPorts, SortsByPortNumberAndLeavesOutLongNames) {
    AddPort("COM10", "/dev/pts/7");
    AddPort("COM2", "/dev/pts/8");
    AddPort("COM123", "/dev/pts/9");   // six characters: too long for the list
    AddPort("COM7", "/dev/ttyUSB0");
    // COM10 sorts after COM7 because the order goes by port number, not by text.
    EXPECT_EQ(List(), (std::vector<std::string>{"COM2", "COM7", "COM10"}));
}

TEST_F(ListComPorts, NamesEveryPresentDeviceByAComNumber) {
    AddPort("COM1", "/dev/pts/3");  // COM1 is mapped elsewhere: ttyS0 takes a free number
    AddTty("ttyS0");
    AddTty("ttyS3");
    AddTty("ttyUSB1");
    // COM1 is already taken, so the three ttys get COM2 to COM4: ttyUSB1 becomes COM2, ttyS0 COM3
    // and ttyS3 COM4, as the lookups below check.
    EXPECT_EQ(List(), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}));
    EXPECT_EQ(platform::SerialPortDevice(2, dir_ / "sys"), "/dev/ttyUSB1");
    EXPECT_EQ(platform::SerialPortDevice(3, dir_ / "sys"), "/dev/ttyS0");
    EXPECT_EQ(platform::SerialPortDevice(4, dir_ / "sys"), "/dev/ttyS3");
}

TEST_F(ListComPorts, LegacyPortsWithoutAUartAreNotListedAndAdaptersAre) {
    FakeTtyTree tree(dir_ / "sys");
    tree.AddTypicalMachine();
    AddPort("COM9", "/dev/pts/4");
    // Of the typical machine's ports only one is listed, as COM5, beside the registry's COM9.
    EXPECT_EQ(List(), (std::vector<std::string>{"COM5", "COM9"}));
}

TEST(PortNumberOfName, TrimsTheLeadingLettersAndInsertsInOrder) {
    EXPECT_EQ(PortNumberOfName("COM12"), 12);
    EXPECT_EQ(PortNumberOfName("MOC3"), 3);
    EXPECT_EQ(PortNumberOfName("COM"), 0);
    std::vector<std::string> list;
    // The duplicate COM2 is kept rather than merged, and the list stays ordered by number after
    // each insert.
    for (const char* name : {"COM10", "COM2", "COM3", "COM2"}) InsertPortSorted(list, name);
    EXPECT_EQ(list, (std::vector<std::string>{"COM2", "COM2", "COM3", "COM10"}));
}

}  // namespace
