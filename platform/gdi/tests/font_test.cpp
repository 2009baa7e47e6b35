/*
 * Tests that check fonts, text drawing and the font catalog against known pixels and numbers. Each
 * test builds a DejaVu Sans font from a LogFont and draws with a DeviceContext, then compares the
 * result with fixed values: metrics, CRC checksums, pixel counts or single pixels. Most tests draw
 * black text on white into a fresh 24-bit bitmap and then read the bitmap back. The catalog tests
 * share the FontCatalog::Instance() singleton, so faces registered in one test stay registered for
 * the rest of the run.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>

#include "platform/gdi/device_context.h"
#include "art.h"
#include "testsupport/scoped_environment.h"

using namespace platform;

namespace {

// The test never adds this file to the catalog, yet a lookup of "Liberation Sans" by name must
// return this path.
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

std::shared_ptr<Font> DejaVu(int height, int weight = kFontWeightNormal, bool italic = false,
                             FontQuality quality = FontQuality::NonAntialiased) {
    LogFont lf;
    lf.faceName = "DejaVu Sans";
    lf.height = height;
    lf.weight = weight;
    lf.italic = italic;
    lf.quality = quality;
    // The font file is passed in directly, so the face name here is not used to find the file.
    // Font(lf) in the catalog test has no path and must find its file from the name.
    return std::make_shared<Font>(lf, kDejaVu);
}

// Text drawn black on white into a fresh 24-bit bitmap.
Bitmap Render(std::shared_ptr<Font> font, std::u16string_view text, int w = 120, int h = 30) {
    Bitmap b(w, h, 24);
    b.Fill(kWhite);
    DeviceContext dc(b);
    dc.SelectFont(std::move(font));
    // Transparent mode changes only the glyph pixels. In the default opaque mode the whole text
    // cell is filled with the background colour, as the red test below shows.
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.TextOut(2, 2, text);
    return b;
}

uint32_t Crc(const Bitmap& b) {
    // Hashes Stride() * Height() bytes with a starting CRC of 0. This covers whole rows, including
    // any stride bytes past the visible pixels.
    return static_cast<uint32_t>(crc32(0, b.Bits(), static_cast<uInt>(b.Stride() * b.Height())));
}

}  // namespace

TEST(Font, PointsBecomePixelsAtNinetySixDpi) {
    // A negative height is the character height in pixels at 96 dpi, rounded: 8 pt gives 8 * 96 /
    // 72 = 10.67, so -11; 10 pt gives 13.33, so -13; 20 pt gives 26.67, so -27.
    std::pair<int, int> cases[] = {{8, -11}, {9, -12}, {10, -13}, {12, -16}, {20, -27}, {72, -96}};
    for (auto [points, height] : cases) EXPECT_EQ(PointsToHeight(points), height) << points;
}

TEST(Font, HeightRuleForCharacterAndCellHeights) {
    // DejaVu Sans: 2048 units an em, Windows ascent 1901 and descent 483.
    auto f = DejaVu(-20);
    const TextMetrics& m = f->Metrics();
    EXPECT_EQ(f->PixelSize(), 20);
    EXPECT_EQ(m.ascent, 19);
    EXPECT_EQ(m.descent, 5);
    EXPECT_EQ(m.height, 24);
    EXPECT_EQ(m.internalLeading, 4);
    EXPECT_EQ(m.externalLeading, 0);
    EXPECT_GT(m.aveCharWidth, 0);
    EXPECT_GE(m.maxCharWidth, m.aveCharWidth);
    // A positive height asks for the cell height. Ascent plus descent fills the cell exactly, and
    // whatever the em leaves over is internal leading.
    for (int cell : {10, 16, 24, 33}) {
        auto c = DejaVu(cell);
        EXPECT_EQ(c->Metrics().height, cell);
        EXPECT_EQ(c->Metrics().ascent + c->Metrics().descent, cell);
        EXPECT_EQ(c->Metrics().internalLeading, cell - c->PixelSize());
    }
}

TEST(Font, MonochromeTextIsTheSameBitsEveryTime) {
    Bitmap first = Render(DejaVu(-20), u"Hello, sign! 0123");
    // A second, separately built font must give the same bits, so the rendering cannot depend on
    // cached or earlier state.
    Bitmap second = Render(DejaVu(-20), u"Hello, sign! 0123");
    EXPECT_EQ(first, second);
    // Without anti-aliasing every pixel is pure black or pure white, so the two counts together
    // cover the whole bitmap.
    EXPECT_EQ(CountColor(first, kBlack) + CountColor(first, kWhite), first.Width() * first.Height())
        << "no smoothing";
    // The rendering of the pinned font file; a change here changes what signs receive.
    EXPECT_EQ(Crc(first), 0x1646f050u) << std::hex << Crc(first);
}

TEST(Font, SmoothedTextHasIntermediateShades) {
    Bitmap b = Render(DejaVu(-20, kFontWeightNormal, false, FontQuality::Antialiased), u"Smooth");
    // Anti-aliased text must leave at least one pixel that is neither pure black nor pure white.
    EXPECT_LT(CountColor(b, kBlack) + CountColor(b, kWhite), b.Width() * b.Height());
}

TEST(Font, OneBitMaskAndColourBitmapLightTheSamePixels) {
    auto font = DejaVu(-20);
    Bitmap colour = Render(font, u"Mask 42");
    // The 1-bit bitmap is drawn white on black. The Art output for its white pixels must match the
    // Art output for the black pixels of the 24-bit rendering.
    Bitmap mask(120, 30, 1);
    DeviceContext dc(mask);
    dc.SelectFont(font);
    dc.SetTextColor(kWhite);
    dc.SetBkColor(kBlack);
    dc.TextOut(2, 2, u"Mask 42");
    EXPECT_EQ(Art(mask, kWhite), Art(colour, kBlack));
}

TEST(Font, ExtentsAndAbcWidthsAgreeWithTheDrawnGlyphs) {
    auto font = DejaVu(-20);
    Bitmap b(40, 30, 24);
    DeviceContext dc(b);
    dc.SelectFont(font);
    Size extent = dc.GetTextExtent(u"HIl");
    // The range is inclusive, so 'H' to 'I' gives two entries, and abc[1] belongs to 'I'.
    auto abc = dc.GetCharABCWidths(U'H', U'I');
    ASSERT_EQ(abc.size(), 2u);
    int sum = 0;
    for (char32_t c : {U'H', U'I', U'l'}) {
        const Glyph& g = font->GlyphFor(c);
        AbcWidth w = g.Abc();
        // The A, B and C widths add up to the glyph's advance, and B is the width of the glyph's
        // black box, which is the mask width.
        EXPECT_EQ(w.a + w.b + w.c, g.advance);
        Bitmap m = g.Mask();
        EXPECT_EQ(m.Width(), w.b);
        sum += g.advance;
    }
    // The extent is the sum of the three advances, and its height is the cell height of 24 found
    // in the metrics test.
    EXPECT_EQ(extent, (Size{sum, 24}));
    EXPECT_EQ(abc[1], font->GlyphFor(U'I').Abc());

    // 'I' is a solid bar: its black box is all lit, a clear space each side.
    const Glyph& bar = font->GlyphFor(U'I');
    Bitmap m = bar.Mask();
    EXPECT_EQ(CountColor(m, kWhite), m.Width() * m.Height());
    EXPECT_GT(bar.Abc().a, 0);
    EXPECT_GT(bar.Abc().c, 0);
    EXPECT_EQ(bar.top, 15);  // the cap height sits on the base line

    // Drawn at x, the bar's first column is x + a and its top row ascent - top.
    b.Fill(kWhite);
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.TextOut(5, 0, u"I");
    // The ascent is 19, so the bar's top row is 19 - 15 = 4 and its first column is 5 + a. The
    // pixels one to the left and one above must stay white.
    EXPECT_EQ(b.GetPixel(5 + bar.Abc().a, 19 - bar.top), kBlack);
    EXPECT_EQ(b.GetPixel(5 + bar.Abc().a - 1, 19 - bar.top), kWhite);
    EXPECT_EQ(b.GetPixel(5 + bar.Abc().a, 19 - bar.top - 1), kWhite);
}

TEST(Font, EightBitCharactersUseTheWindowsCodePage) {
    auto font = DejaVu(-16);
    Bitmap wide(60, 20, 24), narrow(60, 20, 24);
    for (auto* b : {&wide, &narrow}) b->Fill(kWhite);
    DeviceContext dw(wide), dn(narrow);
    dw.SelectFont(font);
    dn.SelectFont(font);
    dw.TextOut(0, 0, u"\u20AC\u00E9\u2122");
    // In the default Windows-1252 code page, the bytes 0x80, 0xE9 and 0x99 are the euro sign, é
    // and ™. Both calls must therefore draw the same pixels.
    dn.TextOutA(0, 0, "\x80\xE9\x99");
    EXPECT_EQ(wide, narrow);
    EXPECT_EQ(dn.GetTextExtentA("\x80\xE9\x99"), dw.GetTextExtent(u"\u20AC\u00E9\u2122"));
    auto abc = dn.GetCharABCWidthsA(0x80, 0x81);
    // Byte 0x80 measures as the euro glyph, so the A variants go through the same
    // byte-to-character table.
    EXPECT_EQ(abc[0], font->GlyphFor(0x20AC).Abc());
}

TEST(Font, EightBitTextFollowsTheConfiguredCodePage) {
    // The environment variable is set only for the scope of this test. In Windows-1251, byte 0xC0
    // is А and byte 0xC6 is Ж.
    testsupport::ScopedEnvironment codePage("LEDSUITE_ANSI_CODEPAGE", "1251");
    auto font = DejaVu(-16);  // a new font: its byte table is made in this code page
    DeviceContext dc;
    dc.SelectFont(font);
    int cyrillicA = dc.GetTextExtent(u"\u0410\u0416").cx;
    int bytes = dc.GetTextExtentA("\xC0\xC6").cx;
    int single = dc.GetCharABCWidthsA(0xC6, 0xC6)[0].b;
    EXPECT_EQ(bytes, cyrillicA);
    EXPECT_EQ(single, font->GlyphFor(0x0416).width);
    // Ж and Æ (0xC6 in Windows-1252) must differ in width, so the check above can tell which code
    // page was used.
    EXPECT_NE(font->GlyphFor(0x0416).width, font->GlyphFor(0x00C6).width);
}

TEST(Font, SurrogatePairsAreOneCharacter) {
    auto font = DejaVu(-16);
    DeviceContext dc;
    dc.SelectFont(font);
    // U+1D400 is two UTF-16 units but is measured as one glyph.
    EXPECT_EQ(dc.GetTextExtent(u"\U0001D400").cx, font->GlyphFor(0x1D400).advance);
    // A lone high surrogate is measured as the replacement character U+FFFD.
    EXPECT_EQ(dc.GetTextExtent(u"\xD800").cx, font->GlyphFor(0xFFFD).advance);
}

TEST(Font, BoldAndItalicAreSynthesisedWhenTheFaceLacksThem) {
    auto regular = DejaVu(-20);
    auto bold = DejaVu(-20, kFontWeightBold);
    EXPECT_FALSE(regular->IsSynthesizedBold());
    EXPECT_TRUE(bold->IsSynthesizedBold());
    // At this size the synthesized bold adds exactly one pixel to both the advance and the ink
    // width.
    EXPECT_EQ(bold->GlyphFor(U'H').advance, regular->GlyphFor(U'H').advance + 1);
    EXPECT_EQ(bold->GlyphFor(U'H').width, regular->GlyphFor(U'H').width + 1);

    // A real bold face is used as it is.
    LogFont lf;
    lf.height = -20;
    lf.weight = kFontWeightBold;
    Font realBold(lf, kDejaVuBold);
    EXPECT_FALSE(realBold.IsSynthesizedBold());

    auto italic = DejaVu(-20, kFontWeightNormal, true);
    EXPECT_TRUE(italic->IsSynthesizedItalic());
    Bitmap m = italic->GlyphFor(U'l').Mask();
    // Returns the first column with a nonzero raw mask value in row y, or -1 when the row is
    // empty.
    auto firstLit = [&](int y) {
        for (int x = 0; x < m.Width(); ++x)
            if (m.GetRaw(x, y)) return x;
        return -1;
    };
    // The top row must start more than one column to the right of the bottom row.
    EXPECT_GT(firstLit(0), firstLit(m.Height() - 1) + 1) << "leans to the right";
}

TEST(Font, BackgroundModeUnderlineAndClip) {
    auto font = DejaVu(-16);
    const int ascent = font->Metrics().ascent, height = font->Metrics().height;
    Bitmap b(80, 24, 24);
    b.Fill(kWhite);
    DeviceContext dc(b);
    dc.SelectFont(font);
    dc.SetBkColor(kRed);
    Size extent = dc.GetTextExtent(u"ab");
    // The background mode has not been set yet, so this draw uses the default opaque mode and
    // fills the cell in red.
    dc.TextOut(1, 1, u"ab");
    // Opaque mode: the whole cell is red or black, nothing outside it changes.
    EXPECT_EQ(CountColor(b, kRed) + CountColor(b, kBlack), extent.cx * height);
    EXPECT_EQ(b.GetPixel(1, 1), kRed);
    EXPECT_EQ(b.GetPixel(1 + extent.cx, 1), kWhite);

    LogFont lf = font->Description();
    lf.underline = true;
    auto underlined = std::make_shared<Font>(lf, kDejaVu);
    b.Fill(kWhite);
    dc.SelectFont(underlined);
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.TextOut(0, 0, u"ab");
    // The underline row is the baseline (the ascent) plus the underline position, moved up by half
    // the thickness in integer division.
    int row = ascent + underlined->UnderlinePosition() - underlined->UnderlineThickness() / 2;
    for (int x = 0; x < extent.cx; ++x) EXPECT_EQ(b.GetPixel(x, row), kBlack) << x;

    b.Fill(kWhite);
    dc.SelectFont(font);
    // The clip rectangle's right and bottom edges are exclusive, so column 40 and row 8 must stay
    // white.
    dc.SetClipRect({0, 0, 40, 8});
    dc.TextOut(0, 0, u"HHHHHHHHHH");
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (x >= 40 || y >= 8) {
                ASSERT_EQ(b.GetPixel(x, y), kWhite);
            }
    EXPECT_GT(CountColor(b, kBlack), 0);
}

TEST(FontCatalog, FindsFacesByNameAndListsFamilies) {
    FontCatalog& catalog = FontCatalog::Instance();
    EXPECT_EQ(catalog.AddFontFile(kDejaVu), "DejaVu Sans");
    EXPECT_EQ(catalog.AddFontFile(kDejaVuBold), "DejaVu Sans");
    // The lookup ignores case, and the regular file is chosen when neither bold nor italic is
    // asked for.
    EXPECT_EQ(catalog.Find("dejavu sans", false, false).path, kDejaVu);
    FontFace bold = catalog.Find("DejaVu Sans", true, false);
    EXPECT_EQ(bold.path, kDejaVuBold);
    EXPECT_TRUE(bold.bold);

    LogFont lf;
    lf.faceName = "DejaVu Sans";
    lf.height = PointsToHeight(12);
    lf.weight = kFontWeightBold;
    lf.italic = true;
    // With no path, the font is found through the catalog. The bold file is used as it is, but no
    // italic file is registered, so italic is synthesized. 12 pt becomes -16, an em of 16 pixels.
    Font f(lf);
    EXPECT_EQ(f.FilePath(), kDejaVuBold);
    EXPECT_FALSE(f.IsSynthesizedBold());
    EXPECT_TRUE(f.IsSynthesizedItalic());
    EXPECT_EQ(f.PixelSize(), 16);

    lf.faceName = "Liberation Sans";
    lf.weight = kFontWeightNormal;
    lf.italic = false;
    EXPECT_EQ(Font(lf).FilePath(), kLiberation);

    auto names = EnumFontFamilies();
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Liberation Sans"), names.end());
    // Two files share the family name, yet the list holds the name only once.
    EXPECT_EQ(std::count(names.begin(), names.end(), "DejaVu Sans"), 1);
    // The comparator takes its strings by value, so lowering the case to compare them leaves the
    // list unchanged.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](std::string a, std::string b) {
        for (auto* s : {&a, &b}) std::transform(s->begin(), s->end(), s->begin(), ::tolower);
        return a < b;
    }));
}

TEST(FontCatalog, RejectsFilesThatAreNotFonts) {
    std::string path = ::testing::TempDir() + "not_a_font.ttf";
    // Writes a plain-text file with a .ttf name, so the font extension alone is not enough to be
    // accepted.
    std::ofstream(path) << "plain text";
    EXPECT_THROW(FontCatalog::Instance().AddFontFile(path), EFontError);
    LogFont lf;
    EXPECT_THROW(Font(lf, path), EFontError);
    // A file that does not exist fails with the same EFontError as a file that is not a font.
    EXPECT_THROW(Font(lf, "/nonexistent/font.ttf"), EFontError);
}
