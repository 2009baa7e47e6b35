#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"
#include "signsoft/sign/qv_color.h"
#include "signsoft/text/qv_edit_model.h"
#include "signsoft/text/text_layout.h"

// Drawing flags of DrawPage and DrawLine.
enum TDrawFlags : int {
    dfNotScreen = 0x01,       // no break marks; the left and right margins clip
    dfNoInverse = 0x02,       // as dfNotScreen, and the selection is not drawn inverted
    dfSelectedOnly = 0x04,    // only the selected cells (a copy to the clipboard)
    dfPageCoords = 0x08,      // the page's top-left corner is (0, 0)
    dfScreenCoords = 0x10,    // the page's place in the page grid, zoomed
    dfNoLiveFields = 0x20,    // live fields are left out (the page compiler)
};
constexpr int kBitmapDrawFlags = dfNoInverse | dfPageCoords;
constexpr int kClipboardDrawFlags = dfNoInverse | dfSelectedOnly | dfPageCoords;
constexpr int kCompileDrawFlags = dfNoInverse | dfPageCoords | dfNoLiveFields;

// What DrawLine does with a line.
enum TDrawLineMode : int { dlDrawCells = 0, dlBackgrounds = 1 };

// A positioned content cell of a line with the attributes in force at it.
struct TLineCell {
    TPlacedCell Placed;
    TCellAttributes Attributes;
    bool Selected = false;
};

// The end of a line: where the pen stands after its positioned cells, the cell that ends
// it (a break, the sentinel, a wrap space or kNoCell) and the attributes in force there.
struct TLineEnd {
    int32_t X = 0;
    uint32_t Cell = qvcell::kNoCell;
    int32_t Position = 0;  // logical position of Cell
    TCellAttributes Attributes;
};

// Draws the laid-out pages of a message into any device context: for the screen, the
// clipboard, the printer and the sign, as the drawing flags say; and finds the cells under
// points of a page.
class TQVPageDrawing {
public:
    static constexpr int kScreenGap = 20;  // page pixels round every page of the page grid
    static constexpr platform::COLORREF kBreakMarkColor = 0xDAAB88;

    TQVPageDrawing(TQVEditModel& model, TTextLayout& layout) : model_(model), layout_(layout) {}

    // Draws page with its top-left corner at origin (ignored with dfPageCoords); true when
    // the page index is valid. An invalid index draws the page background only.
    bool DrawPage(int flags, platform::DeviceContext& canvas, int page, platform::Point origin = {});
    // One pass over a line whose top is lineTop, in page coordinates.
    void DrawLine(int mode, int flags, platform::DeviceContext& canvas, int page, int line, int32_t lineTop);
    // One cell whose pen position is x on a line from lineTop of lineHeight and lineAscent.
    void DrawCell(int flags, platform::DeviceContext& canvas, const TLineCell& cell, int32_t lineTop,
                  int32_t lineHeight, int32_t lineAscent);
    // Sizes bitmap to the page (keeping its depth and palette) and draws it with
    // kBitmapDrawFlags; an index out of range gives the background colour only.
    void DrawPageToBitmap(platform::Bitmap& bitmap, int page);

    // The positioned cells of a line with their attributes, and where the line ends.
    std::vector<TLineCell> LineCells(int page, int line, TLineEnd* end = nullptr) const;

    // Hit testing in page coordinates. The line under y (the nearest line above or below
    // when y is outside them; -1 for a page without lines).
    int LineAt(int page, int32_t y) const;
    // The logical position of the cell under x: the first cell whose middle lies right of
    // x, else the cell ending the line.
    int PositionAtX(int page, int line, int32_t x) const;
    int PositionAt(int page, platform::Point point) const;
    // The x of the first cell at or after a logical position (the caret), or of the line end.
    int32_t CaretX(int page, int line, int position) const;

    // The colour object the cells are drawn with.
    TQVColor& Color() { return color_; }
    // A font file that every font is taken from whatever its face name (tests pin one).
    std::string FontFile;

private:
    void SelectFont(platform::DeviceContext& canvas, uint32_t font);
    // Sets the colour object to a cell colour value (bit 15: a custom pair).
    void SelectCellColor(uint32_t value, bool inverse);
    void FillBack(platform::DeviceContext& canvas, const platform::Rect& r, uint32_t colorValue, bool inverse);
    // Fills the line spacing below a selected line across the inner width, inverted.
    void FillSelectedGap(platform::DeviceContext& canvas, int page, int line, int32_t top, int32_t bottom);
    void DrawBreakMark(platform::DeviceContext& canvas, uint32_t cell, int x, int y);
    bool IsSelected(int position) const;

    TQVEditModel& model_;
    TTextLayout& layout_;
    TQVColor color_;
    std::map<std::tuple<std::string, uint8_t, uint8_t, uint32_t>, std::shared_ptr<platform::Font>> fonts_;
};

// The screen's grid of pages: every page unzoomed in a column and row, a gap round each.
struct TPageGrid {
    int PageWidth = 0;
    int PageHeight = 0;
    int PageCount = 0;
    int Gap = TQVPageDrawing::kScreenGap;
    platform::Point Origin;

    // Columns for a client width at a zoom in percent: at least 1.
    int Columns(int clientWidth, int zoom) const;
    // The top-left corner of page i (unzoomed view coordinates).
    platform::Point PageOrigin(int page, int columns) const;
    // The page whose rectangle holds an unzoomed view point, or -1.
    int PageAt(platform::Point point, int columns) const;
    // The whole grid's unzoomed size.
    platform::Size Extent(int columns) const;
};

// Zoom in percent, kept between 10 and 500.
int ClampZoom(int zoom);
inline int Zoomed(int v, int zoom) { return v * zoom / 100; }
inline int Unzoomed(int v, int zoom) { return v * 100 / zoom; }

// Where an unzoomed view rectangle lands in the client area of PaintPageGrid: each edge at
// the first client pixel showing the view pixel at or after it.
platform::Rect ViewRectToClient(const platform::Rect& view, int clientWidth, int clientHeight, int zoom);

// Paints the page grid as the editing control shows it: the grid drawn unzoomed into a
// bitmap of the client size x 100 / zoom, then stretched over the client area. scroll is
// the view's offset in unzoomed pixels.
void PaintPageGrid(TQVPageDrawing& drawing, const TPageGrid& grid, platform::DeviceContext& canvas, int clientWidth,
                   int clientHeight, int zoom, platform::COLORREF controlColor, platform::Point scroll = {});
