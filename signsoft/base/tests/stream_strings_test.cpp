/*
 * Checks the length-prefixed string readers and writers against an in-memory stream, and the
 * message each exception code gives. Each test writes, rewinds with SetPosition(0) and reads back
 * in the same order. A further test feeds streams whose length field claims more bytes than
 * remain, and checks that the read throws and leaves its destination unchanged.
 */
#include "signsoft/base/stream_strings.h"

#include <gtest/gtest.h>

#include "signsoft/base/qvapp_exception.h"

using platform::MemoryStream;

TEST(StreamStrings, ByteLengthCutsAt255AndZeroLeavesDestination) {
    MemoryStream s;
    WriteByteLenStr(s, std::string(300, 'x'));
    WriteByteLenStr(s, "");
    // The 300-character string is cut to 255 behind a length byte of 255, and the empty string
    // writes only its zero length byte, so 1 + 255 + 1 = 257 bytes.
    EXPECT_EQ(s.Size(), 1u + 255u + 1u);
    EXPECT_EQ(s.Bytes()[0], 255);
    s.SetPosition(0);
    std::string a, b = "kept";
    ReadByteLenStr(s, a);
    // A zero length reads nothing, so b keeps "kept" rather than being emptied.
    ReadByteLenStr(s, b);
    EXPECT_EQ(a, std::string(255, 'x'));
    EXPECT_EQ(b, "kept");
}

TEST(StreamStrings, WordLengthRoundTripAndLimit) {
    MemoryStream s;
    WriteWordLenStr(s, "AB");
    // The 16-bit length goes low byte first: 2 becomes {2, 0}.
    EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{2, 0, 'A', 'B'}));
    WriteWordLenStr(s, std::string(65535, 'y'));
    // 65535 is the largest length that fits the 16-bit field; one more throws instead of being
    // cut.
    EXPECT_THROW(WriteWordLenStr(s, std::string(65536, 'z')), platform::Exception);
    s.SetPosition(0);
    std::string a, b;
    ReadWordLenStr(s, a);
    ReadWordLenStr(s, b);
    EXPECT_EQ(a, "AB");
    EXPECT_EQ(b.size(), 65535u);
}

TEST(StreamStrings, WideRoundTrip) {
    MemoryStream s;
    const std::u16string text = u"Ab\u00e9\U0001F600";
    WriteWideStr(s, text);
    // A 4-byte length, then two bytes per UTF-16 unit; the emoji takes a surrogate pair, so the
    // text has 5 units and the stream 4 + 10 = 14 bytes.
    EXPECT_EQ(s.Size(), 4u + 2u * text.size());
    s.SetPosition(0);
    std::u16string back;
    ReadWideStr(s, back);
    EXPECT_EQ(back, text);
}

// A length field larger than what is left must fail before anything is allocated
// and leave the destination as it was.
TEST(StreamStrings, LengthsPastTheEndRaise) {
    struct Case {
        std::vector<uint8_t> bytes;
        int kind;  // 0 byte, 1 word, 2 wide
    } cases[] = {
        {{5, 'a', 'b'}, 0},
        {{0xFF, 0xFF, 'a'}, 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}, 2},
        {{1}, 1},  // length field itself cut short
    };
    for (const auto& c : cases) {
        MemoryStream s(c.bytes);
        std::string str = "old";
        std::u16string wide = u"old";
        switch (c.kind) {
            case 0: EXPECT_THROW(ReadByteLenStr(s, str), platform::EStreamError); break;
            case 1: EXPECT_THROW(ReadWordLenStr(s, str), platform::EStreamError); break;
            default: EXPECT_THROW(ReadWideStr(s, wide), platform::EStreamError); break;
        }
        // Both destinations are checked in every case, so a read may touch neither its own
        // destination nor the other one.
        EXPECT_EQ(str, "old");
        EXPECT_EQ(wide, u"old");
    }
}

TEST(QvappException, MessagesByCode) {
    const std::pair<int, const char*> cases[] = {
        {0, "No error."},
        {4, "Communication timeout."},
        {17, "User break."},
        {18, "File IO error."},
        {25, "Change TCP/IP box baudrate failure"},
        {26, "A miss-reported error."},
        {255, "A miss-reported error."},
    };
    // Codes 26 and 255 both fall back to the same "miss-reported" text.
    for (auto [code, text] : cases) {
        EQvappException e(static_cast<uint8_t>(code));
        EXPECT_EQ(e.Code(), code);
        EXPECT_STREQ(e.what(), text);
    }
}
