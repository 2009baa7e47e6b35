/*
 * Drives TCommunication links against a simulated sign, through LinkAndSign pairs, for protocol
 * versions 0 to 3. It covers exact frame bytes, the splitting of long payloads, sequences, repeats
 * after a lost frame or acknowledgement, NAKs for bad checks, ignored frames, time-outs and user
 * breaks. Most tests send with WriteBytes followed by SendFrame and read with ReadBytes. They then
 * inspect what the sign saw, delivered and acknowledged. The parameterised suite runs each case
 * once per version, and the tests after it pin one version or the link's raw text, counters,
 * half-duplex flag and copying. Tests that touch process-wide values reset them or compare
 * differences.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "exception_test_support.h"
#include "link_test_support.h"
#include "signsoft/base/qvapp_exception.h"

using testsupport::Bytes;
using testsupport::SignFrame;

namespace {

using Clock = std::chrono::steady_clock;

// Copies the characters as bytes, without a terminating zero.
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The string is sized first so ReadBytes can fill exactly count bytes. The call returns only once
// all have arrived, or it throws.
std::string ReadText(TCommunication& link, int count) {
    std::string s(count, '\0');
    link.ReadBytes(s.data(), count);
    return s;
}

// WriteBytes only collects the payload; SendFrame is what puts it on the line, so a test that
// skips SendFrame sends nothing.
void SendText(TCommunication& link, const std::string& s) {
    link.WriteBytes(s.data(), static_cast<int>(s.size()));
    link.SendFrame();
}

// Replies such as acknowledgements, NAKs and control frames are left out, so the result counts
// every sending and repeat of a data frame.
std::vector<Bytes> DataFramesSeen(const testsupport::SimulatedSign& sign) {
    std::vector<Bytes> payloads;
    for (const auto& f : sign.FramesSeen())
        if (!f.IsReply()) payloads.push_back(f.payload);
    return payloads;
}

// Waits until the sign has received expected acknowledgements and read all the link
// wrote, then checks that no more and no NAK have come.
void ExpectAcksSettleAt(const testsupport::SimulatedSign& sign, int expected) {
    EXPECT_TRUE(WaitUntil([&] { return sign.AcksReceived() >= expected; }));
    EXPECT_TRUE(sign.WaitForLineRead(2000));
    // The >= wait alone would pass with extra acknowledgements; the exact count means something
    // only once the line has been read to its end.
    EXPECT_EQ(sign.AcksReceived(), expected);
    EXPECT_EQ(sign.NaksReceived(), 0);
}

// The parameter is the protocol version, 0 to 3, set by the instantiation below.
class LinkFraming : public ::testing::TestWithParam<int> {
protected:
    int Version() const { return GetParam(); }
};

}  // namespace

// Frames computed outside the project (CRC-16/X-25 and byte sum in Python) for the
// payload "AB", address 1, sequence 0, transaction id 0x12345678.
TEST_P(LinkFraming, FrameBytesOfEachVersion) {
    // Indexed by Version(). Everything the sign received, including the bytes before the frame in
    // version 1, must match one row exactly.
    static const Bytes kExpected[4] = {
        {0x24, 0x44, 0x51, 0x58, 0x3E, 0x0A, 0x00, 0x42, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x42,
         0x39, 0xFF},
        {0xFF, 0xFF, 0xFF,  // version 1 resets the sign's receiver before every frame
         0x24, 0x44, 0x51, 0x58, 0x3E, 0x0A, 0x00, 0x42, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x41, 0x42,
         0x38, 0xFF},
        {0x24, 0x44, 0x51, 0x58, 0x3E, 0x1A, 0x00, 0x42, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x78,
         0x56, 0x34, 0x12, 0x00, 0x00, 0xA8, 0xCE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41,
         0x42, 0xD8, 0x80},
        {0x24, 0x44, 0x51, 0x58, 0x3E, 0x1A, 0x00, 0x42, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x78,
         0x56, 0x34, 0x12, 0x00, 0x00, 0x55, 0x83, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41,
         0x42, 0xD8, 0x80},
    };
    LinkAndSign pair(Version());
    uint32_t nextId = 0x12345678;
    // The transaction id comes from this counter instead of the link's own source, so the frame
    // bytes are fixed. The first frame takes 0x12345678.
    pair.link->SetTransactionIdSource([&nextId] { return nextId++; });
    SendText(*pair.link, "AB");
    EXPECT_EQ(pair.sign->RawReceived(), kExpected[Version()]);
    EXPECT_EQ(pair.sign->Delivered(), std::vector<Bytes>{ToBytes("AB")});
    EXPECT_EQ(pair.sign->AcksSent(), 1);
    // The sequence advances by one once the frame is acknowledged.
    EXPECT_EQ(pair.link->GetSequence(), 1);

    // The second frame of a message carries the next sequence and the "not first" flag.
    SendText(*pair.link, "C");
    // The flags are checked only from version 2 on.
    ASSERT_EQ(pair.sign->FramesSeen().back().sequence, 1);
    if (Version() >= 2) {
        EXPECT_EQ(pair.sign->FramesSeen().back().flags, 0x20);
    }
}

TEST_P(LinkFraming, CommandAndAnswerExchange) {
    LinkAndSign pair(Version());
    // Every payload is answered with '/', the payload's first byte, then two data bytes.
    pair.sign->SetHandler([](const Bytes& payload) {
        return std::vector<Bytes>{{'/', payload[0], 0x01, 0x2A}};
    });
    for (char code : {'A', '9'}) {
        // The state is reset before each command so that each exchange starts alike.
        pair.link->ResetState();
        SendText(*pair.link, std::string(1, code) + "xyz");
        // WaitReply takes the "/" and code prefix, so the next read gets only the two data bytes.
        pair.link->WaitReply(code);
        EXPECT_EQ(ReadText(*pair.link, 2), "\x01\x2A");
        pair.link->WaitReady();
    }
    EXPECT_EQ(pair.sign->Delivered(), (std::vector<Bytes>{ToBytes("Axyz"), ToBytes("9xyz")}));
    // The exchanges must leave the link's time-out at the default.
    EXPECT_EQ(pair.link->GetTimeout(), DefaultTimeout.load());
}

TEST_P(LinkFraming, LongPayloadLeavesInFramesOfAThousandBytes) {
    LinkAndSign pair(Version());
    Bytes data(2500);
    // The value i * 7 is truncated to a byte, so the content varies and a misplaced block shows in
    // the joined result.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    pair.link->WriteBytes(data.data(), static_cast<int>(data.size()));
    pair.link->SendFrame();
    const auto delivered = pair.sign->Delivered();
    // 2,500 bytes leave as 1,000 + 1,000 + 500, in order.
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].size(), 1000u);
    EXPECT_EQ(delivered[1].size(), 1000u);
    EXPECT_EQ(delivered[2].size(), 500u);
    Bytes joined;
    for (const auto& d : delivered) joined.insert(joined.end(), d.begin(), d.end());
    EXPECT_EQ(joined, data);
}

TEST_P(LinkFraming, EmptyPayloadSendsNothing) {
    LinkAndSign pair(Version());
    pair.link->SendFrame();
    ASSERT_TRUE(pair.sign->WaitForLineRead(2000));
    EXPECT_TRUE(pair.sign->RawReceived().empty());
    // With nothing written, no frame goes out and the sequence stays at 0.
    EXPECT_EQ(pair.link->GetSequence(), 0);
}

TEST_P(LinkFraming, LostAcknowledgementMakesARepeatThatIsAcknowledgedButNotDeliveredAgain) {
    // The first acknowledgement is lost on the line; the repeat is acknowledged again.
    LinkAndSign pair(Version());
    // A short time-out makes the repeat come quickly.
    pair.link->SetTimeout(100);
    pair.sign->DropAcks(1);
    SendText(*pair.link, "once");
    EXPECT_EQ(pair.sign->Delivered(), std::vector<Bytes>{ToBytes("once")});
    // The sign sees the original and its repeat but delivers the payload only once.
    EXPECT_EQ(DataFramesSeen(*pair.sign).size(), 2u);
    EXPECT_EQ(pair.sign->AcksSent(), 1);
}

TEST_P(LinkFraming, DroppedFrameIsSentAgain) {
    LinkAndSign pair(Version());
    pair.link->SetTimeout(100);
    // The first frame is lost, so the link times out after 100 ms and sends it again.
    pair.sign->DropIncomingFrames(1);
    SendText(*pair.link, "again");
    EXPECT_EQ(pair.sign->Delivered(), std::vector<Bytes>{ToBytes("again")});
}

TEST_P(LinkFraming, RepeatedFrameFromTheSignIsAcknowledgedTwiceAndDeliveredOnce) {
    LinkAndSign pair(Version());
    // The sign sends its first frame twice, yet the link's reader gets "one" only once.
    pair.sign->RepeatOutgoing(1);
    pair.sign->QueueFrame(ToBytes("one"));
    pair.sign->QueueFrame(ToBytes("two"));
    EXPECT_EQ(ReadText(*pair.link, 6), "onetwo");
    // Versions 0/1 acknowledge with three bare bytes.
    const int expectedAcks = Version() < 2 ? 9 : 3;
    // Three frames arrive (one, its repeat, two), which gives 3 acknowledgements, or 3 × 3 = 9
    // bare bytes in versions 0 and 1.
    ExpectAcksSettleAt(*pair.sign, expectedAcks);
}

TEST_P(LinkFraming, BadCheckIsAnsweredWithNakAndTheResentFrameDelivered) {
    LinkAndSign pair(Version());
    pair.sign->CorruptOutgoing(1);
    pair.sign->QueueFrame(ToBytes("xy"));
    EXPECT_EQ(ReadText(*pair.link, 2), "xy");
    // At least one NAK is needed; more may go out before the resent frame arrives.
    EXPECT_GE(pair.sign->NaksReceived(), 1);
}

TEST_P(LinkFraming, SequenceWrapsInBothDirections) {
    LinkAndSign pair(Version());
    // Each payload carries i in two bytes, low byte first, so a lost, repeated or reordered frame
    // shows as a wrong index.
    constexpr int kFrames = 300;
    for (int i = 0; i < kFrames; ++i) {
        const uint8_t payload[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        pair.link->WriteBytes(payload, 2);
        pair.link->SendFrame();
    }
    const auto delivered = pair.sign->Delivered();
    ASSERT_EQ(delivered.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(delivered[i], (Bytes{uint8_t(i), uint8_t(i >> 8)})) << i;

    for (int i = 0; i < kFrames; ++i) pair.sign->QueueFrame({uint8_t(i), uint8_t(i >> 8)});
    for (int i = 0; i < kFrames; ++i) {
        uint8_t got[2];
        pair.link->ReadBytes(got, 2);
        // Rebuilds the index from its two bytes, low byte first.
        ASSERT_EQ(got[0] | got[1] << 8, i);
    }
}

TEST_P(LinkFraming, OversizeAndUndersizeLengthsAreSkippedWithoutNak) {
    LinkAndSign pair(Version());
    SignFrame frame;
    frame.version = Version();
    frame.transactionId = 77;
    frame.payload = ToBytes("bad");
    // A frame whose length field claims 4,097, one past the largest allowed.
    Bytes line = testsupport::BuildSignFrame(frame, 4097);
    // Filler as long as the oversize length claims, so a receiver that took that length would
    // swallow what follows.
    line.resize(line.size() + 4097, 0x20);
    // A frame whose length field claims only 5, too short for its own header.
    const Bytes shortFrame = testsupport::BuildSignFrame(frame, 5);
    line.insert(line.end(), shortFrame.begin(), shortFrame.end());
    // The largest frame that is taken: length 4,096.
    frame.payload.assign(4096 - (Version() < 2 ? 8 : 24), 'L');
    // The payload is 4,096 − 24 = 4,072 bytes in versions 2 and 3, or 4,096 − 8 = 4,088 in
    // versions 0 and 1, so the frame's length is exactly 4,096.
    const Bytes largest = testsupport::BuildSignFrame(frame);
    line.insert(line.end(), largest.begin(), largest.end());
    pair.sign->SendRaw(line);
    std::string got(frame.payload.size(), '\0');
    pair.link->ReadBytes(got.data(), static_cast<int>(got.size()));
    EXPECT_EQ(got, std::string(frame.payload.size(), 'L'));
    // A NAK would have gone out before the acknowledgement of the good frame.
    EXPECT_TRUE(WaitUntil([&] { return pair.sign->AcksReceived() > 0; }));
    EXPECT_EQ(pair.sign->NaksReceived(), 0);
}

TEST_P(LinkFraming, FramesForAnotherSignAreIgnoredSilently) {
    LinkAndSign pair(Version());
    SignFrame other;
    other.version = Version();
    other.address = 9;
    other.transactionId = 5;
    other.payload = ToBytes("no");
    SignFrame mine = other;
    mine.address = 1;
    mine.transactionId = 6;
    mine.payload = ToBytes("ok");
    Bytes line = testsupport::BuildSignFrame(other);
    const Bytes good = testsupport::BuildSignFrame(mine);
    line.insert(line.end(), good.begin(), good.end());
    pair.sign->SendRaw(line);
    EXPECT_EQ(ReadText(*pair.link, 2), "ok");
    // Only the frame for address 1 is acknowledged: one acknowledgement, or three bare bytes in
    // versions 0 and 1. The frame for address 9 gets none.
    const int expectedAcks = Version() < 2 ? 3 : 1;
    ExpectAcksSettleAt(*pair.sign, expectedAcks);
}

TEST_P(LinkFraming, StalledPeerGivesTheTimeoutCode) {
    LinkAndSign pair(Version());
    pair.sign->SetSilent(true);
    pair.link->SetTimeout(20);
    // One sending is enough to see the failure (versions 0/1 wait a fixed second for ACK).
    pair.link->RepeatCount = 1;
    EXPECT_EQ(QvappCodeOf([&] { SendText(*pair.link, "Q"); }), qeTimeout);
    EXPECT_EQ(QvappCodeOf([&] { ReadText(*pair.link, 1); }), qeTimeout);
}

TEST_P(LinkFraming, BroadcastAwaitsNoAcknowledgement) {
    LinkAndSign pair(Version());
    pair.sign->SetSilent(true);
    // Address 0 is the broadcast, so the send returns without waiting for the silent sign.
    pair.link->Address = 0;
    const auto start = Clock::now();
    SendText(*pair.link, "all");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    // The sequence still advances, though nothing acknowledged the frame.
    EXPECT_EQ(pair.link->GetSequence(), 1);
}

TEST_P(LinkFraming, UserBreakFromAnotherThreadEndsABlockedReadPromptly) {
    LinkAndSign pair(Version());
    pair.sign->SetSilent(true);
    pair.link->SetTimeout(30000);
    // The break comes from another thread 100 ms into a read that would otherwise wait 30 seconds.
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pair.link->UserBreak();
    });
    const auto start = Clock::now();
    EXPECT_EQ(QvappCodeOf([&] { ReadText(*pair.link, 1); }), qeUserBreak);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(10000));  // well before the time-out
    breaker.join();
    // The break stays recorded on the link after the read has ended.
    EXPECT_TRUE(pair.link->IsBreakSeen());
}

TEST_P(LinkFraming, UserBreakEndsASendThatWaitsForItsAcknowledgement) {
    LinkAndSign pair(Version());
    pair.sign->SetSilent(true);
    pair.link->SetTimeout(30000);
    std::thread breaker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pair.link->UserBreak();
    });
    const auto start = Clock::now();
    EXPECT_EQ(QvappCodeOf([&] { SendText(*pair.link, "stop"); }), qeUserBreak);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(10000));  // well before the time-out
    breaker.join();
}

// Names the cases V0 to V3 after their version.
INSTANTIATE_TEST_SUITE_P(Versions, LinkFraming, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

TEST(LinkFramingV3, ClosingFrameGoesOutFiveTimesUnacknowledgedAndIsDeliveredOnce) {
    LinkAndSign pair(3);
    pair.link->SetLastFrame();
    pair.link->RepeatCount = 5;
    const auto start = Clock::now();
    SendText(*pair.link, "z");
    // Five sendings take at least 400 ms, so the link paces them instead of sending them back to
    // back.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(400));
    // No sending is answered: the last may not have reached the sign yet.
    ASSERT_TRUE(pair.sign->WaitForLineRead(2000));
    EXPECT_EQ(DataFramesSeen(*pair.sign).size(), 5u);
    EXPECT_EQ(pair.sign->FramesSeen().front().flags & 0x40, 0x40);
    // Seen five times, delivered once, and acknowledged never.
    EXPECT_EQ(pair.sign->Delivered().size(), 1u);
    EXPECT_EQ(pair.sign->AcksSent(), 0);
}

TEST(LinkFramingV3, ResetOnOpenSendsTheResetControlFrame) {
    // The second argument asks for a reset when the link opens, with no payload sent.
    LinkAndSign pair(3, /*reset=*/true);
    EXPECT_TRUE(WaitUntil([&] { return !pair.sign->FramesSeen().empty(); }));
    const auto seen = pair.sign->FramesSeen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].IsReply());
    // The only frame on the line is a reply-type control frame whose payload is the single byte
    // 0xFF.
    EXPECT_EQ(seen[0].payload, Bytes{0xFF});
}

TEST(LinkFramingV3, SignSpeakingAnOlderProtocolIsRefused) {
    LinkAndSign pair(3);
    // The sign reports version 2 to a version 3 link, so reading its frame fails with
    // qeProtocolUnmatched.
    pair.sign->SetReportedVersion(2);
    pair.sign->QueueFrame(ToBytes("old"));
    EXPECT_EQ(QvappCodeOf([&] { ReadText(*pair.link, 3); }), qeProtocolUnmatched);
}

TEST(LinkFramingV3, PayloadWaitingForItsAckSurvivesAnAckTheLinkSendsMeanwhile) {
    LinkAndSign pair(3);
    pair.link->SetTimeout(200);
    // With its first acknowledgement dropped, the link waits 200 ms and then repeats P1.
    pair.sign->DropAcks(1);
    std::thread peer([&] {
        // While the link waits for the lost acknowledgement, the sign sends a frame of its own.
        ASSERT_TRUE(pair.sign->WaitForDelivered(1, 30000));
        SignFrame frame;
        frame.version = 3;
        frame.transactionId = 99;
        frame.payload = ToBytes("zz");
        pair.sign->SendRaw(testsupport::BuildSignFrame(frame));
    });
    SendText(*pair.link, "P1");
    peer.join();
    const auto seen = DataFramesSeen(*pair.sign);
    ASSERT_EQ(seen.size(), 2u);
    // The repeat after the link acknowledged the sign's frame must still carry P1, and it is not
    // delivered again.
    EXPECT_EQ(seen[1], ToBytes("P1"));
    EXPECT_EQ(pair.sign->Delivered().size(), 1u);
}

TEST(LinkState, OperationsOnAClosedLinkRaiseCode1) {
    // Built over one end of a socket pair but never opened.
    testsupport::TSocketComms link(testsupport::MakeSocketPair().first);
    uint8_t b = 0;
    EXPECT_EQ(QvappCodeOf([&] { link.WriteBytes(&b, 1); }), qePortMustBeOpened);
    EXPECT_EQ(QvappCodeOf([&] { link.ReadBytes(&b, 1); }), qePortMustBeOpened);
    EXPECT_EQ(QvappCodeOf([&] { link.WriteByte(b); }), qePortMustBeOpened);
}

TEST(LinkState, OpeningALinkOfVersionThreeOrBelowMakesTheLineHalfDuplex) {
    for (int version : {0, 1, 2, 3}) {
        // The flag is process-wide, so each version starts from false to show that its own open
        // sets it.
        HalfDuplex = false;
        LinkAndSign pair(version);
        EXPECT_TRUE(HalfDuplex.load()) << version;
    }
    // Cleared again so later tests do not start half duplex.
    HalfDuplex = false;
}

TEST(LinkFramingV01, ReceiverFollowsTheSequenceByte) {
    for (int version : {0, 1}) {
        LinkAndSign pair(version);
        auto frame = [&](uint8_t sequence, const std::string& text) {
            SignFrame f;
            f.version = version;
            f.sequence = sequence;
            f.payload = ToBytes(text);
            return testsupport::BuildSignFrame(f);
        };
        // 10 starts the tracking; 12 jumps ahead and is ignored without ACK; 10 again is a
        // repeat, acknowledged and dropped; 11 is the next frame.
        Bytes line;
        for (const auto& part : {frame(10, "a"), frame(12, "x"), frame(10, "a"), frame(11, "b")})
            line.insert(line.end(), part.begin(), part.end());
        pair.sign->SendRaw(line);
        EXPECT_EQ(ReadText(*pair.link, 2), "ab") << version;
        // Frames 10, the repeated 10 and 11 are acknowledged: 3 × 3 = 9 bare bytes. Frame 12 gets
        // none.
        EXPECT_TRUE(WaitUntil([&] { return pair.sign->AcksReceived() >= 9; }));
        EXPECT_TRUE(pair.sign->WaitForLineRead(2000));
        EXPECT_EQ(pair.sign->AcksReceived(), 9) << version;
    }
}

TEST(LinkFramingCounters, FrameStartsAndBadFramesAreCounted) {
    LinkAndSign pair(2);
    const uint32_t frames = RxFrameCount, bad = RxBadCount;
    pair.sign->CorruptOutgoing(1);
    pair.sign->QueueFrame(ToBytes("c"));
    EXPECT_EQ(ReadText(*pair.link, 1), "c");
    // The counters are process-wide, so only the change is checked. The corrupted frame and its
    // resend make 2 frame starts, of which 1 is bad.
    EXPECT_EQ(RxFrameCount - frames, 2u);
    EXPECT_EQ(RxBadCount - bad, 1u);
}

TEST(LinkRawText, RawStringsAndLines) {
    LinkAndSign pair(3);
    pair.link->SendLine("ATDT123");
    EXPECT_TRUE(WaitUntil([&] { return pair.sign->RawReceived().size() >= 8; }));
    // SendLine adds a carriage return: 7 characters plus one, 8 bytes.
    EXPECT_EQ(pair.sign->RawReceived(), ToBytes("ATDT123\r"));
    pair.sign->SendRaw(ToBytes("\nCON\x01NECT 9600\rOK\r"));
    // The leading line feed and the 0x01 byte are dropped, and lines end at carriage returns.
    EXPECT_EQ(pair.link->ReadLine(), "CONNECT 9600");
    EXPECT_EQ(pair.link->ReadLine(), "OK");
}

TEST(LinkReplies, WrongAnswerPrefixIsATimeout) {
    for (int version : {0, 2, 3}) {
        LinkAndSign pair(version);
        pair.sign->SetHandler([](const Bytes&) { return std::vector<Bytes>{ToBytes("/B")}; });
        SendText(*pair.link, "A");
        // An answer with the wrong code after '/' is not taken, so the wait ends as a time-out.
        EXPECT_EQ(QvappCodeOf([&] { pair.link->WaitReply('A'); }), qeTimeout) << version;
    }
}

TEST(LinkOverPseudoTerminal, SameExchangesAsOverASocket) {
    for (int version : {0, 1, 2, 3}) {
        LinkAndSign pair(version, false, /*pseudoTerminal=*/true);
        // The answer follows the last frame of the command.
        pair.sign->SetHandler([](const Bytes& payload) {
            // The 1,500 bytes leave as 1,000 + 500. Only the shorter, last frame is answered, so
            // WaitReply waits until the whole command has arrived.
            return payload.size() < 1000 ? std::vector<Bytes>{{'/', 'D', 0x07}} : std::vector<Bytes>{};
        });
        pair.link->ResetState();
        Bytes data(1500, 0xFF);  // control byte values inside the payload
        data[0] = 'D';
        pair.link->WriteBytes(data.data(), static_cast<int>(data.size()));
        pair.link->SendFrame();
        pair.link->WaitReply('D');
        EXPECT_EQ(ReadText(*pair.link, 1), "\x07") << version;
        pair.link->WaitReady();
        const auto delivered = pair.sign->Delivered();
        // The 0xFF bytes inside the payload must not break the framing: two frames, 1,500 bytes in
        // all.
        ASSERT_EQ(delivered.size(), 2u) << version;
        EXPECT_EQ(delivered[0].size() + delivered[1].size(), 1500u);
    }
}

TEST(LinkRepeatCount, FrameGoesOutNTimesAndTheLastSendingMustBeAcknowledged) {
    {
        LinkAndSign pair(2);
        // With RepeatCount 5 every frame goes out five times; the sign delivers it once and the
        // sequence advances once.
        pair.link->RepeatCount = 5;
        SendText(*pair.link, "five");
        EXPECT_EQ(DataFramesSeen(*pair.sign).size(), 5u);
        EXPECT_EQ(pair.sign->Delivered().size(), 1u);
        EXPECT_EQ(pair.link->GetSequence(), 1);
    }
    {
        LinkAndSign pair(2);
        pair.link->RepeatCount = 5;
        // Time for the acknowledgements a loaded machine delivers late: a late one would be
        // taken as the next sending's.
        pair.link->SetTimeout(500);
        pair.sign->DropAcks(1, 4);  // the first four sendings are acknowledged, the last is not
        EXPECT_EQ(QvappCodeOf([&] { SendText(*pair.link, "five"); }), qeTimeout);
        // Sendings may still be on their way when the time-out is thrown, so the count is awaited
        // first.
        EXPECT_TRUE(WaitUntil([&] { return DataFramesSeen(*pair.sign).size() >= 5; }));
        EXPECT_EQ(DataFramesSeen(*pair.sign).size(), 5u);
        // A failed send leaves the sequence unchanged.
        EXPECT_EQ(pair.link->GetSequence(), 0);
    }
}

TEST(LinkNoise, GarbageAndFalseFrameStartsDoNotHideTheNextGoodFrame) {
    for (int version : {0, 1, 2, 3}) {
        LinkAndSign pair(version);
        pair.link->SetTimeout(3000);
        // The sign repeats an unacknowledged frame after 50 ms, which fills any false start that
        // swallows bytes.
        pair.sign->SetAckTimeoutMs(50);
        std::mt19937 random(version + 1);
        Bytes noise;
        for (int i = 0; i < 3000; ++i) {
            // About one position in 50 gets a false frame start before its random byte.
            if (random() % 50 == 0) {
                // A false frame start, short or beyond the largest frame. (A false start of
                // a long but allowed length swallows what follows until that length is in;
                // the sign's own repeats then fill it.)
                const char* preamble = "$DQX>";
                static const uint8_t kHighBytes[] = {0x00, 0x10, 0x11, 0xFF};
                noise.insert(noise.end(), preamble, preamble + 5);
                noise.push_back(static_cast<uint8_t>(random()));
                noise.push_back(kHighBytes[random() % 4]);
            }
            noise.push_back(static_cast<uint8_t>(random()));
        }
        pair.sign->SendRaw(noise);
        pair.sign->QueueFrame(ToBytes("good"));
        // After 3,000 or more bytes of noise, the good frame must still be read whole.
        EXPECT_EQ(ReadText(*pair.link, 4), "good") << version;
    }
}

TEST(LinkState, AssignedCopySharesTheTransportAndKeepsTheSettings) {
    LinkAndSign pair(2);
    pair.link->Address = 7;
    pair.link->Group = 3;
    pair.link->SetTimeout(250);
    testsupport::TSocketComms copy(-1);
    // The copy made with -1 has no transport of its own; Assign shares the link's transport and
    // copies its address, group, time-out and protocol version.
    copy.Assign(*pair.link);
    EXPECT_TRUE(copy.IsShared());
    EXPECT_TRUE(copy.IsOpen());
    EXPECT_EQ(copy.Address, 7);
    EXPECT_EQ(copy.Group, 3);
    EXPECT_EQ(copy.GetTimeout(), 250);
    EXPECT_EQ(copy.GetProtocolVersionOfLink(), 2);
}
