/*
 * Compares JpegFile with Pillow, using a Python helper script from the test data directory. The
 * script either writes JPEG files together with raw RGB copies of their pixels, or decodes a JPEG
 * written here into raw RGB. The tests then compare each colour channel, allowing small
 * differences. Further tests check that palette bitmaps are encoded by their colours and that bad
 * input raises errors while an existing file is kept.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/tests/temp_dir.h"
#include "platform/gdi/jpeg_file.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

int RunPython(const std::string& args) {
    // The arguments are pasted into a shell command, so callers wrap paths in single quotes. The
    // return value is the status from std::system, which is 0 on success.
    const std::string cmd = std::string("/usr/bin/python3 ") + LEDSUITE_TEST_DATA + "/jpeg_pil.py " + args;
    return std::system(cmd.c_str());
}

// Largest channel difference between the bitmap and raw RGB rows.
int MaxDifference(const Bitmap& bitmap, const std::vector<uint8_t>& rgb) {
    int worst = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const COLORREF c = bitmap.GetPixel(x, y);
            // The raw RGB data is packed rows of width * 3 bytes with no padding. For example,
            // pixel (2, 1) in a 61-wide image starts at byte (1 * 61 + 2) * 3 = 189.
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * bitmap.Width() + x) * 3];
            worst = std::max({worst, std::abs(GetRValue(c) - p[0]), std::abs(GetGValue(c) - p[1]),
                              std::abs(GetBValue(c) - p[2])});
        }
    return worst;
}

}  // namespace

TEST(JpegFile, DecodesAsPilDoes) {
    TempDir dir;
    // "make" asks the script to write name.jpg and name.rgb pairs into the temporary directory.
    ASSERT_EQ(RunPython("make '" + dir.Path() + "'"), 0);
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"colour", 61, 37}, {"grey", 40, 30}, {"progressive", 33, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap bmp = JpegFile::Load(dir / (std::string(c.name) + ".jpg"));
        EXPECT_EQ(bmp.BitsPerPixel(), 24);
        ASSERT_EQ(bmp.Width(), c.width);
        ASSERT_EQ(bmp.Height(), c.height);
        const auto rgb = ReadFileBytes(dir / (std::string(c.name) + ".rgb"));
        ASSERT_EQ(rgb.size(), static_cast<size_t>(c.width) * c.height * 3);
        // Same library underneath; allow for a different IDCT or upsampling choice.
        EXPECT_LE(MaxDifference(bmp, rgb), 2);
    }
}

TEST(JpegFile, SavedFileDecodesInPil) {
    TempDir dir;
    Bitmap src(50, 20, 24);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x) src.SetPixel(x, y, x < 25 ? RGB(200, 30, 40) : RGB(20, 180, 240));
    const auto path = dir / "out.jpg";
    JpegFile::Save(path, src, 95);
    ASSERT_EQ(RunPython("decode '" + path + "' '" + path + ".rgb'"), 0);
    const auto rgb = ReadFileBytes(path + ".rgb");
    ASSERT_EQ(rgb.size(), 50u * 20 * 3);
    // Away from the colour edge flat areas come back nearly exact.
    int worst = 0;
    for (int y = 0; y < 20; ++y)
        for (int x : {2, 10, 40, 47}) {
            const COLORREF c = src.GetPixel(x, y);
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * 50 + x) * 3];
            worst = std::max({worst, std::abs(GetRValue(c) - p[0]), std::abs(GetGValue(c) - p[1]),
                              std::abs(GetBValue(c) - p[2])});
        }
    EXPECT_LE(worst, 4);
    // And our own decoder reads what we wrote.
    EXPECT_LE(MaxDifference(JpegFile::Load(path), rgb), 2);
}

TEST(JpegFile, PaletteBitmapIsEncodedByItsColours) {
    Bitmap src(16, 16, 8);
    src.Fill(RGB(255, 0, 0));
    // The 8-bit palette bitmap is encoded in memory and decoded again, so its red must survive the
    // round trip.
    const Bitmap back = JpegFile::Decode(JpegFile::Encode(src));
    const COLORREF c = back.GetPixel(8, 8);
    EXPECT_GE(GetRValue(c), 250);
    EXPECT_LE(GetGValue(c), 5);
    EXPECT_LE(GetBValue(c), 5);
}

TEST(JpegFile, BadInputRaisesAndSaveKeepsOldFile) {
    Bitmap src(32, 32, 24);
    src.Fill(RGB(10, 200, 30));
    const auto good = JpegFile::Encode(src);
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'};
    // The first half of a valid file and its first 20 bytes must both fail to decode.
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 20);
    for (const auto* bytes : {&garbage, &truncated, &headerOnly}) {
        EXPECT_THROW(JpegFile::Decode(*bytes), EBitmapError);
    }
    // A null buffer with zero size also throws, instead of returning an empty bitmap.
    EXPECT_THROW(JpegFile::Decode(nullptr, 0), EBitmapError);
    EXPECT_THROW(JpegFile::Load("/nonexistent/dir/x.jpg"), EStreamError);

    TempDir dir;
    const auto path = dir / "keep.jpg";
    JpegFile::Save(path, src);
    const auto before = ReadFileBytes(path);
    // Saving an empty bitmap fails, and the file written before keeps its exact bytes.
    EXPECT_THROW(JpegFile::Save(path, Bitmap()), EBitmapError);
    EXPECT_EQ(ReadFileBytes(path), before);
}
