/*
 * Tests the simulated card by sending frames through a Session and checking the replies: image and
 * area reads and writes, the other commands, addressing, bad sums, reassembly from noise, ignored
 * and refused frames, and two cards on one line. The last test checks how FaultSwitches shape
 * delivered bytes.
 */
#include "testsupport/simulated_card.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::CardArea;
using testsupport::FaultSwitches;
using testsupport::SimulatedCard;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Frame(uint8_t address, char command, const Bytes& data = {}) {
    return SimulatedCard::BuildFrame(address, static_cast<uint8_t>(command), data);
}

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Sends one request and returns the single reply frame (empty when none).
Bytes Ask(SimulatedCard& card, const Bytes& frame) {
    // A fresh Session per request, so nothing left of an earlier frame affects this one.
    SimulatedCard::Session session(card);
    auto replies = session.Feed(frame.data(), frame.size());
    EXPECT_LE(replies.size(), 1u);
    return replies.empty() ? Bytes{} : replies.front();
}

// The type sits at index 6; a reply shorter than 8 bytes, an empty one included, gives 0. DataOf
// takes the bytes from index 7 up to, not including, the last byte.
uint8_t TypeOf(const Bytes& reply) { return reply.size() >= 8 ? reply[6] : 0; }
Bytes DataOf(const Bytes& reply) { return Bytes(reply.begin() + 7, reply.end() - 1); }

}  // namespace

TEST(SimulatedCard, FreshImagesAreValidAndCarryTheProtocolVersion) {
    SimulatedCard card;
    for (char command : {'D', 'd'}) {
        Bytes reply = Ask(card, Frame(1, command));
        ASSERT_EQ(TypeOf(reply), 'E');
        Bytes block = DataOf(reply);
        // Both images are 1024-byte blocks, with the marker at bytes 128 and 129 and the bytes 4,
        // 2, 0, 0 at 234 to 237.
        ASSERT_EQ(block.size(), 1024u);
        EXPECT_EQ(block[128], 'R');
        EXPECT_EQ(block[129], 'T');
        EXPECT_EQ(Bytes(block.begin() + 234, block.begin() + 238), (Bytes{4, 2, 0, 0}));
    }
    // Erasing the flash leaves the stored block without its marker.
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'K'))), 'C');
    EXPECT_NE(DataOf(Ask(card, Frame(1, 'D')))[128], 'R');
}

TEST(SimulatedCard, WorkingAndStoredImages) {
    SimulatedCard card;
    Bytes block(1024, 0x33);
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'A', block))), 'C');
    EXPECT_EQ(DataOf(Ask(card, Frame(1, 'd'))), block);
    // 'A' changes only the working image, so the stored one read by 'D' differs until 'B' saves.
    EXPECT_NE(DataOf(Ask(card, Frame(1, 'D'))), block);
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'B'))), 'C');  // save to flash
    EXPECT_EQ(DataOf(Ask(card, Frame(1, 'D'))), block);

    // The area write at 4090 touches only the working image: 'h' reads it back, 'g' from the
    // stored image gives zeros, and after the reset 'a' the working image holds zeros there too.
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'f', Join(CardArea(4090, 6), Bytes(6, 0x77))))), 'C');
    EXPECT_EQ(DataOf(Ask(card, Frame(1, 'h', CardArea(4090, 6)))), Bytes(6, 0x77));
    EXPECT_EQ(DataOf(Ask(card, Frame(1, 'g', CardArea(4090, 6)))), Bytes(6, 0));
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'a'))), 'C');  // reset: working from flash
    EXPECT_EQ(DataOf(Ask(card, Frame(1, 'h', CardArea(4090, 6)))), Bytes(6, 0));
    // An area write whose data do not match its length is refused.
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'f', Join(CardArea(0, 4), Bytes(3, 1))))), 'R');
}

TEST(SimulatedCard, OtherCommands) {
    SimulatedCard card;
    const std::string version = card.FirmwareVersion();
    EXPECT_EQ(DataOf(Ask(card, Frame(1, 'Q'))), Bytes(version.begin(), version.end()));
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'I', {9, 8, 7}))), 'C');
    EXPECT_EQ(DataOf(Ask(card, Frame(1, 'J'))), (Bytes{9, 8, 7}));
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'L', {0x01, 0x02, 0x03, 0xAA, 0xBB}))), 'C');
    EXPECT_EQ(DataOf(Ask(card, Frame(1, 'M', {0x01, 0x02, 0x03}))), (Bytes{0xAA, 0xBB}));
    // Three bytes never given to 'L' read back as 256 bytes of 0xFF.
    EXPECT_EQ(DataOf(Ask(card, Frame(1, 'M', {0xFF, 0xFF, 0xFF}))), Bytes(256, 0xFF));
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'W', Bytes(1536, 0x10)))), 'C');
    // Of the 1536 bytes 'W' took, 'X' answers with 512 until gammaReplyLength asks for all of
    // them.
    EXPECT_EQ(DataOf(Ask(card, Frame(1, 'X'))), Bytes(512, 0x10));
    card.gammaReplyLength = 1536;
    EXPECT_EQ(DataOf(Ask(card, Frame(1, 'X'))), Bytes(1536, 0x10));
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, '[', {1, 2, 3}))), 'C');
    EXPECT_EQ(card.LastWizardBytes(), (Bytes{1, 2, 3}));
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'b'))), 'C');
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'z'))), 'R');
}

TEST(SimulatedCard, AddressesBadSumsAndReassembly) {
    SimulatedCard card(5);
    EXPECT_TRUE(Ask(card, Frame(6, 'K')).empty());         // not this card
    // Address 0 reaches every card: the block is written, so byte 3 becomes 0x44, but no reply is
    // sent.
    EXPECT_TRUE(Ask(card, Frame(0, 'A', Bytes(4, 0x44))).empty());  // broadcast: acts silently
    EXPECT_EQ(card.WorkingImage()[3], 0x44);
    Bytes bad = Frame(5, 'K');
    // Flipping the low bit of the last byte spoils the sum, so the frame is dropped and counted.
    bad.back() ^= 1;
    EXPECT_TRUE(Ask(card, bad).empty());
    EXPECT_EQ(card.FramesWithBadSum(), 1);

    // Noise, then two frames cut at every byte.
    SimulatedCard::Session session(card);
    // The four noise bytes are skipped; fed one byte at a time, the Session keeps each partial
    // frame until it is complete.
    Bytes stream = Join(Join(Bytes{'Q', 'Z', 'x', 'Q'}, Frame(5, 'Q')), Frame(5, 'b'));
    std::vector<Bytes> replies;
    for (uint8_t b : stream) {
        for (auto& r : session.Feed(&b, 1)) replies.push_back(r);
    }
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(TypeOf(replies[0]), 'E');
    EXPECT_EQ(TypeOf(replies[1]), 'C');
    // Index 3 of a reply holds the card's address.
    EXPECT_EQ(replies[1][3], 5);
}

TEST(SimulatedCard, IgnoredFramesAreCountedButNeitherActedOnNorAnswered) {
    SimulatedCard card;
    // The first two frames for this card do nothing and go unanswered; the frame for address 2
    // does not use one up, so the third write is acted on. All four frames are still recorded.
    card.ignoreFrames = 2;
    const Bytes write = Frame(1, 'f', Join(CardArea(0, 2), {7, 8}));
    EXPECT_TRUE(Ask(card, write).empty());
    EXPECT_TRUE(Ask(card, Frame(2, 'd')).empty());  // another card's frame is not one of them
    EXPECT_TRUE(Ask(card, write).empty());
    EXPECT_EQ(card.WorkingImage()[0], 0);
    EXPECT_EQ(TypeOf(Ask(card, write)), 'C');
    EXPECT_EQ(card.WorkingImage()[1], 8);
    EXPECT_EQ(card.Frames().size(), 4u);
}

TEST(SimulatedCard, RefusalsByCommandAndAfterSomeFrames) {
    SimulatedCard card;
    const Bytes write = Frame(1, 'f', Join(CardArea(0, 2), {7, 8}));
    card.refuseCommand = 'f';
    EXPECT_EQ(TypeOf(Ask(card, write)), 'R');
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'd'))), 'E');
    card.refuseCommand = 0;
    // After one answered frame every frame is refused and none is acted on; -1 ends the refusals.
    card.framesBeforeRefusal = 1;
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'd'))), 'E');
    EXPECT_EQ(TypeOf(Ask(card, write)), 'R');
    EXPECT_EQ(TypeOf(Ask(card, Frame(1, 'd'))), 'R');
    EXPECT_EQ(card.WorkingImage()[0], 0);
    card.framesBeforeRefusal = -1;
    EXPECT_EQ(TypeOf(Ask(card, write)), 'C');
    EXPECT_EQ(card.WorkingImage()[1], 8);
}

TEST(SimulatedCard, ACardOnTheSameLineTakesTheFramesAddressedToIt) {
    SimulatedCard first(1);
    SimulatedCard second(2);
    first.ShareLine(&second);
    SimulatedCard::Session session(first);
    // Frames are handled in line order: the write for address 2 is taken and answered by second,
    // the read by first, and each card records only its own frame.
    const Bytes frames = Join(Frame(2, 'f', Join(CardArea(0, 1), {9})), Frame(1, 'd'));
    const auto replies = session.Feed(frames.data(), frames.size());
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0][3], 2);
    EXPECT_EQ(TypeOf(replies[0]), 'C');
    EXPECT_EQ(replies[1][3], 1);
    EXPECT_EQ(second.WorkingImage()[0], 9);
    EXPECT_EQ(first.WorkingImage()[0], 0);
    EXPECT_EQ(first.Frames().size(), 1u);
    EXPECT_EQ(second.Frames().size(), 1u);
}

TEST(FaultSwitches, ShapeWhatIsDelivered) {
    FaultSwitches faults;
    faults.noiseBytes = 3;
    faults.truncateBy = 2;
    faults.chunkSize = 4;
    std::vector<Bytes> writes;
    auto collect = [&](const uint8_t* p, size_t n) {
        writes.emplace_back(p, p + n);
        return true;
    };
    // Worked example: 3 noise bytes 0x20 to 0x22, plus the 7 data bytes less the 2 truncated, make
    // 8 bytes, sent as two chunks of 4.
    ASSERT_TRUE(DeliverWithFaults(faults, {1, 2, 3, 4, 5, 6, 7}, collect));
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (Bytes{0x20, 0x21, 0x22, 1}));
    EXPECT_EQ(writes[1], (Bytes{2, 3, 4, 5}));

    writes.clear();
    faults.Reset();
    faults.corruptLast = true;
    DeliverWithFaults(faults, {1, 2}, collect);
    // After Reset only corruptLast is set, so the last byte goes out XORed with 0x5A.
    EXPECT_EQ(writes.at(0), (Bytes{1, 2 ^ 0x5A}));
    faults.silence = true;
    writes.clear();
    // With silence on, the collector is never called.
    DeliverWithFaults(faults, {1, 2}, collect);
    EXPECT_TRUE(writes.empty());
}
