// Page layout of a 50-page message of mixed fonts and live fields: a full layout, and the
// layout again after typing one character on page 25 (the editing case), with its cost
// relative to a full layout.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "signsoft/text/text_layout.h"

namespace {

using namespace qvcell;

// Proportional stand-in glyphs: widths 4-8 pixels in font 0, twice that in font 1.
class BenchGlyphs : public TGlyphSource {
public:
    // Width follows the character code: 'a' (97) gives 97 % 5 = 2, so 4 + 2 = 6 pixels in font 0
    // and 12 in font 1, and font 1 also returns larger values in every other field.
    TGlyphMetrics GlyphMetrics(char16_t ch, uint32_t font, uint8_t) override {
        const int w = (4 + ch % 5) * (font == 1 ? 2 : 1);
        return font == 1 ? TGlyphMetrics{w, 1, w - 2, 1, 16, 13, 3} : TGlyphMetrics{w, 0, w, 0, 8, 7, 1};
    }
    // Rotated glyphs measure exactly as upright ones with the same font and outline.
    TGlyphMetrics RotatedGlyphMetrics(char16_t ch, uint32_t font, uint8_t outline) override {
        return GlyphMetrics(ch, font, outline);
    }
    // Every item measures the same, whatever arguments it is asked with.
    TGlyphMetrics ItemMetrics(uint32_t, uint32_t, uint8_t) override { return {40, 0, 40, 0, 8, 7, 1}; }
};

// Built once per benchmark run. The glyph source and metrics must be declared before the layout,
// because members are constructed in declaration order and the layout holds the metrics.
struct Message {
    static constexpr size_t kPages = 50;

    BenchGlyphs glyphs;
    TEditCellMetrics metrics{glyphs, false};
    TQVEditModel model;
    TTextLayout layout{model, metrics};

    Message() {
        model.PageProperties.Width = 192;
        model.PageProperties.Height = 64;
        model.TimeFormats.NewItem();
        model.Counters.NewItem();
        TQVFont big;
        big.Size = 16;
        model.Fonts.Add(big);
        // Grows the message one line per round and lays it out again each time, stopping once it
        // spans at least 50 pages. Each line opens with a font code (font 1 on rounds 0, 3, 6 and
        // so on) and ends with a counter on even rounds and a time field on odd ones.
        for (int i = 0;; ++i) {
            model.Buffer().Store(Make(kFont, i % 3 == 0 ? 1 : 0));
            for (char ch : std::string("The quick brown fox jumps over the lazy dog "))
                model.Buffer().Store(static_cast<uint8_t>(ch));
            model.Buffer().Store(i % 2 ? Make(kTime, 0) : Make(kCounter, 0));
            model.Buffer().Store(kLineBreak);
            layout.Relayout();
            if (layout.Pages().size() >= kPages) break;
        }
    }
};

// The average of 200 full layouts, timed outside the benchmark loop, is the unit the typing
// counters are divided by.
double FullLayoutSeconds(Message& m) {
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRuns = 200;
    for (int i = 0; i < kRuns; ++i) m.layout.Relayout();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

}  // namespace

static void BM_FullLayout(benchmark::State& state) {
    Message m;
    for (auto _ : state) {
        m.layout.Relayout();
        benchmark::DoNotOptimize(m.layout.Pages().data());
    }
    state.counters["pages"] = static_cast<double>(m.layout.Pages().size());
    state.counters["pages_per_second"] = benchmark::Counter(
        static_cast<double>(m.layout.Pages().size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FullLayout);

static void BM_TypeOnPage25(benchmark::State& state) {
    Message m;
    const double full = FullLayoutSeconds(m);
    // Zero-based index 25. The caret goes three cells into the middle line of that page, and the
    // layout is refreshed so that the snapshot below starts from a settled state.
    const auto& page = m.layout.Pages()[25];
    m.model.MoveCaret(page.Lines[page.Lines.size() / 2].Start + 3);
    m.layout.Relayout();
    // The buffer as it was before any typing, restored after each round so that every keystroke
    // lands in identical text.
    const TCellBuffer original = m.model.Buffer();
    double typing = 0, relayout = 0;
    int laidOut = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        m.model.InsertTyped(u"x");
        const auto typed = std::chrono::steady_clock::now();
        m.layout.RelayoutChanges();
        benchmark::DoNotOptimize(m.layout.Pages().data());
        const auto end = std::chrono::steady_clock::now();
        // The typing total covers the insert plus the incremental layout; the relayout total
        // covers only the incremental layout.
        typing += std::chrono::duration<double>(end - start).count();
        relayout += std::chrono::duration<double>(end - typed).count();
        laidOut = m.layout.PagesLaidOut();
        // Every round types into the same message.
        state.PauseTiming();
        // The restore and full layout run with benchmark timing paused and lie outside both manual
        // timers, so neither counter includes them.
        m.model.Buffer() = original;
        m.layout.Relayout();
        state.ResumeTiming();
    }
    // The layout after the keystroke, and the keystroke with its layout, against a full layout.
    state.counters["relayout_vs_full"] = relayout / double(state.iterations()) / full;
    state.counters["keystroke_vs_full"] = typing / double(state.iterations()) / full;
    // Only the last round's count is kept.
    state.counters["pages_laid_out"] = laidOut;
    state.counters["pages"] = static_cast<double>(m.layout.Pages().size());
}
BENCHMARK(BM_TypeOnPage25);
