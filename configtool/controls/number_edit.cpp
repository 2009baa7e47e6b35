/*
 * A line edit limited to decimal numbers. Typed keys, input method commits, and pastes from keys,
 * the context menu or a middle click all pass one character at a time through Accepts, which
 * judges each against the current text, caret and selection; refused characters are dropped. Drops
 * are turned off in the constructor, so text cannot be dragged in. When the focus leaves for
 * anything other than a popup, OnKillFocus completes a partial number.
 */
#include "configtool/controls/number_edit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <memory>

namespace {

// Accepts always lets backspace through.
constexpr QChar kBackspace(0x08);

// The general rules, for a caret without a selection.
bool AcceptsAtCaret(const QString& text, int p, QChar c, int decimals) {
    const int point = text.indexOf('.');
    const bool minus = text.startsWith('-');
    if (c.isDigit() && c.unicode() < 0x80) {
        if (p == 0 && minus) return false;  // nothing goes in front of the sign
        return point < 0 || p <= point || text.size() - point - 1 < decimals;
    }
    if (c == '-') return p == 0 && !minus;
    // Typing "." right after a lone "-" is refused, as is a point at the very start.
    if (c == '.') return decimals > 0 && point < 0 && p > 0 && !(p == 1 && minus);
    return false;
}

}  // namespace

bool CNumberEdit::IsPasteAction(const QAction* action) {
    // Newer Qt names the action; older Qt only gives it its (translated) text.
    return action->objectName() == "edit-paste" || action->text().section('\t', 0, 0) == QLineEdit::tr("&Paste");
}

CNumberEdit::CNumberEdit(QWidget* parent) : QLineEdit(parent) { setAcceptDrops(false); }

bool CNumberEdit::Accepts(const QString& text, int caret, int selectionStart, int selectionLength, QChar c,
                          int decimals) {
    if (c == kBackspace) return true;
    if (selectionLength > 0) {
        // With a selection, a digit is always taken, and a minus only when the selection starts at
        // 0.
        if (c.isDigit() && c.unicode() < 0x80) return true;
        if (c == '-') return selectionStart == 0;
        // A point replaces the selection as if typed where it starts.
        if (c == '.') {
            const QString rest = QString(text).remove(selectionStart, selectionLength);
            return selectionStart > 0 && AcceptsAtCaret(rest, selectionStart, c, decimals);
        }
    }
    // Other characters, with or without a selection, fall to the caret rules, so a letter is still
    // refused.
    return AcceptsAtCaret(text, caret, c, decimals);
}

void CNumberEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        PasteChecked();
        event->accept();
        return;
    }
    const QString text = event->text();
    // Only single printable characters without Ctrl, Alt or Meta are checked; shortcuts, control
    // and navigation keys go to QLineEdit unchecked.
    const bool typed = text.size() == 1 && text[0] >= QChar(0x20) && text[0] != QChar(0x7F) &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed && !Accepts(this->text(), cursorPosition(), selectionStart(), selectedText().size(), text[0],
                          m_nDecimals)) {
        event->accept();  // dropped
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CNumberEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Only the commit string is inserted, after filtering.
    TypeChecked(event->commitString());
    event->accept();
}

void CNumberEdit::TypeChecked(const QString& text) {
    for (QChar c : text)
        if (Accepts(this->text(), cursorPosition(), selectionStart(), selectedText().size(), c, m_nDecimals))
            insert(QString(c));
}

void CNumberEdit::PasteChecked(QClipboard::Mode mode) {
    if (isReadOnly()) return;
    TypeChecked(QApplication::clipboard()->text(mode));
}

void CNumberEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The menu's paste goes through the same checks as typing.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    for (QAction* action : menu->actions())
        if (IsPasteAction(action)) {
            // Removing QLineEdit's own paste connection leaves only the checked paste on the item.
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            QObject::connect(action, &QAction::triggered, this, [this] { PasteChecked(); });
        }
    menu->exec(event->globalPos());
}

void CNumberEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The event is accepted even where the selection clipboard is not supported, so QLineEdit
    // never pastes unchecked.
    if (event->button() == Qt::MiddleButton) {  // pasting the selection of X11
        if (QApplication::clipboard()->supportsSelection()) PasteChecked(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CNumberEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A context menu (or other popup) opening does not end the edit.
    if (event->reason() != Qt::PopupFocusReason && !QApplication::activePopupWidget()) OnKillFocus();
}

void CNumberEdit::OnKillFocus() {
    // Empty or "-" becomes "0". With one decimal, "3." becomes "3.0" and "1.5" stays as it is.
    // ".5" fails SetNumberText because a point may not come first, so the text stays.
    QString t = text();
    if (t.isEmpty() || t == "-") {
        setText("0");
        return;
    }
    const int point = t.indexOf('.');
    // Returns early once the digits after the point reach m_nDecimals.
    if (point > 0 && t.size() - point - 1 >= m_nDecimals) return;
    if (point >= 0 && point == t.size() - 1) t += '0';
    SetNumberText(t);
}

bool CNumberEdit::SetNumberText(const QString& text) {
    QString typed;
    // Every character but the last is typed at the end of the growing prefix; for "12" only "1" is
    // checked.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (!Accepts(typed, typed.size(), 0, 0, text[i], m_nDecimals)) return false;
        typed += text[i];
    }
    QString result = text;
    if (result.endsWith('.')) result += '0';
    setText(result);
    return true;
}
