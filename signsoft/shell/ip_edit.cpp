/*
 * Implements a four-box IPv4 address field in which each box takes up to three digits. An event
 * filter on the boxes moves the cursor between them for periods, spaces, arrows, Home, End and
 * Backspace, so the boxes act as one line. Typing a third digit at a box's end jumps to the next
 * box and records it in advancedTo_, so a period typed right after is swallowed instead of
 * skipping another box. Address and SetAddress use dotted text; GetNumeric and SetNumeric put box
 * 0 in the lowest byte.
 */
#include "signsoft/shell/ip_edit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "signsoft/jobs/comm_input_rules.h"

TIpEdit::TIpEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Three digits must fit a box; the face that stands in for "MS Sans Serif" here may be
    // wider, so the size steps down until they do.
    QFont font("MS Sans Serif");
    // Sizes tried are 8, 7.5 and so on down to 5 points; if none fits, 5 stays.
    for (double size = 8; size >= 5; size -= 0.5) {
        font.setPointSizeF(size);
        if (QFontMetrics(font).horizontalAdvance("888") <= kBoxWidth - 4) break;
    }
    setFont(font);
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    constexpr int kBoxX[] = {4, 34, 64, 94};
    constexpr int kDotX[] = {25, 55, 85};
    for (int i = 0; i < 4; ++i) {
        QLineEdit* box = Boxes[i] = new QLineEdit(this);
        box->setFrame(false);
        box->setMaxLength(3);
        box->setAlignment(Qt::AlignCenter);
        box->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), box));
        box->setGeometry(kBoxX[i], 2, kBoxWidth, kHeight - 4);
        box->installEventFilter(this);
        // textEdited fires only for user typing, so SetAddress and SetNumeric never move focus.
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (text.size() != 3 || Boxes[i]->cursorPosition() != 3 || i >= 3) return;
            MoveTo(i + 1, -2);
            advancedTo_ = i + 1;
        });
    }
    for (int i = 0; i < 3; ++i) {
        Dots[i] = new QLabel(".", this);
        Dots[i]->setAlignment(Qt::AlignCenter);
        Dots[i]->setGeometry(kDotX[i], 2, 9, kHeight - 4);
    }
    setFocusProxy(Boxes[0]);
    SetAddress(kInitialAddress);
}

// A box for which WholeNumberOf gives no value counts as 0.
int TIpEdit::BoxNumber(int box) const { return WholeNumberOf(Boxes[box]->text().toStdString()).value_or(0); }

std::string TIpEdit::Address() const {
    std::string text;
    for (int i = 0; i < 4; ++i) text += (i ? "." : "") + std::to_string(BoxNumber(i));
    return text;
}

void TIpEdit::SetAddress(const std::string& text) {
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        if (start == std::string::npos) {
            Boxes[i]->clear();
            continue;
        }
        const size_t dot = i < 3 ? text.find('.', start) : std::string::npos;
        // For the last box, or once no period is left, substr takes the rest of the text: "10.1"
        // fills boxes 0 and 1 with "10" and "1" and clears boxes 2 and 3.
        Boxes[i]->setText(QString::fromStdString(text.substr(start, dot == std::string::npos ? dot : dot - start)));
        start = dot == std::string::npos ? dot : dot + 1;
    }
}

uint32_t TIpEdit::GetNumeric() const {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(BoxNumber(i) & 0xFF) << (8 * i);
    return value;
}

void TIpEdit::SetNumeric(uint32_t value) {
    for (int i = 0; i < 4; ++i) Boxes[i]->setText(QString::number((value >> (8 * i)) & 0xFF));
}

// Returns the index of the first box whose number exceeds 255, or -1 when all are in range.
int TIpEdit::BoxAbove255() const {
    for (int i = 0; i < 4; ++i)
        if (BoxNumber(i) > 255) return i;
    return -1;
}

// A position of -2 selects the whole text, -1 puts the cursor at the end, and any other value is a
// cursor index.
void TIpEdit::MoveTo(int box, int position) {
    QLineEdit* edit = Boxes[box];
    edit->setFocus(Qt::OtherFocusReason);
    if (position == -2) {
        edit->selectAll();
        return;
    }
    edit->deselect();
    edit->setCursorPosition(position == -1 ? static_cast<int>(edit->text().size()) : position);
}

bool TIpEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::FocusOut &&
        event->type() != QEvent::MouseButtonPress)
        return QFrame::eventFilter(watched, event);
    int box = 0;
    while (box < 4 && Boxes[box] != watched) ++box;
    if (box == 4) return QFrame::eventFilter(watched, event);
    // advancedTo_ marks the box that a full box jumped to. Any key clears it, as does focus loss
    // or a click in that box, so it covers only the very next key.
    const bool advancedHere = advancedTo_ == box;
    if (event->type() != QEvent::KeyPress) {
        if (advancedHere) advancedTo_ = -1;
        return QFrame::eventFilter(watched, event);
    }
    advancedTo_ = -1;
    QLineEdit* edit = Boxes[box];
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool atStart = edit->cursorPosition() == 0 && !edit->hasSelectedText();
    const bool atEnd = edit->cursorPosition() == edit->text().size() && !edit->hasSelectedText();
    switch (key->key()) {
    case Qt::Key_Period:
    case Qt::Key_Space:
        // A period or space right after an automatic jump is swallowed rather than skipping one
        // more box; in the last box it is always swallowed.
        if (box < 3 && !advancedHere) MoveTo(box + 1, -2);
        return true;
    case Qt::Key_Backspace:
        // Returning false lets the box handle the key itself.
        if (!atStart || box == 0) return false;
        MoveTo(box - 1, -1);
        // Backspace at a box's start deletes the last character of the previous box.
        Boxes[box - 1]->backspace();
        return true;
    case Qt::Key_Home: MoveTo(0, 0); return true;
    case Qt::Key_End: MoveTo(3, -1); return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        // At the outer edges or inside the text, Up and Down are still consumed so they never
        // leave the control, while Left and Right go to the box.
        if (!atStart || box == 0) return key->key() == Qt::Key_Up;
        MoveTo(box - 1, -1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (!atEnd || box == 3) return key->key() == Qt::Key_Down;
        MoveTo(box + 1, 0);
        return true;
    default: return false;
    }
}
