/*
 * A line edit laid over one grid cell while it is edited, driven both by Qt key and focus events
 * and by Win32-style messages through WndProc. The constructor places, shows and focuses it, then
 * replays the key that started the edit. Later keys go from event and keyPressEvent into WndProc,
 * where Tab, Enter, Escape and, when allowed, the moving keys call Leave. Leave gives the focus
 * back to the grid, and EndEdit, which any focus loss also reaches, sends LVN_ENDLABELEDITW with
 * the text and the ending key to the grid, then hides the editor and schedules its deletion.
 * Abandon ends the edit without that report.
 */
#include "configtool/controls/in_place_edit.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>

#include "configtool/controls/grid_ctrl.h"
#include "platform/ui/control_id.h"
#include "platform/ui/input_state.h"

using namespace platform;

namespace {

// The pixel size is kept at 1 or more, so a zero or negative size from the grid's font still gives
// a usable font.
QFont QtFontOf(const LOGFONTW& lf) {
    QFont font(QString::fromStdString(FaceNameOf(lf)));
    font.setPixelSize(std::max(1, GridFontObject(lf)->PixelSize()));
    font.setBold(lf.lfWeight >= kFontWeightBold);
    font.setItalic(lf.lfItalic != 0);
    return font;
}

// The range from VK_PRIOR to VK_DOWN covers page up, page down, end, home and the four arrows.
bool IsMovingKey(UINT key) { return key >= VK_PRIOR && key <= VK_DOWN; }

}  // namespace

CInPlaceEdit::CInPlaceEdit(CGridCtrl* grid, Rect rect, Align align, UINT id, int row, int col,
                           std::u16string initialText, UINT firstChar)
    : QLineEdit(grid), MessageWindow(this), m_pGrid(grid), m_nRow(row), m_nColumn(col),
      m_sInitText(std::move(initialText)), m_bExitOnArrows(firstChar != VK_LBUTTON), m_Rect(rect) {
    SetControlId(this, static_cast<int>(id));
    setFrame(true);
    setAlignment(align == Align::Right ? Qt::AlignRight : align == Align::Center ? Qt::AlignHCenter : Qt::AlignLeft);
    setFont(QtFontOf(grid->GetFont()));
    setGeometry(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1);
    setText(QString::fromStdU16String(m_sInitText));
    show();
    setFocus(Qt::OtherFocusReason);
    // The first key is typed at once, not posted: keys typed right after it may already be
    // queued for this editor and must land behind it.
    if (firstChar == VK_LBUTTON || firstChar == VK_RETURN) {
        // The caret goes to the end with no selection, so a click or Enter keeps the text for
        // editing.
        end(false);
    } else if (firstChar == VK_BACK) {
        end(false);
        // With the caret at the end, the replayed backspace removes the last character.
        WndProc(WM_CHAR, VK_BACK, 0);
    } else if (firstChar == VK_TAB || firstChar == VK_SPACE || IsMovingKey(firstChar)) {
        // These keys select the whole text and are not replayed.
        selectAll();
    } else {
        selectAll();
        // Any other key replaces the selected text with that character. Codes of 0x80 and up go as
        // WM_IME_CHAR, which WndProc handles the same way as WM_CHAR.
        WndProc(firstChar < 0x80 ? WM_CHAR : WM_IME_CHAR, firstChar, 0);
    }
}

CInPlaceEdit::~CInPlaceEdit() = default;

LRESULT CInPlaceEdit::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CHAR:
        case WM_IME_CHAR: {
            const UINT ch = static_cast<UINT>(wParam);
            // Once the edit has ended, queued characters no longer change the text.
            if (m_bEnded) return 0;
            if (ch == VK_TAB || ch == VK_RETURN) {
                Leave(ch);
            } else if (ch == VK_ESCAPE) {
                // Escape restores the first text before leaving, so the grid is sent the unchanged
                // value.
                setText(QString::fromStdU16String(m_sInitText));
                Leave(ch);
            } else if (ch == VK_BACK) {
                backspace();
            } else if (ch >= 0x20) {
                // Control characters below 0x20 that are not handled above are dropped.
                Type(QChar(static_cast<char16_t>(ch)));
            }
            return 0;
        }
        case WM_KEYDOWN: {
            const UINT key = static_cast<UINT>(wParam);
            // Moving keys leave the cell in key-started edits, or with Ctrl held in mouse-started
            // ones. Returning 1 tells keyPressEvent that the key is consumed.
            if (IsMovingKey(key) && (m_bExitOnArrows || GetKeyState(VK_CONTROL) < 0)) {
                Leave(key);
                return 1;
            }
            return 0;
        }
        case WM_PASTE: paste(); return 0;
        case WM_CLOSE: Close(); return 0;
        case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
        default: return MessageWindow::WndProc(message, wParam, lParam);
    }
}

bool CInPlaceEdit::event(QEvent* e) {
    // The editor wants every key: Tab ends the edit rather than moving the focus.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            NoteModifiers(key->modifiers() & Qt::ShiftModifier, key->modifiers() & Qt::ControlModifier, false);
            WndProc(WM_CHAR, VK_TAB, 0);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* e) {
    NoteModifiers(e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier,
                  e->modifiers() & Qt::AltModifier);
    // The key is returned without reaching QLineEdit.
    if (e->modifiers() & Qt::AltModifier) return;  // system characters are swallowed
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: WndProc(WM_CHAR, VK_RETURN, 0); return;
        case Qt::Key_Escape: WndProc(WM_CHAR, VK_ESCAPE, 0); return;
        default: break;
    }
    const int vk = VirtualKeyFromQt(e->key(), false);
    // A moving key is consumed only when WndProc returns 1; otherwise QLineEdit moves the caret.
    if (IsMovingKey(vk) && WndProc(WM_KEYDOWN, vk, 0)) return;
    QLineEdit::keyPressEvent(e);
    GrowToFit();
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    EndEdit();
}

void CInPlaceEdit::Type(QChar ch) {
    insert(QString(ch));
    GrowToFit();
}

void CInPlaceEdit::GrowToFit() {
    if (!m_pGrid) return;
    // The wanted width is the text with two spaces added, plus 6 pixels, capped at the grid's
    // right edge. The editor never shrinks: at width 80, wanted 120 and limit 100, it becomes 100.
    const int wanted = QFontMetrics(font()).horizontalAdvance(text() + "  ") + 6;
    if (wanted <= width()) return;
    const int limit = m_pGrid->ClientRect().right - x();
    resize(std::max(width(), std::min(wanted, limit)), height());
}

void CInPlaceEdit::Leave(UINT key) {
    // The key reaches the grid as the item's lParam, so the grid can tell which key ended the
    // edit.
    m_nLastChar = key;
    // Moving the focus may already run EndEdit through focusOutEvent; the m_bEnded check then
    // makes the next call do nothing.
    if (m_pGrid) m_pGrid->setFocus(Qt::OtherFocusReason);
    EndEdit();
}

void CInPlaceEdit::EndEdit() {
    // busy is shared by every editor and blocks re-entry while Close runs, since hiding can lose
    // the focus and call EndEdit again.
    static bool busy = false;
    if (busy || m_bEnded) return;
    busy = true;
    m_bEnded = true;
    GV_DISPINFO info;
    info.hdr = {Handle(), static_cast<uintptr_t>(CGridCtrl::kEditControlId), LVN_ENDLABELEDITW};
    info.item.row = m_nRow;
    info.item.col = m_nColumn;
    info.item.mask = GVIF_TEXT | GVIF_PARAM;
    info.item.strText = text().toStdU16String();
    info.item.lParam = static_cast<LPARAM>(m_nLastChar);
    // The owner is read and the editor closed before the report is sent. deleteLater only deletes
    // once control returns to the event loop, so info and this object still exist during
    // SendMessage.
    const HWND owner = m_pGrid ? m_pGrid->Handle() : 0;
    Close();
    busy = false;
    if (owner) SendMessage(owner, WM_NOTIFY, CGridCtrl::kEditControlId, reinterpret_cast<LPARAM>(&info));
}

void CInPlaceEdit::Abandon() {
    m_bEnded = true;
    // With the grid pointer cleared, GrowToFit and Leave no longer touch the grid, and m_bEnded
    // stops any report.
    m_pGrid = nullptr;
    Close();
}

void CInPlaceEdit::Close() {
    hide();
    deleteLater();
}
