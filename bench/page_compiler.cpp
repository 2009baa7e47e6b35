// Compiling a 256 x 64 page with three lines of text and three live fields, then
// deflating it at level 9 as the send job does, for colour types 0 and 5. Reports pages
// per second and the compile time as a ratio of the deflate time (aim: at most 1).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <string>

#include "platform/gdi/device_context.h"
#include "signsoft/text/edit_glyph_source.h"
#include "signsoft/pages/page_compiler.h"
#include "signsoft/sign/sign_colors.h"

namespace {

using namespace qvcell;
using Clock = std::chrono::steady_clock;

// The same file is given to the glyph source and to the compiler.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Members are built in declaration order and each takes ones above it, from glyphs on down to the
// compiler; reordering them would hand over unbuilt objects. The device context draws only on the
// small measureBitmap.
struct Page {
    TQVEditModel model;
    platform::Bitmap measureBitmap{8, 8, 24};
    platform::DeviceContext dc{measureBitmap};
    TEditGlyphSource glyphs{model, dc};
    TEditCellMetrics metrics{glyphs, false};
    TTextLayout layout{model, metrics};
    TQVPageCompiler compiler{model, layout};

    Page() {
        model.Fonts.Items(0).FaceName = "DejaVu Sans";
        model.Fonts.Items(0).Size = 9;
        model.PageProperties.Width = 256;
        model.PageProperties.Height = 64;
        glyphs.FontFile = kFontFile;
        compiler.SetFontFile(kFontFile);
        // One time, temperature and counter format each, so the fields made with index 0 below
        // have a format to use.
        model.TimeFormats.NewItem();
        model.TempFormats.NewItem();
        model.Counters.NewItem();
        const char* lines[] = {"Welcome to the city hall ", "Temperature now ", "Days to the festival "};
        const uint32_t fields[] = {Make(kTime, 0), Make(kTemperature, 0), Make(kCounter, 0)};
        // Each line is a colour code (0, 4, 8), its text bytes, then a field; line breaks go
        // between lines only, so two in all.
        for (int i = 0; i < 3; ++i) {
            model.Buffer().Store(Make(kColor, static_cast<uint32_t>(i * 4)));
            for (const char* c = lines[i]; *c; ++c) model.Buffer().Store(static_cast<uint8_t>(*c));
            model.Buffer().Store(fields[i]);
            if (i < 2) model.Buffer().Store(kLineBreak);
        }
        // The layout is rebuilt once after the buffer is complete, before any compile.
        layout.Relayout();
    }

    std::vector<uint8_t> Compile() {
        platform::MemoryStream out;
        // Page 0 into a fresh stream each call, so no output carries over between iterations.
        compiler.CompilePage(0, out);
        return out.Bytes();
    }
};

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
    // compressBound is the worst-case size; compress2 overwrites size with the real length, and
    // resize trims to it.
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 9);
    out.resize(size);
    return out;
}

void BM_CompileAndDeflate(benchmark::State& state) {
    // SignColorType is a shared global: it is set before the page is built and restored at the
    // end, so later benchmarks see the old value.
    const int saved = SignColorType;
    SignColorType = static_cast<int>(state.range(0));
    Page page;
    double compileSeconds = 0, deflateSeconds = 0;
    size_t streamBytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::vector<uint8_t> stream = page.Compile();
        const auto t1 = Clock::now();
        const std::vector<uint8_t> packed = Deflate(stream);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(packed.data());
        // Compile and deflate are timed apart each iteration; compile 2 ms against deflate 4 ms
        // gives a ratio of 0.5.
        compileSeconds += std::chrono::duration<double>(t1 - t0).count();
        deflateSeconds += std::chrono::duration<double>(t2 - t1).count();
        streamBytes = stream.size();
    }
    // kIsRate divides the iteration count by elapsed time, giving pages per second.
    state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["compile_to_deflate"] = deflateSeconds > 0 ? compileSeconds / deflateSeconds : 0;
    // Only the last iteration's stream size is kept.
    state.counters["stream_bytes"] = static_cast<double>(streamBytes);
    SignColorType = saved;
}
BENCHMARK(BM_CompileAndDeflate)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
