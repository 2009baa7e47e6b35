#include "cardcontrol/link/card_link.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "cardcontrol/link/card_status.h"
#include "cardcontrol/link/module_state.h"
#include "cardcontrol/link/trace.h"
#include "cardcontrol/link/ui_pump.h"
#include "platform/core/registry.h"
#include "platform/io/io_error.h"
#include "platform/io/serial_port_names.h"
#include "testsupport/simulated_card.h"
#include "testsupport/timing.h"
#include "testsupport/loopback_server.h"
#include "testsupport/scoped_environment.h"

using namespace cardcontrol;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

enum class Transport { Serial, Tcp };

std::string Name(Transport t) { return t == Transport::Serial ? "Serial" : "Tcp"; }

using testsupport::MsSince;

Bytes ReplyOf(const CardLink& link) {
    return Bytes(link.Reply().replyData, link.Reply().replyData + link.Reply().replyLength);
}

// The pump hook calls whatever the running test puts here.
std::function<void()> g_onPump;
void PumpHook() {
    if (g_onPump) g_onPump();
}

std::mutex g_traceMutex;
std::vector<std::string> g_trace;
void CollectTrace(const std::string& line) {
    std::lock_guard lock(g_traceMutex);
    g_trace.push_back(line);
}

class CardLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModuleState::Reset();
        ModuleState::SetSerialCmdTimeout(1);
        SetUiPumpHook(&PumpHook);
    }
    void TearDown() override {
        g_onPump = nullptr;
        SetUiPumpHook(nullptr);
        SetTraceSink(nullptr);
        platform::Thread::FailStartsForTesting(false);
    }

    void Connect(Transport transport, int cardBaud = 115200, int linkBaud = 115200) {
        if (transport == Transport::Serial) {
            const std::string device = card.StartSerial(cardBaud);
            ASSERT_EQ(link.StartComDevice(device, linkBaud), 1);
        } else {
            ASSERT_EQ(link.SetIPAddress("127.0.0.1", card.StartTcp()), 1);
        }
    }

    int16_t Request(uint32_t address, char command, const Bytes& data = {}) {
        return link.PostRequestAndWait(address, static_cast<uint8_t>(command), data.data(),
                                       static_cast<int32_t>(data.size()));
    }

    testsupport::SimulatedCard card;
    CardLink link;
};

class CardLinkOverBoth : public CardLinkTest, public ::testing::WithParamInterface<Transport> {};

}  // namespace

TEST_P(CardLinkOverBoth, FrameBytesOnTheWire) {
    Connect(GetParam());
    EXPECT_EQ(Request(1, 'K'), kStatusAck);
    const Bytes expected = {0x51, 0x5A, 0x4C, 0x01, 0x00, 0x00, 0x4B, 0x4C};
    auto& log = GetParam() == Transport::Serial ? card.SerialLog() : card.TcpLog();
    EXPECT_EQ(log.Bytes(), expected);
}

TEST_P(CardLinkOverBoth, WholeImageRoundTrip) {
    Connect(GetParam());
    // The card's stored image carries the marker and the protocol bytes.
    ASSERT_EQ(Request(1, 'g', testsupport::CardArea(234, 4)), kStatusData);
    EXPECT_EQ(ReplyOf(link), (Bytes{4, 2, 0, 0}));

    Bytes image(4096);
    std::mt19937 random(7);
    for (auto& b : image) b = static_cast<uint8_t>(random());
    Bytes write = testsupport::CardArea(0, 4096);
    write.insert(write.end(), image.begin(), image.end());
    ASSERT_EQ(Request(1, 'f', write), kStatusAck);
    ASSERT_EQ(Request(1, 'h', testsupport::CardArea(0, 4096)), kStatusData);
    EXPECT_EQ(ReplyOf(link), image);
    ASSERT_EQ(Request(1, 'B'), kStatusAck);
    ASSERT_EQ(Request(1, 'g', testsupport::CardArea(0, 4096)), kStatusData);
    EXPECT_EQ(ReplyOf(link), image);
}

TEST_P(CardLinkOverBoth, BroadcastReturnsAtOnceAndTheCardActs) {
    Connect(GetParam());
    Bytes write = testsupport::CardArea(16, 2);
    write.insert(write.end(), {0xAB, 0xCD});
    const auto start = Clock::now();
    EXPECT_EQ(Request(0, 'f', write), kStatusAck);
    EXPECT_LT(MsSince(start), 1000);  // below one try's wait for a reply
    EXPECT_TRUE(testsupport::WaitUntil([&] { return card.WorkingImage()[16] == 0xAB; }));
    EXPECT_EQ(card.WorkingImage()[17], 0xCD);
    EXPECT_EQ(card.Frames().size(), 1u);
}

// Faults of the card's reply, over both transports: the status each side reports.
struct ReplyFault {
    const char* name;
    std::function<void(testsupport::SimulatedCard&)> apply;
    std::optional<int> serial;
    std::optional<int> tcp;
};

class ReplyFaults : public CardLinkTest,
                    public ::testing::WithParamInterface<std::pair<ReplyFault, Transport>> {};

TEST_P(ReplyFaults, Status) {
    const auto& [fault, transport] = GetParam();
    const auto expected = transport == Transport::Serial ? fault.serial : fault.tcp;
    Connect(transport);
    fault.apply(card);
    const int status = Request(1, 'g', testsupport::CardArea(0, 4096));
    EXPECT_EQ(status, *expected);
    if (status == kStatusData && !card.replyAsDataHub) {
        auto image = card.StoredImage();
        EXPECT_EQ(ReplyOf(link), Bytes(image.begin(), image.end()));
    }
}

namespace {

std::vector<std::pair<ReplyFault, Transport>> Faults() {
    using Card = testsupport::SimulatedCard;
    const std::vector<ReplyFault> faults = {
        {"Clean", [](Card&) {}, 1, 1},
        {"NoiseBefore", [](Card& c) { c.Faults().noiseBytes = 13; }, 1, 1},
        {"Chunked", [](Card& c) { c.Faults().chunkSize = 100; c.Faults().chunkDelayMs = 1; }, 1, 1},
        {"NoiseAndByteByByte", [](Card& c) { c.Faults().noiseBytes = 5; c.Faults().chunkSize = 1; }, 1, 1},
        {"Delayed", [](Card& c) { c.Faults().delayMs = 300; }, 1, 1},
        {"TypeR", [](Card& c) { c.replyTypeOverride = 'R'; }, 2, -1},
        {"TypeSmallE", [](Card& c) { c.replyTypeOverride = 'e'; }, 3, -2},
        {"OtherType", [](Card& c) { c.replyTypeOverride = 'X'; }, 3, -1},
        {"BadSum", [](Card& c) { c.Faults().corruptLast = true; }, -5, -1},
        // A truncated reply over TCP waits out the 9 s reply time-out three times.
        {"Truncated", [](Card& c) { c.Faults().truncateBy = 1; }, -3, std::nullopt},
        // The serial side knows no data hub frames.
        {"DataHubReply", [](Card& c) { c.replyAsDataHub = true; }, std::nullopt, 1},
    };
    std::vector<std::pair<ReplyFault, Transport>> cases;
    for (const auto& f : faults) {
        if (f.serial) cases.emplace_back(f, Transport::Serial);
        if (f.tcp) cases.emplace_back(f, Transport::Tcp);
    }
    return cases;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyFaults, ::testing::ValuesIn(Faults()), [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + Name(std::get<1>(info.param));
    });

TEST_F(CardLinkTest, SerialRepeatsAFrameAnsweredWithR) {
    Connect(Transport::Serial);
    card.replyTypeOverride = 'R';
    EXPECT_EQ(Request(1, 'K'), kStatusRejected);
    // The repeats are not waited on: the last may not have reached the card yet.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return card.Frames().size() >= 3; }));
    EXPECT_EQ(card.Frames().size(), 3u);
}

// A card that refuses a frame once and takes it when it comes again has taken it: the
// answer to the repeated frame is the request's.
TEST_F(CardLinkTest, SerialTakesTheAnswerToAFrameRepeatedAfterARefusal) {
    Connect(Transport::Serial);
    card.refuseFrames = 1;
    EXPECT_EQ(Request(1, 'K'), kStatusAck);
    EXPECT_EQ(card.Frames().size(), 2u);
    EXPECT_EQ(card.StoredImage()[128], 0xFF) << "the card acted on the second frame";
    card.refuseFrames = 2;
    ASSERT_EQ(Request(1, 'J'), kStatusData);
    EXPECT_EQ(ReplyOf(link), (Bytes{'B', 'I', 'O', 'S', 1, 0}));
    EXPECT_EQ(card.Frames().size(), 5u);
}

TEST_F(CardLinkTest, TcpSmallEEndsTheRequestWithoutRetries) {
    Connect(Transport::Tcp);
    card.replyTypeOverride = 'e';
    EXPECT_EQ(Request(1, 'K'), kStatusOverflowOrError);
    EXPECT_EQ(card.Frames().size(), 1u);
}

TEST_F(CardLinkTest, DataHubReplyIsReturnedWhole) {
    Connect(Transport::Tcp);
    card.replyAsDataHub = true;
    ASSERT_EQ(Request(1, 'g', testsupport::CardArea(234, 4)), kStatusData);
    EXPECT_EQ(ReplyOf(link), (Bytes{'Q', 'D', 'F', 0, 4, 0, 4, 2, 0, 0, 6}));
    EXPECT_EQ(link.Reply().replyFrame, ReplyFrame::kDataHub);
    // It is no card's data, whatever length is asked.
    const Bytes area = testsupport::CardArea(234, 4);
    for (const size_t asked : {size_t{0}, size_t{4}, size_t{11}}) {
        EXPECT_EQ(link.PostReadAndWait(1, 'g', area.data(), 3, asked), kStatusFailed);
        EXPECT_EQ(link.Reply().replyLength, 0);
    }
    card.replyAsDataHub = false;
    ASSERT_EQ(link.PostReadAndWait(1, 'g', area.data(), 3, 4), kStatusData);
    EXPECT_EQ(link.Reply().replyFrame, ReplyFrame::kCard);
    EXPECT_EQ(link.PostReadAndWait(1, 'g', area.data(), 3, 5), kStatusFailed);
}

TEST_F(CardLinkTest, AnImageHoldingTheDataHubMagicReadsBack) {
    Connect(Transport::Tcp);
    auto image = card.StoredImage();
    const char text[] = "QDF\x10\x00QZL";
    std::copy(text, text + 8, image.begin() + 300);
    card.SetStoredImage(image);
    ASSERT_EQ(Request(1, 'g', testsupport::CardArea(0, 4096)), kStatusData);
    EXPECT_EQ(ReplyOf(link), Bytes(image.begin(), image.end()));
}

TEST_F(CardLinkTest, SerialSilentCardAndWrongBaudRate) {
    // Another address than the card's: no reply on any of three tries.
    Connect(Transport::Serial, 115200, 115200);
    auto start = Clock::now();
    EXPECT_EQ(Request(2, 'K'), kStatusFailed);
    EXPECT_GE(MsSince(start), 2900);
    EXPECT_EQ(card.SerialLog().Size(), 3u * 8);
}

TEST_F(CardLinkTest, SerialAnswersOnlyAtTheCardsBaudRate) {
    Connect(Transport::Serial, 28800, 9600);
    EXPECT_EQ(Request(1, 'K'), kStatusFailed);
    ASSERT_EQ(link.StartComDevice(card.StartSerial(28800), 28800), 1);
    EXPECT_EQ(Request(1, 'Q'), kStatusData);
    const std::string version = card.FirmwareVersion();
    EXPECT_EQ(ReplyOf(link), Bytes(version.begin(), version.end()));
}

TEST_F(CardLinkTest, NoChannel) {
    EXPECT_EQ(Request(1, 'K'), kStatusNoChannel);
    EXPECT_EQ(link.Reply().result, 0);  // the table was not touched
    Connect(Transport::Tcp);
    EXPECT_EQ(Request(1, 'K'), kStatusAck);
    EXPECT_EQ(link.UnsetIPAddress(), 1);
    EXPECT_EQ(Request(1, 'K'), kStatusNoChannel);
    EXPECT_EQ(link.StartComDevice("/nonexistent/tty", 9600), 0);
    EXPECT_EQ(Request(1, 'K'), kStatusNoChannel);

    // Without channel checks no worker serves the request: it must not wait for ever.
    const auto start = Clock::now();
    EXPECT_EQ(link.PostRequestUnchecked(1, 'K', nullptr, 0), kStatusFailed);
    EXPECT_LT(MsSince(start), 10000);
    EXPECT_EQ(link.Table().pending, 0);
    EXPECT_FALSE(link.AllDone());
}

TEST_P(CardLinkOverBoth, SecondRequestWhileWaitingIsBusyAndFirstCompletes) {
    Connect(GetParam());
    // A second control instance of the module, with its own channel.
    testsupport::SimulatedCard otherCard;
    CardLink other;
    ASSERT_EQ(other.SetIPAddress("127.0.0.1", otherCard.StartTcp()), 1);

    card.Faults().delayMs = 100;
    card.Faults().holdReplies = true;  // until the pump has run, however late a loaded machine runs it
    std::optional<int> reentered;
    std::optional<int> fromOther;
    g_onPump = [&] {
        if (reentered) return;
        reentered = Request(1, 'K');
        fromOther = other.PostRequestAndWait(1, 'K', nullptr, 0);
        card.Faults().holdReplies = false;
    };
    EXPECT_EQ(Request(1, 'g', testsupport::CardArea(0, 4096)), kStatusData);
    EXPECT_EQ(ReplyOf(link).size(), 4096u);
    EXPECT_EQ(reentered, kStatusBusy);
    EXPECT_EQ(fromOther, kStatusBusy);
    EXPECT_FALSE(ModuleState::IsBusy());
    g_onPump = nullptr;
    EXPECT_EQ(other.PostRequestAndWait(1, 'K', nullptr, 0), kStatusAck);
}

TEST_P(CardLinkOverBoth, CancelEndsTheBatchAndClears) {
    Connect(GetParam());
    EXPECT_EQ(link.CancelCommunication(0), 1);  // nothing pending: the flag stays clear
    EXPECT_EQ(link.Table().cancel, 0);

    card.Faults().silence = true;
    // Each try waits long for the silent card: only the cancel ends the batch soon.
    ModuleState::SetSerialCmdTimeout(20);
    int pumps = 0;
    g_onPump = [&] {
        if (++pumps == 5) {
            EXPECT_EQ(link.CancelCommunication(0), 1);
        }
    };
    const auto start = Clock::now();
    EXPECT_EQ(Request(1, 'K'), kStatusFailed);
    EXPECT_LT(MsSince(start), 5000);
    EXPECT_EQ(link.Table().cancel, 0);
    EXPECT_EQ(link.Table().pending, 0);

    g_onPump = nullptr;
    card.Faults().silence = false;
    EXPECT_EQ(Request(1, 'K'), kStatusAck);
}

// An open link with nothing to send costs no processor time: its worker sleeps until a
// request (or the channel's end) wakes it, rather than looking at the table in a loop. Over
// an idle second and a half it waits at most a few times (its wait's time-out is a second);
// a worker that polled every 10 ms would have waited 150 times, one that spun millions.
TEST_P(CardLinkOverBoth, AnIdleWorkerSleepsUntilARequestWakesIt) {
    Connect(GetParam());
    ASSERT_EQ(Request(1, 'K'), kStatusAck);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return link.Table().WorkerWaits() > 0; }));
    const uint64_t before = link.Table().WorkerWaits();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the idle period measured
    EXPECT_LE(link.Table().WorkerWaits() - before, 4u);
    // A request still wakes it, and closing the channel ends it.
    EXPECT_EQ(Request(1, 'K'), kStatusAck);
    if (GetParam() == Transport::Serial)
        link.StopCom();
    else
        link.UnsetIPAddress();
    EXPECT_FALSE(link.TcpRunning());
    EXPECT_FALSE(link.SerialOpen());
}

INSTANTIATE_TEST_SUITE_P(Transports, CardLinkOverBoth,
                         ::testing::Values(Transport::Serial, Transport::Tcp),
                         [](const auto& info) { return Name(info.param); });

TEST_F(CardLinkTest, RequestDataBeyondTheFrameIsRefused) {
    Connect(Transport::Tcp);
    Bytes big(kMaxRequestData + 1, 0);
    EXPECT_EQ(Request(1, 'I', big), kStatusBadArgs);
    EXPECT_EQ(link.PostRequestAndWait(1, 'I', nullptr, 4), kStatusBadArgs);
    EXPECT_EQ(link.PostRequestAndWait(1, 'I', big.data(), -1), kStatusBadArgs);
    EXPECT_FALSE(ModuleState::IsBusy());
    Bytes largest(kMaxRequestData, 0x11);
    EXPECT_EQ(Request(1, 'I', largest), kStatusAck);
}

TEST_F(CardLinkTest, ReplyLargerThanASlotIsRefused) {
    // A peer that answers every request with a 9,300-byte data hub frame.
    testsupport::LoopbackServer server([](platform::TcpSocket& c) {
        uint8_t request[64];
        while (c.Receive(request, sizeof request, 2000) == 0) {
        }
        Bytes data(9300, 0x42);
        Bytes frame = {'Q', 'D', 'F', 0, static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)};
        frame.insert(frame.end(), data.begin(), data.end());
        frame.push_back(static_cast<uint8_t>(0x42 * data.size()));
        c.Send(frame.data(), frame.size());
        while (true) c.Receive(request, sizeof request, 2000);
    });
    ASSERT_EQ(link.SetIPAddress("127.0.0.1", server.Start()), 1);
    EXPECT_EQ(Request(1, 'g', testsupport::CardArea(0, 4096)), kStatusBadArgs);
    EXPECT_EQ(link.Reply().replyLength, 0);
}

TEST_F(CardLinkTest, SetIPAddressArguments) {
    EXPECT_EQ(link.SetIPAddress(nullptr, 5000), 0);
    EXPECT_EQ(link.SetIPAddress("127.0.0.1", 0), 0);
    EXPECT_EQ(link.SetIPAddress("", 5000), 0);
    EXPECT_FALSE(link.ChannelUsable());

    const std::string host31(31, 'h');
    EXPECT_EQ(link.SetIPAddress(host31.c_str(), 5000), 1);
    EXPECT_EQ(link.Host(), host31);
    const std::string host32(32, 'h');
    EXPECT_EQ(link.SetIPAddress(host32.c_str(), 5000), 0);
    EXPECT_FALSE(link.ChannelUsable());
    EXPECT_FALSE(link.TcpRunning());
    EXPECT_EQ(Request(1, 'K'), kStatusNoChannel);
}

TEST_F(CardLinkTest, PortsAbove32767Work) {
    testsupport::SimulatedCard highCard;
    std::optional<uint16_t> port;
    testsupport::LoopbackServer server([&](platform::TcpSocket& c) {
        // Relay to the simulated card's engine.
        testsupport::SimulatedCard::Session session(highCard);
        uint8_t buffer[4096];
        for (;;) {
            size_t n = c.Receive(buffer, sizeof buffer, 2000);
            for (auto& reply : session.Feed(buffer, n)) c.Send(reply.data(), reply.size());
        }
    });
    for (uint16_t p = 65535; p > 65000 && !port; --p) {
        try {
            port = server.Start("127.0.0.1", p);
        } catch (const platform::EIoError&) {
        }
    }
    ASSERT_TRUE(port);
    ASSERT_EQ(link.SetIPAddress("127.0.0.1", *port), 1);
    EXPECT_EQ(Request(1, 'Q'), kStatusData);
}

TEST_F(CardLinkTest, RefusedConnectIsDetectedWithoutWaitingForTheTimeout) {
    testsupport::RefusingPort refusing;
    const uint16_t port = refusing.Port();
    ASSERT_EQ(link.SetIPAddress("127.0.0.1", port), 1);
    const auto start = Clock::now();
    EXPECT_EQ(Request(1, 'K'), kStatusFailed);
    EXPECT_LT(MsSince(start), 5000);  // three refused tries, 100 ms apart: below one connect time-out
}

TEST_F(CardLinkTest, ClosedConnectionFailsAndTheNextRequestReconnects) {
    Connect(Transport::Tcp);
    card.Tcp()->SetCloseOnAccept(true);
    EXPECT_EQ(Request(1, 'K'), kStatusFailed);
    card.Tcp()->SetCloseOnAccept(false);
    card.Tcp()->SetRefuse(true);
    EXPECT_EQ(Request(1, 'K'), kStatusFailed);
    card.Tcp()->SetRefuse(false);
    EXPECT_EQ(Request(1, 'K'), kStatusAck);
}

TEST_F(CardLinkTest, FailedThreadStartIsReported) {
    const uint16_t port = card.StartTcp();
    const std::string device = card.StartSerial();
    platform::Thread::FailStartsForTesting(true);
    EXPECT_EQ(link.SetIPAddress("127.0.0.1", port), 0);
    EXPECT_EQ(Request(1, 'K'), kStatusNoChannel);
    EXPECT_EQ(link.StartComDevice(device, 115200), 0);
    EXPECT_FALSE(link.SerialOpen());
    EXPECT_EQ(Request(1, 'K'), kStatusNoChannel);
    platform::Thread::FailStartsForTesting(false);
    EXPECT_EQ(link.StartComDevice(device, 115200), 1);
    EXPECT_EQ(Request(1, 'K'), kStatusAck);
}

namespace {

// Pins the test's thread, and the threads it starts, to its first processor until the scope
// ends, however the test ends: the later tests of the process run on all of them again.
class PinnedToOneProcessor {
public:
    PinnedToOneProcessor() {
        if (sched_getaffinity(0, sizeof all_, &all_) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one);
                break;
            }
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~PinnedToOneProcessor() {
        if (pinned_) sched_setaffinity(0, sizeof all_, &all_);
    }
    PinnedToOneProcessor(const PinnedToOneProcessor&) = delete;
    PinnedToOneProcessor& operator=(const PinnedToOneProcessor&) = delete;
    bool Pinned() const { return pinned_; }

private:
    cpu_set_t all_;
    bool pinned_ = false;
};

}  // namespace

// On one processor the opener runs as soon as the send thread signals its start, so a
// thread that signals before it counts as running shows at once.
TEST_F(CardLinkTest, ARequestPostedRightAfterOpeningIsServed) {
    const PinnedToOneProcessor pinned;
    ASSERT_TRUE(pinned.Pinned());
    const uint16_t port = card.StartTcp();
    int notServing = 0, failed = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(link.SetIPAddress("127.0.0.1", port), 1);
        notServing += link.TcpRunning() ? 0 : 1;
        failed += Request(1, 'K') == kStatusAck ? 0 : 1;
    }
    EXPECT_EQ(notServing, 0);
    EXPECT_EQ(failed, 0);
}

TEST_F(CardLinkTest, DiagnosticsGoToTheTraceSinkNotStdout) {
    {
        std::lock_guard lock(g_traceMutex);
        g_trace.clear();
    }
    SetTraceSink(&CollectTrace);
    ::testing::internal::CaptureStdout();
    Connect(Transport::Tcp);
    EXPECT_EQ(Request(1, 'K'), kStatusAck);
    link.UnsetIPAddress();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    std::lock_guard lock(g_traceMutex);
    ASSERT_FALSE(g_trace.empty());
    EXPECT_EQ(g_trace.front(), "TCP send thread - Thread started!\n");
    EXPECT_EQ(g_trace.back(), "TCP send thread - Thread exited!\n");
}

TEST(ModuleState, SerialCmdTimeoutAndProtocolVersion) {
    ModuleState::Reset();
    EXPECT_EQ(ModuleState::SetSerialCmdTimeout(0), -1);
    EXPECT_EQ(ModuleState::SetSerialCmdTimeout(61), -1);
    EXPECT_EQ(ModuleState::SerialCmdTimeout(), 10);
    EXPECT_EQ(ModuleState::SetSerialCmdTimeout(60), 0);
    EXPECT_EQ(ModuleState::SerialCmdTimeout(), 60);
    ModuleState::ResetSerialCmdTimeout();
    EXPECT_EQ(ModuleState::SerialCmdTimeout(), 10);

    EXPECT_EQ(ModuleState::GetProtocolVersion().Number(), 420);
    ModuleState::SetProtocolVersion({4, 2, 1, 0});
    EXPECT_EQ(ModuleState::IniFormatVersion(), 18);
    ModuleState::SetProtocolVersion({5, 0, 0, 0});
    EXPECT_EQ(ModuleState::IniFormatVersion(), 18);
    EXPECT_EQ(ModuleState::GetProtocolVersion().Number(), 500);
    ModuleState::Reset();
}

TEST(ModuleState, BusyIsTakenByExchange) {
    ModuleState::Reset();
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { taken += ModuleState::TryTakeBusy(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken, 1);
    ModuleState::ReleaseBusy();
}

TEST_F(CardLinkTest, StartComFindsThePortThroughTheRegistry) {
    const auto folder = std::filesystem::temp_directory_path() / ("cardlink_registry_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    testsupport::ScopedEnvironment registryFolder("LEDSUITE_REGISTRY_DIR", folder);
    {
        platform::Registry registry(platform::RegRoot::LocalMachine);
        ASSERT_TRUE(registry.OpenKey(platform::kSerialCommKey, true));
        registry.WriteString("COM10", card.StartSerial(115200));
    }
    EXPECT_EQ(link.StartCom(10, 115200), 1);
    EXPECT_EQ(Request(1, 'K'), kStatusAck);
    link.StopCom();
    EXPECT_EQ(Request(1, 'K'), kStatusNoChannel);
    std::filesystem::remove_all(folder);
}

// The card answers the frames that an 'R' reply made the control repeat only after the next
// request was posted: those answers are not taken as the next request's.
TEST_F(CardLinkTest, SerialLateRepliesToRepeatedFramesDoNotAnswerTheNextRequest) {
    Connect(Transport::Serial);
    card.Faults().delayMs = 150;
    EXPECT_EQ(Request(1, 'Z'), kStatusRejected);  // a command the card does not take
    ASSERT_EQ(Request(1, 'J'), kStatusData);
    EXPECT_EQ(ReplyOf(link), (Bytes{'B', 'I', 'O', 'S', 1, 0}));
    EXPECT_EQ(card.Frames().size(), 4u);
}

// A reply that came after its request was cancelled waits in the port; the next request
// drops it before its first frame.
TEST_F(CardLinkTest, SerialReplyLeftInThePortIsDroppedBeforeTheNextRequest) {
    Connect(Transport::Serial);
    card.Faults().delayMs = 500;
    // Cancelled once the card has taken the request (a cancel before that would take back
    // the request's bytes from the port); the card's answer waits for the cancel.
    card.Faults().holdReplies = true;
    bool cancelled = false;
    g_onPump = [&] {
        if (cancelled || card.Frames().empty()) return;
        cancelled = true;
        link.CancelCommunication(0);
        card.Faults().holdReplies = false;
    };
    EXPECT_EQ(Request(1, 'Q'), kStatusFailed);
    g_onPump = nullptr;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return card.SerialRepliesSent() == 1; }, 30000));
    card.Faults().delayMs = 0;
    ASSERT_EQ(Request(1, 'J'), kStatusData);
    EXPECT_EQ(ReplyOf(link), (Bytes{'B', 'I', 'O', 'S', 1, 0}));
}

namespace {

// A handler of the host that fails while a request waits ends neither the request nor its
// hold on the module: the card gets the request whole, the status is the card's, and the
// next request runs at once.
TEST_P(CardLinkOverBoth, AHostHandlerThatFailsWhileARequestWaitsLeavesNothingHeld) {
    Connect(GetParam());
    {
        std::lock_guard lock(g_traceMutex);
        g_trace.clear();
    }
    SetTraceSink(&CollectTrace);
    card.Faults().delayMs = 200;
    card.Faults().holdReplies = true;  // until the handler has run, however late a loaded machine runs it
    int pumps = 0;
    g_onPump = [&] {
        ++pumps;
        card.Faults().holdReplies = false;
        throw std::runtime_error("a paint failed");
    };
    int16_t status = 0;
    const Bytes image(512, 0x5A);
    Bytes request = testsupport::CardArea(0, 512);
    request.insert(request.end(), image.begin(), image.end());
    EXPECT_NO_THROW(status = Request(1, 'f', request));
    EXPECT_EQ(status, kStatusAck);
    EXPECT_EQ(pumps, 1);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), card.WorkingImage().begin()));
    EXPECT_EQ(link.Table().pending, 0);
    EXPECT_FALSE(ModuleState::IsBusy());
    {
        std::lock_guard lock(g_traceMutex);
        EXPECT_NE(std::find_if(g_trace.begin(), g_trace.end(),
                               [](const std::string& line) { return line.find("a paint failed") != std::string::npos; }),
                  g_trace.end());
    }

    g_onPump = nullptr;
    card.Faults().delayMs = 0;
    EXPECT_EQ(Request(1, 'K'), kStatusAck);
}

}  // namespace
