/*
 * Exercises TQVEditModel's editing of its cell buffer by comparing text dumps. Typing writes a run
 * of attribute cells before the text and, after it, restores whatever the following text had.
 * Attribute cells are merged, moved or dropped as edits change what they govern, and caret, anchor
 * and gap positions are checked in logical terms. A few cases test TCellBuffer's position mapping
 * and the TPageProperties record directly. Tests that type anywhere but the end move the gap to
 * the caret themselves, since typing stores its cells at the gap.
 */
#include "signsoft/text/qv_edit_model.h"

#include <gtest/gtest.h>

using namespace qvcell;

namespace {

// The text's cells in a short notation: characters as themselves, F/C/O/L/H for font,
// colour, outline and the outline colour parts with their values, P paragraph marks,
// LB, PB and TAB for the breaks and the tab.
std::string Dump(const TQVEditModel& m) {
    std::string out;
    for (uint32_t c : m.Buffer().Cells()) {
        if (!out.empty()) out += ' ';
        // The cast keeps only the low byte, so the notation suits the ASCII characters these tests
        // use.
        if (IsCharacter(c)) {
            out += static_cast<char>(c);
            continue;
        }
        // The breaks and the tab are matched by whole value before the kind is looked at, so they
        // never print under a kind name.
        switch (c) {
            case kLineBreak: out += "LB"; continue;
            case kPageBreak: out += "PB"; continue;
            case kTab: out += "TAB"; continue;
        }
        const char* name = "?";
        switch (Kind(c)) {
            case kFont: name = "F"; break;
            case kColor: name = "C"; break;
            case kOutline: name = "O"; break;
            case kOutlineColorLow: name = "L"; break;
            case kOutlineColorHigh: name = "H"; break;
            case kParagraph: name = "P"; break;
            case kPicture: name = "PIC"; break;
            case kTime: name = "TIME"; break;
        }
        // For example, a colour cell of value 5 prints as C5, and a cell of an unlisted kind
        // prints as ? followed by its value.
        out += name + std::to_string(Value(c));
    }
    return out;
}

void StoreRaw(TQVEditModel& m, std::initializer_list<uint32_t> cells) {
    // Goes straight to the buffer's Store at the gap, so no attribute run is written around these
    // cells.
    for (uint32_t c : cells) m.Buffer().Store(c);
}

}  // namespace

TEST(TQVEditModel, EmptyMessage) {
    TQVEditModel m;
    // In a new model, all the space between the two sentinels is gap: the caret is at 1 and GapEnd
    // is 1023 of 1024.
    EXPECT_EQ(m.Buffer().Capacity(), 1024);
    EXPECT_EQ(m.Caret(), 1);
    EXPECT_EQ(m.Buffer().GapEnd(), 1023);
    EXPECT_EQ(m.Buffer().At(0), kSentinel);
    EXPECT_EQ(m.Buffer().At(1023), kSentinel);
    // Past the text the end sentinel is found, and it carries default attributes.
    const TAttributesAt at = m.GetAttributesAt(m.Buffer().GapEnd());
    EXPECT_EQ(at.Cell, kSentinel);
    EXPECT_EQ(at.Attributes, TCellAttributes{});
    // One font and one paragraph format exist from the start, so F0 and P0 refer to real items.
    EXPECT_EQ(m.Fonts.Count(), 1u);
    EXPECT_EQ(m.ParaFormats.Count(), 1u);
}

TEST(TQVEditModel, CellDumpsAfterTyping) {
    struct Case {
        const char* what;
        std::initializer_list<uint32_t> before;  // raw cells stored first
        int caret;                               // logical caret before typing
        int color;
        const char* typed;
        const char* dump;
    };
    // In the first row the run F0 C0 O0 L255 H0 precedes the a, and L0 follows to restore the
    // outline colour's low part. In the other rows only the cells that differ from the following
    // text are restored. Colour 5 before b (colour 0) adds C0, and colour 7 ends with C2 before b.
    // Colour 3 before an existing C3 adds no colour cell after x.
    const Case cases[] = {
        {"one character in an empty message", {}, 1, 0, "a", "F0 C0 O0 L255 H0 a L0"},
        {"colour 5 between two colour-0 characters", {'a', 'b'}, 2, 5, "x",
         "a F0 C5 O0 L255 H0 x C0 L0 b"},
        {"before a coloured character", {Make(kColor, 2), 'b'}, 1, 7, "x",
         "F0 C7 O0 L255 H0 x C2 L0 b"},
        {"same colour as the following text", {Make(kColor, 3), 'b'}, 1, 3, "x",
         "F0 C3 O0 L255 H0 x L0 b"},
        {"at the end after a character", {'a'}, 2, 1, "xy", "a F0 C1 O0 L255 H0 x y C0 L0"},
    };
    for (const auto& c : cases) {
        TQVEditModel m;
        StoreRaw(m, c.before);
        m.MoveCaret(c.caret);
        // The gap is moved to the caret as well, since typing stores its cells there.
        m.Buffer().MoveGap(m.Buffer().ToPhysical(c.caret));
        m.SelectedColor = c.color;
        std::u16string text;
        for (const char* p = c.typed; *p; ++p) text += char16_t(*p);
        m.InsertTyped(text);
        EXPECT_EQ(Dump(m), c.dump) << c.what;
    }
}

TEST(TQVEditModel, TypingANewFontAddsItToTheList) {
    TQVEditModel m;
    m.SelectedFont.FaceName = "Arial";
    m.SelectedOutline = 1;
    m.SelectedOutlineColor = 0x123456;
    // Arial is appended as font 1. The outline colour 0x123456 is split into L 0x3456 = 13398 and
    // H 0x12 = 18. After the text, F0, O0, L0 and H0 restore the defaults, while no C cell is
    // needed because the colour is 0 on both sides.
    m.InsertTyped(u"a");
    EXPECT_EQ(m.Fonts.Count(), 2u);
    EXPECT_EQ(Dump(m), "F1 C0 O1 L13398 H18 a F0 O0 L0 H0");
    m.InsertTyped(u"b");  // the same font is found again
    EXPECT_EQ(m.Fonts.Count(), 2u);
}

TEST(TQVEditModel, PutAttributeCellMergesOnlyFontAndColour) {
    TQVEditModel m;
    // Consecutive font cells merge, and a new font value removes the run's font cell and writes
    // the new one at the gap after the O1 cells. Outline cells pile up unmerged.
    m.PutAttributeCell(Make(kFont, 2));
    m.PutAttributeCell(Make(kFont, 2));
    m.PutAttributeCell(Make(kOutline, 1));
    m.PutAttributeCell(Make(kOutline, 1));
    EXPECT_EQ(Dump(m), "F2 O1 O1");
    m.PutAttributeCell(Make(kFont, 4));  // replaces the font cell of the run
    EXPECT_EQ(Dump(m), "O1 O1 F4");
}

TEST(TQVEditModel, CustomColourTypesThePairIndex) {
    TQVEditModel m;
    // The fore/back pair goes into TextColors. The colour cell at Cells()[1], after the F cell,
    // carries 0x8000 for the first pair rather than a palette number.
    m.SetCustomColors(0x00FF00, 0x000080);
    m.SelectedColor = TQVEditModel::kCustomColorIndex;
    m.InsertTyped(u"a");
    ASSERT_EQ(m.TextColors.Count(), 1u);
    EXPECT_EQ(m.TextColors.Items(0).ForeColor, 0x00FF00u);
    EXPECT_EQ(m.Buffer().Cells()[1], Make(kColor, 0x8000));
}

TEST(TQVEditModel, ManyCellsKeepTheirOrderAcrossGrowths) {
    TQVEditModel m;
    std::u16string big;
    // 5000 distinct characters starting at 0x4E00, so any reordering shows up.
    for (int i = 0; i < 5000; ++i) big += char16_t(0x4E00 + i);
    m.InsertTyped(big);  // more than the gap and one growth step hold
    // Capacity grows in whole 1024-cell steps and here passes four of them.
    EXPECT_GE(m.Buffer().Capacity(), 5000 + 7);
    EXPECT_GT(m.Buffer().Capacity(), 4 * 1024);
    EXPECT_EQ(m.Buffer().Capacity() % 1024, 0);
    // Insert more in the middle, in pieces, with the caret jumping about.
    m.MoveCaret(2000);
    std::u16string piece;
    for (int i = 0; i < 1500; ++i) piece += char16_t('A' + i % 26);
    // Logical 2000 lies after the five attribute cells at 1 to 5 and 1994 characters at 6 to 1999.
    // This is why 1994 characters come before the piece below.
    m.Buffer().MoveGap(m.Buffer().ToPhysical(2000));
    m.Buffer().Store(std::vector<uint32_t>(piece.begin(), piece.end()).data(), int(piece.size()));
    std::vector<uint32_t> cells = m.Buffer().Cells();
    std::vector<uint32_t> chars;
    for (uint32_t c : cells)
        if (IsCharacter(c)) chars.push_back(c);
    ASSERT_EQ(chars.size(), 6500u);
    // The first 1994 big characters (five attribute cells before them), the piece, the rest.
    size_t i = 0;
    for (; i < 1994; ++i) ASSERT_EQ(chars[i], 0x4E00u + i);
    for (size_t k = 0; k < 1500; ++k) ASSERT_EQ(chars[i + k], uint32_t('A' + k % 26));
    for (size_t k = 1994; k < 5000; ++k) ASSERT_EQ(chars[1500 + k], 0x4E00u + k);
}

TEST(TCellBuffer, PositionsRoundTrip) {
    TCellBuffer b;
    for (uint32_t c = 'a'; c < 'a' + 10; ++c) b.Store(c);
    b.MoveGap(4);  // text a b c | gap | d .. j
    ASSERT_EQ(b.GapStart(), 4);
    // From GapEnd on, every position is shifted by gap, so logical = physical - gap there; before
    // GapStart, logical equals physical. The end sentinel at Capacity()-1 maps to 11, one past j.
    const int gap = b.GapEnd() - b.GapStart();
    struct Case { int physical, logical; };
    const Case cases[] = {{1, 1}, {3, 3}, {4, 4}, {b.GapEnd(), 4}, {b.GapEnd() + 6, 10},
                          {b.Capacity() - 1, 11}};
    for (const auto& c : cases) {
        EXPECT_EQ(b.ToLogical(c.physical), c.logical) << c.physical;
        EXPECT_EQ(b.ToPhysical(c.logical), c.logical < 4 ? c.logical : c.logical + gap);
    }
    // Inside the gap counts as the gap start.
    EXPECT_EQ(b.ToLogical(b.GapStart() + 5), 4);
    EXPECT_EQ(b.ToLogical(b.GapEnd() - 1), 4);

    int pos = 4;
    // NextCell from GapStart returns the first cell after the gap and leaves pos one past it, at
    // GapEnd + 1. PrevCell from GapEnd steps back over the gap to c at 3.
    EXPECT_EQ(b.NextCell(pos), uint32_t('d'));
    EXPECT_EQ(pos, b.GapEnd() + 1);
    pos = b.GapEnd();
    EXPECT_EQ(b.PrevCell(pos), uint32_t('c'));
    EXPECT_EQ(pos, 3);
    pos = 1;
    // At either sentinel the step returns kSentinel and pos stays where it is.
    EXPECT_EQ(b.PrevCell(pos), kSentinel);
    EXPECT_EQ(pos, 1);
    pos = b.Capacity() - 1;
    EXPECT_EQ(b.NextCell(pos), kSentinel);
    EXPECT_EQ(pos, b.Capacity() - 1);
}

TEST(TQVEditModel, StepAndCountContentCells) {
    TQVEditModel m;
    // Logical positions 1..6 hold a F1 b LB C2 c, and 7 is the end. The line break counts as
    // content, while attribute cells do not. Stepping 2 from a reaches LB at 4, stepping -2 from
    // the end passes c and C2 to reach LB, and a step of 99 stops at the end.
    StoreRaw(m, {'a', Make(kFont, 1), 'b', kLineBreak, Make(kColor, 2), 'c'});
    m.MoveCaret(3);
    const auto& b = m.Buffer();
    EXPECT_EQ(b.ToLogical(m.StepContentCells(b.ToPhysical(1), 2)), 4);
    EXPECT_EQ(b.ToLogical(m.StepContentCells(b.ToPhysical(7), -2)), 4);
    EXPECT_EQ(b.ToLogical(m.StepContentCells(b.ToPhysical(1), 99)), 7);
    // Counts a, b, LB and c, positive when the first argument is the later position.
    EXPECT_EQ(m.CountContentCells(7, 1), 4);
    EXPECT_EQ(m.CountContentCells(1, 7), -4);
}

TEST(TQVEditModel, ParagraphMarkIsSetOncePerParagraph) {
    TQVEditModel m;
    StoreRaw(m, {'a', kLineBreak, 'b', 'c'});
    // The mark goes right after the break that starts the caret's paragraph, and the caret ends at
    // 6, the end of the five cells.
    m.SetParagraphCell(Make(kParagraph, 1));
    EXPECT_EQ(Dump(m), "a LB P1 b c");
    EXPECT_EQ(m.Caret(), 6);
    // A second mark in the same paragraph replaces the first rather than adding another.
    m.SetParagraphCell(Make(kParagraph, 2));
    EXPECT_EQ(Dump(m), "a LB P2 b c");
    m.MoveCaret(2);
    m.SetParagraphCell(Make(kParagraph, 3));  // the first paragraph: after the start sentinel
    EXPECT_EQ(Dump(m), "P3 a LB P2 b c");
}

TEST(TQVEditModel, SelectionTextAndDelete) {
    TQVEditModel m;
    StoreRaw(m, {'a', Make(kColor, 4), 'b', kPageBreak, 'c', Make(kColor, 0), 'd'});
    m.MoveCaret(1);
    m.SetAnchor(6);
    // Attribute cells give no text, and the page break gives CR LF.
    EXPECT_EQ(m.SelectionText(), u"ab\r\nc");
    // Deleting "b PB c" drops the colour-4 cell that governs nothing any more; the
    // restored outline colour keeps its low part (one tidy-up for both parts).
    m.MoveCaret(3);
    m.SetAnchor(6);
    m.DeleteSelection();
    EXPECT_EQ(Dump(m), "a L0 d");
    // The anchor reads 0 after the delete, as it does after Clear below.
    EXPECT_EQ(m.Anchor(), 0);
}

TEST(TQVEditModel, DeleteKeepsTheColourOfTheFollowingText) {
    TQVEditModel m;
    StoreRaw(m, {'a', Make(kColor, 4), 'b', 'c'});
    m.MoveCaret(1);
    m.SetAnchor(3);  // "a" and the colour cell
    m.DeleteSelection();
    // Deleting a together with the C4 cell keeps b and c in colour 4 by placing C4 before them.
    EXPECT_EQ(Dump(m), "C4 L0 b c");
}

TEST(TQVEditModel, ApplyColourToASelection) {
    TQVEditModel m;
    StoreRaw(m, {'a', 'b', 'c'});
    m.MoveCaret(2);
    m.SetAnchor(3);
    m.ApplyAttribute(Make(kColor, 3));
    // Selection 2..3 is just b, so C3 goes before it and C0 after it restores c's colour.
    EXPECT_EQ(Dump(m), "a C3 b C0 c");
    EXPECT_EQ(m.CountContentCells(std::max(m.Caret(), m.Anchor()), std::min(m.Caret(), m.Anchor())), 1);
    // A selection that holds a colour change ends on its last value.
    TQVEditModel n;
    StoreRaw(n, {'a', Make(kColor, 5), 'b', 'c'});
    n.MoveCaret(1);
    n.SetAnchor(4);
    n.ApplyAttribute(Make(kColor, 2));
    // C2 takes the start of the selection and the C5 change inside it moves to the selection's
    // end, so c keeps colour 5.
    EXPECT_EQ(Dump(n), "C2 a b C5 c");
}

TEST(TQVEditModel, ClearKeepsCapacityAndResetsFonts) {
    TQVEditModel m;
    m.SelectedFont.FaceName = "Arial";
    // 3000 characters grow the buffer past 1024 cells, which makes it visible that Clear keeps the
    // capacity.
    m.InsertTyped(std::u16string(3000, u'x'));
    const int capacity = m.Buffer().Capacity();
    m.SetAnchor(2);
    m.Clear();
    EXPECT_EQ(m.Buffer().Capacity(), capacity);
    EXPECT_EQ(m.Caret(), 1);
    EXPECT_EQ(m.Buffer().GapEnd(), capacity - 1);
    EXPECT_EQ(m.Anchor(), 0);
    EXPECT_EQ(m.Fonts.Count(), 1u);
    // The added Arial font is gone, and the one font left is the default.
    EXPECT_EQ(m.Fonts.Items(0).FaceName, "Times New Roman");
}

TEST(TPageProperties, RecordLayoutAndShortOrBadRecords) {
    TPageProperties p;
    platform::MemoryStream s;
    p.WriteToStream(s);
    // The record is 60 bytes, and these bytes hold default values at fixed offsets.
    ASSERT_EQ(s.Size(), 60u);
    const auto& b = s.Bytes();
    EXPECT_EQ(b[0], 100);
    EXPECT_EQ(b[32], 1);
    EXPECT_EQ(b[33], 5);
    EXPECT_EQ(b[44], 1);
    EXPECT_EQ(b[48], 32);

    TPageProperties q;
    q.Width = 7;
    q.TabWidth = 0;
    platform::MemoryStream w;
    q.WriteToStream(w);
    w.SetPosition(0);
    TPageProperties r;
    r.ReadFromStream(w);
    EXPECT_EQ(r.Width, 7);
    EXPECT_EQ(r.TabWidth, 32);  // a tab width of 0 would divide by zero

    platform::MemoryStream shortRecord(std::vector<uint8_t>{50, 0, 0, 0});
    TPageProperties t;
    // Reading with a length of 4 takes only Width, which is 50 from the bytes 50 0 0 0; the other
    // fields keep their defaults, such as Height 100.
    t.ReadFromStream(shortRecord, 4);
    EXPECT_EQ(t.Width, 50);
    EXPECT_EQ(t.Height, 100);
}

TEST(TQVEditModel, ApplySignSettingsTakesTheTypingAttributesFromTheCaret) {
    struct Case {
        const char* what;
        std::initializer_list<uint32_t> cells;  // the caret stands before the last cell
        int color;
        uint8_t outline;
        uint32_t outlineColor;
    };
    const Case cases[] = {
        {"attributes in force at the caret",
         {Make(kColor, 5), Make(kOutline, 2), Make(kOutlineColorLow, 0x3456), Make(kOutlineColorHigh, 0x12), 'a', 'b'},
         5, 2, 0x123456},
        {"no attribute cells", {'a', 'b'}, 0, 0, 0},
        {"a custom pair missing from the list falls back to colour 0",
         {Make(kColor, kCustomColor + 3), Make(kOutline, 1), 'a'}, 0, 1, 0},
    };
    for (const auto& c : cases) {
        TQVEditModel m;
        StoreRaw(m, c.cells);
        // The gap stands before the last cell, and the attributes are read there.
        m.Buffer().MoveGap(m.Buffer().ToPhysical(static_cast<int>(c.cells.size())));
        // Odd starting values show that each field is overwritten, including with 0 where no cell
        // sets it.
        m.SelectedColor = 9;
        m.SelectedOutline = 7;
        m.SelectedOutlineColor = 0xABCDEF;
        m.ApplySignSettings();
        // In the first case the outline colour's parts are joined: 0x12 high and 0x3456 low give
        // 0x123456.
        EXPECT_EQ(m.SelectedColor, c.color) << c.what;
        EXPECT_EQ(m.SelectedOutline, c.outline) << c.what;
        EXPECT_EQ(m.SelectedOutlineColor, c.outlineColor) << c.what;
    }
    // The typed colour cell is always a valid one.
    TQVEditModel m;
    // A custom pair index with no entry in TextColors governs the character that is typed after
    // it.
    StoreRaw(m, {Make(kColor, kCustomColor + 3), 'a'});
    m.Buffer().MoveGap(m.Buffer().ToPhysical(2));
    m.ApplySignSettings();
    m.InsertTyped(u"x");
    EXPECT_EQ(Dump(m).find("C65535"), std::string::npos) << Dump(m);
}
