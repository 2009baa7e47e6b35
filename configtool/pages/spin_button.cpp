/*
 * Gives a buddy edit two arrow buttons that step its number by one within a range, plus two
 * helpers for number edits: one clamps the text and writes the result back, the other shows a
 * number with the edit's signals blocked. Step and the clamp both go through setText, so the
 * edit's change handler receives the new value.
 */
#include "configtool/pages/spin_button.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

#include "configtool/core/tool_text.h"

namespace configtool {

SpinButton::SpinButton(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    // Auto-repeat lets a held arrow keep stepping; no focus leaves the caret in the buddy edit.
    for (QToolButton* arrow : {up_, down_}) {
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void SpinButton::SetRange(int low, int high) {
    // SetRange(10, 5) gives 5..10, so std::clamp in Step gets low <= high.
    low_ = std::min(low, high);
    high_ = std::max(low, high);
}

void SpinButton::Step(int direction) {
    if (!buddy_ || !isEnabled()) return;
    const int current = DecimalValue(buddy_->text().toStdString());
    const int next = std::clamp(current + direction, low_, high_);
    if (next != current || buddy_->text().isEmpty()) buddy_->setText(QString::number(next));
}

void SpinButton::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

ClampedNumber ClampDlgItemInt(QLineEdit* edit, int low, int high) {
    const std::string text = edit->text().toStdString();
    // With 0..255, "300" gives 255 and is written back, and "" gives 0.
    const int value = text.empty() ? low : std::clamp(DecimalValue(text), low, high);
    const bool unchanged = !text.empty() && QString::number(value) == edit->text();
    if (!unchanged) {
        edit->setText(QString::number(value));
        edit->setCursorPosition(edit->text().size());
    }
    return {value, unchanged};
}

void SetDlgItemIntQuietly(QLineEdit* edit, int value) {
    if (!edit || edit->text() == QString::number(value)) return;
    const QSignalBlocker block(edit);
    edit->setText(QString::number(value));
}

}  // namespace configtool
