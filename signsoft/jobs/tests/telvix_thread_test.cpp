// The box's configuration record and the thread that sends it, against loopback boxes.
#include "signsoft/jobs/telvix_thread.h"

#include <gtest/gtest.h>

#include <cstring>

#include "job_test_support.h"
#include "testsupport/simulated_tcp_box.h"

namespace {

// Reads size bytes from offset as a little-endian unsigned number, lowest byte first; for example
// the two bytes 0x00, 0xE1 give 0xE100, which is 57600.
uint32_t Le(const std::vector<uint8_t>& bytes, size_t offset, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

}  // namespace

TEST(TTelvixThread, TheBoxReceivesTheRecordWithEveryFieldAtItsPlace) {
    jobtest::JobEnvironment env;
    platform::PlainDispatcher dispatcher;
    testsupport::SimulatedTcpBox box;
    const uint16_t port = box.Start();
    const TTelvixConfig config{TelvixAddressNumber("10.20.30.40"), TelvixAddressNumber("255.255.0.0"),
                               TelvixAddressNumber("10.20.0.1"), 0xABCD, 57600};
    // The thread gets a record already built from the config and connects to the loopback box on
    // the port that box.Start returned.
    TTelvixThread thread("127.0.0.1", port, BuildTelvixRecord(config));
    int ends = 0;
    // Counts the terminate callbacks and checks that the callback receives the thread itself; the
    // test expects exactly one call.
    thread.OnTerminate = [&](TTelvixThread& t) {
        ++ends;
        EXPECT_EQ(&t, &thread);
    };
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitFor(std::chrono::seconds(10)));
    EXPECT_EQ(thread.ReturnValue(), TTelvixThread::trOk);
    EXPECT_EQ(ends, 1);
    // Bytes may still be arriving after the thread has ended, so the test waits for the full
    // record size before reading what the box received.
    ASSERT_TRUE(box.WaitForBytes(kTelvixRecordSize, 30000));
    const std::vector<uint8_t> got = box.Received();
    ASSERT_EQ(got.size(), kTelvixRecordSize) << "the record goes out raw, without a link frame";

    std::vector<uint8_t> expected(kTelvixRecordSize, 0);
    std::memcpy(expected.data(), "write_eerom_start", 17);
    std::memcpy(expected.data() + 235, "write_eerom_end", 15);
    // The peer address is not part of TTelvixConfig, so BuildTelvixRecord puts it into the record
    // itself.
    const uint8_t ip[] = {10, 20, 30, 40}, peer[] = {192, 168, 1, 100}, gateway[] = {10, 20, 0, 1},
                  mask[] = {255, 255, 0, 0};
    std::memcpy(expected.data() + 77, ip, 4);  // dotted order
    std::memcpy(expected.data() + 81, peer, 4);
    std::memcpy(expected.data() + 85, gateway, 4);
    std::memcpy(expected.data() + 89, mask, 4);
    expected[93] = 0xCD;  // little-endian port
    expected[94] = 0xAB;
    // Each pair sets one byte of the expected record to a fixed value; every byte not set here or
    // above must be zero.
    for (auto [offset, value] : {std::pair{95, 1}, {96, 4}, {97, 5}, {98, 1}, {99, 1}, {102, 3}, {110, 1}, {111, 8},
                                 {112, 1}})
        expected[offset] = static_cast<uint8_t>(value);
    // 57600 is 0xE100, so the baud rate goes out as 0x00 and then 0xE1.
    expected[107] = 57600 & 0xFF;
    expected[108] = 57600 >> 8;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Le(got, 107, 2), 57600u);
}

TEST(TTelvixThread, FactoryRecordAndAddressNumbers) {
    // The four octets in dotted order become the bytes of a little-endian number: 192 (0xC0) is
    // the low byte and 200 (0xC8) is the high byte.
    EXPECT_EQ(TelvixAddressNumber("192.168.1.200"), 0xC801A8C0u);
    // Empty text, too few or too many parts, an octet over 255 and non-digits all give 0.
    for (const char* bad : {"", "1.2.3", "1.2.3.256", "a.b.c.d", "1.2.3.4.5"})
        EXPECT_EQ(TelvixAddressNumber(bad), 0u) << bad;
    // The factory config's record is checked only at the mask, port and baud fields.
    const TTelvixRecord record = BuildTelvixRecord(TelvixFactoryConfig());
    const std::vector<uint8_t> bytes(record.begin(), record.end());
    EXPECT_EQ(Le(bytes, 89, 4), TelvixAddressNumber("255.255.255.0"));
    EXPECT_EQ(Le(bytes, 93, 2), 5005u);
    EXPECT_EQ(Le(bytes, 107, 2), 9600u);
}

TEST(TTelvixThread, AnUnreachableBoxIsAConnectionTimeout) {
    jobtest::JobEnvironment env;
    platform::PlainDispatcher dispatcher;
    // The box refuses the connection, and the thread reports that as trConnectionTimeout.
    testsupport::SimulatedTcpBox box(testsupport::SimulatedTcpBox::Refuse);
    TTelvixThread thread("127.0.0.1", box.Start(), BuildTelvixRecord(TelvixFactoryConfig()));
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.WaitFor(std::chrono::seconds(20)));
    EXPECT_EQ(thread.ReturnValue(), TTelvixThread::trConnectionTimeout);
}

TEST(TTelvixThread, AStoppedThreadEndsWhileTheBoxStallsAndADetachedOneTellsNothing) {
    jobtest::JobEnvironment env;
    platform::PlainDispatcher dispatcher;
    testsupport::SimulatedTcpBox box(testsupport::SimulatedTcpBox::Stall);
    TTelvixThread thread("127.0.0.1", box.Start(), BuildTelvixRecord(TelvixFactoryConfig()));
    int ends = 0;
    thread.OnTerminate = [&](TTelvixThread&) { ++ends; };
    ASSERT_TRUE(thread.Start());
    // The stalling box never answers the connect, so the thread is still running after 300 ms.
    EXPECT_FALSE(thread.WaitFor(std::chrono::milliseconds(300))) << "the connect is not answered";
    // Detaching before Terminate lets the thread end within five seconds without calling
    // OnTerminate, so ends stays 0 and the result is anything but trOk.
    thread.Detach();
    thread.Terminate();
    ASSERT_TRUE(thread.WaitFor(std::chrono::seconds(5)));
    EXPECT_EQ(ends, 0);
    EXPECT_NE(thread.ReturnValue(), TTelvixThread::trOk);
}
