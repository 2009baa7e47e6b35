/*
 * Tests TQVSignFont loading .qvf files that QvfBuilder assembles in memory as a signature followed
 * by chunks. The fixture writes each image to a new file in a temporary directory that exists only
 * for one test, and the font then reads it back. The checks cover the defaults of a new object,
 * how header, name and glyph chunks combine, which malformed files still load, conversion of the
 * name through a code page set in the environment, and the error text for a file that can't be
 * opened.
 */
#include "signsoft/sign/sign_font.h"
#include "testsupport/scoped_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

// Builds a .qvf image chunk by chunk.
class QvfBuilder {
public:
    // Every image starts with this fixed eight-byte signature, and the wrong-magic case alters one
    // byte of it.
    QvfBuilder() { bytes_ = {0x89, 'Q', 'V', 'F', 0x0D, 0x0A, 0x1A, 0x0A}; }
    QvfBuilder& Chunk(const char* tag, const std::vector<uint8_t>& data) {
        // Chunk writes a length that matches the data and adds a checksum; RawChunk lets a case
        // give a false length or leave the checksum out.
        return RawChunk(static_cast<uint32_t>(data.size()), tag, data, true);
    }
    // Each chunk is laid out as a 32-bit length, four tag bytes, the data, and then a 32-bit
    // checksum when asked for. The checksum is always the same constant, and the tests still
    // expect these files to load.
    QvfBuilder& RawChunk(uint32_t length, const char* tag, const std::vector<uint8_t>& data, bool checksum) {
        U32(length);
        // Only the first four bytes of tag are copied, so tag must point at least that far and no
        // terminator is written.
        bytes_.insert(bytes_.end(), tag, tag + 4);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        if (checksum) U32(0xDEADBEEF);
        return *this;
    }
    QvfBuilder& Text(const std::string& keyword, const std::string& text) {
        // A text chunk holds the keyword, a zero byte, then the text; the "tEXt without zero" case
        // leaves that zero out.
        std::vector<uint8_t> data(keyword.begin(), keyword.end());
        data.push_back(0);
        data.insert(data.end(), text.begin(), text.end());
        return Chunk("tEXt", data);
    }
    // An empty FEND chunk closes the image; the "no FEND" case shows that a load fails without it.
    QvfBuilder& End() { return Chunk("FEND", {}); }
    std::vector<uint8_t> Bytes() const { return bytes_; }

private:
    // Writes v low byte first, so 0x03040506 becomes the bytes 06 05 04 03.
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> Filled(size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
    return v;
}

class SignFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps the directories of different tests apart, and TearDown removes
        // the whole tree.
        dir_ = std::filesystem::temp_directory_path() /
               ("sign_font_test_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::vector<uint8_t>& bytes) {
        // Each call writes a new numbered file (f1.qvf, f2.qvf, ...), so one test can write
        // several images without overwriting any.
        const std::string path = (dir_ / ("f" + std::to_string(++count_) + ".qvf")).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path dir_;
    int count_ = 0;
};

}  // namespace

TEST_F(SignFontTest, NewObjectDefaults) {
    TQVSignFont font;
    EXPECT_EQ(font.Name(), "Untitled");
    const std::array<uint32_t, 6> header = {769, 0, 32, 0, 1, 8};
    EXPECT_EQ(font.Header(), header);
    EXPECT_TRUE(font.GlyphData().empty());
}

TEST_F(SignFontTest, ReadsHeaderNameAndJoinedGlyphData) {
    std::vector<uint8_t> header;
    // Seven words are written, but only the first six end up in the header, which shows that a
    // longer FHDR is cut rather than rejected.
    for (uint32_t v : {1u, 2u, 0x03040506u, 4u, 5u, 6u, 0xFFFFFFFFu})  // 28 bytes: the first 24 count
        for (int i = 0; i < 4; ++i) header.push_back(static_cast<uint8_t>(v >> (8 * i)));
    const auto a = Filled(100, 0);
    const auto b = Filled(50, 200);
    // Unknown chunks and other text keywords sit between the two FDAT chunks to show that they are
    // skipped without breaking the join.
    const std::string path = Write(QvfBuilder()
                                       .Chunk("FHDR", header)
                                       .Chunk("FDAT", a)
                                       .Text("Author", "nobody")
                                       .Chunk("ABCD", Filled(7, 1))
                                       .Text("FontName", "SIGN16")
                                       .Chunk("FDAT", b)
                                       .End()
                                       .Bytes());
    TQVSignFont font;
    ASSERT_TRUE(font.LoadFromFile(path));
    EXPECT_EQ(font.Name(), "SIGN16");
    const std::array<uint32_t, 6> expectedHeader = {1, 2, 0x03040506, 4, 5, 6};
    EXPECT_EQ(font.Header(), expectedHeader);
    std::vector<uint8_t> joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    // The glyph data is the data of every FDAT chunk in file order: 100 + 50 = 150 bytes.
    EXPECT_EQ(font.GlyphData(), joined);
    EXPECT_TRUE(font.ErrorText().empty());

    // Reading again gives the same data, not twice as much.
    ASSERT_TRUE(font.LoadFromFile(path));
    EXPECT_EQ(font.GlyphData(), joined);
}

TEST_F(SignFontTest, OutcomesOfOddFiles) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        const char* name;
    };
    std::vector<uint8_t> wrongMagic = QvfBuilder().End().Bytes();
    wrongMagic[1] = 'X';
    std::vector<uint8_t> shortHeader = {9, 0, 0, 0, 7};
    // ok is what LoadFromFile returns, and name shows that a FontName read before a failure is
    // kept, as ABC is in the "no FEND" case.
    const Case cases[] = {
        {"other keyword only", QvfBuilder().Text("Title", "x").End().Bytes(), true, "Untitled"},
        {"no FEND", QvfBuilder().Text("FontName", "ABC").Chunk("FDAT", Filled(100, 0)).Bytes(), false, "ABC"},
        {"wrong magic", wrongMagic, false, "Untitled"},
        {"empty file", {}, false, "Untitled"},
        {"short header chunk", QvfBuilder().Chunk("FHDR", shortHeader).End().Bytes(), true, "Untitled"},
        {"chunk past the end", QvfBuilder().RawChunk(1000, "FDAT", Filled(10, 0), true).Bytes(), false, "Untitled"},
        {"huge FDAT length", QvfBuilder().RawChunk(0xFFFFFFF0u, "FDAT", {}, false).Bytes(), false, "Untitled"},
        {"huge FHDR length", QvfBuilder().RawChunk(0xFFFFFFF0u, "FHDR", Filled(30, 0), false).Bytes(), false, "Untitled"},
        {"tEXt without zero", QvfBuilder().Chunk("tEXt", {'F', 'o', 'n', 't'}).End().Bytes(), false, "Untitled"},
        {"cut in a tag", [] { auto v = QvfBuilder().End().Bytes(); v.resize(v.size() - 6); return v; }(), false, "Untitled"},
        {"FEND missing its checksum",
         [] { auto v = QvfBuilder().End().Bytes(); v.resize(v.size() - 4); return v; }(), true, "Untitled"},
    };
    // A fresh font for each case, so no case sees a name or header left over from another.
    for (const Case& c : cases) {
        TQVSignFont font;
        EXPECT_EQ(font.LoadFromFile(Write(c.bytes)), c.ok) << c.what;
        EXPECT_EQ(font.Name(), c.name) << c.what;
        EXPECT_TRUE(font.ErrorText().empty()) << c.what;  // malformed, not unreadable
    }
    TQVSignFont font;
    ASSERT_TRUE(font.LoadFromFile(Write(QvfBuilder().Chunk("FHDR", shortHeader).End().Bytes())));
    // The five bytes fill what they cover: word 0 becomes 9, the lone fifth byte becomes the low
    // byte of word 1 (7), and the remaining words are zero.
    const std::array<uint32_t, 6> partial = {9, 7, 0, 0, 0, 0};
    EXPECT_EQ(font.Header(), partial);
}

TEST_F(SignFontTest, NameBytesAreConvertedFromTheAnsiCodePage) {
    // The loader converts name bytes through the code page named in this variable, so byte 0xE9
    // must come out as its two-byte UTF-8 form.
    testsupport::ScopedEnvironment codePage("LEDSUITE_ANSI_CODEPAGE", "WINDOWS-1252");
    TQVSignFont font;
    ASSERT_TRUE(font.LoadFromFile(Write(QvfBuilder().Text("FontName", "Caf\xE9").End().Bytes())));
    EXPECT_EQ(font.Name(), "Caf\xC3\xA9");
}

TEST_F(SignFontTest, MissingFileReportsItsReason) {
    TQVSignFont font;
    // A file that can't be opened is the only case here that fills ErrorText; the malformed files
    // above fail with it empty.
    EXPECT_FALSE(font.LoadFromFile((dir_ / "absent.qvf").string()));
    EXPECT_FALSE(font.ErrorText().empty());
    EXPECT_EQ(font.Name(), "Untitled");
    const std::array<uint32_t, 6> zero{};
    EXPECT_EQ(font.Header(), zero);  // reading clears the header first
}
