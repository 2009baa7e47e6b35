/*
 * Tests BmpFile by round trips, by the header bytes and row order it writes, against PIL through a
 * Python script run in a temporary folder, and with altered files. Encode and Decode go through a
 * MemoryStream; Pattern makes repeatable pictures of each depth; ReadDump and ExpectSamePixels
 * compare a bitmap with PIL's text dump of its pixels.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/tests/temp_dir.h"
#include "platform/gdi/bmp_file.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

void RunPython(const std::string& mode, const fs::path& dir) {
    std::string cmd = std::string("/usr/bin/python3 ") + LEDSUITE_TEST_DATA + "/bmp_pil.py " + mode + " '" + dir.string() + "'";
    // An ASSERT in a helper returns only from the helper, so the calling test carries on after a
    // failed script.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Pixels as PIL decoded them: width, height and R G B A per pixel.
struct Dump {
    int width = 0, height = 0;
    std::vector<std::array<int, 4>> pixels;
};

Dump ReadDump(const fs::path& path) {
    Dump d;
    std::ifstream in(path);
    in >> d.width >> d.height;
    d.pixels.resize(static_cast<size_t>(d.width) * d.height);
    // The dump holds width and height, then four integers per pixel, indexed y * width + x as
    // ExpectSamePixels reads them.
    for (auto& p : d.pixels) in >> p[0] >> p[1] >> p[2] >> p[3];
    return d;
}

void ExpectSamePixels(const Bitmap& bitmap, const Dump& dump, bool compareAlpha, const std::string& name) {
    ASSERT_EQ(bitmap.Width(), dump.width) << name;
    ASSERT_EQ(bitmap.Height(), dump.height) << name;
    for (int y = 0; y < dump.height; ++y)
        for (int x = 0; x < dump.width; ++x) {
            const auto& p = dump.pixels[static_cast<size_t>(y) * dump.width + x];
            COLORREF c = bitmap.GetPixel(x, y);
            ASSERT_EQ(c, RGB(uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]))) << name << " at " << x << "," << y;
            // Alpha is compared only when the caller asks, since the callers decide which files
            // carry it.
            if (compareAlpha) {
                ASSERT_EQ(bitmap.GetAlpha(x, y), p[3]) << name << " alpha at " << x << "," << y;
            }
        }
}

std::vector<uint8_t> Encode(const Bitmap& b) {
    MemoryStream s;
    BmpFile::Write(s, b);
    return s.Bytes();
}

Bitmap Decode(const std::vector<uint8_t>& bytes) {
    MemoryStream s(bytes);
    return BmpFile::Read(s);
}

Bitmap Pattern(int bpp, int w, int h) {
    Palette pal;
    if (bpp == 8) {
        std::vector<COLORREF> e;
        // 200 entries, so every value v % 200 has one; an empty Palette is passed for the other
        // depths.
        for (int i = 0; i < 200; ++i) e.push_back(RGB(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)));
        pal = Palette(e);
    }
    Bitmap b(w, h, bpp, pal);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = static_cast<uint32_t>(x * 31 + y * 17 + x * y);
            switch (bpp) {
                case 1: b.SetRaw(x, y, v & 1); break;
                case 4: b.SetRaw(x, y, v & 15); break;
                case 8: b.SetRaw(x, y, v % 200); break;
                // 24-bit values are masked to the colour bytes, while 32-bit ones keep the top
                // byte as alpha.
                case 24: b.SetRaw(x, y, (v * 2654435761u) & 0xFFFFFF); break;
                default: b.SetRaw(x, y, v * 2654435761u); break;
            }
        }
    return b;
}

}  // namespace

TEST(BmpFile, RoundTripsEveryDepth) {
    for (int bpp : {1, 4, 8, 24, 32}) {
        // A width of 13 makes every depth but 32 pad its rows: 2, 7, 13 and 39 bytes round up to
        // 4, 8, 16 and 40.
        Bitmap b = Pattern(bpp, 13, 6);
        EXPECT_EQ(Decode(Encode(b)), b) << bpp;
    }
}

TEST(BmpFile, WritesTheUsualHeaderAndBottomUpRows) {
    Bitmap b(2, 2, 24);
    b.SetPixel(0, 0, RGB(1, 2, 3));      // top-left
    b.SetPixel(1, 1, RGB(10, 20, 30));   // bottom-right
    auto bytes = Encode(b);
    // 14-byte file header, 40-byte info header, no palette for 24 bits, and two rows of 6 pixel
    // bytes padded to 8.
    ASSERT_EQ(bytes.size(), 14u + 40 + 2 * 8);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[10], 54);        // pixel offset
    EXPECT_EQ(bytes[22], 2);         // positive height: bottom-up
    // First stored row is the bottom one: black, then (30,20,10) as B,G,R.
    EXPECT_EQ(bytes[54 + 3], 30);
    EXPECT_EQ(bytes[54 + 5], 10);
    EXPECT_EQ(bytes[54 + 8], 3);     // top row, first pixel blue byte
}

TEST(BmpFile, ReadsWhatPilWrites) {
    TempDir dir;
    RunPython("make", dir.Path());
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        if (entry.path().extension() != ".bmp") continue;
        std::string name = entry.path().stem().string();
        Bitmap b = BmpFile::Load(entry.path().string());
        fs::path txt = entry.path();
        txt.replace_extension(".txt");
        // Only files whose names start with pil32 have their alpha compared.
        ExpectSamePixels(b, ReadDump(txt), name.starts_with("pil32"), name);
        ++files;
    }
    EXPECT_EQ(files, 12);
    // The reader keeps the file's own depth for 4- and 1-bit files.
    EXPECT_EQ(BmpFile::Load(dir / "pil4.bmp").BitsPerPixel(), 4);
    EXPECT_EQ(BmpFile::Load(dir / "pil1td.bmp").BitsPerPixel(), 1);
}

TEST(BmpFile, PilReadsWhatWeWrite) {
    TempDir dir;
    std::vector<std::pair<std::string, Bitmap>> written;
    for (int bpp : {1, 4, 8, 24, 32}) {
        Bitmap b = Pattern(bpp, 13, 7);
        std::string name = "ours" + std::to_string(bpp);
        BmpFile::Save(dir / (name + ".bmp"), b);
        written.emplace_back(name, std::move(b));
    }
    RunPython("decode", dir.Path());
    for (const auto& [name, b] : written)
        // PIL leaves the alpha of a 32-bit file aside, so only the colours are compared.
        ExpectSamePixels(b, ReadDump(dir / (name + ".txt")), false, name);
}

TEST(BmpFile, ReadsFromTheStreamPositionAndStopsAfterTheRows) {
    Bitmap b = Pattern(8, 5, 3);
    MemoryStream s;
    s.WriteU32(0xDEADBEEF);
    BmpFile::Write(s, b);
    s.WriteU8(0x77);
    s.SetPosition(4);
    // The reader starts where the stream is and stops just past the rows, so the byte written
    // after the file comes next.
    EXPECT_EQ(BmpFile::Read(s), b);
    EXPECT_EQ(s.ReadU8(), 0x77);
}

TEST(BmpFile, ReadsThePaletteAfterALongerHeader) {
    // The same picture with a 108-byte header: 68 more bytes between header and palette.
    Bitmap b = Pattern(8, 5, 3);
    auto f = Encode(b);
    f.insert(f.begin() + 54, 68, 0xEE);
    f[14] = 108;
    f[10] = static_cast<uint8_t>(f[10] + 68);
    // Adding 68 wraps the low byte exactly when the sum passes 255, and then the result is below
    // 68, so the carry goes into the next byte.
    f[11] = static_cast<uint8_t>(f[11] + (f[10] < 68 ? 1 : 0));
    // The reader must use the header size to find the palette and the pixel offset to find the
    // rows.
    EXPECT_EQ(Decode(f), b);
}

TEST(BmpFile, ReadsSixteenBitFilesAsTwentyFour) {
    // 2 x 1, 5-5-5: pure red and pure blue.
    std::vector<uint8_t> f = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                              1, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t v : {0x00, 0x7C, 0x1F, 0x00}) f.push_back(v);
    Bitmap b = Decode(f);
    // A 16-bit file is widened to 24 bits rather than kept at its own depth.
    EXPECT_EQ(b.BitsPerPixel(), 24);
    EXPECT_EQ(b.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(b.GetPixel(1, 0), RGB(0, 0, 255));
}

TEST(BmpFile, MalformedFilesRaiseClearErrors) {
    const std::vector<uint8_t> good = Encode(Pattern(8, 5, 3));
    auto with = [&](size_t offset, std::vector<uint8_t> bytes) {
        auto f = good;
        // with copies the good file and overwrites bytes at offsets of the standard BMP layout: 10
        // pixel offset, 14 header size, 18 width, 22 height, 26 planes, 28 depth, 30 compression,
        // 46 palette count.
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<ptrdiff_t>(offset));
        return f;
    };
    auto le32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    };
    // 0x80000000 is the most negative 32-bit height, a top-down file whose row count has no
    // positive int32.
    std::vector<Case> cases = {
        {"empty", {}, "too short"},
        {"not BM", with(0, {'X', 'Y'}), "signature"},
        {"odd header size", with(14, le32(41)), "header size"},
        {"zero width", with(18, le32(0)), "empty"},
        {"huge width", with(18, le32(0x7FFFFFFF)), "too large"},
        {"huge negative height", with(22, le32(0x80000000u)), "too large"},
        {"overflowing size", with(18, le32(40000)), "too large"},
        {"two bits", with(28, {2, 0}), "depth"},
        {"two planes", with(26, {2, 0}), "plane"},
        {"RLE", with(30, le32(1)), "compression"},
        {"palette count past 256", with(46, le32(257)), "palette has 257"},
        {"palette past the file", with(10, le32(0)), ""},
        {"truncated rows", std::vector<uint8_t>(good.begin(), good.end() - 3), "truncated"},
        {"rows past a large height", with(22, le32(1000)), "truncated"},
        {"pixel offset past the end", with(10, le32(100000)), "truncated"},
    };
    // A palette that claims all 256 entries in a file that holds 200 of them.
    cases[11].file = with(46, le32(256));
    // The palette case sits at index 11, so reordering the list must move this; the file is cut 8
    // bytes short of its 256 entries.
    cases[11].file.resize(14 + 40 + 256 * 4 - 8);
    cases[11].message = "palette runs past the end";
    for (const auto& c : cases) {
        try {
            Decode(c.file);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EBitmapError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
            // Every message must begin with the Invalid BMP file prefix, checked by rfind at
            // position 0.
            EXPECT_EQ(std::string(e.what()).rfind("Invalid BMP file: ", 0), 0u) << c.what;
        }
    }
}

TEST(BmpFile, AFailedSaveKeepsTheOldFile) {
    TempDir dir;
    std::string path = dir / "keep.bmp";
    Bitmap b = Pattern(24, 4, 4);
    BmpFile::Save(path, b);
    // Saving an empty bitmap raises, and the earlier file must still load unchanged.
    EXPECT_THROW(BmpFile::Save(path, Bitmap()), EBitmapError);
    EXPECT_EQ(BmpFile::Load(path), b);
}
