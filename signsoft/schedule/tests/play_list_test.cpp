/*
 * Tests the play-list writer by building schedules in memory, writing them through TPlayListWriter
 * or the single-message writers, and checking the bytes either whole or as tasks and frames parsed
 * by the testsupport reader. The fixture adds five sources in a fixed order, and the frame names
 * expected later start with those indices ("0000.png", "0003…", "0004…"). The effect tests
 * recompute every entry and exit block in ExpectedBlock and compare it with what the frame gives
 * for each id, speed, direction and pause. Several tests also check that a refused write leaves
 * the stream empty and that the writer stores back into the document what it sent.
 */
#include "signsoft/schedule/play_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/exception.h"
#include "testsupport/play_list_reader.h"

namespace fs = std::filesystem;
using platform::MemoryStream;

namespace {

using ByteList = std::vector<uint8_t>;
using FrameRec = testsupport::PlayListFrame;
using TaskRec = testsupport::PlayListTask;
using testsupport::PlayList;
using testsupport::ReadPlayList;

// Shorthand for the reader's 32-bit field read at a byte offset, used on the raw task and frame
// records.
uint32_t U32(const ByteList& b, size_t at) { return testsupport::PlayListU32(b, at); }

// A unique folder made by mkdtemp and removed with all its content when the object goes; Put
// writes a three-byte file there and gives its full path.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/playlistXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~ScratchDir() { fs::remove_all(path); }
    std::string Put(const std::string& name) const {
        const std::string p = path + "/" + name;
        platform::WriteFileAtomically(p, ByteList{1, 2, 3});
        return p;
    }
    std::string path;
};

// The parent takes ownership of the new node; the returned pointer stays valid while the parent
// lives.
TRdfNode* AddNode(TRdfNode& parent, const std::string& name, std::unique_ptr<TRdfObject> data) {
    return parent.Add(std::make_unique<TRdfNode>(name, std::move(data)));
}

// The source defaults to empty because picture tasks name their sources on each frame, while
// animation and text tasks name theirs on the task.
TRdfNode* AddTask(TRdfNode& parent, const std::string& name, uint8_t kind, const std::string& source = "") {
    auto task = std::make_unique<TRdfTask>();
    task->TaskKind = kind;
    task->SourceFile = source;
    return AddNode(parent, name, std::move(task));
}

// Gives the frame's data and not the node, so callers can set widths and effects after the node is
// already in the tree.
TRdfFrame* AddFrame(TRdfNode& task, const std::string& name, const std::string& source = "") {
    auto frame = std::make_unique<TRdfFrame>();
    frame->SourceFile = source;
    return AddNode(task, name, std::move(frame))->As<TRdfFrame>();
}

// Writes the tree from the root with BMP conversion on unless asked otherwise, and gives the
// stream's bytes.
ByteList Write(TRdfSchedule& s, bool convertBmpToPng = true) {
    MemoryStream m;
    TPlayListWriter(s, convertBmpToPng).WriteAutorunRdf(s.Root(), m);
    return m.Bytes();
}

}  // namespace

// ---- messages ------------------------------------------------------------------------

TEST(PlayList, EmptyScheduleIsTheHeaderAlone) {
    // With no tasks only a 28-byte header comes out; the sizes checked later are this 28 plus one
    // record per task and per frame.
    TRdfSchedule s;
    const ByteList b = Write(s);
    EXPECT_EQ(b, (ByteList{0x8B, 0x52, 0x44, 0x46, 0x0D, 0x0A, 0x1A, 0x0A, 16, 0, 0, 0, 0, 0, 0x23, 0x01,
                        0, 0, 0, 0, 68, 0, 0, 0, 56, 0, 0, 0}));
}

TEST(PlayList, TextMessage) {
    MemoryStream m;
    m.WriteU8(0xEE);  // the play list is appended
    WriteTextAutorunRdf(m, 3, 160, 48);
    // Drops the marker byte, so the size and content checks prove the writer appended after it and
    // did not rewind the stream.
    ByteList b(m.Bytes().begin() + 1, m.Bytes().end());
    // 232 = 28 header + 48 for the one task + 3 frames × 52.
    ASSERT_EQ(b.size(), 232u);
    const PlayList p = ReadPlayList(b);
    EXPECT_EQ(p.version, 0x01230000u);
    EXPECT_EQ(p.taskCount, 1u);
    EXPECT_EQ(p.taskSize, 48u);
    EXPECT_EQ(p.frameSize, 52u);
    ASSERT_EQ(p.tasks.size(), 1u);
    EXPECT_EQ(p.tasks[0].raw, (ByteList{0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 58, 59, 23, 0,               // times
                                     1, 1, 0xD0, 0x07, 31, 12, 0x33, 0x08, 127, 0, 0, 0, 0, 0, 0, 0,  // dates, days
                                     0, 0, 0, 0, 0, 0, 0, 0, 160, 0, 0, 0, 48, 0, 0, 0}));
    const char* names[] = {"0000.emb", "0001.emb", "0002.emb"};
    for (size_t i = 0; i < 3; ++i) {
        const FrameRec& f = p.tasks[0].frames[i];
        EXPECT_EQ(f.Name(), names[i]);
        EXPECT_TRUE(f.NamePaddedWithZeros());
        EXPECT_EQ(f.EntryId(), 0u);
        // The entry and exit blocks differ only in byte 8, the phase, which is 0 for entry and 1
        // for exit, as in ExpectedBlock.
        EXPECT_EQ(f.Entry(), (ByteList{0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}));
        EXPECT_EQ(f.ExitId(), 0u);
        EXPECT_EQ(f.Exit(), (ByteList{0, 0, 0, 0, 0, 0, 0, 0, 1, 8, 0, 0}));
        EXPECT_EQ(f.Pause(), 3000);
        EXPECT_EQ(U32(f.raw, 48), 0u);
    }
}

TEST(PlayList, ImageMessage) {
    for (bool animation : {false, true}) {
        MemoryStream m;
        WriteImageAutorunRdf(m, "00011234.emb", animation, 96, 16);
        // One task and one frame: 28 + 48 + 52 bytes.
        ASSERT_EQ(m.Bytes().size(), 28u + 48 + 52);
        const PlayList p = ReadPlayList(m.Bytes());
        const TaskRec& t = p.tasks[0];
        EXPECT_EQ(t.Flags(), animation ? 8u : 0u);
        EXPECT_EQ(t.Count(), 1u);
        EXPECT_EQ(U32(t.raw, 40), 96u);
        EXPECT_EQ(U32(t.raw, 44), 16u);
        // Twelve characters fill the field: no terminator, the entry id follows at once.
        EXPECT_EQ(ByteList(t.frames[0].raw.begin(), t.frames[0].raw.begin() + 16),
                  (ByteList{'0', '0', '0', '1', '1', '2', '3', '4', '.', 'e', 'm', 'b', 0, 0, 0, 0}));
    }
    // With an empty name the frame's 12-byte name field, at offset 28 + 48 = 76, is all zeros.
    MemoryStream m;
    WriteImageAutorunRdf(m, "", false, 1, 1);
    EXPECT_EQ(ByteList(m.Bytes().begin() + 76, m.Bytes().begin() + 88), ByteList(12, 0));

    // A thirteen-character name does not fit the twelve-byte field, so the writer raises before
    // any byte is written.
    MemoryStream refused;
    EXPECT_THROW(WriteImageAutorunRdf(refused, "000112345.emb", false, 1, 1), platform::Exception);
    EXPECT_EQ(refused.Size(), 0u);
}

// ---- schedules -----------------------------------------------------------------------

class SchedulePlayList : public ::testing::Test {
protected:
    // Indices 0 to 4 are asserted because the expected names depend on them; the same .qvt file is
    // added twice, as a plain and as a scrolling message, giving two sources in different roles.
    void SetUp() override {
        bmp = dir.Put("Logo.BMP");
        jpg = dir.Put("photo.Jpg");
        gif = dir.Put("Anim.GIF");
        qvt = dir.Put("news.qvt");
        ASSERT_EQ(s.Sources().AddFile(bmp, false), 0);
        ASSERT_EQ(s.Sources().AddFile(jpg, false), 1);
        ASSERT_EQ(s.Sources().AddFile(gif, false), 2);
        ASSERT_EQ(s.Sources().AddMessage(qvt, false, 0), 3);
        ASSERT_EQ(s.Sources().AddMessage(qvt, true, 0), 4);
    }
    ScratchDir dir;
    TRdfSchedule s;
    std::string bmp, jpg, gif, qvt;
};

TEST_F(SchedulePlayList, EveryKindOfTaskIsWalkedExactly) {
    TRdfNode& root = s.Root();
    root.Data->Width = 192;
    root.Data->Height = 64;

    TRdfNode* pictures = AddTask(root, "Pictures", tkPictures);
    TRdfTask& pt = *pictures->As<TRdfTask>();
    pt.ScheduleKind = skEveryDay;
    pt.StartTime = {17, 30, 8, 0};
    pt.EndTime = {5, 45, 18, 0};
    pt.Weekdays = 0x3E;
    pt.Left = 150;  // 150 + 128 is past the screen: moved to 64
    pt.Disabled = true;
    pt.Priority = 2;
    pt.MarginLeft = 1;
    pt.MarginTop = 2;
    pt.MarginRight = 3;
    pt.MarginBottom = 4;
    pt.BorderWidth = 5;
    pt.BorderColor = 0x00FF00;
    TRdfFrame* f1 = AddFrame(*pictures, "Frame1", bmp);
    f1->EntryMethod = {0, 0, 0};
    TRdfFrame* f2 = AddFrame(*pictures, "Frame2", jpg);
    f2->EntryMethod = {4, 14, 1};
    f2->ExitMethod = {1, 0, 0};
    // A negative duration reaches the frame's pause unchanged; in ExpectedBlock a negative pause
    // becomes 0xFFFF for effects 15 and 16.
    f2->Duration = -1;

    TRdfNode* sequence = AddNode(root, "Sequence1", std::make_unique<TRdfSequence>());
    sequence->As<TRdfTask>()->ScheduleKind = skDateTime;
    AddTask(*sequence, "Animation", tkAnimation, gif);
    TRdfNode* pages = AddTask(*sequence, "Pages", tkTextPages, qvt);
    // Only the first page gets a width; the second, left unset, is expected to be written as 128.
    AddFrame(*pages, "Frame1")->Width = 100;
    AddFrame(*pages, "Frame2");

    TRdfNode* strip = AddTask(root, "Strip", tkTextScrollLeft, qvt);
    // The pieces get widths 40, 41 and 42; the check below reads 41 from the middle piece.
    for (int i = 0; i < 3; ++i) AddFrame(*strip, "Frame" + std::to_string(i + 1))->Width = 40 + i;
    TRdfNode* up = AddTask(root, "Up", tkTextScrollUp, qvt);
    AddFrame(*up, "Frame1")->Height = 20;

    const ByteList b = Write(s);
    const PlayList p = ReadPlayList(b);
    EXPECT_EQ(p.taskCount, 4u);
    EXPECT_EQ(p.taskSize, 68u);
    EXPECT_EQ(p.frameSize, 56u);
    ASSERT_EQ(p.tasks.size(), 4u);
    // Six task records (four top-level plus the sequence's two members) and nine frames: 2
    // pictures, 1 for the animation (which has no frame node), 2 pages, 3 strip pieces and 1
    // upward piece.
    EXPECT_EQ(b.size(), 28u + 68 * 6 + 56 * (2 + 1 + 2 + 3 + 1));

    // Picture task: the whole record.
    const TaskRec& t0 = p.tasks[0];
    EXPECT_EQ(t0.raw, (ByteList{3, 0, 0, 0, 2, 0, 0, 0, 0, 30, 8, 0, 58, 45, 18, 0,               //
                             1, 1, 0xD0, 0x07, 31, 12, 0x33, 0x08, 0x3E, 0, 0, 0, 0, 0, 0, 0,  //
                             64, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 32, 0, 0, 0,               //
                             1, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0xFF, 0, 0}));
    EXPECT_EQ(pt.StartTime.Second, 0);  // the document follows what was sent
    EXPECT_EQ(pt.EndTime.Second, 58);
    EXPECT_EQ(pt.Left, 64);

    ASSERT_EQ(t0.frames.size(), 2u);
    EXPECT_EQ(t0.frames[0].Name(), "0000.png");
    EXPECT_EQ(t0.frames[0].EntryId(), 2u);  // 0 is sent as Auto, and kept so
    EXPECT_EQ(f1->EntryMethod.Kind, 2);
    EXPECT_EQ(t0.frames[1].Name(), "0001.jpg");
    EXPECT_EQ(t0.frames[1].EntryId(), 4u);
    // Effect 4 at speed 14 and direction 1: level 15 is fast, so step = 15 − 7 = 8, mark = 143 −
    // 15 = 128, interval 20 and p = 1, as ExpectedBlock computes.
    EXPECT_EQ(t0.frames[1].Entry(), (ByteList{8, 128, 20, 0, 1, 0, 0, 0, 0, 15, 0, 0}));
    EXPECT_EQ(t0.frames[1].ExitId(), 1u);
    EXPECT_EQ(t0.frames[1].Exit(), (ByteList{8, 128, 20, 0, 1, 0, 0, 0, 1, 15, 0, 0}));
    EXPECT_EQ(t0.frames[1].Pause(), -1);
    for (const FrameRec& f : t0.frames) {
        EXPECT_TRUE(f.NamePaddedWithZeros());
        EXPECT_EQ(U32(f.raw, 48), 0u);
        EXPECT_EQ(U32(f.raw, 52), 0u);
    }

    // Sequence with an animation and a text-pages task.
    const TaskRec& t1 = p.tasks[1];
    EXPECT_EQ(t1.Flags(), 64u + 5);
    ASSERT_EQ(t1.members.size(), 2u);
    const TaskRec& anim = t1.members[0];
    EXPECT_EQ(anim.Flags(), 8u);
    ASSERT_EQ(anim.frames.size(), 1u);
    EXPECT_EQ(anim.frames[0].Name(), "0002.GIF");  // extension as written
    // Apart from its 12-byte name, an animation frame's record is all zeros.
    EXPECT_EQ(ByteList(anim.frames[0].raw.begin() + 12, anim.frames[0].raw.end()), ByteList(44, 0));
    const TaskRec& pg = t1.members[1];
    EXPECT_EQ(pg.Flags(), 0u);
    ASSERT_EQ(pg.frames.size(), 2u);
    // Text pages are named by the source index (3) followed by a four-digit page number.
    EXPECT_EQ(pg.frames[0].Name(), "00030000.emb");
    EXPECT_EQ(pg.frames[1].Name(), "00030001.emb");
    EXPECT_EQ(pg.frames[0].EntryId(), 2u);
    EXPECT_EQ(U32(pg.frames[0].raw, 48), 100u);
    EXPECT_EQ(U32(pg.frames[0].raw, 52), 32u);
    EXPECT_EQ(U32(pg.frames[1].raw, 48), 128u);

    // Strips: pieces named by the scrolling source; the last piece has no name.
    const TaskRec& st = p.tasks[2];
    EXPECT_EQ(st.Flags(), 32u);
    ASSERT_EQ(st.frames.size(), 3u);
    EXPECT_EQ(st.frames[0].Name(), "00040000.emb");
    EXPECT_EQ(st.frames[1].Name(), "00040001.emb");
    // The last strip piece has only zeros in its name field.
    EXPECT_EQ(ByteList(st.frames[2].raw.begin(), st.frames[2].raw.begin() + 12), ByteList(12, 0));
    EXPECT_EQ(U32(st.frames[1].raw, 48), 41u);
    const TaskRec& upRec = p.tasks[3];
    EXPECT_EQ(upRec.Flags(), 128u);
    EXPECT_EQ(upRec.frames[0].Name(), "");
    EXPECT_EQ(U32(upRec.frames[0].raw, 52), 20u);
}

// Without conversion the extension is written in lower case ("bmp" for "Logo.BMP"), unlike the
// GIF, whose extension keeps the case it was written in.
TEST_F(SchedulePlayList, BmpKeepsItsNameWhenNotConverted) {
    AddFrame(*AddTask(s.Root(), "Task1", tkPictures), "Frame1", bmp);
    EXPECT_EQ(ReadPlayList(Write(s, false)).tasks[0].frames[0].Name(), "0000.bmp");
}

// Each case puts the missing path where that kind reads its source; the writer must raise with
// that path in the message and leave the stream empty.
TEST_F(SchedulePlayList, MissingSourceIsRefused) {
    struct Case {
        const char* what;
        uint8_t kind;
        bool frameSource;
    };
    const Case cases[] = {{"picture", tkPictures, true}, {"animation", tkAnimation, false}, {"text", tkTextPages, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRdfSchedule other;
        const std::string gone = dir.path + "/gone.png";
        TRdfNode* task = AddTask(other.Root(), "Task1", c.kind, c.frameSource ? "" : gone);
        AddFrame(*task, "Frame1", c.frameSource ? gone : "");
        AddFrame(*task, "Frame2", c.frameSource ? gone : "");
        MemoryStream m;
        try {
            TPlayListWriter(other, true).WriteAutorunRdf(other.Root(), m);
            // Reached only when the writer did not raise.
            ADD_FAILURE() << "no error";
        } catch (const platform::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(gone), std::string::npos) << e.what();
        }
        EXPECT_EQ(m.Size(), 0u);
    }
    // A strip of one piece names nothing, so it needs no source.
    TRdfSchedule other;
    AddFrame(*AddTask(other.Root(), "Strip", tkTextScrollLeft, dir.path + "/gone.qvt"), "Frame1");
    EXPECT_EQ(ReadPlayList(Write(other)).tasks[0].frames[0].Name(), "");
}

TEST_F(SchedulePlayList, StrayNodesKeepTheCountsTrue) {
    // A loaded file may hold frames outside tasks; the counts stay those of the records.
    AddFrame(s.Root(), "Loose", bmp);
    TRdfNode* seq = AddNode(s.Root(), "Sequence1", std::make_unique<TRdfSequence>());
    AddFrame(*seq, "Loose", bmp);
    TRdfNode* task = AddTask(*seq, "Task1", tkPictures);
    AddFrame(*task, "Frame1", jpg);
    AddTask(*task, "Nested", tkPictures);
    // The loose frames under the root and the sequence and the task nested in a task make no
    // records: one sequence with one member task holding one frame.
    const PlayList p = ReadPlayList(Write(s));
    ASSERT_EQ(p.taskCount, 1u);
    ASSERT_EQ(p.tasks[0].members.size(), 1u);
    ASSERT_EQ(p.tasks[0].members[0].frames.size(), 1u);
}

// ---- effect blocks -------------------------------------------------------------------

// The table of effect blocks, computed here from the effect's id, level and direction.
ByteList ExpectedBlock(int id, int speed, int dir, int pause, int phase) {
    // Maps speed to level: speed 0 gives 8, speed 1 gives 7, and so on to speed 15, which gives 0.
    // A level of 8 or more counts as fast.
    const int levels[16] = {8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15, 0};
    const int L = levels[speed];
    const bool fast = L >= 8;
    int step = 0, mark = 0, interval = 0, p = 0, p2 = 0;
    // Ids without a case (0 to 3, 18 and 19) give a block that is zero except for the phase and
    // the level.
    switch (id) {
        case 4: step = fast ? L - 7 : 1; mark = fast ? 143 - L : 0; interval = fast ? 20 : 498 - 64 * L; p = dir; break;
        case 5: step = fast ? L - 7 : 1; interval = fast ? 20 : 196 - 22 * L; p = dir; break;
        case 6: step = (dir == 2 || dir == 3) ? 4 : 8; interval = fast ? 188 - 11 * L : 500 - 50 * L; p = dir; break;
        case 7: step = fast ? L - 7 : 1; mark = fast ? 143 - L : 0; interval = fast ? 20 : 498 - 64 * L; p = 2; break;
        case 8: step = 8; interval = fast ? 188 - 11 * L : 500 - 50 * L; p = 2; break;
        case 9: step = fast ? std::max(1, (L - 7) / 2) : 1; interval = fast ? 20 : 196 - 22 * L; p = 16; break;
        case 10: step = 8; interval = fast ? 28 - L : 52 - 4 * L; p = 16 + 128 * 256; p2 = 128; break;
        case 11: interval = fast ? 41 - 2 * L : 105 - 10 * L; p = 1; break;
        case 12: interval = fast ? 18 - L : 50 - 5 * L; break;
        case 13: step = 16; interval = fast ? 14 - L / 2 : 26 - 2 * L; p = 32 + 256; break;
        case 14: interval = fast ? 41 - 2 * L : 57 - 4 * L; break;
        case 15: step = 8; interval = fast ? 14 - L / 2 : 26 - 2 * L;
            // For example, speed 0 with pause 3000 gives level 8, interval 14 − 4 = 10 and p =
            // ceil(3000 / 10) = 300; a pause of 0 still gives 1 because of the max.
            p = pause < 0 ? 0xFFFF : std::max(1, (pause + interval - 1) / interval); break;
        case 16: interval = fast ? 394 - 18 * L : 498 - 31 * L;
            // For example, speed 0 with pause 3000 gives interval 394 − 144 = 250 and p = (3000 +
            // 250) / 500 = 6.
            p = pause < 0 ? 0xFFFF : std::max(1, (pause + interval) / (2 * interval)); break;
        case 17: case 20: step = 8; interval = fast ? 41 - 2 * L : 105 - 10 * L; break;
        default: break;
    }
    // Layout: step, mark, interval as two bytes low first, p as two bytes, p2, a zero byte, phase,
    // level, then two zero bytes.
    return ByteList{uint8_t(step), uint8_t(mark), uint8_t(interval), uint8_t(interval >> 8), uint8_t(p),
                 uint8_t(p >> 8), uint8_t(p2), 0, uint8_t(phase), uint8_t(L), 0, 0};
}

TEST(PlayListEffects, TableByIdSpeedAndDirection) {
    // 21 ids × 16 speeds × 5 directions × 3 pauses = 5040 frames, each checked on entry and exit.
    for (int id = 0; id <= 20; ++id)
        for (int speed = 0; speed < 16; ++speed)
            for (int dir : {0, 1, 2, 3, 0x82})
                for (int pause : {-1, 0, 3000}) {
                    SCOPED_TRACE(testing::Message() << "id " << id << " speed " << speed << " dir " << dir
                                                    << " pause " << pause);
                    TRdfFrame f;
                    f.EntryMethod = {uint8_t(id), uint8_t(speed), uint8_t(dir)};
                    f.ExitMethod = {uint8_t(id), uint8_t(speed), uint8_t(dir)};
                    f.Duration = pause;
                    const EffectBlock entry = f.GetEntryEffect();
                    const EffectBlock exit = f.GetExitEffect();
                    ASSERT_EQ(ByteList(entry.begin(), entry.end()), ExpectedBlock(id, speed, dir & 0x7F, pause, 0));
                    ASSERT_EQ(ByteList(exit.begin(), exit.end()), ExpectedBlock(id, speed, dir & 0x7F, pause, 1));
                }
}
