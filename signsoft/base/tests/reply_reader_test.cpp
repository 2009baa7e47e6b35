/*
 * Tests the helpers that parse text replies from a stream: reading a line, splitting key=value,
 * the delimiter set, skipping a reply's lead-in, reading tokens and numbers, and spotting a 0x
 * prefix.
 */
#include "signsoft/base/reply_reader.h"

#include <gtest/gtest.h>

using platform::MemoryStream;

namespace {

MemoryStream Text(const std::string& s) { return MemoryStream(std::vector<uint8_t>(s.begin(), s.end())); }

char NextChar(platform::Stream& s) {
    char ch = 0;
    return s.Read(&ch, 1) == 1 ? ch : '\0';
}

}  // namespace

TEST(ReplyReader, ReadStreamLine) {
    // The line ends at \r and \n characters are dropped. The second read throws on last because no
    // \r follows it.
    MemoryStream s = Text("\nab\nc\rlast");
    EXPECT_EQ(ReadStreamLine(s), "abc");
    try {
        ReadStreamLine(s);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "End of file.");
    }
}

TEST(ReplyReader, SplitKeyValue) {
    struct Case { const char* line; const char* key; const char* value; };
    const Case cases[] = {
        {" Name = Value ", "Name", "Value"},
        {"a=b=c", "a", "b=c"},
        {"  alone  ", "alone", ""},
        {"=x", "", "x"},
    };
    for (const Case& c : cases) {
        // Both outputs start as old to show each is overwritten, even with an empty value. The
        // split is at the first = and both sides are trimmed.
        std::string key = "old", value = "old";
        SplitKeyValue(c.line, key, value);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ReplyReader, Delimiters) {
    const std::string delimiters = " ,\r\n;:./-={}()[]+*'\"";
    EXPECT_EQ(delimiters.size(), 20u);
    // Checking all 256 byte values proves exactly these 20 characters are delimiters.
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        EXPECT_EQ(IsTokenDelimiter(ch), c != 0 && delimiters.find(ch) != std::string::npos) << c;
    }
}

TEST(ReplyReader, SkipReplyPrefix) {
    // A caret and its letter, or one control byte, is skipped; an empty stream stays at position
    // 0.
    MemoryStream caret = Text("^Awrite");
    SkipReplyPrefix(caret);
    EXPECT_EQ(NextChar(caret), 'w');
    MemoryStream control = Text("\x02write");
    SkipReplyPrefix(control);
    EXPECT_EQ(NextChar(control), 'w');
    MemoryStream printable = Text("write");
    SkipReplyPrefix(printable);
    EXPECT_EQ(NextChar(printable), 'w');
    MemoryStream empty;
    SkipReplyPrefix(empty);
    EXPECT_EQ(empty.Position(), 0u);
}

TEST(ReplyReader, TokensAndNumbers) {
    MemoryStream s = Text("^Ewrite 0x1F, 42;\r\n");
    SkipReplyPrefix(s);
    EXPECT_EQ(ReadToken(s, 16), "write");
    // 0x1F is read as hex and 42 as decimal; only the line break is left, so the third read fails.
    uint32_t a = 0, b = 0, c = 7;
    EXPECT_TRUE(ReadNumber(s, a));
    EXPECT_EQ(a, 0x1Fu);
    EXPECT_TRUE(ReadNumber(s, b));
    EXPECT_EQ(b, 42u);
    EXPECT_FALSE(ReadNumber(s, c));

    MemoryStream caret = Text("  abc^def");
    EXPECT_EQ(ReadToken(caret, 16), "abc");
    EXPECT_EQ(NextChar(caret), '^');  // the caret is put back

    MemoryStream longToken = Text("abcdefgh");
    // A token longer than the maximum is cut there, and the next call reads the rest.
    EXPECT_EQ(ReadToken(longToken, 3), "abc");
    EXPECT_EQ(ReadToken(longToken, 30), "defgh");
    EXPECT_EQ(ReadToken(longToken, 30), "");

    MemoryStream bad = Text("12x5");
    uint32_t v = 0;
    EXPECT_TRUE(ReadNumber(bad, v));
    EXPECT_EQ(v, 12u);
    EXPECT_EQ(NextChar(bad), '5');  // the character that ended the number is consumed
}

TEST(ReplyReader, HasHexPrefix) {
    // The prefix is consumed in either case; otherwise the position is restored, even after a lone
    // 0.
    MemoryStream upper = Text("0X10");
    EXPECT_TRUE(HasHexPrefix(upper));
    EXPECT_EQ(upper.Position(), 2u);
    MemoryStream plain = Text("10");
    EXPECT_FALSE(HasHexPrefix(plain));
    EXPECT_EQ(plain.Position(), 0u);
    MemoryStream one = Text("0");
    EXPECT_FALSE(HasHexPrefix(one));
    EXPECT_EQ(one.Position(), 0u);
}
