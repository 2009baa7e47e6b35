#include "platform/io/serial_port_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/registry.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A private registry folder and a fake /sys/class/tty for one test.
class SerialPortNames : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("serial_names_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "registry");
        setenv("LEDSUITE_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("LEDSUITE_REGISTRY_DIR");
        fs::remove_all(root_);
    }
    void AddTty(const std::string& name, bool hasDevice, const char* type = nullptr) {
        fs::create_directories(root_ / "sys" / name);
        if (hasDevice) fs::create_directories(root_ / "sys" / name / "device");
        if (type) std::ofstream(root_ / "sys" / name / "type") << type << "\n";
    }
    fs::path root_;
};

}  // namespace

TEST_F(SerialPortNames, RegistryEntryElseTtyS) {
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
    const auto ports = ListSerialPorts((root_ / "sys").string());
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "COM3");
    EXPECT_EQ(ports[0].device, "/dev/ttyUSB0");
    EXPECT_EQ(ports[1].device, "/dev/ttyACM0");
    EXPECT_EQ(ports[2].device, "/dev/ttyS0");
    EXPECT_EQ(ports[2].name, "ttyS0");
}
