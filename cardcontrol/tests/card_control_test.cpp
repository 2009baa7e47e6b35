/*
 * Tests CardControl's card requests end to end against a card object reached over a serial line or
 * TCP, checking the exact request frame each method sends, the status it returns, and what it
 * writes into the caller's buffers, counts and records. Fixtures reset ModuleState before and
 * after each test, connect over the chosen transport and clear the card's logs, so every frame
 * count a test asserts covers only its own requests. Parameterized suites run each case over both
 * transports, and the card's fault knobs drive the failure paths. The busy flag and protocol
 * version are module-wide, so tests check that failed or finished requests leave both as they
 * should be.
 */
#include "cardcontrol/card_control.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <stdexcept>

#include "cardcontrol/link/card_status.h"
#include "cardcontrol/link/module_state.h"
#include "cardcontrol/link/trace.h"
#include "cardcontrol/params/param_codec.h"
#include "cardcontrol/params/records.h"
#include "cardcontrol/link/ui_pump.h"
#include "platform/core/tests/temp_dir.h"
#include "testsupport/simulated_card.h"

using namespace cardcontrol;
using Bytes = std::vector<uint8_t>;
using Image = testsupport::SimulatedCard::Image;

namespace {

// Which link Connect opens; every parameterized suite runs each of its cases once per value.
enum class Transport { Serial, Tcp };

// Names a test of a (case, transport) parameter: the case's name, then the transport.
const auto CaseAndTransportName = [](const auto& info) {
    // Builds names such as "EraseFlashAllSerial"; GoogleTest rejects duplicate or non-identifier
    // names, so each case name in a table must stay unique and made of letters and digits only.
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == Transport::Serial ? "Serial" : "Tcp");
};

// CardControl's methods take buffers, counts and records as integer addresses, so every pointer
// goes through this cast; tests write a null pointer as a plain 0.
template <class T>
intptr_t P(T* p) {
    return reinterpret_cast<intptr_t>(p);
}

// The request frame the card should see for command and data, addressed to card 1.
Bytes Frame(char command, const Bytes& data = {}) {
    // Every request in these tests addresses card 1, matching the first argument the calls pass;
    // without data the frame carries only the command.
    return testsupport::SimulatedCard::BuildFrame(1, static_cast<uint8_t>(command), data);
}

// Takes the first part by value and appends in place; the tests use it to put an area header ahead
// of its payload.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The fixed seed makes each image the same in every run, so a failure repeats; each byte keeps the
// low eight bits of the generator's output.
Image RandomImage(unsigned seed) {
    Image image;
    std::mt19937 random(seed);
    for (auto& b : image) b = static_cast<uint8_t>(random());
    // The test that sets byte 129 to 'X' gets kStatusOtherReply, so these two bytes must stay as
    // written for a parameter block read to succeed.
    image[128] = 'R';
    image[129] = 'T';
    image[234] = 4;
    image[235] = 2;
    image[236] = 0;
    image[237] = 0;
    return image;
}

// Comparing records through their packed bytes compares only the fields the codec stores; version
// 4.2.0 matches the images RandomImage builds.
Bytes Packed(const cardparams::SystemConfigureParam& record) {
    Bytes block(cardparams::kRawParamBlockSize);
    cardparams::PackRawParamBlock(block.data(), &record, {4, 2, 0});
    return block;
}

// The tests split this image after its first 224 bytes: those go to the area at 1024 and the rest
// to the area at 3072.
Bytes PackedPro(const cardparams::SystemConfigureParamPro& record, cardparams::ProtocolVersion version) {
    Bytes image(cardparams::kProParamImageSize);
    cardparams::PackSystemConfigureParamPro(image.data(), &record, version);
    return image;
}

// Owns one card and one control per test; CardControlOverBoth and the parameterized suites build
// on it.
class CardControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting first drops any busy flag, protocol version or timeout a previous test left;
        // the one-unit timeout keeps waits on unanswered requests short.
        ModuleState::Reset();
        ModuleState::SetSerialCmdTimeout(1);
    }
    // Reset again so a test that fails midway, possibly with the busy flag taken, cannot affect
    // the next one.
    void TearDown() override { ModuleState::Reset(); }

    // A failed ASSERT here ends only this helper, not the calling test, which then goes on without
    // a link.
    void Connect(Transport transport) {
        if (transport == Transport::Serial) {
            // The card opens its serial side at 115200 and returns the device path; StartComDevice
            // answers 1 when the port opened.
            ASSERT_EQ(control.Link().StartComDevice(card.StartSerial(115200), 115200), 1);
        } else {
            const char host[] = "127.0.0.1";
            // The host string goes in as an address and the card's TCP port is narrowed to the
            // int16_t the method takes; 1 means connected.
            ASSERT_EQ(control.SetIPAddress(P(host), static_cast<int16_t>(card.StartTcp())), 1);
        }
        // Frames or bytes exchanged while connecting must not count, since tests assert exact
        // frame counts and empty logs.
        card.ClearLogs();
    }

    // The card is declared before the control, so members destroy in reverse order and the control
    // closes its channel before the card goes away.
    testsupport::SimulatedCard card;
    CardControl control;
};

// For tests that need a link but no case table: SetUp already connects over the transport
// parameter.
class CardControlOverBoth : public CardControlTest, public ::testing::WithParamInterface<Transport> {
protected:
    void SetUp() override {
        // The base SetUp runs first so the module is reset before the link opens.
        CardControlTest::SetUp();
        Connect(GetParam());
    }
};

// ---- requests without reply data -------------------------------------------------------

struct WriteCase {
    // Used as the test-name prefix by CaseAndTransportName.
    const char* name;
    // Performs the request and returns its status.
    std::function<int16_t(CardControl&)> call;
    // The status the call must return.
    int16_t status;
    // The exact frame the card must receive, built with Frame.
    Bytes frame;
};

// Source bytes for every write case; most cases send fewer than all eight, so the frame shows that
// only the given count went out.
const uint8_t kData[] = {1, 2, 3, 4, 5, 6, 7, 8};

// Each case sends one request and expects one exact frame and status.
std::vector<WriteCase> WriteCases() {
    // Static so the address a lambda captures stays valid after this function returns; byte i
    // holds i*7 truncated to eight bits, so Data[100] is 700 mod 256, that is 188.
    static cardparams::SystemConfigureParamExtend extend;
    for (int i = 0; i < cardparams::kConfigImageSize; ++i) extend.Data[i] = static_cast<uint8_t>(i * 7);
    // Area requests start with three header bytes: the start in the high 12 bits and the length
    // minus one in the low 12, so start 234 and length 4 give 0x0E 0xA0 0x03, and 16/2 give 0x01
    // 0x00 0x01. WriteFlashPage sends the low 24 bits of its address most significant first:
    // 0x7F000102 becomes 00 01 02. SetupWizard sends the low byte of each argument, -1 as 0xFF.
    // SendCommand uses the command's low byte, 0x4142 becoming 'B', and returns 1 where the other
    // writes return 0. The 99 passed to SetSystemConfigureExtend appears nowhere in its frame.
    return {
        {"EraseFlashAll", [](CardControl& c) { return c.EraseFlashAll(1); }, 0, Frame('K')},
        {"SaveSystemConfigureParam", [](CardControl& c) { return c.SaveSystemConfigureParam(1); }, 0, Frame('B')},
        {"HardwareReset", [](CardControl& c) { return c.HardwareReset(1); }, 0, Frame('a')},
        {"SaveToScanningBoard", [](CardControl& c) { return c.SaveToScanningBoard(1); }, 0, Frame('b')},
        {"RefreshBIOS", [](CardControl& c) { return c.RefreshBIOS(1, P(kData), 5); }, 0, Frame('I', {1, 2, 3, 4, 5})},
        {"SetGammaCorrection", [](CardControl& c) { return c.SetGammaCorrection(1, P(kData), 4); }, 0,
         Frame('W', {1, 2, 3, 4})},
        {"SetSystemConfigureParam", [](CardControl& c) { return c.SetSystemConfigureParam(1, P(kData), 3); }, 0,
         Frame('A', {1, 2, 3})},
        {"WriteFlashPage", [](CardControl& c) { return c.WriteFlashPage(1, 0x123456, P(kData), 2); }, 0,
         Frame('L', {0x12, 0x34, 0x56, 1, 2})},
        {"WriteFlashPageHighBitsDropped", [](CardControl& c) { return c.WriteFlashPage(1, 0x7F000102, P(kData), 1); },
         0, Frame('L', {0x00, 0x01, 0x02, 1})},
        {"SetupWizard", [](CardControl& c) { return c.SetupWizard(1, 0x1234, -1, 7); }, 0,
         Frame('[', {0x34, 0xFF, 0x07})},
        {"SendCommandAck", [](CardControl& c) { return c.SendCommand(1, 0x4142, P(kData), 0); }, 1, Frame('B')},
        {"SendCommandWithData", [](CardControl& c) { return c.SendCommand(1, 'W', P(kData), 2); }, 1,
         Frame('W', {1, 2})},
        {"SetSystemConfigureParamExtra", [](CardControl& c) { return c.SetSystemConfigureParamExtra(1, 234, 4, P(kData)); },
         0, Frame('f', {0x0E, 0xA0, 0x03, 1, 2, 3, 4})},
        {"SetSystemConfigureExtend", [](CardControl& c) { return c.SetSystemConfigureExtend(1, 16, 2, P(kData), 99); },
         0, Frame('f', {0x01, 0x00, 0x01, 1, 2})},
        {"SetSystemConfigureExtendEx", [](CardControl& c) { return c.SetSystemConfigureExtendEx(1, 100, 3, P(&extend)); },
         0, Frame('f', Concat(testsupport::CardArea(100, 3), {extend.Data[100], extend.Data[101], extend.Data[102]}))},
    };
}

// Each parameter pairs one write case with one transport.
class Writes : public CardControlTest, public ::testing::WithParamInterface<std::tuple<WriteCase, Transport>> {};

TEST_P(Writes, SendTheFrameAndReturnTheStatus) {
    // The test connects itself because the transport sits inside the tuple rather than being the
    // whole parameter.
    const auto& [c, transport] = GetParam();
    Connect(transport);
    // The status must match, exactly one frame must reach the card, and the busy flag must be free
    // once the call returns.
    EXPECT_EQ(c.call(control), c.status);
    ASSERT_EQ(card.Frames().size(), 1u);
    EXPECT_EQ(card.Frames()[0], c.frame);
    EXPECT_FALSE(ModuleState::IsBusy());
}

// Combine yields every case with every transport, so each write case runs twice.
INSTANTIATE_TEST_SUITE_P(Cases, Writes,
                         ::testing::Combine(::testing::ValuesIn(WriteCases()),
                                            ::testing::Values(Transport::Serial, Transport::Tcp)),
                         CaseAndTransportName);

// A write of the whole 4,096-byte area must overwrite the card's working image byte for byte.
TEST_P(CardControlOverBoth, AreaWritesReachTheWorkingImage) {
    Bytes data(4096);
    // iota into eight-bit values wraps every 256, so byte 300 holds 44.
    std::iota(data.begin(), data.end(), 0);
    ASSERT_EQ(control.SetSystemConfigureParamExtra(1, 0, 4096, P(data.data())), kStatusAck);
    // Start 0 and length 4096 encode as 0x00 0x0F 0xFF: start 0 in the high 12 bits, 4095 in the
    // low 12.
    EXPECT_EQ(card.Frames()[0], Frame('f', Concat({0x00, 0x0F, 0xFF}, data)));
    const Image working = card.WorkingImage();
    EXPECT_EQ(Bytes(working.begin(), working.end()), data);
}

// ---- requests with reply data ----------------------------------------------------------

TEST_P(CardControlOverBoth, RepliesGoToTheCallersBufferAndCount) {
    // Stored and working images come from different seeds, so a read served from the wrong one
    // shows up as a mismatch.
    Image image = RandomImage(3);
    card.SetStoredImage(image);
    card.SetWorkingImage(RandomImage(4));

    // frame is the exact request expected, reply the exact bytes the caller must receive.
    struct Read {
        const char* name;
        std::function<int16_t(CardControl&, intptr_t, intptr_t)> call;
        Bytes frame;
        Bytes reply;
    };
    // Copied before the table so the expected replies are fixed values and not affected by later
    // requests.
    const Image working = card.WorkingImage();
    const std::string firmware = card.FirmwareVersion();
    // The replies expected: ReadFlashPage of address -1 sends FF FF FF and gets 256 bytes of 0xFF;
    // gamma is working bytes 1536 to 2047; the 'D' and 'g' reads come from the stored image, the
    // 'd' and 'h' reads from the working one. The area reads use the same three-byte header as the
    // writes.
    const std::vector<Read> reads = {
        {"ReadBIOS", [](CardControl& c, intptr_t b, intptr_t n) { return c.ReadBIOS(1, b, n); }, Frame('J'),
         {'B', 'I', 'O', 'S', 1, 0}},
        {"ReadFirmwareVersion", [](CardControl& c, intptr_t b, intptr_t n) { return c.ReadFirmwareVersion(1, b, n); },
         Frame('Q'), Bytes(firmware.begin(), firmware.end())},
        {"ReadFlashPage", [](CardControl& c, intptr_t b, intptr_t n) { return c.ReadFlashPage(1, -1, b, n); },
         Frame('M', {0xFF, 0xFF, 0xFF}), Bytes(256, 0xFF)},
        {"ReadGammaCorrection", [](CardControl& c, intptr_t b, intptr_t n) { return c.ReadGammaCorrection(1, b, n); },
         Frame('X'), Bytes(working.begin() + 1536, working.begin() + 2048)},
        {"ReadSystemConfigureParam",
         [](CardControl& c, intptr_t b, intptr_t n) { return c.ReadSystemConfigureParam(1, b, n); }, Frame('D'),
         Bytes(image.begin(), image.begin() + 1024)},
        {"ReadMemSystemConfigureParam",
         [](CardControl& c, intptr_t b, intptr_t n) { return c.ReadMemSystemConfigureParam(1, b, n); }, Frame('d'),
         Bytes(working.begin(), working.begin() + 1024)},
        {"ReadSystemConfigureParamExtra",
         [](CardControl& c, intptr_t b, intptr_t n) { return c.ReadSystemConfigureParamExtra(1, 0, 4096, b, n); },
         Frame('g', {0x00, 0x0F, 0xFF}), Bytes(image.begin(), image.end())},
        {"ReadMemSystemConfigParamExtra",
         [](CardControl& c, intptr_t b, intptr_t n) { return c.ReadMemSystemConfigParamExtra(1, 300, 17, b, n); },
         Frame('h', testsupport::CardArea(300, 17)), Bytes(working.begin() + 300, working.begin() + 317)},
        {"ReadMemSystemConfigureExtend",
         [](CardControl& c, intptr_t b, intptr_t n) { return c.ReadMemSystemConfigureExtend(1, 4095, 1, b, n); },
         Frame('h', testsupport::CardArea(4095, 1)), Bytes{working[4095]}},
        {"ReadSystemConfigureExtend",
         [](CardControl& c, intptr_t b, intptr_t n) { return c.ReadSystemConfigureExtend(1, 1024, 256, b, n); },
         Frame('g', testsupport::CardArea(1024, 256)), Bytes(image.begin() + 1024, image.begin() + 1280)},
    };
    // Each read runs twice: once with a count pointer and once without one.
    for (const Read& read : reads) {
        SCOPED_TRACE(read.name);
        card.ClearLogs();
        // Sixteen spare bytes of 0xA5 after the frame buffer's size put the byte just after the
        // longest reply inside the vector, so a write one past the reply is caught.
        Bytes buffer(kFrameBufferSize + 16, 0xA5);
        uint16_t count = 0;
        // kStatusData marks a reply with data; the count must then equal the reply's length.
        ASSERT_EQ(read.call(control, P(buffer.data()), P(&count)), kStatusData);
        ASSERT_EQ(card.Frames().size(), 1u);
        EXPECT_EQ(card.Frames()[0], read.frame);
        EXPECT_EQ(count, read.reply.size());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(read.reply.size())), read.reply);
        // Nothing beyond the reply is touched.
        EXPECT_EQ(buffer[read.reply.size()], 0xA5);
        // Without a count pointer the reply still arrives.
        Bytes again(kFrameBufferSize, 0);
        // A count address of 0 must be skipped, not written, while the buffer is still filled.
        ASSERT_EQ(read.call(control, P(again.data()), 0), kStatusData);
        EXPECT_EQ(Bytes(again.begin(), again.begin() + static_cast<long>(read.reply.size())), read.reply);
    }
}

// With byte 129 changed the block lacks the marker, and every path that reads the block stops with
// kStatusOtherReply.
TEST_P(CardControlOverBoth, ParamBlockWithoutMarkerGivesThreeAndCopiesNothing) {
    Image image = RandomImage(5);
    image[129] = 'X';
    card.SetStoredImage(image);
    Bytes buffer(kFrameBufferSize, 0x5A);
    // 77 is a sentinel: the count must not be written when the marker is missing.
    uint16_t count = 77;
    EXPECT_EQ(control.ReadSystemConfigureParam(1, P(buffer.data()), P(&count)), kStatusOtherReply);
    EXPECT_EQ(buffer, Bytes(kFrameBufferSize, 0x5A));
    EXPECT_EQ(count, 77);

    // SignWidth is set so a record cleared or overwritten by the failed read would pack
    // differently.
    cardparams::SystemConfigureParam record{};
    record.SignWidth = 1234;
    const Bytes before = Packed(record);
    EXPECT_EQ(control.ReadSystemConfigureParamEx(1, P(&record)), kStatusOtherReply);
    EXPECT_EQ(Packed(record), before);

    // The read-modify-write stops after the read.
    card.ClearLogs();
    // Flag 0 reads the stored block first; with the marker missing the method returns after that
    // one read frame and sends no write.
    EXPECT_EQ(control.SetWhiteBalanceRed(1, 9, 0), kStatusOtherReply);
    EXPECT_EQ(card.Frames().size(), 1u);
}

// The record reads must equal the codec's own unpacking of the same 1,024 bytes, and the record
// write must send the codec's packing.
TEST_P(CardControlOverBoth, ParamBlockRecords) {
    const Image image = RandomImage(6);
    card.SetStoredImage(image);
    card.SetWorkingImage(RandomImage(7));
    // The same version Packed uses, so both sides of each comparison pack alike.
    const cardparams::ProtocolVersion v420{4, 2, 0};

    cardparams::SystemConfigureParam expected{}, record{};
    // Unpacks the stored image directly, giving the record ReadSystemConfigureParamEx must produce
    // from its 'D' reply.
    cardparams::UnpackRawParamBlock(&expected, image.data(), v420);
    ASSERT_EQ(control.ReadSystemConfigureParamEx(1, P(&record)), kStatusData);
    EXPECT_EQ(Packed(record), Packed(expected));
    // back() is the read's own request, since the logs were not cleared between the reads.
    EXPECT_EQ(card.Frames().back(), Frame('D'));

    const Image working = card.WorkingImage();
    // Same check for the working image, which the 'd' read must return.
    cardparams::UnpackRawParamBlock(&expected, working.data(), v420);
    ASSERT_EQ(control.ReadMemSystemConfigureParamEx(1, P(&record)), kStatusData);
    EXPECT_EQ(Packed(record), Packed(expected));
    EXPECT_EQ(card.Frames().back(), Frame('d'));

    // Written back as the packed 1,024-byte block.
    record.SignWidth = 321;
    card.ClearLogs();
    // The write sends the whole block packed at 4.2.0 after the 'A' command, with the changed
    // SignWidth in it.
    ASSERT_EQ(control.SetSystemConfigureParamEx(1, P(&record)), kStatusAck);
    EXPECT_EQ(card.Frames()[0], Frame('A', Packed(record)));
}

// ---- read-modify-write ------------------------------------------------------------------

struct ModifyCase {
    // Used only in the trace message.
    const char* name;
    // Calls one read-modify-write method with the value and the flag picking the block to read.
    std::function<int16_t(CardControl&, int16_t value, int16_t flag)> call;
    // Offset of the byte the method changes within the 1,024-byte block.
    size_t byte;
    // Maps the old byte and the value to the byte the write must carry.
    std::function<uint8_t(uint8_t old, int16_t value)> expect;
};

// Each method reads the block, changes one byte or one bit, and writes the whole block back.
TEST_P(CardControlOverBoth, ReadModifyWriteChangesExactlyOneByteOrBit) {
    // Red, Green and Blue store the value's low byte at 11, 12 and 13, so 0x1FE becomes 0xFE.
    // Display sets bit 0x10 of byte 14 for any nonzero value and clears it for zero; Brightness
    // does the same with bit 0x80 of byte 31, so 0x1FE sets the bit.
    const std::vector<ModifyCase> cases = {
        {"Red", [](CardControl& c, int16_t v, int16_t f) { return c.SetWhiteBalanceRed(1, v, f); }, 11,
         [](uint8_t, int16_t v) { return static_cast<uint8_t>(v); }},
        {"Green", [](CardControl& c, int16_t v, int16_t f) { return c.SetWhiteBalanceGreen(1, v, f); }, 12,
         [](uint8_t, int16_t v) { return static_cast<uint8_t>(v); }},
        {"Blue", [](CardControl& c, int16_t v, int16_t f) { return c.SetWhiteBalanceBlue(1, v, f); }, 13,
         [](uint8_t, int16_t v) { return static_cast<uint8_t>(v); }},
        {"Display", [](CardControl& c, int16_t v, int16_t f) { return c.LedDisplayCtrl(1, v, f); }, 14,
         [](uint8_t old, int16_t v) { return static_cast<uint8_t>(v ? old | 0x10 : old & ~0x10); }},
        {"Brightness", [](CardControl& c, int16_t v, int16_t f) { return c.EnableManualBrightness(1, v, f); }, 31,
         [](uint8_t old, int16_t v) { return static_cast<uint8_t>(v ? old | 0x80 : old & ~0x80); }},
    };
    // Every iteration draws two fresh images, so a block kept from an earlier iteration would not
    // match.
    unsigned seed = 10;
    for (const ModifyCase& c : cases) {
        // Flag 0 reads the stored block with 'D', flag 1 the working block with 'd'.
        for (int16_t flag : {0, 1}) {
            // Zero, one and a value wider than a byte cover clearing, setting and truncation.
            for (int16_t value : {0, 1, 0x1FE}) {
                SCOPED_TRACE(std::string(c.name) + " flag " + std::to_string(flag) + " value " + std::to_string(value));
                card.SetStoredImage(RandomImage(seed++));
                card.SetWorkingImage(RandomImage(seed++));
                // Copied before the call, so the expectation is the block as it was read.
                const Image source = flag ? card.WorkingImage() : card.StoredImage();
                card.ClearLogs();
                ASSERT_EQ(c.call(control, value, flag), kStatusAck);
                const auto frames = card.Frames();
                // Exactly two frames: the read, then the 'A' write of the full block.
                ASSERT_EQ(frames.size(), 2u);
                EXPECT_EQ(frames[0], Frame(flag ? 'd' : 'D'));
                // For example Display with value 1 and an old byte 0x05 gives 0x15; with value 0
                // and old 0x15 it gives 0x05.
                Bytes block(source.begin(), source.begin() + 1024);
                block[c.byte] = c.expect(block[c.byte], value);
                EXPECT_EQ(frames[1], Frame('A', block));
                // The busy flag must be free after both requests.
                EXPECT_FALSE(ModuleState::IsBusy());
            }
        }
    }
}

// ---- extension records, Pro records and the protocol version ---------------------------

TEST_P(CardControlOverBoth, ExtendRecordsTakeTheAreaAtItsOffset) {
    // The Ex reads put the area at its own offset in the 4,096-byte record and leave every other
    // byte as it was.
    const Image image = RandomImage(20);
    card.SetStoredImage(image);
    card.SetWorkingImage(RandomImage(21));
    const Image working = card.WorkingImage();

    cardparams::SystemConfigureParamExtend record;
    // 0xEE sentinel: bytes outside the area must keep it.
    std::memset(record.Data, 0xEE, sizeof record.Data);
    // 3896 plus 200 ends exactly at 4096, the last area that still fits.
    ASSERT_EQ(control.ReadSystemConfigureExtendEx(1, 3896, 200, P(&record)), kStatusData);
    EXPECT_EQ(card.Frames().back(), Frame('g', testsupport::CardArea(3896, 200)));
    // ASSERT stops at the first wrong index, which the message reports.
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(record.Data[i], i >= 3896 ? image[i] : 0xEE) << i;

    // The working image is read through 'h'; only bytes 0 to 9 change, so byte 10 keeps its
    // sentinel.
    ASSERT_EQ(control.ReadMemSystemConfigureExtendEx(1, 0, 10, P(&record)), kStatusData);
    EXPECT_EQ(card.Frames().back(), Frame('h', testsupport::CardArea(0, 10)));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(record.Data[i], working[i]);
    EXPECT_EQ(record.Data[10], 0xEE);
}

// An area or parameter block read answers 1 only with the whole reply: a card that replies
// with less (even nothing) gives -1, and neither the caller's buffer, its count nor the
// module's protocol version changes.
TEST_P(CardControlOverBoth, AreaAndBlockReadsTakeTheWholeReplyOrNothing) {
    // Copies of the images taken up front, since each read's expectation depends on which image
    // serves it.
    card.SetStoredImage(RandomImage(30));
    card.SetWorkingImage(RandomImage(31));
    const Image stored = card.StoredImage();
    const Image working = card.WorkingImage();
    // command is the request the cut applies to; start and length give the area.
    struct Read {
        const char* name;
        char command;
        int start, length;
        // Reads into a 4,096-byte buffer; the count (when the method has one) into count.
        std::function<int16_t(CardControl&, uint8_t*, uint16_t*)> call;
        // Without atOffset the area lands at the start of the buffer.
        bool atOffset;  // the method puts the area at its offset in the buffer
    };
    // Four plain area reads, two Ex reads that place the area at its offset, and the protocol
    // version read of 234/4, which GetCommProtocolVersion fetches from the working image.
    const Read reads[] = {
        {"ReadSystemConfigureParamExtra", 'g', 1280, 256,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadSystemConfigureParamExtra(1, 1280, 256, P(b), P(n)); },
         false},
        {"ReadMemSystemConfigParamExtra", 'h', 1536, 512,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadMemSystemConfigParamExtra(1, 1536, 512, P(b), P(n)); },
         false},
        {"ReadMemSystemConfigureExtend", 'h', 0, 4096,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadMemSystemConfigureExtend(1, 0, 4096, P(b), P(n)); },
         false},
        {"ReadSystemConfigureExtend", 'g', 1248, 32,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadSystemConfigureExtend(1, 1248, 32, P(b), P(n)); },
         false},
        {"ReadMemSystemConfigureExtendEx", 'h', 1024, 256,
         [](CardControl& c, uint8_t* b, uint16_t*) { return c.ReadMemSystemConfigureExtendEx(1, 1024, 256, P(b)); },
         true},
        {"ReadSystemConfigureExtendEx", 'g', 3072, 512,
         [](CardControl& c, uint8_t* b, uint16_t*) { return c.ReadSystemConfigureExtendEx(1, 3072, 512, P(b)); }, true},
        {"GetCommProtocolVersion", 'h', 234, 4,
         [](CardControl& c, uint8_t* b, uint16_t*) { return c.GetCommProtocolVersion(1, P(b), 4); }, false},
    };
    // cutReplyCommand and cutReplyStart pick the reply to shorten, cutReplyTo how many of its
    // bytes the card sends.
    for (const Read& read : reads) {
        // 'g' areas come from the stored image, 'h' areas from the working one.
        const Image& image = read.command == 'g' ? stored : working;
        card.cutReplyCommand = static_cast<uint8_t>(read.command);
        card.cutReplyStart = read.start;
        // For example the 32-byte read at 1248 is answered with 0, 1, 31 and 32 bytes; only 32
        // succeeds.
        for (const int replied : {0, 1, read.length - 1, read.length}) {
            SCOPED_TRACE(std::string(read.name) + ", " + std::to_string(replied) + " bytes");
            card.cutReplyTo = replied;
            // Captured each round: a successful GetCommProtocolVersion may change it, and a failed
            // one must not.
            const ProtocolVersion version = ModuleState::GetProtocolVersion();
            Bytes buffer(4096, 0xA5);
            // 0xBEEF sentinel, so a count written by a failed read is seen.
            uint16_t count = 0xBEEF;
            const int16_t status = read.call(control, buffer.data(), &count);
            // Where in the buffer the area must start: its own offset for the Ex reads, otherwise
            // 0.
            const size_t at = read.atOffset ? static_cast<size_t>(read.start) : 0;
            if (replied < read.length) {
                // Short replies fail with kStatusFailed and leave buffer, count and version alone.
                EXPECT_EQ(status, kStatusFailed);
                EXPECT_EQ(buffer, Bytes(4096, 0xA5));
                EXPECT_EQ(count, 0xBEEF);
                EXPECT_EQ(ModuleState::GetProtocolVersion().Number(), version.Number());
            } else {
                EXPECT_EQ(status, kStatusData);
                // A whole reply must arrive unchanged at the position atOffset selects.
                EXPECT_TRUE(std::equal(image.begin() + read.start, image.begin() + read.start + read.length,
                                       buffer.begin() + static_cast<long>(at)));
            }
            // Both outcomes must free the busy flag.
            EXPECT_FALSE(ModuleState::IsBusy());
        }
    }
    // A parameter block cut short is refused before its marker is looked at: it is not a
    // card without parameters.
    for (const char command : {'D', 'd'}) {
        // A start of -1 applies the cut to every reply of the command.
        card.cutReplyCommand = static_cast<uint8_t>(command);
        card.cutReplyStart = -1;
        // A 1023-byte reply still holds the marker bytes at 128 and 129, so its kStatusFailed
        // shows the length is checked before the marker.
        for (const int replied : {0, 1, 1023, 1024}) {
            SCOPED_TRACE(std::string(1, command) + ", " + std::to_string(replied) + " bytes");
            card.cutReplyTo = replied;
            Bytes buffer(4096, 0xA5);
            uint16_t count = 0xBEEF;
            const int16_t status = command == 'D' ? control.ReadSystemConfigureParam(1, P(buffer.data()), P(&count))
                                                  : control.ReadMemSystemConfigureParam(1, P(buffer.data()), P(&count));
            // A second read of the same block, into a record, under the same cut.
            cardparams::SystemConfigureParam record{};
            record.SignWidth = 1234;
            // Compared later with ==, which compares the records field by field.
            const cardparams::SystemConfigureParam untouched = record;
            const int16_t recordStatus = command == 'D' ? control.ReadSystemConfigureParamEx(1, P(&record))
                                                        : control.ReadMemSystemConfigureParamEx(1, P(&record));
            if (replied < 1024) {
                EXPECT_EQ(status, kStatusFailed);
                EXPECT_EQ(recordStatus, kStatusFailed);
                EXPECT_EQ(buffer, Bytes(4096, 0xA5));
                EXPECT_EQ(count, 0xBEEF);
                EXPECT_TRUE(record == untouched);
            } else {
                EXPECT_EQ(status, kStatusData);
                EXPECT_EQ(recordStatus, kStatusData);
                // A whole block sets the count to 1024.
                EXPECT_EQ(count, 1024);
                const Image& image = command == 'D' ? stored : working;
                EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1024, buffer.begin()));
            }
        }
    }
    // The Pro records read two areas: one cut short keeps the record as it was.
    card.cutReplyCommand = 'h';
    // The Mem Pro read requests two areas; only the second is cut, by one byte, so the first part
    // succeeds and must still not reach the record.
    card.cutReplyStart = cardparams::kProPart2Offset;
    card.cutReplyTo = cardparams::kProPart2Size - 1;
    cardparams::SystemConfigureParamPro pro{};
    // A field set apart from zero so a partly filled record would differ.
    pro.GrayDepth = 7;
    const cardparams::SystemConfigureParamPro before = pro;
    // The Pro reads report a failure as 0, not -1.
    EXPECT_EQ(control.ReadMemSystemConfigurePro(1, P(&pro)), 0);
    EXPECT_TRUE(pro == before);
}

// Only a CardFrame that answers the read asked holds the card's data. A reply in a data hub
// frame (over TCP), an acknowledgement, the reply to another read (shorter or longer) and a
// reply one byte longer than the table, area or block asked answer no read: each fails, and neither the caller's
// buffer, count or record, the module's protocol version nor the card (a read-modify-write
// writes nothing) changes. Without the fault every read is answered.
TEST_P(CardControlOverBoth, ReadsTakeOnlyACardFrameAnsweringTheReadAsked) {
    // Images come from new seeds, and copies are kept to prove that no fault run writes to the
    // card.
    card.SetStoredImage(RandomImage(50));
    card.SetWorkingImage(RandomImage(51));
    const Image stored = card.StoredImage();
    const Image working = card.WorkingImage();
    using Call = std::function<int16_t(CardControl&, uint8_t*, uint16_t*)>;
    struct Read {
        const char* name;
        char command;
        int start;  // of the faulty area ('g', 'h'); -1: every reply to the command
        int asked;  // bytes the read asks; 0: any number, so only the frame tells an answer
        char other;  // a read whose reply is not this one's
        int16_t answered, failed, acked;  // with the answer, without one, after an acknowledgement
        Call call;
    };
    // Pro reads fail with 0 and other reads with -1; the two read-modify-writes succeed with 0 and
    // fail with -1 even when the read is merely acknowledged. Each read's other is a read whose
    // reply length differs from its own, such as 'X' with 512 bytes against 'D' with 1024.
    const Read reads[] = {
        {"ReadBIOS", 'J', -1, 0, 0, 1, -1, 0, [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadBIOS(1, P(b), P(n)); }},
        {"ReadFirmwareVersion", 'Q', -1, 0, 0, 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadFirmwareVersion(1, P(b), P(n)); }},
        {"ReadFlashPage", 'M', -1, 0, 0, 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadFlashPage(1, 3, P(b), P(n)); }},
        {"ReadGammaCorrection", 'X', -1, 512, 'D', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadGammaCorrection(1, P(b), P(n)); }},
        {"ReadSystemConfigureParam", 'D', -1, 1024, 'X', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadSystemConfigureParam(1, P(b), P(n)); }},
        {"ReadMemSystemConfigureParam", 'd', -1, 1024, 'Q', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadMemSystemConfigureParam(1, P(b), P(n)); }},
        {"ReadSystemConfigureParamEx", 'D', -1, 1024, 'X', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t*) { return c.ReadSystemConfigureParamEx(1, P(b)); }},
        {"ReadMemSystemConfigureParamEx", 'd', -1, 1024, 'J', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t*) { return c.ReadMemSystemConfigureParamEx(1, P(b)); }},
        {"ReadSystemConfigureParamExtra", 'g', 0, 4096, 'D', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadSystemConfigureParamExtra(1, 0, 4096, P(b), P(n)); }},
        {"ReadMemSystemConfigParamExtra", 'h', 1280, 256, 'D', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadMemSystemConfigParamExtra(1, 1280, 256, P(b), P(n)); }},
        {"ReadSystemConfigureExtend", 'g', 1024, 224, 'Q', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadSystemConfigureExtend(1, 1024, 224, P(b), P(n)); }},
        {"ReadMemSystemConfigureExtend", 'h', 3072, 1024, 'X', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t* n) { return c.ReadMemSystemConfigureExtend(1, 3072, 1024, P(b), P(n)); }},
        {"ReadSystemConfigureExtendEx", 'g', 1536, 512, 'D', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t*) { return c.ReadSystemConfigureExtendEx(1, 1536, 512, P(b)); }},
        {"ReadMemSystemConfigureExtendEx", 'h', 2048, 512, 'J', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t*) { return c.ReadMemSystemConfigureExtendEx(1, 2048, 512, P(b)); }},
        {"GetCommProtocolVersion", 'h', 234, 4, 'D', 1, -1, 0,
         [](CardControl& c, uint8_t* b, uint16_t*) { return c.GetCommProtocolVersion(1, P(b), 4); }},
        {"ReadSystemConfigurePro", 'g', 3072, 1024, 'X', 1, 0, 0,
         [](CardControl& c, uint8_t* b, uint16_t*) { return c.ReadSystemConfigurePro(1, P(b)); }},
        {"ReadMemSystemConfigurePro", 'h', 1024, 224, 'D', 1, 0, 0,
         [](CardControl& c, uint8_t* b, uint16_t*) { return c.ReadMemSystemConfigurePro(1, P(b)); }},
        // The read's acknowledgement is not the write's: it fails too.
        {"SetWhiteBalanceRed", 'D', -1, 1024, 'X', 0, -1, -1,
         [](CardControl& c, uint8_t*, uint16_t*) { return c.SetWhiteBalanceRed(1, 9, 0); }},
        {"LedDisplayCtrl", 'd', -1, 1024, 'Q', 0, -1, -1,
         [](CardControl& c, uint8_t*, uint16_t*) { return c.LedDisplayCtrl(1, 1, 1); }},
    };
    // The five wrong answers each read is given in turn.
    enum Kind { kDataHub, kAcknowledged, kAnotherReadsReply, kAnotherReadsLongerReply, kOneByteLonger };
    // Each fault is named for the trace message.
    const std::pair<Kind, const char*> faults[] = {{kDataHub, "in a data hub frame"},
                                                   {kAcknowledged, "acknowledged"},
                                                   {kAnotherReadsReply, "with another read's reply"},
                                                   {kAnotherReadsLongerReply, "with another read's longer reply"},
                                                   {kOneByteLonger, "one byte longer"}};
    // The BIOS read's reply is longer than any table or area.
    const Bytes bios(4608, 0x5A);
    // Writes 4,608 bytes as the BIOS, so the 'J' reply used as another read's longer reply is
    // longer than any table or area.
    ASSERT_EQ(control.RefreshBIOS(1, P(bios.data()), static_cast<int16_t>(bios.size())), 0);
    // Puts every fault knob back to no fault; each run calls it first so a fault from the previous
    // run cannot remain.
    const auto clear = [&] {
        card.replyAsDataHub = false;
        card.replyTypeOverride = 0;
        card.cutReplyCommand = 0;
        card.answerAs = 0;
        card.cutReplyTo = -1;
        card.anotherCardFirst = false;
    };
    // Room for every record the reads fill.
    static_assert(sizeof(cardparams::SystemConfigureParam) <= 8192 && sizeof(cardparams::SystemConfigureParamPro) <= 8192);
    for (const Read& read : reads) {
        for (const auto& [kind, fault] : faults) {
            // Over a serial line no data hub frame is a frame.
            if (kind == kDataHub && GetParam() == Transport::Serial) continue;
            // A read that asks no number of bytes cannot tell another read's reply by its size.
            if (kind != kDataHub && kind != kAcknowledged && read.asked == 0) continue;
            SCOPED_TRACE(std::string(read.name) + " answered " + fault);
            clear();
            // Aims the fault at this read's command and, for area reads, at its area.
            card.cutReplyCommand = static_cast<uint8_t>(read.command);
            card.cutReplyStart = read.start;
            if (kind == kDataHub) card.replyAsDataHub = true;
            // 'C' makes the card acknowledge the read instead of sending data.
            if (kind == kAcknowledged) card.replyTypeOverride = 'C';
            // The card answers with the reply to the chosen other read.
            if (kind == kAnotherReadsReply) card.answerAs = static_cast<uint8_t>(read.other);
            // 'J' answers with the 4,608-byte BIOS reply.
            if (kind == kAnotherReadsLongerReply) card.answerAs = 'J';
            // For example the 512-byte gamma read gets 513 bytes.
            if (kind == kOneByteLonger) card.cutReplyTo = read.asked + 1;
            card.ClearLogs();
            const int version = ModuleState::GetProtocolVersion().Number();
            Bytes buffer(8192, 0xA5);
            uint16_t count = 0xBEEF;
            // An acknowledged read-modify-write reports acked, -1; every other fault reports the
            // read's failed status.
            EXPECT_EQ(read.call(control, buffer.data(), &count), kind == kAcknowledged ? read.acked : read.failed);
            // The whole 8,192-byte buffer must keep 0xA5, so not even part of a record or area may
            // be copied.
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xA5; })) << "written";
            EXPECT_EQ(count, 0xBEEF);
            EXPECT_EQ(ModuleState::GetProtocolVersion().Number(), version);
            // Byte 6 of a frame is its command; no 'A' or 'f' frame means no write reached the
            // card.
            for (const Bytes& frame : card.Frames()) EXPECT_TRUE(frame[6] != 'A' && frame[6] != 'f') << frame[6];
            EXPECT_EQ(card.StoredImage(), stored);
            EXPECT_EQ(card.WorkingImage(), working);
            EXPECT_FALSE(ModuleState::IsBusy());
        }
        // A frame of another card (a gateway carrying two) ahead of the card's own reply,
        // like it in all but its address, is passed over: the read takes what it takes alone.
        clear();
        // The same read then runs with a frame from another card address sent ahead of its reply,
        // with the knobs set here.
        card.cutReplyCommand = static_cast<uint8_t>(read.command);
        card.cutReplyStart = read.start;
        card.answerAs = read.command == 'J' ? 'Q' : 'J';
        // Reads that ask a count get a reply of exactly that length.
        if (read.asked != 0) card.cutReplyTo = read.asked;
        card.anotherCardFirst = true;
        // What this run writes is compared below with a run without any fault.
        Bytes passedOver(8192, 0xA5);
        uint16_t passedOverCount = 0;
        {
            SCOPED_TRACE(std::string(read.name) + " answered after another card's frame");
            // The read must succeed as if the other card's frame were not there.
            EXPECT_EQ(read.call(control, passedOver.data(), &passedOverCount), read.answered);
        }
        // Read-modify-writes change the images, so the results are saved and the originals
        // restored before the clean run.
        const Image storedAfter = card.StoredImage();
        const Image workingAfter = card.WorkingImage();
        card.SetStoredImage(stored);
        card.SetWorkingImage(working);
        SCOPED_TRACE(std::string(read.name) + " answered");
        clear();
        Bytes buffer(8192, 0xA5);
        uint16_t count = 0;
        // The clean run must give the same status, buffer, count and images as the run with the
        // other card's frame.
        EXPECT_EQ(read.call(control, buffer.data(), &count), read.answered);
        EXPECT_TRUE(buffer == passedOver) << "another card's frame taken";
        EXPECT_EQ(count, passedOverCount);
        EXPECT_EQ(card.StoredImage(), storedAfter);
        EXPECT_EQ(card.WorkingImage(), workingAfter);
        // Restored so the next read starts from the same images.
        card.SetStoredImage(stored);
        card.SetWorkingImage(working);
    }
}

// Pro records span two areas: 224 bytes at 1024 and 1,024 bytes at 3072.
TEST_P(CardControlOverBoth, ProRecordsReadAndWriteBothAreas) {
    // The module version has four parts, the codec version three; both say 4.2.2.
    ModuleState::SetProtocolVersion({4, 2, 2, 0});
    const cardparams::ProtocolVersion v422{4, 2, 2};
    card.SetStoredImage(RandomImage(30));
    const Image image = card.StoredImage();
    // The expected Pro image is stored bytes 1024 to 1247 followed by bytes 3072 to 4095, the
    // layout the codec unpacks.
    Bytes pro(image.begin() + 1024, image.begin() + 1248);
    pro.insert(pro.end(), image.begin() + 3072, image.end());
    cardparams::SystemConfigureParamPro expected{}, record{};
    cardparams::UnpackSystemConfigureParamPro(&expected, pro.data(), v422);

    // Pro reads report success as 1.
    ASSERT_EQ(control.ReadSystemConfigurePro(1, P(&record)), 1);
    EXPECT_EQ(PackedPro(record, v422), PackedPro(expected, v422));
    auto frames = card.Frames();
    ASSERT_EQ(frames.size(), 2u);
    // The two areas are read in this order, both from the stored image with 'g'.
    EXPECT_EQ(frames[0], Frame('g', testsupport::CardArea(1024, 224)));
    EXPECT_EQ(frames[1], Frame('g', testsupport::CardArea(3072, 1024)));

    card.ClearLogs();
    ASSERT_EQ(control.ReadMemSystemConfigurePro(1, P(&record)), 1);
    // The Mem variant reads the working image with 'h'; only its first request is checked here.
    EXPECT_EQ(card.Frames()[0], Frame('h', testsupport::CardArea(1024, 224)));

    card.ClearLogs();
    record.CompensateRed = 0x1234;
    // Packed before the write, so the frames must carry exactly this packing.
    const Bytes packed = PackedPro(record, v422);
    ASSERT_EQ(control.SetSystemConfigParamPro(1, P(&record)), kStatusAck);
    frames = card.Frames();
    ASSERT_EQ(frames.size(), 2u);
    // Each area is written with 'f', its header, and its part of the packed image.
    EXPECT_EQ(frames[0], Frame('f', Concat(testsupport::CardArea(1024, 224), Bytes(packed.begin(), packed.begin() + 224))));
    EXPECT_EQ(frames[1], Frame('f', Concat(testsupport::CardArea(3072, 1024), Bytes(packed.begin() + 224, packed.end()))));

    // A refused read keeps the caller's record and reports 0; a refused write -1.
    card.replyTypeOverride = 'R';
    cardparams::SystemConfigureParamPro kept{};
    kept.CompensateGreen = 77;
    // A refused Pro read returns 0 and leaves CompensateGreen as it was.
    EXPECT_EQ(control.ReadSystemConfigurePro(1, P(&kept)), 0);
    EXPECT_EQ(kept.CompensateGreen, 77);
    // A refused Pro write returns kStatusFailed.
    EXPECT_EQ(control.SetSystemConfigParamPro(1, P(&record)), kStatusFailed);
}

TEST_P(CardControlOverBoth, ProWriteSendsBothAreasAtEveryProtocolVersion) {
    // Both areas go out as packed, also where the protocol gives them no Pro fields (their
    // zeros then replace the card's extension data), and 0 needs both acknowledged.
    cardparams::SystemConfigureParamPro record{};
    // Fields set apart from zero so their bytes show up in whichever area holds them at a version.
    record.CompensateRed = 0x1234;
    record.LanPortTotalNumber = 3;
    record.ScanningBoardOrderCumstom[0] = 9;
    // Three versions whose layouts differ, and 4.3.0 beyond them.
    for (const cardparams::ProtocolVersion version :
         {cardparams::ProtocolVersion{4, 2, 0}, {4, 2, 1}, {4, 2, 2}, {4, 3, 0}}) {
        SCOPED_TRACE(version.Value());
        // The module's version picks the layout the write packs with, and the expectation packs at
        // the same version.
        ModuleState::SetProtocolVersion({version.major, version.minor, version.build, 0});
        // The same seed every round, so each version starts from an identical working image.
        const Image before = RandomImage(40);
        card.SetWorkingImage(before);
        card.ClearLogs();
        ASSERT_EQ(control.SetSystemConfigParamPro(1, P(&record)), kStatusAck);
        const Bytes packed = PackedPro(record, version);
        const Bytes first(packed.begin(), packed.begin() + 224);
        const Bytes second(packed.begin() + 224, packed.end());
        EXPECT_EQ(card.Frames(), (std::vector<Bytes>{Frame('f', Concat(testsupport::CardArea(1024, 224), first)),
                                                     Frame('f', Concat(testsupport::CardArea(3072, 1024), second))}));
        // Only bytes 1024 to 1247 and 3072 to 4095 change; every other working byte must stay.
        Image expected = before;
        std::copy(packed.begin(), packed.begin() + 224, expected.begin() + 1024);
        std::copy(packed.begin() + 224, packed.end(), expected.begin() + 3072);
        EXPECT_EQ(card.WorkingImage(), expected);
    }
    // The second area goes out after a refused first, and the write then fails.
    ModuleState::SetProtocolVersion({4, 2, 0, 0});
    // Both areas are refused from here on.
    card.replyTypeOverride = 'R';
    card.ClearLogs();
    EXPECT_EQ(control.SetSystemConfigParamPro(1, P(&record)), kStatusFailed);
    std::vector<Bytes> areas;
    // Collapsing consecutive identical frames leaves one entry per area however often each was
    // sent.
    for (const Bytes& frame : card.Frames())
        if (areas.empty() || frame != areas.back()) areas.push_back(frame);
    ASSERT_EQ(areas.size(), 2u);
    // Bytes 7 to 9 follow the command byte and hold the area header, here start 3072 and length
    // 1024.
    EXPECT_EQ(Bytes(areas[1].begin() + 7, areas[1].begin() + 10), testsupport::CardArea(3072, 1024));
    // Refusal off again, so the checks that follow fail only for the busy flag or the missing
    // link.
    card.replyTypeOverride = 0;
    // A busy module or a missing link is a failure.
    ASSERT_TRUE(ModuleState::TryTakeBusy());
    EXPECT_EQ(control.SetSystemConfigParamPro(1, P(&record)), kStatusFailed);
    ModuleState::ReleaseBusy();
    // A control without any link.
    CardControl unlinked;
    EXPECT_EQ(unlinked.SetSystemConfigParamPro(1, P(&record)), kStatusFailed);
}

TEST_P(CardControlOverBoth, ProtocolVersionHook) {
    // The default stored image, with the version area set to 4.2.1, copied to both images.
    Image image = card.StoredImage();
    image[234] = 4;
    image[235] = 2;
    image[236] = 1;
    card.SetStoredImage(image);
    card.SetWorkingImage(image);

    uint8_t version[4] = {};
    // A length of 0 still fills four bytes; the read requests 'h' 234/4 and sets the module's
    // build to 1.
    ASSERT_EQ(control.GetCommProtocolVersion(1, P(version), 0), 1);
    EXPECT_EQ(card.Frames().back(), Frame('h', {0x0E, 0xA0, 0x03}));
    EXPECT_EQ(Bytes(version, version + 4), (Bytes{4, 2, 1, 0}));
    EXPECT_EQ(ModuleState::GetProtocolVersion().build, 1);
    // The test expects INI format 18 for 4.2.1, 19 for 4.2.2 and 17 for 4.2.0.
    EXPECT_EQ(ModuleState::IniFormatVersion(), 18);

    // Any area read of 234/4 runs the hook; other areas do not.
    image[236] = 2;
    // Only the stored image changes, which is what the 'g' read below serves.
    card.SetStoredImage(image);
    uint8_t buffer[8] = {};
    // An area read of exactly 234/4 updates the module version, now build 2.
    ASSERT_EQ(control.ReadSystemConfigureParamExtra(1, 234, 4, P(buffer), 0), 1);
    EXPECT_EQ(ModuleState::IniFormatVersion(), 19);
    // 233/5 covers the same bytes but is a different area, so the version stays.
    ASSERT_EQ(control.ReadSystemConfigureParamExtra(1, 233, 5, P(buffer), 0), 1);
    EXPECT_EQ(ModuleState::IniFormatVersion(), 19);

    // Another major version is taken but leaves the INI format version.
    const uint8_t five[4] = {5, 0, 0, 0};
    // The four bytes go out with 'f' after the 234/4 header, and the module takes them.
    ASSERT_EQ(control.SetCommProtocolVersion(1, P(five), 0), kStatusAck);
    EXPECT_EQ(card.Frames().back(), Frame('f', {0x0E, 0xA0, 0x03, 5, 0, 0, 0}));
    EXPECT_EQ(ModuleState::GetProtocolVersion().major, 5);
    // Major version 5 changes the module version but not the INI format version.
    EXPECT_EQ(ModuleState::IniFormatVersion(), 19);
    const uint8_t v420[4] = {4, 2, 0, 0};
    ASSERT_EQ(control.SetCommProtocolVersion(1, P(v420), 0), kStatusAck);
    // 4.2.0 sets the format to 17, and the card's working image receives the new bytes.
    EXPECT_EQ(ModuleState::IniFormatVersion(), 17);
    EXPECT_EQ(card.WorkingImage()[234], 4);

    // A failed read leaves the version and the buffer alone.
    card.replyTypeOverride = 'R';
    // 9s as sentinels: a failed read must not write them.
    uint8_t untouched[4] = {9, 9, 9, 9};
    EXPECT_NE(control.GetCommProtocolVersion(1, P(untouched), 0), 1);
    EXPECT_EQ(Bytes(untouched, untouched + 4), (Bytes{9, 9, 9, 9}));
    // The format version stays 17 after the failed read.
    EXPECT_EQ(ModuleState::IniFormatVersion(), 17);
}

TEST_P(CardControlOverBoth, SendCommandReportsAFailedRequestAsZero) {
    // A reply that is neither an acknowledgement nor data.
    card.replyTypeOverride = 'X';  // neither acknowledgement nor data
    // SendCommand reports this as 0, while a successful one returns 1, as the Writes cases expect.
    EXPECT_EQ(control.SendCommand(1, 'K', 0, 0), 0);
    EXPECT_FALSE(ModuleState::IsBusy());
}

// Names the two runs "Serial" and "Tcp".
INSTANTIATE_TEST_SUITE_P(Transports, CardControlOverBoth, ::testing::Values(Transport::Serial, Transport::Tcp),
                         [](const auto& info) { return info.param == Transport::Serial ? "Serial" : "Tcp"; });

// ---- argument, channel and busy checks ---------------------------------------------------

struct CheckCase {
    const char* name;
    // Performs the request with the arguments under test.
    std::function<int16_t(CardControl&)> call;
    // The status expected; CardRequests leaves it 0 and its tests compute their own.
    int16_t status;
};

// Globals, so the addresses the case lambdas capture stay valid for every run.
uint8_t g_buffer[kFrameBufferSize];
cardparams::SystemConfigureParamExtend g_extend;

// Four bytes that end where an unreadable page begins: reading past them faults.
intptr_t TinyBufferBeforeAGuardPage() {
    // Static, so the two pages are mapped once and stay mapped for the rest of the process.
    static uint8_t* const tiny = [] {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        // Two pages: the first stays usable, the second becomes the guard.
        void* p = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap failed");
        ::mprotect(static_cast<uint8_t*>(p) + page, page, PROT_NONE);
        // Four bytes before the guard page, so any read beyond four bytes faults.
        return static_cast<uint8_t*>(p) + page - 4;
    }();
    // Used with a length of INT16_MAX: the call must refuse by length with -8 without reading past
    // the four bytes.
    return P(tiny);
}

// Area methods refuse a start outside 0 to 4095, a length outside 1 to 4096, a negative length or
// a null buffer with -8; the Ex methods refuse an area that runs past 4096 with -9, such as 4000
// plus 200 or 4095 plus 2. Protocol version calls refuse null with -1, the Pro read with 0 and the
// Pro write with -1.
std::vector<CheckCase> ArgumentCases() {
    const intptr_t b = P(g_buffer);
    const intptr_t e = P(&g_extend);
    // Each refusal must happen before anything is sent.
    return {
        {"ExtraLength0", [b](CardControl& c) { return c.SetSystemConfigureParamExtra(1, 0, 0, b); }, -8},
        {"ExtraLength4097", [b](CardControl& c) { return c.SetSystemConfigureParamExtra(1, 0, 4097, b); }, -8},
        {"ExtraStartMinus1", [b](CardControl& c) { return c.SetSystemConfigureParamExtra(1, -1, 4, b); }, -8},
        {"ExtraStart4096", [b](CardControl& c) { return c.SetSystemConfigureParamExtra(1, 4096, 1, b); }, -8},
        {"ExtraNullBuffer", [](CardControl& c) { return c.SetSystemConfigureParamExtra(1, 0, 4, 0); }, -8},
        {"ReadExtraLength0", [b](CardControl& c) { return c.ReadSystemConfigureParamExtra(1, 0, 0, b, 0); }, -8},
        {"ReadMemExtraNull", [](CardControl& c) { return c.ReadMemSystemConfigParamExtra(1, 0, 4, 0, 0); }, -8},
        {"ReadExtendNegative", [b](CardControl& c) { return c.ReadSystemConfigureExtend(1, 0, -5, b, 0); }, -8},
        {"ReadMemExtendStart", [b](CardControl& c) { return c.ReadMemSystemConfigureExtend(1, 5000, 4, b, 0); }, -8},
        {"SetExtendNull", [](CardControl& c) { return c.SetSystemConfigureExtend(1, 0, 4, 0, 4); }, -8},
        {"ReadExtendExBeyond", [e](CardControl& c) { return c.ReadSystemConfigureExtendEx(1, 4000, 200, e); }, -9},
        {"ReadMemExtendExBeyond", [e](CardControl& c) { return c.ReadMemSystemConfigureExtendEx(1, 4095, 2, e); }, -9},
        {"SetExtendExBeyond", [e](CardControl& c) { return c.SetSystemConfigureExtendEx(1, 1, 4096, e); }, -9},
        {"ReadExtendExNull", [](CardControl& c) { return c.ReadSystemConfigureExtendEx(1, 0, 4, 0); }, -8},
        {"SetExtendExLength0", [e](CardControl& c) { return c.SetSystemConfigureExtendEx(1, 0, 0, e); }, -8},
        {"GetProtocolNull", [](CardControl& c) { return c.GetCommProtocolVersion(1, 0, 0); }, -1},
        {"SetProtocolNull", [](CardControl& c) { return c.SetCommProtocolVersion(1, 0, 0); }, -1},
        {"ReadBIOSNull", [](CardControl& c) { return c.ReadBIOS(1, 0, 0); }, -8},
        {"ReadParamNull", [](CardControl& c) { return c.ReadSystemConfigureParam(1, 0, 0); }, -8},
        {"ReadParamExNull", [](CardControl& c) { return c.ReadMemSystemConfigureParamEx(1, 0); }, -8},
        {"SetParamExNull", [](CardControl& c) { return c.SetSystemConfigureParamEx(1, 0); }, -8},
        {"SetParamNegative", [b](CardControl& c) { return c.SetSystemConfigureParam(1, b, -1); }, -8},
        {"SetParamNullData", [](CardControl& c) { return c.SetSystemConfigureParam(1, 0, 10); }, -8},
        {"WriteFlashNegative", [b](CardControl& c) { return c.WriteFlashPage(1, 0, b, -2); }, -8},
        {"WriteFlashTooLong",
         [](CardControl& c) { return c.WriteFlashPage(1, 0, TinyBufferBeforeAGuardPage(), INT16_MAX); }, -8},
        {"SendCommandNegative", [b](CardControl& c) { return c.SendCommand(1, 'K', b, -1); }, -8},
        {"ProReadNull", [](CardControl& c) { return c.ReadSystemConfigurePro(1, 0); }, 0},
        {"ProWriteNull", [](CardControl& c) { return c.SetSystemConfigParamPro(1, 0); }, -1},
    };
}

// Each parameter pairs one argument case with one transport.
class ArgumentChecks : public CardControlTest,
                       public ::testing::WithParamInterface<std::tuple<CheckCase, Transport>> {};

// Refused before the busy check, so no frame reaches the card and no busy flag is left.
TEST_P(ArgumentChecks, RefusedWithoutAFrame) {
    const auto& [c, transport] = GetParam();
    Connect(transport);
    // The test connects first, so a refusal cannot come from a missing link.
    EXPECT_EQ(c.call(control), c.status);
    EXPECT_TRUE(card.Frames().empty());
    // The raw log of the transport in use must stay empty: not even a partial frame may go out.
    const auto& log = transport == Transport::Serial ? card.SerialLog() : card.TcpLog();
    EXPECT_TRUE(log.Bytes().empty());
    // Refused before the busy check, the call leaves the flag free.
    EXPECT_FALSE(ModuleState::IsBusy());
}

INSTANTIATE_TEST_SUITE_P(Cases, ArgumentChecks,
                         ::testing::Combine(::testing::ValuesIn(ArgumentCases()),
                                            ::testing::Values(Transport::Serial, Transport::Tcp)),
                         CaseAndTransportName);

// Every card request, called with valid arguments.
std::vector<CheckCase> CardRequests() {
    // Every card request with arguments that pass the argument checks, so only the channel or the
    // busy flag can stop it.
    const intptr_t b = P(g_buffer);
    const intptr_t e = P(&g_extend);
    // Static so the captured addresses stay valid after this function returns.
    static cardparams::SystemConfigureParam record;
    static cardparams::SystemConfigureParamPro pro;
    const intptr_t r = P(&record);
    const intptr_t p = P(&pro);
    return {
        {"EraseFlashAll", [](CardControl& c) { return c.EraseFlashAll(1); }, 0},
        {"ReadBIOS", [b](CardControl& c) { return c.ReadBIOS(1, b, 0); }, 0},
        {"ReadFirmwareVersion", [b](CardControl& c) { return c.ReadFirmwareVersion(1, b, 0); }, 0},
        {"ReadFlashPage", [b](CardControl& c) { return c.ReadFlashPage(1, 0, b, 0); }, 0},
        {"ReadGammaCorrection", [b](CardControl& c) { return c.ReadGammaCorrection(1, b, 0); }, 0},
        {"ReadSystemConfigureParam", [b](CardControl& c) { return c.ReadSystemConfigureParam(1, b, 0); }, 0},
        {"ReadSystemConfigureParamEx", [r](CardControl& c) { return c.ReadSystemConfigureParamEx(1, r); }, 0},
        {"RefreshBIOS", [b](CardControl& c) { return c.RefreshBIOS(1, b, 4); }, 0},
        {"SaveSystemConfigureParam", [](CardControl& c) { return c.SaveSystemConfigureParam(1); }, 0},
        {"SendCommand", [b](CardControl& c) { return c.SendCommand(1, 'K', b, 0); }, 0},
        {"SetGammaCorrection", [b](CardControl& c) { return c.SetGammaCorrection(1, b, 4); }, 0},
        {"SetSystemConfigureParam", [b](CardControl& c) { return c.SetSystemConfigureParam(1, b, 4); }, 0},
        {"SetSystemConfigureParamEx", [r](CardControl& c) { return c.SetSystemConfigureParamEx(1, r); }, 0},
        {"WriteFlashPage", [b](CardControl& c) { return c.WriteFlashPage(1, 0, b, 4); }, 0},
        {"ReadMemSystemConfigureParam", [b](CardControl& c) { return c.ReadMemSystemConfigureParam(1, b, 0); }, 0},
        {"ReadMemSystemConfigureParamEx", [r](CardControl& c) { return c.ReadMemSystemConfigureParamEx(1, r); }, 0},
        {"SetWhiteBalanceRed", [](CardControl& c) { return c.SetWhiteBalanceRed(1, 1, 0); }, 0},
        {"SetWhiteBalanceGreen", [](CardControl& c) { return c.SetWhiteBalanceGreen(1, 1, 1); }, 0},
        {"SetWhiteBalanceBlue", [](CardControl& c) { return c.SetWhiteBalanceBlue(1, 1, 0); }, 0},
        {"LedDisplayCtrl", [](CardControl& c) { return c.LedDisplayCtrl(1, 1, 0); }, 0},
        {"EnableManualBrightness", [](CardControl& c) { return c.EnableManualBrightness(1, 1, 0); }, 0},
        {"HardwareReset", [](CardControl& c) { return c.HardwareReset(1); }, 0},
        {"SaveToScanningBoard", [](CardControl& c) { return c.SaveToScanningBoard(1); }, 0},
        {"SetSystemConfigureParamExtra", [b](CardControl& c) { return c.SetSystemConfigureParamExtra(1, 0, 4, b); }, 0},
        {"ReadSystemConfigureParamExtra",
         [b](CardControl& c) { return c.ReadSystemConfigureParamExtra(1, 0, 4, b, 0); }, 0},
        {"ReadMemSystemConfigParamExtra",
         [b](CardControl& c) { return c.ReadMemSystemConfigParamExtra(1, 0, 4, b, 0); }, 0},
        {"SetupWizard", [](CardControl& c) { return c.SetupWizard(1, 1, 2, 3); }, 0},
        {"ReadMemSystemConfigureExtend", [b](CardControl& c) { return c.ReadMemSystemConfigureExtend(1, 0, 4, b, 0); }, 0},
        {"ReadMemSystemConfigureExtendEx", [e](CardControl& c) { return c.ReadMemSystemConfigureExtendEx(1, 0, 4, e); }, 0},
        {"ReadSystemConfigureExtend", [b](CardControl& c) { return c.ReadSystemConfigureExtend(1, 0, 4, b, 0); }, 0},
        {"ReadSystemConfigureExtendEx", [e](CardControl& c) { return c.ReadSystemConfigureExtendEx(1, 0, 4, e); }, 0},
        {"SetSystemConfigureExtend", [b](CardControl& c) { return c.SetSystemConfigureExtend(1, 0, 4, b, 0); }, 0},
        {"SetSystemConfigureExtendEx", [e](CardControl& c) { return c.SetSystemConfigureExtendEx(1, 0, 4, e); }, 0},
        {"GetCommProtocolVersion", [b](CardControl& c) { return c.GetCommProtocolVersion(1, b, 0); }, 0},
        {"SetCommProtocolVersion", [b](CardControl& c) { return c.SetCommProtocolVersion(1, b, 0); }, 0},
        {"ReadMemSystemConfigurePro", [p](CardControl& c) { return c.ReadMemSystemConfigurePro(1, p); }, 0},
        {"ReadSystemConfigurePro", [p](CardControl& c) { return c.ReadSystemConfigurePro(1, p); }, 0},
        {"SetSystemConfigParamPro", [p](CardControl& c) { return c.SetSystemConfigParamPro(1, p); }, 0},
    };
}

// Matches the three methods whose names end in "Pro", which report failures as 0 or -1.
bool IsProMethod(const std::string& name) { return name.ends_with("Pro"); }

// Without any link the plain requests return -6.
TEST_F(CardControlTest, EveryCardRequestNeedsAChannel) {
    for (const CheckCase& c : CardRequests()) {
        SCOPED_TRACE(c.name);
        // The Pro methods report any failure as 0 (reads) or -1 (write).
        const int16_t expected = IsProMethod(c.name) ? (std::string(c.name).find("Set") == 0 ? -1 : 0) : -6;
        EXPECT_EQ(c.call(control), expected);
    }
    EXPECT_FALSE(ModuleState::IsBusy());
}

// With the busy flag taken the plain requests return -7 and nothing reaches the card.
TEST_F(CardControlTest, EveryCardRequestRespectsTheBusyFlag) {
    Connect(Transport::Tcp);
    ASSERT_TRUE(ModuleState::TryTakeBusy());
    for (const CheckCase& c : CardRequests()) {
        SCOPED_TRACE(c.name);
        const int16_t expected = IsProMethod(c.name) ? (std::string(c.name).find("Set") == 0 ? -1 : 0) : -7;
        EXPECT_EQ(c.call(control), expected);
    }
    EXPECT_TRUE(card.Frames().empty());
    ModuleState::ReleaseBusy();
    // The flag is the module's: a second control sees it too.
    CardControl other;
    const char host[] = "127.0.0.1";
    ASSERT_EQ(other.SetIPAddress(P(host), static_cast<int16_t>(card.StartTcp())), 1);
    ASSERT_TRUE(ModuleState::TryTakeBusy());
    EXPECT_EQ(other.EraseFlashAll(1), kStatusBusy);
    ModuleState::ReleaseBusy();
    // Once the flag is released the same request is acknowledged.
    EXPECT_EQ(other.EraseFlashAll(1), kStatusAck);
}

// A host handler that fails while a request waits does not end the request: the method
// returns the card's answer (the card took the request, and the host learns it did), and the
// busy flag and the slots are free when it returns, so the next request runs at once.
TEST_F(CardControlTest, AFailureWhileWaitingIsAStatusAndFreesTheBusyFlag) {
    Connect(Transport::Tcp);
    // The card answers 100 after the request, so the control is still waiting when the UI pump
    // hook runs.
    card.Faults().delayMs = 100;
    // The hook throws on every pump during the wait.
    SetUiPumpHook([] { throw std::runtime_error("host failure"); });
    // The request still returns the card's acknowledgement despite the throwing hook.
    EXPECT_EQ(control.EraseFlashAll(1), kStatusAck);
    // Removed before the following checks so later requests pump normally.
    SetUiPumpHook(nullptr);
    EXPECT_FALSE(ModuleState::IsBusy());
    ASSERT_EQ(card.Frames().size(), 1u);
    // The single frame is the 'K' request just sent.
    EXPECT_EQ(card.Frames()[0][6], 'K');
    // The next request runs at once, so busy flag and slots are free.
    EXPECT_EQ(control.HardwareReset(1), kStatusAck);
}

// ---- methods without a card --------------------------------------------------------------

TEST_F(CardControlTest, SerialCmdTimeoutRange) {
    // 0 and 61 fall outside 1 to 60 and return -1, keeping the 1 set in SetUp.
    EXPECT_EQ(control.SetSerialCmdTimeout(0), -1);
    EXPECT_EQ(control.SetSerialCmdTimeout(61), -1);
    EXPECT_EQ(ModuleState::SerialCmdTimeout(), 1);
    // 60 is the largest accepted and returns 0.
    EXPECT_EQ(control.SetSerialCmdTimeout(60), 0);
    EXPECT_EQ(ModuleState::SerialCmdTimeout(), 60);
    control.ResetSerialCmdTimeout();
    // ResetSerialCmdTimeout restores the module's default.
    EXPECT_EQ(ModuleState::SerialCmdTimeout(), ModuleState::kDefaultSerialCmdTimeout);
}

TEST_F(CardControlTest, ChannelMethods) {
    // A null address gives 0.
    EXPECT_EQ(control.SetIPAddress(0, 5000), 0);
    // Exactly 32 characters; SetIPAddress refuses it with 0.
    const char tooLong[] = "an.address.of.thirty.two.letters";
    EXPECT_EQ(control.SetIPAddress(P(tooLong), 5000), 0);
    // Cancelling and unsetting without a link both return 1.
    EXPECT_EQ(control.CancelCommunication(1), 1);
    EXPECT_EQ(control.UnsetIPAddress(), 1);
    // Opening port 250 gives 0.
    EXPECT_EQ(control.StartCom(250, 115200), 0);  // no such port
    control.StopCom();
}

// A serial port that another control (another program) holds does not open, for root too;
// the holder keeps working, and once it lets go the port opens.
TEST_F(CardControlTest, APortAnotherControlHoldsDoesNotOpen) {
    // One device path, opened by two controls in turn.
    const std::string device = card.StartSerial(115200);
    ASSERT_EQ(control.Link().StartComDevice(device, 115200), 1);
    CardControl second;
    // The second open fails with 0, leaving the second control without a channel.
    EXPECT_EQ(second.Link().StartComDevice(device, 115200), 0);
    // kStatusNoChannel, and no frame reaches the card.
    EXPECT_EQ(second.EraseFlashAll(1), kStatusNoChannel);
    EXPECT_TRUE(card.Frames().empty());
    // The holder's requests still work.
    EXPECT_EQ(control.SaveSystemConfigureParam(1), kStatusAck);
    EXPECT_EQ(card.Frames().size(), 1u);
    // After StopCom the port opens for the second control.
    control.StopCom();
    EXPECT_EQ(second.Link().StartComDevice(device, 115200), 1);
}

// Passes if destroying a control with an open channel returns, on each transport, after one
// acknowledged request.
TEST_F(CardControlTest, DestroyingTheControlWithAChannelOpenJoinsItsThreads) {
    for (Transport transport : {Transport::Serial, Transport::Tcp}) {
        auto temporary = std::make_unique<CardControl>();
        if (transport == Transport::Serial) {
            ASSERT_EQ(temporary->Link().StartComDevice(card.StartSerial(115200), 115200), 1);
        } else {
            const char host[] = "127.0.0.1";
            ASSERT_EQ(temporary->SetIPAddress(P(host), static_cast<int16_t>(card.StartTcp())), 1);
        }
        // A request first, so the channel has run before the control goes away.
        ASSERT_EQ(temporary->EraseFlashAll(1), kStatusAck);
        // Destroys the control while its channel is open.
        temporary.reset();
    }
}

// Each file format must bring back what it stored.
TEST_F(CardControlTest, ParameterFileMethodsRoundTrip) {
    TempDir dir;
    cardparams::SystemConfigureParam record{}, back{};
    // Two fields set apart from zero, so a round trip that drops fields shows.
    record.SignWidth = 640;
    record.ScanningRange = 8;
    // The BIN round trip must give a record that packs identically.
    EXPECT_EQ(control.TransferStandardToBin(P(&record), dir / "p.bin"), 1);
    EXPECT_EQ(control.TransferBinToStandard(dir / "p.bin", P(&back)), 1);
    EXPECT_EQ(Packed(back), Packed(record));

    cardparams::SystemConfigureParam fromIni{};
    // The INI round trip is checked on the two fields set.
    EXPECT_EQ(control.TransferStandardToINI(P(&record), dir / "p.ini"), 1);
    EXPECT_EQ(control.TransferINIToStandard(dir / "p.ini", P(&fromIni)), 1);
    EXPECT_EQ(fromIni.SignWidth, 640);
    EXPECT_EQ(fromIni.ScanningRange, 8);

    Bytes raw(4096, 0);
    uint16_t length = 0;
    // An INI file yields a 4,096-byte raw image whose first 1,024 bytes are the packed record.
    EXPECT_EQ(control.TransferINIToRaw(dir / "p.ini", P(raw.data()), P(&length)), 1);
    EXPECT_EQ(length, 4096);
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 1024), Packed(fromIni));
    // 4095 bytes are refused with 0; only a full 4,096-byte image is written, giving 1.
    EXPECT_EQ(control.TransferRawToINI(P(raw.data()), 4095, dir / "q.ini"), 0);
    EXPECT_EQ(control.TransferRawToINI(P(raw.data()), 4096, dir / "q.ini"), 1);

    // A file without the verify text changes nothing.
    WriteText(dir / "bad.ini", "[VerifyHead]\nverify=nothing\n");
    cardparams::SystemConfigureParam kept = record;
    EXPECT_EQ(control.TransferINIToStandard(dir / "bad.ini", P(&kept)), -1);
    EXPECT_EQ(Packed(kept), Packed(record));

    cardparams::SystemConfigureParamExtend extend;
    // One byte set so the BIN round trip of the extension has a value to carry.
    extend.Data[1100] = 0x42;
    EXPECT_EQ(control.TransferStandardExtendToBin(P(&extend), dir / "p.bin"), 1);
    cardparams::SystemConfigureParamExtend extendBack;
    EXPECT_EQ(control.TransferBinToStandardExtend(dir / "p.bin", P(&extendBack)), 1);
    EXPECT_EQ(extendBack.Data[1100], 0x42);
    EXPECT_EQ(control.TransferStandardExtendToINI(P(&extend), dir / "e.ini"), 1);

    // The Pro and extension conversions each return 1, including reading extension data from a Pro
    // INI file.
    cardparams::SystemConfigureParamPro pro{};
    EXPECT_EQ(control.TransferStandardProToBin(P(&pro), dir / "p.bin"), 1);
    EXPECT_EQ(control.TransferBinToStandardPro(dir / "p.bin", P(&pro)), 1);
    EXPECT_EQ(control.TransferStandardProToINI(P(&pro), dir / "p.ini"), 1);
    EXPECT_EQ(control.TransferINIToStandardPro(dir / "p.ini", P(&pro)), 1);
    EXPECT_EQ(control.TransferINIToStandardExtend(dir / "p.ini", P(&extend)), 1);
    // Null records are refused.
    EXPECT_EQ(control.TransferBinToStandard(dir / "p.bin", 0), 0);
}

// The traced lines of the card control, kept while a test looks.
std::vector<std::string> traced;
// Trace sink that collects each line for the test below.
void KeepTrace(const std::string& line) { traced.push_back(line); }

// A parameter file that cannot be written or read gives -2, and the trace says why, naming
// the file: the status cannot carry it. A writer of INI files stores its keys in one batch.
TEST_F(CardControlTest, AFileThatCannotBeWrittenOrReadIsTracedWithItsReason) {
    // A directory named like an INI file, a FIFO, and a path inside a directory that does not
    // exist.
    TempDir dir;
    const std::string folder = dir / "folder.ini", fifo = dir / "fifo.bin", missing = dir / "none/p.bin";
    std::filesystem::create_directory(folder);
    // mkfifo must succeed, or the FIFO cases would test something else.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    cardparams::SystemConfigureParam record{};
    cardparams::SystemConfigureParamExtend extend;
    cardparams::SystemConfigureParamPro pro{};
    Bytes raw(4096, 0);
    struct Case {
        const char* what;
        std::string path;
        std::function<int16_t()> call;
        std::string reason;
    };
    // Each case must fail with -2 and trace the quoted path with the system's reason: "Is a
    // directory", the FIFO text, or the text for ENOENT.
    const Case cases[] = {
        {"record to INI", folder, [&] { return control.TransferStandardToINI(P(&record), folder); }, "Is a directory"},
        {"image to INI", folder, [&] { return control.TransferRawToINI(P(raw.data()), 4096, folder); },
         "Is a directory"},
        {"extension to INI", fifo, [&] { return control.TransferStandardExtendToINI(P(&extend), fifo); },
         "Not a regular file (a FIFO)"},
        {"Pro keys to INI", missing, [&] { return control.TransferStandardProToINI(P(&pro), missing); },
         std::strerror(ENOENT)},
        {"record to BIN", fifo, [&] { return control.TransferStandardToBin(P(&record), fifo); },
         "Not a regular file (a FIFO)"},
        {"extension into a BIN", missing, [&] { return control.TransferStandardExtendToBin(P(&extend), missing); },
         std::strerror(ENOENT)},
        {"BIN to record", missing, [&] { return control.TransferBinToStandard(missing, P(&record)); },
         std::strerror(ENOENT)},
    };
    // From here every trace line goes to traced.
    SetTraceSink(KeepTrace);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case, so exactly one line per failure is counted.
        traced.clear();
        EXPECT_EQ(c.call(), -2);
        ASSERT_EQ(traced.size(), 1u);
        // The path must appear in double quotes.
        EXPECT_NE(traced[0].find("\"" + c.path + "\""), std::string::npos) << traced[0];
        EXPECT_NE(traced[0].find(c.reason), std::string::npos) << traced[0];
    }
    // Removes the sink, so later tests trace nowhere.
    SetTraceSink(nullptr);
}

}  // namespace
