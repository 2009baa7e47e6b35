/*
 * Breaks a message's cell buffer into pages of measured lines, and later positions the cells of a
 * line for drawing. MeasureLine walks cells from a Cursor holding position, attributes, paragraph
 * format and paragraph start, applying attribute tags as it goes. It stops at a break, a usable
 * wrap point, an overflowing cell or a cell too tall for the page, and leaves the cursor at the
 * next line's start. LayoutPage chains lines into a page and LayOutFrom chains pages;
 * RelayoutChanges keeps pages before an edit, reuses cached lines and old pages after it with
 * shifted positions, and lays out only the rest.
 */
#include "signsoft/text/text_layout.h"

#include <algorithm>

using namespace qvcell;

namespace {
// Its metrics decide whether a line can start on the page and give the height of empty lines.
constexpr uint32_t kLetterH = 'H';

// Clamps a negative value to 0; it keeps a tab's room to the line end from going negative.
int32_t Floor0(int32_t v) { return v < 0 ? 0 : v; }
}  // namespace

// An index past the format list gives a default-built format instead of failing.
TQVParaFormat TTextLayout::ParaFormat(uint32_t index) const {
    if (index < model_.ParaFormats.Count()) return model_.ParaFormats.Items(index);
    return {};
}

// The first line of a paragraph uses FirstIndent; each line wrapped after it uses Indent.
int32_t TTextLayout::Indent(const TQVLineInfo& line) const {
    const TQVParaFormat f = ParaFormat(line.ParaFormat);
    return (line.Flags & lfParagraphStart) ? f.FirstIndent : f.Indent;
}

// The width between the margins; a value of 0 or less leaves lines unlimited in width, as the
// available > 0 tests below show.
int32_t TTextLayout::AvailableWidth() const {
    const TPageProperties& p = model_.PageProperties;
    return p.Width - p.LeftMargin - p.RightMargin;
}

// Advances to the next multiple of tabWidth, or a full tabWidth when width is already on one: from
// 38 with 32 the tab takes 26 to reach 64. The double modulo keeps the step positive for a
// negative width; tabWidth must be non-zero.
int32_t TTextLayout::TabAdvance(int32_t width, int32_t tabWidth, int32_t available) {
    int32_t advance = tabWidth - (((width % tabWidth) + tabWidth) % tabWidth);
    // With a width limit the tab stops at the line end: from 54 on a 60-wide line it takes 6, not
    // 10.
    if (available > 0) advance = std::min(advance, Floor0(available - width));
    return advance;
}

// ---- measuring a line

void TTextLayout::MeasureLine(Cursor& cursor, int32_t remainingHeight, TQVLineInfo& line) {
    // Fills line with the measurements taken from cursor and moves cursor to where the next line
    // starts. remainingHeight is the page height still free, and a value of 0 or less lifts the
    // vertical limit.
    const TCellBuffer& buffer = model_.Buffer();
    const TPageProperties& props = model_.PageProperties;
    const int32_t available = AvailableWidth();
    const int32_t spacing = props.CharSpacing;
    const int32_t lineSpacing = props.LineSpacing;
    const int32_t tabWidth = props.EffectiveTabWidth();
    const bool wordWrap = props.IsWordWrap();

    // Clears the output so nothing is left from an earlier line; the attributes recorded are those
    // in force at the line start.
    line = TQVLineInfo{};
    line.Start = cursor.Pos;
    line.Font = cursor.Attr.Font;
    line.Color = cursor.Attr.Color;
    line.Outline = cursor.Attr.Outline;
    line.OutlineColor = cursor.Attr.OutlineColor;
    line.Flags = cursor.ParagraphStart ? lfParagraphStart : 0;

    // The paragraph format comes from the marks in the run at the line start.
    bool atEnd = false;
    {
        // A new paragraph starts from format 0, and any other line carries the previous format on.
        // Paragraph tags before the first content cell override it, the last one winning; reaching
        // the sentinel first marks the line as at the text end.
        uint32_t format = cursor.ParagraphStart ? 0 : cursor.ParaFormat;
        int p = buffer.ToPhysical(cursor.Pos);
        for (;;) {
            const uint32_t c = buffer.NextCell(p);
            if (c == kSentinel) {
                atEnd = true;
                break;
            }
            if (IsContent(c)) break;
            if (Kind(c) == kParagraph) format = Value(c);
        }
        // Written back to the cursor so the next line continues with this format.
        line.ParaFormat = cursor.ParaFormat = format;
    }

    // Committed cells (up to the last wrap point) and the pending word after them.
    struct Run {
        // Cells, width, ascent and descent add up per run; last is the run's final cell and lastC
        // its right bearing, which is taken off the width when the run ends the line.
        int32_t cells = 0, width = 0, ascent = 0, descent = 0, lastC = 0;
        uint32_t last = kNoCell;
    };
    Run committed, pending;
    // The indent counts into the line width, so it also uses up the available width.
    committed.width = Indent(line);
    struct Wrap {
        bool valid = false, isSpace = false;
        int32_t next = 0;  // where the next line starts
        TCellAttributes attr;
        TGlyphMetrics space;
    } wrap;

    // Moves the pending word into the committed cells; it runs at each wrap point and break, so
    // committed ends where the line may end.
    auto commit = [&] {
        if (pending.cells == 0) return;
        committed.cells += pending.cells;
        committed.width += pending.width;
        committed.ascent = std::max(committed.ascent, pending.ascent);
        committed.descent = std::max(committed.descent, pending.descent);
        committed.last = pending.last;
        committed.lastC = pending.lastC;
        pending = Run{};
    };
    auto height = [&] {
        return std::max(committed.ascent, pending.ascent) + std::max(committed.descent, pending.descent);
    };
    // Step 4: does a cell of these metrics fit vertically?
    auto fitsVertically = [&](const TGlyphMetrics& m) {
        const int32_t now = height();
        const int32_t taller = std::max({committed.ascent, pending.ascent, m.Ascent}) +
                               std::max({committed.descent, pending.descent, m.Descent});
        // A cell that grows the line by at most 1 pixel fits, such as 8 high over a 7-high line.
        // Otherwise the new height is kept in FitHeight, which TakeCachedLine reuses for the same
        // test.
        if (taller < now + 2) return true;
        line.FitHeight = std::max(line.FitHeight, taller);
        // The line must fit the remaining height with the line spacing, with one pixel of slack:
        // with 5 left and spacing 0, an 8-high line fails as 5 < 7, while 7 left passes.
        return !(remainingHeight > 0 && remainingHeight < taller + lineSpacing - 1);
    };

    TCellAttributes attr = cursor.Attr;
    Cursor next = cursor;
    // Copies a run's totals into the line, drops the trailing right bearing from the width, and
    // keeps the first last cell set.
    auto finish = [&](const Run& run) {
        line.ContentCells += run.cells;
        line.Width = run.width - run.lastC;
        line.Ascent = std::max(line.Ascent, run.ascent);
        line.Descent = std::max(line.Descent, run.descent);
        line.Height = line.Ascent + line.Descent;
        if (run.last != kNoCell && line.LastCell == kNoCell) line.LastCell = run.last;
    };

    // Step 2: the letter "H" in the font at the line start must fit.
    if (!fitsVertically(Metrics(kLetterH, attr))) {
        // Even the letter H does not fit, so the line takes no cells and the page ends. It ends at
        // the text end if only tags were left before the sentinel, and as an overflow otherwise.
        line.Flags |= lfPageFull | (atEnd ? (lfEndReached | lfEndOfText) : lfOverflow);
        finish(committed);
        // The cursor position is unchanged, so the next page starts with this same line.
        next.ParagraphStart = cursor.ParagraphStart;
        cursor = next;
        return;
    }

    int p = buffer.ToPhysical(cursor.Pos);
    for (;;) {
        // The logical position of the cell about to be read; at the gap start that cell lies after
        // the gap, so the gap end is converted instead.
        const int32_t cellPos = buffer.ToLogical(p == buffer.GapStart() ? buffer.GapEnd() : p);
        const uint32_t c = buffer.NextCell(p);
        // The position just past the cell, where a following line would start.
        const int32_t afterPos = buffer.ToLogical(p);
        // Attribute tags change the current attributes without taking width, and other tags such
        // as paragraph marks are skipped.
        if (!IsContent(c) && c != kSentinel) {
            switch (Kind(c)) {
                case kFont: attr.Font = Value(c); break;
                case kColor: attr.Color = Value(c); break;
                case kOutline: attr.Outline = static_cast<uint8_t>(Value(c)); break;
                // The outline colour is 24 bits set by two tags: low sets bits 0-15 and high sets
                // bits 16-23, each keeping the other part.
                case kOutlineColorLow: attr.OutlineColor = (attr.OutlineColor & 0xFF0000) | Value(c); break;
                case kOutlineColorHigh:
                    attr.OutlineColor = (attr.OutlineColor & 0xFFFF) | ((Value(c) & 0xFF) << 16);
                    break;
                default: break;
            }
            continue;
        }
        if (IsBreak(c)) {
            commit();
            // A sentinel, page break or line break ends the line with every cell taken; the break
            // itself counts as one content cell.
            line.Flags |= c == kSentinel ? lfSentinel : c == kPageBreak ? (lfLineBreak | lfPageBreak) : lfLineBreak;
            line.LastCell = c;
            line.ContentCells = 1;
            finish(committed);
            // After a break the next line starts past it; at the sentinel the cursor stays on it.
            next.Pos = c == kSentinel ? cellPos : afterPos;
            next.Attr = attr;
            break;
        }

        const TGlyphMetrics m = Metrics(c, attr);
        // Spaces and tabs are wrap points only with word wrap on; the cells before them are
        // committed, so the line may end here.
        if (wordWrap && IsWrapPoint(c)) {
            commit();
            line.WrapPoints++;
            wrap.valid = true;
            wrap.isSpace = c != kTab;
            // A space that wraps stays at the end of this line, so the next line starts after it;
            // a tab moves to the next line, so that line starts at the tab.
            wrap.next = wrap.isSpace ? afterPos : cellPos;
            wrap.attr = attr;
            wrap.space = m;
        }
        const int32_t sofar = committed.width + pending.width;
        const bool first = committed.cells + pending.cells == 0;
        // The first cell of a line drops its left bearing A, so its ink starts at the line's left
        // edge; PlaceLine moves its X back by the same A.
        int32_t advance = c == kTab ? TabAdvance(sofar, tabWidth, available) : m.Width - (first ? m.A : 0);
        const int32_t rightBearing = c == kTab ? 0 : m.C;

        // A cell too tall for the rest of the page ends the page here, and the cell goes to the
        // next page.
        if (!fitsVertically(m)) {
            line.Flags |= lfPageFull;
            commit();
            // Counted as an overflow unless the line had a wrap point with word wrap on.
            if (!wrap.valid || !wordWrap) line.Flags |= lfOverflow;
            finish(committed);
            next.Pos = cellPos;
            next.Attr = attr;
            break;
        }
        // The width needed with this cell: one CharSpacing for each cell before it, plus the
        // advance, less this cell's right bearing. The tenth 6-wide cell with spacing 0 needs 54 +
        // 6 = 60 and still fits a 60-wide line.
        const int32_t need = (committed.cells + pending.cells) * spacing + sofar + advance - rightBearing;
        if (available > 0 && need > available) {
            // A tab that opens the line leaves nothing to end the line at.
            const bool wrapUsable = wrap.valid && (wrap.isSpace || committed.cells > 0);
            // Ends at the last wrap point and drops the pending word, which starts the next line.
            if (wordWrap && wrapUsable) {
                if (wrap.isSpace) {
                    // The space stays the line's last cell without adding to its width.
                    finish(committed);
                    // The space counts as a cell but adds nothing to the width; its height still
                    // counts.
                    line.ContentCells += 1;
                    line.LastCell = ' ';
                    line.Ascent = std::max(line.Ascent, wrap.space.Ascent);
                    line.Descent = std::max(line.Descent, wrap.space.Descent);
                    line.Height = line.Ascent + line.Descent;
                } else {
                    line.WrapPoints--;  // the tab starts the next line
                    finish(committed);
                }
                next.Pos = wrap.next;
                next.Attr = wrap.attr;
                break;
            }
            // Without a usable wrap point the line ends before this cell and is marked as
            // overflowing.
            if (!first) {
                commit();
                line.Flags |= lfOverflow;
                finish(committed);
                next.Pos = cellPos;
                next.Attr = attr;
                break;
            }
            // The first cell of a line is placed alone and takes the whole width.
            advance = std::max(advance, available - committed.width);
        }
        // The cell joins the pending word, and its right bearing is kept in case it ends the line.
        pending.cells++;
        pending.width += advance;
        pending.ascent = std::max(pending.ascent, m.Ascent);
        pending.descent = std::max(pending.descent, m.Descent);
        pending.last = c;
        pending.lastC = rightBearing;
    }
    // The next line inherits the paragraph format found at this line's start; LayoutPage resets it
    // after a break.
    next.ParaFormat = cursor.ParaFormat;
    cursor = next;
}

// ---- pages

void TTextLayout::LayoutPage(Cursor& cursor, TQVPageInfo& page) {
    // Lays out one page from cursor into page and leaves cursor where the next page starts. Lines
    // come from the cache when TakeCachedLine accepts them and are measured otherwise.
    const TPageProperties& props = model_.PageProperties;
    page = TQVPageInfo{};
    page.Start = cursor.Pos;
    page.Font = cursor.Attr.Font;
    page.Color = cursor.Attr.Color;
    page.Outline = cursor.Attr.Outline;
    page.OutlineColor = cursor.Attr.OutlineColor;
    page.ParaFormat = cursor.ParaFormat;
    page.StartsParagraph = cursor.ParagraphStart;

    // The height between the top and bottom margins, counted down as lines are added.
    const int32_t innerHeight = props.Height - props.TopMargin - props.BottomMargin;
    int32_t remaining = 0;  // the first line is not limited in height
    page.Lines.reserve(8);
    Cursor lastStart;
    for (;;) {
        // The state before this line, used to rewind if the page's last line is dropped below.
        lastStart = cursor;
        TQVLineInfo line;
        if (!TakeCachedLine(cursor, remaining, line)) {
            ++linesMeasured_;
            MeasureLine(cursor, remaining, line);
            // An empty line ended by a line or page break takes the height of H, so it still takes
            // up space.
            if (line.Height == 0 && (line.Flags & (lfLineBreak | lfPageBreak))) {
                const TGlyphMetrics h = Metrics(kLetterH, cursor.Attr);
                line.Height = h.Height;
                line.Ascent = h.Ascent;
                line.Descent = h.Descent;
            }
            // After a break the next line opens a paragraph with format 0, as CacheLines also
            // assumes for cached neighbours.
            if (line.Flags & (lfLineBreak | lfPageBreak)) {
                cursor.ParagraphStart = true;
                cursor.ParaFormat = 0;
            } else {
                cursor.ParagraphStart = false;
            }
        }
        // Each line uses up its height plus the line spacing, and from the second line on
        // MeasureLine sees the real height left. With 8-high lines on a 24-high page that gives
        // 16, 8, then 0, and the page ends.
        remaining = page.Lines.empty() ? innerHeight - line.Height - props.LineSpacing
                                       : remaining - line.Height - props.LineSpacing;
        page.Lines.push_back(line);
        // The page ends on a page break, a full page, the text end or no height left; horizontal
        // scrolling puts each line on a page of its own.
        if ((line.Flags & (lfPageBreak | lfPageFull | lfEndReached)) || remaining <= 0 ||
            (scrolling_ && ScrollDirection == 0))
            break;
    }
    const size_t n = page.Lines.size();
    // A width-0 line after an overflowing line is taken off and the cursor rewound, so that line
    // opens the next page instead.
    if (n > 1 && page.Lines[n - 1].Width == 0 && (page.Lines[n - 2].Flags & lfOverflow)) {
        page.Lines.pop_back();
        cursor = lastStart;
    }
}

void TTextLayout::Relayout() {
    // Discards the recorded changes so the next RelayoutChanges sees only edits made after this
    // full layout.
    model_.Buffer().TakeChanges();
    pages_.clear();
    LayOutFrom(Cursor{}, nullptr, 0, 0, 0);
}

void TTextLayout::RelayoutChanges() {
    const TCellBuffer::Changes changes = model_.Buffer().TakeChanges();
    // Without changes the pages stand and only the listener is told.
    if (!pages_.empty() && !changes.any) {
        if (OnContentChange) OnContentChange();
        return;
    }
    // With no earlier layout, or a change at the first position, no page can be kept.
    if (pages_.empty() || changes.ChangedFrom <= 1) {
        pages_.clear();
        LayOutFrom(Cursor{}, nullptr, 0, 0, 0);
        return;
    }
    // Pages before the one holding the first change looked at no changed cell, except the
    // page just before it, which may have tried a line that runs into it.
    size_t k = 0;
    // k becomes the last page starting before the first change: with pages at 1, 40 and 80 and a
    // change at 50, k is 1, and the step back makes it 0.
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].Start < changes.ChangedFrom) k = i;
    k = k > 0 ? k - 1 : 0;
    TQVTextInfo old = std::move(pages_);
    // Pages before k are kept; old still holds the later pages for the cache and the takeover.
    pages_.assign(std::make_move_iterator(old.begin()), std::make_move_iterator(old.begin() + static_cast<std::ptrdiff_t>(k)));
    const TQVPageInfo& from = old[k];
    // Layout resumes with the attributes and paragraph state recorded at page k's start.
    Cursor cursor{from.Start, {from.Font, from.Color, from.Outline, from.OutlineColor}, from.ParaFormat,
                  from.StartsParagraph};
    // Old positions after the change shift by the change in length, for example by +5 after typing
    // five cells.
    cacheDelta_ = model_.Buffer().Length() - laidLength_;
    // The first old position in the unchanged tail: with an old length of 100 and 30 unchanged
    // cells at the end, positions from 71 on can be reused.
    cacheFrom_ = laidLength_ + 1 - changes.UnchangedSuffix;
    CacheLines(old, k);
    // Old pages from k + 1 on may be taken over once a new page starts in the same state.
    LayOutFrom(cursor, &old, k + 1, cacheDelta_, cacheFrom_);
    // The cache holds old positions and serves only this call.
    cache_.clear();
}

void TTextLayout::CacheLines(const TQVTextInfo& old, size_t fromPage) {
    cache_.clear();
    cacheIndex_ = 0;
    size_t lines = 0;
    for (size_t pi = fromPage; pi < old.size(); ++pi) lines += old[pi].Lines.size();
    cache_.reserve(lines);
    // A page's recorded start state, used as the cursor before its first line.
    auto pageState = [](const TQVPageInfo& p) {
        return Cursor{p.Start, {p.Font, p.Color, p.Outline, p.OutlineColor}, p.ParaFormat, p.StartsParagraph};
    };
    for (size_t pi = fromPage; pi < old.size(); ++pi) {
        const auto& lines = old[pi].Lines;
        Cursor before = pageState(old[pi]);
        for (size_t li = 0; li < lines.size(); ++li) {
            const TQVLineInfo& line = lines[li];
            Cursor after;
            // The state after a line is read from the next line, or from the next page's start for
            // a page's last line; the last line of the last page has no known successor and is not
            // cached.
            if (li + 1 < lines.size()) {
                const TQVLineInfo& n = lines[li + 1];
                after.Pos = n.Start;
                after.Attr = {n.Font, n.Color, n.Outline, n.OutlineColor};
                after.ParagraphStart = n.Flags & lfParagraphStart;
                // Follows LayoutPage: a paragraph start resets the format to 0, and any other line
                // carries it on.
                after.ParaFormat = after.ParagraphStart ? 0 : line.ParaFormat;
            } else if (pi + 1 < old.size()) {
                after = pageState(old[pi + 1]);
            } else {
                break;
            }
            // Only lines starting in the unchanged tail are cached, and none that ended a full
            // page, since those depended on the height left.
            if (line.Start >= cacheFrom_ && !(line.Flags & lfPageFull)) cache_.push_back({before, after, line});
            before = after;
        }
    }
}

bool TTextLayout::TakeCachedLine(Cursor& cursor, int32_t remainingHeight, TQVLineInfo& line) {
    while (cacheIndex_ < cache_.size() && cache_[cacheIndex_].before.Pos + cacheDelta_ < cursor.Pos) ++cacheIndex_;
    if (cacheIndex_ >= cache_.size()) return false;
    const CachedLine& e = cache_[cacheIndex_];
    // An entry is used only if it starts at the cursor with the same attributes and paragraph
    // start; the format matters only inside a paragraph.
    if (e.before.Pos + cacheDelta_ != cursor.Pos || !(e.before.Attr == cursor.Attr) ||
        e.before.ParagraphStart != cursor.ParagraphStart ||
        (!cursor.ParagraphStart && e.before.ParaFormat != cursor.ParaFormat))
        return false;
    // The same vertical test as fitsVertically in MeasureLine, applied to the height the line
    // needed.
    if (remainingHeight > 0 && remainingHeight < e.line.FitHeight + model_.PageProperties.LineSpacing - 1)
        return false;
    line = e.line;
    // The line start and the following cursor position are shifted from old to new positions.
    line.Start += cacheDelta_;
    cursor = e.after;
    cursor.Pos += cacheDelta_;
    return true;
}

void TTextLayout::LayOutFrom(Cursor cursor, TQVTextInfo* old, size_t j, int delta, int suffixStart) {
    // Set once the tail of old pages has been taken over.
    bool tookOver = false;
    // Both counters cover this call only.
    pagesLaidOut_ = 0;
    linesMeasured_ = 0;
    for (;;) {
        ++pagesLaidOut_;
        const int32_t start = cursor.Pos;
        TQVPageInfo page;
        LayoutPage(cursor, page);
        pages_.push_back(std::move(page));
        // The page that reached the text end is the last.
        if (pages_.back().Flags() & lfEndReached) break;
        if (cursor.Pos <= start) break;  // no progress: never loop on a page that takes nothing
        if (!old) continue;
        while (j < old->size() && (*old)[j].Start + delta < cursor.Pos) ++j;
        if (j < old->size()) {
            TQVPageInfo& o = (*old)[j];
            // Takeover needs an old page in the unchanged tail that starts at the cursor with the
            // same attributes, paragraph format and paragraph start. From there the old layout
            // repeats, so its pages are moved over with their starts shifted by delta.
            if (o.Start >= suffixStart && o.Start + delta == cursor.Pos && o.Font == cursor.Attr.Font &&
                o.Color == cursor.Attr.Color && o.Outline == cursor.Attr.Outline &&
                o.OutlineColor == cursor.Attr.OutlineColor && o.ParaFormat == cursor.ParaFormat &&
                o.StartsParagraph == cursor.ParagraphStart) {
                for (size_t m = j; m < old->size(); ++m) {
                    TQVPageInfo& p = (*old)[m];
                    p.Start += delta;
                    for (auto& line : p.Lines) line.Start += delta;
                    pages_.push_back(std::move(p));
                }
                tookOver = true;
                break;
            }
        }
    }
    // A taken-over tail keeps whatever end page it already had.
    if (!tookOver) AppendEndPageIfFull(cursor);
    // Length kept for the next RelayoutChanges to work out its delta.
    laidLength_ = model_.Buffer().Length();
    if (OnContentChange) OnContentChange();
}

void TTextLayout::AppendEndPageIfFull(const Cursor& cursor) {
    const TQVPageInfo& last = pages_.back();
    // Counts the lines holding any content cell; a last page with one such line or fewer, or one
    // not full, gets no extra page.
    const auto nonEmpty = std::count_if(last.Lines.begin(), last.Lines.end(),
                                        [](const TQVLineInfo& l) { return l.ContentCells > 0; });
    if (nonEmpty <= 1 || !(last.Flags() & lfPageFull)) return;
    // A full last page gets a page with an empty line, so the caret has a place after it.
    TQVPageInfo extra;
    // The added page begins at the end position, where the caret can sit.
    extra.Start = model_.EndPosition();
    extra.Font = cursor.Attr.Font;
    extra.Color = cursor.Attr.Color;
    extra.Outline = cursor.Attr.Outline;
    extra.OutlineColor = cursor.Attr.OutlineColor;
    TQVLineInfo empty;
    empty.Start = extra.Start;
    empty.Font = extra.Font;
    empty.Color = extra.Color;
    empty.Outline = extra.Outline;
    empty.OutlineColor = extra.OutlineColor;
    // Flagged like a line ended by the sentinel that opens a paragraph, and as high as H in the
    // attributes at the end.
    empty.Flags = lfSentinel | lfParagraphStart;
    empty.LastCell = kSentinel;
    empty.ContentCells = 1;
    const TGlyphMetrics h = Metrics(kLetterH, cursor.Attr);
    empty.Height = h.Height;
    empty.Ascent = h.Ascent;
    empty.Descent = h.Descent;
    extra.Lines.push_back(empty);
    pages_.push_back(std::move(extra));
}

// ---- sizes

int TTextLayout::GetPageCount() const { return static_cast<int>(pages_.size()) + (scrolling_ ? 1 : 0); }

int TTextLayout::GetPageHeight(int page) const {
    const TPageProperties& props = model_.PageProperties;
    // Out-of-range pages give the scroll height when scrolling vertically and the page height
    // otherwise; this covers the extra page GetPageCount adds while scrolling.
    if (page < 0 || page >= static_cast<int>(pages_.size()))
        return scrolling_ && ScrollDirection == 1 ? scrollHeight_ : props.Height;
    int sum = 0;
    for (const auto& l : pages_[static_cast<size_t>(page)].Lines) sum += l.Height + props.LineSpacing;
    // The sum of line heights and spacings plus 1, so one 8-high line with no spacing gives 9; a
    // page with no height gives the page height.
    return sum > 0 ? sum + 1 : props.Height;
}

int TTextLayout::GetPageWidth(int page) const {
    const TPageProperties& props = model_.PageProperties;
    if (page < 0 || page >= static_cast<int>(pages_.size()))
        return scrolling_ && ScrollDirection == 0 ? scrollWidth_ : props.Width;
    const TQVPageInfo& p = pages_[static_cast<size_t>(page)];
    int widest = 0;
    for (const auto& l : p.Lines) widest = std::max(widest, l.Width);
    // The widest line plus CharSpacing plus 1, or the page width when every line is 0 wide.
    const int w = widest > 0 ? widest + props.CharSpacing + 1 : props.Width;
    const uint16_t flags = p.Flags();
    // End of text wins, then a page break adds a full page width and a line break half of one. An
    // 18-wide page ended by a page break on a 60-wide page gives 60 + 19.
    if (flags & lfEndOfText) return w;
    if (flags & lfPageBreak) return props.Width + w;
    if (flags & lfLineBreak) return props.Width / 2 + w;
    return w;
}

TQVLineInfo TTextLayout::GetMaxLineHeight() const {
    TQVLineInfo tallest;
    for (const auto& p : pages_)
        for (const auto& l : p.Lines)
            if (l.Height > tallest.Height) tallest = l;
    return tallest;
}

void TTextLayout::SetScrolling(bool on) {
    scrolling_ = on;
    // Horizontal scrolling (direction 0) needs one unwrapped, left-aligned, vertically centred
    // line per page, while other directions only align to the top. Margins and offsets are zeroed
    // in both cases, and the properties stay changed after scrolling is turned off.
    if (on) {
        TPageProperties& p = model_.PageProperties;
        if (ScrollDirection == 0) {
            p.WordWrap = 0;
            p.HorzAlignment = TPageProperties::haLeft;
            p.VertAlignment = TPageProperties::vaMiddle;
        } else {
            p.VertAlignment = TPageProperties::vaTop;
        }
        p.LeftMargin = p.RightMargin = p.TopMargin = p.BottomMargin = 0;
        p.OffsetX = p.OffsetY = 0;
    }
    Relayout();
}

void TTextLayout::SetScrollWidth(int width) {
    // Each size change lays everything out again.
    scrollWidth_ = width;
    Relayout();
}

void TTextLayout::SetScrollHeight(int height) {
    scrollHeight_ = height;
    Relayout();
}

// ---- placing

std::vector<int32_t> TTextLayout::LineTops(int pageIndex) const {
    const TPageProperties& props = model_.PageProperties;
    const TQVPageInfo& page = pages_.at(static_cast<size_t>(pageIndex));
    const int32_t innerHeight = props.Height - props.TopMargin - props.BottomMargin;
    const int32_t n = static_cast<int32_t>(page.Lines.size());
    // The text height includes one line spacing per line, after the last line too.
    int32_t textHeight = n * props.LineSpacing;
    for (const auto& l : page.Lines) textHeight += l.Height;

    int32_t top = props.TopMargin;
    switch (props.VertAlignment) {
        // Middle centres the text in the inner height and bottom ends it at the bottom margin; any
        // other value, auto included, starts at the top margin.
        case TPageProperties::vaMiddle: top += (innerHeight - textHeight) / 2; break;
        case TPageProperties::vaBottom: top = props.Height - props.BottomMargin - textHeight; break;
        default: break;
    }
    top += props.OffsetY;

    const auto nonEmpty = std::count_if(page.Lines.begin(), page.Lines.end(),
                                        [](const TQVLineInfo& l) { return l.ContentCells > 0; });
    // Auto spreads lines only on a full page with at least two non-empty lines.
    const bool spread = props.VertAlignment == TPageProperties::vaAuto && (page.Flags() & lfPageFull) &&
                        nonEmpty >= 2 && n >= 2;
    const int32_t spare = innerHeight - (textHeight + props.OffsetY);
    std::vector<int32_t> tops;
    for (int32_t i = 0; i < n; ++i) {
        tops.push_back(top);
        int32_t gap = props.LineSpacing;
        // Spare height is split over the n − 1 gaps by differences of running quotients, so the
        // parts add up exactly: 5 spare over 4 gaps gives 1, 1, 1 and 2.
        if (spread) gap += spare * (i + 1) / (n - 1) - spare * i / (n - 1);
        top += page.Lines[static_cast<size_t>(i)].Height + gap;
    }
    return tops;
}

int32_t TTextLayout::LineLeft(int pageIndex, int lineIndex) const {
    const TPageProperties& props = model_.PageProperties;
    const TQVLineInfo& line = pages_.at(static_cast<size_t>(pageIndex)).Lines.at(static_cast<size_t>(lineIndex));
    const int32_t available = AvailableWidth();
    // Whether the line ends with a break or a wrap space, which is not positioned.
    const bool endsWithCell = (line.Flags & (lfLineBreak | lfPageBreak)) || line.LastCell == ' ';
    // The cells that are drawn; on an overflowing line the last cell counts.
    const int32_t positioned = line.ContentCells - (endsWithCell && !(line.Flags & lfOverflow) ? 1 : 0);
    int32_t left = props.LeftMargin;
    switch (props.HorzAlignment) {
        // Right alignment puts the line's right edge on the right margin.
        case TPageProperties::haRight: left = props.Width - props.RightMargin - line.Width; break;
        // Centre adds half the spare width, rounded toward zero.
        case TPageProperties::haCenter: left += (available - line.Width) / 2; break;
        case TPageProperties::haScatter:
            // Scatter centres a line of at most one positioned cell; longer lines start at the
            // margin and PlaceLine spreads them.
            if (positioned <= 1) left += (available - line.Width) / 2;
            break;
        default: break;
    }
    // The indent and OffsetX are added after alignment.
    return left + Indent(line) + props.OffsetX;
}

std::vector<TPlacedCell> TTextLayout::PlaceLine(int pageIndex, int lineIndex) const {
    const TPageProperties& props = model_.PageProperties;
    const TQVLineInfo& line = pages_.at(static_cast<size_t>(pageIndex)).Lines.at(static_cast<size_t>(lineIndex));
    const TCellBuffer& buffer = model_.Buffer();
    const int32_t available = AvailableWidth();
    const int32_t tabWidth = props.EffectiveTabWidth();

    // The positioned cells: the content cells less the break or wrap space ending the line.
    const bool endsWithCell = !(line.Flags & lfOverflow) &&
                              ((line.Flags & (lfLineBreak | lfPageBreak)) || line.LastCell == ' ');
    const int32_t count = line.ContentCells - (endsWithCell ? 1 : 0);
    std::vector<TPlacedCell> cells;
    TCellAttributes attr{line.Font, line.Color, line.Outline, line.OutlineColor};
    int p = buffer.ToPhysical(line.Start);
    int32_t width = Indent(line);
    // Reads cells from the line start until count cells are positioned or the sentinel is met.
    while (static_cast<int32_t>(cells.size()) < count) {
        // At the gap start this is the position of the cell after the gap, as in MeasureLine.
        const int32_t pos = buffer.ToLogical(p == buffer.GapStart() ? buffer.GapEnd() : p);
        const uint32_t c = buffer.NextCell(p);
        if (c == kSentinel) break;
        // Only font and outline feed the metrics here, so other tags are skipped.
        if (!IsContent(c)) {
            switch (Kind(c)) {
                case kFont: attr.Font = Value(c); break;
                case kOutline: attr.Outline = static_cast<uint8_t>(Value(c)); break;
                default: break;
            }
            continue;
        }
        TPlacedCell placed;
        placed.Cell = c;
        placed.Position = pos;
        placed.Metrics = Metrics(c, attr);
        const bool first = cells.empty();
        // Advances are worked out as in MeasureLine, so the positions add up to the measured
        // width.
        placed.Advance = c == kTab ? TabAdvance(width, tabWidth, available)
                                   : placed.Metrics.Width - (first ? placed.Metrics.A : 0);
        width += placed.Advance;
        cells.push_back(placed);
    }

    // Spread the spare width as the alignment asks.
    const int32_t n = static_cast<int32_t>(cells.size());
    // The width left after the line and one CharSpacing between each pair of cells.
    const int32_t spare = available - (line.Width + (n - 1) * props.CharSpacing);
    std::vector<int32_t> extra(static_cast<size_t>(n), 0);
    if (props.HorzAlignment == TPageProperties::haScatter && n >= 2) {
        // Scatter splits the spare over the n − 1 gaps by differences of running quotients, so the
        // parts sum to spare: 34 over 3 gives 11, 11 and 12.
        for (int32_t i = 0; i < n - 1; ++i) extra[static_cast<size_t>(i)] = spare * (i + 1) / (n - 1) - spare * i / (n - 1);
    } else if (props.HorzAlignment == TPageProperties::haAuto && line.WrapPoints >= 2 &&
               !(line.Flags & (lfLineBreak | lfPageBreak | lfEndOfText)) && spare > 0) {
        // Auto widens each space by spare / (WrapPoints − 1), and any remainder stays unused;
        // lines ended by a break or the text end are not widened. With 12 spare and 3 wrap points
        // each space gets 6 more.
        const int32_t each = spare / (line.WrapPoints - 1);
        for (int32_t i = 0; i < n; ++i)
            if (cells[static_cast<size_t>(i)].Cell == ' ') extra[static_cast<size_t>(i)] = each;
    }

    int32_t x = LineLeft(pageIndex, lineIndex);
    for (int32_t i = 0; i < n; ++i) {
        TPlacedCell& c = cells[static_cast<size_t>(i)];
        // The first cell moves left by its left bearing, matching the A left out of its advance; a
        // tab does not.
        c.X = i == 0 && c.Cell != kTab ? x - c.Metrics.A : x;
        c.Advance += props.CharSpacing + extra[static_cast<size_t>(i)];
        x += c.Advance;
    }
    return cells;
}
