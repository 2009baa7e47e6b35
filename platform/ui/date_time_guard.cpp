#include "platform/ui/date_time_guard.h"

#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <functional>

#include "platform/ui/dialog_hook.h"

namespace platform {

namespace {

// The display format with each two-letter number field (dd, MM, HH, hh, mm, ss) also
// read from one digit; quoted text stays as it is.
QString OneDigitFields(const QString& format) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == '\'') quoted = !quoted;
        qsizetype run = 1;
        if (!quoted && c != '\'')
            while (i + run < format.size() && format[i + run] == c) ++run;
        const bool shortened = !quoted && run == 2 && QStringLiteral("dMHhms").contains(c);
        result += shortened ? QString(c) : format.mid(i, run);
        i += run;
    }
    return result;
}

// Characters of a field: digits, and letters (month names, AM/PM); the rest separates.
bool FieldCharacter(QChar c) { return c.isLetterOrNumber(); }

// The fields of a display format, one letter run each ("h:mm AP": h, mm, AP).
QStringList FormatFields(const QString& format) {
    QStringList fields;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == '\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (!quoted && c.isLetter() && i + run < format.size() && format[i + run] == c) ++run;
        if (!quoted && c.isLetter()) fields += format.mid(i, run);
        i += run;
    }
    // "AP" and "ap" are one field.
    for (qsizetype i = fields.size() - 1; i > 0; --i)
        if (fields[i].compare("p", Qt::CaseInsensitive) == 0 && fields[i - 1].compare("a", Qt::CaseInsensitive) == 0)
            fields[i - 1] += fields.takeAt(i);
    return fields;
}

// The fields of typed text: runs of digits and runs of letters.
QStringList TypedFields(const QString& typed) {
    QStringList fields;
    for (qsizetype i = 0; i < typed.size();) {
        if (!FieldCharacter(typed[i])) {
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < typed.size() && FieldCharacter(typed[i + run]) && typed[i + run].isDigit() == typed[i].isDigit())
            ++run;
        fields += typed.mid(i, run);
        i += run;
    }
    return fields;
}

// Qt reads an hour of 0 in a 12-hour format as 12; typed, the hour lies from 1 to 12.
bool TwelveHourFits(const QString& typed, const QString& format) {
    const QStringList fields = FormatFields(format);
    const bool twelve = std::any_of(fields.begin(), fields.end(), [](const QString& f) {
        return f.compare("ap", Qt::CaseInsensitive) == 0 || f.compare("a", Qt::CaseInsensitive) == 0;
    });
    const qsizetype hour = fields.indexOf(QRegularExpression("^h{1,2}$"));
    if (!twelve || hour < 0) return true;
    const QStringList typedFields = TypedFields(typed);
    if (typedFields.size() != fields.size()) return true;  // the reader refuses it
    bool number = false;
    const int value = typedFields[hour].toInt(&number);
    return number && value >= 1 && value <= 12;
}

// The caption of the control that names a box: a label whose buddy it is, else the nearest
// label or button before it in its layout ("from", "Range 1", "Schedule 1").
QString CaptionOf(QWidget* box) {
    for (const QLabel* label : box->window()->findChildren<QLabel*>())
        if (label->buddy() == box) return label->text();
    const QWidget* parent = box->parentWidget();
    if (!parent || !parent->layout()) return {};
    // The layout that holds the box, searched from the parent's.
    std::function<QLayout*(QLayout*)> holder = [&](QLayout* layout) -> QLayout* {
        if (layout->indexOf(box) >= 0) return layout;
        for (int i = 0; i < layout->count(); ++i)
            if (QLayout* inner = layout->itemAt(i)->layout())
                if (QLayout* found = holder(inner)) return found;
        return nullptr;
    };
    QLayout* layout = holder(parent->layout());
    if (!layout) return {};
    for (int i = layout->indexOf(box) - 1; i >= 0; --i) {
        QWidget* widget = layout->itemAt(i)->widget();
        QString text;
        if (const auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (const auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
        text = text.remove('&').simplified();
        if (!text.isEmpty()) return text;
    }
    return {};
}

// Brings forward the pages (of tab widgets and stacked widgets) that hold a box, so that it
// can be seen and take the focus.
void ShowPagesOf(QWidget* box) {
    for (QWidget* w = box; w && !w->isWindow(); w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (!stack) continue;
        // A tab widget's pages are turned through it, so that its tab bar follows.
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()); tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
        else
            stack->setCurrentWidget(w);
    }
}

bool Printable(const QKeyEvent& key) {
    if (key.text().isEmpty() || (key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) return false;
    for (const QChar c : key.text())
        if (!c.isPrint()) return false;
    return true;
}

// Keys that change the text besides typed characters.
bool Edits(const QKeyEvent& key) {
    return key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete || key.matches(QKeySequence::Paste) ||
           key.matches(QKeySequence::Cut);
}

DateTimeGuard* GuardOf(const QDateTimeEdit* box) {
    for (QObject* child : box->children())
        if (auto* guard = dynamic_cast<DateTimeGuard*>(child)) return guard;
    return nullptr;
}

}  // namespace

DateTimeGuard::Typing::Typing(QLineEdit* edit)
    : edit_(edit), validator_(edit->validator()), blocked_(edit->blockSignals(true)) {
    edit->setValidator(nullptr);
}

DateTimeGuard::Typing::~Typing() {
    if (!edit_) return;
    edit_->setValidator(validator_);
    edit_->blockSignals(blocked_);
}

DateTimeGuard::DateTimeGuard(QDateTimeEdit* box, std::string refusal)
    : QObject(box),
      box_(box),
      edit_(box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)),
      refusal_(std::move(refusal)) {
    box->installEventFilter(this);
}

DateTimeGuard::DateTimeGuard(QDateTimeEdit* box, QDate first, QDate last) : DateTimeGuard(box) {
    first_ = first;
    last_ = last;
}

QDate DateTimeGuard::FirstDate() const { return first_.isValid() ? first_ : box_->minimumDate(); }
QDate DateTimeGuard::LastDate() const { return last_.isValid() ? last_ : box_->maximumDate(); }

std::string DateTimeGuard::Refusal() const {
    if (!refusal_.empty()) return refusal_;
    const auto sections = box_->displayedSections();
    const bool date = sections & QDateTimeEdit::DateSections_Mask;
    const bool time = sections & QDateTimeEdit::TimeSections_Mask;
    const char* what = date && time ? "The date and time must be from " : date ? "The date must be from "
                                                                                : "The time must be from ";
    return (what + Text(FirstDate(), box_->minimumTime()) + " to " + Text(LastDate(), box_->maximumTime()) + ".")
        .toStdString();
}

QString DateTimeGuard::Text(QDate date, QTime time) const {
    const QString format = box_->displayFormat();
    const QLocale locale = box_->locale();
    const auto sections = box_->displayedSections();
    if (!(sections & QDateTimeEdit::TimeSections_Mask)) return locale.toString(date, format);
    if (!(sections & QDateTimeEdit::DateSections_Mask)) return locale.toString(time, format);
    return locale.toString(QDateTime(date, time), format);
}

QString DateTimeGuard::ValueText() const { return Text(box_->date(), box_->time()); }

std::optional<DateTimeGuard::Value> DateTimeGuard::Read(const QString& text) const {
    const QString typed = text.trimmed();
    const QLocale locale = box_->locale();
    const auto sections = box_->displayedSections();
    const bool hasDate = sections & QDateTimeEdit::DateSections_Mask;
    const bool hasTime = sections & QDateTimeEdit::TimeSections_Mask;
    for (const QString& format : {box_->displayFormat(), OneDigitFields(box_->displayFormat())}) {
        QDate date = box_->date();
        QTime time = box_->time();
        if (hasDate && hasTime) {
            const QDateTime both = locale.toDateTime(typed, format);
            date = both.date();
            time = both.time();
        } else if (hasDate) {
            date = locale.toDate(typed, format);
        } else {
            time = locale.toTime(typed, format);
        }
        if (!date.isValid() || !time.isValid()) continue;
        if (hasTime && !TwelveHourFits(typed, format)) return std::nullopt;
        if (hasDate && (date < FirstDate() || date > LastDate())) return std::nullopt;
        // The first and last times hold on the first and last dates (on every date of a
        // box without one).
        if (hasTime && (!hasDate || date == FirstDate()) && time < box_->minimumTime()) return std::nullopt;
        if (hasTime && (!hasDate || date == LastDate()) && time > box_->maximumTime()) return std::nullopt;
        return Value{date, time};
    }
    return std::nullopt;
}

bool DateTimeGuard::Taken() const {
    if (!edit_) return true;
    return edit_->text() == ValueText() || Read(edit_->text()).has_value();
}

bool DateTimeGuard::Take() {
    typing_.reset();
    if (!edit_ || edit_->text() == ValueText()) return true;
    if (const std::optional<Value> value = Read(edit_->text())) {
        const auto sections = box_->displayedSections();
        if (!(sections & QDateTimeEdit::TimeSections_Mask))
            box_->setDate(value->date);
        else if (!(sections & QDateTimeEdit::DateSections_Mask))
            box_->setTime(value->time);
        else
            box_->setDateTime(QDateTime(value->date, value->time));
        return true;
    }
    Drop();
    pending_ = true;
    return false;
}

void DateTimeGuard::Drop() {
    typing_.reset();
    box_->setDateTime(box_->dateTime());
}

bool DateTimeGuard::Refuse() {
    // A box the dialog does not use holds nothing to refuse.
    if (!box_->isEnabled()) {
        if (typing_) Drop();
        pending_ = unseen_ = false;
        return false;
    }
    // Text typed into a box that was then turned away from is told with the box's name.
    const bool unseen = unseen_ || !box_->isVisible();
    unseen_ = false;
    if (Take() && !pending_) return false;
    pending_ = false;
    ShowPagesOf(box_);
    // A box still hidden is one the window's current mode does not use (a group box the
    // mode hides): the user cannot reach it, so the text refused there goes with the mode
    // and the box keeps the value it had.
    if (!box_->isVisibleTo(box_->window())) return false;
    std::string text = Refusal();
    if (const QString caption = CaptionOf(box_); unseen && !caption.isEmpty())
        text = "\"" + caption.toStdString() + "\": " + text;
    {
        const QScopedValueRollback<bool> telling(telling_, true);
        MessageBox(box_->window(), text, "Error", MB_OK | MB_ICONERROR);
    }
    box_->setFocus();
    box_->selectAll();
    return true;
}

void DateTimeGuard::CheckLeft() {
    if (!pending_) return;
    // A closed dialog goes on with nothing.
    if (!box_->window()->isVisible()) {
        pending_ = unseen_ = false;
        return;
    }
    // A box whose page was turned away is told of when the dialog would go on.
    if (!box_->isVisible()) return;
    Refuse();
}

void DateTimeGuard::Type(QChar c) {
    QLineEdit& edit = *edit_;
    // A selection gives way to what is typed.
    if (edit.hasSelectedText()) return edit.insert(c);
    const qsizetype at = edit.cursorPosition();
    const QString text = edit.text();
    if (FieldCharacter(c)) {
        // Over a character of its kind (a digit over a digit, a letter over a letter).
        if (at < text.size() && FieldCharacter(text[at]) && text[at].isDigit() == c.isDigit())
            edit.setSelection(static_cast<int>(at), 1);
        return edit.insert(c);
    }
    // A separator ends the field being typed: the rest of its characters go, and the
    // separator after it, when it is the one typed, is stepped over.
    qsizetype end = at;
    while (end < text.size() && FieldCharacter(text[end])) ++end;
    if (end > at) {
        edit.setSelection(static_cast<int>(at), static_cast<int>(end - at));
        edit.del();
    }
    if (at < edit.text().size() && edit.text()[at] == c) return edit.setCursorPosition(static_cast<int>(at + 1));
    edit.insert(c);
}

bool DateTimeGuard::KeyPress(QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Tab moves from field to field of the box; after a whole text typed it leaves the
        // box, as from its last field (its first, backwards).
        const bool typed = typing_.has_value();
        if (Refuse()) return true;
        const bool back = key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier);
        if (typed) box_->setCurrentSectionIndex(back ? 0 : box_->sectionCount() - 1);
        return false;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_F4:
        // The box goes on from its value (a dialog's default button, a step, the
        // calendar): what was typed is taken first, or refused and the key goes nowhere.
        return Refuse();
    case Qt::Key_Escape:
        if (typing_) Drop();
        pending_ = unseen_ = false;
        return false;
    default:
        break;
    }
    if (box_->isReadOnly() || !edit_) return false;
    const bool typed = Printable(key);
    if (!typing_) {
        if (!typed && !Edits(key)) return false;
        typing_.emplace(edit_);
        pending_ = false;
    }
    if (typed) {
        for (const QChar c : key.text()) Type(c);
    } else {
        edit_->event(&key);
    }
    return true;
}

void DateTimeGuard::FocusOut(Qt::FocusReason reason) {
    if (Take()) return;
    // The user leaving the box is told at once; text the box loses otherwise (the program
    // moved the focus, another window or a pop-up took it) is told when a dialog would go
    // on with the box.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
        reason == Qt::ShortcutFocusReason)
        QTimer::singleShot(0, this, [this] { CheckLeft(); });
}

bool DateTimeGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_ || telling_) return false;
    // A box being destroyed is a date-time box no more: its editor is left as it was.
    if (!qobject_cast<QDateTimeEdit*>(watched)) {
        typing_.reset();
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        return box_->isEnabled() && KeyPress(*static_cast<QKeyEvent*>(event));
    case QEvent::FocusOut:
        FocusOut(static_cast<QFocusEvent*>(event)->reason());
        return false;
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A step or the calendar, from the arrows beside the text.
        return typing_ && Refuse();
    case QEvent::Hide:
        // A window closed ends the typing; a page turned away (or a window minimised)
        // keeps it, to be taken or told when the dialog would go on.
        if (!box_->window()->isVisible()) {
            Take();
            closed_ = true;
        } else if (typing_ || pending_) {
            unseen_ = true;
        }
        return false;
    case QEvent::Show:
        // A dialog shown again starts afresh.
        if (closed_) pending_ = unseen_ = closed_ = false;
        return false;
    case QEvent::EnabledChange:
        if (!box_->isEnabled()) {
            if (typing_) Drop();
            pending_ = false;
        }
        return false;
    default:
        return false;
    }
}

void DateTimeGuard::GuardEvery(QWidget* window) {
    for (QDateTimeEdit* box : window->findChildren<QDateTimeEdit*>())
        if (!GuardOf(box)) new DateTimeGuard(box);
}

bool DateTimeGuard::RefuseAny(QWidget* window) {
    for (QDateTimeEdit* box : window->findChildren<QDateTimeEdit*>())
        if (DateTimeGuard* guard = GuardOf(box); guard && guard->Refuse()) return true;
    return false;
}

}  // namespace platform
