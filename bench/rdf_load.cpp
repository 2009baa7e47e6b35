// Loading a schedule whose embedded sources all carry one name: each source still gets a
// working copy of its own, so the names are made unique as they are read; and a task whose
// frames all carry one name, which get "Copy" names. The time should grow about as n log n;
// the three sizes show the growth (see the complexity lines).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "signsoft/schedule/rdf_schedule.h"

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void PutString(std::vector<uint8_t>& b, const std::string& s) {
    Put16(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// A schedule file of count sources "C:\pics\logo.bmp" of 16 bytes each, and an empty tree.
std::vector<uint8_t> SameNamedSources(size_t count) {
    std::vector<uint8_t> b(kRdfMagic.begin(), kRdfMagic.end());
    Put32(b, kRdfCurrentVersion);
    Put32(b, static_cast<uint32_t>(count));
    const std::string name = "C:\\pics\\logo.bmp";
    for (size_t i = 0; i < count; ++i) {
        Put16(b, static_cast<uint32_t>(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        Put32(b, 16);
        for (int k = 0; k < 16; ++k) b.push_back(static_cast<uint8_t>(i + k));
        Put32(b, 0);
        b.push_back(0);
    }
    const std::string root = "KVT Sign";
    Put16(b, static_cast<uint32_t>(root.size()));
    b.insert(b.end(), root.begin(), root.end());
    Put16(b, 0);    // root kind
    Put16(b, 128);  // screen
    Put16(b, 32);
    Put16(b, 0);  // end of the root's children
    return b;
}

// A schedule file without sources: one task holding count frames named "Frame".
std::vector<uint8_t> SameNamedFrames(size_t count) {
    std::vector<uint8_t> b(kRdfMagic.begin(), kRdfMagic.end());
    Put32(b, kRdfCurrentVersion);
    Put32(b, 0);
    PutString(b, "KVT Sign");
    Put16(b, 0);
    Put16(b, 128);
    Put16(b, 32);
    PutString(b, "Task");
    Put16(b, 1);
    platform::MemoryStream task;
    TRdfTask().WriteToStream(task);
    b.insert(b.end(), task.Bytes().begin(), task.Bytes().end());
    platform::MemoryStream frame;
    TRdfFrame().WriteToStream(frame);
    for (size_t i = 0; i < count; ++i) {
        PutString(b, "Frame");
        Put16(b, 2);
        b.insert(b.end(), frame.Bytes().begin(), frame.Bytes().end());
    }
    Put16(b, 0);  // end of the task
    Put16(b, 0);  // end of the root
    return b;
}

void LoadSchedule(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        // The working folder of the schedule goes outside the timing.
        state.PauseTiming();
        auto schedule = std::make_unique<TRdfSchedule>();
        state.ResumeTiming();
        platform::MemoryStream stream(file);
        schedule->LoadFromStream(stream);
        benchmark::DoNotOptimize(schedule->Sources().Count());
        state.PauseTiming();
        schedule.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void LoadSameNamedSources(benchmark::State& state) {
    LoadSchedule(state, SameNamedSources(static_cast<size_t>(state.range(0))));
}
BENCHMARK(LoadSameNamedSources)
    ->ArgName("sources")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

void LoadSameNamedFrames(benchmark::State& state) {
    LoadSchedule(state, SameNamedFrames(static_cast<size_t>(state.range(0))));
}
BENCHMARK(LoadSameNamedFrames)
    ->ArgName("frames")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
