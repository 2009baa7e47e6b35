/*
 * Checks the parallel-port layer: how base addresses map to device paths, how opening a missing
 * device or a file that is no port fails, and how an installed opener takes the place of the
 * devices. BytePort is the port that opener hands out, and AnyParallelPortDevice decides whether
 * the driver check can be tested here.
 */
#include "platform/io/port_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/paths.h"

namespace {

// A port whose registers are plain bytes.
class BytePort : public platform::PortIo {
public:
    // Echoes the low byte of the address, so reading 0x279 gives 0x79, which shows the opener's
    // port answered rather than a device.
    uint8_t ReadPort(uint16_t address) override { return static_cast<uint8_t>(address); }
    void WritePort(uint16_t, uint8_t) override {}
};

// The error_code overload of exists makes a path that cannot be inspected count as absent instead
// of throwing.
bool AnyParallelPortDevice() {
    std::error_code ec;
    for (const char* device : {"/dev/parport0", "/dev/parport1", "/dev/parport2"})
        if (std::filesystem::exists(device, ec)) return true;
    return false;
}

}  // namespace

TEST(PpdevPort, BaseAddressesNameTheirDevices) {
    EXPECT_EQ(platform::ParallelPortDevice(0x378), "/dev/parport0");
    EXPECT_EQ(platform::ParallelPortDevice(0x278), "/dev/parport1");
    EXPECT_EQ(platform::ParallelPortDevice(0x3BC), "/dev/parport2");
    // 0x3F8 is no parallel base address: it names no device, and opening it throws.
    EXPECT_EQ(platform::ParallelPortDevice(0x3F8), "");
    EXPECT_THROW(platform::OpenParallelPort(0x3F8), platform::EIoError);
}

// A missing device is the missing driver, with the device and the access in the message;
// a file that is no parallel port cannot be claimed, which is another failure.
TEST(PpdevPort, MissingDeviceAndUnclaimablePort) {
    const std::string dir = platform::CreatePrivateTempFolder("port-io");
    const std::string missing = dir + "parport7";
    try {
        platform::PpdevPort port(0x378, missing);
        ADD_FAILURE() << "opened a missing device";
    } catch (const platform::EPortDriverMissing& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(missing), std::string::npos) << message;
        EXPECT_NE(message.find("read and write access"), std::string::npos) << message;
        EXPECT_NE(message.find("ppdev"), std::string::npos) << message;
    }
    const std::string plain = dir + "plain";
    // The file exists and has content, so the constructor gets past opening it and fails later, at
    // the claim.
    std::ofstream(plain) << "not a port";
    try {
        platform::PpdevPort port(0x378, plain);
        ADD_FAILURE() << "claimed a plain file";
    } catch (const platform::EPortDriverMissing&) {
        // This handler precedes the EIoError one, so a missing-driver error lands here instead of
        // passing as the expected claim failure.
        ADD_FAILURE() << "a plain file is not a missing driver";
    } catch (const platform::EIoError& e) {
        EXPECT_NE(std::string(e.what()).find("Claiming"), std::string::npos) << e.what();
    }
    std::filesystem::remove_all(dir);
}

TEST(PpdevPort, OpenerReplacesTheDevices) {
    platform::SetParallelPortOpener([](uint16_t) { return std::make_unique<BytePort>(); });
    EXPECT_NO_THROW(platform::CheckParallelPortDriver());
    EXPECT_EQ(platform::OpenParallelPort(0x278)->ReadPort(0x279), 0x79);
    // Removing the opener has to come before the driver check, or the check would pass on
    // BytePort.
    platform::SetParallelPortOpener(nullptr);
    if (AnyParallelPortDevice()) GTEST_SKIP() << "this machine has a parallel port";
    try {
        platform::CheckParallelPortDriver();
        ADD_FAILURE() << "no parallel port, yet the driver check passed";
    } catch (const platform::EPortDriverMissing& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/parport0"), std::string::npos) << e.what();
    }
    EXPECT_THROW(platform::OpenParallelPort(0x378), platform::EPortDriverMissing);
}
