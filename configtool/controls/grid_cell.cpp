/*
 * Draws, measures, prints and edits grid cells. Draw chooses text and background colours from the
 * cell or its default cell and from the selection and focus state. It gives fixed cells a raised
 * or sunken edge, then hands the inner rectangle to DrawContent for the image, sort arrow and
 * text; PrintCell takes the same path with printer colour rules. CGridCell keeps its own settings
 * with unset markers (0xFFFFFFFF, CLR_DEFAULT, no font record) that fall back to the default cell
 * chosen by its fixed bits, and CGridDefaultCell measures its font to get its margin and size.
 * Font objects are shared through a cache keyed on the font record.
 */
#include "configtool/controls/grid_cell.h"

#include <QApplication>
#include <QFont>
#include <cstring>
#include <map>

#include "configtool/controls/grid_ctrl.h"
#include "configtool/controls/in_place_edit.h"
#include "platform/gdi/sys_color.h"

using namespace platform;

namespace {

// Escapement is in tenths of a degree, so these two values mean text turned a quarter turn either
// way.
bool IsTurned(const LOGFONTW* font) { return font && (font->lfEscapement == 900 || font->lfEscapement == -900); }

// Text for a black-and-white printer: red, green and blue each scaled by its share of
// the colour's grey, which darkens the colour so that it prints rather than drops out.
COLORREF ForTwoColours(COLORREF c) {
    // Each channel is rounded to the nearest value: white (255, 255, 255) becomes (77, 150, 28).
    auto scaled = [](int value, double weight) { return static_cast<int>(value * weight + 0.5); };
    return RGB(scaled(GetRValue(c), 0.3), scaled(GetGValue(c), 0.59), scaled(GetBValue(c), 0.11));
}

}  // namespace

std::shared_ptr<Font> GridFontObject(const LOGFONTW& font) {
    // Fonts are found through fontconfig and rasterised on demand: made once per record.
    // The cache lives as long as the process: the fonts must not outlive FreeType at exit.
    static auto& cache = *new std::map<std::string, std::shared_ptr<Font>>;
    // The key is the record's raw bytes, so only byte-for-byte equal records share an object.
    std::string key(reinterpret_cast<const char*>(&font), sizeof(LOGFONTW));
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto made = std::make_shared<Font>(ToLogFont(font));
    cache.emplace(std::move(key), made);
    return made;
}

LOGFONTW SystemMessageFont() {
    LOGFONTW lf;
    // Without a QApplication instance, a default-constructed QFont is used.
    QFont font = QApplication::instance() ? QApplication::font() : QFont();
    SetFaceName(lf, font.family().toStdString());
    // A pixel size is taken as it is. Otherwise points are turned into pixels at 96 per inch, so 9
    // pt gives 12 and lfHeight becomes -12.
    if (font.pixelSize() > 0)
        lf.lfHeight = -font.pixelSize();
    else
        lf.lfHeight = -static_cast<int>(font.pointSizeF() * 96 / 72 + 0.5);
    lf.lfWeight = font.bold() ? kFontWeightBold : kFontWeightNormal;
    lf.lfCharSet = DEFAULT_CHARSET;
    return lf;
}

// CGridCellBase

CGridDefaultCell* CGridCellBase::GetDefaultCell() const {
    CGridCtrl* grid = GetGrid();
    if (!grid) return nullptr;
    const UINT state = GetState();
    // Picks one of the grid's default cells by the fixed-row and fixed-column bits of this cell's
    // state.
    return grid->GetDefaultCell(state & GVIS_FIXEDROW, state & GVIS_FIXEDCOL);
}

CGridCellBase& CGridCellBase::operator=(const CGridCellBase& cell) {
    if (this == &cell) return *this;
    SetGrid(cell.GetGrid());
    SetText(cell.GetText());
    SetImage(cell.GetImage());
    SetData(cell.GetData());
    SetState(cell.GetState());
    SetFormat(cell.GetFormat());
    SetTextClr(cell.GetTextClr());
    SetBackClr(cell.GetBackClr());
    // A source on the default font passes nullptr, so the copy also follows its own default cell
    // instead of holding a frozen copy of that font.
    SetFont(cell.IsDefaultFont() ? nullptr : cell.GetFont());
    SetMargin(cell.GetMargin());
    return *this;
}

bool CGridCellBase::OnSetCursor() {
    if (CGridCtrl* grid = GetGrid()) grid->SetCursorShape(CursorShape::Arrow);
    return true;
}

const LOGFONTW* CGridCellBase::EffectiveFont() const {
    if (const LOGFONTW* own = GetFont()) return own;
    CGridDefaultCell* def = GetDefaultCell();
    return def ? def->GetFont() : nullptr;
}

bool CGridCellBase::Draw(DeviceContext& dc, int row, int col, Rect rect, bool eraseBkgnd) {
    CGridCtrl* grid = GetGrid();
    CGridDefaultCell* def = GetDefaultCell();
    // Nothing is drawn, and false is returned, when there is no grid or default cell or the
    // rectangle is empty.
    if (!grid || !def || rect.Width() <= 0 || rect.Height() <= 0) return false;
    // The mode, colours, pen and font set below are undone at RestoreDC, so none of them carries
    // over to the next cell.
    const int saved = dc.SaveDC();
    dc.SetBkMode(BackgroundMode::Transparent);

    COLORREF textClr = GetTextClr() == CLR_DEFAULT ? def->GetTextClr() : GetTextClr();
    COLORREF backClr = def->GetBackClr();
    // A cell with its own background always paints it, even when the caller asked for no erase.
    if (GetBackClr() != CLR_DEFAULT) {
        backClr = GetBackClr();
        eraseBkgnd = true;
    }
    const bool lines = grid->GetGridLines() != GVL_NONE;
    if (!IsFocused() && !IsDropHighlighted()) {
        if (IsSelected()) {
            // A selected cell is filled one pixel past its right and bottom edges, over the grid
            // line's pixels.
            dc.FillRect({rect.left, rect.top, rect.right + 1, rect.bottom + 1}, Brush::SolidColor(0xFFFF00));
            textClr = GetSysColor(COLOR_HIGHLIGHTTEXT);
        } else if (eraseBkgnd) {
            dc.FillRect(rect, Brush::SolidColor(backClr));
        }
    } else {
        // A focused or drop-highlighted cell that is also selected takes a fixed colour pair. The
        // focus frame is drawn in the text colour.
        bool fill = eraseBkgnd;
        if (IsSelected()) {
            backClr = 0x2F2F3F;
            textClr = 0x3FFFC0;
            fill = true;
        }
        // Without grid lines the fill takes the line's pixels as well.
        const Rect fillRect = lines ? rect : Rect{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
        if (fill) dc.FillRect(fillRect, Brush::SolidColor(backClr));
        if (grid->GetFrameFocusCell()) dc.FrameRect(rect, Brush::SolidColor(textClr));
    }
    dc.SetTextColor(textClr);

    if (IsFixed() && lines) {
        const CCellID focus = grid->GetFocusCell();
        Rect edge{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
        // When the grid tracks the focus cell, the fixed cells in the focus cell's row and column
        // are drawn sunken, so the headers mark where the focus is.
        if (grid->GetTrackFocusCell() && grid->IsValid(focus) && (focus.row == row || focus.col == col)) {
            dc.DrawEdge(edge, BDR_SUNKENINNER, BF_RECT);
        } else {
            // A raised edge: light at the left and top, dark at the right and bottom.
            const Brush light = Brush::SolidColor(GetSysColor(COLOR_3DHIGHLIGHT));
            const Brush dark = Brush::SolidColor(GetSysColor(COLOR_3DDKSHADOW));
            dc.FillRect({edge.left, edge.top, edge.right, edge.top + 1}, light);
            dc.FillRect({edge.left, edge.top, edge.left + 1, edge.bottom}, light);
            dc.FillRect({edge.right - 1, edge.top, edge.right, edge.bottom}, dark);
            dc.FillRect({edge.left, edge.bottom - 1, edge.right, edge.bottom}, dark);
        }
        // Keeps the content inside the one-pixel edge.
        rect = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    }
    DrawContent(dc, row, col, rect, true);
    dc.RestoreDC(saved);
    return true;
}

void CGridCellBase::DrawContent(DeviceContext& dc, int row, int col, Rect rect, bool selectFont) {
    CGridCtrl* grid = GetGrid();
    // Draw selects the cell's font here. PrintCell passes false, so printing uses whatever font dc
    // already holds.
    if (selectFont) {
        if (auto font = GetFontObject()) dc.SelectFont(std::move(font));
    }
    const int margin = static_cast<int>(GetMargin());
    rect = {rect.left + margin, rect.top + margin, rect.right - margin, rect.bottom - margin};

    // grid is not checked here, because both callers return before this point when it is null.
    const CImageList* images = grid->GetImageList();
    Size imageSize;
    if (images && GetImage() >= 0 && images->GetImageSize(GetImage(), imageSize)) {
        // An image too large for the rectangle inside the margins is skipped, though GetTextRect
        // still moves the text past it.
        if (imageSize.cx <= rect.Width() && imageSize.cy <= rect.Height()) {
            images->Draw(dc, GetImage(), {rect.left, rect.top});
        }
    }

    // The sort arrow appears only in row 0, in the grid's sort column.
    if (row == 0 && col == grid->GetSortColumn() && grid->GetSortColumn() >= 0) {
        const int height = rect.Height() + 2 * margin;
        // The arrow's side is the height of 'M' less 4, capped by the cell height less 4: a
        // 16-high 'M' in a 20-high cell gives 12.
        int size = std::min(dc.GetTextExtent(u"M").cy - 4, height - 4);
        if (size > 0) {
            const bool turned = IsTurned(EffectiveFont());
            // With turned text the arrow is centred across the top; otherwise it sits at the right
            // edge, centred vertically.
            const int x = turned ? rect.left + (rect.Width() - size) / 2 : rect.right - size;
            const int y = turned ? rect.top : rect.top + (rect.Height() - size) / 2;
            const int mid = x + size / 2;
            const int top = y, bottom = y + size;
            dc.SelectPen({PenStyle::Solid, 1, GetSysColor(COLOR_3DSHADOW)});
            // Ascending draws an upward triangle with its left side in shadow and its base and
            // right side in highlight. Descending points down, with the left side and top in
            // shadow and the right side in highlight.
            if (grid->GetSortAscending()) {
                dc.MoveTo(mid, top);
                dc.LineTo(x, bottom);
                dc.SelectPen({PenStyle::Solid, 1, GetSysColor(COLOR_3DHIGHLIGHT)});
                dc.LineTo(x + size, bottom);
                dc.LineTo(mid, top);
            } else {
                dc.MoveTo(mid, bottom);
                dc.LineTo(x, top);
                dc.LineTo(x + size, top);
                dc.SelectPen({PenStyle::Solid, 1, GetSysColor(COLOR_3DHIGHLIGHT)});
                dc.LineTo(mid, bottom);
            }
            // The text loses the arrow's width so the two do not overlap.
            if (!turned) rect.right -= size;
        }
    }

    Rect textRect = rect;
    GetTextRect(textRect);
    // DT_NOPREFIX is always added, so an ampersand is drawn as itself.
    dc.DrawText(GetText(), textRect, GetFormat() | DT_NOPREFIX);
}

bool CGridCellBase::GetTextRect(Rect& rect) {
    CGridCtrl* grid = GetGrid();
    const int margin = static_cast<int>(GetMargin());
    Size imageSize;
    if (grid && grid->GetImageList() && GetImage() >= 0 && grid->GetImageList()->GetImageSize(GetImage(), imageSize))
        rect.left += imageSize.cx + margin + 1;
    return true;
}

Size CGridCellBase::GetTextExtent(std::u16string_view text, DeviceContext* dc) {
    CGridDefaultCell* def = GetDefaultCell();
    if (!def) return {};
    // Empty text, or no dc, gives the default cell's width and height without margins.
    if (text.empty() || !dc) return {def->GetWidth(), def->GetHeight()};
    const int saved = dc->SaveDC();
    if (auto font = GetFontObject()) dc->SelectFont(std::move(font));
    Size size;
    const UINT format = GetFormat();
    // Word-wrapped multi-line text is measured line by line: the width is that of the widest line
    // and the height is the line count times the font height. "ab\ncd\n" counts three lines, since
    // a final empty line follows the last newline, and a trailing carriage return is dropped from
    // each line.
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
        size_t start = 0;
        int lines = 0;
        while (start <= text.size()) {
            size_t end = text.find(u'\n', start);
            if (end == std::u16string_view::npos) end = text.size();
            std::u16string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
            size.cx = std::max(size.cx, dc->GetTextExtent(line).cx);
            ++lines;
            start = end + 1;
        }
        size.cy = lines * dc->GetTextMetrics().height;
    } else {
        size = dc->GetTextExtent(text);
    }
    dc->RestoreDC(saved);
    const int margin = static_cast<int>(GetMargin());
    // For turned text, width and height swap and the height gets six margins instead of two.
    if (IsTurned(EffectiveFont())) return {size.cy + 2 * margin, size.cx + 6 * margin};
    return {size.cx + 2 * margin, size.cy + 2 * margin};
}

Size CGridCellBase::GetCellExtent(DeviceContext* dc) {
    Size size = GetTextExtent(GetText(), dc);
    const int margin = static_cast<int>(GetMargin());
    CGridCtrl* grid = GetGrid();
    Size imageSize;
    if (grid && grid->GetImageList() && GetImage() >= 0 && grid->GetImageList()->GetImageSize(GetImage(), imageSize)) {
        // The image adds its width, plus a margin gap only when the text is wider than its two
        // margins. The height grows so the image fits within the margins.
        size.cx += imageSize.cx + (size.cx > 2 * margin ? margin : 0);
        size.cy = std::max(size.cy, imageSize.cy + 2 * margin);
    }
    // Each direction gains one pixel, and fixed cells gain two: 50 by 14 becomes 51 by 15, or 52
    // by 16 for a fixed cell.
    size.cx += 1;
    size.cy += 1;
    if (IsFixed()) {
        size.cx += 1;
        size.cy += 1;
    }
    return size;
}

bool CGridCellBase::PrintCell(DeviceContext& dc, int row, int col, Rect rect) {
    CGridCtrl* grid = GetGrid();
    CGridDefaultCell* def = GetDefaultCell();
    if (!grid || !def || rect.Width() <= 0 || rect.Height() <= 0) return false;
    const int saved = dc.SaveDC();
    dc.SetBkMode(BackgroundMode::Transparent);
    COLORREF textClr = GetTextClr() == CLR_DEFAULT ? def->GetTextClr() : GetTextClr();
    const bool ownBack = GetBackClr() != CLR_DEFAULT;
    // Without colour printing, the text is black and the cell's own background is not printed. On
    // a two-colour printer, a cell without its own background gets darkened text. Otherwise an own
    // background is filled and the text keeps its colour.
    if (!grid->GetPrintColour()) {
        textClr = 0;
    } else if (grid->GetPrinterColours() == 2 && !ownBack) {
        textClr = ForTwoColours(textClr);
    } else if (ownBack) {
        dc.FillRect(rect, Brush::SolidColor(GetBackClr()));
    }
    dc.SetTextColor(textClr);
    if (IsFixed() && grid->GetGridLines() != GVL_NONE) {
        Rect edge{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
        // A printed fixed cell always gets a raised edge, whatever the focus.
        dc.DrawEdge(edge, BDR_RAISEDINNER, BF_RECT);
        rect = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    }
    DrawContent(dc, row, col, rect, false);
    dc.RestoreDC(saved);
    return true;
}

// CGridCell

CGridCell::~CGridCell() {
    // A cell that goes while its editor is open takes the editor with it, unheard.
    if (m_pEditWnd) m_pEditWnd->Abandon();
}

void CGridCell::SetFont(const LOGFONTW* font) {
    // nullptr drops the cell's own record so that it falls back to its default cell. Otherwise the
    // record is copied into storage that is made once and then reused.
    if (!font) {
        m_plfFont.reset();
        return;
    }
    if (!m_plfFont) m_plfFont = std::make_unique<LOGFONTW>();
    *m_plfFont = *font;
}

UINT CGridCell::GetFormat() const {
    // 0xFFFFFFFF marks an unset format: the default cell's format is used, or 0 when there is no
    // default cell.
    if (m_nFormat != 0xFFFFFFFF) return m_nFormat;
    CGridDefaultCell* def = GetDefaultCell();
    return def ? def->GetFormat() : 0;
}

const LOGFONTW* CGridCell::GetFont() const {
    // Falls back like GetFormat, so a non-null result does not mean the cell has its own font;
    // IsDefaultFont tells that.
    if (m_plfFont) return m_plfFont.get();
    CGridDefaultCell* def = GetDefaultCell();
    return def ? def->GetFont() : nullptr;
}

std::shared_ptr<Font> CGridCell::GetFontObject() const {
    if (m_plfFont) return GridFontObject(*m_plfFont);
    CGridDefaultCell* def = GetDefaultCell();
    return def ? def->GetFontObject() : nullptr;
}

QWidget* CGridCell::GetEditWnd() const { return m_pEditWnd; }

UINT CGridCell::GetMargin() const {
    // An unset margin falls back the same way an unset format does.
    if (m_nMargin != 0xFFFFFFFF) return m_nMargin;
    CGridDefaultCell* def = GetDefaultCell();
    return def ? def->GetMargin() : 0;
}

void CGridCell::Reset() {
    CGridCellBase::Reset();
    m_strText.clear();
    m_nImage = -1;
    m_nFormat = 0xFFFFFFFF;
    m_nMargin = 0xFFFFFFFF;
    m_lParam = 0;
    m_crFgClr = CLR_DEFAULT;
    m_crBkClr = CLR_DEFAULT;
    m_plfFont.reset();
}

bool CGridCell::Edit(int row, int col, Rect rect, Point, UINT id, UINT ch) {
    // While an editor is open, a further call only passes the character to it as WM_CHAR.
    if (m_bEditing) {
        if (m_pEditWnd) m_pEditWnd->WndProc(WM_CHAR, ch, 0);
        return true;
    }
    if (!m_pGrid) return false;
    const UINT format = GetFormat();
    CInPlaceEdit::Align align = CInPlaceEdit::Align::Left;
    // Right alignment wins when both the right and centre bits are set.
    if (format & DT_RIGHT)
        align = CInPlaceEdit::Align::Right;
    else if (format & DT_CENTER)
        align = CInPlaceEdit::Align::Center;
    m_bEditing = true;
    // The cell keeps only a pointer: OnEndEdit clears it, and the destructor abandons an editor
    // that is still open.
    m_pEditWnd = new CInPlaceEdit(m_pGrid, rect, align, id, row, col, std::u16string(GetText()), ch);
    return true;
}

void CGridCell::EndEdit() {
    if (m_pEditWnd) m_pEditWnd->EndEdit();
}

void CGridCell::OnEndEdit() {
    m_pEditWnd = nullptr;
    m_bEditing = false;
}

// CGridDefaultCell

CGridDefaultCell::CGridDefaultCell() {
    // Single line, vertically centred, cut with an ellipsis at the end.
    m_nFormat = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
    m_crFgClr = CLR_DEFAULT;
    m_crBkClr = CLR_DEFAULT;
    const LOGFONTW font = SystemMessageFont();
    SetFont(&font);
}

void CGridDefaultCell::SetFont(const LOGFONTW* font) {
    // Unlike CGridCell, nullptr changes nothing here, so a default cell always keeps a font.
    if (!font) return;
    m_lf = *font;
    m_Font = GridFontObject(m_lf);
    // Measured as on the screen.
    Bitmap probe(1, 1, 32);
    // A 1x1 32-bit bitmap gives a device context to measure in.
    DeviceContext dc(probe);
    dc.SelectFont(m_Font);
    m_nMargin = static_cast<UINT>(dc.GetTextExtent(u" ").cx);
    const Size size = dc.GetTextExtent(u" XXXXXXXXXXXX ");
    // The halving uses integer division: an extent 15 high gives 22.
    m_Size = {size.cx, size.cy * 3 / 2};
}
