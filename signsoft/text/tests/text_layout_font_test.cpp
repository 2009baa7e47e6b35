// Page layout on real glyphs of a pinned font, checked against line breaks that Pillow's
// own measure of the same font gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "platform/gdi/device_context.h"
#include "signsoft/text/edit_glyph_source.h"
#include "signsoft/text/text_layout.h"

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kText = "The quick brown fox jumps over the lazy dog and keeps running far away";

// Line starts (character indexes) of a greedy word wrap at each page width whose every
// decision is at least 3 pixels clear of the limit, from Pillow's advances of unsmoothed
// glyphs at 16 pixels.
std::map<int, std::vector<int>> PillowWraps() {
    const std::string script = std::string(R"(
import sys
from PIL import ImageFont
f = ImageFont.truetype(')") + kFontFile + R"(', 16, layout_engine=ImageFont.Layout.BASIC)
text = ')" + kText + R"('
adv = lambda s: sum(f.getlength(c, mode='1') for c in s)
words, pos = [], 0
for w in text.split(' '):
    words.append((pos, w)); pos += len(w) + 1
for width in range(60, 260, 7):
    starts, line, ok = [0], None, True
    for start, w in words:
        if adv(w) > width - 3: ok = False
        if line is None:
            line = w; continue
        cand = line + ' ' + w
        if abs(adv(cand) - width) < 3: ok = False
        if adv(cand) <= width: line = cand
        else: starts.append(start); line = w
    if ok: print(width, *starts)
)";
    std::map<int, std::vector<int>> wraps;
    FILE* p = popen(("/usr/bin/python3 -c \"" + script + "\" 2>/dev/null").c_str(), "r");
    if (!p) return wraps;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
        std::istringstream in(buf);
        int width, start;
        in >> width;
        while (in >> start) wraps[width].push_back(start);
    }
    pclose(p);
    return wraps;
}

}  // namespace

TEST(TTextLayoutRealFont, WrapsWhereThePillowMeasureDoes) {
    const auto wraps = PillowWraps();
    if (wraps.size() < 3) GTEST_SKIP() << "no Python with Pillow";

    TQVEditModel model;
    model.Fonts.Items(0).FaceName = "DejaVu Sans";
    model.Fonts.Items(0).Size = 12;  // 16 pixels
    model.PageProperties.Height = 1000;
    for (const char* c = kText; *c; ++c) model.Buffer().Store(static_cast<uint8_t>(*c));
    platform::Bitmap bitmap(8, 8, 24);
    platform::DeviceContext dc(bitmap);
    TEditGlyphSource glyphs(model, dc);
    glyphs.FontFile = kFontFile;
    TEditCellMetrics metrics(glyphs, false);
    TTextLayout layout(model, metrics);
    for (const auto& [width, starts] : wraps) {
        model.PageProperties.Width = width;
        layout.Relayout();
        std::vector<int> ours;
        for (const auto& line : layout.Pages()[0].Lines) ours.push_back(line.Start - 1);
        EXPECT_EQ(ours, starts) << "page width " << width;
    }
    // Lines are as high as the font's cell.
    const platform::TextMetrics tm = dc.GetTextMetrics();
    EXPECT_EQ(layout.Pages()[0].Lines[0].Height, tm.ascent + tm.descent);
}

TEST(TTextLayoutRealFont, TurnedGlyphsAndLiveFields) {
    TQVEditModel model;
    model.Fonts.Items(0).FaceName = "DejaVu Sans";
    model.Fonts.Items(0).Size = 12;
    model.PageProperties.Width = 1000;
    model.Buffer().Store('W');
    model.Buffer().Store('i');
    model.TempFormats.NewItem();
    model.Buffer().Store(qvcell::Make(qvcell::kTemperature, 0));
    platform::Bitmap bitmap(8, 8, 24);
    platform::DeviceContext dc(bitmap);
    TEditGlyphSource glyphs(model, dc);
    glyphs.FontFile = kFontFile;

    TEditCellMetrics upright(glyphs, false), turned(glyphs, true);
    const TGlyphMetrics w = upright.GetCellMetrics('W', 0, 0), i = upright.GetCellMetrics('i', 0, 0);
    EXPECT_GT(w.Width, i.Width);
    // Turned, every character is as wide as the font is high, and as high as its advance.
    const TGlyphMetrics tw = turned.GetCellMetrics('W', 0, 0), ti = turned.GetCellMetrics('i', 0, 0);
    EXPECT_EQ(tw.Width, ti.Width);
    EXPECT_EQ(tw.Height, w.Width);
    EXPECT_EQ(ti.Height, i.Width);

    // A temperature field is as wide as three of the widest digits, "-" and "°C".
    const TGlyphMetrics t = upright.GetCellMetrics(qvcell::Make(qvcell::kTemperature, 0), 0, 0);
    int widest = 0;
    for (char16_t c : std::u16string(u"0123456789?-")) widest = std::max(widest, dc.GetTextExtent(std::u16string(1, c)).cx);
    EXPECT_EQ(t.Width, 3 * widest + dc.GetTextExtent(u"-\u00B0C").cx);
    TTextLayout layout(model, turned);
    layout.Relayout();
    // The line loses the trailing space of its last cell, the field's last character.
    EXPECT_EQ(layout.Pages()[0].Lines[0].Width, 2 * tw.Width + t.Width - t.C);
}

#include "platform/gdi/bmp_file.h"
#include "signsoft/sign/qv_color.h"
#include "signsoft/sign/sign_colors.h"

TEST(TTextLayoutRealFont, LiveFieldsAndPicturesDrawInTheirBox) {
    TQVEditModel model;
    model.Fonts.Items(0).FaceName = "DejaVu Sans";
    model.Fonts.Items(0).Size = 12;
    model.TempFormats.NewItem();
    platform::Bitmap canvas(120, 30, 24);
    canvas.Fill(0);
    platform::DeviceContext dc(canvas);
    TEditGlyphSource glyphs(model, dc);
    glyphs.FontFile = kFontFile;
    glyphs.SelectFont(0);
    TQVColor red;
    red.SelectColor(0, false);
    model.TempFormats.Color = &red;

    TDCTextMeasurer measurer(dc);
    const TGlyphMetrics m = model.TempFormats.GetItemMetrics(kMetricsAbc | kMetricsVertical, measurer, false, 0);
    model.TempFormats.DrawItem(dc, 10, 2, 0, false, m, 0);  // "20°C", narrower than "-???°C"
    int left = 999, right = -1;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x)
            if (canvas.GetPixel(x, y) != 0) {
                EXPECT_EQ(canvas.GetPixel(x, y), 0x0000FFu);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0);
    EXPECT_GE(left, 10);
    EXPECT_LT(right, 10 + m.Width);
    // Centred by the characters' advances: the ink of "20°C" sits off centre by the side
    // bearings of its "2" and "C", within 4 pixels at this size.
    EXPECT_LE(std::abs((left - 10) - (10 + m.Width - 1 - right)), 4);

    // A picture is copied where asked, inverted for an inverse colour.
    const int savedType = SignColorType;
    SignColorType = 8;
    platform::Bitmap pic(2, 1, 24);
    pic.SetPixel(0, 0, 0x00FF00);
    pic.SetPixel(1, 0, 0x000000);
    platform::MemoryStream bmp;
    platform::BmpFile::Write(bmp, pic);
    model.Pictures.NewItem().Picture = bmp.Bytes();
    TQVColor inverse;
    inverse.Inverse = true;
    model.Pictures.DrawItem(dc, 100, 20, 0, false, {}, 0);
    EXPECT_EQ(canvas.GetPixel(100, 20), 0x00FF00u);
    model.Pictures.Color = &inverse;
    model.Pictures.DrawItem(dc, 100, 20, 0, false, {}, 0);
    EXPECT_EQ(canvas.GetPixel(100, 20), 0xFF00FFu);
    EXPECT_EQ(canvas.GetPixel(101, 20), 0xFFFFFFu);
    model.Pictures.Items(0).Picture = {'B', 'M', 1};  // unreadable: nothing drawn
    model.Pictures.DrawItem(dc, 100, 20, 0, false, {}, 0);
    EXPECT_EQ(canvas.GetPixel(100, 20), 0xFF00FFu);
    SignColorType = savedType;
}
