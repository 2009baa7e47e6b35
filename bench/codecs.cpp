// Picture codecs next to libpng and giflib on the same pictures: a photo-like 1024x768
// 24-bit image, a 256x64 sign page and a 20-frame animated GIF; and the PNG reader's own
// inflater next to zlib's inflate over the same compressed streams. Output sizes of the
// encoders are reported as counters ("bytes").
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/pictures/png_inflate.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Builds the test pictures and their files once, inside a private temporary folder that the
// destructor deletes.
struct Pictures {
    fs::path dir;
    Bitmap photo;
    Bitmap page;
    std::string photoPng, pagePng, animGif;

    Pictures() {
        // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/bench_codecs_XXXXXX";
        dir = mkdtemp(tmpl);
        photo.Create(1024, 768, 24);
        // A linear congruential generator seeded with 7. Bits 16–18 of each step give noise from 0
        // to 7, which is added to smooth gradients. At x = 1023 the red value is 255 + noise,
        // which wraps to 0–6 when cast to uint8_t.
        uint32_t s = 7;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                s = s * 1103515245 + 12345;
                const int noise = static_cast<int>((s >> 16) & 7);
                photo.SetPixel(x, y, RGB(static_cast<uint8_t>(x / 4 + noise), static_cast<uint8_t>(y / 3 + noise),
                                         static_cast<uint8_t>((x + y) / 8 + noise)));
            }
        page.Create(256, 64, 8);
        const COLORREF colors[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0)};
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x) {
                // Blocky "glyphs" on black, as a text page looks.
                const bool lit = ((x / 6) % 2 == 0) && ((y / 8) % 2 == 0) && ((x * 3 + y * 5) % 7 < 4);
                // Lit pixels take their colour from 48-pixel bands: x 0–47 red, 48–95 green,
                // 96–143 yellow, and then the cycle repeats.
                page.SetPixel(x, y, lit ? colors[(x / 48) % 3] : RGB(0, 0, 0));
            }
        photoPng = (dir / "photo.png").string();
        pagePng = (dir / "page.png").string();
        animGif = (dir / "anim.gif").string();
        // The photo is written by libpng at level 6, and both decoders later read this same file.
        WriteLibpng(photoPng, photo, 6, PNG_ALL_FILTERS);
        {
            // The page is saved while colour type 0 is in force, the same setting
            // BM_PngEncodePage_Ours uses.
            ColorTypeScope scope(0);
            SavePngFile(pagePng, page);
        }
        WriteAnimation();
    }
    ~Pictures() { fs::remove_all(dir); }

    // Flattens the bitmap row by row into R, G, B bytes, the layout PNG_COLOR_TYPE_RGB rows need.
    static std::vector<uint8_t> Rgb(const Bitmap& bmp) {
        std::vector<uint8_t> rgb;
        rgb.reserve(static_cast<size_t>(bmp.Width()) * bmp.Height() * 3);
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x) {
                const COLORREF c = bmp.GetPixel(x, y);
                rgb.insert(rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
            }
        return rgb;
    }

    // libpng at the given level and filter set; returns the file size.
    static size_t WriteLibpng(const std::string& path, const Bitmap& bmp, int level, int filters) {
        const auto rgb = Rgb(bmp);
        FILE* f = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_compression_level(png, level);
        png_set_filter(png, 0, filters);
        png_set_IHDR(png, info, static_cast<png_uint_32>(bmp.Width()), static_cast<png_uint_32>(bmp.Height()), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < bmp.Height(); ++y)
            png_write_row(png, &rgb[static_cast<size_t>(y) * bmp.Width() * 3]);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // The position is read before closing. Writing has ended at the end of the file, so ftell
        // gives the file size.
        const long size = std::ftell(f);
        std::fclose(f);
        return static_cast<size_t>(size);
    }

    // Builds a 128×64, 16-colour animation of 20 frames. Frame n is (128 − 2n)×(64 − n) at offset
    // (n, n/2), so frame 19 is 90×45 at (19, 9) and stays inside the screen. Disposal modes cycle
    // 0–3, and every third frame uses index 0 as transparent.
    void WriteAnimation() const {
        int err = 0;
        GifFileType* gif = EGifOpenFileName(animGif.c_str(), false, &err);
        // Marks the file as GIF89, which graphics control extensions require.
        EGifSetGifVersion(gif, true);
        std::vector<GifColorType> colors(16);
        for (int i = 0; i < 16; ++i)
            colors[static_cast<size_t>(i)] = {static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i * 16),
                                              static_cast<GifByteType>(i * 8)};
        ColorMapObject* map = GifMakeMapObject(16, colors.data());
        EGifPutScreenDesc(gif, 128, 64, 8, 0, map);
        GifFreeMapObject(map);
        for (int frame = 0; frame < 20; ++frame) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = frame % 4;
            gcb.DelayTime = 5;
            gcb.TransparentColor = frame % 3 == 0 ? 0 : NO_TRANSPARENT_COLOR;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
            const int w = 128 - frame * 2, h = 64 - frame;
            EGifPutImageDesc(gif, frame, frame / 2, w, h, false, nullptr);
            std::vector<GifPixelType> line(static_cast<size_t>(w));
            for (int y = 0; y < h; ++y) {
                // The frame number shifts the pattern, so every frame differs from the one before.
                for (int x = 0; x < w; ++x) line[static_cast<size_t>(x)] = static_cast<GifPixelType>(((x + frame) / 5 + y / 4) % 16);
                EGifPutLine(gif, line.data(), w);
            }
        }
        EGifCloseFile(gif, &err);
    }
};

// A function-local static, built on first use and shared by every benchmark in the process.
Pictures& Shared() {
    static Pictures pictures;
    return pictures;
}

void OurPngDecode(benchmark::State& state, const std::string& path) {
    ColorTypeScope rgbSign(8);
    for (auto _ : state) {
        // A new image object each iteration, so setup is timed along with decoding.
        TPngImage image;
        image.LoadFromFile(path);
        benchmark::DoNotOptimize(image.GetBitmap().Bits());
    }
}

void LibpngDecode(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_read_info(png, info);
        // Expands palette images such as the page to RGB, matching what ours produces. RGB images
        // such as the photo are unaffected.
        png_set_palette_to_rgb(png);
        png_read_update_info(png, info);
        // Read after the update, so the width reflects the expansion: the 256-wide page gives 768
        // bytes per row.
        const size_t rowBytes = png_get_rowbytes(png, info);
        std::vector<uint8_t> pixels(rowBytes * png_get_image_height(png, info));
        for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) png_read_row(png, &pixels[rowBytes * y], nullptr);
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Encodes the bitmap to memory with one of our savers, for signs of the given colour type.
void OurEncode(benchmark::State& state, void (*save)(Stream&, const Bitmap&), const Bitmap& bitmap, int colorType) {
    size_t size = 0;
    for (auto _ : state) {
        MemoryStream out;
        // The colour-type scope sits inside the loop, so setting it is part of the timed work.
        ColorTypeScope scope(colorType);
        save(out, bitmap);
        size = out.Size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}

}  // namespace

static void BM_PngDecodePhoto_Ours(benchmark::State& s) { OurPngDecode(s, Shared().photoPng); }
static void BM_PngDecodePhoto_Libpng(benchmark::State& s) { LibpngDecode(s, Shared().photoPng); }
static void BM_PngDecodePage_Ours(benchmark::State& s) { OurPngDecode(s, Shared().pagePng); }
static void BM_PngDecodePage_Libpng(benchmark::State& s) { LibpngDecode(s, Shared().pagePng); }
BENCHMARK(BM_PngDecodePhoto_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodePhoto_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodePage_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngDecodePage_Libpng)->Unit(benchmark::kMicrosecond);

static void BM_PngEncodePhoto_Ours(benchmark::State& s) { OurEncode(s, SavePngToStream, Shared().photo, 8); }
// Unlike our encoder, which writes to memory, this one writes a file on every iteration.
static void BM_PngEncodePhoto_Libpng9(benchmark::State& state) {
    size_t size = 0;
    const auto path = (Shared().dir / "libpng_photo.png").string();
    for (auto _ : state) size = Pictures::WriteLibpng(path, Shared().photo, 9, PNG_ALL_FILTERS);
    state.counters["bytes"] = static_cast<double>(size);
}
static void BM_PngEncodePage_Ours(benchmark::State& s) { OurEncode(s, SavePngToStream, Shared().page, 0); }
// libpng at level 9 with adaptive filtering, as a 2-bit palette image like ours.
static void BM_PngEncodePage_Libpng9(benchmark::State& state) {
    const Bitmap& page = Shared().page;
    // Two bits per pixel, four pixels a byte: 256 pixels need (512 + 7) / 8 = 64 bytes per row.
    const size_t rowBytes = (static_cast<size_t>(page.Width()) * 2 + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * page.Height(), 0);
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x) {
            const COLORREF c = page.GetPixel(x, y);
            // The top bits of red and green give black 0, red 1, green 2 and yellow 3, the palette
            // order below.
            const int index = (GetRValue(c) >> 7) | ((GetGValue(c) >> 7) << 1);
            // The leftmost pixel goes in the high bits: x % 4 = 0 shifts by 6, and x % 4 = 3
            // shifts by 0.
            rows[rowBytes * y + x / 4] |= static_cast<uint8_t>(index << (6 - 2 * (x % 4)));
        }
    const png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}};
    const auto path = (Shared().dir / "libpng_page.png").string();
    long size = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_compression_level(png, 9);
        png_set_filter(png, 0, PNG_ALL_FILTERS);
        png_set_IHDR(png, info, static_cast<png_uint_32>(page.Width()), static_cast<png_uint_32>(page.Height()), 2,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, palette, 4);
        png_write_info(png, info);
        for (int y = 0; y < page.Height(); ++y) png_write_row(png, &rows[rowBytes * y]);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // The file position after the write ends gives the file size, read before the file is
        // closed.
        size = std::ftell(f);
        std::fclose(f);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PngEncodePhoto_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncodePhoto_Libpng9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncodePage_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngEncodePage_Libpng9)->Unit(benchmark::kMicrosecond);

static void BM_GifDecodeAnimation_Ours(benchmark::State& state) {
    for (auto _ : state) {
        TGif89a gif;
        gif.LoadFromFile(Shared().animGif);
        // Composes as a player does: the 24-bit canvas starts filled with the background colour,
        // and each frame is drawn and then disposed in order.
        Bitmap canvas(gif.GetWidth(), gif.GetHeight(), 24);
        canvas.Fill(gif.BackgroundColor);
        for (int i = 0; i < gif.FrameCount(); ++i) {
            gif.DrawFrame(i, canvas);
            gif.DisposeFrame(i, canvas);
        }
        benchmark::DoNotOptimize(canvas.Bits());
    }
}
static void BM_GifDecodeAnimation_Giflib(benchmark::State& state) {
    for (auto _ : state) {
        int err = 0;
        GifFileType* gif = DGifOpenFileName(Shared().animGif.c_str(), &err);
        DGifSlurp(gif);
        // Compose as a player does, into 24-bit pixels.
        std::vector<uint8_t> canvas(static_cast<size_t>(gif->SWidth) * gif->SHeight * 3);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& img = gif->SavedImages[i];
            GraphicsControlBlock gcb{};
            DGifSavedExtensionToGCB(gif, i, &gcb);
            // The frame's local colour table is used when it has one, and the global table
            // otherwise.
            const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
            for (int y = 0; y < img.ImageDesc.Height; ++y)
                for (int x = 0; x < img.ImageDesc.Width; ++x) {
                    const int index = img.RasterBits[y * img.ImageDesc.Width + x];
                    // Pixels with the transparent index leave the canvas untouched. Frames whose
                    // block sets no transparent colour skip none.
                    if (index == gcb.TransparentColor) continue;
                    uint8_t* p = &canvas[(static_cast<size_t>(img.ImageDesc.Top + y) * gif->SWidth + img.ImageDesc.Left + x) * 3];
                    // Pixels are stored blue, green, red.
                    p[0] = map->Colors[index].Blue, p[1] = map->Colors[index].Green, p[2] = map->Colors[index].Red;
                }
        }
        DGifCloseFile(gif, &err);
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(BM_GifDecodeAnimation_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GifDecodeAnimation_Giflib)->Unit(benchmark::kMicrosecond);

static void BM_GifEncodePage_Ours(benchmark::State& s) { OurEncode(s, SaveGifToStream, Shared().page, 0); }
static void BM_GifEncodePage_Giflib(benchmark::State& state) {
    const Bitmap& page = Shared().page;
    std::vector<GifPixelType> indexes;
    // Indexes are built once, outside timing, using the same red and green mapping as the libpng
    // page encoder.
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x) {
            const COLORREF c = page.GetPixel(x, y);
            indexes.push_back(static_cast<GifPixelType>((GetRValue(c) >> 7) | ((GetGValue(c) >> 7) << 1)));
        }
    const auto path = (Shared().dir / "giflib_page.gif").string();
    size_t size = 0;
    for (auto _ : state) {
        int err = 0;
        GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
        GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}};
        ColorMapObject* map = GifMakeMapObject(4, colors);
        // A colour resolution of 2 and background index 0 suit a four-colour palette.
        EGifPutScreenDesc(gif, page.Width(), page.Height(), 2, 0, map);
        EGifPutImageDesc(gif, 0, 0, page.Width(), page.Height(), false, nullptr);
        for (int y = 0; y < page.Height(); ++y) EGifPutLine(gif, &indexes[static_cast<size_t>(y) * page.Width()], page.Width());
        GifFreeMapObject(map);
        EGifCloseFile(gif, &err);
        // The size is read from the closed file, so it covers everything that was written.
        size = static_cast<size_t>(fs::file_size(path));
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_GifEncodePage_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GifEncodePage_Giflib)->Unit(benchmark::kMicrosecond);

namespace {

// The zlib stream of a PNG file: its IDAT payloads joined.
std::vector<uint8_t> ZlibStreamOf(const std::string& path) {
    // Skips the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte CRC, so the next chunk starts at pos + 12 + length. For example, an 8,192-byte IDAT
    // at 33 gives data 41–8,232, and the next chunk starts at 8,237. The loop ends when fewer than
    // 12 bytes remain.
    const std::vector<uint8_t> file = platform::ReadFileBytes(path);
    std::vector<uint8_t> data;
    for (size_t pos = 8; pos + 12 <= file.size();) {
        // The chunk length is stored big-endian.
        const size_t length = (size_t{file[pos]} << 24) | (size_t{file[pos + 1]} << 16) | (size_t{file[pos + 2]} << 8) | file[pos + 3];
        if (std::string(file.begin() + static_cast<long>(pos) + 4, file.begin() + static_cast<long>(pos) + 8) == "IDAT")
            data.insert(data.end(), file.begin() + static_cast<long>(pos) + 8, file.begin() + static_cast<long>(pos + 8 + length));
        pos += 12 + length;
    }
    return data;
}

// Takes the decompressed bytes and keeps nothing.
class NullSink : public Stream {
public:
    size_t Read(void*, size_t) override { return 0; }
    // Counts the decompressed bytes and stores none of them.
    void Write(const void*, size_t count) override { written += count; }
    uint64_t Seek(int64_t, platform::SeekOrigin) override { return 0; }
    uint64_t Size() const override { return written; }
    uint64_t written = 0;
};

class Inflater : public THuffmanStream {};

void OurInflate(benchmark::State& state, const std::string& path) {
    const std::vector<uint8_t> stream = ZlibStreamOf(path);
    uint64_t out = 0;
    for (auto _ : state) {
        // Our inflater starts after the two-byte zlib header, while ZlibInflate is handed the
        // whole stream.
        MemoryStream in(std::vector<uint8_t>(stream.begin() + 2, stream.end()));
        TStreamInflateSource source(in);
        NullSink sink;
        Inflater inflater;
        // 32,768 bytes is the largest deflate window.
        inflater.SetWindowSize(32768);
        inflater.SetStreams(&source, &sink);
        inflater.Inflate();
        out = sink.written;
    }
    // Reports the decompressed size. The photo holds 768 rows of 1 filter byte + 3,072 pixel
    // bytes, which is 2,360,064 bytes.
    state.counters["bytes"] = static_cast<double>(out);
}

void ZlibInflate(benchmark::State& state, const std::string& path) {
    const std::vector<uint8_t> stream = ZlibStreamOf(path);
    std::vector<uint8_t> buffer(16384);
    uint64_t out = 0;
    for (auto _ : state) {
        z_stream z{};
        // The default initialisation reads the zlib header itself.
        inflateInit(&z);
        z.next_in = const_cast<Bytef*>(stream.data());
        z.avail_in = static_cast<uInt>(stream.size());
        out = 0;
        int rc = Z_OK;
        // Works in 16 KiB output chunks until inflate returns something other than Z_OK, normally
        // Z_STREAM_END.
        while (rc == Z_OK) {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            rc = inflate(&z, Z_NO_FLUSH);
            // Adds the bytes inflate produced into this chunk.
            out += buffer.size() - z.avail_out;
        }
        inflateEnd(&z);
    }
    state.counters["bytes"] = static_cast<double>(out);
}

}  // namespace

static void BM_InflatePhoto_Ours(benchmark::State& s) { OurInflate(s, Shared().photoPng); }
static void BM_InflatePhoto_Zlib(benchmark::State& s) { ZlibInflate(s, Shared().photoPng); }
static void BM_InflatePage_Ours(benchmark::State& s) { OurInflate(s, Shared().pagePng); }
static void BM_InflatePage_Zlib(benchmark::State& s) { ZlibInflate(s, Shared().pagePng); }
BENCHMARK(BM_InflatePhoto_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflatePhoto_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflatePage_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InflatePage_Zlib)->Unit(benchmark::kMicrosecond);
