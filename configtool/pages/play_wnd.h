#pragma once
#include <QPointer>
#include <QRect>
#include <memory>
#include <string>

#include "platform/ui/custom_drawn_widget.h"

namespace configtool {

class CDlgBasicSetting;
class MainDialogState;

// Gives the window the shape of a hollow frame 5 pixels wide around rect (the window's own
// coordinates) and repaints it.
void SetFrameWindowRegion(const QRect& rect, QWidget* window);

// The display-area frame: a top-most red frame on the desktop around the part of the video
// source that the card shows on the sign. Dragging the frame moves it, dragging one of its
// edges resizes it (a rubber band shows the new size); the basic page's display position
// and sign size follow, and on release the new area is written to the card (held while a
// transaction runs, and written when it has ended). The frame may be
// far larger than the screen (a sign 32,768 pixels wide) or lie beyond it: the window covers
// only the part of the frame on the screen (and the 5 pixels beyond its edges that a move
// reaches), so that no window is larger than the screen, and is hidden when none is.
class CPlayWnd : public platform::CustomDrawnWidget {
public:
    // The parts of the frame under the cursor.
    enum Part { kNone = -1, kMove = 0, kLeft = 1, kRight = 2, kTop = 3, kBottom = 4 };

    // owner: the main dialog's window, so that its modal loop lets the frame take the mouse.
    CPlayWnd(MainDialogState& dlg, QWidget* owner);
    ~CPlayWnd() override;

    // Shows the frame at rect (screen pixels) as a top-most window that never takes the
    // focus, titled title; the screen size is taken from the primary screen.
    void Create(const QRect& rect, const std::string& title);
    // Moves the frame to rect (screen pixels), shows it without activating it and shapes it.
    void PlaceFrame(const QRect& rect);
    // The frame's outer rectangle (screen pixels), whole.
    QRect FrameRect() const { return m_rcFrame; }

    void SetBasicPage(CDlgBasicSetting* page) { m_pBasicPage = page; }
    // The basic page takes the area inside the outer rectangle rect (screen pixels).
    void UpdateBasicPage(const QRect& rect);
    // Writes the basic page's area to the card: 1 when the card took it, else 0.
    int SendDisplayArea();
    // The basic page stores the area into the record; false (the page and the frame back to
    // the record's area) when the page refused to store.
    bool StoreDisplayArea();

    // The window that shows the rubber band while an edge is dragged.
    QWidget* RubberBand() const { return rubber_.get(); }

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    int m_nDragPart = kNone;
    bool m_bDragging = false;
    QRect m_rcRubber;  // screen coordinates
    QPoint m_ptPress;  // relative to the frame's top-left corner
    int m_nFrameWidth = 5;
    int m_nFrameHeight = 5;
    int m_nScreenWidth = 0;
    int m_nScreenHeight = 0;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    void OnSetCursor(QPoint client);
    void OnLButtonDown(QPoint client);
    void OnMouseMove(QPoint client);
    void OnLButtonUp();
    // Shows the rubber band at rect, or hides it for an empty one.
    void DrawRubber(const QRect& rect);
    // The part of the screen a window of the frame covers: the screen and the 5 pixels
    // beyond each of its edges (all of it before the screen size is known).
    QRect Desktop() const;
    // Shows the part of m_rcFrame on the desktop, shaped as the frame's ring.
    void ShowFramePart();
    // A point of the window relative to the frame's top-left corner.
    QPoint FramePoint(QPoint client) const { return client + geometry().topLeft() - m_rcFrame.topLeft(); }
    // The frame in the window's coordinates.
    QRect FrameInWindow() const { return m_rcFrame.translated(-geometry().topLeft()); }

    QRect m_rcFrame;  // the frame's outer rectangle, screen coordinates

    MainDialogState& dlg_;
    QPointer<CDlgBasicSetting> m_pBasicPage;
    std::unique_ptr<QWidget> rubber_;
};

}  // namespace configtool
