/*
 * Checks TICEComms, the link protocol carried over a simulated JTAG debug channel. It covers a
 * file sent and read back for each protocol version, which parallel port is chosen on open, and
 * the error codes for a channel that never moves a word and for a user break. Each test builds the
 * simulated sign before the link, so the link's open finds it. Tests that pick a protocol version
 * clear the protocol choice reader before they end.
 */
#include "signsoft/comm/ice_comms.h"

#include <gtest/gtest.h>

#include "signsoft/comm/sign_commands.h"
#include "testsupport/sign/jtag_sign.h"
#include "transfer_test_support.h"

// The link protocol runs over the debug channel: a 10,000-byte file arrives intact and
// reads back, with every protocol version.
TEST(TICEComms, FileArrivesIntactOverTheDebugChannel) {
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        FastTransferSettings fast(300);
        UseProtocolVersion(version);
        testsupport::JtagSimulatedSign sign(version, 5);
        TICEComms link;
        // Set to the second value given to the simulated sign above.
        link.Address = 5;
        link.Open(true);
        EXPECT_TRUE(sign.target.Faults().empty());
        const std::vector<uint8_t> data = PatternData(10000, 11);
        SendFile(link, MakeFile("big.bin", data));
        EXPECT_EQ(sign.server.File("big.bin").data, data);
        platform::MemoryStream back;
        ReadFile(link, "big.bin", back);
        EXPECT_EQ(back.Bytes(), data);
        EXPECT_EQ(ReadOSFileName(link), "os.bin");
        CloseSession(link, true);
        link.Close();
        // Closing the link must give the port device back: no claim may remain.
        EXPECT_EQ(sign.port.Claimed(), 0);
        SetProtocolChoiceReader(nullptr);
    }
}

TEST(TICEComms, OpensTheFirstPortWithACableElseFailsOnLpt1) {
    FastTransferSettings fast(100);
    {
        // Only LPT3 is given to the simulated port, so opening without a fixed port has to move
        // past LPT1 and LPT2 to succeed.
        testsupport::JtagSimulatedSign sign(3, 1, {TJTAGPort::kLpt3});
        TICEComms link;
        link.Open(false);
        EXPECT_EQ(link.Controller().BaseAddress, TJTAGPort::kLpt3);
        EXPECT_EQ(sign.port.Claimed(), 1);
    }
    {
        testsupport::JtagSimulatedSign sign(3, 1, {TJTAGPort::kLpt1, TJTAGPort::kLpt2});
        sign.port.SetCable(false);
        TICEComms link;
        // No port has a cable, so the open fails with qeNoCable.
        EXPECT_EQ(QvappCodeOf([&] { link.Open(false); }), qeNoCable);
        // After the failure the controller is left on LPT1 and nothing stays claimed.
        EXPECT_EQ(link.Controller().BaseAddress, TJTAGPort::kLpt1);
        EXPECT_EQ(sign.port.Claimed(), 0);
    }
}

// A channel that never takes a word fails the frame with code 4; one that never brings a
// word fails the read with code 4.
TEST(TICEComms, ChannelNeverReadyGivesCode4) {
    FastTransferSettings fast(50);
    UseProtocolVersion(3);
    testsupport::JtagSimulatedSign sign;
    TICEComms link;
    link.Open(false);
    // Set only after the open, so opening succeeds and only the later transfers stall.
    sign.target.SetDccNeverReady(true);
    link.WriteByte('x');
    EXPECT_EQ(QvappCodeOf([&] { link.SendFrame(); }), qeTimeout);
    uint8_t b;
    EXPECT_EQ(QvappCodeOf([&] { link.Read(&b, 1); }), qeTimeout);
    // After a break the same stalled read ends with qeUserBreak instead of the time-out code.
    link.UserBreak();
    EXPECT_EQ(QvappCodeOf([&] { link.Read(&b, 1); }), qeUserBreak);
    SetProtocolChoiceReader(nullptr);
}
