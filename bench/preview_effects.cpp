// Schedule preview effects: one step of each effect on a 256 x 64 task, next to one
// full-area BitBlt of the same size. A step runs on the user-interface thread at every
// timer tick (intervals down to 10 ms), so it should stay within a few blits.
#include <benchmark/benchmark.h>

#include "platform/gdi/device_context.h"
#include "signsoft/editors/preview_effects.h"

using namespace platform;

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 64;

Bitmap Pattern(int seed) {
    Bitmap b = MakeScreenBitmap(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) b.SetPixel(x, y, RGB((x * 7 + seed) & 0xFF, (y * 13 + seed) & 0xFF, (x ^ y) & 0xFF));
    return b;
}

void FullAreaBitBlt(benchmark::State& state) {
    const Bitmap source = Pattern(1);
    Bitmap target = MakeScreenBitmap(kWidth, kHeight);
    DeviceContext dc(target);
    for (auto _ : state) {
        dc.BitBlt(0, 0, kWidth, kHeight, source, 0, 0);
        benchmark::DoNotOptimize(target.Bits());
    }
}
BENCHMARK(FullAreaBitBlt);

// Steps the effect over and over; a finished effect starts again (not timed).
void EffectStep(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Bitmap old = Pattern(1), next = Pattern(2);
    Bitmap screen = old;
    TPreviewRandom random(1);
    TPreviewEffect effect;
    effect.Start(kind, 8, edLeft, 0, random);
    for (auto _ : state) {
        effect.Step(screen, next);
        benchmark::DoNotOptimize(screen.Bits());
        if (effect.Finished()) {
            state.PauseTiming();
            screen = old;
            effect.Start(kind, 8, edLeft, 0, random);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(EffectStep)
    ->ArgName("kind")
    ->Arg(ekImmediate)
    ->Arg(ekSlide)
    ->Arg(ekCover)
    ->Arg(ekRoll)
    ->Arg(ekInterlacedSlide)
    ->Arg(ekInterlacedRoll)
    ->Arg(ekShutter)
    ->Arg(ekJump)
    ->Arg(ekSnow)
    ->Arg(ekRandom)
    ->Arg(ekShoot)
    ->Arg(ekExplode)
    ->Arg(ekPacMan)
    ->Arg(ekWave);

}  // namespace
