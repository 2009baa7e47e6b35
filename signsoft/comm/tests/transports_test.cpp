/*
 * Tests of the serial, TCP and GPRS transports against simulated signs. The parameterized
 * TransportExchange suite runs a command and answer, and a user break from a second thread, over
 * every transport and protocol version, each test with its own ScopedSettings. The remaining tests
 * check the time-out code on a silent sign, then details of the serial link. Those cover the
 * per-byte time-out, baud-rate changes while open, the mapping of port names to devices, refusal
 * of missing or busy ports, draining of stale input, and a copy that shares its port.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "exception_test_support.h"
#include "platform/io/serial_port_names.h"
#include "signsoft/base/qvapp_exception.h"
#include "transport_test_support.h"

using testsupport::Bytes;

namespace {

using Clock = std::chrono::steady_clock;

class TransportExchange : public ::testing::TestWithParam<std::tuple<TransportKind, int>> {
protected:
    TransportKind Kind() const { return std::get<0>(GetParam()); }
    int Version() const { return std::get<1>(GetParam()); }
    ScopedSettings settings;
};

// The same command and answer, with control byte values inside the payload and a
// payload that needs two frames, over every transport and protocol version.
TEST_P(TransportExchange, CommandAndAnswer) {
    // The handler answers only payloads under 1000 bytes. Each 1500-byte command arrives as frames
    // of 1000 and 500 bytes, so only the second frame of each command gets an answer.
    TransportAndSign pair(Kind(), Version(), settings, [](testsupport::SimulatedSign& sign) {
        sign.SetHandler([](const Bytes& payload) {
            return payload.size() < 1000 ? std::vector<Bytes>{{'/', 'D', 0x07, 0xFA}} : std::vector<Bytes>{};
        });
    });
    ASSERT_NE(pair.sign, nullptr);
    for (int round = 0; round < 2; ++round) {
        // Reset on each round, so the second exchange starts from the same link state as the
        // first.
        pair.link->ResetState();
        Bytes data(1500, 0xFF);
        data[0] = 'D';
        pair.link->WriteBytes(data.data(), static_cast<int>(data.size()));
        pair.link->SendFrame();
        // WaitReply('D') takes the '/' 'D' lead-in of the answer, leaving 0x07 0xFA for ReadBytes.
        pair.link->WaitReply('D');
        uint8_t answer[2];
        pair.link->ReadBytes(answer, 2);
        EXPECT_EQ(answer[0], 0x07);
        EXPECT_EQ(answer[1], 0xFA);
        pair.link->WaitReady();
    }
    const auto delivered = pair.sign->Delivered();
    // Two rounds of two frames each give four deliveries.
    ASSERT_EQ(delivered.size(), 4u);
    EXPECT_EQ(delivered[0].size(), 1000u);
    EXPECT_EQ(delivered[1].size(), 500u);
    const Bytes raw = pair.sign->RawReceived();
    // The raw stream must contain this preamble somewhere; its position is not checked.
    const std::string preamble = "$DQX>";
    EXPECT_NE(std::search(raw.begin(), raw.end(), preamble.begin(), preamble.end()), raw.end());
}

TEST_P(TransportExchange, UserBreakFromAnotherThreadEndsABlockedReadPromptly) {
    // The sign never answers and the time-out is 30 s, so only the break sent from the other
    // thread after 100 ms can end the read. The read must end with qeUserBreak in under a second.
    TransportAndSign pair(Kind(), Version(), settings,
                          [](testsupport::SimulatedSign& sign) { sign.SetSilent(true); });
    pair.link->SetTimeout(30000);
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pair.link->UserBreak();
    });
    const auto start = Clock::now();
    uint8_t b;
    EXPECT_EQ(QvappCodeOf([&] { pair.link->ReadBytes(&b, 1); }), qeUserBreak);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    // Joined after the checks: the thread uses pair, so it must finish before pair is destroyed.
    breaker.join();
}

INSTANTIATE_TEST_SUITE_P(
    Transports, TransportExchange,
    ::testing::Combine(::testing::Values(TransportKind::Serial, TransportKind::Tcp, TransportKind::Gprs),
                       ::testing::Values(0, 1, 2, 3)),
    [](const auto& info) {
        // Instance names look like "GprsV3"; JTAG is not part of this suite.
        return std::string(NameOf(std::get<0>(info.param))) + "V" + std::to_string(std::get<1>(info.param));
    });

// A stalled sign gives the time-out code over the serial line and over TCP.
TEST(TransportStall, SilentSignGivesTheTimeoutCode) {
    ScopedSettings settings;
    for (auto kind : {TransportKind::Serial, TransportKind::Tcp}) {
        // Builds a fresh pair for each kind, all under one ScopedSettings, with protocol version
        // 3.
        TransportAndSign pair(kind, 3, settings, [](testsupport::SimulatedSign& sign) { sign.SetSilent(true); });
        // A 20 ms time-out and a single repeat keep the expected failure short. The 1.5 s bound
        // checks that the wait is not stretched beyond that.
        pair.link->SetTimeout(20);
        pair.link->RepeatCount = 1;
        pair.link->ResetState();
        const auto start = Clock::now();
        EXPECT_EQ(QvappCodeOf([&] {
                      pair.link->WriteBytes("Q", 1);
                      pair.link->SendFrame();
                  }),
                  qeTimeout)
            << NameOf(kind);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500)) << NameOf(kind);
    }
}

// ---- Serial ----

TEST(SerialComms, PerByteTimeoutFollowsTheBaudRate) {
    struct Case {
        int baud, ms;
    };
    // ByteTimeoutMs is 10000 / baud + 1 in integer division, so 1200 gives 8 + 1 = 9 and 300 gives
    // 33 + 1 = 34.
    for (Case c : {Case{9600, 2}, Case{115200, 1}, Case{1200, 9}, Case{300, 34}})
        EXPECT_EQ(TSerialComms::ByteTimeoutMs(c.baud), c.ms) << c.baud;
}

TEST(SerialComms, BaudRateChangesWhileOpenIncludingNonStandardRates) {
    ScopedSettings settings;
    UseProtocolVersion(3);
    testsupport::PtyPair pty;
    TSerialComms link(pty.SlavePath(), 28800);
    link.Open(false);
    // The link opens at a non-standard rate, and the slave side must report exactly that rate.
    EXPECT_EQ(pty.SlaveBaudRate(), 28800);
    for (int baud : {14400, 9600, 115200}) {
        link.SetBaudRate(baud);
        EXPECT_EQ(pty.SlaveBaudRate(), baud);
        EXPECT_EQ(link.GetBaudRate(), baud);
    }
    link.Close();
    link.SetBaudRate(19200);  // closed: only stored
    EXPECT_EQ(link.GetBaudRate(), 19200);
    SetProtocolChoiceReader(nullptr);
}

TEST(SerialComms, PortNamesMapToDevices) {
    ScopedSettings settings;
    {
        // COM7 gets an entry in the machine's serial-port key and must map to it. COM2 has no
        // entry and comes out as /dev/ttyS1. Absolute paths pass through unchanged, and bare names
        // get /dev/ in front.
        platform::Registry machine(platform::RegRoot::LocalMachine);
        machine.OpenKey(platform::kSerialCommKey, true);
        machine.WriteString("COM7", "/dev/ttyUSB3");
    }
    EXPECT_EQ(TSerialComms::DeviceOfPort("COM7"), "/dev/ttyUSB3");
    EXPECT_EQ(TSerialComms::DeviceOfPort("COM2"), "/dev/ttyS1");
    EXPECT_EQ(TSerialComms::DeviceOfPort("/dev/pts/9"), "/dev/pts/9");
    EXPECT_EQ(TSerialComms::DeviceOfPort("ttyACM0"), "/dev/ttyACM0");
    // Names that could leave /dev, and the empty name, are refused with the same message that a
    // failed Open gives.
    for (const char* bad : {"../etc/passwd", "..", ""})
        EXPECT_EQ(MessageOf([&] { TSerialComms::DeviceOfPort(bad); }),
                  std::string("Can not open. ") + bad + " does not exists.");
}

TEST(SerialComms, MissingPortCannotBeOpened) {
    ScopedSettings settings;
    TSerialComms link("/dev/no-such-serial-port", 9600);
    // The device layer's I/O error becomes this message naming the port. The link stays closed, so
    // a later write reports qePortMustBeOpened.
    EXPECT_EQ(MessageOf([&] { link.Open(false); }), "Can not open. /dev/no-such-serial-port does not exists.");
    EXPECT_FALSE(link.IsOpen());
    uint8_t b = 0;
    EXPECT_EQ(QvappCodeOf([&] { link.Write(&b, 1); }), qePortMustBeOpened);
}

// A port that another program (or link) has open is refused to everyone, root included; the
// link that holds it keeps talking to its sign, and once it closes the port opens again.
TEST(SerialComms, SecondOpenOfAPortInUseFails) {
    ScopedSettings settings;
    TransportAndSign pair(TransportKind::Serial, 3, settings, [](testsupport::SimulatedSign& sign) {
        sign.SetHandler([](const Bytes&) { return std::vector<Bytes>{{'/', 'D', 0x2A}}; });
    });
    {
        platform::Registry machine(platform::RegRoot::LocalMachine);
        machine.OpenKey(platform::kSerialCommKey, true);
        // COM5 now names the slave side that the first link already holds.
        machine.WriteString("COM5", pair.Pty()->SlavePath());
    }
    TSerialComms second("COM5", 9600);
    // The message names COM5 as given, not the device it maps to.
    EXPECT_EQ(MessageOf([&] { second.Open(false); }), "Can not open. COM5 does not exists.");
    EXPECT_FALSE(second.IsOpen());
    pair.link->ResetState();
    const uint8_t command = 'D';
    pair.link->WriteBytes(&command, 1);
    pair.link->SendFrame();
    pair.link->WaitReply('D');
    uint8_t answer = 0;
    pair.link->ReadBytes(&answer, 1);
    EXPECT_EQ(answer, 0x2A);
    pair.link->Close();
    // Once the first link has closed, the same port opens without error.
    EXPECT_NO_THROW(second.Open(false));
}

TEST(SerialComms, DrainPurgeDiscardsStaleInput) {
    ScopedSettings settings;
    UseProtocolVersion(3);
    testsupport::PtyPair pty;
    TSerialComms link(pty.SlavePath(), 9600);
    link.Open(false);
    const std::string noise = "stale bytes";
    // Noise written on the master side arrives as stale input for the link; the 20 ms sleep gives
    // it time to get there.
    ASSERT_EQ(::write(pty.MasterFd(), noise.data(), noise.size()), ssize_t(noise.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // 0x100 alone asks only for the drain. The port purge is skipped, bytes are read until the
    // line goes quiet, and the time-out returns to DefaultTimeout.
    link.Purge(0x100);
    EXPECT_EQ(link.GetTimeout(), DefaultTimeout.load());
    link.SetTimeout(10);
    uint8_t b;
    // With a 10 ms time-out the read finds nothing, which shows the drain took all of the noise.
    EXPECT_EQ(QvappCodeOf([&] { link.Read(&b, 1); }), qeTimeout);
    // A copy shares the port and leaves it open when it closes.
    {
        TSerialComms copy;
        copy.Assign(link);
        EXPECT_TRUE(copy.IsShared());
        copy.Close();
    }
    // PortOpen reports the underlying port, which the copy's Close left open.
    EXPECT_TRUE(link.PortOpen());
    SetProtocolChoiceReader(nullptr);
}

}  // namespace
