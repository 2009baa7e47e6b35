/*
 * Checks the writers that turn a Bitmap into planar, packed, indexed or PNG-filtered bytes, with
 * the PNG chunk and checksum helpers. Small Picture bitmaps go through each writer by way of
 * Written and are compared with hand-worked bytes, and the chunk helpers are checked against
 * zlib's crc32 and adler32. WriteFilteredRows is also checked end to end: PngOf wraps its rows in
 * a full PNG, and DecodeWithPil reads every file back in one python3 run whose RGB output must
 * match the expected colours.
 */
#include "signsoft/pictures/pixel_streams.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "signsoft/pictures/png_chunks.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using platform::Bitmap;
using platform::MemoryStream;
using Bytes = std::vector<uint8_t>;

namespace {

// COLORREF keeps red in the low byte, so R is 0x0000FF and B is 0xFF0000.
constexpr COLORREF R = 0x0000FF, G = 0x00FF00, Y = 0x00FFFF, B = 0xFF0000, K = 0, W = 0xFFFFFF;

Bitmap Picture(int width, const std::vector<COLORREF>& pixels) {
    // Pixels fill rows left to right, top to bottom; a count not divisible by width drops the
    // partial last row.
    const int height = static_cast<int>(pixels.size()) / width;
    Bitmap b(width, height, 24);
    for (int i = 0; i < width * height; ++i) b.SetPixel(i % width, i / width, pixels[i]);
    return b;
}

// Runs a writer on a fresh MemoryStream and returns the bytes it wrote.
template <typename Write>
Bytes Written(Write write) {
    MemoryStream s;
    write(s);
    return s.Bytes();
}

TEST(WriteBitPlanes, OnePlanePerLitChannel) {
    ColorTypeScope scope(1);
    const Bitmap redRow = Picture(10, std::vector<COLORREF>(10, R));
    // Ten red pixels light ten bits of the red plane, 0xFF then 0xC0 with padding; depth 4 gives
    // three 2-byte planes and depth 2 two, the others all zero.
    EXPECT_EQ(Written([&](auto& s) { WriteBitPlanes(4, redRow, s); }), (Bytes{0xFF, 0xC0, 0, 0, 0, 0}));
    EXPECT_EQ(Written([&](auto& s) { WriteBitPlanes(2, redRow, s); }), (Bytes{0xFF, 0xC0, 0, 0}));

    // 3 x 2: every row starts on its own byte, planes follow each other.
    const Bitmap mixed = Picture(3, {R, G, 0x800000, Y, 0x7F7F7F, W});
    // Planes come red, green, blue, one byte per row; a channel counts as lit from 0x80, so
    // 0x7F7F7F is dark and 0x800000 lights blue: the red rows 100 and 101 give 0x80 and 0xA0.
    EXPECT_EQ(Written([&](auto& s) { WriteBitPlanes(4, mixed, s); }),
              (Bytes{0x80, 0xA0, 0x40, 0xA0, 0x20, 0x20}));
}

TEST(PackPixelRows, TableOfDepths) {
    struct Case {
        int depth;
        int width;
        std::vector<COLORREF> pixels;
        Bytes expected;
    };
    // Indexes take red as bit 0, green bit 1 and blue bit 2: at depth 2, R G Y K R are 1 2 3 0 1,
    // packed high bits first as 01101100 01 into 0x6C 0x40.
    const Case cases[] = {
        {2, 5, {R, G, Y, K, R}, {0x6C, 0x40}},
        {2, 5, {R, G, Y, K, R, W, W, W, W, W}, {0x6C, 0x40, 0xFF, 0xC0}},  // each row on its own bytes
        {4, 3, {R, B, W}, {0x14, 0x70}},
        {4, 3, {0x800000, 0x7F7F7F, G}, {0x40, 0x20}},
        {3, 2, {Y, B}, {0x34}},  // other depths pack as 4
        {24, 2, {0x123456, 0xABCDEF}, {0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB}},
    };
    // At depth 4, R, B, W are nibbles 1, 4, 7; at depth 24 each pixel writes red, green, blue, the
    // low byte first, so 0x123456 becomes 56 34 12.
    for (const Case& c : cases) {
        const Bitmap b = Picture(c.width, c.pixels);
        EXPECT_EQ(Written([&](auto& s) { PackPixelRows(c.depth, b, s); }), c.expected) << "depth " << c.depth;
    }
}

TEST(PackPixelIndexes, PackedAcrossThePictureForBaseTypes) {
    ColorTypeScope scope(2);
    // At depth 3, R G B are 001 010 100, nine bits that become 0x2A and a padded 0x00.
    EXPECT_EQ(Written([&](auto& s) { PackPixelIndexes(3, Picture(3, {R, G, B}), s); }), (Bytes{0x2A, 0x00}));
    // 3 x 2 with 2 bits: no padding between rows.
    EXPECT_EQ(Written([&](auto& s) { PackPixelIndexes(2, Picture(3, {R, G, Y, Y, K, W}), s); }),
              (Bytes{0x6F, 0x30}));
    // The expected bytes are those of 3-bit indexes: white, white, black as 111 111 000 give 0xFC
    // 0x00.
    EXPECT_EQ(Written([&](auto& s) { PackPixelIndexes(4, Picture(3, {W, W, 0}), s); }), (Bytes{0xFC, 0x00}));
}

TEST(PackPixelIndexes, PaletteIndexesForShadedTypes) {
    ColorTypeScope scope(4);
    Bitmap b(3, 2, 8, SignPalette());
    // Raw values 3, 13, … 53 of an 8-bit bitmap are written unchanged as palette indexes.
    for (int i = 0; i < 6; ++i) b.SetRaw(i % 3, i / 3, static_cast<uint32_t>(10 * i + 3));
    EXPECT_EQ(Written([&](auto& s) { PackPixelIndexes(8, b, s); }), (Bytes{3, 13, 23, 33, 43, 53}));
    // Other depths are indexed in the sign palette.
    EXPECT_EQ(Written([&](auto& s) { PackPixelIndexes(8, Picture(2, {Y, 0x00DF5F}), s); }),
              (Bytes{3, static_cast<uint8_t>(SignPalette().NearestIndex(0x00DF5F))}));
}

TEST(PaethPredictor, StandardWithTies) {
    struct Case {
        int left, up, upperLeft, expected;
    };
    const Case cases[] = {{10, 20, 10, 20}, {20, 10, 10, 20}, {10, 10, 10, 10}, {5, 9, 7, 7},
                          {0, 255, 128, 128}, {100, 50, 200, 50}, {3, 3, 0, 3}, {7, 0, 0, 7}};
    // Paeth takes p = left + up − upperLeft and returns the neighbour nearest p, ties going to
    // left, then up: for 5, 9, 7, p is 7 and upperLeft is 0 away; for 3, 3, 0, p is 6 and left and
    // up tie at 3, so left wins.
    for (const Case& c : cases)
        EXPECT_EQ(PaethPredictor(c.left, c.up, c.upperLeft), c.expected) << c.left << " " << c.up << " " << c.upperLeft;
}

TEST(PngChunks, CodesChecksumsAndRecords) {
    // ChunkCode puts the first character in the low byte: 'I' is 0x49 and 'R' 0x52; characters
    // past four are ignored and shorter names fill fewer bytes.
    EXPECT_EQ(ChunkCode("IHDR"), 0x52444849u);
    EXPECT_EQ(ChunkCode("IEND extra"), ChunkCode("IEND"));
    EXPECT_EQ(ChunkCode("ab"), 0x6261u);

    const Bytes data = {1, 2, 3, 250, 251};
    MemoryStream s;
    // The expected record is a big-endian length, the type, the data, and the big-endian CRC-32 of
    // type and data together.
    WritePngChunk(s, static_cast<uint32_t>(data.size()), ChunkCode("tEXt"), data.data());
    Bytes typeAndData = {'t', 'E', 'X', 't', 1, 2, 3, 250, 251};
    const uint32_t crc = static_cast<uint32_t>(crc32(0, typeAndData.data(), static_cast<uInt>(typeAndData.size())));
    Bytes expected = {0, 0, 0, 5};
    expected.insert(expected.end(), typeAndData.begin(), typeAndData.end());
    for (int shift : {24, 16, 8, 0}) expected.push_back(static_cast<uint8_t>(crc >> shift));
    EXPECT_EQ(s.Bytes(), expected);
    // A null pointer with length 0 must give the CRC of the four type bytes alone.
    EXPECT_EQ(PngChunkCrc(ChunkCode("IEND"), nullptr, 0), 0xAE426082u);
}

TEST(PngChunks, Adler32AgreesWithZlibInPieces) {
    Bytes data(70000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(255 - (i * 7 % 256));
    // Adler-32 starts at 1; feeding 5 bytes, then none, then the rest must equal zlib's one-shot
    // value, so both sums carry across calls through many wraps modulo 65521.
    uint32_t value = 1;
    UpdateAdler32(value, data.data(), 5);
    UpdateAdler32(value, data.data() + 5, 0);
    UpdateAdler32(value, data.data() + 5, static_cast<int>(data.size() - 5));
    EXPECT_EQ(value, static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size()))));
}

// A deterministic picture with every kind of channel value.
Bitmap Sample(int width, int height) {
    Bitmap b(width, height, 24);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A fixed linear congruential sequence, so each run builds the same picture; bits 8 to
            // 31 become the colour.
            seed = seed * 1103515245u + 12345u;
            b.SetPixel(x, y, (seed >> 8) & 0xFFFFFF);
        }
    return b;
}

// A PNG file whose rows are WriteFilteredRows' output: RGB for depth 24, else a palette
// of the 3-bit colour indexes (bit depth 4) or of black, red, green, yellow (bit depth 2).
Bytes PngOf(int depth, const Bitmap& b, int filter) {
    MemoryStream png;
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    png.Write(signature, 8);
    MemoryStream header;
    header.WriteU32BE(static_cast<uint32_t>(b.Width()));
    header.WriteU32BE(static_cast<uint32_t>(b.Height()));
    // Bit depth 8 with colour type 2 (RGB) for depth 24, else the depth itself with type 3
    // (palette); compression, filter method and interlace are all 0.
    header.WriteU8(depth == 24 ? 8 : static_cast<uint8_t>(depth));
    header.WriteU8(depth == 24 ? 2 : 3);
    header.WriteU8(0);
    header.WriteU8(0);
    header.WriteU8(0);
    WritePngChunk(png, 13, ChunkCode("IHDR"), header.Data());
    if (depth != 24) {
        Bytes palette;
        // Entry i has full red for bit 0, green for bit 1 and blue for bit 2, the index layout the
        // writers use; depth 2 gets 4 entries, depth 4 gets 8.
        for (int i = 0; i < (depth == 2 ? 4 : 8); ++i) {
            palette.push_back(i & 1 ? 255 : 0);
            palette.push_back(i & 2 ? 255 : 0);
            palette.push_back(i & 4 ? 255 : 0);
        }
        WritePngChunk(png, static_cast<uint32_t>(palette.size()), ChunkCode("PLTE"), palette.data());
    }
    MemoryStream rows;
    WriteFilteredRows(depth, b, rows, filter);
    // size is the buffer bound before compress and the compressed length after, and all filtered
    // rows go into one IDAT.
    uLongf size = compressBound(static_cast<uLong>(rows.Size()));
    Bytes packed(size);
    compress(packed.data(), &size, rows.Data(), static_cast<uLong>(rows.Size()));
    WritePngChunk(png, static_cast<uint32_t>(size), ChunkCode("IDAT"), packed.data());
    WritePngChunk(png, 0, ChunkCode("IEND"), nullptr);
    return png.Bytes();
}

// The RGB pixels of PNG files as an outside decoder reads them, one line a file.
std::vector<std::string> DecodeWithPil(const std::vector<std::string>& files) {
    // One python3 run reads the files in order and prints each as rrggbb hex pixels on its own
    // line; the list is empty if the process cannot start.
    std::string command = "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
                          "  im = Image.open(f).convert(\"RGB\")\n"
                          "  print(\" \".join(\"%02x%02x%02x\" % p for p in im.getdata()))' ";
    for (const auto& f : files) command += " " + f;
    std::vector<std::string> lines;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return lines;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(WriteFilteredRows, EveryFilterDecodesInAnOutsideReader) {
    // mkdtemp replaces XXXXXX to make a unique directory.
    char tmpl[] = "/tmp/filteredrowsXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const Bitmap sample = Sample(13, 6);
    std::vector<std::string> files, expected;
    for (int depth : {24, 4, 2})
        for (int filter : {0, 1, 2, 3, 4, 9}) {
            const std::string file = dir + "/d" + std::to_string(depth) + "f" + std::to_string(filter) + ".png";
            const Bytes png = PngOf(depth, sample, filter);
            platform::WriteFileAtomically(file, png.data(), png.size());
            files.push_back(file);
            std::string line;
            for (int y = 0; y < sample.Height(); ++y)
                for (int x = 0; x < sample.Width(); ++x) {
                    COLORREF c = sample.GetPixel(x, y);
                    // Palette files can show only pure colours: the pixel's ColorIndexOf is masked
                    // to 2 or 3 bits, the entries PngOf's palette holds.
                    if (depth != 24) c = kPureColors[ColorIndexOf(c) & (depth == 2 ? 3 : 7)];
                    char hex[8];
                    // Hex is red, green, blue, the COLORREF's low byte first, as PIL prints it.
                    snprintf(hex, sizeof hex, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
                    line += (line.empty() ? "" : " ") + std::string(hex);
                }
            expected.push_back(line);
        }
    const auto decoded = DecodeWithPil(files);
    // The directory goes before the assertions, so a failure leaves no files behind.
    std::filesystem::remove_all(dir);
    // A file PIL cannot read stops its loop early and shortens the output, so the count is checked
    // before lines are paired.
    ASSERT_EQ(decoded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(decoded[i], expected[i]) << files[i];
}

TEST(WriteFilteredRows, FilterBytesAndUnknownTypes) {
    // Pixel bytes run 1 to 12 in red, green, blue order, 0x030201 being red 1, green 2, blue 3; in
    // row two Sub gives 7, 8, 9 then 10 − 7 = 3 per channel, and Up gives 7 − 1 = 6 throughout.
    const Bitmap b = Picture(2, {0x030201, 0x060504, 0x090807, 0x0C0B0A});
    // Sub on depth 24: each byte less the byte of the pixel to its left.
    EXPECT_EQ(Written([&](auto& s) { WriteFilteredRows(24, b, s, 1); }),
              (Bytes{1, 1, 2, 3, 3, 3, 3, 1, 7, 8, 9, 3, 3, 3}));
    // Up: the first row against zeros, the second against the first.
    EXPECT_EQ(Written([&](auto& s) { WriteFilteredRows(24, b, s, 2); }),
              (Bytes{2, 1, 2, 3, 4, 5, 6, 2, 6, 6, 6, 6, 6, 6}));
    // Unknown type 7 writes filter byte 0 and the bytes unchanged.
    EXPECT_EQ(Written([&](auto& s) { WriteFilteredRows(24, b, s, 7); }),
              (Bytes{0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12}));
}

}  // namespace
