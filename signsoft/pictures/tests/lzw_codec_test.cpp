/*
 * Checks the GIF-style LZW coder from several sides. RecordingCoder captures the codes and widths
 * the encoder writes, ByteDecoder feeds bytes to the decoder and collects its symbols, and
 * EncodeSymbols goes through the byte-packing TLzwStream path. Round trips send symbols through
 * EncodeSymbols and back through ByteDecoder, while CodeWriter hand-builds code streams, malformed
 * ones included, at chosen widths. WrapInGif puts our LZW bytes into a minimal GIF for PIL to
 * read, and ExtractFirstImage pulls PIL's LZW bytes out of its GIFs for our decoder. The PIL
 * checks run /usr/bin/python3 through popen.
 */
#include "signsoft/pictures/lzw_codec.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/tests/temp_dir.h"

using platform::MemoryStream;

namespace {

// Feeds a symbol list to the encoder and records every code with its width.
class RecordingCoder : public TLzwCodec {
public:
    // Input for Encode, consumed through pos; pos only moves forward, so each coder object encodes
    // its list once.
    std::vector<int> symbols;
    std::vector<std::pair<int, int>> codes;  // code, width
    size_t pos = 0;
    // Returning -1 past the end is how the encoder learns the input is over;
    // EmptyInputIsClearThenEnd relies on it at once.
    int ReadSymbol() override { return pos < symbols.size() ? symbols[pos++] : -1; }
    // CodeWidth() is read as each code is written, so the recorded width is the one in force for
    // that very code, which the width tests compare.
    void WriteCode(int code) override { codes.emplace_back(code, CodeWidth()); }
};

// Decodes GIF-ordered bytes and collects the symbols.
class ByteDecoder : public TLzwCodec {
public:
    explicit ByteDecoder(std::vector<uint8_t> data) : data_(std::move(data)) {}
    std::vector<int> out;
    // -1 after the last byte tells the decoder its input has run out, which is how the
    // missing-end-code and truncation cases end.
    int ReadByte() override { return pos_ < data_.size() ? data_[pos_++] : -1; }
    void WriteSymbol(int s) override { out.push_back(s); }

private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

// Packs symbols of minCodeSize bits with TLzwStream (one symbol per byte when 8 bits).
std::vector<uint8_t> EncodeSymbols(const std::vector<int>& symbols, int minCodeSize) {
    MemoryStream packed;
    uint32_t bits = 0;
    int count = 0;
    for (int s : symbols) {
        // Symbols are packed most significant bit first: for minCodeSize 2 and symbols 1, 2, 3 the
        // buffer holds 0b011011 with count 6, so the inner loop writes nothing yet.
        bits = (bits << minCodeSize) | static_cast<uint32_t>(s);
        count += minCodeSize;
        while (count >= 8) {
            packed.WriteU8(static_cast<uint8_t>(bits >> (count - 8)));
            count -= 8;
        }
    }
    // Leftover bits move to the top of a last byte with zero padding below; in the example that
    // byte is 0b01101100, and its two padding bits are what ExpectRoundTrip sees as an extra 0
    // symbol.
    if (count > 0) packed.WriteU8(static_cast<uint8_t>(bits << (8 - count)));
    // Rewound so Compress reads the packed bytes from the start.
    packed.SetPosition(0);
    TLzwStream coder;
    coder.SymbolWidth = minCodeSize;
    MemoryStream out;
    coder.Compress(packed, out);
    return out.Bytes();
}

// Writes codes least significant bit first, widening as a GIF decoder does.
class CodeWriter {
public:
    explicit CodeWriter(int width) : width(width) {}
    // Public so a caller can widen the writer between codes, as FullTableWithoutClear does in step
    // with the decoder.
    int width;
    void Put(int code) {
        // Each code goes above the pending bits, so the first code lands in the low bits of a
        // byte: at width 3, Put(4) then Put(5) gives 4 | 5 << 3 = 0x2C.
        bits_ |= static_cast<uint64_t>(code) << count_;
        count_ += width;
        // Whole bytes leave from the bottom; count_ is under 8 between calls, so even a 12-bit
        // code needs at most 19 bits of the 64-bit buffer.
        while (count_ >= 8) {
            bytes.push_back(static_cast<uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    std::vector<uint8_t> Finish() {
        // The last partial byte is flushed with zero high bits; bytes keeps its contents, so the
        // return holds everything written so far.
        if (count_ > 0) bytes.push_back(static_cast<uint8_t>(bits_));
        count_ = 0;
        return bytes;
    }
    std::vector<uint8_t> bytes;

private:
    uint64_t bits_ = 0;
    int count_ = 0;
};

// Deterministic for a given seed; each value is rng() modulo 2^bits, so it fits a symbol of that
// width.
std::vector<int> RandomSymbols(size_t n, int bits, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> v(n);
    for (auto& s : v) s = static_cast<int>(rng() % (1u << bits));
    return v;
}

// A one-frame GIF around our LZW data, written here without any code of the model.
std::vector<uint8_t> WrapInGif(int width, int height, int minCodeSize, const std::vector<uint8_t>& lzw) {
    // GIF89a signature, then the logical screen descriptor: width and height as little-endian
    // 16-bit values through u16.
    std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    auto u16 = [&](int v) {
        g.push_back(static_cast<uint8_t>(v));
        g.push_back(static_cast<uint8_t>(v >> 8));
    };
    // A global table has at least two entries, so a size below 1 still gets a one-bit table.
    const int tableBits = std::max(minCodeSize, 1);
    u16(width);
    u16(height);
    // Packed field: global table present (0x80), colour resolution bits all set (0x70) and a table
    // of 2^(field + 1) entries, so tableBits 8 gives field 7 and the 256 entries the loop writes.
    g.push_back(static_cast<uint8_t>(0x80 | 0x70 | (tableBits - 1)));
    // Background colour index and pixel aspect ratio, both 0.
    g.push_back(0);
    g.push_back(0);
    for (int i = 0; i < (1 << tableBits); ++i) {  // grey ramp: index i -> (i, i, i)
        g.push_back(static_cast<uint8_t>(i));
        g.push_back(static_cast<uint8_t>(i));
        g.push_back(static_cast<uint8_t>(i));
    }
    // Image descriptor: ',' then left and top 0, the image size, and a packed byte of 0 for no
    // local table and no interlacing.
    g.push_back(',');
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    g.push_back(0);
    // LZW minimum code size, then the data in sub-blocks of at most 255 bytes, each led by its
    // length: 600 bytes become blocks of 255, 255 and 90.
    g.push_back(static_cast<uint8_t>(minCodeSize));
    for (size_t i = 0; i < lzw.size(); i += 255) {
        const size_t n = std::min<size_t>(255, lzw.size() - i);
        g.push_back(static_cast<uint8_t>(n));
        g.insert(g.end(), lzw.begin() + static_cast<long>(i), lzw.begin() + static_cast<long>(i + n));
    }
    // A zero-length block ends the image data and ';' ends the file.
    g.push_back(0);
    g.push_back(';');
    return g;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string RunPython(const std::string& script) {
    std::string out;
    // The script is wrapped in single quotes for the shell, so scripts must contain none and use
    // double quotes inside; an empty string comes back if the process cannot start.
    FILE* p = popen(("/usr/bin/python3 -c '" + script + "'").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Palette indices of the GIF's first frame as decoded by PIL.
std::vector<int> PilIndices(const std::string& gifPath) {
    // PIL prints every palette index on one line; if it fails, nothing reaches standard output and
    // the parsed list is empty, so comparisons fail instead of passing.
    const std::string out = RunPython(
        "from PIL import Image\n"
        "im = Image.open(\"" + gifPath + "\")\n"
        "print(\" \".join(str(v) for v in im.getdata()))\n");
    std::vector<int> v;
    std::istringstream in(out);
    int x;
    while (in >> x) v.push_back(x);
    return v;
}

// Minimum code size and LZW bytes of the first image of a GIF, parsed here.
struct GifImageData {
    int minCodeSize = -1;
    std::vector<uint8_t> lzw;
};

// Returns minCodeSize -1 and no data when no image descriptor is found.
GifImageData ExtractFirstImage(const std::vector<uint8_t>& g) {
    GifImageData r;
    // Skips the 6-byte signature and the 7-byte logical screen descriptor; byte 10 is the screen's
    // packed field.
    size_t p = 13;
    if (g.size() < 13) return r;
    // When bit 7 is set a global table of 2^(n + 1) entries at 3 bytes each follows; n = 7 skips
    // 768 bytes.
    if (g[10] & 0x80) p += 3u * (1u << ((g[10] & 7) + 1));
    while (p < g.size()) {
        const uint8_t intro = g[p++];
        // Extension: skip its label byte, then its sub-blocks, each a length byte plus that many
        // bytes, up to the zero terminator.
        if (intro == '!') {
            ++p;  // label
            while (p < g.size() && g[p] != 0) p += g[p] + 1u;
            ++p;
        } else if (intro == ',') {
            // After ',' come left, top, width and height (8 bytes) and then the packed byte; a
            // local table is skipped the same way as the global one.
            const uint8_t packed = g[p + 8];
            p += 9;
            if (packed & 0x80) p += 3u * (1u << ((packed & 7) + 1));
            r.minCodeSize = g[p++];
            // Sub-blocks are joined in order into one LZW byte stream without their length bytes.
            while (p < g.size() && g[p] != 0) {
                r.lzw.insert(r.lzw.end(), g.begin() + static_cast<long>(p + 1),
                             g.begin() + static_cast<long>(p + 1 + g[p]));
                p += g[p] + 1u;
            }
            return r;
        } else {
            // Any other introducer, such as the ';' trailer, ends the search.
            break;
        }
    }
    return r;
}

// Encodes through TLzwStream and decodes with the byte decoder. Padding bits of the last
// packed byte come back as extra symbols, fewer than one byte's worth.
void ExpectRoundTrip(const std::vector<int>& symbols, int bits) {
    ByteDecoder dec(EncodeSymbols(symbols, bits));
    EXPECT_TRUE(dec.Decode(bits));
    // ASSERT so the std::equal below never reads past dec.out.
    ASSERT_GE(dec.out.size(), symbols.size());
    EXPECT_TRUE(std::equal(symbols.begin(), symbols.end(), dec.out.begin()));
    // Five 2-bit symbols pack into 2 bytes, 16 bits, so up to 3 trailing symbols may come back: 3
    // × 2 = 6 < 8.
    EXPECT_LT((dec.out.size() - symbols.size()) * static_cast<size_t>(bits), 8u);
}

}  // namespace

TEST(LzwCodec, EmptyInputIsClearThenEnd) {
    RecordingCoder coder;
    coder.Encode(2);
    // At minimum size 2 the clear code is 1 << 2 = 4 and the end code 5, both written at the
    // starting width of 3 bits.
    EXPECT_EQ(coder.codes, (std::vector<std::pair<int, int>>{{4, 3}, {5, 3}}));
    EXPECT_EQ(EncodeSymbols({}, 2), (std::vector<uint8_t>{0x2C}));  // 100, 101 LSB first
}

TEST(LzwCodec, CodeWidthGrowsAfterEntrySevenWithTwoBitCodes) {
    RecordingCoder coder;
    coder.symbols = {0, 1, 2, 3, 0};
    coder.Encode(2);
    // clear, then 0, 1, 2 at 3 bits (entries 6, 7, 8 added), then 3 at 4 bits.
    ASSERT_EQ(coder.codes.size(), 7u);
    EXPECT_EQ(coder.codes[0], std::make_pair(4, 3));
    EXPECT_EQ(coder.codes[1], std::make_pair(0, 3));
    EXPECT_EQ(coder.codes[2], std::make_pair(1, 3));
    EXPECT_EQ(coder.codes[3], std::make_pair(2, 3));
    // From code 3 on, the end code included, every code is 4 bits wide because entry 8 no longer
    // fits 3 bits.
    EXPECT_EQ(coder.codes[4], std::make_pair(3, 4));
    EXPECT_EQ(coder.codes[5], std::make_pair(0, 4));
    EXPECT_EQ(coder.codes[6], std::make_pair(5, 4));

    // The same five symbols must also survive the byte-packed TLzwStream path.
    ExpectRoundTrip(coder.symbols, 2);
}

TEST(LzwCodec, EndCodeAfterTableReachesNewWidth) {
    // Three symbols add entries 6 and 7; the decoder widens to 4 bits before the end code.
    for (const std::vector<int>& symbols : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 1, 2, 3}}) {
        RecordingCoder coder;
        coder.symbols = symbols;
        coder.Encode(2);
        EXPECT_EQ(coder.codes.back(), std::make_pair(5, 4));
        std::vector<uint8_t> bytes;
        uint32_t bits = 0;
        int count = 0;
        // Codes are packed least significant bit first, each at the width the encoder reported for
        // it, so the decoder gets exactly the encoder's stream.
        for (auto [code, width] : coder.codes) {
            bits |= static_cast<uint32_t>(code) << count;
            count += width;
            for (; count >= 8; count -= 8, bits >>= 8) bytes.push_back(static_cast<uint8_t>(bits));
        }
        if (count > 0) bytes.push_back(static_cast<uint8_t>(bits));
        ByteDecoder dec(bytes);
        EXPECT_TRUE(dec.Decode(2));
        EXPECT_EQ(dec.out, symbols);
    }
}

TEST(LzwCodec, CodeEqualToNextFreeCode) {
    // 0 0 0: codes 0 then 6, where 6 is being defined as it is read.
    RecordingCoder coder;
    coder.symbols = {0, 0, 0};
    coder.Encode(2);
    // The encoder adds entry 6 = 0 0 after writing the first 0 and then matches 0 0 for the last
    // two symbols, giving clear, 0, 6, end.
    ASSERT_EQ(coder.codes.size(), 4u);
    EXPECT_EQ(coder.codes[2].first, 6);
    // The decoder defines entries one code behind, so it meets 6 before defining it and must build
    // it from the previous string plus that string's first symbol.
    ExpectRoundTrip(coder.symbols, 2);
}

TEST(LzwCodec, RoundTripsEveryCodeSize) {
    for (int bits = 2; bits <= 8; ++bits) {
        // n = 0 gives the clear-then-end stream, and each case has its own seed, bits * 31 + n.
        for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(255), size_t(20000)}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " n " + std::to_string(n));
            ExpectRoundTrip(RandomSymbols(n, bits, static_cast<unsigned>(bits * 31 + n)), bits);
        }
    }
}

TEST(LzwCodec, RoundTripsEveryLengthUpToAFewHundred) {
    // Covers ends where the last code fills its byte exactly, with and without a widening.
    for (int bits = 2; bits <= 4; ++bits)
        for (size_t n = 1; n <= 400; ++n) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " n " + std::to_string(n));
            ExpectRoundTrip(RandomSymbols(n, bits, static_cast<unsigned>(n)), bits);
        }
}

TEST(LzwCodec, FullTableEmitsClearAndRestartsAtMinimumWidth) {
    // Every pair of 8-bit symbols distinct: the table fills after 3,838 new strings.
    RecordingCoder coder;
    // 5,120 pairs give 10,240 symbols; 7b + 1 runs from 1 to 134, so the second symbol of a pair
    // never equals the first.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 20; ++b) {
            coder.symbols.push_back(a);
            coder.symbols.push_back((a + b * 7 + 1) % 256);
        }
    coder.Encode(8);
    size_t clearAt = 0;
    // The search starts at 1 to pass the clear code that opens every stream; 256 is the clear code
    // for 8-bit symbols.
    for (size_t i = 1; i < coder.codes.size(); ++i)
        if (coder.codes[i].first == 256) {
            clearAt = i;
            break;
        }
    ASSERT_GT(clearAt, 0u);
    // The clear is written at 12 bits like the code before it, and the code after it is back at 9
    // bits, the minimum size plus one.
    EXPECT_EQ(coder.codes[clearAt].second, 12);
    EXPECT_EQ(coder.codes[clearAt - 1].second, 12);
    EXPECT_EQ(coder.codes[clearAt + 1].second, 9);
    // Decoding the TLzwStream output checks that the decoder follows the clear back to a fresh
    // table.
    ByteDecoder dec(EncodeSymbols(coder.symbols, 8));
    EXPECT_TRUE(dec.Decode(8));
    EXPECT_EQ(dec.out, coder.symbols);
}

// Codes that keep coming with a full table (no clear code): the table stays full.
std::vector<uint8_t> FullTableWithoutClear(size_t zeros) {
    // 9 bits is minimum size 8 plus one; the opening clear leaves the table with roots only.
    CodeWriter w(9);
    w.Put(256);
    // next mirrors the decoder's next free code: the first code after a clear adds no entry, each
    // later code adds one until code 4095 exists.
    int next = 258;
    for (size_t i = 0; i < zeros; ++i) {
        w.Put(0);
        if (i > 0 && next < 4096) {
            // Widening follows the decoder: once entry 511 is added the next code takes 10 bits,
            // and at 12 bits the width stays. With 5000 zeros, entries are added for i = 1 to
            // 3,838 and the last 1,161 zeros meet a full table.
            if (next + 1 == (1 << w.width) && w.width < 12) ++w.width;
            ++next;
        }
    }
    // End code for minimum size 8.
    w.Put(257);
    return w.Finish();
}

TEST(LzwCodec, FullTableWithoutClearCodeKeepsDecoding) {
    const size_t zeros = 5000;
    ByteDecoder dec(FullTableWithoutClear(zeros));
    EXPECT_TRUE(dec.Decode(8));
    EXPECT_EQ(dec.out, std::vector<int>(zeros, 0));

    // The same stream inside a 100 × 50 GIF, 5000 pixels, must also come out as all zeros from
    // PIL.
    TempDir dir;
    const std::string path = dir.Path() + "/deferred.gif";
    WriteFile(path, WrapInGif(100, 50, 8, FullTableWithoutClear(zeros)));
    EXPECT_EQ(PilIndices(path), std::vector<int>(zeros, 0));
}

TEST(LzwCodec, MalformedInputFailsCleanly) {
    struct Case {
        const char* what;
        std::vector<int> codes;  // written at 3 bits with min code size 2
    };
    // All codes are written at 3 bits: after clear 4 and root 0 the highest code is 5, so 7 is
    // past the table; 6 straight after a clear has no previous string to build from; 4 0 1 runs
    // out before an end code; no input has no codes at all.
    const std::vector<Case> cases = {
        {"no input", {}},
        {"code past the table", {4, 0, 7}},
        {"first code not a root", {4, 6}},
        {"missing end code", {4, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CodeWriter w(3);
        for (int code : c.codes) w.Put(code);
        ByteDecoder dec(w.Finish());
        EXPECT_FALSE(dec.Decode(2));
    }
    // 0x2C is clear-then-end for size 2 (see EmptyInputIsClearThenEnd); read at sizes 1 and 12,
    // Decode must return false.
    ByteDecoder badSize({0x2C});
    EXPECT_FALSE(badSize.Decode(1));
    EXPECT_FALSE(badSize.Decode(12));

    // Random bytes never crash or read outside the table.
    std::mt19937 rng(7);
    // Up to 199 random bytes at sizes 1 to 8; the result is ignored, and the check is only that
    // Decode returns.
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> junk(rng() % 200);
        for (auto& b : junk) b = static_cast<uint8_t>(rng());
        ByteDecoder dec(junk);
        dec.Decode(static_cast<int>(1 + rng() % 8));
    }
}

TEST(LzwCodec, EncoderRefusesBadSymbolsAndSizes) {
    RecordingCoder coder;
    // 4 does not fit a 2-bit symbol, whose range is 0 to 3, and 9 is above the 8-bit largest
    // symbol size; both must throw.
    coder.symbols = {0, 4};
    EXPECT_THROW(coder.Encode(2), platform::Exception);
    EXPECT_THROW(RecordingCoder().Encode(9), platform::Exception);
}

TEST(LzwStream, ThreeBitSymbolsComeBackWithPadding) {
    // 10 symbols of 3 bits = 30 bits in 4 bytes: the 2 padding bits are too few for a symbol.
    MemoryStream src(std::vector<uint8_t>{0b00101001, 0b11001011, 0b10111111, 0b00011100});
    TLzwStream coder;
    coder.SymbolWidth = 3;
    MemoryStream coded;
    coder.Compress(src, coded);

    // Both code bit orders must give back the same bytes.
    for (bool msb : {false, true}) {
        TLzwStream c2;
        c2.SymbolWidth = 3;
        c2.MsbFirstCodes = msb;
        // Rewound so each pass compresses the same four bytes from the start.
        src.SetPosition(0);
        MemoryStream coded2;
        c2.Compress(src, coded2);
        coded2.SetPosition(0);
        MemoryStream back;
        EXPECT_TRUE(c2.Expand(coded2, back));
        // Ten 3-bit symbols make 30 bits: three whole bytes are written back.
        EXPECT_EQ(back.Bytes(), (std::vector<uint8_t>{0b00101001, 0b11001011, 0b10111111}));
    }
}

TEST(LzwStream, TruncatedInputFails) {
    const auto coded = EncodeSymbols(RandomSymbols(500, 4, 3), 4);
    TLzwStream c;
    c.SymbolWidth = 4;
    // Dropping the last two bytes of the coded stream must make Expand report failure.
    MemoryStream in(std::vector<uint8_t>(coded.begin(), coded.end() - 2));
    MemoryStream out;
    EXPECT_FALSE(c.Expand(in, out));
}

TEST(LzwOutside, PilDecodesOurCodes) {
    TempDir dir;
    struct Case {
        int bits, width, height;
    };
    // Images run from 10 to 19,200 pixels; bits is both the symbol width and the GIF minimum code
    // size.
    for (const Case c : {Case{2, 10, 1}, Case{2, 64, 48}, Case{3, 33, 17}, Case{8, 160, 120}}) {
        SCOPED_TRACE(c.bits);
        // Few distinct runs in half of the image, noise in the other, so the table fills.
        auto pixels = RandomSymbols(static_cast<size_t>(c.width * c.height), c.bits, static_cast<unsigned>(c.bits));
        // The first half holds runs of seven equal indexes cycling through all values: at 2 bits
        // pixel 13 is (13 / 7) % 4 = 1.
        for (size_t i = 0; i < pixels.size() / 2; ++i) pixels[i] = static_cast<int>((i / 7) % (1u << c.bits));
        const std::string path = dir.Path() + "/ours" + std::to_string(c.bits) + ".gif";
        WriteFile(path, WrapInGif(c.width, c.height, c.bits, EncodeSymbols(pixels, c.bits)));
        EXPECT_EQ(PilIndices(path), pixels);
    }
}

TEST(LzwOutside, WeDecodePilCodes) {
    TempDir dir;
    for (int colours : {4, 8, 256}) {
        SCOPED_TRACE(colours);
        const std::string path = dir.Path() + "/pil" + std::to_string(colours) + ".gif";
        // PIL writes a 150 × 90 palette image of 4, 8 or 256 colours, diagonal bands in the top 45
        // rows and random indexes below, without interlacing so rows stay in order.
        RunPython(
            "from PIL import Image\n"
            "import random\n"
            "random.seed(5)\n"
            "w, h = 150, 90\n"
            "im = Image.new(\"P\", (w, h))\n"
            "im.putpalette([v for i in range(" + std::to_string(colours) + ") for v in (i, 255 - i, i)])\n"
            "im.putdata([(x // 5 + y) % " + std::to_string(colours) + " if y < 45 else random.randrange(" +
            std::to_string(colours) + ") for y in range(h) for x in range(w)])\n"
            "im.save(\"" + path + "\", interlace=False)\n");
        std::ifstream f(path, std::ios::binary);
        const std::vector<uint8_t> gif((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const GifImageData img = ExtractFirstImage(gif);
        // -1 means ExtractFirstImage found no image descriptor.
        ASSERT_GT(img.minCodeSize, 0);
        ByteDecoder dec(img.lzw);
        EXPECT_TRUE(dec.Decode(img.minCodeSize));
        const auto pil = PilIndices(path);
        EXPECT_EQ(pil.size(), 150u * 90u);
        // Only the first 13,500 decoded symbols are compared, so extra trailing symbols are
        // allowed.
        ASSERT_GE(dec.out.size(), pil.size());
        EXPECT_TRUE(std::equal(pil.begin(), pil.end(), dec.out.begin()));
    }
}
