#include "platform/ui/date_time_guard.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "platform/ui/dialog_hook.h"

namespace platform {

namespace {

std::string RangeRefusal(const QDateTimeEdit& box) {
    const QString format = box.displayFormat();
    const bool date = box.displayedSections() & QDateTimeEdit::DateSections_Mask;
    const QString first = date ? box.minimumDate().toString(format) : box.minimumTime().toString(format);
    const QString last = date ? box.maximumDate().toString(format) : box.maximumTime().toString(format);
    return ((date ? "The date must be from " : "The time must be from ") + first + " to " + last + ".").toStdString();
}

}  // namespace

DateTimeGuard::DateTimeGuard(QDateTimeEdit* box, std::string refusal)
    : QObject(box), box_(box), refusal_(refusal.empty() ? RangeRefusal(*box) : std::move(refusal)) {
    box->installEventFilter(this);
}

bool DateTimeGuard::Taken() const {
    // The box's own line edit asks the box whether its text is a value it takes.
    const auto* edit = box_->findChild<QLineEdit*>();
    return !edit || edit->hasAcceptableInput();
}

bool DateTimeGuard::Refuse() {
    // A box the dialog does not use holds nothing to refuse.
    if (!box_->isEnabled()) pending_ = false;
    if (!pending_ && (Taken() || !box_->isEnabled())) return false;
    pending_ = false;
    telling_ = true;
    MessageBox(box_->window(), refusal_, "Error", MB_OK | MB_ICONERROR);
    telling_ = false;
    box_->setFocus();
    box_->selectAll();
    return true;
}

void DateTimeGuard::CheckLeft() {
    if (!pending_) return;
    // A closed dialog goes on with nothing; text still there is refused when the dialog
    // would go on with it.
    if (!box_->isVisible() || box_->text() == typed_) {
        pending_ = false;
        return;
    }
    Refuse();
}

bool DateTimeGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_ || telling_ || !box_->isEnabled()) return false;
    // The program moving the focus (also a box being destroyed) is no user leaving it.
    const bool leaving = event->type() == QEvent::FocusOut &&
                         static_cast<QFocusEvent*>(event)->reason() != Qt::OtherFocusReason && box_->isVisible();
    const bool enter = event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
    if ((leaving || enter) && !Taken()) {
        // The box puts its old value back once it has the event; what it did is seen after.
        pending_ = true;
        typed_ = box_->text();
        if (leaving) QTimer::singleShot(0, this, [this] { CheckLeft(); });
    }
    return false;
}

}  // namespace platform
