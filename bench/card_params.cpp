// Card parameter conversions: the codec runs on every change a settings page makes, the INI
// file conversions on every export and import of a parameter file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cardcontrol/params/param_codec.h"
#include "cardcontrol/params/param_ini_file.h"

using namespace cardparams;

namespace {

// Each byte follows the pattern (i × 73 + 11) mod 256, so neighbouring fields hold differing
// values. For example, byte 1 is 84.
std::vector<uint8_t> SampleImage() {
    std::vector<uint8_t> image(kConfigImageSize);
    for (int i = 0; i < kConfigImageSize; ++i) image[i] = static_cast<uint8_t>(i * 73 + 11);
    image[128] = 0;
    return image;
}

// The process id keeps concurrent runs from sharing one file.
std::string TempIniPath() {
    return "/tmp/bench_card_params_" + std::to_string(::getpid()) + ".ini";
}

// Each iteration unpacks the image into a record and packs it straight back. DoNotOptimize keeps
// the packed block from being discarded.
void BM_PackUnpackRawParamBlock(benchmark::State& state) {
    const std::vector<uint8_t> image = SampleImage();
    SystemConfigureParam record{};
    RawParamBlock block{};
    for (auto _ : state) {
        UnpackRawParamBlock(&record, image.data(), {});
        PackRawParamBlock(block.data(), &record, {});
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_PackUnpackRawParamBlock);

void BM_RawImageToIniAndBack(benchmark::State& state) {
    const std::vector<uint8_t> image = SampleImage();
    std::vector<uint8_t> back(kConfigImageSize);
    const std::string path = TempIniPath();
    const ParamProtocol protocol;
    for (auto _ : state) {
        // The file is deleted before each export, so every pass writes a new INI file rather than
        // updating the last one.
        std::remove(path.c_str());
        TransferRawToINI(image.data(), kConfigImageSize, path.c_str(), protocol);
        uint16_t length = 0;
        TransferINIToRaw(path.c_str(), back.data(), &length, protocol);
    }
    std::remove(path.c_str());
    // The lock file beside the INI file is removed along with it.
    std::remove((path + ".lock").c_str());
}
BENCHMARK(BM_RawImageToIniAndBack)->Unit(benchmark::kMillisecond);

}  // namespace
