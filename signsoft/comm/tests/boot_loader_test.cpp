/*
 * Checks the framing of boot-loader messages and TBootReplyParser. Each part is set between caret
 * codes and followed by the CRC-32 of that part as eight hex digits, and "^C" ends a message. The
 * parser sets ReplyDone when a reply with the awaited word and numbers arrives, and ResendAsked
 * when the loader asks for a resend. Replies are built here with zlib's crc32, so the expected
 * checksums do not come from the code under test.
 */
#include "signsoft/comm/boot_loader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <random>

namespace {

// Start value 0 gives zlib's standard CRC-32 of the bytes.
uint32_t ZlibCrc(const std::string& text) {
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

std::string Hex(uint32_t v, bool lower) {
    char text[16];
    // Eight zero-padded hex digits; lower picks the letter case, and the parser must accept both.
    std::snprintf(text, sizeof text, lower ? "%08x" : "%08X", v);
    return text;
}

// A reply as a boot loader writes it, checksums made with zlib.
std::string Reply(const std::string& text, bool lower = false, int address = 1) {
    // For example, Reply("synchronize") is "^B1^D", eight digits, "^Asynchronize^D", eight digits,
    // then "^C".
    const std::string a = "^B" + std::to_string(address) + "^D";
    const std::string c = "^A" + text + "^D";
    return a + Hex(ZlibCrc(a), lower) + c + Hex(ZlibCrc(c), lower) + "^C";
}

// One character at a time, the way bytes come off a line.
void Feed(TBootReplyParser& parser, const std::string& text) {
    for (char c : text) parser.Feed(c);
}

}  // namespace

TEST(TBootReplyParser, MessagesCarryCrc32OfEachPart) {
    const std::string address = "^B12^D";
    EXPECT_EQ(BootAddressPart(12), address + Hex(ZlibCrc(address), false));
    const std::string command = "^Aprogram 20^D";
    EXPECT_EQ(BootCommandPart("program 20"), command + Hex(ZlibCrc(command), false) + "^C");
    // Whatever the part, its checksum is eight characters.
    EXPECT_EQ(BootChecksum("^A^D").size(), 8u);
}

TEST(TBootReplyParser, AwaitedRepliesAndResend) {
    struct Case {
        const char* what;
        std::string word;
        uint32_t a, b;
        std::string reply;
        bool done, resend;
    };
    // As the cases show, the word must match in case, write needs both of its numbers, extra words
    // after the word are allowed, and "resend" completes a write wait with ResendAsked.
    const Case cases[] = {
        {"synchronize", "synchronize", 0, 0, Reply("synchronize"), true, false},
        {"write with its numbers", "write", 128, 128, Reply("write 128 128"), true, false},
        {"write with other numbers", "write", 128, 128, Reply("write 129 128"), false, false},
        {"write without numbers", "write", 0, 128, Reply("write"), false, false},
        {"nand with more words", "nand", 0, 0, Reply("nand erase done"), true, false},
        {"baud", "baud", 9600, 0, Reply("baud 9600"), true, false},
        {"resend", "write", 0, 128, Reply("resend"), true, true},
        {"another word", "nand", 0, 0, Reply("synchronize"), false, false},
        {"case counts", "write", 0, 1, Reply("WRITE 0 1"), false, false},
        {"lower-case checksums", "write", 4, 2, Reply("write 4 2", true), true, false},
        {"another address", "synchronize", 0, 0, Reply("synchronize", false, 9), true, false},
        {"bad command checksum", "synchronize", 0, 0,
         Reply("synchronize").replace(Reply("synchronize").size() - 3, 1, "0"), false, false},
        {"bad address checksum", "synchronize", 0, 0, "^B1^D00000000^Asynchronize^D00000000^C", false, false},
        // A command part that ends without a checksum counts as it stands.
        {"no checksum", "synchronize", 0, 0, "^Asynchronize^C", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBootReplyParser parser;
        parser.Expect(c.word, c.a, c.b);
        Feed(parser, c.reply);
        EXPECT_EQ(parser.ReplyDone, c.done);
        EXPECT_EQ(parser.ResendAsked, c.resend);
        // Every case leaves the parser idle once the message has ended.
        EXPECT_EQ(parser.ParseState(), TBootReplyParser::psIdle);
    }
}

// Noise, broken messages and runs past the cap leave the parser idle, and the next good
// reply counts.
TEST(TBootReplyParser, NeverFailsOnMalformedInput) {
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(5);
    std::string noise;
    for (int i = 0; i < 20000; ++i) noise += static_cast<char>(random());
    const std::string good = Reply("write 256 128");
    struct Case {
        const char* what;
        std::string before;
    };
    std::string badChecksum = good;
    // Changes the fourth character from the end, a digit of the command checksum: '0' becomes '1'
    // and anything else '0', so it always differs.
    badChecksum[good.size() - 4] = badChecksum[good.size() - 4] == '0' ? '1' : '0';
    const Case cases[] = {
        {"random bytes", noise},
        {"a bad checksum", badChecksum},
        {"a 5,000-byte run", "^B1^D" + Hex(ZlibCrc("^B1^D"), false) + "^A" + std::string(5000, 'w')},
        {"an address part that never ends", "^B" + std::string(5000, '7')},
        {"cut messages", good.substr(0, 20) + good.substr(0, 30) + "^D^D^A^C^B"},
        {"an address part broken by noise", "^B1\x05x"},
        {"stray carets", "^^^^^Z^^A^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBootReplyParser parser;
        parser.Expect("write", 256, 128);
        Feed(parser, c.before);
        EXPECT_FALSE(parser.ReplyDone);
        // However long the run, the parser never buffers more than kMaxReply characters.
        EXPECT_LE(parser.BufferedLength(), TBootReplyParser::kMaxReply);
        Feed(parser, good);
        EXPECT_TRUE(parser.ReplyDone);
        EXPECT_FALSE(parser.ResendAsked);
    }
}

// A reply counts once: stray control codes after it do not check it again.
TEST(TBootReplyParser, AReplyIsCheckedOnce) {
    // A lone ^A byte, a lone ^C byte and the caret text "^A^C".
    for (const std::string& stray : {std::string("\x01"), std::string("\x03"), std::string("^A^C")}) {
        TBootReplyParser parser;
        parser.Expect("write", 0, 128);
        Feed(parser, Reply("resend"));
        EXPECT_TRUE(parser.ResendAsked);
        // Expecting again starts a new wait; the strays that follow must not count the earlier
        // resend a second time.
        parser.Expect("write", 0, 128);
        Feed(parser, stray);
        EXPECT_FALSE(parser.ReplyDone);
        EXPECT_FALSE(parser.ResendAsked);
    }
}
