#pragma once
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/brush.h"
#include "platform/gdi/color.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/font.h"
#include "platform/gdi/geometry.h"
#include "platform/ui/message_window.h"
#include "platform/ui/paint_backing.h"

class QMenu;

namespace configtool {

class LanguageTexts;

// System commands (WM_SYSCOMMAND wParam) and the frame's menu commands.
constexpr platform::UINT WM_SYSCOMMAND = 0x0112;
constexpr platform::UINT WM_GETMINMAXINFO = 0x0024;
constexpr platform::UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr platform::WPARAM SC_MINIMIZE = 0xF020;
constexpr platform::WPARAM SC_MAXIMIZE = 0xF030;
constexpr platform::WPARAM SC_CLOSE = 0xF060;
constexpr platform::WPARAM SC_RESTORE = 0xF120;
constexpr int ID_MENU_OPEN_BIN = 32779;
constexpr int ID_MENU_SAVE_BIN = 32777;
constexpr int ID_MENU_CANCEL_COMMUNICATION = 32780;
constexpr int ID_MENU_ABOUT = 32773;

// The skinned dialog base of the configuration tool: a frameless dialog that draws its own
// caption band, caption text, caption buttons (menu, minimise, maximise, close) and
// border inside its client area, moves by a drag on the band, and turns clicks on its
// buttons into the frame's popup menu, minimise, maximise/restore and close. The base
// paints nothing by itself: a derived dialog paints through OnPaint, calling DrawFrame
// first, into a context cut to the part of the window that needs painting. Mouse input
// arrives as the Windows messages at WndProc, so tests can send them.
class CCustomDlg : public QDialog, public platform::MessageWindow {
public:
    static constexpr int kTemplateId = 102;

    // texts: the language texts of the popup menu (the program's own texts without).
    explicit CCustomDlg(const std::string& caption, const LanguageTexts* texts = nullptr, QWidget* parent = nullptr);
    ~CCustomDlg() override;

    // Paints the whole frame into dc and records the button and drag rectangles.
    void DrawFrame(platform::DeviceContext* dc);
    // The rectangle the caption text is drawn in (step 4 of the frame).
    platform::Rect CaptionTextRect() const;
    // Paints the dialog's client area into a new 32-bit bitmap, as the screen shows it.
    platform::Bitmap PaintToBitmap();

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    std::string m_strCaption;
    platform::COLORREF m_crBackground = 0xFCDBAE;
    platform::Brush m_brBackground;
    int m_nCaptionHeight = 28;
    int m_nCaptionTextInset = 8;
    std::vector<platform::COLORREF> m_pCaptionRowColours;
    platform::Rect m_rcCaptionDrag;
    int m_nFrameInset = 1;
    int m_bShowMenuButton = 1;
    int m_bShowMinimizeButton = 1;
    int m_bShowMaximizeButton = 1;
    int m_bShowCloseButton = 1;
    int m_bMaximized = 0;
    int m_nHotButton = -1;  // 0 menu, 1 minimise, 2 maximise, 3 close, -1 none
    std::array<platform::Rect, 4> m_rcButton{};
    int m_nButtonWidth = 23;
    int m_nButtonHeight = 21;
    int m_nButtonGap = 2;
    int m_nBorderLines = 0;
    platform::COLORREF m_crBorder = 0x5F5C50;
    QSize m_sizeMinTrack{800, 600};
    QRect m_rcRestore;

protected:
    // Paints the client area (dc is cut to the part that needs it); false (the base) leaves
    // it unpainted.
    virtual bool OnPaint(platform::DeviceContext& dc);
    // The caption font: the dialog's font at height 24, bold and italic.
    virtual std::shared_ptr<platform::Font> CreateCaptionFont();
    // Shows the menu at a screen point until the user picks or dismisses it.
    virtual void TrackPopupMenu(QMenu& menu, const QPoint& screenPoint);
    // The item texts of the popup menu, through the language texts.
    std::string MenuText(int stringId) const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    const LanguageTexts* texts_;

private:
    void OnLButtonDown(int x, int y);
    void OnLButtonUp();
    void OnMouseMove(int x, int y);
    void OnLButtonDblClk(int x, int y);
    // The caption button under the mouse (-1: none); the buttons are drawn again when it changes.
    void SetHotButton(int hot);
    void ShowFrameMenu();
    void ToggleMaximized();
    platform::Rect ClientRect() const { return {0, 0, width(), height()}; }
    platform::Rect ButtonUnion() const;

    std::shared_ptr<platform::Font> captionFont_;
    platform::PaintBacking backing_;
    // A move by dragging the band where the window system does not move the window itself.
    bool dragging_ = false;
    QPoint dragOffset_;
};

}  // namespace configtool
