// Text rendering speed: one 256 x 64 page of 20-pixel text drawn through the device
// context into a 1-bit mask and into a 24-bit bitmap, next to a plain FreeType loop that
// loads and renders the same glyphs. Each reports glyphs per second.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "platform/gdi/device_context.h"

using namespace platform;

namespace {

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::u16string kLines[] = {u"Welcome to the show", u"Doors open 19:30", u"Tickets 12.50 EUR"};
constexpr int kLineStep = 22;

LogFont PageFont() {
    LogFont lf;
    lf.faceName = "DejaVu Sans";
    lf.height = -20;
    return lf;
}

int64_t GlyphsPerPage() {
    int64_t n = 0;
    for (const auto& line : kLines) n += static_cast<int64_t>(line.size());
    return n;
}

void DrawPage(DeviceContext& dc) {
    int y = 0;
    for (const auto& line : kLines) {
        dc.TextOut(0, y, line);
        y += kLineStep;
    }
}

void SetGlyphRate(benchmark::State& state) {
    state.counters["glyphs"] = benchmark::Counter(static_cast<double>(GlyphsPerPage()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Draws the page over and over into a 256 x 64 bitmap of the given depth, on black.
void DrawPagesInto(benchmark::State& state, int bitsPerPixel, COLORREF textColor) {
    Bitmap page(256, 64, bitsPerPixel);
    DeviceContext dc(page);
    dc.SelectFont(std::make_shared<Font>(PageFont(), kFontFile));
    dc.SetTextColor(textColor);
    dc.SetBkColor(RGB(0, 0, 0));
    for (auto _ : state) {
        DrawPage(dc);
        benchmark::DoNotOptimize(page.Bits());
    }
    SetGlyphRate(state);
}

void BM_PageIntoMask(benchmark::State& state) { DrawPagesInto(state, 1, RGB(255, 255, 255)); }
BENCHMARK(BM_PageIntoMask);

void BM_PageInto24Bit(benchmark::State& state) { DrawPagesInto(state, 24, RGB(255, 0, 0)); }
BENCHMARK(BM_PageInto24Bit);

// A new font for every page: every glyph is loaded and rendered again, as the plain
// FreeType loop does.
void BM_PageInto24BitUncached(benchmark::State& state) {
    Bitmap page(256, 64, 24);
    DeviceContext dc(page);
    dc.SetTextColor(RGB(255, 0, 0));
    for (auto _ : state) {
        dc.SelectFont(std::make_shared<Font>(PageFont(), kFontFile));
        DrawPage(dc);
        benchmark::DoNotOptimize(page.Bits());
    }
    SetGlyphRate(state);
}
BENCHMARK(BM_PageInto24BitUncached);

// Renders every glyph of the page with FreeType alone, as a plain loop would.
void RenderPagePlain(FT_Face face) {
    for (const auto& line : kLines)
        for (char16_t c : line) {
            FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
}

void BM_PlainFreeType(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFontFile, 0, &face) != 0) {
        state.SkipWithError("FreeType could not open the font");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 20);
    for (auto _ : state) RenderPagePlain(face);
    SetGlyphRate(state);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_PlainFreeType);

// The plain loop with the face opened for every page, to set beside the uncached run.
void BM_PlainFreeTypeOpenPerPage(benchmark::State& state) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        state.SkipWithError("FreeType could not start");
        return;
    }
    for (auto _ : state) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, kFontFile, 0, &face) != 0) {
            state.SkipWithError("FreeType could not open the font");
            break;
        }
        FT_Set_Pixel_Sizes(face, 0, 20);
        RenderPagePlain(face);
        FT_Done_Face(face);
    }
    SetGlyphRate(state);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_PlainFreeTypeOpenPerPage);

}  // namespace
