// The page compiler: exact bytes of pages without text, sizes for every colour type and
// geometry, live-field records, size checks, and golden pictures of pages with text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "signsoft/pages/tests/page_fixture.h"

using namespace qvcell;

namespace {

// Golden pictures are binary PPM files; LEDSUITE_WRITE_GOLDEN=1 writes them afresh.
void ExpectGolden(const WalkedPage& page, const std::string& name) {
    // Golden files lie under the test data directory given by LEDSUITE_TEST_DATA, one per name
    // with a .ppm suffix.
    const std::string path = std::string(LEDSUITE_TEST_DATA) + "/golden/" + name + ".ppm";
    std::ostringstream ppm;
    // The header carries the walked page's width and height and a maximum sample of 255, so a
    // change of page size alone already makes the file differ.
    ppm << "P6\n" << page.width << " " << page.height << "\n255\n";
    // Each pixel is written low byte first, so with red in the low byte, as in 0x0000FF, the file
    // gets the red, green, blue order PPM expects; the top byte is dropped.
    for (uint32_t p : page.pixels) ppm << char(p & 0xFF) << char((p >> 8) & 0xFF) << char((p >> 16) & 0xFF);
    // Only a value starting with '1' writes; the helper then returns before any comparison, so a
    // writing run passes whatever the pixels are.
    if (const char* w = std::getenv("LEDSUITE_WRITE_GOLDEN"); w && *w == '1') {
        std::ofstream(path, std::ios::binary) << ppm.str();
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // ASSERT_TRUE in this void helper only leaves the helper; the calling test goes on after the
    // failure.
    ASSERT_TRUE(in) << "missing golden " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    // The whole file, header included, is compared as one string, so the message names the file
    // but not the first differing pixel.
    EXPECT_TRUE(expected.str() == ppm.str()) << "pixels differ from " << path;
}

// Counts the pixels in the half-open box left <= x < right, top <= y < bottom whose value differs
// from back; any other colour counts, bright or not.
int LitPixels(const WalkedPage& page, int left, int top, int right, int bottom, uint32_t back) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += page.Pixel(x, y) != back;
    return n;
}

}  // namespace

// With type 0 each of the three colour planes holds (w + 7) / 8 bytes a row, most significant bit
// first: for 10 pixels that is 0xFF for pixels 0 to 7 and 0xC0 for pixels 8 and 9, the six spare
// bits left clear.
TEST(TQVPageCompiler, PageWithoutTextBitPlanesExactly) {
    SignScope sign(0);
    PageFixture f(10, 2);
    f.model.PageProperties.BackColor = 0x0000FF;  // red
    // After 'BTMP' come four zero bytes, then width 10 and height 2 as little-endian 16-bit
    // values; the stream ends with a 'bKGD' record holding the background low byte first, then
    // 'FEND'.
    const std::vector<uint8_t> expected = {
        'B', 'T', 'M', 'P', 0, 0, 0, 0, 10, 0, 2, 0,
        0xFF, 0xC0, 0xFF, 0xC0,  // red plane
        0, 0, 0, 0,              // green plane
        0, 0, 0, 0,              // blue plane
        'b', 'K', 'G', 'D', 0xFF, 0, 0, 0, 'F', 'E', 'N', 'D'};
    EXPECT_EQ(f.Compile(), expected);
}

// For type 5 every pixel takes three bytes in red, green, blue order, so 2 x 2 pixels give four
// triples.
TEST(TQVPageCompiler, PageWithoutTextRgbRowsExactly) {
    SignScope sign(5);
    PageFixture f(2, 2);
    // Each byte has bits only in its top three, the part Kept below says types 3 to 5 keep, so the
    // bytes come out unchanged.
    f.model.PageProperties.BackColor = 0x20E0A0;  // blue 0x20, green 0xE0, red 0xA0
    std::vector<uint8_t> expected = {'B', 'T', 'M', 'P', 0, 0, 0, 0, 2, 0, 2, 0};
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), {0xA0, 0xE0, 0x20});
    // The bKGD record carries the same three bytes with a zero fourth.
    expected.insert(expected.end(), {'b', 'K', 'G', 'D', 0xA0, 0xE0, 0x20, 0, 'F', 'E', 'N', 'D'});
    EXPECT_EQ(f.Compile(), expected);
}

TEST(TQVPageCompiler, StreamSizesForEveryColourTypeAndGeometry) {
    struct Geometry {
        int w, h;
    } sizes[] = {{1, 1}, {7, 3}, {8, 8}, {96, 16}, {129, 33}};
    for (int type = 0; type <= 8; ++type) {
        for (const Geometry& g : sizes) {
            for (bool rotate : {false, true}) {
                SignScope sign(type, rotate);
                PageFixture f(g.w, g.h);
                // Types 0 to 2 use three bit planes of whole bytes a row, other types three bytes
                // a pixel: 129 x 33 gives 3 * 17 * 33 = 1683 bytes for type 0 and 3 * 129 * 33 =
                // 12771 for type 5.
                const size_t pixels = type < 3 ? 3 * static_cast<size_t>((g.w + 7) / 8) * g.h
                                               : 3 * static_cast<size_t>(g.w) * g.h;
                const auto bytes = f.Compile();
                // 12 bytes of BTMP header, the pixels, 8 bytes of bKGD record and 4 of FEND;
                // turning the sign changes none of it.
                EXPECT_EQ(bytes.size(), 12 + pixels + 8 + 4) << type << " " << g.w << "x" << g.h;
                // The walker reads the stream back by colour type, and the width and height it
                // finds must be the page's, turned or not.
                const WalkedPage page = PageStreamWalker(bytes, type).Walk();
                EXPECT_EQ(page.width, g.w);
                EXPECT_EQ(page.height, g.h);
            }
        }
    }
}

TEST(TQVPageCompiler, BadPageSizesAreRefusedAndNothingIsWritten) {
    SignScope sign(5);
    struct Size {
        int w, h;
    } bad[] = {{0, 16}, {96, 0}, {-5, 16}, {70000, 16}, {32768, 1}, {20000, 20000}};
    for (const Size& s : bad) {
        PageFixture f(96, 16);
        f.Text("A");
        // The layout is made while the page is still 96 x 16, so the refusal below comes from
        // CompilePage checking the changed size.
        f.layout.Relayout();
        f.model.PageProperties.Width = s.w;
        f.model.PageProperties.Height = s.h;
        platform::MemoryStream out;
        // The two bytes written first show that a refused page neither appends to the stream nor
        // truncates it.
        out.Write("xy", 2);
        EXPECT_THROW(f.compiler.CompilePage(0, out), platform::EConvertError) << s.w << "x" << s.h;
        EXPECT_EQ(out.Size(), 2u);
    }
    // 32767 is the largest width accepted, one below the refused 32768.
    EXPECT_NO_THROW(CheckPageSize(32767, 16));
    PageFixture f(8, 8);
    platform::MemoryStream out;
    f.layout.Relayout();
    // Only page 0 exists, so page 3 is refused with a platform::Exception and the empty stream
    // stays empty.
    EXPECT_THROW(f.compiler.CompilePage(3, out), platform::Exception);
    EXPECT_EQ(out.Size(), 0u);
}

TEST(TQVPageCompiler, RotatedSignKeepsTheSizes) {
    SignScope sign(0, true);
    PageFixture f(96, 16);
    f.Text("AB");
    const WalkedPage page = f.CompileAndWalk();
    EXPECT_EQ(page.width, 96);
    EXPECT_EQ(page.height, 16);
    ExpectGolden(page, "rotated_type0");
}

TEST(TQVPageCompiler, LiveFieldsBecomeRecordsAndStayOutOfThePixels) {
    SignScope sign(5);
    PageFixture f(400, 16);
    f.model.PageProperties.BackColor = 0x000000;
    f.model.TimeFormats.NewItem();
    f.model.TempFormats.NewItem();
    f.model.Counters.NewItem();
    f.Color(13);  // green on a red cell background
    f.Text("T");
    f.Cell(Make(kTime, 0));
    f.Cell(Make(kTemperature, 0));
    f.Cell(Make(kCounter, 0));
    const WalkedPage page = f.CompileAndWalk();
    // Each live field gives one record with its own tag, in the order of its cell: time,
    // temperature, counter.
    ASSERT_EQ(page.fields.size(), 3u);
    EXPECT_EQ(page.fields[0].tag, "TIME");
    EXPECT_EQ(page.fields[1].tag, "TMPR");
    EXPECT_EQ(page.fields[2].tag, "DECN");
    EXPECT_EQ(page.background, 0u);
    const auto cells = f.compiler.Drawing().LineCells(0, 0);
    // The line holds the letter T and the three fields, so field i is cell i + 1.
    ASSERT_EQ(cells.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        const WalkedField& field = page.fields[i];
        const TPlacedCell& placed = cells[i + 1].Placed;
        EXPECT_EQ(field.left, placed.X);
        EXPECT_EQ(field.right - field.left, placed.Metrics.Width);
        EXPECT_EQ(field.bottom - field.top, placed.Metrics.Height);
        EXPECT_EQ(field.back, 0x0000FFu);  // the red back of colour 13
        // The field's place shows its cell background only.
        const int right = std::min(field.right, page.width);
        EXPECT_EQ(LitPixels(page, field.left, field.top, right, std::min(field.bottom, 16), 0x0000FF), 0) << i;
    }
    // The letter before them is drawn.
    EXPECT_GT(LitPixels(page, 0, 0, cells[1].Placed.X, 16, 0x0000FF), 5);
}

TEST(TQVPageCompiler, FieldLeftOfThePageStartsAtZero) {
    SignScope sign(0);
    PageFixture f(20, 16);
    f.model.PageProperties.HorzAlignment = TPageProperties::haCenter;
    f.model.TimeFormats.NewItem();
    f.Cell(Make(kTime, 0));
    f.layout.Relayout();
    const auto cells = f.compiler.Drawing().LineCells(0, 0);
    ASSERT_EQ(cells.size(), 1u);
    // Centring a field wider than the 20-pixel page puts its left edge below zero, the case under
    // test.
    ASSERT_LT(cells[0].Placed.X, 0);
    const WalkedPage page = f.CompileAndWalk();
    ASSERT_EQ(page.fields.size(), 1u);
    // The record's left is clamped to 0 instead of being negative.
    EXPECT_EQ(page.fields[0].left, 0);
}

TEST(TQVPageCompiler, FieldAboveThePageStartsAtZero) {
    SignScope sign(0);
    PageFixture f(120, 16);
    f.model.PageProperties.OffsetY = -6;
    f.model.TimeFormats.NewItem();
    f.Cell(Make(kTime, 0));
    f.layout.Relayout();
    const auto cells = f.compiler.Drawing().LineCells(0, 0);
    ASSERT_EQ(cells.size(), 1u);
    const auto& line = f.layout.Pages()[0].Lines[0];
    // The field's top, line top plus line ascent minus the field's own ascent, is negative once
    // OffsetY is -6.
    ASSERT_LT(f.layout.LineTops(0)[0] + line.Ascent - cells[0].Placed.Metrics.Ascent, 0);
    const WalkedPage page = f.CompileAndWalk();
    ASSERT_EQ(page.fields.size(), 1u);
    EXPECT_EQ(page.fields[0].top, 0);
    // With top moved to 0 the bottom is the cell's full height, so the record keeps its height
    // instead of being cut at the page edge.
    EXPECT_EQ(page.fields[0].bottom, cells[0].Placed.Metrics.Height);
}

TEST(TQVPageCompiler, CustomPairFieldCarriesColour26AndItsColours) {
    SignScope sign(8);
    PageFixture f(120, 16);
    f.model.TempFormats.NewItem();
    f.model.SetCustomColors(0x00FF00, 0x400000);
    const int pair = f.model.CustomPairIndex();
    // kCustomColor combined with the pair index selects the custom pair set just above.
    f.Color(kCustomColor | static_cast<uint32_t>(pair));
    f.Cell(Make(kTemperature, 0));
    f.layout.Relayout();
    TEmbeddedObjects fields;
    f.compiler.CollectLiveFields(0, fields);
    ASSERT_EQ(fields.Items.size(), 1u);
    // The record stores colour index 26 for the custom pair and carries its foreground and
    // background colours themselves.
    EXPECT_EQ(fields.Items[0]->ColorIndex, 26);
    EXPECT_EQ(fields.Items[0]->CustomFore, 0x00FF00u);
    EXPECT_EQ(fields.Items[0]->CustomBack, 0x400000u);
    const WalkedPage page = f.CompileAndWalk();
    EXPECT_EQ(page.fields[0].back, 0x400000u);
}

TEST(TQVPageCompiler, FieldsOnTwoLinesSitOnTheirBaseLines) {
    SignScope sign(3);
    PageFixture f(400, 40);
    // Font 1 starts as a copy of font 0 and differs only in its larger size, so any height
    // difference comes from the size.
    f.model.Fonts.NewItem() = f.model.Fonts.Items(0);
    f.model.Fonts.Items(1).Size = 16;
    f.model.TimeFormats.NewItem();
    f.Text("a");
    f.Cell(Make(kTime, 0));
    f.Cell(kLineBreak);
    f.Cell(Make(kFont, 1));
    f.Text("B");
    f.Cell(Make(kTime, 0));
    const WalkedPage page = f.CompileAndWalk();
    ASSERT_EQ(page.fields.size(), 2u);
    const auto& lines = f.layout.Pages()[0].Lines;
    const auto tops = f.layout.LineTops(0);
    for (int i = 0; i < 2; ++i) {
        const auto cells = f.compiler.Drawing().LineCells(0, i);
        // Each field sits on its line's base line: its top is line top plus line ascent minus the
        // field's ascent.
        EXPECT_EQ(page.fields[i].top, tops[i] + lines[i].Ascent - cells[1].Placed.Metrics.Ascent);
    }
    // The larger font of the second line gives its field the larger font height in the record.
    EXPECT_GT(page.fields[1].fontHeight, page.fields[0].fontHeight);
}

// Golden pictures of a two-line page for several colour types, colours and patterns.
TEST(TQVPageCompiler, GoldenPagesWithText) {
    // Each case names a colour type, a colour cell value and the golden file.
    struct Case {
        int type;
        uint32_t color;
        const char* name;
    } cases[] = {
        {0, 0, "type0_red"},     {1, 13, "type1_green_on_red"}, {3, 2, "type3_yellow"},
        {5, 27, "type5_shade"},  {8, 22, "type8_blue"},         {8, 3, "type8_pattern3"},
        {8, 5, "type8_pattern5"}, {5, 8, "type5_pattern8"},     {8, 11, "type8_pattern11"},
        {8, 25, "type8_pattern25"}, {8, 4, "type8_pattern4"}, {8, 6, "type8_pattern6"},
        {8, 7, "type8_pattern7"},   {8, 9, "type8_pattern9"}, {8, 10, "type8_pattern10"},
        {0, 4, "type0_pattern4"},
    };
    for (const Case& c : cases) {
        SignScope sign(c.type);
        PageFixture f(64, 32);
        f.model.PageProperties.BackColor = 0x000000;
        f.Color(c.color);
        f.Text("Hello");
        f.Cell(kLineBreak);
        f.Text("Sign 42");
        const WalkedPage page = f.CompileAndWalk();
        // More than 40 pixels differ from the black background, so a blank page can't pass as a
        // golden picture.
        EXPECT_GT(LitPixels(page, 0, 0, 64, 32, 0), 40) << c.name;
        ExpectGolden(page, c.name);
    }
}

TEST(TQVPageCompiler, CompiledPixelsMatchThePageDrawnToABitmap) {
    SignScope sign(8);
    PageFixture f(64, 16);
    f.Color(21);
    f.Text("Match");
    const WalkedPage page = f.CompileAndWalk();
    // DrawPageToBitmap resizes the 1 x 1 bitmap to the page, which the width check below confirms.
    platform::Bitmap drawn(1, 1, 24);
    f.compiler.Drawing().DrawPageToBitmap(drawn, 0);
    ASSERT_EQ(drawn.Width(), 64);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(page.Pixel(x, y), drawn.GetPixel(x, y)) << x << "," << y;
}

namespace {

// Pillow's unsmoothed rendering of a text in the pinned font at 12 pixels, drawn at (8, 8)
// in a 96 x 32 picture: one string of '#' and '.' a row.
std::vector<std::string> PillowMask(const std::string& text) {
    // The text goes between single quotes in the script, and the script between double quotes on
    // the shell line, so the texts used hold neither quote.
    const std::string script = std::string("from PIL import Image, ImageFont, ImageDraw\n") +
                               "f = ImageFont.truetype('" + kPinnedFont + "', 12, layout_engine=ImageFont.Layout.BASIC)\n"
                               "im = Image.new('1', (96, 32), 0)\n"
                               "d = ImageDraw.Draw(im)\n"
                               "d.fontmode = '1'\n"
                               "d.text((8, 8), '" + text + "', font=f, fill=1)\n"
                               "for y in range(32): print(''.join('#' if im.getpixel((x, y)) else '.' for x in range(96)))\n";
    std::vector<std::string> rows;
    // Python's error output is discarded; any failure shows up as fewer than 32 rows.
    FILE* p = popen(("/usr/bin/python3 -c \"" + script + "\" 2>/dev/null").c_str(), "r");
    // An empty result makes the caller skip.
    if (!p) return rows;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) rows.emplace_back(buf, 96);
    pclose(p);
    return rows;
}

}  // namespace

// The compiled pixels of a line agree with Pillow's rendering of its text, up to where
// the text is placed.
TEST(TQVPageCompiler, TextPixelsAgreeWithPillow) {
    for (const char* text : {"Hello", "Sign 42"}) {
        const std::vector<std::string> mask = PillowMask(text);
        // Fewer than 32 rows means Python with Pillow could not be run, and the test is skipped
        // instead of failing.
        if (mask.size() != 32) GTEST_SKIP() << "no Python with Pillow";
        SignScope sign(0);
        PageFixture f(64, 16);
        f.Text(text);
        const WalkedPage page = f.CompileAndWalk();
        // Both lists are filled row by row, left to right, so their first entries are the
        // topmost-leftmost lit pixel of each rendering.
        std::vector<std::pair<int, int>> ours, theirs;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x)
                if (page.Pixel(x, y) != 0) ours.emplace_back(x, y);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 96; ++x)
                if (mask[y][x] == '#') theirs.emplace_back(x, y);
        ASSERT_FALSE(ours.empty());
        ASSERT_EQ(ours.size(), theirs.size()) << text;
        // The offset between the two first pixels is the difference in placement; after it every
        // pixel must coincide, so the shapes match exactly.
        const int dx = theirs[0].first - ours[0].first, dy = theirs[0].second - ours[0].second;
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(std::make_pair(ours[i].first + dx, ours[i].second + dy), theirs[i]) << text << " pixel " << i;
    }
}

namespace {

// Whether the sign of a colour type lights a channel (0 red, 1 green, 2 blue), and what it
// keeps of a lit channel's byte: bit 7 (types 0-2), the top 3 bits (3-5) or all (6-8).
bool Lit(int type, int channel) { return channel <= type % 3; }
// Types 0 to 2 turn 0x8F into 0x80 and 0x7F into 0; types 3 to 5 turn 0xFF into 0xE0 and 0x7F into
// 0x60.
uint32_t Kept(int type, uint32_t byte) { return type < 3 ? byte & 0x80 : type < 6 ? byte & 0xE0 : byte; }

// What the sign shows of a pixel: the kept part of each lit channel.
uint32_t Shown(int type, uint32_t pixel) {
    // Type 4 lights red and green (4 % 3 = 1), so 0x907F80 shows as 0x006080: red 0x80 kept, green
    // 0x7F cut to 0x60, blue dropped.
    uint32_t shown = 0;
    for (int ch = 0; ch < 3; ++ch)
        if (Lit(type, ch)) shown |= Kept(type, (pixel >> (8 * ch)) & 0xFF) << (8 * ch);
    return shown;
}

uint32_t UnlitPart(int type, uint32_t pixel) {
    // Keeps the bytes of unlit channels as they are; the test demands zero here, so type 0 needs
    // green and blue bytes of zero.
    uint32_t unlit = 0;
    for (int ch = 0; ch < 3; ++ch)
        if (!Lit(type, ch)) unlit |= pixel & (0xFFu << (8 * ch));
    return unlit;
}

// Colours at the edges of what the sign keeps, per channel and mixed.
std::vector<uint32_t> EdgeColours() {
    std::vector<uint32_t> colours;
    // Six byte values alone in red, green and blue and as a grey, then four mixes: 28 colours,
    // with values on both sides of 0x80, the bit types 0 to 2 keep.
    for (uint32_t e : {0x00u, 0x7Fu, 0x80u, 0x8Fu, 0x90u, 0xFFu})
        colours.insert(colours.end(), {e, e << 8, e << 16, e * 0x010101u});
    colours.insert(colours.end(), {0x907F80u, 0x7FFF8Fu, 0x8F8090u, 0x80FF7Fu});
    return colours;
}

}  // namespace

// Every colour the compiler receives, as the page background and as a text colour (also of a
// live field's glyph pictures), gives the pixels ToSignColor says the sign shows, and
// nothing in the channels the sign does not light.
TEST(TQVPageCompiler, EveryColourGivesWhatTheSignShows) {
    for (int type = 0; type <= 8; ++type) {
        SignScope sign(type);
        for (const uint32_t c : EdgeColours()) {
            SCOPED_TRACE(testing::Message() << "type " << type << " colour " << std::hex << c);
            // The colour goes through ToSignColor first; only what the sign shows of the result is
            // expected.
            const uint32_t expected = Shown(type, ToSignColor(c));
            {
                // A width of 9 leaves one pixel in the second byte of each plane row for types 0
                // to 2.
                PageFixture f(9, 2);
                f.model.PageProperties.BackColor = c;
                const WalkedPage page = f.CompileAndWalk();
                for (uint32_t p : page.pixels) {
                    ASSERT_EQ(Shown(type, p), expected) << std::hex << p;
                    ASSERT_EQ(UnlitPart(type, p), 0u) << std::hex << p;
                }
            }
            PageFixture f(96, 16);
            f.model.PageProperties.BackColor = 0;
            TQVTextColor pair;
            pair.ForeColor = c;
            pair.BackColor = 0;
            // TextColors.Add returns the new pair's index, which becomes the custom colour cell
            // value of the text colour.
            f.Color(kCustomColor | static_cast<uint32_t>(f.model.TextColors.Add(pair)));
            f.model.TempFormats.NewItem();
            f.Text("H");
            f.Cell(Make(kTemperature, 0));
            const WalkedPage page = f.CompileAndWalk();
            ASSERT_EQ(page.fields.size(), 1u);
            std::vector<uint32_t> pixels = page.pixels;
            // The field's glyph pictures are checked with the page pixels, since the field itself
            // is left out of the page.
            for (const WalkedGlyph& g : page.fields[0].glyphs) pixels.insert(pixels.end(), g.pixels.begin(), g.pixels.end());
            bool shown = false;
            for (uint32_t p : pixels) {
                // On a black background a pixel shows either nothing or exactly the expected
                // colour.
                ASSERT_TRUE(Shown(type, p) == 0 || Shown(type, p) == expected) << std::hex << p;
                ASSERT_EQ(UnlitPart(type, p), 0u) << std::hex << p;
                shown = shown || Shown(type, p) == expected;
            }
            // When the expected colour is 0, black pixels already count as shown.
            EXPECT_TRUE(shown);
        }
    }
}
