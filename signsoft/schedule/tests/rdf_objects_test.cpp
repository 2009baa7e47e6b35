#include "signsoft/schedule/rdf_objects.h"

#include <gtest/gtest.h>

#include "signsoft/schedule/rdf_node.h"

using platform::MemoryStream;

TEST(RdfObjects, Defaults) {
    TRdfTask t;
    EXPECT_EQ(t.EndTime.Hour, 23);
    EXPECT_EQ(t.EndTime.Minute, 59);
    EXPECT_EQ(t.EndTime.Second, 58);
    EXPECT_EQ(t.StartDate.Day, 1);
    EXPECT_EQ(t.StartDate.Month, 1);
    EXPECT_EQ(t.StartDate.Year, 2000);
    EXPECT_EQ(t.EndDate.Day, 31);
    EXPECT_EQ(t.EndDate.Month, 12);
    EXPECT_EQ(t.EndDate.Year, 2099);
    EXPECT_EQ(t.Weekdays, 127);
    EXPECT_EQ(t.Priority, 1);
    EXPECT_EQ(t.GapX, 50);
    EXPECT_EQ(t.GapY, 50);
    EXPECT_EQ(t.Width, 128);
    EXPECT_EQ(t.Height, 32);
    TRdfFrame f;
    EXPECT_EQ(f.Duration, 3000);
    EXPECT_EQ(f.Width, 128);
    EXPECT_EQ(GetRdfObjectKind(&t), nkTask);
    EXPECT_EQ(GetRdfObjectKind(&f), nkFrame);
    TRdfSequence s;
    EXPECT_EQ(GetRdfObjectKind(&s), nkSequence);
    TRdfObject root;
    EXPECT_EQ(GetRdfObjectKind(&root), nkRoot);
    EXPECT_EQ(GetRdfObjectKind(nullptr), nkRoot);
}

TEST(RdfObjects, ClientArea) {
    TRdfTask t;
    t.Width = 100, t.Height = 40;
    t.MarginLeft = 1, t.MarginTop = 2, t.MarginRight = 3, t.MarginBottom = 4;
    t.BorderWidth = 2;
    EXPECT_EQ(t.GetClientLeft(), 3);
    EXPECT_EQ(t.GetClientTop(), 4);
    EXPECT_EQ(t.GetClientWidth(), 92);
    EXPECT_EQ(t.GetClientHeight(), 30);
    t.BorderWidth = 0xFFFFFFFFu;  // from a hostile file: no wrap-around into a large size
    EXPECT_LT(t.GetClientWidth(), 0);
    EXPECT_GT(t.GetClientLeft(), 0);
}

TEST(RdfObjects, SpeedLevelsAndDirection) {
    const uint8_t levels[16] = {8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(GetSpeedLevel(static_cast<uint8_t>(i)), levels[i]);
    EXPECT_EQ(GetSpeedLevel(0xF1), 7);  // masked to the table
    EXPECT_EQ(MapEffectDirection(0x83), 3);
}

namespace {

TRdfFrame FrameWith(uint8_t kind, uint8_t speed, uint8_t dir, int32_t pause) {
    TRdfFrame f;
    f.EntryMethod.Kind = kind;
    f.EntryMethod.Speed = speed;
    f.EntryMethod.Param = dir;
    f.Duration = pause;
    return f;
}

unsigned U16(const EffectBlock& b, size_t at) { return b[at] | (b[at + 1] << 8); }

}  // namespace

TEST(RdfObjects, EffectBlocks) {
    // Slide right at speed button "8" (speed byte 14, level 15).
    EffectBlock b = FrameWith(4, 14, 1, 3000).GetEntryEffect();
    EXPECT_EQ(b, (EffectBlock{8, 128, 20, 0, 1, 0, 0, 0, 0, 15, 0, 0}));

    // Twinkle at level 0 (speed byte 15): interval 26, count (3000 + 25) / 26.
    b = FrameWith(15, 15, 0, 3000).GetEntryEffect();
    EXPECT_EQ(U16(b, 2), 26u);
    EXPECT_EQ(U16(b, 4), 116u);
    EXPECT_EQ(U16(FrameWith(15, 15, 0, -1).GetEntryEffect(), 4), 0xFFFFu);
    // Twinkle at level 8 (speed byte 0): interval 10, count 300.
    b = FrameWith(15, 0, 0, 3000).GetEntryEffect();
    EXPECT_EQ(U16(b, 2), 10u);
    EXPECT_EQ(U16(b, 4), 300u);
    EXPECT_EQ(U16(FrameWith(15, 0, 0, 0).GetEntryEffect(), 4), 1u);
    // Flash at level 15: interval 124, count (3000 + 124) / 248.
    b = FrameWith(16, 14, 0, 3000).GetEntryEffect();
    EXPECT_EQ(U16(b, 2), 124u);
    EXPECT_EQ(U16(b, 4), 12u);
    EXPECT_EQ(U16(FrameWith(16, 14, 0, INT32_MAX).GetEntryEffect(), 4), 0xFFFEu);  // not wrapped
    EXPECT_EQ(U16(FrameWith(15, 14, 0, INT32_MAX).GetEntryEffect(), 4), 0xFFFEu);

    struct Case {
        uint8_t kind, speed, dir;
        EffectBlock expected;
    };
    // Level 0 is speed byte 15, level 9 speed byte 2.
    const Case cases[] = {
        {2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}},
        {4, 15, 3, {1, 0, 0xF2, 0x01, 3, 0, 0, 0, 0, 0, 0, 0}},  // 498
        {5, 2, 2, {2, 0, 20, 0, 2, 0, 0, 0, 0, 9, 0, 0}},
        {6, 2, 2, {4, 0, 89, 0, 2, 0, 0, 0, 0, 9, 0, 0}},
        {6, 15, 0, {8, 0, 0xF4, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},  // 500
        {7, 2, 0, {2, 134, 20, 0, 2, 0, 0, 0, 0, 9, 0, 0}},
        {8, 2, 0, {8, 0, 89, 0, 2, 0, 0, 0, 0, 9, 0, 0}},
        {9, 14, 0, {4, 0, 20, 0, 16, 0, 0, 0, 0, 15, 0, 0}},
        {9, 2, 0, {1, 0, 20, 0, 16, 0, 0, 0, 0, 9, 0, 0}},
        {10, 2, 0, {8, 0, 19, 0, 16, 128, 128, 0, 0, 9, 0, 0}},
        {11, 15, 0, {0, 0, 105, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        {12, 2, 0, {0, 0, 9, 0, 0, 0, 0, 0, 0, 9, 0, 0}},
        {13, 2, 0, {16, 0, 10, 0, 32, 1, 0, 0, 0, 9, 0, 0}},
        {14, 15, 0, {0, 0, 57, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {17, 2, 0, {8, 0, 23, 0, 0, 0, 0, 0, 0, 9, 0, 0}},
        {20, 15, 0, {8, 0, 105, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {18, 2, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(FrameWith(c.kind, c.speed, c.dir, 3000).GetEntryEffect(), c.expected);
    }
}

TEST(RdfObjects, ExitAsEntryDiffersOnlyInPhase) {
    TRdfFrame f = FrameWith(2, 0, 0, 3000);
    f.ExitMethod.Kind = 1;
    EffectBlock entry = f.GetEntryEffect();
    EffectBlock exit = f.GetExitEffect();
    EXPECT_EQ(exit[8], 1);
    exit[8] = 0;
    EXPECT_EQ(exit, entry);

    f = FrameWith(4, 14, 1, 3000);
    f.ExitMethod.Kind = 1;
    EXPECT_EQ(f.GetExitEffect()[0], 8);
    f.ExitMethod = TRdfMethod{5, 15, 0};
    EXPECT_EQ(U16(f.GetExitEffect(), 2), 196u);
}

TEST(RdfObjects, FrameListRefusesCountsPastTheData) {
    MemoryStream m;
    m.WriteU32(1000000);
    m.SetPosition(0);
    TRdfFrameList list;
    EXPECT_THROW(list.ReadFromStream(m), platform::EStreamError);
}

TEST(RdfObjects, AssignCopiesMethodsAndPause) {
    TRdfFrame a = FrameWith(9, 3, 2, 1234);
    a.ExitMethod.Kind = 12;
    a.PageIndex = 7;
    TRdfFrame b;
    b.Assign(a);
    EXPECT_EQ(b.EntryMethod.Kind, 9);
    EXPECT_EQ(b.ExitMethod.Kind, 12);
    EXPECT_EQ(b.Duration, 1234);
    EXPECT_EQ(b.PageIndex, 0);
}

TEST(RdfNode, NamingRules) {
    TRdfNode root("KVT Sign", std::make_unique<TRdfObject>());
    EXPECT_EQ(root.MakeNumberedName("Sequence"), "Sequence1");
    root.Add(std::make_unique<TRdfNode>("sequence1", std::make_unique<TRdfSequence>()));
    EXPECT_EQ(root.MakeNumberedName("Sequence"), "Sequence2");
    EXPECT_EQ(root.MakeFreeName("Logo"), "Logo");
    root.Add(std::make_unique<TRdfNode>("LOGO", std::make_unique<TRdfTask>()));
    EXPECT_EQ(root.MakeFreeName("Logo"), "Logo-1");
    EXPECT_EQ(root.MakeCopyName("Logo"), "Logo Copy1");
    EXPECT_EQ(root.MakeMoveName("Logo"), "Logo Move1");
    EXPECT_NE(root.FindChild("logo"), nullptr);
    EXPECT_EQ(root.FindChild("logo", root.Child(1)), nullptr);
    auto removed = root.Remove(root.Child(0));
    EXPECT_EQ(removed->Parent(), nullptr);
    EXPECT_EQ(root.Count(), 1u);
}
