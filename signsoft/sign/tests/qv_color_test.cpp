/*
 * Checks how TQVColor picks foreground and background codes from a colour-list index and turns
 * them into screen COLORREFs, then checks the mapping between list positions and colour indexes in
 * color_lists, then checks how sign font names are recognised and characters are mapped. Each
 * SelectColor and list case runs inside its own ColorTypeScope, and the expected result changes
 * with the colour type in force. The TQVColor cases preset DefaultBack and the custom colours
 * before each call, so the tests can tell which source the chosen back code came from.
 */
#include "signsoft/sign/qv_color.h"

#include <gtest/gtest.h>

#include "signsoft/sign/color_lists.h"
#include "signsoft/sign/sign_font_chars.h"
#include "signsoft/sign/tests/sign_colors_test.h"

namespace {

using Q = TQVColor;
// It differs from every palette code, so a case that expects kBack proves SelectColor kept
// DefaultBack rather than writing a palette background.
constexpr uint32_t kBack = 0x00123456;  // a page background code

constexpr uint32_t Pal(Q::Palette p) { return Q::PaletteCode(p); }

// A fresh colour starts as red on black, not inverse, and SetCodes sets all three fields at once.
TEST(TQVColor, CreatedRedOnBlack) {
    TQVColor color;
    EXPECT_EQ(color.ForeCode, 0xFFu);
    EXPECT_EQ(color.BackCode, 0u);
    EXPECT_EQ(color.DefaultBack, 0u);
    EXPECT_FALSE(color.Inverse);
    EXPECT_EQ(color.GetScreenForeColor(), 0x0000FFu);
    color.SetCodes(Pal(Q::kCyan), Pal(Q::kGreen), true);
    EXPECT_EQ(color.ForeCode, Pal(Q::kCyan));
    EXPECT_EQ(color.BackCode, Pal(Q::kGreen));
    EXPECT_TRUE(color.Inverse);
}

// Under tri-colour, list indexes 3 to 11 give patterns 0 to 8, 26 takes CustomFore and CustomBack,
// and 27 to 32 give codes that fall by 32 per step (27 gives 223 and 32 gives 63). Indexes 33 and
// -1 fall back to red on the default back.
TEST(TQVColor, SelectColorByTypeAndIndex) {
    struct Case {
        int type;
        int index;
        uint32_t fore;
        uint32_t back;
    };
    const Case cases[] = {
        // Tri-colour: every index as it is.
        {2, 0, Pal(Q::kRed), kBack},          {2, 1, Pal(Q::kGreen), kBack},       {2, 2, Pal(Q::kYellow), kBack},
        {2, 3, Q::PatternCode(0), kBack},     {2, 11, Q::PatternCode(8), kBack},   {2, 12, Pal(Q::kBlack), Pal(Q::kRed)},
        {2, 13, Pal(Q::kGreen), Pal(Q::kRed)}, {2, 14, Pal(Q::kYellow), Pal(Q::kRed)},
        {2, 15, Pal(Q::kBlack), Pal(Q::kGreen)}, {2, 16, Pal(Q::kRed), Pal(Q::kGreen)},
        {2, 17, Pal(Q::kYellow), Pal(Q::kGreen)}, {2, 18, Pal(Q::kBlack), Pal(Q::kYellow)},
        {2, 19, Pal(Q::kRed), Pal(Q::kYellow)}, {2, 20, Pal(Q::kGreen), Pal(Q::kYellow)},
        {2, 21, Pal(Q::kWhite), kBack},       {2, 22, Pal(Q::kBlue), kBack},       {2, 23, Pal(Q::kCyan), kBack},
        {2, 24, Pal(Q::kMagenta), kBack},     {2, 25, Q::PatternCode(9), kBack},   {2, 26, 0x00ABCDEF, 0x00010203},
        {2, 27, 223, kBack},                  {2, 32, 63, kBack},                  {2, 33, Pal(Q::kRed), kBack},
        {2, -1, Pal(Q::kRed), kBack},
        // Single colour: 12-20 become black on red, everything else red.
        {0, 14, Pal(Q::kBlack), Pal(Q::kRed)}, {0, 1, Pal(Q::kRed), kBack},        {0, 25, Pal(Q::kRed), kBack},
        {0, 29, Pal(Q::kRed), kBack},         {0, 26, 0x00ABCDEF, 0x00010203},
        // Bi-colour: the colours with blue fold onto red, green and yellow.
        {1, 21, Pal(Q::kYellow), kBack},      {1, 22, Pal(Q::kGreen), kBack},      {1, 23, Pal(Q::kGreen), kBack},
        {1, 24, Pal(Q::kRed), kBack},         {1, 25, Q::PatternCode(0), kBack},   {1, 18, Pal(Q::kBlack), Pal(Q::kYellow)},
        // Shaded types keep the index.
        {3, 29, 159, kBack},                  {4, 21, Pal(Q::kWhite), kBack},
    };
    // Every case builds a new colour, so no value left from an earlier case can hide a field that
    // SelectColor failed to set.
    for (const Case& c : cases) {
        ColorTypeScope scope(c.type);
        TQVColor color;
        color.DefaultBack = kBack;
        color.CustomFore = 0x00ABCDEF;
        color.CustomBack = 0x00010203;
        // The second argument is what sets Inverse, as the check at the end of the loop shows.
        color.SelectColor(c.index, true);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " index " << c.index);
        EXPECT_EQ(color.ForeCode, c.fore);
        EXPECT_EQ(color.BackCode, c.back);
        EXPECT_TRUE(color.Inverse);
    }
}

TEST(TQVColor, ScreenColours) {
    TQVColor color;
    const std::pair<Q::Palette, COLORREF> fores[] = {
        {Q::kBlack, 0x000000}, {Q::kRed, 0x0000FF},  {Q::kGreen, 0x00FF00}, {Q::kYellow, 0x00FFFF},
        {Q::kWhite, 0xFFFFFF}, {Q::kBlue, 0xFF0000}, {Q::kCyan, 0xFFFF00},  {Q::kMagenta, 0xFF00FF}};
    // Setting fore and back to the same palette entry checks both screen lookups for that entry in
    // one pass.
    for (auto [entry, screen] : fores) {
        color.SetCodes(Pal(entry), Pal(entry), false);
        EXPECT_EQ(color.GetScreenForeColor(), screen) << entry;
        // Only red, green and yellow light a back colour.
        const bool lit = entry == Q::kRed || entry == Q::kGreen || entry == Q::kYellow;
        EXPECT_EQ(color.GetScreenBackColor(), lit ? screen : 0u) << entry;
    }
    // Codes that are not palette codes pass through unchanged as screen colours.
    color.SetCodes(0x00405060, 0x00102030, false);
    EXPECT_EQ(color.GetScreenForeColor(), 0x00405060u);
    EXPECT_EQ(color.GetScreenBackColor(), 0x00102030u);
    color.Inverse = true;
    // With Inverse set, the back colour is the complement of the back code: 0xFFFFFF minus
    // 0x102030 gives 0xEFDFCF.
    EXPECT_EQ(color.GetScreenBackColor(), 0x00EFDFCFu);

    // Under a pattern the back is black, even on red.
    color.SetCodes(Q::PatternCode(0), Pal(Q::kRed), false);
    EXPECT_EQ(color.GetScreenBackColor(), 0u);
    EXPECT_EQ(color.GetScreenForeColor(), Q::kPatternColor);

    // Pattern 5 gives yellow, green, red in turn.
    color.SetCodes(Q::PatternCode(5), 0, false);
    // Each GetScreenForeColor call on a pattern moves Phase on, so Phase is reset to make the
    // cycle start at yellow; the fourth call shows that the cycle wraps after three steps.
    color.Phase = 0;
    EXPECT_EQ(color.GetScreenForeColor(), 0x00FFFFu);
    EXPECT_EQ(color.GetScreenForeColor(), 0x00FF00u);
    EXPECT_EQ(color.GetScreenForeColor(), 0x0000FFu);
    EXPECT_EQ(color.GetScreenForeColor(), 0x00FFFFu);
}

// The nine types share four lists: 1, 4 and 7 use the bi list, 3 and 6 the level list, and 2, 5
// and 8 the tri list. A list position out of range, whether negative or equal to the size, gives
// the first entry.
TEST(ColorLists, EntriesByType) {
    struct Case {
        int type;
        std::vector<int> entries;
    };
    const std::vector<int> bi = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 26};
    const std::vector<int> levels = {0, 27, 28, 29, 30, 31, 32, 12, 26};
    const std::vector<int> tri = {21, 0, 1, 22, 2, 23, 24, 3, 4, 5, 6, 7, 25, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 26};
    const Case cases[] = {{0, {0, 12}}, {1, bi}, {4, bi}, {7, bi}, {3, levels}, {6, levels}, {2, tri}, {5, tri}, {8, tri}};
    for (const Case& c : cases) {
        ColorTypeScope scope(c.type);
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(ListIndexToColorIndex(static_cast<int>(i)), c.entries[i]) << "type " << c.type;
            EXPECT_EQ(ColorIndexToListIndex(c.entries[i]), static_cast<int>(i)) << "type " << c.type;
        }
        EXPECT_EQ(ListIndexToColorIndex(-3), c.entries[0]);
        EXPECT_EQ(ListIndexToColorIndex(static_cast<int>(c.entries.size())), c.entries[0]);
    }
}

// A colour index that is not in the list maps to the position of the entry it folds onto. Under
// type 0, 13 and 20 land on 12's position 1. Under type 1, 21 lands on yellow at 2, 22 and 23 on
// green at 1, and 25 on the first pattern at 3. An index with no match gives position 0.
TEST(ColorLists, IndexesMissingFromTheList) {
    struct Case {
        int type;
        int colorIndex;
        int listIndex;
    };
    const Case cases[] = {
        {0, 13, 1}, {0, 20, 1}, {0, 1, 0},  {0, 21, 0}, {0, 26, 0},  {1, 21, 2}, {1, 22, 1}, {1, 23, 1},
        {1, 24, 0}, {1, 25, 3}, {4, 25, 3}, {7, 27, 0}, {1, 32, 0},  {3, 13, 7}, {3, 27, 1}, {6, 32, 6},
        {3, 5, 0},  {3, 21, 0}, {2, 27, 0}, {5, 30, 0}, {8, 99, 0},
    };
    for (const Case& c : cases) {
        ColorTypeScope scope(c.type);
        EXPECT_EQ(ColorIndexToListIndex(c.colorIndex), c.listIndex) << "type " << c.type << " index " << c.colorIndex;
    }
    ColorTypeScope scope(2);
    // The tri list starts with index 21, so list position 1 holds colour index 0.
    EXPECT_EQ(ListIndexToColorIndex(1), 0);
}

TEST(SignFontChars, MapOntoTheSignFontSet) {
    // A name counts as a sign font only when it starts with "QDF", in either case; "QD" is too
    // short, and "Arial QDF" has the text in the wrong place.
    EXPECT_TRUE(IsSignFontName("QDF16"));
    EXPECT_TRUE(IsSignFontName("qdf Big"));
    EXPECT_FALSE(IsSignFontName("QD"));
    EXPECT_FALSE(IsSignFontName("Arial QDF"));
    // ASCII stays as it is, some Latin letters and the euro sign move into the range from 128 up,
    // and anything else, including 0x80 and characters outside the BMP, becomes 127.
    const std::pair<char32_t, char32_t> cases[] = {
        {U'A', 65}, {0x7F, 127}, {0x00C7, 128}, {0x00FC, 129}, {0x00A1, 170}, {0x00F8, 172}, {0x0161, 184},
        {0x00C1, 186}, {0x20AC, 194}, {0x03B1, 127}, {0x0080, 127}, {0x1F600, 127}, {0x00C0, 187}, {0x00F5, 193}};
    for (auto [in, out] : cases) EXPECT_EQ(SignFontChar(in), out) << std::hex << static_cast<uint32_t>(in);
}

}  // namespace
