#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "signsoft/schedule/rdf_schedule.h"

namespace fs = std::filesystem;
using platform::MemoryStream;

namespace {

// A byte writer of the test's own, sharing nothing with the model's writer.
struct Bytes {
    std::vector<uint8_t> b;
    void u8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void str(const std::string& s) {
        u16(static_cast<unsigned>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    void magic() {
        for (unsigned v : {0x8B, 0x52, 0x44, 0x46, 0x0D, 0x0A, 0x1A, 0x0A}) u8(v);
    }
};

const uint32_t kSteps[] = {0x01000000, 0x01100000, 0x01200000, 0x01210000, 0x01220000, 0x01230000};

void WriteFrameRecord(Bytes& o, uint32_t v) {
    o.u16(2);            // FrameKind
    o.str("C:\\m.qvt");  // SourceFile
    o.u16(3);            // PageIndex
    o.u8(4), o.u8(14), o.u8(1);  // entry: Slide, speed byte 14, right
    o.u8(1), o.u8(0), o.u8(0);   // exit: as method in
    o.u32(5000);
    if (v >= 0x01100000) o.u32(77);
}

void WriteTaskRecord(Bytes& o, uint32_t v) {
    o.u8(2);                     // TaskKind
    o.u8(3);                     // ScheduleKind
    o.u8(1), o.u8(2), o.u8(3), o.u8(0);     // start 03:02:01
    o.u8(4), o.u8(5), o.u8(6), o.u8(0);     // end 06:05:04
    o.u8(7), o.u8(8), o.u16(2010);          // start 2010-08-07
    o.u8(9), o.u8(10), o.u16(2020);         // end 2020-10-09
    o.u8(5);                                // Sunday and Tuesday
    o.u16(1), o.u16(2), o.u16(60), o.u16(20);
    o.str("C:\\m.qvt");
    if (v >= 0x01100000) {
        o.u32(1);
        WriteFrameRecord(o, v);
    }
    if (v >= 0x01200000) o.u8(1), o.u8(2);
    if (v >= 0x01210000) o.u16(7), o.u16(1);
    if (v >= 0x01220000) {
        o.u8(1), o.u8(2), o.u8(3), o.u8(4);
        o.u32(5);
        o.u32(0x123456);
    }
    if (v >= 0x01230000) o.u8(1), o.u16(9), o.u16(1);
}

// A whole schedule file of version v: one embedded source, a task with one frame, a
// sequence holding a task (from 0x01100000) and a second task whose name clashes.
std::vector<uint8_t> Fixture(uint32_t v) {
    Bytes o;
    o.magic();
    o.u32(v);
    o.u32(1);
    o.str("C:\\pics\\a.bmp");
    o.u32(5);
    for (char c : std::string("hello")) o.u8(static_cast<uint8_t>(c));
    if (v >= 0x01100000) o.u32(1);
    if (v >= 0x01230000) o.u8(1);

    o.str("Stored root name");
    o.u16(0);
    o.u16(192), o.u16(64);
    o.str("Task1");
    o.u16(1);
    WriteTaskRecord(o, v);
    o.str("Frame1");
    o.u16(2);
    WriteFrameRecord(o, v);
    o.u16(0);  // end of Task1
    if (v >= 0x01100000) {
        o.str("Sequence1");
        o.u16(3);
        WriteTaskRecord(o, v);
        o.str("Task1");
        o.u16(1);
        WriteTaskRecord(o, v);
        o.u16(0);  // end of the inner task
        o.u16(0);  // end of Sequence1
    }
    o.str("TASK1");
    o.u16(1);
    WriteTaskRecord(o, v);
    o.u16(0);
    o.u16(0);  // end of root
    return o.b;
}

void Load(TRdfSchedule& s, const std::vector<uint8_t>& bytes) {
    MemoryStream m(bytes);
    s.LoadFromStream(m);
}

std::vector<uint8_t> Save(const TRdfSchedule& s) {
    MemoryStream m;
    s.SaveToStream(m);
    return m.Bytes();
}

}  // namespace

TEST(RdfFile, EveryVersionStepLoadsWithDefaultsForMissingFields) {
    for (uint32_t v : kSteps) {
        SCOPED_TRACE(std::to_string(v));
        TRdfSchedule s;
        Load(s, Fixture(v));
        const bool v110 = v >= 0x01100000, v120 = v >= 0x01200000, v121 = v >= 0x01210000;
        const bool v122 = v >= 0x01220000, v123 = v >= 0x01230000;

        EXPECT_EQ(s.Root().Name, "KVT Sign");
        EXPECT_EQ(s.Root().Data->Width, 192);
        EXPECT_EQ(s.Root().Data->Height, 64);
        ASSERT_EQ(s.Root().Count(), v110 ? 3u : 2u);
        EXPECT_EQ(s.Root().Child(v110 ? 2 : 1)->Name, "TASK1 Copy1");

        const TRdfNode& taskNode = *s.Root().Child(0);
        const auto* t = taskNode.As<TRdfTask>();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(taskNode.Kind(), nkTask);
        EXPECT_EQ(t->Version, kRdfCurrentVersion);
        EXPECT_EQ(t->TaskKind, 2);
        EXPECT_EQ(t->ScheduleKind, 3);
        EXPECT_EQ(t->StartTime.Hour, 3);
        EXPECT_EQ(t->EndTime.Second, 4);
        EXPECT_EQ(t->StartDate.Year, 2010);
        EXPECT_EQ(t->EndDate.Month, 10);
        EXPECT_EQ(t->Weekdays, 5);
        EXPECT_EQ(t->Left, 1);
        EXPECT_EQ(t->Height, 20);
        EXPECT_EQ(t->SourceFile, "C:\\m.qvt");
        EXPECT_EQ(t->Frames.Count(), v110 ? 1u : 0u);
        EXPECT_EQ(t->Disabled, v120);
        EXPECT_EQ(t->Priority, v120 ? 2 : 1);
        EXPECT_EQ(t->GapX, v121 ? 7 : 50);
        EXPECT_EQ(t->GapXUnit, v121 ? 1 : 0);
        EXPECT_EQ(t->MarginLeft, v122 ? 1 : 0);
        EXPECT_EQ(t->MarginBottom, v122 ? 4 : 0);
        EXPECT_EQ(t->BorderWidth, v122 ? 5u : 0u);
        EXPECT_EQ(t->BorderColor, v122 ? 0x123456u : 0u);
        EXPECT_EQ(t->ScrollDirection, v123 ? 1 : 0);
        EXPECT_EQ(t->GapY, v123 ? 9 : 50);
        EXPECT_EQ(t->GapYUnit, v123 ? 1 : 0);

        ASSERT_EQ(taskNode.Count(), 1u);
        EXPECT_EQ(taskNode.Child(0)->Name, "Frame1");
        const auto* f = taskNode.Child(0)->As<TRdfFrame>();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FrameKind, 2);
        EXPECT_EQ(f->PageIndex, 3);
        EXPECT_EQ(f->EntryMethod.Kind, 4);
        EXPECT_EQ(f->ExitMethod.Kind, 1);
        EXPECT_EQ(f->Duration, 5000);
        EXPECT_EQ(f->Width, v110 ? 77 : 0);

        if (v110) {
            const TRdfNode& seq = *s.Root().Child(1);
            EXPECT_EQ(seq.Kind(), nkSequence);
            ASSERT_EQ(seq.Count(), 1u);
            EXPECT_EQ(seq.Child(0)->Name, "Task1");
        }

        ASSERT_EQ(s.Sources().Count(), 1u);
        const TRdfSource* src = s.Sources().GetSource(0);
        EXPECT_EQ(src->FileName, "C:\\pics\\a.bmp");
        EXPECT_EQ(src->Scrolling, v110);
        EXPECT_EQ(src->ScrollDirection, v123 ? 1 : 0);
        EXPECT_EQ(platform::ReadFileBytes(s.Sources().GetWorkingPath(0)),
                  (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    }
}

TEST(RdfFile, RoundTripKeepsEverything) {
    TRdfSchedule a;
    Load(a, Fixture(0x01230000));
    const auto first = Save(a);
    EXPECT_EQ(Save(a), first);  // saving changes nothing

    TRdfSchedule b;
    Load(b, first);
    EXPECT_EQ(Save(b), first);
    // The names renamed on load are stored as such.
    EXPECT_EQ(b.Root().Child(2)->Name, "TASK1 Copy1");
}

TEST(RdfFile, SavedBytesFollowTheLayout) {
    TRdfSchedule s;
    s.Root().Data->Width = 96;
    s.Root().Data->Height = 16;
    auto task = std::make_unique<TRdfTask>();
    task->MarginLeft = 1, task->MarginTop = 2, task->MarginRight = 3, task->MarginBottom = 4;
    TRdfNode* t = s.Root().Add(std::make_unique<TRdfNode>("T", std::move(task)));
    t->Add(std::make_unique<TRdfNode>("F", std::make_unique<TRdfFrame>()));

    Bytes o;
    o.magic();
    o.u32(0x01230000);
    o.u32(0);
    o.str("KVT Sign"), o.u16(0), o.u16(96), o.u16(16);
    o.str("T"), o.u16(1);
    o.u8(0), o.u8(0);
    o.u8(0), o.u8(0), o.u8(0), o.u8(0);
    o.u8(58), o.u8(59), o.u8(23), o.u8(0);
    o.u8(1), o.u8(1), o.u16(2000);
    o.u8(31), o.u8(12), o.u16(2099);
    o.u8(127);
    o.u16(0), o.u16(0), o.u16(128), o.u16(32);
    o.str("");
    o.u32(0);
    o.u8(0), o.u8(1), o.u16(50), o.u16(0);
    o.u8(1), o.u8(2), o.u8(3), o.u8(4), o.u32(0), o.u32(0);
    o.u8(0), o.u16(50), o.u16(0);
    o.str("F"), o.u16(2);
    o.u16(0), o.str(""), o.u16(0), o.u8(0), o.u8(0), o.u8(0), o.u8(0), o.u8(0), o.u8(0), o.u32(3000), o.u32(128);
    o.u16(0);  // end of T
    o.u16(0);  // end of root
    EXPECT_EQ(Save(s), o.b);

    TRdfSchedule back;
    Load(back, o.b);
    const auto* bt = back.Root().Child(0)->As<TRdfTask>();
    EXPECT_EQ(bt->MarginLeft, 1);
    EXPECT_EQ(bt->MarginTop, 2);
    EXPECT_EQ(bt->MarginRight, 3);
    EXPECT_EQ(bt->MarginBottom, 4);
}

TEST(RdfFile, BadMagicNewerVersionAndShortFilesKeepTheSchedule) {
    TRdfSchedule s;
    Load(s, Fixture(0x01230000));
    const auto before = Save(s);

    auto badMagic = Fixture(0x01230000);
    badMagic[1] = 'r';
    auto newer = Fixture(0x01230000);
    newer[8] = 0x00, newer[9] = 0x00, newer[10] = 0x24;  // 0x01240000
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string message;  // empty: any error
    };
    const auto full = Fixture(0x01230000);
    std::vector<uint8_t> hugeSource(full.begin(), full.begin() + 12);
    Bytes tail;
    tail.u32(1), tail.str("a.bmp"), tail.u32(0xFFFFFFF0u);
    hugeSource.insert(hugeSource.end(), tail.b.begin(), tail.b.end());
    const std::vector<Case> cases = {
        {"bad magic", badMagic, "Bad .rdf file format."},
        {"short magic", {0x8B, 0x52}, "Bad .rdf file format."},
        {"newer version", newer, "A newer version of KVT Lumenhall is required."},
        {"cut in the tree", std::vector<uint8_t>(full.begin(), full.end() - 20), ""},
        {"cut in a source", std::vector<uint8_t>(full.begin(), full.begin() + 30), ""},
        {"source size past the end", hugeSource, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Load(s, c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const platform::Exception& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(e.Message(), c.message);
            }
        }
        EXPECT_EQ(Save(s), before);
    }
}

TEST(RdfFile, UnknownKindStopsReadingAndKeepsWhatCameBefore) {
    Bytes o;
    o.magic();
    o.u32(0x01230000);
    o.u32(0);
    o.str("root"), o.u16(0), o.u16(128), o.u16(32);
    o.str("A"), o.u16(1);
    WriteTaskRecord(o, 0x01230000);
    o.u16(0);
    o.str("X"), o.u16(9);  // unknown kind, unknown record
    o.u8(0xEE), o.u8(0xEE), o.u8(0xEE);
    TRdfSchedule s;
    Load(s, o.b);
    ASSERT_EQ(s.Root().Count(), 1u);
    EXPECT_EQ(s.Root().Child(0)->Name, "A");
    EXPECT_EQ(s.LoadProblem(), "Bad .rdf file format. Unknown node kind 9.");
    // A whole file loaded afterwards has no problem.
    Load(s, Fixture(0x01230000));
    EXPECT_EQ(s.LoadProblem(), "");
}

// Each node is read into the one it follows: a frame on the root or in a sequence, and a
// task in a task, stay where the file puts them (only a sequence always goes under the
// root), and a save writes them back as they were.
TEST(TRdfSchedule, NodesOutOfPlaceAreKeptWhereTheyStand) {
    const uint32_t v = 0x01230000;
    auto frame = [&](Bytes& o, const char* name) {
        o.str(name), o.u16(2);
        WriteFrameRecord(o, v);
    };
    auto task = [&](Bytes& o, const char* name, unsigned kind = 1) {
        o.str(name), o.u16(kind);
        WriteTaskRecord(o, v);
    };
    Bytes o;
    o.magic();
    o.u32(v);
    o.u32(0);
    o.str("KVT Sign"), o.u16(0), o.u16(128), o.u16(32);
    frame(o, "F0");  // a frame on the root
    task(o, "A");
    frame(o, "F1");
    task(o, "Inner");  // a task in a task, with a frame of its own
    frame(o, "F9");
    o.u16(0);
    frame(o, "F2");
    o.u16(0);
    task(o, "S", 3);
    frame(o, "F3");  // a frame in a sequence
    task(o, "B");
    o.u16(0);
    o.u16(0);
    task(o, "C");
    o.u16(0);
    o.u16(0);

    TRdfSchedule s;
    Load(s, o.b);
    EXPECT_EQ(s.LoadProblem(), "");
    auto names = [](const TRdfNode& n) {
        std::vector<std::string> out;
        for (const auto& c : n.Children()) out.push_back(c->Name);
        return out;
    };
    EXPECT_EQ(names(s.Root()), (std::vector<std::string>{"F0", "A", "S", "C"}));
    const TRdfNode& a = *s.Root().Child(1);
    EXPECT_EQ(names(a), (std::vector<std::string>{"F1", "Inner", "F2"}));
    EXPECT_EQ(a.Child(1)->Kind(), nkTask);
    EXPECT_EQ(names(*a.Child(1)), (std::vector<std::string>{"F9"}));
    EXPECT_EQ(names(*s.Root().Child(2)), (std::vector<std::string>{"F3", "B"}));
    EXPECT_EQ(Save(s), o.b);

    // What is pasted is read the same way: a task holding a task brings both.
    Bytes clip;
    task(clip, "P");
    task(clip, "Nested");
    clip.u16(0);
    frame(clip, "F");
    clip.u16(0);
    MemoryStream m(clip.b);
    TRdfNode* pasted = TRdfSchedule::ReadNode(m, v, s.Root(), s.Root());
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->Name, "P");
    EXPECT_EQ(names(*pasted), (std::vector<std::string>{"Nested", "F"}));
    // A frame alone read into the root goes there; the window decides what it takes.
    Bytes lone;
    frame(lone, "F0");
    MemoryStream l(lone.b);
    TRdfNode* read = TRdfSchedule::ReadNode(l, v, s.Root(), s.Root());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Name, "F0 Copy1");
}

// Siblings of one name get the first free "Copy" names, however many there are; names a
// numbering would give are numbered on.
TEST(TRdfSchedule, ManySameNamedSiblingsGetCopyNames) {
    const uint32_t v = 0x01230000;
    Bytes o;
    o.magic();
    o.u32(v);
    o.u32(0);
    o.str("KVT Sign"), o.u16(0), o.u16(128), o.u16(32);
    o.str("T"), o.u16(1);
    WriteTaskRecord(o, v);
    const std::vector<std::string> stored = {"F", "f COPY2", "F", "F", "F Copy", "F"};
    for (const std::string& name : stored) {
        o.str(name), o.u16(2);
        WriteFrameRecord(o, v);
    }
    for (int i = 0; i < 3000; ++i) {
        o.str("G"), o.u16(2);
        WriteFrameRecord(o, v);
    }
    o.u16(0);
    o.u16(0);
    TRdfSchedule s;
    Load(s, o.b);
    const TRdfNode& task = *s.Root().Child(0);
    ASSERT_EQ(task.Count(), stored.size() + 3000);
    std::vector<std::string> first;
    for (size_t i = 0; i < stored.size(); ++i) first.push_back(task.Child(i)->Name);
    EXPECT_EQ(first, (std::vector<std::string>{"F", "f COPY2", "F Copy1", "F Copy3", "F Copy", "F Copy4"}));
    EXPECT_EQ(task.Child(stored.size())->Name, "G");
    EXPECT_EQ(task.Child(task.Count() - 1)->Name, "G Copy2999");
}

TEST(RdfFile, SequenceNeedsVersion110AndGoesUnderTheRoot) {
    Bytes o;
    o.magic();
    o.u32(0x01000000);
    o.u32(0);
    o.str("root"), o.u16(0), o.u16(128), o.u16(32);
    o.str("S"), o.u16(3);
    WriteTaskRecord(o, 0x01000000);
    o.u16(0);
    o.u16(0);
    TRdfSchedule s;
    Load(s, o.b);
    EXPECT_EQ(s.Root().Count(), 0u);
    EXPECT_EQ(s.LoadProblem(), "Bad .rdf file format. A file of this version holds no sequences.");
}

TEST(RdfFile, DeepNestingIsCutOffWithoutExhaustingTheStack) {
    Bytes o;
    o.magic();
    o.u32(0x01230000);
    o.u32(0);
    o.str("root"), o.u16(0), o.u16(128), o.u16(32);
    for (int i = 0; i < 20000; ++i) {
        o.str("T"), o.u16(1);
        WriteTaskRecord(o, 0x01230000);
    }
    TRdfSchedule s;
    Load(s, o.b);
    int depth = 0;
    for (const TRdfNode* n = &s.Root(); n->Count() > 0; n = n->Child(0)) ++depth;
    EXPECT_GT(depth, 0);
    EXPECT_LE(depth, 20);
    EXPECT_EQ(s.LoadProblem(), "Bad .rdf file format. Nodes are nested deeper than 16 levels.");
}

TEST(RdfFile, ClipboardNodeStreamPastesWithCopyNames) {
    TRdfSchedule s;
    Load(s, Fixture(0x01230000));
    MemoryStream clip;
    TRdfSchedule::WriteNode(*s.Root().Child(0), clip);  // Task1 with its frame
    clip.SetPosition(0);
    TRdfNode* pasted = TRdfSchedule::ReadNode(clip, kRdfCurrentVersion, s.Root(), s.Root());
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->Name, "Task1 Copy2");  // "TASK1 Copy1" is taken
    EXPECT_EQ(pasted->Count(), 1u);

    // A sequence pasted into a sequence lands under the root.
    MemoryStream seqClip;
    TRdfSchedule::WriteNode(*s.Root().Child(1), seqClip);
    seqClip.SetPosition(0);
    TRdfNode* seq = TRdfSchedule::ReadNode(seqClip, kRdfCurrentVersion, *s.Root().Child(1), s.Root());
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->Parent(), &s.Root());
    EXPECT_EQ(seq->Name, "Sequence1 Copy1");
}

TEST(RdfFile, SaveToFileReplacesAndLoadFromFileReads) {
    char tmpl[] = "/tmp/rdffileXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string path = dir + "/a.rdf";
    TRdfSchedule s;
    Load(s, Fixture(0x01220000));
    s.SaveToFile(path);
    TRdfSchedule t;
    t.LoadFromFile(path);
    EXPECT_EQ(Save(t), Save(s));
    // A file of another kind says which file, and the schedule stays as it was.
    platform::WriteFileAtomically(path, std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0});
    try {
        t.LoadFromFile(path);
        ADD_FAILURE() << "loaded";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot open \"" + path + "\". Bad .rdf file format.");
    }
    EXPECT_EQ(Save(t), Save(s));
    fs::remove_all(dir);
}

TEST(RdfSchedule, ClampAndPurge) {
    TRdfSchedule s;
    auto task = std::make_unique<TRdfTask>();
    task->Left = 100, task->Width = 64, task->Top = 0, task->Height = 40;
    s.Root().Add(std::make_unique<TRdfNode>("T", std::move(task)));
    s.ClampTaskRects();
    const auto* t = s.Root().Child(0)->As<TRdfTask>();
    EXPECT_EQ(t->Left, 64);
    EXPECT_EQ(t->Width, 64);
    EXPECT_EQ(t->Height, 32);
    EXPECT_EQ(t->Top, 0);

    char tmpl[] = "/tmp/rdfpurgeXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    platform::WriteFileAtomically(dir + "/used.bmp", std::vector<uint8_t>{1});
    platform::WriteFileAtomically(dir + "/unused.bmp", std::vector<uint8_t>{2});
    ASSERT_EQ(s.Sources().AddFile(dir + "/used.bmp", false), 0);
    ASSERT_EQ(s.Sources().AddFile(dir + "/unused.bmp", false), 1);
    auto frame = std::make_unique<TRdfFrame>();
    frame->SourceFile = dir + "/USED.bmp";
    s.Root().Child(0)->Add(std::make_unique<TRdfNode>("F", std::move(frame)));
    s.PurgeSources();
    ASSERT_EQ(s.Sources().Count(), 1u);
    EXPECT_EQ(s.Sources().GetSource(0)->FileName, dir + "/used.bmp");
    fs::remove_all(dir);
}
