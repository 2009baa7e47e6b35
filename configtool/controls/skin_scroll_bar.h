#pragma once
#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"
#include "platform/ui/custom_drawn_widget.h"

// A scroll bar drawn entirely from one skin bitmap of 9 x 3 square cells (W = bitmap
// width / 9). Rows are looks: 0 normal, 1 hot, 2 pressed. Columns 0-3 are the up arrow,
// down arrow, thumb and track of a vertical bar, 4-7 the same for a horizontal one.
// The bar keeps its own range, page and position (SBM_SETSCROLLINFO, SBM_GETSCROLLINFO)
// and sends WM_VSCROLL or WM_HSCROLL to its parent, lParam its handle: a line or page
// code at once when an arrow or track area is pressed, again after 500 ms and then every
// 100 ms while the pointer stays on it; SB_THUMBTRACK while the thumb is dragged and
// SB_THUMBPOSITION when it is let go.
class CSkinScrollBar : public platform::CustomDrawnWidget {
public:
    // Parts of the bar, numbered as the scroll codes they send.
    static constexpr int kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumb = 5, kNone = -1;

    // Where the parts lie along the bar: [0, arrow) line up, [arrow, arrow + offset) page
    // up, then the thumb, page down up to length - arrow, and line down to the end.
    struct Geometry {
        int length = 0;
        int track = 0;
        int thumb = 0;
        int arrow = 0;
        int offset = 0;
    };

    explicit CSkinScrollBar(bool vertical, QWidget* parent = nullptr);

    // The skin (not owned; nullptr: none, the bar paints nothing). Makes the bar W thick.
    void SetBitmap(const platform::Bitmap* skin);
    bool IsVertical() const { return m_bVertical; }

    // The parts for the mouse, or (forDrawing) as drawn: a thumb that would fill the
    // whole track is not drawn.
    Geometry Layout(bool forDrawing = false) const;
    // The part under a client point; kNone left of or above the bar.
    int HitTest(platform::Point point) const;
    // Draws the bar as it looks now; nothing without a skin.
    void DrawBar(platform::DeviceContext& dc);

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    const platform::Bitmap* m_hSkin = nullptr;
    int m_nCell = 0;
    int m_nSkinRowHeight = 0;
    int m_nLength = 0;
    platform::SCROLLINFO m_si{sizeof(platform::SCROLLINFO), 0, 0, 0, 0, 0, -1};
    bool m_bDragging = false;
    platform::Point m_ptDrag;
    int m_nDragStartPos = 0;
    int m_nClickedPart = kNone;
    bool m_bRepeating = false;
    int m_nHotPart = kNone;
    bool m_bOutside = false;
    bool m_bTracking = false;

    // Timers: the first delay, then the repeat.
    static constexpr uintptr_t kDelayTimer = 200, kRepeatTimer = 100;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    int Along(platform::Point p) const { return m_bVertical ? p.y : p.x; }
    // A span along the bar as a client rectangle W thick.
    platform::Rect Span(int from, int to) const;
    platform::Rect PartRect(int part, const Geometry& g) const;
    int& RowOf(int part);
    void SetRow(int part, int row);
    void Notify(int code, int pos = 0);
    void OnLButtonDown(platform::Point p);
    void OnMouseMove(platform::Point p);
    void OnLButtonUp(platform::Point p);
    void OnTimer(uintptr_t id);
    void DrawCell(platform::DeviceContext& dc, int column, int row, const platform::Rect& to);
    void Tile(platform::DeviceContext& dc, const platform::Rect& from, const platform::Rect& to);
    void DrawThumb(platform::DeviceContext& dc, int column, int row, const platform::Rect& to);

    bool m_bVertical;
    platform::Point m_ptLast{-1, -1};  // the pointer, as the last mouse message gave it
    // The look (row) each arrow and the thumb is drawn in.
    int m_nUpRow = 0, m_nDownRow = 0, m_nThumbRow = 0, m_nNoRow = 0;
};
