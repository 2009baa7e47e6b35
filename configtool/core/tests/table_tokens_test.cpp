/*
 * Checks the tool's comma-separated token helpers and its text helpers. Tokens are counted and
 * picked by one-based position. Unsigned numbers are parsed in a base under a limit and an
 * optional digit cap, while decimal reading is lenient and clamps to int. Other cases cut text at
 * a UTF-16 unit count without splitting a character, trim it, and validate UTF-8.
 */
#include <gtest/gtest.h>

#include <optional>

#include "configtool/core/table_tokens.h"
#include "configtool/core/tool_text.h"

using namespace configtool;

namespace {

TEST(TableTokens, CountAndPick) {
    struct Case {
        const char* text;
        int count;
        std::vector<std::string> tokens;  // tokens 1..count
    };
    // An empty text still counts as one empty token, a comma with nothing beside it gives empty
    // tokens, and spaces around a token stay part of it.
    const Case cases[] = {
        {"", 1, {""}},
        {"5", 1, {"5"}},
        {"1,2,3", 3, {"1", "2", "3"}},
        {",x,", 3, {"", "x", ""}},
        {"12, 7 ,abc", 3, {"12", " 7 ", "abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CountTokens(c.text), c.count);
        for (int n = 1; n <= c.count; ++n) EXPECT_EQ(GetToken(c.text, n), c.tokens[static_cast<size_t>(n - 1)]);
        // Positions are one-based, so count + 1 and 0 both fall outside and give an empty text.
        EXPECT_EQ(GetToken(c.text, c.count + 1), "");
        EXPECT_EQ(GetToken(c.text, 0), "");
    }
}

TEST(ToolText, UnsignedNumbersOfABase) {
    struct Case {
        const char* text;
        int base;
        uint32_t limit;
        size_t maxDigits;
        std::optional<uint32_t> value;
    };
    // A value passes only if, after surrounding whitespace, every character is a digit of the
    // base, with no sign, prefix or inner space, and it is at most limit. A nonzero maxDigits caps
    // the digit count, so "000000001" in base 2 fails at nine digits though its value is 1. With
    // maxDigits 0 there is no cap, and 23 digits pass.
    const Case cases[] = {
        {"255", 10, 255, 0, 255},     {"256", 10, 255, 0, {}},        {" 007\r\n", 10, 255, 0, 7},
        {"", 10, 255, 0, {}},         {"  ", 10, 255, 0, {}},         {"+1", 10, 255, 0, {}},
        {"-0", 10, 255, 0, {}},       {"1 2", 10, 255, 0, {}},        {"12a", 10, 65535, 0, {}},
        {"4294967295", 10, 0xFFFFFFFF, 0, 0xFFFFFFFFu},               {"4294967296", 10, 0xFFFFFFFF, 0, {}},
        {"00000000000000000000001", 10, 1, 0, 1},                     {"11111111", 2, 255, 8, 255},
        {"000000001", 2, 255, 8, {}}, {"2", 2, 255, 8, {}},           {"fF", 16, 255, 0, 255},
        {"100", 16, 255, 0, {}},      {"0x1F", 16, 255, 0, {}},       {"g", 16, 255, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(UnsignedNumber(c.text, c.base, c.limit, c.maxDigits), c.value) << c.text;
}

TEST(ToolText, NumbersAndCuts) {
    // A sign and digits after spaces are read up to the first other character. No digits give 0,
    // and values past the int range clamp to its two ends.
    EXPECT_EQ(DecimalValue(" -12abc"), -12);
    EXPECT_EQ(DecimalValue("+7"), 7);
    EXPECT_EQ(DecimalValue("x1"), 0);
    EXPECT_EQ(DecimalValue(""), 0);
    EXPECT_EQ(DecimalValue("99999999999"), 2147483647);
    EXPECT_EQ(DecimalValue("-99999999999"), -2147483647 - 1);
    // UTF-16 units: a character beyond the basic plane takes two and is kept whole.
    EXPECT_EQ(CutUtf16Units("ab\xF0\x9F\x98\x80" "c", 3), "ab");
    // The four-byte character takes two units, so a limit of 3 stops before it and 4 takes it
    // whole but leaves out "c".
    EXPECT_EQ(CutUtf16Units("ab\xF0\x9F\x98\x80" "c", 4), "ab\xF0\x9F\x98\x80");
    // Each of these characters is one UTF-16 unit though three bytes in UTF-8, so a limit of 2
    // keeps two characters.
    EXPECT_EQ(CutUtf16Units("中文字", 2), "中文");
    EXPECT_EQ(TrimText(" \t x y \r\n"), "x y");
    EXPECT_TRUE(IsValidUtf8("été 中文"));
    // Lone single-byte accented letters are not UTF-8.
    EXPECT_FALSE(IsValidUtf8("\xE9t\xE9"));
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));  // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
}

}  // namespace
