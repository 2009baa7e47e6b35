// Editing a long message through the undo history: one keystroke, one undo step, a typing
// run of 10,000 characters, and recording and undoing 2,500 and 10,000 steps, in messages
// of 64K, 256K and 1M cells with the caret in the middle. A keystroke and an undo step should
// cost the same at every size, and the runs should grow linearly with their length.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "signsoft/text/qv_history.h"

namespace {

using namespace qvcell;

// A message of paragraphs of 63 characters, one look throughout (its attribute cells all
// at the start, as a loaded message of one font holds them), caret in the middle.
struct Message {
    TQVEditModel model;
    std::unique_ptr<TQVHistory> history;

    explicit Message(int cells) {
        std::vector<uint32_t> text = {Make(kFont, 0), Make(kColor, 0), Make(kOutline, 0),
                                      Make(kOutlineColorLow, 255), Make(kOutlineColorHigh, 0)};
        text.reserve(static_cast<size_t>(cells) + 8);
        for (int i = 0; i < cells; ++i)
            text.push_back(i % 64 == 63 ? kLineBreak : static_cast<uint32_t>(i % 7 == 6 ? ' ' : 'a' + i % 26));
        model.Buffer().Store(text.data(), static_cast<int>(text.size()));
        model.MoveCaret(static_cast<int>(text.size()) / 2);
        history = std::make_unique<TQVHistory>(model);
    }

    // Moves the caret one cell left and records the move, so that the next edit starts a
    // new undo step.
    void StepLeft() {
        const int old = model.Caret();
        model.MoveCaret(model.Buffer().ToLogical(model.StepContentCells(model.Buffer().GapStart(), -1)));
        history->RecordCaretMove(old, 0);
    }
};

const int kSizes[] = {64 << 10, 256 << 10, 1 << 20};

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : kSizes) b->Arg(n);
}

}  // namespace

static void BM_Keystroke(benchmark::State& state) {
    Message m(static_cast<int>(state.range(0)));
    for (auto _ : state) m.history->Type('k');
}
BENCHMARK(BM_Keystroke)->Apply(Sizes)->Iterations(200)->Unit(benchmark::kMicrosecond);

static void BM_UndoStep(benchmark::State& state) {
    Message m(static_cast<int>(state.range(0)));
    m.history->Type('u');
    for (auto _ : state) {
        m.history->Undo();
        state.PauseTiming();
        m.history->Redo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoStep)->Apply(Sizes)->Iterations(100)->Unit(benchmark::kMicrosecond);

static void BM_TypingRun10000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Message m(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) m.history->Type(static_cast<uint32_t>('a' + i % 26));
    }
}
BENCHMARK(BM_TypingRun10000)->Apply(Sizes)->Iterations(3)->Unit(benchmark::kMillisecond);

// Steps alternate between a typed character and a caret move.
static void RecordSteps(benchmark::State& state, int steps) {
    for (auto _ : state) {
        state.PauseTiming();
        Message m(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        for (int i = 0; i < steps / 2; ++i) {
            m.history->Type('r');
            m.StepLeft();
        }
    }
}

static void UndoSteps(benchmark::State& state, int steps) {
    for (auto _ : state) {
        state.PauseTiming();
        Message m(static_cast<int>(state.range(0)));
        for (int i = 0; i < steps / 2; ++i) {
            m.history->Type('r');
            m.StepLeft();
        }
        state.ResumeTiming();
        for (int i = 0; i < steps; ++i) m.history->Undo();
    }
}

static void BM_Record2500Steps(benchmark::State& s) { RecordSteps(s, 2500); }
static void BM_Record10000Steps(benchmark::State& s) { RecordSteps(s, 10000); }
static void BM_Undo2500Steps(benchmark::State& s) { UndoSteps(s, 2500); }
static void BM_Undo10000Steps(benchmark::State& s) { UndoSteps(s, 10000); }
BENCHMARK(BM_Record2500Steps)->Apply(Sizes)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Record10000Steps)->Apply(Sizes)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo2500Steps)->Apply(Sizes)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo10000Steps)->Apply(Sizes)->Iterations(3)->Unit(benchmark::kMillisecond);

// n cells pasted as plain text into the middle of a message of n cells.
static void BM_PasteIntoMiddle(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TQVClipboardData clip;
    clip.Text = std::u16string(static_cast<size_t>(n), u'p');
    for (auto _ : state) {
        state.PauseTiming();
        Message m(n);
        state.ResumeTiming();
        m.history->Paste(clip);
    }
}
BENCHMARK(BM_PasteIntoMiddle)->Apply(Sizes)->Iterations(3)->Unit(benchmark::kMillisecond);
