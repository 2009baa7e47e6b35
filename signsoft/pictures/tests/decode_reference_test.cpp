// The decoders and encoders give what they gave when the reference digests were stored: the
// same pixels (also the part drawn before a failure), the same errors and the same bytes, on
// the reference pictures, the fuzz seed corpora and damaged copies of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/gdi/tests/decode_digest.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/pictures/lzw_codec.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using decode_digest::Digest;
using decode_digest::Lcg;
namespace fs = std::filesystem;

namespace {

// Variant 0 is the unchanged picture and 1 to kVariants are damaged copies, so each picture is
// decoded 61 times and every result goes into one digest.
constexpr int kVariants = 60;  // damaged copies per picture, besides the picture itself

// One file holds the digests of all three tests, keyed by the names built below; CheckReference
// merges into it instead of replacing it.
const std::string kReferenceFile = std::string(LEDSUITE_TEST_DATA) + "/decode_reference.txt";

// Collects the pictures of the reference directory and of the fuzz corpus directory named by the
// extension without its dot, so ".png" reads fuzz/corpus/png; the sort makes the digests come out
// in the same order on every file system.
std::vector<fs::path> Pictures(const char* extension) {
    std::vector<fs::path> files;
    for (const fs::path& dir : {fs::path(LEDSUITE_TEST_DATA) / "reference",
                               fs::path(LEDSUITE_SOURCE_DIR) / "fuzz/corpus" / (extension + 1)})
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == extension) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The key keeps the directory name, so a reference picture and a corpus seed with the same file
// name get separate digests, for example "reference/a.png" and "png/a.png".
std::string Name(const fs::path& file) { return file.parent_path().filename().string() + "/" + file.filename().string(); }

// Each colour type is decoded in its own scope; the error text or "ok" is digested and then the
// bitmap, so the pixels drawn before a failure count too.
void DigestPng(Digest& d, const std::string& path) {
    for (int colorType : {0, 8}) {
        ColorTypeScope scope(colorType);
        TPngImage image;
        try {
            image.LoadFromFile(path);
            d.Add("ok");
        } catch (const std::exception& e) {
            d.Add(e.what());
        }
        d.Add(image.GetBitmap());
    }
}

void DigestGif(Digest& d, const std::string& path) {
    // Both ways of keeping frame data are digested: first the load result, error and frame count;
    // a picture that does not load adds nothing more.
    for (bool inMemory : {false, true}) {
        TGif89a gif;
        gif.FrameDataInMemory = inMemory;
        const bool loaded = gif.LoadFromFile(path);
        d.AddNumber(loaded);
        d.Add(gif.LastError());
        d.AddNumber(static_cast<uint64_t>(gif.FrameCount()));
        if (!loaded) continue;
        // Each frame rendered as it looks in the animation, at two depths.
        for (int depth : {8, 24}) {
            // One 1 by 1 bitmap is handed to RenderFrame for each of the first eight frames in
            // turn, so what RenderFrame does with the bitmap the previous frame left is part of
            // the digest.
            platform::Bitmap bitmap(1, 1, depth);
            for (int i = 0; i < gif.FrameCount() && i < 8; ++i) {
                d.AddNumber(gif.RenderFrame(i, bitmap));
                d.Add(gif.LastError());
                d.Add(bitmap);
            }
        }
        // Played as the player does: draw, show, dispose, over a black canvas.
        platform::Bitmap canvas(gif.GetWidth(), gif.GetHeight(), 24);
        // The canvas is digested after each draw and again after each dispose, so a disposal that
        // goes wrong shows even where the next frame would paint over it.
        canvas.Fill(0);
        for (int i = 0; i < gif.FrameCount(); ++i) {
            d.AddNumber(gif.DrawFrame(i, canvas));
            d.Add(gif.LastError());
            d.Add(canvas);
            gif.DisposeFrame(i, canvas);
            d.Add(canvas);
        }
    }
}

// Digests of every picture of one kind and its damaged copies, one per picture.
std::map<std::string, std::string> DecodeAll(const char* extension, size_t keep, bool png,
                                             void (*decode)(Digest&, const std::string&)) {
    // Every variant is written over the same temporary file and decoded from there, because the
    // decoders are driven through LoadFromFile.
    TempDir dir;
    const std::string path = dir / "picture";
    std::map<std::string, std::string> out;
    for (const fs::path& file : Pictures(extension)) {
        const std::vector<uint8_t> original = platform::ReadFileBytes(file.string());
        Digest d;
        for (int variant = 0; variant <= kVariants; ++variant) {
            const std::vector<uint8_t> bytes =
                variant == 0 ? original : decode_digest::Damaged(original, static_cast<uint64_t>(variant), keep, png);
            platform::FileStream(path, platform::FileMode::Create).Write(bytes.data(), bytes.size());
            decode(d, path);
            // With LEDSUITE_DECODE_DUMP set, the running digest is printed after each variant, so
            // comparing two dumps finds the first variant whose output changed.
            if (std::getenv("LEDSUITE_DECODE_DUMP")) std::printf("%s %d %s\n", Name(file).c_str(), variant, d.Hex().c_str());
        }
        out[Name(file)] = d.Hex();
    }
    return out;
}

// Pictures whose pixels follow a pattern with noise, drawn for the writers.
platform::Bitmap Pattern(int width, int height, int depth, uint64_t seed, bool blue) {
    // The bitmap is always 24 bits; depth only chooses between the noisy grey ramp and the palette
    // pattern.
    platform::Bitmap bitmap(width, height, 24);
    Lcg rng(seed);
    const platform::COLORREF colors[] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // About one pixel in nine takes a random index; the draws from rng depend on the
            // branch taken, so seed and depth together fix the picture.
            const bool noisy = rng.Below(9) == 0;
            const size_t index = noisy ? rng.Below(blue ? 8 : 4) : static_cast<size_t>((x / 5 + y / 3) % (blue ? 8 : 4));
            // The 24-bit value is a grey of (x * 7 + y) & 0xFF in all three bytes with 0, 0x20 or
            // 0x40 XORed in: x = 2, y = 1 gives 0x0F0F0F, and a draw of 1 makes it 0x0F0F2F;
            // otherwise x = 10, y = 3 gives (2 + 1) % 4 = colors[3].
            const platform::COLORREF c = depth == 24 ? (static_cast<platform::COLORREF>(x * 7 + y) & 0xFF) * 0x010101 ^
                                                           static_cast<platform::COLORREF>(rng.Below(3)) * 0x20
                                                     : colors[index];
            bitmap.SetPixel(x, y, c);
        }
    return bitmap;
}

std::map<std::string, std::string> EncodeAll(bool gifWriter) {
    std::map<std::string, std::string> out;
    const int sizes[][2] = {{1, 1}, {10, 1}, {17, 5}, {64, 32}, {256, 64}, {150, 100}};
    for (int colorType : {0, 1, 3, 8}) {
        for (int s = 0; s < 6; ++s) {
            ColorTypeScope scope(colorType);
            const platform::Bitmap bitmap =
                Pattern(sizes[s][0], sizes[s][1], colorType >= 3 ? 24 : 8, static_cast<uint64_t>(s * 10 + colorType), s % 2 == 1);
            platform::MemoryStream written;
            if (gifWriter)
                SaveGifToStream(written, bitmap);
            else
                SavePngToStream(written, bitmap);
            Digest d;
            d.Add(written.Data(), written.Size());
            // Keys read like "png-writer/type3-17x5", never clashing with the picture names, so
            // merge in the tests keeps every entry.
            out[std::string(gifWriter ? "gif-writer" : "png-writer") + "/type" + std::to_string(colorType) + "-" +
                std::to_string(sizes[s][0]) + "x" + std::to_string(sizes[s][1])] = d.Hex();
        }
    }
    return out;
}

// The LZW coder alone: symbol streams of every width and order, and their codes decoded
// again, also when damaged.
std::map<std::string, std::string> LzwAll() {
    std::map<std::string, std::string> out;
    for (int width = 2; width <= 8; ++width) {
        for (size_t length : {0u, 1u, 300u, 5000u, 60000u}) {
            for (bool msbFirst : {false, true}) {
                Lcg rng(static_cast<uint64_t>(width) * 1000 + length);
                std::vector<uint8_t> symbols(length);
                for (size_t i = 0; i < length; ++i)
                    symbols[i] = static_cast<uint8_t>(i % 97 < 60 ? (i / 7) % 13 : rng.Next());
                platform::MemoryStream source(symbols), codes;
                TLzwStream coder;
                coder.SymbolWidth = width;
                coder.MsbFirstCodes = msbFirst;
                coder.Compress(source, codes);
                Digest d;
                d.Add(codes.Data(), codes.Size());
                for (int variant = 0; variant < 8; ++variant) {
                    std::vector<uint8_t> coded = codes.Bytes();
                    // Variant 0 decodes the codes as written and 1 to 7 decode damaged copies;
                    // each adds Expand's result and the bytes it gave.
                    if (variant > 0) coded = decode_digest::Damaged(coded, static_cast<uint64_t>(variant), 0, false);
                    platform::MemoryStream in(coded), back;
                    TLzwStream decoder;
                    decoder.SymbolWidth = width;
                    decoder.MsbFirstCodes = msbFirst;
                    d.AddNumber(decoder.Expand(in, back));
                    d.Add(back.Data(), back.Size());
                }
                out["lzw/w" + std::to_string(width) + "-" + std::to_string(length) + (msbFirst ? "-msb" : "-lsb")] = d.Hex();
            }
        }
    }
    return out;
}

// Compares with the stored digests, or with LEDSUITE_WRITE_DECODE_REFERENCE set stores them.
void CheckReference(const std::map<std::string, std::string>& computed) {
    std::map<std::string, std::string> stored = decode_digest::ReadReference(kReferenceFile);
    // Writing merges into the stored map so the other tests' digests stay, then GTEST_SKIP also
    // returns from here before any comparison.
    if (decode_digest::WriteReferenceRequested()) {
        for (const auto& [name, digest] : computed) stored[name] = digest;
        decode_digest::WriteReference(kReferenceFile, stored);
        GTEST_SKIP() << "reference written to " << kReferenceFile;
    }
    for (const auto& [name, digest] : computed) {
        const auto it = stored.find(name);
        // A missing name stops the check at once; stored names that nothing computed are never
        // looked at.
        ASSERT_NE(it, stored.end()) << name << " has no stored digest in " << kReferenceFile;
        EXPECT_EQ(digest, it->second) << name;
    }
}

}  // namespace

TEST(TPngImage, DecodesAndEncodesAsTheStoredReference) {
    // Decoded pictures and writer outputs go into one map; their keys differ, so merge keeps all
    // of them.
    std::map<std::string, std::string> computed = DecodeAll(".png", 8, true, DigestPng);
    computed.merge(EncodeAll(false));
    CheckReference(computed);
}

TEST(TGif89a, DecodesAndEncodesAsTheStoredReference) {
    std::map<std::string, std::string> computed = DecodeAll(".gif", 13, false, DigestGif);
    computed.merge(EncodeAll(true));
    CheckReference(computed);
}

TEST(TLzwStream, CodesAsTheStoredReference) { CheckReference(LzwAll()); }
