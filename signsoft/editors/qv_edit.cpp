/*
 * An editing control for sign text messages. It lays the message's pages out in a zoomable grid,
 * scrolls over them, keeps a caret and an anchor on 1-based logical cell positions, and turns
 * keyboard, mouse and clipboard input into edits. Every edit goes through history_ and then
 * AfterEdit, which re-lays out, resizes the scroll bars, scrolls to the caret, reports status and
 * repaints. Caret moves go through MoveCaretTo and AfterCaretMove, which record the move and
 * refresh the typing attributes. Scroll offsets are kept in zoomed pixels and the grid origin in
 * unzoomed page units. The Alt-numpad state is file-wide, so it is shared by every instance.
 */
#include "signsoft/editors/qv_edit.h"

#include <algorithm>

#include "platform/core/file_time.h"
#include "platform/core/exception.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/input_state.h"
#include "signsoft/text/qvt_file.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/text/text_cell.h"

using namespace platform;
using namespace qvcell;

namespace {

// The Alt-numpad code being composed, shared by every editing control as the keyboard is.
uint32_t altCode = 0;
// A composed code was typed: the character message that follows it is swallowed.
bool altPending = false;

// Page units added to or taken from a paragraph indent per Tab, space or Backspace at a line
// start.
constexpr int kIndentStep = 8;
// Zoomed pixels scrolled per wheel notch and per scroll-bar arrow click.
constexpr int kWheelStep = 32;
// Zoomed pixels scrolled for each mouse move while a drag is outside the client area.
constexpr int kDragScrollStep = 8;

// The private rich-text clipboard format, registered by name on every call; Windows returns the
// same id for the same name.
UINT RichTextFormat() { return RegisterClipboardFormat(qvt::kClipboardFormat); }

// GetKeyState sets the high bit, which makes the SHORT negative, while the key is down.
bool IsKeyHeld(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

// Layout content changes are passed on to OnContentChange with this control as the sender. The
// layout is built before the first paint, so page counts and line tops exist from the start.
TQVEdit::TQVEdit(QWidget* parent) : CustomDrawnWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    layout_.OnContentChange = [this] {
        if (OnContentChange) OnContentChange(this);
    };
    Relayout();
    SetCursorShape(CursorShape::Arrow);
}

TQVEdit::~TQVEdit() = default;

// The glyph cache and the page compiler both follow the new font file. Refresh then re-lays out
// with the new metrics.
void TQVEdit::SetFontFile(const std::string& file) {
    glyphs_.FontFile = file;
    glyphs_.ClearFonts();
    compiler_.SetFontFile(file);
    Refresh();
}

void TQVEdit::SetColor(COLORREF color) {
    color_ = color;
    Invalidate();
}

// Cached fonts are dropped before the relayout, so lines are measured with fresh glyph metrics.
void TQVEdit::Refresh() {
    glyphs_.ClearFonts();
    Relayout();
    UpdateScrollBars();
    ReportStatus();  // the caret's place and the page count follow the new layout
    Invalidate();
}

// ---- zoom and view

void TQVEdit::SetZoom(int zoom) {
    // Out-of-range zooms are clamped, and a zoom equal to the current one does nothing. The bars
    // are updated before ScrollToCaret because both the extent and the scroll limits depend on the
    // zoom.
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    UpdateScrollBars();
    ScrollToCaret();
    PlaceCaret();
    Invalidate();
}

// origin_ is the centring offset computed by UpdateScrollBars. It is copied in, so every page
// position found through the grid includes it.
TPageGrid TQVEdit::Grid() const {
    TPageGrid grid;
    grid.PageWidth = model_.PageProperties.Width;
    grid.PageHeight = model_.PageProperties.Height;
    grid.PageCount = layout_.GetPageCount();
    grid.Origin = origin_;
    return grid;
}

// The number of columns depends on both the client width and the zoom, so it changes with resizing
// and zooming.
int TQVEdit::Columns() const { return Grid().Columns(ClientRect().Width(), zoom_); }

Size TQVEdit::GridExtentZoomed() const {
    const Size e = Grid().Extent(Columns());
    return {Zoomed(e.cx, zoom_), Zoomed(e.cy, zoom_)};
}

// Works out which scroll bars are needed from the widget's full size rather than the current
// client area, so that a bar shown earlier does not wrongly keep itself shown.
void TQVEdit::UpdateScrollBars() {
    const Rect client = ClientRect();
    const int thick = ScrollBarThickness();
    // The whole widget, as if no bar were shown.
    const int w = client.Width() + (IsScrollBarShown(SB_VERT) ? thick : 0);
    const int h = client.Height() + (IsScrollBarShown(SB_HORZ) ? thick : 0);
    TPageGrid grid = Grid();
    bool needH = false, needV = false;
    // Three passes let the two bars settle, because showing one narrows the client area and can
    // make the other necessary. Example: with no bars the grid is wider but not taller than the
    // client. Pass 1 gives needH, pass 2 rechecks the height with the bar's thickness taken away,
    // and pass 3 rechecks the width with the result.
    for (int i = 0; i < 3; ++i) {
        const int cw = w - (needV ? thick : 0), ch = h - (needH ? thick : 0);
        const Size e = grid.Extent(grid.Columns(cw, zoom_));
        needH = Zoomed(e.cx, zoom_) > cw;
        needV = Zoomed(e.cy, zoom_) > ch;
    }
    if (needH != IsScrollBarShown(SB_HORZ)) ShowScrollBar(SB_HORZ, needH);
    if (needV != IsScrollBarShown(SB_VERT)) ShowScrollBar(SB_VERT, needV);

    // The client area is read again because showing or hiding bars has just changed it.
    const Rect c = ClientRect();
    const Size e = grid.Extent(grid.Columns(c.Width(), zoom_));
    const Size ez{Zoomed(e.cx, zoom_), Zoomed(e.cy, zoom_)};
    // A grid smaller than the client area stands in its middle.
    origin_.x = ez.cx < c.Width() ? (Unzoomed(c.Width(), zoom_) - e.cx) / 2 : 0;
    origin_.y = ez.cy < c.Height() ? (Unzoomed(c.Height(), zoom_) - e.cy) / 2 : 0;
    // Offsets are clamped to 0..extent minus client size, so a shrunk grid never leaves blank
    // space past its end.
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, ez.cx - c.Width()));
    scrollY_ = std::clamp(scrollY_, 0, std::max(0, ez.cy - c.Height()));
    // The range runs 0..extent-1 and the page size is the client size, so the thumb's travel ends
    // exactly at the clamp limit above.
    if (needH) SetScrollInfo(SB_HORZ, {0, ez.cx - 1, c.Width(), scrollX_, scrollX_});
    if (needV) SetScrollInfo(SB_VERT, {0, ez.cy - 1, c.Height(), scrollY_, scrollY_});
}

// Moves the view by zoomed pixels, clamped as in UpdateScrollBars. Nothing happens when the
// clamped offsets are unchanged. The bar positions are synced only for bars that are shown.
void TQVEdit::ScrollBy(int dx, int dy) {
    const Rect c = ClientRect();
    const Size ez = GridExtentZoomed();
    const int x = std::clamp(scrollX_ + dx, 0, std::max(0, ez.cx - c.Width()));
    const int y = std::clamp(scrollY_ + dy, 0, std::max(0, ez.cy - c.Height()));
    if (x == scrollX_ && y == scrollY_) return;
    scrollX_ = x;
    scrollY_ = y;
    if (IsScrollBarShown(SB_HORZ)) SetScrollPos(SB_HORZ, scrollX_);
    if (IsScrollBarShown(SB_VERT)) SetScrollPos(SB_VERT, scrollY_);
    PlaceCaret();
    Invalidate();
}

// Computes how far to scroll, in zoomed pixels, to bring the caret into view. t is the caret
// line's top and x the caret's x, both in unzoomed units relative to the view, and h is the line
// height. A line above the view is brought down so that its top sits half a line below the edge:
// t=-10, h=20 gives -Zoomed(20). A line below the bottom is scrolled until half a line shows
// beneath it.
Point TQVEdit::CaretScrollDelta(int t, int h, int x, int clientWidth, int clientHeight, int zoom) {
    Point d;
    if (t < 0)
        d.y = -Zoomed(h / 2 - t, zoom);
    else if (Zoomed(t + h, zoom) > clientHeight)
        d.y = Zoomed(t + 3 * h / 2, zoom) - clientHeight;
    // Horizontally a 16-unit margin is kept on each side. For example, x=4 gives d.x=-Zoomed(12).
    // ScrollBy clamps the result at 0, so at the grid's left edge nothing moves.
    if (x > 15) {
        if (Zoomed(x + 16, zoom) > clientWidth) d.x = Zoomed(x + 16, zoom) - clientWidth;
    } else {
        d.x = -Zoomed(16 - x, zoom);
    }
    return d;
}

// Positions are in unzoomed view units: the page origin plus the line top or caret x, minus the
// unzoomed scroll offset.
void TQVEdit::ScrollToCaret() {
    const CaretPlace cp = FindCaret();
    if (cp.Page < 0) return;
    const Point o = Grid().PageOrigin(cp.Page, Columns());
    const int lineTop = layout_.LineTops(cp.Page)[static_cast<size_t>(cp.Line)];
    const int t = o.y + lineTop - Unzoomed(scrollY_, zoom_);
    const int x = o.x + Drawing().CaretX(cp.Page, cp.Line, model_.Caret()) - Unzoomed(scrollX_, zoom_);
    const Rect c = ClientRect();
    const Point d = CaretScrollDelta(t, LineHeight(cp.Page, cp.Line), x, c.Width(), c.Height(), zoom_);
    ScrollBy(d.x, d.y);
}

// Turns a scroll-bar request into a target offset and hands the difference to ScrollBy, which
// clamps it. Codes not listed here, such as the end-of-scroll notice, are ignored.
void TQVEdit::OnScroll(int bar, int code) {
    const Rect c = ClientRect();
    const Size ez = GridExtentZoomed();
    const int current = bar == SB_HORZ ? scrollX_ : scrollY_;
    const int page = bar == SB_HORZ ? c.Width() : c.Height();
    const int end = std::max(0, (bar == SB_HORZ ? ez.cx : ez.cy) - page);
    int target = current;
    switch (code) {
        case SB_LINEUP: target -= kWheelStep; break;
        case SB_LINEDOWN: target += kWheelStep; break;
        case SB_PAGEUP: target -= page; break;
        case SB_PAGEDOWN: target += page; break;
        case SB_THUMBTRACK:
        // Both thumb codes use trackPos, so the view follows the thumb while it is dragged as well
        // as when it is dropped.
        case SB_THUMBPOSITION: target = GetScrollInfo(bar).trackPos; break;
        case SB_TOP: target = 0; break;
        case SB_BOTTOM: target = end; break;
        default: return;
    }
    if (bar == SB_HORZ)
        ScrollBy(target - current, 0);
    else
        ScrollBy(0, target - current);
}

// Without Shift, each wheel notch scrolls kWheelStep: a delta of 240 scrolls 64 pixels up. With
// Shift, each event scrolls a whole client height in the direction of the delta's sign.
void TQVEdit::Wheel(int delta, bool shift) {
    const int step = shift ? ClientRect().Height() : (delta / WHEEL_DELTA) * kWheelStep;
    ScrollBy(0, shift ? (delta > 0 ? -step : step) : -step);
}

// Converts client pixels to unzoomed view coordinates, the space that page origins are in.
Point TQVEdit::ViewPoint(int x, int y) const {
    return {Unzoomed(x, zoom_) + Unzoomed(scrollX_, zoom_), Unzoomed(y, zoom_) + Unzoomed(scrollY_, zoom_)};
}

// Each page's hit box reaches half a gap beyond its edges, so a click in the gap goes to the
// nearer page. The scan is linear and returns the first match, or -1 when the point is outside
// every page.
int TQVEdit::PageAtViewPoint(Point p) const {
    const TPageGrid grid = Grid();
    const int columns = Columns();
    const int half = grid.Gap / 2;
    for (int i = 0; i < grid.PageCount; ++i) {
        const Point o = grid.PageOrigin(i, columns);
        if (p.x >= o.x - half && p.x < o.x + grid.PageWidth + half && p.y >= o.y - half &&
            p.y < o.y + grid.PageHeight + half)
            return i;
    }
    return -1;
}

// ---- caret

uint32_t TQVEdit::CellAt(int logical) const {
    const TCellBuffer& b = model_.Buffer();
    if (logical < 1 || logical >= model_.EndPosition()) return kSentinel;
    return b.At(b.ToPhysical(logical));
}

// The caret's line is the last line, across all pages in order, whose Start is at or before the
// caret. When no line qualifies, the place keeps its default, which callers treat as absent
// through Page < 0. Every line is scanned on each call.
TQVEdit::CaretPlace TQVEdit::FindCaret() const {
    CaretPlace place;
    const int caret = model_.Caret();
    const TQVTextInfo& pages = layout_.Pages();
    for (size_t p = 0; p < pages.size(); ++p)
        for (size_t l = 0; l < pages[p].Lines.size(); ++l)
            if (pages[p].Lines[l].Start <= caret) place = {static_cast<int>(p), static_cast<int>(l)};
    return place;
}

int TQVEdit::LineHeight(int page, int line) const {
    return layout_.Pages()[static_cast<size_t>(page)].Lines[static_cast<size_t>(line)].Height;
}

// The caret is as tall as an 'H' in the typing font. A typing font missing from the font list
// falls back to font 0. const_cast is needed because the glyph source measures through a non-const
// call.
int TQVEdit::CaretHeight() const {
    int font = model_.Fonts.IndexOf(model_.SelectedFont);
    if (font < 0) font = 0;
    return const_cast<TEditGlyphSource&>(glyphs_).GlyphMetrics(u'H', static_cast<uint32_t>(font), 0).Height;
}

// The page's frame in client pixels, found by shifting the page origin by the unzoomed scroll
// offset and then zooming.
Rect TQVEdit::PageRect(int page) const {
    const TPageGrid grid = Grid();
    const Point o = grid.PageOrigin(page, Columns());
    const int x = o.x - Unzoomed(scrollX_, zoom_), y = o.y - Unzoomed(scrollY_, zoom_);
    const Rect c = ClientRect();
    return ViewRectToClient({x, y, x + grid.PageWidth, y + grid.PageHeight}, c.Width(), c.Height(), zoom_);
}

Rect TQVEdit::CaretRect() const {
    const CaretPlace cp = FindCaret();
    if (cp.Page < 0) return {};
    const Point o = Grid().PageOrigin(cp.Page, Columns());
    const int lineTop = layout_.LineTops(cp.Page)[static_cast<size_t>(cp.Line)];
    const int h = CaretHeight();
    const int x = o.x + const_cast<TQVEdit*>(this)->Drawing().CaretX(cp.Page, cp.Line, model_.Caret());
    // The caret's bottom sits on the line's bottom, and its top is one caret height above.
    const int top = o.y + lineTop + LineHeight(cp.Page, cp.Line) - h;
    const int cx = Zoomed(x - Unzoomed(scrollX_, zoom_), zoom_);
    const int cy = Zoomed(top - Unzoomed(scrollY_, zoom_), zoom_);
    // A font taller or a line wider than the page would put the caret on the page's frame
    // and the grid round it: it is kept on the page, at least a pixel high.
    const Rect page = PageRect(cp.Page);
    const int left = std::clamp(cx, page.left, std::max(page.left, page.right - 2));
    const int caretTop = std::clamp(cy, page.top, std::max(page.top, page.bottom - 1));
    const int bottom = std::clamp(cy + Zoomed(h, zoom_), caretTop + 1, std::max(caretTop + 1, page.bottom));
    return {left, caretTop, std::min(left + 2, std::max(left + 1, page.right)), bottom};
}

// Page and row are 1-based. The column is the number of content cells from the line start to the
// caret, plus one, so attribute cells are not counted. The page count is at least 1, even when the
// message is empty.
TQVEditStatus TQVEdit::Status() const {
    TQVEditStatus s;
    const CaretPlace cp = FindCaret();
    if (cp.Page >= 0) {
        const TQVLineInfo& line = layout_.Pages()[static_cast<size_t>(cp.Page)].Lines[static_cast<size_t>(cp.Line)];
        s.Page = cp.Page + 1;
        s.Row = cp.Line + 1;
        s.Column = model_.CountContentCells(model_.Caret(), line.Start) + 1;
    }
    s.PageCount = std::max(1, layout_.GetPageCount());
    s.Overwrite = overwrite_;
    return s;
}

// The system caret is shown only while the control has focus. WM_KILLFOCUS hides it.
void TQVEdit::PlaceCaret() {
    if (focused_) caret_.Show(CaretRect());
}

// The input method window is placed at the caret rectangle before listeners are told the new
// status.
void TQVEdit::ReportStatus() {
    SetInputMethodCaret(CaretRect());
    PlaceCaret();
    if (OnStatusChange) OnStatusChange(this, Status());
}

TQVEdit::TypingAttributes TQVEdit::CurrentTypingAttributes() const {
    return {model_.SelectedFont, model_.SelectedColor, model_.CustomForeColor(), model_.CustomBackColor(),
            model_.SelectedOutline, model_.SelectedOutlineColor};
}

// Each listener is called only when its attribute differs from the earlier snapshot. Custom fore
// and back colours are compared only while the custom colour index is selected.
void TQVEdit::ReportTypingChanges(const TypingAttributes& before) {
    if (!(model_.SelectedFont == before.Font) && OnFontChange) OnFontChange(this, model_.SelectedFont);
    const bool custom = model_.SelectedColor == TQVEditModel::kCustomColorIndex;
    if ((model_.SelectedColor != before.Color ||
         (custom && (model_.CustomForeColor() != before.Fore || model_.CustomBackColor() != before.Back))) &&
        OnColorChange)
        OnColorChange(this, model_.SelectedColor, model_.CustomForeColor(), model_.CustomBackColor());
    if (model_.SelectedOutline != before.Outline && OnOutLineChange) OnOutLineChange(this, model_.SelectedOutline);
    if (model_.SelectedOutlineColor != before.OutlineColor && OnOutLineColorChange)
        OnOutLineColorChange(this, static_cast<int>(model_.SelectedOutlineColor));
}

void TQVEdit::RefreshTypingAttributes() {
    const TypingAttributes before = CurrentTypingAttributes();
    qvt::RefreshTypingAttributes(model_);
    ReportTypingChanges(before);
}

void TQVEdit::ApplySignSettings() {
    // The changes are reported against the reset values, so the colour is always announced
    // again (the colour choices depend on the sign's colour type).
    TypingAttributes before = CurrentTypingAttributes();
    // Outline and outline colour are announced only when they differ from 0 and 255.
    before.Color = -1;
    before.Outline = 0;
    before.OutlineColor = 255;
    model_.ApplySignSettings();
    // The sign may have been turned as well: characters are measured as they are drawn.
    metrics_.SetSignRotate(SignRotate);
    ReportTypingChanges(before);
    Relayout();
    UpdateScrollBars();
    ReportStatus();
    Invalidate();
}

// Does nothing when neither the caret nor the anchor moved, so no empty move enters the history.
// Otherwise the move is recorded, the caret is scrolled into view, and the typing attributes are
// taken from the new place.
void TQVEdit::AfterCaretMove(int oldCaret, int oldAnchor) {
    if (model_.Caret() == oldCaret && model_.Anchor() == oldAnchor) return;
    history_.RecordCaretMove(oldCaret, oldAnchor);
    ScrollToCaret();
    RefreshTypingAttributes();
    ReportStatus();
    Invalidate();
}

// Time and counter fields get the same timestamp, so a single layout or paint shows them all at
// one instant.
void TQVEdit::UpdateLiveSamples() {
    const double now = platform::NowDateTime();
    model_.TimeFormats.SampleDateTime = now;
    model_.Counters.SampleDateTime = now;
}

// The one-second timer starts once and only while the message has time formats or counters. Its
// ticks repaint the control through WM_TIMER.
void TQVEdit::StartLiveTimer() {
    if (liveTimer_ || (model_.TimeFormats.Count() == 0 && model_.Counters.Count() == 0)) return;
    liveTimer_ = SetTimer(Handle(), kLiveFieldTimer, 1000);
}

// Live samples are refreshed before the layout, so live fields are measured with current values.
// all re-lays out everything, while the default re-lays out only changes.
void TQVEdit::Relayout(bool all) {
    UpdateLiveSamples();
    if (all)
        layout_.Relayout();
    else
        layout_.RelayoutChanges();
}

// The order matters: the relayout fixes the page count and the extent, the bars then set the
// scroll limits, and ScrollToCaret works inside them. Clearing the remembered column makes the
// next Up or Down take its column from where the caret now is.
void TQVEdit::AfterEdit(bool relayoutAll) {
    Relayout(relayoutAll);
    StartLiveTimer();
    rememberedColumn_ = rememberedHeight_ = 0;
    UpdateScrollBars();
    ScrollToCaret();
    ReportStatus();
    Invalidate();
}

// An anchor of 0 means no selection. With extend, a selection starts at the old caret: caret 5
// with Shift+Right to 6 gives anchor 5 and caret 6. An anchor that ends on the caret is cleared,
// so an empty selection never lasts. keepColumn keeps the remembered x for runs of vertical moves.
void TQVEdit::MoveCaretTo(int logical, bool extend, bool keepColumn) {
    const int oldCaret = model_.Caret(), oldAnchor = model_.Anchor();
    if (!keepColumn) rememberedColumn_ = rememberedHeight_ = 0;
    if (extend) {
        if (model_.Anchor() == 0) model_.SetAnchor(oldCaret);
    } else {
        model_.SetAnchor(0);
    }
    model_.MoveCaret(logical);
    if (model_.Anchor() == model_.Caret()) model_.SetAnchor(0);
    AfterCaretMove(oldCaret, oldAnchor);
}

// Returns the position just before the nearest content cell to the left, so attribute cells are
// skipped. It returns 1 when there is none.
int TQVEdit::PreviousContent(int logical) const {
    for (int p = logical - 1; p >= 1; --p)
        if (IsContent(CellAt(p))) return p;
    return 1;
}

// Returns the position just after the first content cell at or after logical. If cell 3 is an
// attribute and cell 4 a character, caret 3 gives 5. It returns EndPosition when there is none.
int TQVEdit::NextContent(int logical) const {
    const int end = model_.EndPosition();
    for (int p = logical; p < end; ++p)
        if (IsContent(CellAt(p))) return p + 1;
    return end;
}

// A break stops the first pass, so Ctrl+Left from a line start stays put.
int TQVEdit::WordLeft(int logical) const {
    int p = logical;
    // Over delimiters and non-characters, then over the word; never across a break.
    while (p > 1) {
        const uint32_t c = CellAt(p - 1);
        if (IsBreak(c)) return p;
        if (IsCharacter(c) && !IsWordDelimiter(c)) break;
        --p;
    }
    // Attribute cells are stepped over inside the word, so style marks do not split it.
    while (p > 1) {
        const uint32_t c = CellAt(p - 1);
        if (IsAttribute(c)) {
            --p;
            continue;
        }
        if (!IsCharacter(c) || IsWordDelimiter(c)) break;
        --p;
    }
    return p;
}

// The first pass leaves the current word and stops at a delimiter or a non-character content cell.
// The second pass skips delimiters up to the next word character or break.
int TQVEdit::WordRight(int logical) const {
    const int end = model_.EndPosition();
    int p = logical;
    while (p < end) {
        const uint32_t c = CellAt(p);
        if (IsBreak(c)) {
            // A break with content between the caret and it ends the move at the line's end.
            if (model_.CountContentCells(p, logical) != 0) return p;
            // The caret stands at the end of its line: the next word is on the next line.
            ++p;
            break;
        }
        if (IsContent(c) && (!IsCharacter(c) || IsWordDelimiter(c))) break;
        ++p;
    }
    while (p < end) {
        const uint32_t c = CellAt(p);
        if (IsBreak(c)) return p;
        if (IsCharacter(c) && !IsWordDelimiter(c)) break;
        ++p;
    }
    return p;
}

// The position after the previous break, or 1 in the first paragraph.
int TQVEdit::ParagraphStart(int logical) const {
    for (int p = logical - 1; p >= 1; --p)
        if (IsBreak(CellAt(p))) return p + 1;
    return 1;
}

// The position after the next break, which is the next paragraph's start, or EndPosition when
// there is none.
int TQVEdit::NextParagraph(int logical) const {
    const int end = model_.EndPosition();
    for (int p = logical; p < end; ++p)
        if (IsBreak(CellAt(p))) return p + 1;
    return end;
}

// The drawing reports where the line's cells end. kNoCell means the line runs to the end of the
// text.
int TQVEdit::LineEndPosition(int page, int line) const {
    TLineEnd end;
    const_cast<TQVEdit*>(this)->Drawing().LineCells(page, line, &end);
    return end.Cell == kNoCell ? model_.EndPosition() : end.Position;
}

// Finds the word around a position. When the cell there is a break or not content, the probe moves
// to the previous content cell. The range then grows in both directions over cells of the same
// class (delimiters or word cells), steps over non-content cells, and stops at breaks. A run of
// spaces is therefore one unit. from equals to when no word is found.
void TQVEdit::WordAt(int logical, int& from, int& to) const {
    const int end = model_.EndPosition();
    uint32_t here = CellAt(logical);
    int probe = logical;
    if (!IsContent(here) || IsBreak(here)) {
        probe = PreviousContent(logical);
        here = CellAt(probe);
    }
    from = to = logical;
    if (IsBreak(here) || !IsContent(here)) return;
    const bool delimiter = IsWordDelimiter(here);
    from = probe;
    while (from > 1) {
        const uint32_t c = CellAt(from - 1);
        if (IsBreak(c) || (IsContent(c) && IsWordDelimiter(c) != delimiter)) break;
        --from;
    }
    to = probe;
    while (to < end) {
        const uint32_t c = CellAt(to);
        if (IsBreak(c) || (IsContent(c) && IsWordDelimiter(c) != delimiter)) break;
        ++to;
    }
}

// The remembered column is stored plus kRemembered, so that 0 can mean unset even when the caret's
// x is 0. Moving past the first or last line goes to the previous or next page. The caret stays
// where it is on the first page's top line, on the last page, or before a page with no lines.
int TQVEdit::VerticalMove(int rows) {
    const CaretPlace cp = FindCaret();
    if (cp.Page < 0) return model_.Caret();
    if (rememberedColumn_ == 0)
        rememberedColumn_ = Drawing().CaretX(cp.Page, cp.Line, model_.Caret()) + kRemembered;
    const TQVTextInfo& pages = layout_.Pages();
    int page = cp.Page, line = cp.Line + rows;
    if (line < 0) {
        if (page == 0) return model_.Caret();
        --page;
        line = static_cast<int>(pages[static_cast<size_t>(page)].Lines.size()) - 1;
    } else if (line >= static_cast<int>(pages[static_cast<size_t>(page)].Lines.size())) {
        if (page + 1 >= static_cast<int>(pages.size()) || pages[static_cast<size_t>(page) + 1].Lines.empty())
            return model_.Caret();
        ++page;
        line = 0;
    }
    // Covers a previous page that has no lines, where size minus one is -1.
    if (line < 0) return model_.Caret();
    return Drawing().PositionAtX(page, line, rememberedColumn_ - kRemembered);
}

// Returns the caret position one screen up or down, keeping the remembered column and height. The
// distance is the view height in page units less one and a half lines.
int TQVEdit::PageScroll(int direction) {
    const CaretPlace cp = FindCaret();
    if (cp.Page < 0) return model_.Caret();
    const TQVTextInfo& pages = layout_.Pages();
    const auto& lines = pages[static_cast<size_t>(cp.Page)].Lines;
    const std::vector<int32_t> tops = layout_.LineTops(cp.Page);
    const int lineHeight = LineHeight(cp.Page, cp.Line);
    const int distance = Unzoomed(ClientRect().Height(), zoom_) - 3 * lineHeight / 2;
    if (rememberedColumn_ == 0)
        rememberedColumn_ = Drawing().CaretX(cp.Page, cp.Line, model_.Caret()) + kRemembered;
    if (rememberedHeight_ == 0) rememberedHeight_ = tops[static_cast<size_t>(cp.Line)] + kRemembered;
    const int column = rememberedColumn_ - kRemembered;
    const int height = rememberedHeight_ - kRemembered;
    const int textTop = tops.front();
    const int textBottom = tops.back() + lines.back().Height;
    const int pageCount = static_cast<int>(pages.size());
    const bool edgePage = direction > 0 ? cp.Page == pageCount - 1 : cp.Page == 0;
    const int target = tops[static_cast<size_t>(cp.Line)] + direction * distance;
    // A target inside the text of the current page, or any move from the first or last page, stays
    // on this page, clamped to its text. For example, PgDn from the last page lands on its bottom
    // line.
    if ((target >= textTop && target < textBottom) || edgePage) {
        const int line = Drawing().LineAt(cp.Page, std::clamp(target, textTop, textBottom - 1));
        rememberedHeight_ = 0;
        return Drawing().PositionAtX(cp.Page, line, column);
    }
    // Otherwise the move covers whole rows of the grid. The number of rows is the distance divided
    // by the height of a row, which is at least 1. The page index moves by that many rows times
    // the column count and is clamped to the existing pages.
    const int rowHeight = model_.PageProperties.Height + TQVPageDrawing::kScreenGap;
    const int rows = std::max(1, distance / std::max(1, rowHeight));
    const int page = std::clamp(cp.Page + direction * rows * Columns(), 0, pageCount - 1);
    if (pages[static_cast<size_t>(page)].Lines.empty()) return pages[static_cast<size_t>(page)].Start;
    // A one-row move lands on the target page's top line. Longer moves keep the remembered height
    // within the page.
    const int y = rows == 1 ? layout_.LineTops(page).front() : height;
    return Drawing().PositionAtX(page, Drawing().LineAt(page, y), column);
}

// ---- keyboard

LRESULT TQVEdit::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Modifier states are read once per message, as they are at the time the message is handled.
    const bool shift = IsKeyHeld(VK_SHIFT), ctrl = IsKeyHeld(VK_CONTROL);
    switch (message) {
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTTAB;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const int vk = static_cast<int>(wParam);
            if (vk == VK_MENU) {
                // Bit 30 of lParam marks auto-repeat, so holding Alt down does not restart a code
                // already being typed.
                if (!(lParam & (LPARAM{1} << 30))) altCode = 0;
                return 0;
            }
            // While Alt is held, numpad digits build the code. Other keys go to default
            // processing, for example menu accelerators.
            if (message == WM_SYSKEYDOWN || IsKeyHeld(VK_MENU)) {
                if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
                    // Capped so that a long run of digits cannot wrap round to a small code.
                    altCode = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{altCode} * 10 + (vk - VK_NUMPAD0), 0x7FFFFFFF));
                    return 0;
                }
                return DefWindowProc(message, wParam, lParam);
            }
            KeyDown(vk, shift, ctrl);
            return 0;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // A nonzero code is typed when Alt is released. altPending is set even when the code
            // is dropped, so the character message that follows is swallowed either way. altCode
            // is cleared by that message or at the next Alt press.
            if (static_cast<int>(wParam) == VK_MENU && altCode != 0) {
                const uint32_t code = altCode;
                altPending = true;
                // Only codes of one UTF-16 unit are characters; anything larger would be read
                // as a tag cell, so it is dropped.
                if (code <= 0xFFFF) TypeCell(code);
            }
            return 0;
        case WM_CHAR:
            if (altPending) {
                altPending = false;
                altCode = 0;
                return 0;
            }
            KeyPress(static_cast<char16_t>(wParam));
            return 0;
        case WM_LBUTTONDBLCLK:
            // The caret goes to the clicked cell first (as the first click of the pair put
            // it), then the word there is selected.
            MouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), wParam & MK_SHIFT, wParam & MK_CONTROL);
            dblClick_ = true;
            MouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), wParam & MK_SHIFT, wParam & MK_CONTROL);
            return 0;
        case WM_LBUTTONDOWN:
            MouseDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), wParam & MK_SHIFT, wParam & MK_CONTROL);
            return 0;
        case WM_MOUSEMOVE: MouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
        case WM_LBUTTONUP:
            // Capture is released only if a drag set it. WM_CAPTURECHANGED also ends a drag that
            // lost capture some other way.
            if (dragging_) {
                dragging_ = false;
                ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED: dragging_ = false; return 0;
        case WM_MOUSEWHEEL:
            Wheel(GET_WHEEL_DELTA_WPARAM(wParam), GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT);
            return 0;
        case WM_HSCROLL: OnScroll(SB_HORZ, LOWORD(wParam)); return 0;
        case WM_VSCROLL: OnScroll(SB_VERT, LOWORD(wParam)); return 0;
        // After the bars are resized, ScrollBy(0,0) re-clamps the offsets against the new client
        // size and moves the bar positions if they changed.
        case WM_SIZE:
            UpdateScrollBars();
            ScrollBy(0, 0);
            PlaceCaret();
            Invalidate();
            return 0;
        case WM_SETFOCUS:
            focused_ = true;
            PlaceCaret();
            Invalidate();
            return 0;
        case WM_KILLFOCUS:
            focused_ = false;
            caret_.Hide();
            Invalidate();
            return 0;
        // Repaints on each tick of the live-field timer. Paint takes a new time sample, so clocks
        // and counters advance.
        case WM_TIMER:
            if (wParam == kLiveFieldTimer) Invalidate();
            return 0;
        // Editing commands sent as messages take the same paths as their shortcut keys.
        case QVE_COPY: Copy(); return 0;
        case QVE_CUT: Cut(); return 0;
        case QVE_PASTE: Paste(); return 0;
        case QVE_DELETE: DeleteForward(); return 0;
        case QVE_SELECTALL: SelectAll(); return 0;
        case QVE_UNDO: Undo(); return 0;
        case QVE_REDO: Redo(); return 0;
        default: return CustomDrawnWidget::WndProc(message, wParam, lParam);
    }
}

// Ctrl shortcuts are handled first. Any Ctrl combination not listed is ignored rather than passed
// on to the plain keys.
void TQVEdit::KeyDown(int key, bool shift, bool ctrl) {
    const int caret = model_.Caret();
    if (ctrl) {
        switch (key) {
            case VK_RETURN: TypeCell(kPageBreak); return;
            case 'A': SelectAll(); return;
            case 'B': ToggleFontStyle(1); return;
            case 'I': ToggleFontStyle(2); return;
            case 'U': ToggleFontStyle(4); return;
            case 'C': Copy(); return;
            case 'V': Paste(); return;
            case 'X': Cut(); return;
            case 'Z': Undo(); return;
            case 'Y': Redo(); return;
            case VK_LEFT: MoveCaretTo(WordLeft(caret), shift); return;
            case VK_RIGHT: MoveCaretTo(WordRight(caret), shift); return;
            case VK_UP: {
                int start = ParagraphStart(caret);
                // Ctrl+Up at a paragraph's first content cell goes on to the previous paragraph's
                // start instead of staying put.
                if (model_.CountContentCells(caret, start) == 0 && start > 1) start = ParagraphStart(start - 1);
                MoveCaretTo(start, shift);
                return;
            }
            case VK_DOWN: MoveCaretTo(NextParagraph(caret), shift); return;
            case VK_HOME: MoveCaretTo(1, shift); return;
            case VK_END: MoveCaretTo(model_.EndPosition(), shift); return;
            case VK_PRIOR: MoveCaretTo(PageScroll(-1), shift, true); return;
            case VK_NEXT: MoveCaretTo(PageScroll(1), shift, true); return;
            default: return;
        }
    }
    const CaretPlace cp = FindCaret();
    const TQVTextInfo& pages = layout_.Pages();
    switch (key) {
        // Backspace at the start of a line's content first tries to reduce its indent. It deletes
        // only when there was nothing to reduce.
        case VK_BACK:
            if (IndentParagraph(true, false)) return;
            history_.Delete(true);
            AfterEdit();
            return;
        // Tab at a line start indents the paragraph. Anywhere else, or when the indent is already
        // at its limit, it types a tab cell.
        case VK_TAB:
            if (!IndentParagraph(false, true)) TypeCell(kTab);
            return;
        case VK_RETURN: TypeCell(kLineBreak); return;
        case VK_DELETE: DeleteForward(); return;
        case VK_INSERT:
            overwrite_ = !overwrite_;
            ReportStatus();
            return;
        case VK_LEFT: MoveCaretTo(PreviousContent(caret), shift); return;
        case VK_RIGHT: MoveCaretTo(NextContent(caret), shift); return;
        case VK_UP: MoveCaretTo(VerticalMove(-1), shift, true); return;
        case VK_DOWN: MoveCaretTo(VerticalMove(1), shift, true); return;
        case VK_HOME:
            if (cp.Page >= 0) MoveCaretTo(pages[static_cast<size_t>(cp.Page)].Lines[static_cast<size_t>(cp.Line)].Start, shift);
            return;
        case VK_END:
            if (cp.Page >= 0) MoveCaretTo(LineEndPosition(cp.Page, cp.Line), shift);
            return;
        // PgUp goes to the current page's start, or to the previous page's start when the caret is
        // already at its page's first content cell.
        case VK_PRIOR: {
            if (cp.Page < 0) return;
            int page = cp.Page;
            if (model_.CountContentCells(caret, pages[static_cast<size_t>(page)].Start) == 0 && page > 0) --page;
            MoveCaretTo(pages[static_cast<size_t>(page)].Start, shift);
            return;
        }
        // PgDn goes to the next page's start. On the last page it goes to the end of its last
        // line.
        case VK_NEXT: {
            if (cp.Page < 0) return;
            if (cp.Page + 1 < static_cast<int>(pages.size())) {
                MoveCaretTo(pages[static_cast<size_t>(cp.Page) + 1].Start, shift);
            } else {
                const int last = static_cast<int>(pages[static_cast<size_t>(cp.Page)].Lines.size()) - 1;
                MoveCaretTo(LineEndPosition(cp.Page, last), shift);
            }
            return;
        }
        default: return;
    }
}

// Control characters are dropped here because Enter, Tab and Backspace arrive through KeyDown. A
// space at a line start indents the paragraph instead of being typed.
void TQVEdit::KeyPress(char16_t ch) {
    if (ch < 32) return;
    if (ch == u' ' && IndentParagraph(false, false)) return;
    TypeCell(ch);
}

void TQVEdit::TypeCell(uint32_t cell) {
    history_.Type(cell, overwrite_);
    AfterEdit();
}

// Changes the indent of the caret's paragraph. It works only when nothing is selected and no
// content cell lies between the line start and the caret. It returns false when the format would
// not change, so the calling key then acts normally.
bool TQVEdit::IndentParagraph(bool reduce, bool tab) {
    const CaretPlace cp = FindCaret();
    if (cp.Page < 0 || model_.HasSelection()) return false;
    const TQVLineInfo line = layout_.Pages()[static_cast<size_t>(cp.Page)].Lines[static_cast<size_t>(cp.Line)];
    if (model_.CountContentCells(model_.Caret(), line.Start) != 0) return false;
    TQVParaFormat format;
    // A format index that is out of range leaves the default format in place.
    if (line.ParaFormat < model_.ParaFormats.Count()) format.Assign(model_.ParaFormats.Items(line.ParaFormat));
    const TQVParaFormat before = format;
    const bool first = line.Flags & lfParagraphStart;
    const TPageProperties& p = model_.PageProperties;
    const int available = p.Width - p.LeftMargin - p.RightMargin;
    if (!reduce) {
        // An increase is allowed only if at least 16 units remain after it. With an available
        // width of 96, a FirstIndent of 72 becomes 80, and at 80 the check 104 > 96 refuses any
        // more. Tab on a continuation line raises both indents, while a space raises only Indent.
        if ((tab || first) && available >= format.FirstIndent + kIndentStep + 16) format.FirstIndent += kIndentStep;
        if (!first && available >= format.Indent + kIndentStep + 16) format.Indent += kIndentStep;
    } else {
        // Reduces by one step and drops to 0 below 9: 12 becomes 4 and 5 becomes 0. A continuation
        // line whose Indent is already 0 lets Backspace delete.
        const auto less = [](int32_t v) { return v < 9 ? 0 : v - kIndentStep; };
        if (!first && format.Indent == 0) return false;
        if (!first) format.Indent = less(format.Indent);
        if (format.FirstIndent > 0) format.FirstIndent = less(format.FirstIndent);
    }
    if (format == before) return false;
    // The caret goes past the marks before the line's first cell, so that the paragraph's
    // own mark is found and replaced rather than a second one put in.
    int caret = model_.Caret();
    while (caret < model_.EndPosition() && !IsContent(CellAt(caret))) ++caret;
    model_.Buffer().MoveGap(model_.Buffer().ToPhysical(caret));
    history_.SetParagraph(format);
    AfterEdit(true);
    return true;
}

void TQVEdit::ToggleFontStyle(uint8_t bit) {
    TQVFont font = model_.SelectedFont;
    font.Style ^= bit;
    ApplyFont(font);
    if (OnFontChange) OnFontChange(this, model_.SelectedFont);
}

// ---- mouse

void TQVEdit::MouseDown(int x, int y, bool shift, bool ctrl) {
    SetFocus(Handle());
    const int oldCaret = model_.Caret(), oldAnchor = model_.Anchor();
    if (dblClick_) {
        dblClick_ = false;
        // A double-click selects the word around the caret that the first MouseDown placed, with
        // the anchor at the word's start and the caret at its end. With Shift or Ctrl held, it is
        // handled as a plain click instead.
        if (!shift && !ctrl) {
            int from = 0, to = 0;
            WordAt(model_.Caret(), from, to);
            if (to > from) {
                model_.SetAnchor(0);
                model_.MoveCaret(to);
                model_.SetAnchor(from);
                AfterCaretMove(oldCaret, oldAnchor);
            }
            return;
        }
    }
    const Point v = ViewPoint(x, y);
    const int page = PageAtViewPoint(v);
    if (page < 0) return;
    const Point o = Grid().PageOrigin(page, Columns());
    const Point inPage{v.x - o.x, v.y - o.y};
    const int position = Drawing().PositionAt(page, inPage);
    dragging_ = true;
    SetCapture(Handle());
    rememberedColumn_ = rememberedHeight_ = 0;
    // Ctrl+click selects the clicked line together with its closing break. A second Ctrl+click on
    // the same line while the whole line is still selected widens the selection to the paragraph.
    if (ctrl) {
        const int line = Drawing().LineAt(page, inPage.y);
        if (line < 0) return;
        const TQVLineInfo& info = layout_.Pages()[static_cast<size_t>(page)].Lines[static_cast<size_t>(line)];
        const int lineStart = info.Start;
        int lineEnd = LineEndPosition(page, line);
        if (IsBreak(CellAt(lineEnd))) ++lineEnd;
        int from = lineStart, to = lineEnd;
        const bool wholeLineSelected = model_.HasSelection() && std::min(model_.Anchor(), model_.Caret()) <= lineStart &&
                                       std::max(model_.Anchor(), model_.Caret()) >= lineEnd;
        if (page == lastCtrlClickPage_ && line == lastCtrlClickLine_ && wholeLineSelected) {
            from = ParagraphStart(lineStart);
            to = NextParagraph(std::max(lineStart, lineEnd - 1));
        }
        lastCtrlClickPage_ = page;
        lastCtrlClickLine_ = line;
        model_.SetAnchor(0);
        model_.MoveCaret(to);
        model_.SetAnchor(from);
        AfterCaretMove(oldCaret, oldAnchor);
        return;
    }
    MoveCaretTo(position, shift);
}

// The cursor is an I-beam over pages. During a drag outside the client area, the view scrolls one
// step per mouse move, and the selection's caret follows the pointer while it is over a page.
void TQVEdit::MouseMove(int x, int y) {
    const Rect c = ClientRect();
    const Point v = ViewPoint(x, y);
    const int page = PageAtViewPoint(v);
    SetCursorShape(page >= 0 ? CursorShape::IBeam : CursorShape::Arrow);
    if (!dragging_) return;
    if (x < 0 || y < 0 || x >= c.Width() || y >= c.Height()) {
        const int dx = x < 0 ? -kDragScrollStep : x >= c.Width() ? kDragScrollStep : 0;
        const int dy = y < 0 ? -kDragScrollStep : y >= c.Height() ? kDragScrollStep : 0;
        ScrollBy(dx, dy);
    }
    if (page < 0) return;
    const Point o = Grid().PageOrigin(page, Columns());
    const int position = Drawing().PositionAt(page, {v.x - o.x, v.y - o.y});
    MoveCaretTo(position, true);
}

// ---- commands

bool TQVEdit::HasSelection() const {
    return model_.Anchor() != 0 && model_.CountContentCells(model_.Anchor(), model_.Caret()) != 0;
}

bool TQVEdit::CanPaste() const {
    return Clipboard::HasFormat(RichTextFormat()) || Clipboard::HasFormat(CF_UNICODETEXT);
}

// Puts three formats on the clipboard: the model saved as rich-text bytes, the selected text, and
// a picture of the page where the selection starts. The picture is drawn at the page's size, at
// least 1×1, onto the page's background colour.
void TQVEdit::Copy() {
    if (!HasSelection()) return;
    ClipboardContent content;
    content.SetData(RichTextFormat(), qvt::SaveToBytes(model_, true));
    content.SetText(model_.SelectionText());
    // The selected cells of the page where the selection starts.
    const int start = std::min(model_.Anchor(), model_.Caret());
    int page = 0;
    const TQVTextInfo& pages = layout_.Pages();
    for (size_t p = 0; p < pages.size(); ++p)
        if (pages[p].Start <= start) page = static_cast<int>(p);
    const int w = std::max(1, model_.PageProperties.Width), h = std::max(1, model_.PageProperties.Height);
    Bitmap bitmap(w, h, 24);
    DeviceContext dc(bitmap);
    dc.FillRect({0, 0, w, h}, Brush::SolidColor(model_.PageProperties.BackColor));
    Drawing().DrawPage(kClipboardDrawFlags, dc, page);
    content.SetBitmap(bitmap);
    Clipboard::Set(content);
}

void TQVEdit::Cut() {
    if (!HasSelection()) return;
    Copy();
    DeleteForward();
}

// Rich text is preferred. Its stream is checked by counting its cells first, and on failure the
// plain text is used instead. When neither format gives data, nothing changes.
void TQVEdit::Paste() {
    if (!CanPaste()) return;
    TQVClipboardData data;
    data.RichText = Clipboard::GetData(RichTextFormat());
    if (data.RichText) {
        // A broken rich-text stream is checked before anything changes, and the plain
        // text taken instead, so that the selection is not lost to a paste that fails.
        try {
            MemoryStream stream(*data.RichText);
            qvt::CountContentCells(stream);
        } catch (const std::exception&) {
            data.RichText.reset();
        }
    }
    if (!data.RichText) data.Text = Clipboard::GetText();
    if (!data.RichText && !data.Text) return;
    try {
        // A platform::Exception from the paste is shown in a message box, and AfterEdit is
        // skipped.
        history_.Paste(data);
    } catch (const platform::Exception& e) {
        // A stream whose items the lists cannot number is refused whole; the text stays.
        platform::MessageBox(this, e.what(), "Error", platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    AfterEdit();
}

void TQVEdit::DeleteForward() {
    history_.Delete(false);
    AfterEdit();
}

// Caret at the end and anchor at 1. In an empty message the caret is at 1, so the anchor is
// cleared and no empty selection is left.
void TQVEdit::SelectAll() {
    const int oldCaret = model_.Caret(), oldAnchor = model_.Anchor();
    model_.SetAnchor(0);
    model_.MoveCaret(model_.EndPosition());
    model_.SetAnchor(1);
    if (model_.Caret() == 1) model_.SetAnchor(0);
    AfterCaretMove(oldCaret, oldAnchor);
}

// An undone step can change the page properties. They are then applied without a new history
// record, which also tells OnPagePropChange. Undo always re-lays out the whole message.
void TQVEdit::Undo() {
    if (!history_.CanUndo()) return;
    const TPageProperties before = model_.PageProperties;
    history_.Undo();
    if (!(model_.PageProperties == before)) SetPagePropertiesNoUndo(model_.PageProperties);
    AfterEdit(true);
}

void TQVEdit::Redo() {
    if (!history_.CanRedo()) return;
    const TPageProperties before = model_.PageProperties;
    history_.Redo();
    if (!(model_.PageProperties == before)) SetPagePropertiesNoUndo(model_.PageProperties);
    AfterEdit(true);
}

// ---- methods of the editor window

void TQVEdit::ApplyFont(const TQVFont& font) {
    const uint32_t next = model_.GetAttributesAt(model_.Buffer().GapEnd()).Cell;
    const bool beforeBreak = next == kLineBreak || next == kPageBreak || next == kSentinel;
    if (!HasSelection() && !beforeBreak) {
        model_.SelectedFont = font;
        return;
    }
    history_.SetFont(font);
    model_.SelectedFont = font;
    glyphs_.ClearFonts();
    AfterEdit(true);
}

// Does nothing when the colour index is unchanged, and for the custom index when the fore and back
// colours are unchanged too. With a selection the colour is recorded as an edit; without one it
// becomes the typing colour.
void TQVEdit::ApplyColor(int index, uint32_t fore, uint32_t back) {
    if (index == model_.SelectedColor &&
        (index != TQVEditModel::kCustomColorIndex || (fore == model_.CustomForeColor() && back == model_.CustomBackColor())))
        return;
    if (HasSelection()) {
        history_.SetColor(index, fore, back);
        AfterEdit();
    } else {
        SetSelectedColor(index, fore, back);
    }
}

// With a selection, an outline change re-lays out the whole message, while a colour change re-lays
// out only the changes.
void TQVEdit::ApplyOutline(uint8_t outline) {
    if (outline == model_.SelectedOutline) return;
    if (HasSelection()) {
        history_.SetOutline(outline);
        AfterEdit(true);
    } else {
        model_.SelectedOutline = outline;
    }
}

void TQVEdit::ApplyOutlineColor(uint32_t value) {
    if (value == model_.SelectedOutlineColor) return;
    if (HasSelection()) {
        history_.SetOutlineColor(value);
        AfterEdit();
    } else {
        model_.SelectedOutlineColor = value;
    }
}

void TQVEdit::SetSelectedColor(int index, uint32_t fore, uint32_t back) {
    model_.SelectedColor = index;
    if (index == TQVEditModel::kCustomColorIndex) {
        model_.SetCustomColors(fore, back);
        model_.CustomPairIndex();
    }
}

// Each character is typed through the history in turn, and the relayout and repaint are done once
// at the end.
void TQVEdit::InsertText(const std::u16string& text) {
    for (const char16_t ch : text) history_.Type(ch, overwrite_);
    AfterEdit();
}

// The picture is reduced to the sign's colours before it is stored. An identical picture already
// in the list is reused by index, so the cell refers to one shared entry.
void TQVEdit::InsertBitmap(const Bitmap& bitmap) {
    Bitmap reduced = bitmap;
    ReduceToSignColors(reduced);
    const TQVBitmap picture = TQVBitmap::FromBitmap(reduced);
    int index = model_.Pictures.IndexOf(picture);
    if (index < 0) index = static_cast<int>(model_.Pictures.Add(picture));
    TypeCell(Make(kPicture, static_cast<uint32_t>(index)));
}

// Fields work like pictures: an equal format is reused, otherwise it is added, and the cell
// carries the list index.
void TQVEdit::InsertTimeField(const TQVTimeFormat& format) {
    int index = model_.TimeFormats.IndexOf(format);
    if (index < 0) index = static_cast<int>(model_.TimeFormats.Add(format));
    TypeCell(Make(kTime, static_cast<uint32_t>(index)));
}

void TQVEdit::InsertTempField(const TQVTempFormat& format) {
    int index = model_.TempFormats.IndexOf(format);
    if (index < 0) index = static_cast<int>(model_.TempFormats.Add(format));
    TypeCell(Make(kTemperature, static_cast<uint32_t>(index)));
}

void TQVEdit::InsertCounterField(const TQVDecounter& counter) {
    int index = model_.Counters.IndexOf(counter);
    if (index < 0) index = static_cast<int>(model_.Counters.Add(counter));
    TypeCell(Make(kCounter, static_cast<uint32_t>(index)));
}

// The change is recorded for undo first and then applied.
void TQVEdit::SetPageProperties(const TPageProperties& record) {
    history_.SetPageProperties(record);
    SetPagePropertiesNoUndo(record);
}

void TQVEdit::SetPagePropertiesNoUndo(const TPageProperties& record) {
    model_.PageProperties = record;
    Relayout();
    UpdateScrollBars();
    ReportStatus();
    Invalidate();
    if (OnPagePropChange) OnPagePropChange(this, record);
}

void TQVEdit::SaveToFile(const std::string& fileName) { qvt::SaveToFile(model_, fileName); }

// The loader fills the model and the history. The scroll position is reset, the page properties
// are applied, which notifies listeners, the whole message is re-laid out, and the typing
// attributes are read from the loaded text.
void TQVEdit::LoadFromFile(const std::string& fileName) {
    qvt::LoadFromFile(model_, fileName, &history_);
    glyphs_.ClearFonts();
    scrollX_ = scrollY_ = 0;
    SetPagePropertiesNoUndo(model_.PageProperties);
    AfterEdit(true);
    RefreshTypingAttributes();
}

void TQVEdit::CompilePage(int page, Stream& stream) { compiler_.CompilePage(page, stream); }

// Live fields are sampled first, so the bitmap shows the current time and counters.
void TQVEdit::DrawPageToBitmap(Bitmap& bitmap, int page) {
    UpdateLiveSamples();
    Drawing().DrawPageToBitmap(bitmap, page);
}

// ---- painting

void TQVEdit::Paint(DeviceContext& dc, const Rect&) {
    const Rect c = ClientRect();
    if (c.Width() <= 0 || c.Height() <= 0) return;
    UpdateLiveSamples();
    PaintPageGrid(Drawing(), Grid(), dc, c.Width(), c.Height(), zoom_, color_,
                  {Unzoomed(scrollX_, zoom_), Unzoomed(scrollY_, zoom_)});
    if (caret_.Visible()) {
        const Rect caret = CaretRect();
        if (caret.Height() > 0) dc.InvertRect(caret);
    }
}
