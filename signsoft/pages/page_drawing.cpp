/*
 * Draws the laid-out pages of the edit model into a device context and answers hit tests on them.
 * LineCells walks the cell buffer alongside the layout's placed cells, folding attribute cells
 * into the attributes in force, and both drawing and hit testing go through it. DrawPage fills the
 * page colour or background picture and clips to the page and its margins. It then runs DrawLine
 * over every line twice: a backgrounds pass, skipped when a background picture was drawn, and then
 * a cells pass. The colour object color_ and the font cache fonts_ are shared state, set by
 * SelectCellColor and SelectFont before each fill or glyph. The free functions lay pages out on
 * the screen grid and stretch the unzoomed picture over the client area by the zoom.
 */
#include "signsoft/pages/page_drawing.h"

#include <algorithm>

#include "platform/gdi/bmp_file.h"
#include "signsoft/pages/embedded_objects.h"
#include "signsoft/sign/glyph_metrics.h"
#include "signsoft/sign/sign_colors.h"

using namespace qvcell;
using platform::Point;
using platform::Rect;

namespace {

// Folds one attribute cell into the running attributes and ignores other kinds. The outline colour
// arrives in two cells: the low one ORs its value into bits 0-15 and keeps bits 16-23, and the
// high one puts its value's low byte into bits 16-23 and keeps the rest. Example: 0x123456 with a
// low cell of 0xABCD gives 0x12ABCD; a high cell of 0x1FF then gives 0xFFABCD.
void ApplyAttribute(uint32_t cell, TCellAttributes& a) {
    switch (Kind(cell)) {
        case kFont: a.Font = Value(cell); break;
        case kColor: a.Color = Value(cell); break;
        case kOutline: a.Outline = static_cast<uint8_t>(Value(cell)); break;
        case kOutlineColorLow: a.OutlineColor = (a.OutlineColor & 0xFF0000) | Value(cell); break;
        case kOutlineColorHigh: a.OutlineColor = (a.OutlineColor & 0x00FFFF) | ((Value(cell) & 0xFF) << 16); break;
        default: break;
    }
}

}  // namespace

// ---- cells of a line

std::vector<TLineCell> TQVPageDrawing::LineCells(int page, int line, TLineEnd* end) const {
    // at() throws std::out_of_range for a page or line index that the layout does not have.
    const TQVLineInfo& info = layout_.Pages().at(static_cast<size_t>(page)).Lines.at(static_cast<size_t>(line));
    const std::vector<TPlacedCell> placed = layout_.PlaceLine(page, line);
    const TCellBuffer& buffer = model_.Buffer();
    // The walk starts from the attributes the layout stored for the line, so attribute cells
    // before the line's start need not be read.
    TCellAttributes attr{info.Font, info.Color, info.Outline, info.OutlineColor};

    std::vector<TLineCell> cells;
    cells.reserve(placed.size());
    // p is a physical gap-buffer index that NextCell advances. nextContent shares it across all
    // placed cells, so the line's cells are read once, front to back.
    int p = buffer.ToPhysical(info.Start);
    auto nextContent = [&](int32_t& position) {
        for (;;) {
            // When p sits at the gap start, the cell NextCell reads lies at the gap end, so the
            // logical position is taken from there.
            position = buffer.ToLogical(p == buffer.GapStart() ? buffer.GapEnd() : p);
            const uint32_t c = buffer.NextCell(p);
            if (c == kSentinel || IsContent(c)) return c;
            ApplyAttribute(c, attr);
        }
    };
    for (const TPlacedCell& cell : placed) {
        int32_t position = 0;
        uint32_t c;
        // Consumes content cells until the reader reaches this placed cell's position, applying
        // the attribute cells passed on the way. The sentinel stops the loop if the buffer runs
        // out first.
        do {
            c = nextContent(position);
        } while (position < cell.Position && c != kSentinel);
        // attr now holds every attribute cell read before this cell, so it is the set in force at
        // it.
        cells.push_back({cell, attr, IsSelected(cell.Position)});
    }
    if (end) {
        // The pen stands at the right edge of the last placed cell, or at the line's left edge
        // when nothing was placed.
        end->X = placed.empty() ? layout_.LineLeft(page, line) : placed.back().X + placed.back().Advance;
        // A line that ends by overflow has no cell of its own at its end: the position
        // there is the next line's first cell.
        const bool ownEnd = placed.size() < static_cast<size_t>(info.ContentCells) || (info.Flags & lfEndOfText);
        // nextContent may fold in attribute cells that lie after the last placed cell. When the
        // line ends by overflow, those cells belong to the next line, so the earlier attributes
        // are restored. end->Position is still set in both cases.
        const TCellAttributes before = attr;
        const uint32_t next = nextContent(end->Position);
        end->Cell = ownEnd ? next : kNoCell;
        end->Attributes = ownEnd ? attr : before;
    }
    return cells;
}

// The selection is the half-open range [min, max) of anchor and caret. Example: anchor 5 and caret
// 2 select positions 2, 3 and 4.
bool TQVPageDrawing::IsSelected(int position) const {
    if (!model_.HasSelection()) return false;
    const int a = std::min(model_.Anchor(), model_.Caret());
    const int b = std::max(model_.Anchor(), model_.Caret());
    return position >= a && position < b;
}

// ---- drawing

void TQVPageDrawing::SelectFont(platform::DeviceContext& canvas, uint32_t index) {
    // A font index past the list falls back to font 0.
    const TQVFont& item = model_.Fonts.Items(index < model_.Fonts.Count() ? index : 0);
    // Fonts are cached by face, charset, style and size only. A font already in fonts_ is reused,
    // so changing FontFile later leaves cached fonts as they were.
    const auto key = std::make_tuple(item.FaceName, item.Charset, item.Style, item.Size);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) it = fonts_.emplace(key, CreateSignTextFont(item, FontFile)).first;
    canvas.SelectFont(it->second);
}

void TQVPageDrawing::SelectCellColor(uint32_t value, bool inverse) {
    // DefaultBack is refreshed on every call, so a changed page back colour takes effect without
    // other set-up.
    color_.DefaultBack = model_.PageProperties.BackColor;
    if (value & kCustomColor) {
        const size_t pair = value & ~kCustomColor;
        // A pair index past the list keeps the custom colours loaded by an earlier call.
        if (pair < model_.TextColors.Count()) {
            color_.CustomFore = model_.TextColors.Items(pair).ForeColor;
            color_.CustomBack = model_.TextColors.Items(pair).BackColor;
        }
        color_.SelectColor(TQVEditModel::kCustomColorIndex, inverse);
    } else {
        color_.SelectColor(static_cast<int>(value), inverse);
    }
}

void TQVPageDrawing::FillBack(platform::DeviceContext& canvas, const Rect& r, uint32_t colorValue, bool inverse) {
    // Empty or inverted rectangles return before the colour object is changed.
    if (r.right <= r.left || r.bottom <= r.top) return;
    SelectCellColor(colorValue, inverse);
    canvas.FillRect(r, platform::Brush::SolidColor(color_.GetScreenBackColor()));
}

void TQVPageDrawing::DrawBreakMark(platform::DeviceContext& canvas, uint32_t cell, int x, int y) {
    // The mark is drawn into its own 8x8 bitmap and copied with colour 0 as the transparent key.
    platform::Bitmap mark(8, 8, 24);
    platform::DeviceContext dc(mark);
    // Inverse drawing complements the mark colour within its 24 bits.
    const platform::COLORREF c = color_.Inverse ? (~kBreakMarkColor & 0xFFFFFF) : kBreakMarkColor;
    platform::Pen pen;
    pen.color = c;
    dc.SelectPen(pen);
    if (cell == kPageBreak) {
        static constexpr Point kArrow[] = {{0, 3}, {3, 0}, {3, 2}, {6, 2}, {6, 4}, {3, 4}, {3, 6}};
        dc.SelectBrush(platform::Brush::SolidColor(c));
        dc.Polygon(kArrow);
    } else {
        static constexpr Point kReturn[] = {{6, 0}, {6, 3}, {5, 4}, {0, 4}, {2, 2}, {2, 6}, {0, 4}};
        dc.Polyline(kReturn);
    }
    canvas.TransparentBlt(x, y, 8, 8, mark, 0, 0, 8, 8, 0);
}

void TQVPageDrawing::DrawCell(int flags, platform::DeviceContext& canvas, const TLineCell& cell, int32_t lineTop,
                              int32_t lineHeight, int32_t lineAscent) {
    const uint32_t c = cell.Placed.Cell;
    const TGlyphMetrics& m = cell.Placed.Metrics;
    const int x = cell.Placed.X;
    // Puts the glyph's ascent on the line's baseline. Example: lineTop 10, line ascent 12 and
    // glyph ascent 9 give y = 13.
    const int y = lineTop + lineAscent - m.Ascent;
    const TCellAttributes& a = cell.Attributes;
    // The colour is set before the break test because DrawBreakMark reads color_.Inverse.
    SelectCellColor(a.Color, cell.Selected && !(flags & dfNoInverse));
    if (IsBreak(c)) {
        DrawBreakMark(canvas, c, x, y);
        return;
    }
    // A tab draws nothing; its width is covered by the backgrounds pass.
    if (c == kTab) return;
    SelectFont(canvas, a.Font);
    const bool outline = a.Outline != 0;
    if (IsCharacter(c)) {
        // Rotated glyphs are placed by line top and height rather than by the baseline.
        if (SignRotate)
            color_.DrawRotatedGlyph(canvas, x, lineTop, lineHeight, a.OutlineColor, outline, static_cast<char16_t>(c));
        else
            color_.DrawGlyph(canvas, x, y, a.OutlineColor, outline, m, static_cast<char16_t>(c));
        return;
    }
    // Each object cell's value indexes one of four model lists. Other kinds, and values past a
    // list's count, draw nothing.
    TQVObjectList* list = nullptr;
    switch (Kind(c)) {
        case kPicture: list = &model_.Pictures; break;
        case kTime: list = &model_.TimeFormats; break;
        case kTemperature: list = &model_.TempFormats; break;
        case kCounter: list = &model_.Counters; break;
        default: return;
    }
    if (Value(c) >= list->Count()) return;
    // The lists belong to the model, so the colour object and spacing are set on them before every
    // draw.
    list->Color = &color_;
    list->CharSpacing = model_.PageProperties.CharSpacing;
    list->DrawItem(canvas, x, y, a.OutlineColor, outline, m, Value(c));
}

void TQVPageDrawing::DrawLine(int mode, int flags, platform::DeviceContext& canvas, int page, int line,
                              int32_t lineTop) {
    const TQVLineInfo& info = layout_.Pages().at(static_cast<size_t>(page)).Lines.at(static_cast<size_t>(line));
    TLineEnd end;
    const std::vector<TLineCell> cells = LineCells(page, line, &end);
    const bool inverse = !(flags & dfNoInverse);
    const bool selectedOnly = flags & dfSelectedOnly;

    if (mode == dlDrawCells) {
        for (const TLineCell& cell : cells) {
            if (selectedOnly && !cell.Selected) continue;
            if ((flags & dfNoLiveFields) && IsLiveField(cell.Placed.Cell)) continue;
            // Break cells are hidden from any output that is not the plain screen.
            if ((flags & (dfNotScreen | dfNoInverse)) && IsBreak(cell.Placed.Cell)) continue;
            DrawCell(flags, canvas, cell, lineTop, info.Height, info.Ascent);
        }
        // The break that ends the line is drawn only on the plain screen. It is placed 7 pixels
        // above the baseline, so the 8-pixel mark's bottom row sits on the baseline.
        if (!(flags & (dfNotScreen | dfNoInverse | dfSelectedOnly)) && IsBreak(end.Cell)) {
            SelectCellColor(end.Attributes.Color, inverse && IsSelected(end.Position));
            DrawBreakMark(canvas, end.Cell, end.X, lineTop + info.Ascent - 7);
        }
        return;
    }
    if (mode != dlBackgrounds) return;

    const TPageProperties& props = model_.PageProperties;
    const int32_t innerLeft = props.LeftMargin;
    const int32_t innerRight = props.Width - props.RightMargin;
    const int32_t innerBottom = props.Height - props.BottomMargin;
    // Line backgrounds stop at the inner bottom margin.
    const int32_t bottom = std::min(lineTop + info.Height, innerBottom);
    const uint8_t align = props.HorzAlignment;
    // Scatter alignment fills the side strips only when the line has more than two cells.
    const bool scatterMany = align == TPageProperties::haScatter && cells.size() > 2;
    // A line counts as selected only when it has cells and every one of them is selected; an empty
    // line never does.
    const bool lineSelected = !cells.empty() && std::all_of(cells.begin(), cells.end(),
                                                            [](const TLineCell& c) { return c.Selected; });
    const bool fillsRight = lineSelected || align == TPageProperties::haAuto ||
                            align == TPageProperties::haRight || scatterMany;
    const bool fillsLeft = lineSelected || align == TPageProperties::haAuto ||
                           align == TPageProperties::haLeft || scatterMany;

    // Before the first cell.
    if (!cells.empty() && fillsLeft && (!selectedOnly || lineSelected)) {
        // The left strip runs from the inner margin to the line's left edge plus the width of an
        // "H" in the line's font, capped at the line width.
        SelectFont(canvas, info.Font);
        TGlyphMetrics h;
        GetGlyphMetrics(kMetricsWidth, canvas, U'H', info.Outline != 0, h);
        const int32_t right = layout_.LineLeft(page, line) + std::min(h.Width, info.Width);
        FillBack(canvas, {innerLeft, lineTop, right, bottom}, info.Color, inverse && lineSelected);
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        const TLineCell& cell = cells[i];
        if (selectedOnly && !cell.Selected) continue;
        // The first cell's pen stands left of the line by its leading space.
        const int32_t right = cell.Placed.X + cell.Placed.Advance +
                              (i == 0 && cell.Placed.Cell != kTab ? cell.Placed.Metrics.A : 0);
        // The left edge never goes past the inner margin. Only unselected cells are cut at the
        // inner right margin, so a selection shows over the right margin.
        Rect r{std::max(innerLeft, cell.Placed.X), lineTop, right, bottom};
        if (!cell.Selected) r.right = std::min(r.right, innerRight);
        FillBack(canvas, r, cell.Attributes.Color, inverse && cell.Selected);
    }
    // The cell ending the line, then the rest of the line.
    const bool endSelected = IsSelected(end.Position);
    // A break gets a fill as wide as its mark; any other ending cell gives a zero-width rectangle,
    // which FillBack skips.
    if (end.Cell != kNoCell && end.Cell != kSentinel && (fillsRight || endSelected) &&
        (!selectedOnly || endSelected)) {
        const int32_t advance = IsBreak(end.Cell) ? TEditCellMetrics::kBreakMark.Width : 0;
        Rect r{std::max(innerLeft, end.X), lineTop, end.X + advance, bottom};
        if (!endSelected) r.right = std::min(r.right, innerRight);
        FillBack(canvas, r, end.Attributes.Color, inverse && endSelected);
    }
    // The rest of the line out to the inner right margin is filled on every line except the last
    // line of the text.
    if (!(info.Flags & lfEndOfText) && fillsRight && (!selectedOnly || lineSelected)) {
        // The strip starts after the break mark, when there is one.
        const int32_t x = end.X + (IsBreak(end.Cell) && end.Cell != kSentinel ? TEditCellMetrics::kBreakMark.Width : 0);
        FillBack(canvas, {std::max(innerLeft, x), lineTop, innerRight, bottom}, end.Attributes.Color,
                 inverse && lineSelected);
    }
}

void TQVPageDrawing::FillSelectedGap(platform::DeviceContext& canvas, int page, int line, int32_t top,
                                     int32_t bottom) {
    TLineEnd end;
    const std::vector<TLineCell> cells = LineCells(page, line, &end);
    // The spacing below a line is filled only when the line's end and its first cell are both
    // selected, so only a selection running through the gap inverts it.
    if (bottom <= top || !IsSelected(end.Position)) return;
    if (!cells.empty() && !cells.front().Selected) return;
    const TPageProperties& props = model_.PageProperties;
    FillBack(canvas, {props.LeftMargin, top, props.Width - props.RightMargin, bottom}, end.Attributes.Color, true);
}

bool TQVPageDrawing::DrawPage(int flags, platform::DeviceContext& canvas, int page, Point origin) {
    const TPageProperties& props = model_.PageProperties;
    // With dfPageCoords the origin is zeroed, so the page is drawn at the canvas's own viewport
    // origin.
    if (flags & dfPageCoords) origin = {};
    // SaveDC and RestoreDC bracket the viewport shift and the clip, so the caller's canvas state
    // comes back unchanged.
    const int level = canvas.SaveDC();
    const Point org = canvas.GetViewportOrg();
    canvas.SetViewportOrg(org.x + origin.x, org.y + origin.y);

    canvas.FillRect({0, 0, props.Width, props.Height}, platform::Brush::SolidColor(props.BackColor));
    bool hasBackground = false;
    // The background picture is decoded on every call. On success the backgrounds pass is skipped,
    // so cell backgrounds do not cover the picture.
    if (!model_.Background.Picture.empty()) {
        try {
            platform::MemoryStream bmp(model_.Background.Picture);
            const platform::Bitmap picture = platform::BmpFile::Read(bmp);
            canvas.BitBlt(0, 0, picture.Width(), picture.Height(), picture, 0, 0);
            hasBackground = true;
        } catch (const platform::Exception&) {
            // A picture that is no readable BMP leaves the page plain.
        }
    }

    // Nothing is drawn outside the page, not even on the screen: a glyph or a selection
    // wider than the page would otherwise cover the page's frame and the grid round it.
    Rect clip{0, 0, props.Width, props.Height};
    // Top and bottom margins always clip. Left and right margins clip only for non-screen output,
    // so on the screen a selection can run into the side margins.
    if (props.TopMargin > 0) clip.top += props.TopMargin;
    if (props.BottomMargin > 0) clip.bottom -= props.BottomMargin;
    if (flags & (dfNotScreen | dfNoInverse | dfSelectedOnly)) {
        if (props.LeftMargin > 0) clip.left += props.LeftMargin;
        if (props.RightMargin > 0) clip.right -= props.RightMargin;
    }
    canvas.IntersectClipRect(clip);

    // An invalid index leaves only the page colour or picture.
    const bool valid = page >= 0 && page < static_cast<int>(layout_.Pages().size());
    if (valid) {
        const std::vector<int32_t> tops = layout_.LineTops(page);
        const auto& lines = layout_.Pages()[static_cast<size_t>(page)].Lines;
        // Every background is painted before any cell, so a glyph overhanging a neighbouring cell
        // is not covered by that cell's fill.
        for (int mode : {dlBackgrounds, dlDrawCells}) {
            if (mode == dlBackgrounds && hasBackground) continue;
            for (size_t i = 0; i < lines.size(); ++i) {
                // Phase steps 2, 1, 0, 2, ... down the lines.
                color_.Phase = 2 - static_cast<int>(i % 3);
                DrawLine(mode, flags, canvas, page, static_cast<int>(i), tops[i]);
                // Fills the spacing from line i's bottom to the next line's top.
                if (mode == dlBackgrounds && !(flags & dfNoInverse) && i + 1 < lines.size())
                    FillSelectedGap(canvas, page, static_cast<int>(i), tops[i] + lines[i].Height, tops[i + 1]);
                // Drawing stops after a line flagged as ending the page, so any lines after it are
                // not drawn.
                if (lines[i].Flags & (lfPageBreak | lfPageFull | lfEndReached)) break;
            }
        }
    }
    canvas.RestoreDC(level);
    return valid;
}

void TQVPageDrawing::DrawPageToBitmap(platform::Bitmap& bitmap, int page) {
    const TPageProperties& props = model_.PageProperties;
    // Create resizes the bitmap to the page and passes back its own depth and palette.
    bitmap.Create(props.Width, props.Height, bitmap.BitsPerPixel(), bitmap.GetPalette());
    platform::DeviceContext dc(bitmap);
    DrawPage(kBitmapDrawFlags, dc, page);
}

// ---- hit testing

int TQVPageDrawing::LineAt(int page, int32_t y) const {
    const auto& lines = layout_.Pages().at(static_cast<size_t>(page)).Lines;
    if (lines.empty()) return -1;
    const std::vector<int32_t> tops = layout_.LineTops(page);
    for (size_t i = 0; i < lines.size(); ++i)
        if (y < tops[i] + lines[i].Height) return static_cast<int>(i);
    return static_cast<int>(lines.size()) - 1;
}

int TQVPageDrawing::PositionAtX(int page, int line, int32_t x) const {
    TLineEnd end;
    for (const TLineCell& cell : LineCells(page, line, &end))
        if (x < cell.Placed.X + cell.Placed.Advance / 2) return cell.Placed.Position;
    return end.Position;
}

int TQVPageDrawing::PositionAt(int page, Point point) const {
    const int line = LineAt(page, point.y);
    // A page without lines maps every point to the page's start.
    if (line < 0) return layout_.Pages().at(static_cast<size_t>(page)).Start;
    return PositionAtX(page, line, point.x);
}

int32_t TQVPageDrawing::CaretX(int page, int line, int position) const {
    TLineEnd end;
    for (const TLineCell& cell : LineCells(page, line, &end))
        if (cell.Placed.Position >= position) return cell.Placed.X;
    return end.X;
}

// ---- the page grid

int TPageGrid::Columns(int clientWidth, int zoom) const {
    // Example: client width 1000 at zoom 200 is 500 unzoomed; with page width 100 and gap 20, (500
    // - 20) / 120 gives 4 columns. max(1, ...) keeps the divisor and the result at least 1.
    const int columns = (Unzoomed(clientWidth, ClampZoom(zoom)) - Gap) / std::max(1, PageWidth + Gap);
    return std::max(1, columns);
}

Point TPageGrid::PageOrigin(int page, int columns) const {
    // Pages run row by row, left to right.
    const int column = page % columns, row = page / columns;
    return {Origin.x + column * (PageWidth + Gap) + Gap, Origin.y + row * (PageHeight + Gap) + Gap};
}

int TPageGrid::PageAt(Point point, int columns) const {
    for (int i = 0; i < PageCount; ++i) {
        const Point o = PageOrigin(i, columns);
        if (point.x >= o.x && point.x < o.x + PageWidth && point.y >= o.y && point.y < o.y + PageHeight) return i;
    }
    return -1;
}

platform::Size TPageGrid::Extent(int columns) const {
    // Fewer pages than columns narrows the grid, and zero pages count as one. Example: 5 pages in
    // 4 columns use 4 columns and 2 rows.
    const int used = std::min(columns, std::max(1, PageCount));
    const int rows = (std::max(1, PageCount) + columns - 1) / columns;
    return {used * (PageWidth + Gap) + Gap, rows * (PageHeight + Gap) + Gap};
}

// The lower bound also keeps Unzoomed from dividing by zero.
int ClampZoom(int zoom) { return std::clamp(zoom, 10, 500); }

namespace {

// The unzoomed size of the picture PaintPageGrid stretches over a client size.
int ViewSize(int clientSize, int zoom) { return std::max(1, Unzoomed(clientSize, ClampZoom(zoom))); }

// Rounds a/b up for positive b. Negative a uses -(-a / b) because C++ division truncates toward
// zero. Example: -3/2 gives -1 and 3/2 gives 2.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -(-a / b); }

// The stretch takes client pixel i from view pixel floor((2i + 1) x view / (2 x client)).
int StretchedEdge(int v, int clientSize, int zoom) {
    if (clientSize <= 0) return 0;
    const int64_t view = ViewSize(clientSize, zoom);
    // Finds the smallest i with (2i + 1) x view >= 2v x client, rounding up in two steps. Example:
    // view 500, client 1000, v 10: CeilDiv(20000, 500) = 40, minus 1 is 39, CeilDiv(39, 2) = 20.
    // Client pixel 20 shows view pixel 10, and pixel 19 shows 9.
    return static_cast<int>(CeilDiv(CeilDiv(2LL * v * clientSize, view) - 1, 2));
}

}  // namespace

Rect ViewRectToClient(const Rect& view, int clientWidth, int clientHeight, int zoom) {
    return {StretchedEdge(view.left, clientWidth, zoom), StretchedEdge(view.top, clientHeight, zoom),
            StretchedEdge(view.right, clientWidth, zoom), StretchedEdge(view.bottom, clientHeight, zoom)};
}

void PaintPageGrid(TQVPageDrawing& drawing, const TPageGrid& grid, platform::DeviceContext& canvas, int clientWidth,
                   int clientHeight, int zoom, platform::COLORREF controlColor, Point scroll) {
    zoom = ClampZoom(zoom);
    // The picture is drawn at unzoomed size, at least 1 pixel each way, and only then stretched.
    const int w = ViewSize(clientWidth, zoom), h = ViewSize(clientHeight, zoom);
    platform::Bitmap view(w, h, 24);
    platform::DeviceContext dc(view);
    dc.FillRect({0, 0, w, h}, platform::Brush::SolidColor(controlColor));
    const int columns = grid.Columns(clientWidth, zoom);
    const platform::Size extent = grid.Extent(columns);
    const Point o{grid.Origin.x - scroll.x, grid.Origin.y - scroll.y};
    dc.FillRect({o.x, o.y, o.x + extent.cx, o.y + extent.cy}, platform::Brush::SolidColor(0xF0CAA6));
    for (int i = 0; i < grid.PageCount; ++i) {
        const Point p = grid.PageOrigin(i, columns);
        const Point at{p.x - scroll.x, p.y - scroll.y};
        // Pages wholly outside the view bitmap are skipped.
        if (at.x + grid.PageWidth < 0 || at.y + grid.PageHeight < 0 || at.x >= w || at.y >= h) continue;
        // The frame lies one pixel outside the page, so the page's own clip does not hide it.
        dc.FrameRect({at.x - 1, at.y - 1, at.x + grid.PageWidth + 1, at.y + grid.PageHeight + 1},
                     platform::Brush::SolidColor(0x000080));
        const int level = dc.SaveDC();
        // Clipping to the page keeps an overhanging glyph off the neighbouring pages. Flags 0 draw
        // the page as the screen shows it.
        dc.IntersectClipRect({at.x, at.y, at.x + grid.PageWidth, at.y + grid.PageHeight});
        drawing.DrawPage(0, dc, i, at);
        dc.RestoreDC(level);
    }
    canvas.StretchBlt(0, 0, clientWidth, clientHeight, view, 0, 0, w, h);
}
