// CRC throughput of our bitwise CRC-32 next to zlib's table-driven crc32() on the same data.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "signsoft/base/crc.h"

static void BM_TCRC32(benchmark::State& state) {
    // Buffers of 512 and 4,096 bytes all filled with 0x5A, identical for both CRC routines.
    std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)), 0x5A);
    // A fresh CRC object each iteration. DoNotOptimize keeps the result alive.
    for (auto _ : state) benchmark::DoNotOptimize(TCRC32().Update(buf.data(), static_cast<int>(buf.size())).Value());
    // Bytes processed is iterations × size, so both routines report comparable throughput.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TCRC32)->Arg(512)->Arg(4096);

static void BM_ZlibCrc32(benchmark::State& state) {
    std::vector<uint8_t> buf(static_cast<size_t>(state.range(0)), 0x5A);
    // Starts from 0, zlib's initial CRC value.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, buf.data(), static_cast<uInt>(buf.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibCrc32)->Arg(512)->Arg(4096);
