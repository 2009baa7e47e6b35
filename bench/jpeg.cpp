// JPEG decoding through the wrapper next to bare libjpeg on the same 1024x768 photo-like
// picture (baseline, quality 90): the wrapper should cost no more than libjpeg's own work.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <vector>

#include "platform/gdi/jpeg_file.h"

using namespace platform;

namespace {

const std::vector<uint8_t>& Photo() {
    static const std::vector<uint8_t> bytes = [] {
        Bitmap photo(1024, 768, 24);
        uint32_t s = 7;
        for (int y = 0; y < 768; ++y) {
            uint8_t* row = photo.Row(y);
            for (int x = 0; x < 1024; ++x) {
                s = s * 1103515245 + 12345;
                const int noise = static_cast<int>((s >> 16) & 7);
                row[3 * x] = static_cast<uint8_t>((x + y) / 8 + noise);
                row[3 * x + 1] = static_cast<uint8_t>(y / 3 + noise);
                row[3 * x + 2] = static_cast<uint8_t>(x / 4 + noise);
            }
        }
        return JpegFile::Encode(photo, 90);
    }();
    return bytes;
}

}  // namespace

static void BM_JpegDecodePhoto_Ours(benchmark::State& state) {
    for (auto _ : state) {
        const Bitmap bitmap = JpegFile::Decode(Photo());
        benchmark::DoNotOptimize(bitmap.Bits());
    }
}
BENCHMARK(BM_JpegDecodePhoto_Ours)->Unit(benchmark::kMillisecond);

// libjpeg as a plain program uses it: RGB rows one by one into a buffer.
static void BM_JpegDecodePhoto_Libjpeg(benchmark::State& state) {
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr err;
        info.err = jpeg_std_error(&err);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, Photo().data(), static_cast<unsigned long>(Photo().size()));
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        const size_t rowBytes = static_cast<size_t>(info.output_width) * info.output_components;
        std::vector<uint8_t> pixels(rowBytes * info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &pixels[rowBytes * info.output_scanline];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_JpegDecodePhoto_Libjpeg)->Unit(benchmark::kMillisecond);
