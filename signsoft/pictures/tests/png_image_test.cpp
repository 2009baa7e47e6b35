/*
 * Checks TPngImage's PNG loader and the PNG writers against libpng. Files written by libpng in
 * every colour type and depth, plain and interlaced, under a cycle of compression settings, and
 * files written by PIL, must load into the pixels libpng reads, with alpha blended over black.
 * Files from SavePngFile and SavePngToStream are split into chunks to check their header, palette
 * and zlib stream, then read back by libpng and by our loader. Hand-built chunks and DEFLATE bit
 * streams drive the loader into each of its error messages.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/sign/tests/sign_colors_test.h"
#include "platform/core/tests/temp_dir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// zlib level, strategy and window bits handed to libpng's compression setters, plus the filter
// mask.
struct WriteOptions {
    int level = Z_DEFAULT_COMPRESSION;
    int strategy = Z_DEFAULT_STRATEGY;
    int windowBits = 15;
    int filters = -1;  // libpng's default choice
};

// Writes raw packed rows (rows top down, libpng's row layout) as a PNG through libpng.
bool WriteWithLibpng(const std::string& path, int w, int h, int depth, int colorType, bool interlace,
                     const std::vector<uint8_t>& raw, const WriteOptions& opt) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp to here; the structs and file are released and false is
    // returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, opt.level);
    png_set_compression_strategy(png, opt.strategy);
    png_set_compression_window_bits(png, opt.windowBits);
    if (opt.filters >= 0) png_set_filter(png, 0, opt.filters);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, colorType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Palette images get 2^depth entries, so every index the random rows can hold is in range.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < (1 << depth); ++i)
            palette.push_back({static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i * 11), static_cast<png_byte>(i * 5 + 3)});
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows;
    // Row pointers step through raw by libpng's row size, so raw must hold h rows of that size,
    // which RowBytes computes the same way.
    for (int y = 0; y < h; ++y) rows.push_back(const_cast<png_bytep>(&raw[rowBytes * static_cast<size_t>(y)]));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

size_t RowBytes(int w, int depth, int colorType) {
    // Channels by colour type: 2 (RGB) has 3, 4 (grey with alpha) 2, 6 (RGBA) 4, and grey or
    // palette 1. Width 5 at 2-bit grey needs (5 × 2 + 7) / 8 = 2 bytes.
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    return (static_cast<size_t>(w) * depth * channels + 7) / 8;
}

// Full libpng read (CRCs checked) to 8-bit RGBA: high bytes of 16-bit samples, palette
// and grey expanded, opaque alpha for types without it. Empty on any libpng error.
std::vector<uint8_t> ReadWithLibpng(const std::string& path, int* width = nullptr, int* height = nullptr) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> pixels;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return {};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // These transforms bring every type to 8-bit RGBA: 16-bit samples keep their high byte,
    // palettes and grey expand to RGB, and alpha 0xFF goes after the colour where there is none.
    if (depth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image de-interlace Adam7 files into whole rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int w = static_cast<int>(png_get_image_width(png, info));
    const int h = static_cast<int>(png_get_image_height(png, info));
    // w × h × 4 bytes, one RGBA quad per pixel, rows top down.
    pixels.resize(static_cast<size_t>(w) * h * 4);
    std::vector<png_bytep> rows;
    for (int y = 0; y < h; ++y) rows.push_back(&pixels[static_cast<size_t>(y) * w * 4]);
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    // width and height are optional outputs, set only on success.
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

// What our loader should show for libpng's RGBA: alpha blended over a black bitmap.
void ExpectSamePixels(const Bitmap& bmp, const std::vector<uint8_t>& rgba) {
    ASSERT_EQ(rgba.size(), static_cast<size_t>(bmp.Width()) * bmp.Height() * 4);
    int mismatches = 0;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * bmp.Width() + x) * 4];
            const int a = p[3];
            // Blending over black with integer division: (200, 100, 0) at alpha 128 gives 200 ×
            // 128 / 255 = 100 and 50 for green.
            const COLORREF want = RGB(static_cast<uint8_t>(a * p[0] / 255), static_cast<uint8_t>(a * p[1] / 255),
                                      static_cast<uint8_t>(a * p[2] / 255));
            // Only the first four mismatches are reported one by one; the count covers all of
            // them.
            if (bmp.GetPixel(x, y) != want && ++mismatches < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << bmp.GetPixel(x, y) << " want " << want;
        }
    EXPECT_EQ(mismatches, 0);
}

std::vector<uint8_t> TestRows(size_t rowBytes, int h, uint32_t seed) {
    std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(h));
    // A multiplicative hash spreads the seed so neighbouring seeds start far apart.
    uint32_t s = seed * 2654435761u + 1;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Runs and repeats for the matcher, noise for the literals.
        s = s * 1103515245 + 12345;
        // When the top four bits of s are below 5, about 5 bytes in 16, a random byte is used;
        // otherwise a pattern that repeats every 7 bytes and shifts with the row.
        raw[i] = (s >> 28) < 5 ? static_cast<uint8_t>(s >> 16) : static_cast<uint8_t>((i % 7) * 33 + (i / rowBytes));
    }
    return raw;
}

}  // namespace

TEST(PngImage, LibpngFilesOfEveryTypeAndDepthLoadWithSamePixels) {
    ColorTypeScope rgbSign(8);
    TempDir dir;
    // 15 colour type and depth pairs, each written plain and interlaced at five sizes: 150 files.
    struct Format {
        int colorType, depth;
    } formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                   {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const WriteOptions options[] = {
        {},
        {0, Z_DEFAULT_STRATEGY, 15, -1},          // stored blocks
        {9, Z_FIXED, 15, PNG_ALL_FILTERS},        // fixed codes, every filter
        {6, Z_HUFFMAN_ONLY, 15, PNG_FILTER_PAETH},
        {9, Z_DEFAULT_STRATEGY, 8, PNG_FILTER_AVG},  // 256-byte window
        {1, Z_RLE, 9, PNG_FILTER_SUB | PNG_FILTER_UP},
    };
    const int sizes[][2] = {{1, 1}, {3, 3}, {5, 2}, {13, 7}, {41, 23}};
    int n = 0;
    for (const auto& f : formats)
        for (bool interlace : {false, true})
            for (const auto& size : sizes) {
                // The options cycle with n, so neighbouring files get different compression
                // settings and each setting meets many formats.
                const WriteOptions& opt = options[n % std::size(options)];
                const std::string name = "t" + std::to_string(f.colorType) + "_" + std::to_string(f.depth) + "_" +
                                         (interlace ? "i" : "n") + std::to_string(size[0]) + "x" +
                                         std::to_string(size[1]) + "_o" + std::to_string(n % std::size(options));
                ++n;
                SCOPED_TRACE(name);
                const auto path = dir / (name + ".png");
                const auto raw = TestRows(RowBytes(size[0], f.depth, f.colorType), size[1], static_cast<uint32_t>(n));
                ASSERT_TRUE(WriteWithLibpng(path, size[0], size[1], f.depth, f.colorType, interlace, raw, opt));
                const auto ref = ReadWithLibpng(path);
                // An empty reference means libpng itself refused the file.
                ASSERT_FALSE(ref.empty());
                TPngImage image;
                ASSERT_NO_THROW(image.LoadFromFile(path));
                ASSERT_EQ(image.GetBitmap().Width(), size[0]);
                ASSERT_EQ(image.GetBitmap().Height(), size[1]);
                ExpectSamePixels(image.GetBitmap(), ref);
            }
}

TEST(PngImage, LargePhotoLikeImageLoads) {
    ColorTypeScope rgbSign(8);
    TempDir dir;
    const int w = 317, h = 211;
    // 317 × 211 RGB with smooth gradients and small ripples.
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &raw[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / w + ((x * y) % 5));
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>((x + y) * 3 + ((x * 7) % 3));
        }
    for (bool interlace : {false, true}) {
        const auto path = dir / (interlace ? "photo_i.png" : "photo.png");
        // Level 9 with every filter allowed lets libpng choose a filter per row.
        ASSERT_TRUE(WriteWithLibpng(path, w, h, 8, 2, interlace, raw, {9, Z_DEFAULT_STRATEGY, 15, PNG_ALL_FILTERS}));
        TPngImage image;
        ASSERT_NO_THROW(image.LoadFromFile(path));
        ExpectSamePixels(image.GetBitmap(), ReadWithLibpng(path));
    }
}

TEST(PngImage, PilFilesLoadWithSamePixels) {
    ColorTypeScope rgbSign(8);
    TempDir dir;
    // Eight 29 × 17 files: RGBA, optimized RGB, grey, grey with alpha, 1-bit, 16- and 200-colour
    // palettes, and a 16-bit integer image of 40000.
    const std::string script = R"(
import sys, os
from PIL import Image
d = sys.argv[1]
w, h = 29, 17
base = Image.new('RGBA', (w, h))
base.putdata([((x * 9) % 256, (y * 15) % 256, (x * y) % 256, (x * 8 + y * 5) % 256) for y in range(h) for x in range(w)])
base.save(os.path.join(d, 'rgba.png'))
base.convert('RGB').save(os.path.join(d, 'rgb.png'), optimize=True)
base.convert('L').save(os.path.join(d, 'l.png'))
base.convert('LA').save(os.path.join(d, 'la.png'))
base.convert('1').save(os.path.join(d, 'one.png'))
base.convert('RGB').quantize(16).save(os.path.join(d, 'p16.png'), bits=4)
base.convert('RGB').quantize(200).save(os.path.join(d, 'p200.png'))
Image.new('I;16', (w, h), 40000).save(os.path.join(d, 'i16.png'))
)";
    const auto py = dir / "make.py";
    WriteFileAtomically(py, std::vector<uint8_t>(script.begin(), script.end()));
    // Script and directory are passed as single-quoted arguments; a non-zero exit means the files
    // were not all made.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + py + "' '" + dir.Path() + "'").c_str()), 0);
    for (const char* name : {"rgba", "rgb", "l", "la", "one", "p16", "p200", "i16"}) {
        SCOPED_TRACE(name);
        const auto path = dir / (std::string(name) + ".png");
        const auto ref = ReadWithLibpng(path);
        ASSERT_FALSE(ref.empty());
        TPngImage image;
        ASSERT_NO_THROW(image.LoadFromFile(path));
        ExpectSamePixels(image.GetBitmap(), ref);
    }
}

namespace {

// Index i has red for bit 0, green for bit 1 and blue for bit 2.
const COLORREF kPure[8] = {RGB(0, 0, 0),   RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
                           RGB(0, 0, 255), RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

// The IHDR fields and the zlib stream of the single IDAT of a file we wrote.
struct PngParts {
    std::vector<uint8_t> bytes;
    uint8_t depth = 0, colorType = 0;
    std::vector<uint8_t> plte;
    std::vector<uint8_t> zlib;
};

// Walks chunks from after the 8-byte signature: a 4-byte big-endian length, a 4-byte type, the
// data and a 4-byte CRC, hence 12 added to len.
PngParts Parse(const std::vector<uint8_t>& bytes) {
    PngParts w;
    w.bytes = bytes;
    size_t pos = 8;
    while (pos + 12 <= bytes.size()) {
        const uint32_t len = (uint32_t{bytes[pos]} << 24) | (bytes[pos + 1] << 16) | (bytes[pos + 2] << 8) | bytes[pos + 3];
        const std::string type(bytes.begin() + static_cast<long>(pos) + 4, bytes.begin() + static_cast<long>(pos) + 8);
        const std::vector<uint8_t> data(bytes.begin() + static_cast<long>(pos) + 8, bytes.begin() + static_cast<long>(pos + 8 + len));
        // IHDR data holds width and height in 8 bytes, then bit depth at 8 and colour type at 9.
        if (type == "IHDR") w.depth = data[8], w.colorType = data[9];
        if (type == "PLTE") w.plte = data;
        if (type == "IDAT") w.zlib = data;
        pos += 12 + len;
    }
    return w;
}

}  // namespace

TEST(PngImage, WrittenFilesPassLibpngWithSamePixels) {
    TempDir dir;
    // colorType is the sign colour type to save under, blue whether pixels use blue, then the
    // expected IHDR depth, PNG colour type and PLTE size in bytes.
    struct Case {
        int colorType;
        bool blue;
        int depth, pngType;
        size_t plte;
    } cases[] = {{0, false, 2, 3, 12}, {1, false, 2, 3, 12}, {2, true, 4, 3, 48}, {2, false, 2, 3, 12},
                 {3, false, 8, 2, 48}, {4, false, 8, 2, 0},   {5, true, 8, 2, 0},  {6, false, 8, 2, 0},
                 {7, false, 8, 2, 0},  {8, true, 8, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colorType);
        Bitmap bmp(37, 11, 24);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 37; ++x) {
                // Types 3 and up get gradients; lower types get pure colours in diagonal bands,
                // the first four of kPure (no blue) or all eight.
                if (c.colorType >= 3)
                    bmp.SetPixel(x, y, RGB(static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 23), c.blue ? static_cast<uint8_t>(x * y) : 0));
                else
                    bmp.SetPixel(x, y, kPure[(x / 3 + y) % (c.blue ? 8 : 4)]);
            }
        const auto path = dir / ("w" + std::to_string(c.colorType) + (c.blue ? "b" : "") + ".png");
        {
            // The scope ends before loading, so the reload below runs under type 8.
            ColorTypeScope scope(c.colorType);
            SavePngFile(path, bmp);
        }
        const PngParts w = Parse(ReadFileBytes(path));
        EXPECT_EQ(w.depth, c.depth);
        // Pure pictures without blue save at 2 bits with a 12-byte palette, with blue at 4 bits
        // and 48 bytes; gradients save as 8-bit RGB with no PLTE, except type 3, whose RGB file
        // still carries a 48-byte PLTE.
        EXPECT_EQ(w.colorType, c.pngType);
        EXPECT_EQ(w.plte.size(), c.plte);

        int width = 0, height = 0;
        const auto ref = ReadWithLibpng(path, &width, &height);
        ASSERT_FALSE(ref.empty());
        ASSERT_EQ(width, 37);
        // Every pixel is opaque, so blending changes nothing and libpng's pixels must equal the
        // bitmap's.
        ExpectSamePixels(bmp, ref);

        ColorTypeScope rgbSign(8);
        TPngImage image;
        ASSERT_NO_THROW(image.LoadFromFile(path));
        EXPECT_EQ(image.GetBitmap(), bmp);

        // The zlib stream ends with exactly one Adler-32 and nothing after it.
        z_stream z{};
        ASSERT_EQ(inflateInit(&z), Z_OK);
        // Room for 11 rows of a filter byte and 37 RGB pixels plus slack; Z_STREAM_END with
        // avail_in 0 shows nothing follows the Adler-32.
        std::vector<uint8_t> out((37 * 3 + 1) * 11 + 16);
        z.next_in = const_cast<Bytef*>(w.zlib.data());
        z.avail_in = static_cast<uInt>(w.zlib.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        EXPECT_EQ(z.avail_in, 0u);
        inflateEnd(&z);
    }
}

TEST(PngImage, AllBlackTenByTenAtTypeZero) {
    ColorTypeScope scope(0);
    Bitmap bmp(10, 10, 8);
    MemoryStream out;
    SavePngToStream(out, bmp);
    const PngParts w = Parse(out.Bytes());
    // Each row is a filter byte plus 10 × 2 = 20 bits in 3 bytes, so 4 × 10 = 40 bytes inflate
    // from the stream.
    EXPECT_EQ(w.depth, 2);
    EXPECT_EQ(w.colorType, 3);
    // Black, red, green, yellow: the four pure colours without blue.
    EXPECT_EQ(w.plte, (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 0}));
    ASSERT_GE(w.zlib.size(), 2u);
    EXPECT_EQ(w.zlib[0], 0x08);  // CINFO 0 for 40 bytes of filtered data
    // zlib's header rule: CMF × 256 + FLG must be a multiple of 31.
    EXPECT_EQ((w.zlib[0] * 256 + w.zlib[1]) % 31, 0);
    uLongf size = 100;
    std::vector<uint8_t> filtered(size);
    ASSERT_EQ(uncompress(filtered.data(), &size, w.zlib.data(), static_cast<uLong>(w.zlib.size())), Z_OK);
    EXPECT_EQ(size, 40u);

    // One blue pixel is enough to need the 4-bit, 48-byte palette.
    bmp.SetPixel(3, 3, RGB(0, 0, 255));
    MemoryStream blue;
    SavePngToStream(blue, bmp);
    const PngParts b = Parse(blue.Bytes());
    EXPECT_EQ(b.depth, 4);
    EXPECT_EQ(b.plte.size(), 48u);
}

namespace {

uint32_t Crc(const std::string& type, const std::vector<uint8_t>& data) {
    // The CRC covers the 4 type bytes and then the data.
    uLong c = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    // zlib answers its initial value for a null buffer, so an empty chunk keeps c.
    if (!data.empty()) c = crc32(c, data.data(), static_cast<uInt>(data.size()));
    return static_cast<uint32_t>(c);
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// Writes the signature and the chunks in the order given, each with a correct CRC, so cases can
// misorder or invent chunks without tripping the CRC check.
std::vector<uint8_t> BuildPng(const std::vector<Chunk>& chunks) {
    MemoryStream s;
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    s.Write(sig, 8);
    for (const auto& c : chunks) {
        s.WriteU32BE(static_cast<uint32_t>(c.data.size()));
        s.Write(c.type.data(), 4);
        s.WriteBytes(c.data);
        s.WriteU32BE(Crc(c.type, c.data));
    }
    return s.Bytes();
}

std::vector<uint8_t> Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0) {
    MemoryStream s;
    s.WriteU32BE(w);
    s.WriteU32BE(h);
    // Bit depth, colour type, compression 0, filter 0 and interlace: 13 bytes with width and
    // height.
    for (uint8_t b : {depth, type, uint8_t{0}, uint8_t{0}, interlace}) s.WriteU8(b);
    return s.Bytes();
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    // Level 9; out is trimmed to the compressed length.
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

// Bits of a hand-made DEFLATE stream after a zlib header, least significant first.
struct BitWriter {
    // 0x78 0x01 is a valid zlib header (0x7801 = 31 × 991); used = 8 makes the first Put open a
    // new byte.
    std::vector<uint8_t> bytes = {0x78, 0x01};
    int used = 8;
    void Put(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            if (used == 8) bytes.push_back(0), used = 0;
            // Bits fill each byte from bit 0 up, the order DEFLATE uses for header fields and
            // extra bits.
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << used++);
        }
    }
    // Huffman codes go most significant bit first.
    void Code(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; --i) Put((code >> i) & 1, 1);
    }
};

// Returns the exception text, or an empty string when the file loads; each call overwrites
// bad.png.
std::string LoadError(const TempDir& dir, const std::vector<uint8_t>& bytes) {
    const auto path = dir / "bad.png";
    WriteFileAtomically(path, bytes);
    TPngImage image;
    try {
        image.LoadFromFile(path);
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(PngImage, MalformedFilesRaiseClearErrors) {
    ColorTypeScope rgbSign(8);
    TempDir dir;
    // A 2x2 8-bit grey image: rows of a filter byte and two samples.
    const std::vector<uint8_t> raw = {0, 10, 20, 0, 30, 40};
    const auto ihdr = Ihdr(2, 2, 8, 0);
    const auto good = BuildPng({{"IHDR", ihdr}, {"IDAT", Zlib(raw)}, {"IEND", {}}});
    ASSERT_EQ(LoadError(dir, good), "");

    // Adds delta to the last zlib byte, the low byte of the big-endian Adler-32.
    auto withAdler = [&](uint32_t delta) {
        auto z = Zlib(raw);
        z.back() = static_cast<uint8_t>(z.back() + delta);
        return BuildPng({{"IHDR", ihdr}, {"IDAT", z}, {"IEND", {}}});
    };
    auto badCrc = good;
    // 8 signature + 4 length + 4 type = 16 starts the IHDR data, and +3 is the low byte of the
    // width, so only the CRC disagrees.
    badCrc[8 + 8 + 3] ^= 1;  // a byte of the IHDR data
    auto hugeLength = good;
    // Byte 8 is the top byte of IHDR's length, making it 0x8000000D.
    hugeLength[8] = 0x80;
    BitWriter type3;
    // BFINAL 1 and BTYPE 3, the reserved block type.
    type3.Put(1, 1), type3.Put(3, 2);
    BitWriter storedMismatch;
    // Stored block (BTYPE 0): the rest of the header byte is padding, then LEN 6 and NLEN 0, which
    // is not LEN's complement, then the six raw bytes.
    storedMismatch.Put(1, 1), storedMismatch.Put(0, 2);
    storedMismatch.bytes.insert(storedMismatch.bytes.end(), {6, 0, 0, 0, 0, 10, 20, 0, 30, 40});
    BitWriter farBack;  // a match of length 3 at distance 1 before any output
    // Fixed block: 7-bit code 1 is symbol 257 (length 3), 5-bit 0 is distance 1, and 7-bit 0 ends
    // the block.
    farBack.Put(1, 1), farBack.Put(1, 2), farBack.Code(1, 7), farBack.Code(0, 5), farBack.Code(0, 7);
    BitWriter badDistance;  // distance symbol 30 in a fixed block
    // Fixed 8-bit code 0x30 + 7 is literal 7, then length 3 and distance symbol 30, which DEFLATE
    // leaves unused.
    badDistance.Put(1, 1), badDistance.Put(1, 2), badDistance.Code(0x30 + 7, 8), badDistance.Code(1, 7),
        badDistance.Code(30, 5);
    BitWriter badLiteral;  // literal/length symbol 286
    // Fixed 8-bit codes from 0xC0 are symbols 280 and up, so 0xC6 is 286, past the valid range.
    badLiteral.Put(1, 1), badLiteral.Put(1, 2), badLiteral.Code(0xC6, 8);

    // 30000 × 30000 is 900 million pixels; in the zlib cases 0x79 names method 9, 0x88 a 2^16
    // window, 0x78 0x02 fails the multiple-of-31 check and 0x78 0x20 sets FDICT.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"signature", std::vector<uint8_t>(good.begin() + 1, good.end()), "Not a PNG file."},
        {"crc", badCrc, "Bad Chunk CRC."},
        {"length over 2^31-1", hugeLength, "Bad chunk length."},
        {"data before IHDR", BuildPng({{"IDAT", Zlib(raw)}, {"IHDR", ihdr}, {"IEND", {}}}), "Missing IHDR chunk."},
        {"zero width, depth 3", BuildPng({{"IHDR", Ihdr(0, 2, 3, 0)}, {"IEND", {}}}), "Bad BitDepth setting."},
        {"zero height", BuildPng({{"IHDR", Ihdr(2, 0, 8, 0)}, {"IEND", {}}}), "Zero image height"},
        {"colour type 5", BuildPng({{"IHDR", Ihdr(2, 2, 8, 5)}, {"IEND", {}}}), "Bad ColourType setting."},
        {"interlace 2", BuildPng({{"IHDR", Ihdr(2, 2, 8, 0, 2)}, {"IEND", {}}}), "Unknown Interlace Method."},
        {"too wide", BuildPng({{"IHDR", Ihdr(0x7FFFFFFF, 1, 8, 0)}, {"IEND", {}}}), "PNG image is too large."},
        {"too many pixels", BuildPng({{"IHDR", Ihdr(30000, 30000, 8, 0)}, {"IEND", {}}}), "PNG image is too large."},
        {"critical chunk", BuildPng({{"IHDR", ihdr}, {"ABCD", {1}}, {"IDAT", Zlib(raw)}, {"IEND", {}}}),
         "Unrecognized Critical TrunkType."},
        {"bad PLTE", BuildPng({{"IHDR", Ihdr(2, 2, 8, 3)}, {"PLTE", {1, 2}}, {"IEND", {}}}), "Bad PLTE ChunkLength."},
        {"index out of range", BuildPng({{"IHDR", Ihdr(2, 2, 8, 3)}, {"PLTE", {1, 2, 3, 4, 5, 6}},
                                         {"IDAT", Zlib({0, 0, 1, 0, 2, 0})}, {"IEND", {}}}),
         "Colour index out of range"},
        {"zlib method", BuildPng({{"IHDR", ihdr}, {"IDAT", {0x79, 0x01}}, {"IEND", {}}}), "Unknown Compression Method."},
        {"zlib window", BuildPng({{"IHDR", ihdr}, {"IDAT", {0x88, 0x1C}}, {"IEND", {}}}),
         "Window size larger than 32K is not supported."},
        {"zlib check", BuildPng({{"IHDR", ihdr}, {"IDAT", {0x78, 0x02, 0x01}}, {"IEND", {}}}), "Bad zlib header check."},
        {"zlib dictionary", BuildPng({{"IHDR", ihdr}, {"IDAT", {0x78, 0x20, 0, 0, 0, 1}}, {"IEND", {}}}), "FDICT=1 is not supported."},
        {"block type 3", BuildPng({{"IHDR", ihdr}, {"IDAT", type3.bytes}, {"IEND", {}}}), "Invalid compressed block type."},
        {"stored length", BuildPng({{"IHDR", ihdr}, {"IDAT", storedMismatch.bytes}, {"IEND", {}}}),
         "Stored block length does not match its complement."},
        {"distance too far", BuildPng({{"IHDR", ihdr}, {"IDAT", farBack.bytes}, {"IEND", {}}}),
         "Huffman decode error, Invalid Distance"},
        {"distance code 30", BuildPng({{"IHDR", ihdr}, {"IDAT", badDistance.bytes}, {"IEND", {}}}),
         "Huffman decode error, Invalid Distance"},
        {"literal 286", BuildPng({{"IHDR", ihdr}, {"IDAT", badLiteral.bytes}, {"IEND", {}}}),
         "Huffman decode error, Invalid Literal"},
        {"adler", withAdler(1), "Bad ADLER32 Checksum."},
        {"short image", BuildPng({{"IHDR", ihdr}, {"IDAT", Zlib({0, 10, 20})}, {"IEND", {}}}), "PNG image data is incomplete."},
        {"no image data", BuildPng({{"IHDR", ihdr}, {"IEND", {}}}), "PNG file has no image data."},
        {"data ends early", BuildPng({{"IHDR", ihdr}, {"IDAT", {0x78, 0x01}}, {"IEND", {}}}), "Compressed image data ends early."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(dir, c.bytes), c.error);
    }
    // Ancillary chunks are passed over.
    EXPECT_EQ(LoadError(dir, BuildPng({{"IHDR", ihdr}, {"abCD", {1, 2}}, {"tEXt", {'a', 0, 'b'}}, {"IDAT", Zlib(raw)}, {"IEND", {}}})), "");
    // Image data split over several IDAT chunks, one of them empty.
    const auto z = Zlib(raw);
    // The zlib stream is cut after 3 bytes with an empty IDAT between the pieces, and must still
    // load, so image data runs on across IDAT chunks.
    EXPECT_EQ(LoadError(dir, BuildPng({{"IHDR", ihdr}, {"IDAT", {z.begin(), z.begin() + 3}}, {"IDAT", {}},
                                       {"IDAT", {z.begin() + 3, z.end()}}, {"IEND", {}}})),
              "");
    // Every cut of a well-formed file fails with a reason, never quietly.
    for (size_t n = 0; n < good.size() - 12; ++n) {
        SCOPED_TRACE(n);
        EXPECT_NE(LoadError(dir, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n))), "");
    }
}

TEST(PngImage, SpecialSamplesAndLayouts) {
    ColorTypeScope rgbSign(8);
    TempDir dir;
    // 1-bit grey: 0 and 1 are black and white; 2-bit grey sample 2 is 170.
    auto load = [&](const std::vector<uint8_t>& ihdr, const std::vector<uint8_t>& raw) {
        const auto path = dir / "s.png";
        WriteFileAtomically(path, BuildPng({{"IHDR", ihdr}, {"IDAT", Zlib(raw)}, {"IEND", {}}}));
        TPngImage image;
        image.LoadFromFile(path);
        return image.GetBitmap();
    };
    // Three 1-bit pixels 0 1 0 after filter byte 0.
    const Bitmap one = load(Ihdr(3, 1, 1, 0), {0, 0b01000000});
    EXPECT_EQ(one.GetPixel(0, 0), 0u);
    EXPECT_EQ(one.GetPixel(1, 0), 0xFFFFFFu);
    // 2-bit samples 10 and 11 are 2 and 3, scaled to 2 × 255 / 3 = 170 and 255.
    const Bitmap two = load(Ihdr(2, 1, 2, 0), {0, 0b10110000});
    EXPECT_EQ(two.GetPixel(0, 0), RGB(170, 170, 170));
    EXPECT_EQ(two.GetPixel(1, 0), RGB(255, 255, 255));
    // 16-bit RGB uses the high bytes.
    const Bitmap deep = load(Ihdr(1, 1, 16, 2), {0, 0x12, 0xFF, 0x34, 0x00, 0x56, 0x80});
    EXPECT_EQ(deep.GetPixel(0, 0), RGB(0x12, 0x34, 0x56));
    // An interlaced 1x1 image is pass 1 alone.
    const Bitmap dot = load(Ihdr(1, 1, 8, 2, 1), {0, 1, 2, 3});
    EXPECT_EQ(dot.GetPixel(0, 0), RGB(1, 2, 3));
    // A stored block of 0x0102 bytes: LEN is read from the bytes 02 01.
    const int w = 257;
    std::vector<uint8_t> raw(1 + w);
    for (int i = 1; i <= w; ++i) raw[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    // 0x01 is BFINAL 1 with stored type 0; 0x0102 = 258 is the filter byte plus 257 samples, and
    // FD FE is its complement 0xFEFD, also little-endian.
    std::vector<uint8_t> z = {0x78, 0x01, 0x01, 0x02, 0x01, 0xFD, 0xFE};
    z.insert(z.end(), raw.begin(), raw.end());
    uLong adler = adler32(1, raw.data(), static_cast<uInt>(raw.size()));
    // Adler-32 of the raw bytes, big-endian.
    for (int s = 24; s >= 0; s -= 8) z.push_back(static_cast<uint8_t>(adler >> s));
    const auto path = dir / "stored.png";
    WriteFileAtomically(path, BuildPng({{"IHDR", Ihdr(w, 1, 8, 0)}, {"IDAT", z}, {"IEND", {}}}));
    TPngImage image;
    ASSERT_NO_THROW(image.LoadFromFile(path));
    // Pixel 256 is raw[257] = 257 mod 256 = 1 and pixel 9 is raw[10] = 10.
    EXPECT_EQ(image.GetBitmap().GetPixel(256, 0), RGB(1, 1, 1));
    EXPECT_EQ(image.GetBitmap().GetPixel(9, 0), RGB(10, 10, 10));
}

TEST(PngImage, LoadsIntoTheSignPixelFormat) {
    TempDir dir;
    ColorTypeScope scope(2);
    Bitmap bmp(9, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) bmp.SetPixel(x, y, kPure[(x + y) % 8]);
    const auto path = dir / "sign.png";
    SavePngFile(path, bmp);
    TPngImage image;
    ASSERT_NO_THROW(image.LoadFromFile(path));
    // Under type 2 the loader gives an 8-bit bitmap whose pixels still read back as the saved pure
    // colours.
    EXPECT_EQ(image.GetBitmap().BitsPerPixel(), 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(image.GetBitmap().GetPixel(x, y), bmp.GetPixel(x, y));
}
