/*
 * Checks the exact bytes the frame builders produce, then runs one table of reply streams through
 * both the serial and the TCP reply accumulator and compares the status each reports. The serial
 * test feeds every read and keeps the status of the last one. The TCP test appends each read and
 * stops at the first status that is not "incomplete". Separate tests cover overflow, the dropping
 * of parsed frames, and frames sent from an address that is not the expected one.
 */
#include "cardcontrol/link/card_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cardcontrol/link/card_status.h"
#include "cardcontrol/link/tcp_reply_accumulator.h"

using namespace cardcontrol;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Every table reply comes from address 1, and the TCP accumulator takes any address at creation.
Bytes Reply(uint8_t type, const Bytes& data) { return CardFrame::Build(1, type, data); }

// XOR with 0xFF changes every bit of the sum byte, so the result can never equal the correct sum.
Bytes WithBadSum(Bytes frame) {
    frame.back() ^= 0xFF;
    return frame;
}

}  // namespace

TEST(CardFrame, ExactBytes) {
    // The sum byte here is 0x01 + 0x00 + 0x00 + 0x4B ('K') = 0x4C.
    EXPECT_EQ(CardFrame::Build(1, 'K', {}), (Bytes{0x51, 0x5A, 0x4C, 0x01, 0x00, 0x00, 0x4B, 0x4C}));
    // Length big-endian; the sum covers address, length, command and data, not the magic.
    Bytes data(0x0103, 0x01);
    Bytes frame = CardFrame::Build(0x7F, 'f', data);
    ASSERT_EQ(frame.size(), 0x0103u + 8);
    EXPECT_EQ(frame[3], 0x7F);
    EXPECT_EQ(frame[4], 0x01);
    EXPECT_EQ(frame[5], 0x03);
    EXPECT_EQ(frame[6], 'f');
    // This is 0x7F + 0x01 + 0x03 + 0x66 + 259 one-bytes = 492, and the cast keeps its low byte,
    // 0xEC.
    EXPECT_EQ(frame.back(), static_cast<uint8_t>(0x7F + 0x01 + 0x03 + 'f' + 0x0103));
    // Unlike a CardFrame, the length 3 sits little-endian in bytes 4 and 5. The sum covers only
    // the data: 1 + 2 + 0xFF = 258, whose low byte is 0x02.
    EXPECT_EQ(DataHubFrame::Build({1, 2, 0xFF}),
              (Bytes{'Q', 'D', 'F', 0, 3, 0, 1, 2, 0xFF, 0x02}));
}

// One table of reply streams, cut into reads, for the serial and the TCP accumulator.
// Expected: the status after the last read; the serial side knows no data hub frames.
struct ParserCase {
    const char* name;
    std::vector<Bytes> reads;
    int serial;
    int tcp;
    Bytes expectedReply;  // when the status is 1
};

class ReplyParser : public ::testing::TestWithParam<ParserCase> {};

TEST_P(ReplyParser, SerialAccumulator) {
    const ParserCase& c = GetParam();
    auto acc = std::make_unique<SerialReplyAccumulator>();
    Bytes reply(kFrameBufferSize);
    uint16_t length = 0;
    int status = kStatusFailed;
    // Each read overwrites status, so only the result of the final read is checked.
    for (const Bytes& read : c.reads) status = acc->Accumulate(read.data(), read.size(), reply.data(), length);
    EXPECT_EQ(status, c.serial);
    if (status == kStatusData) {
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + length), c.expectedReply);
    }
}

TEST_P(ReplyParser, TcpAccumulator) {
    const ParserCase& c = GetParam();
    auto acc = std::make_unique<TcpReplyAccumulator>();
    Bytes reply(kTcpReplyBufferSize);
    size_t count = 0;
    int status = kStatusIncomplete;
    for (const Bytes& read : c.reads) {
        acc->Append(read.data(), read.size());
        status = acc->FindReplyFrame(reply.data(), count);
        // A parsed frame is dropped from the buffer, so calling again after a result would only
        // report -3 on what is left.
        if (status != kStatusIncomplete) break;
    }
    EXPECT_EQ(status, c.tcp);
    if (status == kStatusData) {
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + count), c.expectedReply);
    }
}

namespace {

const Bytes kData = Text("payload");
const Bytes kE = Reply('E', kData);
const Bytes kHub = DataHubFrame::Build(kData);
// An 'E' reply whose data hold the other magic.
const Bytes kDataWithQdf = Text("xxQDF\x05\x00yy");
// The card frame's magic starts before the "QDF" inside its data, and the first magic wins, so the
// data is returned and no data hub frame is taken.
const Bytes kEWithQdf = Reply('E', kDataWithQdf);

Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

// "GarbageBefore" holds a lone "QZ" that must be passed over. With a length of 0xFFFF in the
// "LongerThanBuffer" cases, TCP rejects the frame at once with -1, while the serial side waits
// (-3) or finds no frame (-4).
std::vector<ParserCase> Cases() {
    return {
        {"Data", {kE}, 1, 1, kData},
        {"Ack", {Reply('C', {})}, 0, 0, {}},
        {"Rejected", {Reply('R', {})}, 2, 2, {}},
        {"OtherType", {Reply('X', {})}, 3, 3, {}},
        {"ErrorTypeE", {Reply('e', {})}, 3, -2, {}},
        {"GarbageBefore", {Concat({Text("\x01zz?QZ"), kE})}, 1, 1, kData},
        {"SplitOverReads", {Slice(kE, 0, 2), Slice(kE, 2, 5), Slice(kE, 5, 9), Slice(kE, 9, kE.size())}, 1, 1, kData},
        {"GarbageThenSplit", {Text("noise"), Slice(kE, 0, 4), Slice(kE, 4, kE.size())}, 1, 1, kData},
        {"OnlyGarbage", {Text("no frame here")}, -4, -3, {}},
        {"TooShort", {Text("QZ")}, -3, -3, {}},
        {"Truncated", {Slice(kE, 0, kE.size() - 1)}, -3, -3, {}},
        {"BadSum", {WithBadSum(kE)}, -5, -1, {}},
        {"DataHoldsDataHubMagic", {kEWithQdf}, 1, 1, kDataWithQdf},
        {"DataHubWhole", {kHub}, -4, 1, kHub},
        {"DataHubSplitWaitsForTheRest", {Slice(kHub, 0, 5), Slice(kHub, 5, 8), Slice(kHub, 8, kHub.size())},
         -4, 1, kHub},
        {"DataHubBadSum", {WithBadSum(kHub)}, -4, -1, {}},
        {"DataHubAfterGarbage", {Concat({Text("zz"), kHub})}, -4, 1, kHub},
        {"CardFrameLongerThanBuffer", {Bytes{'Q', 'Z', 'L', 1, 0xFF, 0xFF, 'E', 0}}, -3, -1, {}},
        {"DataHubLongerThanBuffer", {Bytes{'Q', 'D', 'F', 0, 0xFF, 0xFF, 0}}, -4, -1, {}},
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Cases, ReplyParser, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerialReplyAccumulator, OverflowAndMissingInput) {
    auto acc = std::make_unique<SerialReplyAccumulator>();
    Bytes reply(kFrameBufferSize);
    uint16_t length = 0;
    // Both a null pointer and a zero count fail without touching the buffer.
    EXPECT_EQ(acc->Accumulate(nullptr, 3, reply.data(), length), kStatusFailed);
    EXPECT_EQ(acc->Accumulate(kE.data(), 0, reply.data(), length), kStatusFailed);
    Bytes noise(kFrameBufferSize - 2, 'x');
    // Bytes without a magic still stay in the buffer, as the fill check below shows.
    EXPECT_EQ(acc->Accumulate(noise.data(), noise.size(), reply.data(), length), kStatusNoFrame);
    // Three more bytes do not fit: nothing is appended.
    EXPECT_EQ(acc->Accumulate(noise.data(), 3, reply.data(), length), kStatusOverflowOrError);
    EXPECT_EQ(acc->Fill(), noise.size());
}

TEST(TcpReplyAccumulator, ParsedFrameIsDroppedWithWhatCameBefore) {
    TcpReplyAccumulator acc;
    Bytes stream = Concat({Text("junk"), kE, Reply('C', {})});
    acc.Append(stream.data(), stream.size());
    Bytes reply(kTcpReplyBufferSize);
    size_t count = 0;
    EXPECT_EQ(acc.FindReplyFrame(reply.data(), count), kStatusData);
    // After the first call, the 4 junk bytes and the 'E' frame are gone, leaving only the 8-byte
    // 'C' frame.
    EXPECT_EQ(acc.Fill(), 8u);
    EXPECT_EQ(acc.FindReplyFrame(reply.data(), count), kStatusAck);
    EXPECT_EQ(acc.Fill(), 0u);
    // Bytes that would fill the buffer drop what was gathered first.
    Bytes big(kTcpReplyBufferSize - 4, 'z');
    acc.Append(big.data(), big.size());
    // The 10236 'z' bytes plus the 15 bytes of kE would reach 10240, so the 'z' bytes are dropped
    // first.
    acc.Append(kE.data(), kE.size());
    EXPECT_EQ(acc.Fill(), kE.size());
    EXPECT_EQ(acc.FindReplyFrame(reply.data(), count), kStatusData);
}

// A whole frame from another address is not the reply: the accumulator looks past it.
TEST(SerialReplyAccumulator, FrameOfAnotherAddressIsNotTheReply) {
    auto acc = std::make_unique<SerialReplyAccumulator>();
    acc->ExpectAddress(1);
    Bytes reply(kFrameBufferSize);
    uint16_t length = 0;
    const Bytes other = CardFrame::Build(2, 'E', Text("other"));
    // The whole frame from address 2 is passed over, and nothing else is buffered.
    EXPECT_EQ(acc->Accumulate(other.data(), other.size(), reply.data(), length), kStatusNoFrame);
    // The first 3 bytes are only the magic, so the frame is not yet whole.
    EXPECT_EQ(acc->Accumulate(kE.data(), 3, reply.data(), length), kStatusIncomplete);
    EXPECT_EQ(acc->Accumulate(kE.data() + 3, kE.size() - 3, reply.data(), length), kStatusData);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + length), kData);

    acc->Clear();
    acc->ExpectAddress(2);
    // Now kE, from address 1, is the frame that gets passed over.
    EXPECT_EQ(acc->Accumulate(kE.data(), kE.size(), reply.data(), length), kStatusNoFrame);
    EXPECT_EQ(acc->Accumulate(other.data(), other.size(), reply.data(), length), kStatusData);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + length), Text("other"));
}
