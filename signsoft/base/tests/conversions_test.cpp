/*
 * Fixes the behaviour of the hex, decimal, BCD, byte-order, character-set and bit-array helpers
 * with set inputs and expected outputs. It also checks the exact EConvertError messages, not only
 * the exception type.
 */
#include "signsoft/base/conversions.h"
#include "signsoft/base/bit_array.h"

#include <gtest/gtest.h>

#include "platform/core/exception.h"

TEST(Conversions, HexTexts) {
    struct Case { uint32_t value; bool lead; int width; const char* text; };
    // With lead set, a "0" is put before a value whose first hex digit is a letter: 0xA5 gives
    // "0A5" but 0x9F gives "9F". Widths 1, 2 and 4 print 2, 4 and 8 digits, zero-padded.
    const Case cases[] = {
        {0xA5, true, 1, "0A5"},   {0x9F, true, 1, "9F"},      {0xA5, false, 1, "A5"},
        {0x00, true, 1, "00"},    {0xABCD, true, 2, "0ABCD"}, {0x12CD, true, 2, "12CD"},
        {0xABCD, false, 2, "ABCD"}, {0xDEADBEEF, true, 4, "0DEADBEEF"},
        {0x0000A00A, true, 4, "0000A00A"},
    };
    for (const Case& c : cases) {
        std::string s = c.width == 1 ? ByteToHex(static_cast<uint8_t>(c.value), c.lead)
                        : c.width == 2 ? WordToHex(static_cast<uint16_t>(c.value), c.lead)
                                       : DWordToHex(c.value, c.lead);
        EXPECT_EQ(s, c.text) << std::hex << c.value;
    }
    EXPECT_EQ(HexDigitChar(10), 'A');
    EXPECT_EQ(HexDigitChar(9), '9');
}

TEST(Conversions, DigitValuesAndTheirErrors) {
    EXPECT_EQ(DecDigitValue('7'), 7);
    EXPECT_EQ(HexCharToInt('f'), 15);
    EXPECT_EQ(HexCharToInt('B'), 11);
    // HexDigitValue returns -1 for a non-digit instead of raising, unlike DecDigitValue and
    // HexCharToInt below.
    EXPECT_EQ(HexDigitValue('g'), -1);
    EXPECT_EQ(HexDigitValue('0'), 0);
    try {
        DecDigitValue('a');
        FAIL();
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid DEC number");
    }
    try {
        HexCharToInt('x');
        FAIL();
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid HEX number");
    }
}

TEST(Conversions, HexStrToIntAndBytes) {
    // Blanks around the digits are trimmed, and letters of either case are read.
    EXPECT_EQ(HexStrToInt(" 1a2B "), 0x1A2Bu);
    EXPECT_EQ(HexStrToInt("123456789"), 0x23456789u);  // nine digits keep the last eight
    EXPECT_EQ(HexStrToInt("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(HexStrToInt("0"), 0u);
    try {
        HexStrToInt("  ");
        FAIL();
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "String is empty");
    }
    // A blank inside the digits or a sign raises EConvertError.
    EXPECT_THROW(HexStrToInt("12 34"), platform::EConvertError);
    EXPECT_THROW(HexStrToInt("-1"), platform::EConvertError);

    uint8_t buf[3] = {0xEE, 0xEE, 0xEE};
    // Digits are taken from the right in pairs, least significant byte first: "DE", then "BC",
    // then "A" padded to 0x0A.
    HexStrToBytes("ABCDE", 3, buf);
    EXPECT_EQ(buf[0], 0xDE);
    EXPECT_EQ(buf[1], 0xBC);
    EXPECT_EQ(buf[2], 0x0A);
}

TEST(Conversions, IntToStrPaddedAndBcd) {
    struct Case { int width; int64_t value; const char* text; };
    // A positive width pads with zeros but never cuts. Width -1 or -3 groups thousands with
    // commas, and INT64_MIN is printed in full.
    const Case cases[] = {
        {0, 42, "42"},        {5, 42, "00042"},          {2, 12345, "12345"},
        {-1, 1234567, "1,234,567"}, {-1, 1001, "1,001"}, {-1, 999, "999"},
        {-3, 1000000, "1,000,000"}, {0, -17, "-17"},    {-1, -1234, "-1,234"},
        {0, INT64_MIN, "-9223372036854775808"},
    };
    for (const Case& c : cases) EXPECT_EQ(IntToStrPadded(c.width, c.value), c.text) << c.value;

    EXPECT_EQ(IntToBcd(99), 0x99u);
    // Each decimal digit becomes one nibble, so 353 reads as 0x353.
    EXPECT_EQ(IntToBcd(353), 0x353u);
    EXPECT_EQ(IntToBcd(0), 0u);
    EXPECT_THROW(IntToBcd(-1), platform::EConvertError);
}

TEST(Conversions, WordsBytesAndCharSets) {
    // The low byte is the first argument.
    EXPECT_EQ(MakeWord(0x34, 0x12), 0x1234);
    EXPECT_EQ(SwapBytes32(0x11223344), 0x44332211u);
    const CharSet set = MakeCharSet("ab\xff");
    EXPECT_TRUE(CharInSet('a', set));
    // The set holds bytes of 0x80 and above as well.
    EXPECT_TRUE(CharInSet('\xff', set));
    EXPECT_FALSE(CharInSet('c', set));
}

TEST(BitArray, GetSetAndReverse) {
    uint8_t bits[32] = {};
    SetBit(9, bits, true);
    // Bits count from the least significant bit of byte 0, so bit 9 is mask 0x02 of byte 1.
    EXPECT_EQ(bits[1], 0x02);
    EXPECT_TRUE(GetBit(9, bits));
    SetBit(9, bits, false);
    EXPECT_FALSE(GetBit(9, bits));

    // Bits 110 (bit 0 = 1, bit 1 = 1, bit 2 = 0) reversed over 3 bits give 011; bits 3-31 clear.
    uint8_t word[4] = {0b11111011, 0xFF, 0xFF, 0xFF};
    ReverseBits(3, word);
    EXPECT_EQ(word[0], 0b110);
    EXPECT_EQ(word[1] | word[2] | word[3], 0);

    // 256 bits: bit i goes to 255 - i.
    uint8_t all[32] = {};
    SetBit(0, all, true);
    SetBit(100, all, true);
    // Bit 100 lands on 255 - 100 = 155.
    ReverseBits(256, all);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(GetBit(i, all), i == 255 || i == 155) << i;

    // 40 bits: the second word is cleared above bit 39 and the buffer past it is untouched.
    uint8_t longer[12] = {0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    // Bit 0 goes to 40 - 1 - 0 = 39, and the 0xFF bytes 5 to 7 end up clear.
    ReverseBits(40, longer);
    EXPECT_TRUE(GetBit(39, longer));
    for (int i = 0; i < 64; ++i)
        if (i != 39) {
            EXPECT_FALSE(GetBit(i, longer)) << i;
        }
    EXPECT_EQ(longer[8], 0xAA);
}
