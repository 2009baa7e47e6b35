#pragma once
#include <QObject>
#include <QString>
#include <string>

class QDateTimeEdit;

namespace platform {

// Qt's date and time boxes put their last value back without a word when they are left
// holding text they cannot take (a half-typed field, a day the month lacks, a year beyond
// their range), so the value a dialog goes on with is not the one the user typed. A guard
// watches one box: when the box is left, or Enter is pressed in it, with such text, the
// user is told the box's range and the box gets the focus back.
class DateTimeGuard : public QObject {
public:
    // refusal: the message; empty: "The date must be from <first> to <last>." (or "The
    // time ...") in the box's own display format, from its minimum and maximum.
    explicit DateTimeGuard(QDateTimeEdit* box, std::string refusal = {});

    // Before a dialog goes on with the box's value: when the box holds text it has not
    // taken, or was just left with such text, tells the user (once) and gives the box the
    // focus; true when it did, and the dialog must not go on.
    bool Refuse();
    const std::string& Refusal() const { return refusal_; }
    // Whether the box's text is a value it takes.
    bool Taken() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After the box handled its leaving: tells the user when it dropped the typed text.
    void CheckLeft();

    QDateTimeEdit* box_;
    std::string refusal_;
    // The text the box was left with, not taken; the user has not been told yet.
    bool pending_ = false;
    QString typed_;
    bool telling_ = false;
};

}  // namespace platform
