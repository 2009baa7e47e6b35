/*
 * Checks the colour-type arithmetic in sign_colors. It covers how a type code combines with the
 * configured shade count, type names and pixel formats, and how each type folds, inverts, dims and
 * indexes a COLORREF. It also covers the 9-bit RGB packing and the contents of the 256-entry sign
 * palette. Each case sets its type, and where needed its shade count, through ColorTypeScope.
 */
#include "signsoft/sign/sign_colors.h"

#include <gtest/gtest.h>

#include <set>

#include "signsoft/sign/tests/sign_colors_test.h"

namespace {

TEST(ColorTypeCodes, FollowTheConfiguredShadeCount) {
    struct Case {
        int shades;
        int code;
        int base;
        int withShades;  // ColorTypeWithShades(code)
        int normalized;
    };
    // The normalized type is the base type plus 3 with 8 shades, plus 6 with 256, and plus 0 with
    // 16. For example, with 8 shades, code 6 has base 0 and so normalizes to 3. With
    // kColourShadesNotSet, all three functions return the code unchanged.
    const Case cases[] = {
        {8, 1, 1, 4, 4},   {8, 6, 0, 8, 3},   {8, 8, 2, 8, 5},   {8, 0, 0, 3, 3},   {8, 2, 2, 5, 5},
        {256, 2, 2, 8, 8}, {256, 0, 0, 6, 6}, {256, 4, 1, 8, 7}, {16, 1, 1, 1, 1},  {16, 5, 2, 8, 2},
        {kColourShadesNotSet, 6, 6, 6, 6},    {kColourShadesNotSet, 4, 4, 4, 4},   {kColourShadesNotSet, 9, 9, 9, 9},
    };
    for (const Case& c : cases) {
        ColorTypeScope scope(1, c.shades);
        SCOPED_TRACE(testing::Message() << "shades " << c.shades << " code " << c.code);
        EXPECT_EQ(BaseColorType(c.code), c.base);
        EXPECT_EQ(ColorTypeWithShades(c.code), c.withShades);
        EXPECT_EQ(NormalizeColorType(c.code), c.normalized);
    }
}

TEST(ColorTypeCodes, NamesAndPixelFormats) {
    EXPECT_STREQ(ColorTypeName(0), "Single-Colour");
    EXPECT_STREQ(ColorTypeName(4), "Bi-Colour 64");
    EXPECT_STREQ(ColorTypeName(8), "Tri-Colour 65536");
    EXPECT_STREQ(ColorTypeName(9), "");
    for (int type = 0; type <= 8; ++type) {
        ColorTypeScope scope(type);
        // Types 0 to 4 draw with 8 bits per pixel and types 5 to 8 with 24.
        EXPECT_EQ(GetSignPixelFormat(), type <= 4 ? 8 : 24) << type;
    }
}

TEST(ColorArithmetic, ToSignColorByType) {
    struct Case {
        int type;
        COLORREF in;
        COLORREF out;
    };
    // Under type 0, a red channel at 0x80 or above becomes full red and every other channel is
    // dropped; a red below 0x80 stays as it is. Type 3 raises red to a level of the form n * 32 +
    // 31 (0x80 gives 0x9F), and it leaves 0 and a system colour alone. Type 6 keeps only the red
    // byte, type 7 red and green, and type 8 everything.
    const Case cases[] = {
        {0, 0x000080, 0x0000FF}, {0, 0x00007F, 0x00007F}, {0, 0xFFFF80, 0x0000FF}, {1, 0x808080, 0x00FFFF},
        {1, 0x00407F, 0x00407F}, {2, 0x80807F, 0xFFFF7F}, {2, 0x123456, 0x123456}, {3, 0x000080, 0x00009F},
        {3, 0, 0},               {3, 0x80000005, 0x80000005}, {3, 0x00FF00, 0x00001F}, {4, 0, 0x001F1F},
        {4, 0xFF4020, 0x005F3F}, {5, 0x204060, 0x3F5F7F}, {6, 0x123456, 0x000056}, {7, 0x123456, 0x003456},
        {8, 0x123456, 0x123456},
    };
    for (const Case& c : cases) {
        ColorTypeScope scope(c.type);
        EXPECT_EQ(ToSignColor(c.in), c.out) << "type " << c.type << " colour " << std::hex << c.in;
    }
}

TEST(ColorArithmetic, InvertKeepsTheLitChannels) {
    struct Case {
        int type;
        COLORREF in;
        COLORREF out;
    };
    // Only the channels the type can light are complemented, and the rest become zero. Tri-colour
    // turns 0x0000FF into 0xFFFF00, and type 8 complements all 24 bits.
    const Case cases[] = {
        {0, 0x0000FF, 0x000000}, {3, 0x000020, 0x0000DF}, {6, 0x123400, 0x0000FF}, {1, 0x00FF00, 0x0000FF},
        {4, 0x0000FF, 0x00FF00}, {7, 0xFF0000, 0x00FFFF}, {2, 0x0000FF, 0xFFFF00}, {5, 0x000000, 0xFFFFFF},
        {8, 0x123456, 0xEDCBA9},
        // A system colour is resolved first: COLOR_WINDOW is white, COLOR_WINDOWTEXT black.
        {8, 0x80000005, 0x000000}, {8, 0x80000008, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        ColorTypeScope scope(c.type);
        EXPECT_EQ(InvertSignColor(c.in), c.out) << "type " << c.type << " colour " << std::hex << c.in;
    }
}

TEST(ColorArithmetic, OffGhostAndIndexes) {
    // A channel counts as lit from 0x80 up, so 0x7F7F7F is off and a single channel at 0x80 is on.
    EXPECT_TRUE(IsColorOff(0x7F7F7F));
    EXPECT_FALSE(IsColorOff(0x000080));
    EXPECT_FALSE(IsColorOff(0x008000));
    EXPECT_FALSE(IsColorOff(0x800000));

    EXPECT_EQ(GetGhostColor(0x000000), 0x606060u);
    EXPECT_EQ(GetGhostColor(0x0000FF), 0x0000E0u);
    EXPECT_EQ(GetGhostColor(0x00FF00), 0x00E000u);
    EXPECT_EQ(GetGhostColor(0x00FFFF), 0x00E0E0u);
    EXPECT_EQ(GetGhostColor(0xFF0000), 0xFF8080u);

    // The index comes from the top bit of each channel: 0x80FF7F has blue and green lit and red
    // off, which gives 6.
    EXPECT_EQ(ColorIndexOf(0x80FF7F), 6);
    EXPECT_EQ(ColorIndexOf(0x0000FF), 1);

    // Folding of the eight indexes, per colour type.
    const int single[8] = {0, 1, 1, 1, 1, 1, 1, 1};
    // Under bi-colour, the indexes with blue in them fold onto red, green or yellow; type 4 keeps
    // all eight indexes.
    const int bi[8] = {0, 1, 2, 3, 2, 1, 2, 1};
    for (int i = 0; i < 8; ++i) {
        { ColorTypeScope s(0); EXPECT_EQ(MapColorIndex(i), single[i]); }
        { ColorTypeScope s(1); EXPECT_EQ(MapColorIndex(i), bi[i]); }
        { ColorTypeScope s(2); EXPECT_EQ(MapColorIndex(i), i); }
        { ColorTypeScope s(4); EXPECT_EQ(MapColorIndex(i), i); }
    }
}

TEST(ColorArithmetic, NineBitColours) {
    // Red takes the top three bits, green the middle three and blue the low three, and each step
    // is 0x20: red 7 gives 0xE0, and green 5 gives 0xA0.
    EXPECT_EQ(Rgb9ToColor(0), 0u);
    EXPECT_EQ(Rgb9ToColor(0x1FF), 0xE0E0E0u);
    EXPECT_EQ(Rgb9ToColor(7 << 6), 0x0000E0u);      // red
    EXPECT_EQ(Rgb9ToColor(5 << 3), 0x00A000u);      // green
    EXPECT_EQ(Rgb9ToColor(1), 0x200000u);           // blue
    for (int v = 0; v < 512; ++v) ASSERT_EQ(ColorToRgb9(Rgb9ToColor(v)), v);
    // The OR gives 0x1F3F5F, and each channel is truncated to its top three bits: red 0x5F gives
    // 2, green 0x3F gives 1, and blue 0x1F gives 0.
    EXPECT_EQ(ColorToRgb9(0x1F3F5F | 0x1F1F1F), (2 << 6) | (1 << 3) | 0);
}

TEST(SignPalette, HoldsPureColoursAndEveryRedGreenLevel) {
    const platform::Palette& palette = SignPalette();
    // The first eight entries are the pure colours in kPureColors order, the order that
    // ColorIndexOf numbers them in.
    ASSERT_EQ(palette.Count(), 256u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(palette[i], kPureColors[i]) << i;

    // Every colour a sign of types 3 and 4 can be given: the 8-shade picker levels (0 and
    // n * 32 + 31) and what ToSignColor makes of any colour.
    std::set<COLORREF> wanted;
    const int levels[] = {0x00, 0x1F, 0x3F, 0x5F, 0x7F, 0x9F, 0xBF, 0xDF, 0xFF};
    for (int g : levels)
        for (int r : levels) wanted.insert(platform::RGB(r, g, 0));
    for (int type : {3, 4}) {
        ColorTypeScope scope(type);
        // Stepping by 0x0107 samples red and green values across the low 16 bits without visiting
        // all 65536.
        for (COLORREF c = 0; c < 0x10000; c += 0x0107) wanted.insert(ToSignColor(c));
    }
    // NearestIndex must land on an exact match, so each of these colours has to appear in the
    // palette itself.
    for (COLORREF c : wanted) EXPECT_EQ(palette[palette.NearestIndex(c)], c) << std::hex << c;
}

}  // namespace
