/*
 * Tests the .qvt message reader and writer against an independent Python reader, through
 * byte-for-byte round trips, and with selection streams used for pasting. A file is an 8-byte
 * magic and a 32-bit version, followed by tagged chunks (a 4-byte tag, a 32-bit length, the data)
 * and closed by FEND. The TEXT chunk holds 32-bit cells whose kinds and list numbers point into
 * the chunks before it. SaveToBytes writes the whole model, or with true only the selection;
 * LoadFromStream with true loads a whole file and with false inserts like a paste. Every refused
 * stream must leave the model exactly as it was, which the tests compare through the bytes the
 * model saves.
 */
#include "signsoft/text/qvt_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/core/exception.h"
#include "platform/core/paths.h"

using namespace qvcell;
using platform::MemoryStream;

namespace {

std::string TempDir() {
    // The static creates the folder once per process, and callers append file names straight onto
    // it.
    static const std::string dir = platform::CreatePrivateTempFolder("qvt_test");
    return dir;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anything reads the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// What the independent reader in tests/data makes of the bytes.
std::string PythonDump(const std::vector<uint8_t>& bytes) {
    // Every call reuses the same file name, so each dump overwrites the last one.
    const std::string path = TempDir() + "dump.qvt";
    WriteBytes(path, bytes);
    // stderr goes into the same pipe, so a failure of the reader shows up in the expectation
    // message below.
    FILE* p = popen((std::string("/usr/bin/python3 ") + LEDSUITE_TEST_DATA + "/qvt_dump.py " + path + " 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A non-zero exit from the script fails the test and prints what the script wrote.
    EXPECT_EQ(pclose(p), 0) << out;
    return out;
}

TQVFont MakeFont(const char* name, uint32_t size) {
    TQVFont f;
    f.FaceName = name;
    f.Size = size;
    return f;
}

std::vector<uint8_t> SmallBmp() {
    // A 1x1 24-bit picture.
    std::vector<uint8_t> b = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                              1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0x10, 0x20, 0x30, 0};
    return b;
}

// A message with every kind of item: two fonts, a custom pair, outline, a picture, a time
// field, a paragraph format, a tab and the breaks.
void BuildRichMessage(TQVEditModel& m) {
    // Colour index 3 applies to the plain run "Ab" in the default font.
    m.SelectedColor = 3;
    m.InsertTyped(u"Ab");
    m.SelectedFont = MakeFont("Arial", 12);
    // Switches typing to a custom pair, here 0x0000FF with 0x00FF00, set on the next line.
    m.SelectedColor = TQVEditModel::kCustomColorIndex;
    m.SetCustomColors(0x0000FF, 0x00FF00);
    m.SelectedOutline = 2;
    m.SelectedOutlineColor = 0x123456;
    m.InsertTyped(u"c");
    m.InsertContentCell(kTab);
    TQVBitmap pic;
    pic.Picture = SmallBmp();
    // Add returns the picture's list number, and the cell carries that number.
    m.InsertContentCell(Make(kPicture, static_cast<uint32_t>(m.Pictures.Add(pic))));
    m.InsertContentCell(kLineBreak);
    TQVParaFormat para;
    para.FirstIndent = 4;
    para.Indent = 2;
    // The paragraph format goes into the paragraph cell rather than into a content cell.
    m.SetParagraphCell(Make(kParagraph, static_cast<uint32_t>(m.ParaFormats.Add(para))));
    m.InsertContentCell(Make(kTime, static_cast<uint32_t>(m.TimeFormats.Add(TQVTimeFormat()))));
    m.InsertContentCell(kPageBreak);
    // Outline is turned off for the last character, so the message ends with a run that differs
    // from the one before.
    m.SelectedOutline = 0;
    m.InsertTyped(u"\u00e9");
}

}  // namespace

TEST(QvtFile, SmallMessageMatchesIndependentReader) {
    TQVEditModel m;
    m.PageProperties.Width = 96;
    m.PageProperties.Height = 16;
    m.PageProperties.BackColor = 0x112233;
    m.SelectedColor = 3;
    m.InsertTyped(u"Ab");
    m.SelectedFont = MakeFont("Arial", 12);
    m.InsertTyped(u"c");
    m.InsertContentCell(kLineBreak);
    // false writes the whole file with its page chunk. FONT 38 is the 4-byte count plus 22 bytes
    // for Times New Roman (length byte, 15 characters, two bytes, 32-bit size) plus 12 for Arial.
    // TEXT 32 is eight 4-byte cells.
    EXPECT_EQ(PythonDump(qvt::SaveToBytes(m, false)),
              "version 1\n"
              "PAGE 60 size=96x16 margins=0,0,0,0 back=112233 initial=0003 align=1,5 spacing=0,0 wrap=1 tab=32 "
              "offset=0,0\n"
              "BIMG 8 size=0\n"
              "FONT 38 Times New Roman/1/0/8 Arial/1/0/12\n"
              "BTMP 4 count=0\n"
              "TIME 4 count=0\n"
              "TMPR 4 count=0\n"
              "DECN 4 count=0\n"
              "PARA 16 0,0\n"
              "COLR 4 \n"
              // colour first, never the start font; outline colour 255 differs from low 255 high 255
              "TEXT 32 ff020003 ff0900ff ff0a0000 41 62 ff010001 63 ff000002\n"
              "FEND 0 \n");
}

TEST(QvtFile, RichMessageSavesLoadsAndSavesTheSameBytes) {
    TQVEditModel m;
    BuildRichMessage(m);
    const std::vector<uint8_t> first = qvt::SaveToBytes(m, false);
    // In the cell dump checked below, ff028000 picks custom pair 0, and outline colour 0x123456 is
    // split into ff093456 (low 16 bits) and ff0a0012 (high bits).
    const std::string dump = PythonDump(first);
    // 12 is the count plus one pair of two 32-bit colours.
    EXPECT_NE(dump.find("COLR 12 0000ff/00ff00"), std::string::npos) << dump;
    // 28 is the count plus two 12-byte paragraph formats, the default and the 4,2 one; a single
    // format gives 16.
    EXPECT_NE(dump.find("PARA 28 0,0 4,2"), std::string::npos) << dump;
    // 70 is the count, skip and length (4 bytes each) plus the 58-byte picture.
    EXPECT_NE(dump.find("BTMP 70 count=1"), std::string::npos) << dump;
    // Pictures and paragraph marks go without attribute cells of their own.
    EXPECT_NE(dump.find("ff028000 ff080002 ff093456 ff0a0012 63 ff000004 ff030000 ff000002 ff070001 ff040000 "
                        "ff000003 ff080000 e9\n"),
              std::string::npos)
        << dump;

    const std::string path = TempDir() + "rich.qvt";
    WriteBytes(path, first);
    TQVEditModel loaded;
    // Set beforehand, so the check below shows that loading clears it.
    loaded.Modified = true;
    qvt::LoadFromFile(loaded, path);
    EXPECT_FALSE(loaded.Modified);
    // No content cell follows the caret after loading.
    EXPECT_EQ(loaded.CountContentCells(loaded.Caret(), 1), 0);
    // The typing colour comes from the file: the 3 the message started with.
    EXPECT_EQ(loaded.SelectedColor, 3);
    // Saving the loaded model must give the very same bytes.
    EXPECT_EQ(qvt::SaveToBytes(loaded, false), first);
}

TEST(QvtFile, OnlyTheUsedItemsAreWrittenInOrderOfFirstUse) {
    TQVEditModel m;
    // Fonts already holds the default at 0, so these six take numbers 1 to 6, and Items(5) is the
    // size-5 face.
    for (int i = 1; i <= 6; ++i) m.Fonts.Add(MakeFont("Face", static_cast<uint32_t>(i)));
    m.SelectedFont = m.Fonts.Items(5);
    m.InsertTyped(u"x");
    std::string dump = PythonDump(qvt::SaveToBytes(m, false));
    // Only the used face is written: 15 is the 4-byte count plus one 11-byte record.
    EXPECT_NE(dump.find("FONT 15 Face/1/0/5\n"), std::string::npos) << dump;
    // With a single font in the file, no font cell appears before 'x'.
    EXPECT_NE(dump.find("TEXT 16 ff020000 ff0900ff ff0a0000 78\n"), std::string::npos) << dump;

    m.SelectedFont = m.Fonts.Items(2);
    m.InsertTyped(u"y");
    m.SelectedFont = m.Fonts.Items(5);
    m.InsertTyped(u"z");
    dump = PythonDump(qvt::SaveToBytes(m, false));
    // File numbers follow first use: the size-5 face is 0, and the size-2 face, used second, is 1.
    EXPECT_NE(dump.find("FONT 26 Face/1/0/5 Face/1/0/2\n"), std::string::npos) << dump;
    // ff010001 switches to file font 1 for 'y', and ff010000 switches back to 0 for 'z'.
    EXPECT_NE(dump.find("78 ff010001 79 ff010000 7a\n"), std::string::npos) << dump;
}

TEST(QvtFile, SelectionStreamPastesWithItsAttributes) {
    TQVEditModel source;
    BuildRichMessage(source);
    // Select from inside the outlined custom-coloured run to the end.
    source.MoveCaret(source.EndPosition());
    source.SetAnchor(source.Caret());
    // The caret moves to two content cells past physical position 1, so the selection runs from
    // there to the end.
    source.MoveCaret(source.Buffer().ToLogical(source.StepContentCells(source.Buffer().ToPhysical(1), 2)));
    // true writes only the selection.
    const std::vector<uint8_t> clip = qvt::SaveToBytes(source, true);

    TQVEditModel target;
    target.SelectedOutline = 7;
    MemoryStream s(clip);
    // false inserts at the caret like a paste instead of replacing the model.
    qvt::LoadFromStream(target, s, false);
    EXPECT_EQ(target.SelectedOutline, 7);  // typing attributes kept
    // An anchor at 1 selects everything pasted, since the caret stands after it, so saving that
    // selection must give the clipboard bytes back.
    target.SetAnchor(1);
    EXPECT_EQ(qvt::SaveToBytes(target, true), clip);
    EXPECT_EQ(target.PageProperties, TPageProperties{});  // not a whole file
}

TEST(QvtFile, ExtraChunksAndVersions) {
    TQVEditModel m;
    m.InsertTyped(u"hi");
    std::vector<uint8_t> good = qvt::SaveToBytes(m, false);
    auto withChunk = [&](const char* tag) {
        std::vector<uint8_t> b = good;
        const std::vector<uint8_t> chunk = {uint8_t(tag[0]), uint8_t(tag[1]), uint8_t(tag[2]), uint8_t(tag[3]),
                                            2, 0, 0, 0, 0xAA, 0xBB};
        // Offset 12 is just after the 8-byte magic and the version word.
        b.insert(b.begin() + 12, chunk.begin(), chunk.end());  // before PAGE
        return b;
    };
    TQVEditModel a;
    MemoryStream lower(withChunk("abcd"));
    qvt::LoadFromStream(a, lower, true);
    // An unknown chunk with a lower-case tag is skipped, so the reloaded model saves the original
    // bytes.
    EXPECT_EQ(qvt::SaveToBytes(a, false), good);

    TQVEditModel b;
    // A digit in the tag makes the stream refused rather than the chunk skipped.
    MemoryStream digit(withChunk("ab1d"));
    EXPECT_THROW(
        try { qvt::LoadFromStream(b, digit, true); } catch (const platform::Exception& e) {
            EXPECT_STREQ(e.what(), "Bad file format");
            throw;
        },
        platform::Exception);

    std::vector<uint8_t> v2 = good;
    // Byte 8 is the low byte of the version, so this claims version 2.
    v2[8] = 2;
    v2.resize(12);  // nothing after the version is read
    MemoryStream s2(v2);
    try {
        qvt::LoadFromStream(b, s2, true);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "A newer version of KVT Lumenhall is required.");
    }
}

TEST(QvtFile, EmptyTextLoadsWithThePageProperties) {
    TQVEditModel m;
    m.PageProperties.Width = 64;
    m.PageProperties.HorzAlignment = TPageProperties::haCenter;
    const std::string path = TempDir() + "empty.qvt";
    WriteBytes(path, qvt::SaveToBytes(m, false));
    TQVEditModel loaded;
    // Content that loading the empty-text file must clear.
    loaded.InsertTyped(u"old");
    qvt::LoadFromFile(loaded, path);
    EXPECT_EQ(loaded.Buffer().Length(), 1);  // only the typing font cell
    EXPECT_EQ(loaded.PageProperties.Width, 64);
    EXPECT_EQ(loaded.PageProperties.HorzAlignment, TPageProperties::haCenter);
}

namespace {

// A stream built chunk by chunk for the hostile cases.
struct Builder {
    // Every built stream starts with the magic and version 1.
    Builder() : bytes(std::begin(qvt::kMagic), std::end(qvt::kMagic)) { U32(1); }
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Chunk(const char* tag, const std::vector<uint8_t>& data) {
        bytes.insert(bytes.end(), tag, tag + 4);
        // The chunk length is the data size as a little-endian 32-bit value.
        U32(static_cast<uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    static std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
        Builder b;
        // Drops the header the constructor added, leaving only the words.
        b.bytes.clear();
        for (uint32_t w : words) b.U32(w);
        return b.bytes;
    }
};

// Count 1, then one font record: name length 1, 'A', two bytes, and size 8.
const std::vector<uint8_t> kOneFont = {1, 0, 0, 0, 1, 'A', 1, 0, 8, 0, 0, 0};

// pair adds a COLR chunk holding one pair (255, 0); fend false leaves off the closing chunk.
std::vector<uint8_t> WithText(std::initializer_list<uint32_t> cells, bool pair = false, bool fend = true) {
    Builder b;
    b.Chunk("FONT", kOneFont);
    if (pair) b.Chunk("COLR", Builder::Words({1, 255, 0}));
    b.Chunk("TEXT", Builder::Words(cells));
    if (fend) b.Chunk("FEND", {});
    return b.bytes;
}

}  // namespace

TEST(QvtFile, HostileStreamsAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        Builder b;
        // Claims 0x7FFFFFFF bytes of data but carries only 2.
        b.bytes.insert(b.bytes.end(), {'P', 'A', 'G', 'E', 0xFF, 0xFF, 0xFF, 0x7F, 1, 2});
        cases.push_back({"chunk length past the end", b.bytes});
    }
    {
        Builder b;
        // A font count of 0xFFFFFFFF ahead of a single font record.
        b.Chunk("FONT", {0xFF, 0xFF, 0xFF, 0xFF, 1, 'A', 1, 0, 8, 0, 0, 0});
        cases.push_back({"list count past the data", b.bytes});
    }
    {
        Builder b;
        // A size of 0xFFFFFFF8, within 8 of the 32-bit limit.
        b.Chunk("BIMG", Builder::Words({0, 0xFFFFFFF8u}));
        cases.push_back({"background size overflowing", b.bytes});
        Builder c;
        // One picture whose skip count of 0xFFFFFFF0 is followed by a length of 4.
        c.Chunk("BTMP", Builder::Words({1, 0xFFFFFFF0u, 4}));
        cases.push_back({"picture skip overflowing", c.bytes});
    }
    // 0xFF028001 asks for custom pair 1 while COLR holds one pair, number 0; the 0xFF028000 form
    // is accepted at the end of the test.
    cases.push_back({"custom pair index out of range", WithText({0xFF028001, 'a'}, true)});
    cases.push_back({"initial custom pair without a pair list", [] {
                         Builder b;
                         // A zeroed page record whose bytes 28 and 29 hold 0x8000, custom pair 0,
                         // as the initial colour, with no COLR chunk following.
                         std::vector<uint8_t> page(60, 0);
                         page[28] = 0x00;
                         page[29] = 0x80;
                         b.Chunk("PAGE", page);
                         b.Chunk("FONT", kOneFont);
                         b.Chunk("TEXT", Builder::Words({'a'}));
                         b.Chunk("FEND", {});
                         return b.bytes;
                     }()});
    cases.push_back({"sentinel cell", WithText({'a', 0xFF000000})});
    cases.push_back({"no-cell marker", WithText({0xFF000001})});
    cases.push_back({"kind 0xFF0B", WithText({0xFF0B0000})});
    cases.push_back({"kind 0xFFFF", WithText({0xFFFF1234})});
    // 0x10000 does not fit a 16-bit character.
    cases.push_back({"character above 0xFFFF", WithText({0x10000})});
    cases.push_back({"font index past the list", WithText({0xFF010001, 'a'})});
    cases.push_back({"picture index past the list", WithText({0xFF030000})});
    cases.push_back({"time index past the list", WithText({0xFF040000})});
    cases.push_back({"paragraph index past the list", WithText({0xFF070000})});
    cases.push_back({"text not in whole cells", [] {
                         Builder b;
                         b.Chunk("FONT", kOneFont);
                         // Five bytes: one whole cell and one stray byte.
                         b.Chunk("TEXT", {'a', 0, 0, 0, 'b'});
                         b.Chunk("FEND", {});
                         return b.bytes;
                     }()});
    cases.push_back({"no FEND", WithText({'a'}, false, false)});
    cases.push_back({"chunk after TEXT", [] {
                         // Text without FEND, then another FONT chunk and FEND after it.
                         std::vector<uint8_t> b = WithText({'a'}, false, false);
                         Builder c;
                         c.bytes = b;
                         c.Chunk("FONT", kOneFont);
                         c.Chunk("FEND", {});
                         return c.bytes;
                     }()});
    cases.push_back({"empty font list before TEXT", [] {
                         Builder b;
                         b.Chunk("TEXT", Builder::Words({'a'}));
                         b.Chunk("FEND", {});
                         return b.bytes;
                     }()});
    cases.push_back({"wrong magic", [] {
                         std::vector<uint8_t> b = WithText({'a'});
                         // Changes the second magic byte.
                         b[1] = 'X';
                         return b;
                     }()});
    cases.push_back({"truncated header", {0x8B, 'Q', 'V'}});

    TQVEditModel m;
    // m holds rich content, so any partial load would show in its saved bytes.
    BuildRichMessage(m);
    // Width 77 marks the page chunk as well.
    m.PageProperties.Width = 77;
    const std::vector<uint8_t> before = qvt::SaveToBytes(m, false);
    const std::string path = TempDir() + "hostile.qvt";
    // m is reused for every case, so a change left behind by one case would also fail each later
    // comparison.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream s(c.bytes);
        try {
            qvt::LoadFromStream(m, s, true);
            ADD_FAILURE() << "accepted";
        } catch (const platform::Exception& e) {
            EXPECT_STREQ(e.what(), "Bad file format");
        }
        WriteBytes(path, c.bytes);
        // From a file, the failure says which file (the send job tells it as it is).
        try {
            // The same bytes loaded from a file must fail with the file name in front of the
            // message.
            qvt::LoadFromFile(m, path);
            ADD_FAILURE() << "accepted";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), "Cannot open \"" + path + "\". Bad file format");
        }
        // The model must be unchanged after both attempts.
        EXPECT_EQ(qvt::SaveToBytes(m, false), before);
    }
    // The builder itself makes loadable streams.
    MemoryStream ok(WithText({0xFF028000, 'a'}, true));
    TQVEditModel fresh;
    qvt::LoadFromStream(fresh, ok, true);
    EXPECT_EQ(fresh.TextColors.Count(), 1u);
}

TEST(QvtFile, ItemsTheListsCannotNumberAreRefusedBeforeAnythingChanges) {
    // A cell numbers a time format in 16 bits and a custom colour pair in 15: a stream that
    // would push a list past that once made its cells name other items of the list.
    struct Case {
        const char* name;
        size_t filled;  // items the target already holds
        bool fits;
    };
    // Within each pair of cases, filled differs by one: the first adds two items and fits, while
    // the second needs one number more than the cell can carry.
    const Case cases[] = {
        {"time formats: the last number taken", 0xFFFF - 2, true},
        {"time formats: one past the numbers", 0xFFFF - 1, false},
        {"colour pairs: the last number taken", 0x8000 - 2, true},
        {"colour pairs: one past the numbers", 0x8000 - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kind of case comes from the leading word of its name.
        const bool times = std::string(c.name).rfind("time", 0) == 0;
        // The stream: two items the target does not have yet.
        TQVEditModel source;
        for (const char* pattern : {"h:nn", "d/m"}) {
            if (times) {
                TQVTimeFormat format;
                format.SetFormat(pattern);
                source.InsertContentCell(Make(kTime, static_cast<uint32_t>(source.TimeFormats.Add(format))));
            } else {
                source.SelectedColor = TQVEditModel::kCustomColorIndex;
                // Different foregrounds keep the two pairs apart, and background 0x000001 keeps
                // them apart from the filler pairs below, so both are new to the target.
                source.SetCustomColors(pattern[0] == 'h' ? 0x0000FF : 0x00FF00, 0x000001);
                source.InsertTyped(u"x");
            }
        }
        const std::vector<uint8_t> stream = qvt::SaveToBytes(source, false);

        TQVEditModel m;
        // Content that gives the saved before-bytes something to lose.
        m.InsertTyped(u"kept");
        for (size_t i = 0; i < c.filled; ++i) {
            if (times)
                m.TimeFormats.Add(TQVTimeFormat());
            else {
                TQVTextColor pair;
                // Foreground i + 2 makes every filler pair distinct, so none of them merge.
                pair.ForeColor = static_cast<uint32_t>(i + 2);
                pair.BackColor = 0x000002;
                m.TextColors.Add(pair);
            }
        }
        const std::vector<uint8_t> before = qvt::SaveToBytes(m, false);
        // Counted after filling, so the checks below are relative to this count.
        const size_t items = times ? m.TimeFormats.Count() : m.TextColors.Count();
        MemoryStream in(stream);
        if (c.fits) {
            qvt::LoadFromStream(m, in, false);
            // Exactly two items are added.
            EXPECT_EQ(times ? m.TimeFormats.Count() : m.TextColors.Count(), items + 2);
            continue;
        }
        try {
            qvt::LoadFromStream(m, in, false);
            ADD_FAILURE() << "accepted";
        } catch (const platform::Exception& e) {
            // The message names the list that ran out of numbers.
            EXPECT_NE(std::string(e.what()).find(times ? "time formats" : "colour pairs"), std::string::npos)
                << e.what();
        }
        // Refusal comes before anything changes: the same bytes and the same list size.
        EXPECT_EQ(qvt::SaveToBytes(m, false), before);
        EXPECT_EQ(times ? m.TimeFormats.Count() : m.TextColors.Count(), items);
        MemoryStream check(stream);
        // The check alone refuses the same stream.
        EXPECT_THROW(qvt::CheckInsert(m, check), platform::Exception);
    }
}

TEST(QvtFile, AFileWithMoreFontsThanCellsCanNumberIsRefused) {
    // The file's own fonts go into an emptied list that already holds the default font: the
    // last of 65,536 would be numbered 65,536, which a cell reads as 0.
    Builder b;
    // Count 0x10000; each 8-byte record has name length 1, a letter, two bytes and size i, so the
    // fonts all differ.
    std::vector<uint8_t> fonts = Builder::Words({0x10000});
    for (uint32_t i = 0; i < 0x10000; ++i) {
        const std::vector<uint8_t> font = {1, static_cast<uint8_t>('A' + i % 26), 1, 0, static_cast<uint8_t>(i),
                                           static_cast<uint8_t>(i >> 8), 0, 0};
        fonts.insert(fonts.end(), font.begin(), font.end());
    }
    b.Chunk("FONT", fonts);
    Builder cells;
    cells.bytes.clear();
    // A font cell followed by 'a' uses each font, so every font would need a number.
    for (uint32_t i = 0; i < 0x10000; ++i) {
        cells.U32(Make(kFont, i));
        cells.U32('a');
    }
    b.Chunk("TEXT", cells.bytes);
    b.Chunk("FEND", {});
    const std::string path = TempDir() + "many_fonts.qvt";
    WriteBytes(path, b.bytes);

    TQVEditModel m;
    m.InsertTyped(u"kept");
    const std::vector<uint8_t> before = qvt::SaveToBytes(m, false);
    EXPECT_THROW(qvt::LoadFromFile(m, path), platform::Exception);
    EXPECT_EQ(qvt::SaveToBytes(m, false), before);
    // The file holds 65,536 fonts and 131,072 cells, so it is removed afterwards.
    std::filesystem::remove(path);
}

TEST(QvtFile, FailedSaveKeepsTheOldFile) {
    TQVEditModel m;
    m.SelectedFont = MakeFont("Arial", 9);
    m.InsertTyped(u"keep");
    const std::string path = TempDir() + "keep.qvt";
    // A first save writes a good file to compare against.
    qvt::SaveToFile(m, path);
    const std::vector<uint8_t> saved = platform::ReadFileBytes(path);

    // A font cell naming no font makes the writer fail half way.
    for (int p = 1; p < m.Buffer().GapStart(); ++p)
        if (m.Buffer().At(p) == Make(kFont, 1)) m.Buffer().Set(p, Make(kFont, 40));
    // Marked modified, so the check below shows that a failed save does not clear the flag.
    m.Modified = true;
    EXPECT_THROW(qvt::SaveToFile(m, path), std::exception);
    EXPECT_TRUE(m.Modified);
    // The old file is untouched.
    EXPECT_EQ(platform::ReadFileBytes(path), saved);
    // No other file whose name starts with "keep" is left in the folder.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(TempDir()))
        if (e.path().filename().string().rfind("keep", 0) == 0) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(QvtFile, PlainTextPaste) {
    TQVEditModel m;
    // A tab, CR LF and the control character 0x01 are mixed into the text.
    qvt::InsertPlainText(m, u"a\tb\r\nc\x01");
    int breaks = 0;
    std::u16string chars;
    for (uint32_t c : m.Buffer().Cells()) {
        if (c == kLineBreak) ++breaks;
        if (IsCharacter(c)) chars += static_cast<char16_t>(c);
    }
    EXPECT_EQ(chars, u"abc");
    // CR LF gives one line break, and only a, b and c become character cells.
    EXPECT_EQ(breaks, 1);
}

namespace {

// The attributes in force at the first content cell of the message.
TCellAttributes FirstContentAttributes(TQVEditModel& m) {
    // With the caret at 1, the gap ends at the first cell after it.
    m.MoveCaret(1);
    return m.GetAttributesAt(m.Buffer().GapEnd()).Attributes;
}

}  // namespace

// Outlined text without outline-colour cells (as a writer that starts from low 255, high 255
// leaves magenta-outlined text) takes the outline colour the reader starts from: a file opened
// as in a new control gets the typing outline colour of a new control, 255; a paste gets the
// typing outline colour of the control it goes into.
TEST(QvtFile, OutlineWithoutColourCellsTakesTheReadersOutlineColour) {
    // Colour 0, outline 2, then 'a', with no outline-colour cells.
    const std::vector<uint8_t> bytes = WithText({0xFF020000, 0xFF080002, 'a'});
    const std::string path = TempDir() + "outline.qvt";
    WriteBytes(path, bytes);

    TQVEditModel opened;
    opened.SelectedOutlineColor = 0x00FF00;  // left from what the control showed before
    qvt::LoadFromFile(opened, path);
    TCellAttributes a = FirstContentAttributes(opened);
    EXPECT_EQ(a.Outline, 2u);
    // Loading a file ignores the control's previous outline colour and uses 255.
    EXPECT_EQ(a.OutlineColor, 0x0000FFu);

    TQVEditModel pasted;
    pasted.SelectedOutlineColor = 0x00FF00;
    MemoryStream s(bytes);
    qvt::LoadFromStream(pasted, s, false);
    a = FirstContentAttributes(pasted);
    EXPECT_EQ(a.Outline, 2u);
    // A paste uses the target's typing outline colour instead.
    EXPECT_EQ(a.OutlineColor, 0x00FF00u);
    EXPECT_EQ(pasted.SelectedOutlineColor, 0x00FF00u);  // typing attributes kept
}

// The writer states the outline colour before the first cell that carries attributes even
// when it equals its own start value (magenta), so our files read back in the colour they
// were saved with whatever the reader starts from.
TEST(QvtFile, MagentaOutlineIsWrittenAndReadsBack) {
    TQVEditModel m;
    m.SelectedOutline = 2;
    m.SelectedOutlineColor = 0xFF00FF;
    m.InsertTyped(u"a");
    m.SelectedOutlineColor = 0x0000FF;
    m.InsertTyped(u"b");
    const std::vector<uint8_t> bytes = qvt::SaveToBytes(m, false);
    const std::string dump = PythonDump(bytes);
    // The outline colour is split over two cells, the low 16 bits (ff09) and the high bits (ff0a):
    // 0xFF00FF gives ff0900ff ff0a00ff, and 0x0000FF gives ff0900ff ff0a0000.
    EXPECT_NE(dump.find("TEXT 32 ff020000 ff080002 ff0900ff ff0a00ff 61 ff0900ff ff0a0000 62\n"), std::string::npos)
        << dump;

    const std::string path = TempDir() + "magenta.qvt";
    WriteBytes(path, bytes);
    TQVEditModel opened;
    qvt::LoadFromFile(opened, path);
    EXPECT_EQ(FirstContentAttributes(opened).OutlineColor, 0xFF00FFu);
    // Reloading and saving gives the same bytes.
    EXPECT_EQ(qvt::SaveToBytes(opened, false), bytes);

    TQVEditModel pasted;
    pasted.SelectedOutlineColor = 0x00FF00;
    MemoryStream s(bytes);
    qvt::LoadFromStream(pasted, s, false);
    // Once the colour is stated in the file, it wins over the paste target's 0x00FF00.
    EXPECT_EQ(FirstContentAttributes(pasted).OutlineColor, 0xFF00FFu);
}
