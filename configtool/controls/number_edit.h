#pragma once
#include <QClipboard>
#include <QLineEdit>
#include <string>

// An edit for decimal numbers with at most m_nDecimals digits after the point. Typed
// characters (and pasted ones, character by character) are checked where the caret
// stands: digits (not in front of a minus sign, and after the point only up to the
// decimals), one leading minus sign, one point after the first digit. Leaving the field
// completes the number: empty or "-" gives "0", a trailing point gets a "0".
class QAction;

class CNumberEdit : public QLineEdit {
public:
    explicit CNumberEdit(QWidget* parent = nullptr);

    // Whether typing c into text with the caret at caret (and the selection
    // [selectionStart, selectionStart + selectionLength)) is taken.
    static bool Accepts(const QString& text, int caret, int selectionStart, int selectionLength, QChar c,
                        int decimals);
    // What leaving the field does to the text.
    void OnKillFocus();
    // Sets the text when every character but the last passes the typing rules typed in
    // order; a trailing point gets a "0". False (the text stays) otherwise.
    bool SetNumberText(const QString& text);
    // The paste item of the edit's standard context menu.
    static bool IsPasteAction(const QAction* action);

    int m_nDecimals = 1;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Types each character as if keyed in: what the rules refuse is dropped.
    void TypeChecked(const QString& text);
    void PasteChecked(QClipboard::Mode mode = QClipboard::Clipboard);
};
