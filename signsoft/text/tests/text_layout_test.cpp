/*
 * Checks TTextLayout against fixed glyph sizes, so every expected position, width and page count
 * can be worked out by hand. Each test builds a Fixture, which stores a short text as cells in a
 * TQVEditModel. It then calls Relayout or RelayoutChanges before reading pages, lines, line tops,
 * line lefts or placed cells, since those readers work from the last layout. Cases sit in tables
 * and are looped over, with the case text streamed into each failure message. The last test
 * compares incremental relayout after random edits with a full one.
 */
#include "signsoft/text/text_layout.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace qvcell;

namespace {

// Fixed-width fonts: font 0 is 6 by 8 pixels (ascent 7), font 1 is 10 by 16 (ascent 13).
// Turned glyphs swap advance and height. Items are 20 by 8.
class FixedGlyphs : public TGlyphSource {
public:
    // Every character of a font gets the same metrics, so a line's width is its cell count times
    // the advance; an outline adds 2 to the advance and height and 1 to the ascent and descent.
    TGlyphMetrics GlyphMetrics(char16_t, uint32_t font, uint8_t outline) override {
        const int o = outline ? 2 : 0;
        if (font == 1) return {10 + o, 0, 10 + o, 0, 16 + o, 13 + o / 2, 3 + o / 2};
        return {6 + o, 0, 6 + o, 0, 8 + o, 7 + o / 2, 1 + o / 2};
    }
    TGlyphMetrics RotatedGlyphMetrics(char16_t ch, uint32_t font, uint8_t outline) override {
        const TGlyphMetrics m = GlyphMetrics(ch, font, outline);
        // Width and height trade places, so a turned font 0 glyph measures 8 wide and 6 high, with
        // ascent 6 and no descent.
        return {m.Height, 0, m.Height, 0, m.Width, m.Width, 0};
    }
    // Pictures and fields measure 20 by 8 whatever the arguments.
    TGlyphMetrics ItemMetrics(uint32_t, uint32_t, uint8_t) override { return {20, 0, 20, 0, 8, 7, 1}; }
};

struct Fixture {
    FixedGlyphs glyphs;
    // The false argument selects upright glyphs; RotatedSignsMeasureTurnedGlyphs passes true to
    // get turned metrics.
    TEditCellMetrics metrics{glyphs, false};
    TQVEditModel model;
    // Declared after model and metrics, so both exist when the layout is built from them.
    TTextLayout layout{model, metrics};

    // Stores the text as cells: '\n' line break, '\f' page break, '\t' tab, '#' font 1,
    // '~' font 0.
    explicit Fixture(const std::string& text, int width = 60, int height = 100) {
        model.PageProperties.Width = width;
        model.PageProperties.Height = height;
        for (char ch : text) {
            switch (ch) {
                case '\n': model.Buffer().Store(kLineBreak); break;
                case '\f': model.Buffer().Store(kPageBreak); break;
                case '\t': model.Buffer().Store(kTab); break;
                case '#': model.Buffer().Store(Make(kFont, 1)); break;
                case '~': model.Buffer().Store(Make(kFont, 0)); break;
                default: model.Buffer().Store(static_cast<uint8_t>(ch));
            }
        }
        model.Buffer().MoveGap(7);  // the layout reads across the gap
    }
    // at() throws std::out_of_range for a page or line that does not exist, so a bad index fails
    // the test instead of reading past the end.
    const TQVLineInfo& Line(int page, int line) const {
        return layout.Pages().at(size_t(page)).Lines.at(size_t(line));
    }
    std::vector<int> LineStarts(int page) const {
        std::vector<int> starts;
        for (const auto& l : layout.Pages().at(size_t(page)).Lines) starts.push_back(l.Start);
        return starts;
    }
    // Takes the X of each cell PlaceLine positions; a wrap space or break that ends the line is
    // not among them.
    std::vector<int> Xs(int page, int line) const {
        std::vector<int> xs;
        for (const auto& c : layout.PlaceLine(page, line)) xs.push_back(c.X);
        return xs;
    }
};

}  // namespace

// With no text the single line ends at the sentinel; the expected height 8 and ascent 7 are those
// of font 0.
TEST(TTextLayout, EmptyMessageIsOnePageWithOneLineAsHighAsH) {
    Fixture f("");
    int changes = 0;
    // Counts notifications: one Relayout must raise OnContentChange exactly once.
    f.layout.OnContentChange = [&] { ++changes; };
    f.layout.Relayout();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(f.layout.Pages().size(), 1u);
    ASSERT_EQ(f.layout.Pages()[0].Lines.size(), 1u);
    const TQVLineInfo& l = f.Line(0, 0);
    EXPECT_EQ(l.Flags, lfSentinel | lfParagraphStart);
    EXPECT_EQ(l.Height, 8);
    EXPECT_EQ(l.Ascent, 7);
    EXPECT_EQ(l.LastCell, kSentinel);
}

TEST(TTextLayout, Wrapping) {
    struct Case {
        const char* what;
        const char* text;
        bool wrap;
        int width;
        std::vector<int> starts;   // line starts on page 0
        std::vector<int> widths;
        std::vector<int> overflow;  // lines with lfOverflow
    };
    // Worked case: in "aaa bbb ccc" at width 60 the second space ends the first line at 42 = 7 ×
    // 6, because the space is counted but not measured, and "ccc" starts at 9. Starts are logical
    // positions, and the first text cell is 1.
    const Case cases[] = {
        {"at the last space", "aaa bbb ccc", true, 60, {1, 9}, {42, 18}, {}},
        {"a long word is broken where it overflows", "aaaaaaaaaaaaa", true, 60, {1, 11}, {60, 18}, {0}},
        {"without word wrap at the overflowing cell", "aaa bbb ccc", false, 60, {1, 11}, {60, 6}, {0}},
        {"a first cell wider than the line is placed alone", "ab", true, 4, {1, 2}, {6, 6}, {0}},
        {"before a tab: the tab starts the next line", "aaaaaaa\tbb", true, 60, {1, 8}, {42, 44}, {}},
        {"a tab that opens the line does not end it empty", "\taaaaaaaaaa", true, 60, {1, 6}, {56, 36}, {0}},
        {"line breaks", "ab\n\ncd", true, 60, {1, 4, 5}, {12, 0, 12}, {}},
    };
    // In the tab case the tab at 42 advances only 18, to the line end, instead of 22 to the stop
    // at 64. The b after it does not fit, so the line ends before the tab at width 42, and the tab
    // opens the next line at 32, giving 44 with "bb".
    for (const auto& c : cases) {
        Fixture f(c.text, c.width);
        f.model.PageProperties.WordWrap = c.wrap;
        f.layout.Relayout();
        EXPECT_EQ(f.LineStarts(0), c.starts) << c.what;
        std::vector<int> widths, overflow;
        for (size_t i = 0; i < f.layout.Pages()[0].Lines.size(); ++i) {
            widths.push_back(f.Line(0, int(i)).Width);
            if (f.Line(0, int(i)).Flags & lfOverflow) overflow.push_back(int(i));
        }
        EXPECT_EQ(widths, c.widths) << c.what;
        EXPECT_EQ(overflow, c.overflow) << c.what;
    }
}

// A line wrapped at a space has eight content cells counting that space, but only seven are
// placed, and both spaces count as wrap points.
TEST(TTextLayout, WrapAtSpaceKeepsTheSpaceAsLastCell) {
    Fixture f("aaa bbb ccc");
    f.layout.Relayout();
    const TQVLineInfo& l = f.Line(0, 0);
    EXPECT_EQ(l.LastCell, uint32_t(' '));
    EXPECT_EQ(l.ContentCells, 8);
    EXPECT_EQ(l.WrapPoints, 2);
    EXPECT_EQ(f.layout.PlaceLine(0, 0).size(), 7u);  // the ending space is not positioned
}

// At height 16 the page ends once the remaining height reaches 0; at 20 the 4 left is too little
// for the 8-high end line; at 24 exactly 8 is left and it fits.
TEST(TTextLayout, FullPages) {
    struct Case { const char* what; const char* text; int height; size_t pages; };
    const Case cases[] = {
        {"exactly full: the remaining height runs out", "ab\ncd\n", 16, 2},
        {"full: the end line does not fit", "ab\ncd\n", 20, 2},
        {"filled without a closing break", "ab\ncd", 16, 1},
        {"room for the end line", "ab\ncd\n", 24, 1},
        {"page break", "ab\fcd", 100, 2},
    };
    for (const auto& c : cases) {
        Fixture f(c.text, 60, c.height);
        f.layout.Relayout();
        ASSERT_EQ(f.layout.Pages().size(), c.pages) << c.what;
        const TQVPageInfo& last = f.layout.Pages().back();
        EXPECT_TRUE(last.Flags() & lfEndReached) << c.what;
        EXPECT_EQ(last.Lines.back().Height, 8) << c.what;
    }
    // Re-runs the first case to check where the added page starts: at the end position, as a new
    // paragraph.
    Fixture f("ab\ncd\n", 60, 16);
    f.layout.Relayout();
    EXPECT_EQ(f.layout.Pages()[1].Start, f.model.EndPosition());
    EXPECT_TRUE(f.layout.Pages()[1].StartsParagraph);
}

// At height 24 with no line spacing a page takes three 8-high lines, and each text line wraps into
// "word word " and "word".
TEST(TTextLayout, ManyPagesFollowEachOther) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "word word word\n";
    Fixture f(text, 60, 24);  // three lines a page
    f.layout.Relayout();
    ASSERT_EQ(f.layout.Pages().size(), 67u);  // 200 lines, then the end line on its own page
    // Pages must move forward: each starts after the start of the previous page's last line.
    for (size_t i = 1; i < f.layout.Pages().size(); ++i) {
        const auto& prev = f.layout.Pages()[i - 1].Lines.back();
        EXPECT_GT(f.layout.Pages()[i].Start, prev.Start);
    }
}

TEST(TTextLayout, ScatterAndAutoUseExactlyTheSpareSpace) {
    {
        Fixture f("abcd", 61);
        f.model.PageProperties.HorzAlignment = TPageProperties::haScatter;
        f.model.PageProperties.CharSpacing = 1;
        f.layout.Relayout();
        const auto cells = f.layout.PlaceLine(0, 0);
        ASSERT_EQ(cells.size(), 4u);
        EXPECT_EQ(cells.back().X + cells.back().Metrics.Width, 61);
        // Worked: width 24 plus three spacings leaves 61 − 27 = 34 spare, split 11, 11 and 12 over
        // the three gaps, so the cells land at 0, 18, 36 and 55 and the last ends at 61.
        EXPECT_EQ(f.Xs(0, 0), (std::vector<int>{0, 6 + 1 + 11, 36, 55}));
    }
    {
        Fixture f("a", 60);
        f.model.PageProperties.HorzAlignment = TPageProperties::haScatter;
        f.layout.Relayout();
        EXPECT_EQ(f.Xs(0, 0), std::vector<int>{27});  // one character is centred
    }
    {
        Fixture f("aa bb cc dddddddd", 60);
        f.model.PageProperties.HorzAlignment = TPageProperties::haAuto;
        f.layout.Relayout();
        ASSERT_EQ(f.Line(0, 0).WrapPoints, 3);
        const auto cells = f.layout.PlaceLine(0, 0);
        EXPECT_EQ(cells.back().X + cells.back().Metrics.Width, 60);
        // Wrapped at the third space, the line is 48 wide with 12 spare; haAuto gives each of the
        // two spaces inside it 12 / (3 − 1) = 6 extra, which moves b to 24 and c to 48.
        EXPECT_EQ(f.Xs(0, 0), (std::vector<int>{0, 6, 12, 24, 30, 36, 48, 54}));
        EXPECT_EQ(f.Xs(0, 1), (std::vector<int>{0, 6, 12, 18, 24, 30, 36, 42}));  // the last line is not widened
    }
}

TEST(TTextLayout, AlignmentIndentsAndOffsets) {
    Fixture f("abcd", 60);
    TPageProperties& p = f.model.PageProperties;
    // Available width is 60 − 4 − 6 = 50 for the 24-wide text: left is 4 + 1, right is 60 − 6 − 24
    // + 1, and centre adds (50 − 24) / 2 = 13.
    p.LeftMargin = 4, p.RightMargin = 6, p.OffsetX = 1;
    struct Case { uint8_t align; int left; };
    for (const Case c : {Case{TPageProperties::haLeft, 5}, Case{TPageProperties::haRight, 31},
                         Case{TPageProperties::haCenter, 4 + 13 + 1}}) {
        p.HorzAlignment = c.align;
        f.layout.Relayout();
        EXPECT_EQ(f.layout.LineLeft(0, 0), c.left) << int(c.align);
    }
    // Indents: the first line of a paragraph and the wrapped lines after it.
    Fixture g("aaaa bbbb cccc", 60);
    // FirstIndent applies to the paragraph's first line and Indent to the lines wrapped after it;
    // both count into the line width, hence 12 + 24 and 30 + 24.
    g.model.ParaFormats.Items(0).FirstIndent = 12;
    g.model.ParaFormats.Items(0).Indent = 30;
    g.layout.Relayout();
    ASSERT_EQ(g.layout.Pages()[0].Lines.size(), 3u);
    EXPECT_EQ(g.layout.LineLeft(0, 0), 12);
    EXPECT_EQ(g.layout.LineLeft(0, 1), 30);
    EXPECT_EQ(g.Line(0, 0).Width, 12 + 24);
    EXPECT_EQ(g.Line(0, 1).Width, 30 + 24);
}

TEST(TTextLayout, VerticalPlacement) {
    Fixture f("a\nb", 60, 40);
    TPageProperties& p = f.model.PageProperties;
    p.LineSpacing = 2;
    struct Case { uint8_t align; std::vector<int> tops; };
    // Two 8-high lines with spacing 2 make the text 20 high on a 40-high page: middle starts at
    // (40 − 20) / 2 = 10 and bottom at 40 − 20.
    const Case cases[] = {
        {TPageProperties::vaTop, {0, 10}},
        {TPageProperties::vaMiddle, {10, 20}},  // text height 20
        {TPageProperties::vaBottom, {20, 30}},
        {9, {0, 10}},  // any other value reads as top
    };
    for (const auto& c : cases) {
        p.VertAlignment = c.align;
        f.layout.Relayout();
        EXPECT_EQ(f.layout.LineTops(0), c.tops) << int(c.align);
    }
    // Auto spreads the spare height of a full page exactly.
    Fixture g("a\nb\nc\nd\n", 60, 37);
    // At height 37 the four lines leave 5, too little for the 8-high end line, so the page is full
    // and auto alignment puts its spare height into the gaps between lines.
    g.model.PageProperties.VertAlignment = TPageProperties::vaAuto;
    g.layout.Relayout();
    ASSERT_EQ(g.layout.Pages().size(), 2u);
    const auto tops = g.layout.LineTops(0);
    const auto& lines = g.layout.Pages()[0].Lines;
    ASSERT_EQ(lines.size(), 5u);  // four lines and the end line that did not fit
    EXPECT_EQ(tops.back() + lines.back().Height, 37);
}

TEST(TTextLayout, TabStops) {
    for (int tabWidth : {32, 0}) {  // a tab width of 0 gives the default
        Fixture f("a\tb\tc", 100);
        f.model.PageProperties.TabWidth = tabWidth;
        f.layout.Relayout();
        // From x = 6 the tab runs to the stop at 32, and from 38 to the stop at 64.
        EXPECT_EQ(f.Xs(0, 0), (std::vector<int>{0, 6, 32, 38, 64}));
    }
    Fixture f("aaaaaaaaa\tb", 60);  // the tab goes no further than the line end
    f.model.PageProperties.WordWrap = 0;
    f.layout.Relayout();
    // Nine a's reach 54; the tab's next stop is 64, but its advance is cut to 6, and the b after
    // it overflows.
    EXPECT_EQ(f.Line(0, 0).Width, 60);
}

TEST(TTextLayout, FontsSetTheLineHeight) {
    Fixture f("ab#cd~e\nf", 100);
    f.layout.Relayout();
    // # switches c and d to font 1 and ~ switches e back to font 0; the tallest cell sets the line
    // height.
    EXPECT_EQ(f.Line(0, 0).Height, 16);
    EXPECT_EQ(f.Line(0, 0).Width, 6 + 6 + 10 + 10 + 6);
    EXPECT_EQ(f.Line(0, 1).Height, 8);
    EXPECT_EQ(f.layout.GetMaxLineHeight().Height, 16);
    EXPECT_EQ(f.layout.GetMaxLineHeight().Ascent, 13);
}

TEST(TTextLayout, RotatedSignsMeasureTurnedGlyphs) {
    Fixture f("abc", 100);
    TEditCellMetrics turned(f.glyphs, true);
    // A second layout over the same model measures turned metrics: three glyphs 8 wide and 6 high.
    TTextLayout layout(f.model, turned);
    layout.Relayout();
    const auto& l = layout.Pages()[0].Lines[0];
    EXPECT_EQ(l.Width, 3 * 8);
    EXPECT_EQ(l.Height, 6);
}

TEST(TTextLayout, PageSizesAndScrolling) {
    Fixture f("abc\fde", 60, 50);
    f.layout.Relayout();
    // A page is as wide as its widest line plus CharSpacing plus 1, with a full page width more
    // after a page break and half a page width after a line break; pages out of range read the
    // page size or the scroll size.
    ASSERT_EQ(f.layout.GetPageCount(), 2);
    EXPECT_EQ(f.layout.GetPageWidth(0), 60 + 18 + 1);  // ended by a page break
    EXPECT_EQ(f.layout.GetPageWidth(1), 12 + 1);
    EXPECT_EQ(f.layout.GetPageHeight(0), 9);
    EXPECT_EQ(f.layout.GetPageWidth(5), 60);
    EXPECT_EQ(f.layout.GetPageHeight(-1), 50);

    Fixture s("aaaa bbbb cccc\nd", 30, 50);
    // Horizontal scrolling: SetScrollWidth and SetScrolling each lay out again. Turning scrolling
    // on sets the page properties checked below, puts each line on a page of its own, and adds one
    // page of the scroll width at the end.
    s.layout.ScrollDirection = 0;
    s.layout.SetScrollWidth(500);
    s.layout.SetScrolling(true);
    EXPECT_FALSE(s.model.PageProperties.IsWordWrap());
    EXPECT_EQ(s.model.PageProperties.VertAlignment, TPageProperties::vaMiddle);
    for (const auto& page : s.layout.Pages()) EXPECT_EQ(page.Lines.size(), 1u);
    EXPECT_EQ(s.layout.GetPageCount(), int(s.layout.Pages().size()) + 1);
    EXPECT_EQ(s.layout.GetPageWidth(s.layout.GetPageCount() - 1), 500);
    EXPECT_EQ(s.layout.GetPageWidth(1), 30 + 1);       // "bbbb " ended by overflow
    EXPECT_EQ(s.layout.GetPageWidth(2), 15 + 24 + 1);  // "cccc" and a line break: half the page width more
}

TEST(TTextLayout, RelayoutAfterEditsMatchesAFullLayout) {
    // Random typing, deleting and attribute changes on a many-page message; after each the
    // partial relayout must equal a fresh full one.
    std::string text;
    for (int i = 0; i < 60; ++i) text += i % 7 == 3 ? "a #tall~ word\n" : "some words to wrap here ";
    Fixture f(text, 80, 40);
    f.model.ParaFormats.NewItem().FirstIndent = 9;
    f.layout.Relayout();
    TTextLayout fresh(f.model, f.metrics);
    // A fixed seed keeps the edit sequence the same on every run.
    uint32_t seed = 12345;
    // Linear congruential step; the low 8 bits are dropped before taking the remainder.
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    int partial = 0, full = 0;
    // Each step moves the caret, makes one kind of edit chosen at random, then lays out both
    // incrementally and from scratch.
    for (int step = 0; step < 300; ++step) {
        const int end = f.model.EndPosition();
        f.model.MoveCaret(1 + rnd(end));
        switch (rnd(6)) {
            case 0: f.model.InsertTyped(u"x"); break;
            case 1: f.model.InsertTyped(u"longer words "); break;
            case 2: f.model.InsertContentCell(rnd(2) ? kLineBreak : kPageBreak); break;
            case 3: f.model.SetParagraphCell(Make(kParagraph, uint32_t(rnd(2)))); break;
            case 4:
                // The anchor is clamped to the end position, so the selection never runs past the
                // text.
                f.model.SetAnchor(std::min(f.model.EndPosition(), f.model.Caret() + 1 + rnd(30)));
                f.model.DeleteSelection();
                break;
            case 5:
                f.model.SetAnchor(std::min(f.model.EndPosition(), f.model.Caret() + 1 + rnd(30)));
                f.model.ApplyAttribute(Make(kFont, uint32_t(rnd(2))));
                f.model.SetAnchor(0);
                break;
        }
        f.layout.RelayoutChanges();
        fresh.Relayout();
        ASSERT_TRUE(f.layout.Pages() == fresh.Pages()) << "step " << step;
        // PagesLaidOut counts only the pages measured in the last call, not the pages taken over
        // from the old layout.
        partial += f.layout.PagesLaidOut();
        full += fresh.PagesLaidOut();
    }
    // Checks the work saved: a full layout averages over 20 pages, and partial relayouts lay out
    // under a quarter as many pages in total.
    EXPECT_GT(full, 20 * 300);
    EXPECT_LT(partial * 4, full);
}
