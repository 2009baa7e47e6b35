/*
 * A frameless dialog base that paints its own caption band, caption text, caption buttons and
 * border, and handles the mouse on that frame. Qt mouse events are packed into Windows-style
 * messages and sent to WndProc, which hands them to the handlers. DrawFrame records each shown
 * button's rectangle and the drag strip, and the mouse handlers hit-test against those, so nothing
 * on the frame reacts until the first paint. Mouse moves set m_nHotButton, and the button release
 * acts on that value.
 */
#include "configtool/shell/custom_dlg.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "configtool/core/language_texts.h"
#include "configtool/core/tool_strings.h"
#include "configtool/shell/caption_buttons.h"
#include "platform/core/text.h"

using namespace platform;

namespace configtool {

namespace {

constexpr COLORREF kCaptionTextColour = 0x007CFF;
constexpr int kMenuButton = 0;
constexpr int kMinimizeButton = 1;
constexpr int kMaximizeButton = 2;
constexpr int kCloseButton = 3;

// The frame's popup menu: command and string-table id of each item (0: a separator).
struct MenuItem {
    int command;
    int stringId;
};
constexpr MenuItem kFrameMenu[] = {{ID_MENU_OPEN_BIN, 479},
                                   {ID_MENU_SAVE_BIN, 480},
                                   {0, 0},
                                   {ID_MENU_CANCEL_COMMUNICATION, 493},
                                   {0, 0},
                                   {ID_MENU_ABOUT, 304}};

}  // namespace

// The brush and the caption row colours are built from m_crBackground and m_nCaptionHeight, which
// are declared earlier in the class, so their defaults are set first.
CCustomDlg::CCustomDlg(const std::string& caption, const LanguageTexts* texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint),
      MessageWindow(this),
      m_strCaption(caption),
      m_brBackground(Brush::SolidColor(m_crBackground)),
      m_pCaptionRowColours(static_cast<size_t>(m_nCaptionHeight), 0xD88322),
      texts_(texts) {
    // Move events must arrive with no button held, or the hot button would only change during a
    // drag.
    setMouseTracking(true);
    setMinimumSize(m_sizeMinTrack);
    // The frame paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CCustomDlg::~CCustomDlg() = default;

std::shared_ptr<Font> CCustomDlg::CreateCaptionFont() {
    LogFont lf;
    lf.faceName = "Arial";
    lf.height = 24;
    lf.weight = kFontWeightBold;
    lf.italic = true;
    lf.quality = FontQuality::Antialiased;
    return Font::Create(lf);
}

// With all four buttons shown on an 800-pixel-wide dialog, this gives left 11, top 4, right 800 -
// 1 - 25*3 = 724 and bottom 28.
Rect CCustomDlg::CaptionTextRect() const {
    const int shown = m_bShowMenuButton + m_bShowMinimizeButton + m_bShowMaximizeButton + m_bShowCloseButton;
    const Rect r = ClientRect();
    return {m_nFrameInset + 10, m_nCaptionTextInset - 4,
            r.right - m_nFrameInset - (m_nButtonWidth + m_nButtonGap) * std::max(0, shown - 1), m_nCaptionHeight};
}

// Painting order is background, black outline, caption band one row at a time, caption text,
// buttons, then border lines; each layer covers the one before.
void CCustomDlg::DrawFrame(DeviceContext* dc) {
    if (!dc) return;
    const Rect r = ClientRect();
    dc->FillRect(r, m_brBackground);
    dc->FrameRect(r, Brush::SolidColor(0));

    const Rect b{r.left + m_nFrameInset, r.top + m_nFrameInset, r.right - m_nFrameInset, r.bottom - m_nFrameInset};
    // The loop is also bounded by the colour vector, so raising m_nCaptionHeight after
    // construction cannot index past it.
    for (int i = 0; i < m_nCaptionHeight && i < static_cast<int>(m_pCaptionRowColours.size()); ++i) {
        dc->SelectPen(Pen{PenStyle::Solid, 1, m_pCaptionRowColours[static_cast<size_t>(i)]});
        dc->MoveTo(b.left, b.top + i);
        dc->LineTo(b.right, b.top + i);
    }

    dc->SetBkMode(BackgroundMode::Transparent);
    dc->SetTextColor(kCaptionTextColour);
    // The font is created on the first paint and cached for later paints.
    if (!captionFont_) captionFont_ = CreateCaptionFont();
    auto previous = dc->SelectFont(captionFont_);
    Rect text = CaptionTextRect();
    dc->DrawText(Utf8ToUtf16(m_strCaption), text, DT_SINGLELINE | DT_CENTER | DT_TOP | DT_NOPREFIX);
    dc->SelectFont(previous);

    // The buttons from the right: close, maximise (restore), minimise, menu.
    const Bitmap& cells = CaptionButtonBitmap();
    // The first slot sits at the right edge, a gap in from it and 4 pixels from the top; each
    // later button moves one width plus gap to the left.
    Rect slot{r.right - m_nButtonGap - m_nButtonWidth, 4, r.right - m_nButtonGap, 4 + m_nButtonHeight};
    struct Button {
        int index;
        int shown;
        int cell;
    };
    const Button buttons[] = {{kCloseButton, m_bShowCloseButton, 3},
                              {kMaximizeButton, m_bShowMaximizeButton, m_bMaximized ? 4 : 2},
                              {kMinimizeButton, m_bShowMinimizeButton, 1},
                              {kMenuButton, m_bShowMenuButton, 0}};
    for (const Button& button : buttons) {
        if (!button.shown) continue;
        // The hot look is the cell five further along the strip: a hot close button uses cell 8,
        // read from x = 8*23 = 184.
        const int cell = button.cell + (m_nHotButton == button.index ? 5 : 0);
        dc->BitBlt(slot.left, slot.top, m_nButtonWidth, m_nButtonHeight, cells, cell * m_nButtonWidth, 0);
        m_rcButton[static_cast<size_t>(button.index)] = slot;
        // The slot does not move after the menu button, so the drag strip ends at the left edge of
        // the leftmost button drawn.
        if (button.index != kMenuButton) slot = slot.Offset(-(m_nButtonGap + m_nButtonWidth), 0);
    }
    m_rcCaptionDrag = {m_nFrameInset, m_nFrameInset, slot.left, m_nFrameInset + m_nCaptionHeight};

    if (m_nBorderLines > 0) {
        dc->SelectPen(Pen{PenStyle::Solid, 1, m_crBorder});
        const Rect f{m_nFrameInset, m_nCaptionHeight + m_nFrameInset, r.right - m_nFrameInset,
                     r.bottom - m_nFrameInset};
        // Line i is drawn i pixels in on the left, bottom and right; the caption band takes the
        // place of a top line.
        for (int i = 0; i < m_nBorderLines; ++i) {
            dc->MoveTo(f.left + i, f.top);
            dc->LineTo(f.left + i, f.bottom);
            dc->MoveTo(f.left, f.bottom - i);
            dc->LineTo(f.right, f.bottom - i);
            dc->MoveTo(f.right - i, f.top);
            dc->LineTo(f.right - i, f.bottom);
        }
    }
}

// The base class paints nothing, so derived dialogs must override this and call DrawFrame
// themselves.
bool CCustomDlg::OnPaint(DeviceContext&) { return false; }

Bitmap CCustomDlg::PaintToBitmap() {
    // The bitmap is at least 1x1, so a widget with zero size still yields one.
    Bitmap bitmap(std::max(1, width()), std::max(1, height()), 32);
    DeviceContext dc(bitmap);
    OnPaint(dc);
    return bitmap;
}

void CCustomDlg::paintEvent(QPaintEvent* event) {
    backing_.Paint(*this, event->rect(), width(), height(), false,
                   [this](DeviceContext& dc, const Rect&) { return OnPaint(dc); });
}

// Empty rectangles are skipped, so a button that was never drawn cannot stretch the union out to
// the origin.
Rect CCustomDlg::ButtonUnion() const {
    Rect all{};
    for (const Rect& button : m_rcButton) {
        if (button.IsEmpty()) continue;
        all = all.IsEmpty() ? button
                            : Rect{std::min(all.left, button.left), std::min(all.top, button.top),
                                   std::max(all.right, button.right), std::max(all.bottom, button.bottom)};
    }
    return all;
}

LRESULT CCustomDlg::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The coordinates are unpacked for every message, but only the mouse cases use them.
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (message) {
        case WM_LBUTTONDOWN: OnLButtonDown(x, y); return 0;
        case WM_LBUTTONUP: OnLButtonUp(); return 0;
        case WM_MOUSEMOVE: OnMouseMove(x, y); return 0;
        case WM_LBUTTONDBLCLK: OnLButtonDblClk(x, y); return 0;
        case WM_CLOSE: reject(); return 0;
        case WM_SYSCOMMAND:
            // The low four bits of wParam are masked off before the system command is compared;
            // commands other than minimise and close are swallowed.
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE: showMinimized(); return 0;
                // Close goes through WM_CLOSE, so both routes end in reject().
                case SC_CLOSE: WndProc(WM_CLOSE, 0, 0); return 0;
                default: return 0;
            }
        default: return MessageWindow::WndProc(message, wParam, lParam);
    }
}

void CCustomDlg::OnLButtonDown(int x, int y) {
    // Only a press inside the drag strip recorded by DrawFrame can start a move.
    if (!m_rcCaptionDrag.Contains(x, y)) return;
    // The window system moves the window when it can; otherwise the drag moves it here.
    QWindow* window = windowHandle();
    // The manual drag is used only when there is no native window or startSystemMove refuses.
    dragging_ = !(window && window->startSystemMove());
    dragOffset_ = QPoint(x, y);
}

void CCustomDlg::OnMouseMove(int x, int y) {
    if (dragging_) {
        // The window moves by the cursor's offset from the press point: pressed at (100,10) with
        // the cursor now at (130,12), it moves 30 right and 2 down, which puts the cursor back at
        // (100,10) locally.
        move(pos() + QPoint(x, y) - dragOffset_);
        return;
    }
    int hot = -1;
    // The first button that contains the point wins; the drawn slots do not overlap.
    for (int i = 0; i < 4; ++i)
        if (m_rcButton[static_cast<size_t>(i)].Contains(x, y)) {
            hot = i;
            break;
        }
    SetHotButton(hot);
}

void CCustomDlg::SetHotButton(int hot) {
    if (hot == m_nHotButton) return;
    m_nHotButton = hot;
    // Only the buttons change their look.
    const Rect area = ButtonUnion();
    update(QRect(area.left, area.top, area.Width(), area.Height()));
}

// Acts on the button that was hot at the last move, not on where the release happened; any manual
// drag ends here.
void CCustomDlg::OnLButtonUp() {
    dragging_ = false;
    switch (m_nHotButton) {
        case kMenuButton:
            SetHotButton(-1);
            ShowFrameMenu();
            break;
        case kMinimizeButton:
            SetHotButton(-1);
            SendMessage(Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
            break;
        case kMaximizeButton:
            ToggleMaximized();
            // Set directly rather than through SetHotButton, because the full update() below
            // repaints every button anyway.
            m_nHotButton = -1;
            update();
            break;
        case kCloseButton:
            // The window may stay (a close that waits for a card operation, or Cancel).
            SetHotButton(-1);
            // Posted, so the close is handled after this mouse handler returns.
            PostMessage(Handle(), WM_CLOSE, 0, 0);
            return;
        default: break;
    }
}

void CCustomDlg::OnLButtonDblClk(int x, int y) {
    if (!m_bShowMaximizeButton) return;
    // Unlike the drag strip, this strip spans the full width, buttons included.
    const Rect strip{m_nFrameInset, m_nFrameInset, width() - m_nFrameInset, m_nFrameInset + m_nCaptionHeight};
    if (!strip.Contains(x, y)) return;
    ToggleMaximized();
    update();
}

void CCustomDlg::ToggleMaximized() {
    if (m_bMaximized) {
        setGeometry(m_rcRestore);
    } else {
        // Saved before maximising, so the next toggle restores the size and position from before.
        m_rcRestore = geometry();
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) setGeometry(screen->availableGeometry());
    }
    m_bMaximized = !m_bMaximized;
}

std::string CCustomDlg::MenuText(int stringId) const {
    if (texts_) return texts_->GetStringTableText(stringId);
    const char* text = ProgramString(stringId);
    // Without language texts, an unknown id gives an empty item text.
    return text ? text : "";
}

void CCustomDlg::ShowFrameMenu() {
    QMenu menu(this);
    for (const MenuItem& item : kFrameMenu) {
        // Entries with command 0 become separators.
        if (item.command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(MenuText(item.stringId)));
        const int command = item.command;
        // The chosen command reaches the dialog as WM_COMMAND, as the menu's owner.
        connect(action, &QAction::triggered, this, [this, command] { PostMessage(Handle(), WM_COMMAND, command, 0); });
    }
    // The menu opens under the bottom-left corner of the menu button, as recorded by the last
    // DrawFrame.
    const Rect& button = m_rcButton[kMenuButton];
    TrackPopupMenu(menu, mapToGlobal(QPoint(button.left, button.bottom)));
}

// Virtual, so a derived dialog or a test can replace the blocking exec().
void CCustomDlg::TrackPopupMenu(QMenu& menu, const QPoint& screenPoint) { menu.exec(screenPoint); }

void CCustomDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        // The position is packed with MAKELPARAM, so WndProc unpacks the same x and y that the
        // real messages would carry.
        WndProc(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
    }
}

void CCustomDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        WndProc(WM_LBUTTONUP, 0, MAKELPARAM(p.x(), p.y()));
    }
}

void CCustomDlg::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Moves are forwarded with or without the left button held; the wParam records which.
    WndProc(WM_MOUSEMOVE, (event->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0, MAKELPARAM(p.x(), p.y()));
}

void CCustomDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        WndProc(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
    }
}

void CCustomDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The buttons are anchored to the right edge, so a resize repaints the whole window.
    update();
}

void CCustomDlg::keyPressEvent(QKeyEvent* event) {
    // Only the buttons and the close button end the tool's dialogs.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        // Swallowed so that QDialog's default accept on Return and Enter, and reject on Escape,
        // never run.
        case Qt::Key_Escape: event->accept(); return;
        default: QDialog::keyPressEvent(event);
    }
}

}  // namespace configtool
