/*
 * Checks TJTAGPort and TICEController against a simulated parallel port wired to a simulated ARM
 * target. It covers cable and connection detection, ID, address and device failures on open, and
 * OpenAny's choice of port. It also checks entering debug state, memory written and read through
 * the debug link, and restarting the core. Rig builds the target, then the port over it, then the
 * controller. DebugRig also opens the controller and stops the core. Failed opens are checked to
 * leave no device claimed.
 */
#include "signsoft/comm/jtag_port.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "exception_test_support.h"
#include "platform/io/port_io.h"
#include "testsupport/simulated_arm_target.h"
#include "testsupport/simulated_parallel_port.h"

namespace {

using testsupport::SimulatedArmTarget;
using testsupport::SimulatedParallelPort;

// Gives the same bytes for the same seed, so a failing case repeats exactly. Each byte is the low
// 8 bits of one mt19937 output.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// A cable on LPT1 (or the given ports) to a target.
struct Rig {
    // The port is built over target, which works only because target is declared first and so is
    // constructed first. Without a list of bases, only LPT1 has a device.
    explicit Rig(std::set<uint16_t> bases = {TJTAGPort::kLpt1}) : port(target, std::move(bases)) {}
    SimulatedArmTarget target;
    SimulatedParallelPort port;
    TICEController ice;
};

// A rig with the core stopped.
struct DebugRig : Rig {
    // Open must come first: reading the ID on a port that is not open fails with
    // qePortMustBeOpened.
    DebugRig() {
        ice.Open();
        ice.EnterDebug();
    }
};

}  // namespace

TEST(TJTAGPort, DetectionGivesCableAndConnectionCodes) {
    struct Case {
        bool cable, connected;
        int code;
    };
    // A code of -1 means Open threw nothing. Without a cable the code is qeNoCable whether or not
    // a target is connected. A cable with no target gives qeNoJtagConnection.
    for (const Case& c : {Case{true, true, -1}, Case{false, true, qeNoCable}, Case{false, false, qeNoCable},
                          Case{true, false, qeNoJtagConnection}}) {
        SCOPED_TRACE(std::to_string(c.cable) + std::to_string(c.connected));
        Rig rig;
        rig.port.SetCable(c.cable);
        rig.port.SetTargetConnected(c.connected);
        EXPECT_EQ(QvappCodeOf([&] { rig.ice.Open(); }), c.code);
        EXPECT_EQ(rig.ice.IsOpen(), c.code == -1);
        // A failed open gives the device back.
        EXPECT_EQ(rig.port.Claimed(), c.code == -1 ? 1 : 0);
        if (c.code == -1) {
            // Once open, cable detection returns 0.
            EXPECT_EQ(rig.ice.DetectCable(), 0);
        }
    }
}

TEST(TJTAGPort, IdAddressAndDeviceFailures) {
    {
        Rig rig;
        EXPECT_EQ(QvappCodeOf([&] { rig.ice.ReadId(); }), qePortMustBeOpened);
        rig.ice.Open();
        EXPECT_EQ(rig.ice.ReadId(), 0x1F0F0F0Fu);
        EXPECT_EQ(rig.port.Control(), 6);
        rig.ice.Close();
        EXPECT_FALSE(rig.ice.IsOpen());
        EXPECT_EQ(rig.port.Claimed(), 0);
        EXPECT_EQ(rig.port.Control(), 4);
        EXPECT_EQ(rig.port.Data(), 0xFF);
    }
    {
        Rig rig;
        // This ID is accepted, while the one in the next block is refused with qeJtagIdUnmatch,
        // and the device is given back.
        rig.target.SetId(0x3F0F0F0F);
        EXPECT_EQ(QvappCodeOf([&] { rig.ice.Open(); }), -1);
    }
    {
        Rig rig;
        rig.target.SetId(0x4F0F0F0F);
        EXPECT_EQ(QvappCodeOf([&] { rig.ice.Open(); }), qeJtagIdUnmatch);
        EXPECT_EQ(rig.port.Claimed(), 0);
    }
    {
        Rig rig;
        // A base address outside the known ports fails as an invalid port number.
        rig.ice.BaseAddress = 0x300;
        EXPECT_EQ(QvappCodeOf([&] { rig.ice.Open(); }), qeInvalidPortNumber);
    }
    {
        Rig rig;
        rig.port.SetBusy(true);
        EXPECT_EQ(QvappCodeOf([&] { rig.ice.Open(); }), qeCannotOpenPort);
    }
    {
        // A missing device is the missing driver, and its message says which device.
        Rig rig({TJTAGPort::kLpt2});
        // The rig has a device only for LPT2, while the controller opens its default base, so the
        // device for it is missing.
        EXPECT_THROW(rig.ice.Open(), platform::EPortDriverMissing);
        EXPECT_NE(MessageOf([&] { rig.ice.Open(); }).find("/dev/parport0"), std::string::npos);
    }
}

TEST(TJTAGPort, OpenAnyTakesTheFirstPortThatOpens) {
    {
        Rig rig({TJTAGPort::kLpt2, TJTAGPort::kLpt3});
        // LPT1 has no device here, so OpenAny goes on and takes LPT2, the first port that opens.
        EXPECT_TRUE(rig.ice.OpenAny());
        EXPECT_EQ(rig.ice.BaseAddress, TJTAGPort::kLpt2);
        EXPECT_EQ(rig.port.LastBase(), TJTAGPort::kLpt2);
        // A second call on an open controller returns true without claiming the device again, so
        // the claim count stays at 1.
        EXPECT_TRUE(rig.ice.OpenAny());  // open already
        EXPECT_EQ(rig.port.Claimed(), 1);
    }
    {
        Rig rig({TJTAGPort::kLpt1});
        rig.port.SetCable(false);
        // Without a cable OpenAny returns false instead of throwing, and nothing is left claimed.
        EXPECT_FALSE(rig.ice.OpenAny());
        EXPECT_EQ(rig.port.Claimed(), 0);
    }
}

TEST(TICEController, EnterDebugStopsTheCoreInSupervisorMode) {
    for (bool thumb : {false, true}) {
        SCOPED_TRACE(thumb ? "stopped in Thumb state" : "stopped in ARM state");
        Rig rig;
        rig.target.SetStopsInThumbState(thumb);
        rig.ice.Open();
        EXPECT_FALSE(rig.target.InDebug());
        rig.ice.EnterDebug();
        EXPECT_TRUE(rig.target.InDebug());
        // The core is switched to ARM state even when it stopped in Thumb state.
        EXPECT_FALSE(rig.target.Thumb());
        EXPECT_EQ(rig.target.Cpsr() & 0xFF, 0xD3u);
        EXPECT_EQ(rig.target.ReadWord(0xFFFFF124), 0xFFFFFFFFu);
        // The message after << is evaluated only when the check fails, so front() is called only
        // on a non-empty list.
        EXPECT_TRUE(rig.target.Faults().empty()) << rig.target.Faults().front();
    }
    Rig rig;
    // A core that ignores the debug request makes EnterDebug fail with qeCannotEnterDebug.
    rig.target.SetIgnoresDebugRequest(true);
    rig.ice.Open();
    EXPECT_EQ(QvappCodeOf([&] { rig.ice.EnterDebug(); }), qeCannotEnterDebug);
}

TEST(TICEController, MemoryWrittenEqualsTheSourceAndReadsBack) {
    struct Case {
        uint32_t address;
        size_t length;
    };
    // Unaligned heads and tails, whole 56-byte blocks, words after blocks, lone bytes.
    const Case cases[] = {{0x20000000, 0}, {0x20000001, 1},   {0x20000003, 2},   {0x20000000, 4},
                          {0x20000002, 9}, {0x20000000, 56},  {0x20000001, 121}, {0x20000100, 256},
                          {0x2000FFFD, 300}};
    DebugRig rig;
    // The seed advances per case, so every case writes different data.
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " + " + std::to_string(c.length));
        const std::vector<uint8_t> source = RandomBytes(c.length, seed++);
        // The bytes around the range must stay as they were.
        rig.target.WriteMemory(c.address - 4, std::vector<uint8_t>(c.length + 8, 0x5A));
        // The 0x5A guard bytes written just before, 4 on each side of the range, must survive the
        // write unchanged.
        rig.ice.WriteMemory(c.address, source.data(), source.size());
        EXPECT_EQ(rig.target.ReadMemory(c.address, c.length), source);
        EXPECT_EQ(rig.target.ReadMemory(c.address - 4, 4), std::vector<uint8_t>(4, 0x5A));
        EXPECT_EQ(rig.target.ReadMemory(c.address + static_cast<uint32_t>(c.length), 4), std::vector<uint8_t>(4, 0x5A));
        std::vector<uint8_t> back(c.length, 0);
        rig.ice.ReadMemory(c.address, back.data(), back.size());
        EXPECT_EQ(back, source);
    }
    // 300 bytes from ...FFD: 3 bytes, 5 blocks, 4 words, 1 byte: 13 accesses each way.
    const int before = rig.target.SystemSpeedAccesses();
    std::vector<uint8_t> buffer(300);
    // Reaching 0x20010000 takes 3 head bytes, leaving 297. Then 5 × 56 = 280 leaves 17, 4 words
    // take 16, and one byte remains.
    rig.ice.ReadMemory(0x2000FFFD, buffer.data(), buffer.size());
    EXPECT_EQ(rig.target.SystemSpeedAccesses() - before, 13);
    // Memory access leaves the core stopped.
    EXPECT_TRUE(rig.target.InDebug());
    EXPECT_TRUE(rig.target.Faults().empty()) << rig.target.Faults().front();
}

TEST(TICEController, RestartLeavesDebugStateElseCode13) {
    {
        DebugRig rig;
        // Restart leaves debug state and runs the core from the given address, which the target
        // records.
        rig.ice.Restart(0x20000000);
        EXPECT_FALSE(rig.target.InDebug());
        ASSERT_EQ(rig.target.RunAddresses().size(), 1u);
        EXPECT_EQ(rig.target.RunAddresses()[0], 0x20000000u);
        // The core can be stopped and started again.
        rig.ice.EnterDebug();
        // A second stop and restart adds its address to the end of the recorded list.
        rig.ice.Restart(0x20001000);
        EXPECT_EQ(rig.target.RunAddresses().back(), 0x20001000u);
    }
    DebugRig rig;
    // A core that will not leave debug state makes Restart fail with qeCannotExitDebug.
    rig.target.SetStuckInDebug(true);
    EXPECT_EQ(QvappCodeOf([&] { rig.ice.Restart(0x20000000); }), qeCannotExitDebug);
}
