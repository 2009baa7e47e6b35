#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "signsoft/text/cell_metrics.h"
#include "signsoft/text/qv_edit_model.h"

// Flags of a laid-out line.
enum TLineFlags : uint16_t {
    lfLineBreak = 0x0001,
    lfPageBreak = 0x0002,   // set with lfLineBreak
    lfEndOfText = 0x0004,
    lfPageFull = 0x0008,    // the next cell did not fit vertically
    lfOverflow = 0x0010,    // the next cell did not fit horizontally
    lfSelected = 0x0080,    // working flags of drawing and hit testing
    lfWork1 = 0x0100,
    lfWork2 = 0x0200,
    lfParagraphStart = 0x0400,
    lfEndReached = 0x0800,
    lfSentinel = 0x0807,    // what the end sentinel sets
};

// One laid-out line; positions are logical.
struct TQVLineInfo {
    int32_t Start = 0;
    // In force at the line start.
    uint32_t Font = 0;
    uint32_t Color = 0;
    uint8_t Outline = 0;
    uint32_t OutlineColor = 0;
    uint32_t ParaFormat = 0;
    int32_t Width = 0;  // from the indent on
    int32_t Height = 0;
    int32_t Ascent = 0;
    int32_t Descent = 0;
    int32_t ContentCells = 0;  // with the break or wrap space that ends the line
    int32_t WrapPoints = 0;
    uint32_t LastCell = qvcell::kNoCell;
    uint16_t Flags = 0;
    // The tallest line height that measuring checked against the remaining page height;
    // the line measures the same wherever at least this much (plus spacing) remains.
    int32_t FitHeight = 0;

    bool operator==(const TQVLineInfo&) const = default;
};

// One laid-out page and where it starts.
struct TQVPageInfo {
    int32_t Start = 1;
    uint32_t Font = 0;
    uint32_t Color = 0;
    uint8_t Outline = 0;
    uint32_t OutlineColor = 0;
    uint32_t ParaFormat = 0;
    bool StartsParagraph = true;
    std::vector<TQVLineInfo> Lines;

    bool operator==(const TQVPageInfo&) const = default;

    // The flags of the last line (lfEndReached for a page without lines).
    uint16_t Flags() const { return Lines.empty() ? uint16_t(lfEndReached) : Lines.back().Flags; }
};

using TQVTextInfo = std::vector<TQVPageInfo>;

// A positioned content cell of a line: X is the pen position (the glyph's origin).
struct TPlacedCell {
    uint32_t Cell = 0;
    int32_t Position = 0;  // logical
    int32_t X = 0;
    int32_t Advance = 0;   // to the next cell's pen position
    TGlyphMetrics Metrics;
};

// Breaks a message into pages and lines of the page size and places lines and cells.
class TTextLayout {
public:
    TTextLayout(TQVEditModel& model, TCellMetricsSource& metrics) : model_(model), metrics_(metrics) {}

    // Lays the whole message out, then calls OnContentChange.
    void Relayout();
    // Lays out again only what the cell changes since the last layout can have moved: from
    // the page before the first change until a page starts as it did before (shifted by the
    // change in length), then calls OnContentChange. Changes of the page properties or the
    // paragraph formats need Relayout.
    void RelayoutChanges();
    const TQVTextInfo& Pages() const { return pages_; }
    // How many pages the last layout measured (the others it took over).
    int PagesLaidOut() const { return pagesLaidOut_; }
    // How many lines the last layout measured (the others it took over).
    int LinesMeasured() const { return linesMeasured_; }
    std::function<void()> OnContentChange;

    // Page sizes for callers (scrolling messages, printing).
    int GetPageCount() const;
    int GetPageWidth(int page) const;
    int GetPageHeight(int page) const;
    // The tallest line of all pages (its Height, Ascent and Descent).
    TQVLineInfo GetMaxLineHeight() const;

    // Scrolling messages: direction 0 horizontal, 1 vertical; set ScrollDirection first.
    uint8_t ScrollDirection = 0;
    bool Scrolling() const { return scrolling_; }
    void SetScrolling(bool on);
    void SetScrollWidth(int width);
    void SetScrollHeight(int height);

    // Placing the lines of a laid-out page.
    std::vector<int32_t> LineTops(int page) const;
    int32_t LineLeft(int page, int line) const;
    std::vector<TPlacedCell> PlaceLine(int page, int line) const;

private:
    struct Cursor {
        int32_t Pos = 1;
        TCellAttributes Attr;
        uint32_t ParaFormat = 0;
        bool ParagraphStart = true;
    };

    // Lays pages out from cursor to the end of the text, or until a page would start as
    // old[j..] did (shifted by delta) for an old start at or after suffixStart; the rest
    // of old is then taken over.
    void LayOutFrom(Cursor cursor, TQVTextInfo* old, size_t j, int delta, int suffixStart);
    void AppendEndPageIfFull(const Cursor& cursor);
    void LayoutPage(Cursor& cursor, TQVPageInfo& page);
    // A line of the previous layout that measures the same from cursor, shifted into place.
    bool TakeCachedLine(Cursor& cursor, int32_t remainingHeight, TQVLineInfo& line);
    void CacheLines(const TQVTextInfo& old, size_t fromPage);

    // Lines of the previous layout after the changed cells, with the state before and
    // after each; used while laying out again after an edit.
    struct CachedLine {
        Cursor before;
        Cursor after;
        TQVLineInfo line;
    };
    std::vector<CachedLine> cache_;
    size_t cacheIndex_ = 0;
    int cacheDelta_ = 0;
    int cacheFrom_ = 0;  // old positions from here on are unchanged
    void MeasureLine(Cursor& cursor, int32_t remainingHeight, TQVLineInfo& line);
    TGlyphMetrics Metrics(uint32_t cell, const TCellAttributes& a) const {
        return metrics_.GetCellMetrics(cell, a.Font, a.Outline);
    }
    TQVParaFormat ParaFormat(uint32_t index) const;
    int32_t Indent(const TQVLineInfo& line) const;
    int32_t AvailableWidth() const;
    static int32_t TabAdvance(int32_t width, int32_t tabWidth, int32_t available);

    TQVEditModel& model_;
    TCellMetricsSource& metrics_;
    TQVTextInfo pages_;
    int laidLength_ = 0;
    int pagesLaidOut_ = 0;
    int linesMeasured_ = 0;  // text length at the last layout
    bool scrolling_ = false;
    int scrollWidth_ = 0;
    int scrollHeight_ = 0;
};
