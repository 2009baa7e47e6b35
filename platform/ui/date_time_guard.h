#pragma once
#include <QDate>
#include <QTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>

class QDateTimeEdit;
class QLineEdit;
class QKeyEvent;
class QValidator;
class QWidget;

namespace platform {

// Qt's date and time boxes place each key in a field as it comes: a key that does not fit
// the field is dropped, a separator jumps a field, and text left half typed is completed
// from the old value when the box is left. What the box then holds (25:61:00 typed over
// 09:56:19 ends as 09:06:10) is a value nobody typed. A guard takes the typing over: the
// box's editor holds exactly what the user types (a character overwrites the one of its
// kind under the cursor, a separator ends the field being typed), and when the box is
// left, Enter is pressed, the box is stepped or a dialog would go on, the typed text is
// read in the box's display format (a two-digit field may be typed with one digit). A
// value in the range becomes the box's value; anything else is refused, naming the range,
// and the box shows the value it had before the typing.
class DateTimeGuard : public QObject {
public:
    // refusal: the message; empty: "The date must be from <first> to <last>." (or "The
    // time ...") in the box's own display format, from its minimum and maximum.
    explicit DateTimeGuard(QDateTimeEdit* box, std::string refusal = {});
    // A date box whose typed dates must lie from first to last, a narrower range than the
    // box's own (which values the program sets may still use).
    DateTimeGuard(QDateTimeEdit* box, QDate first, QDate last);

    // Before a dialog goes on with the box's value: takes what the user typed, or, when
    // the box does not take it (or was left with such text), tells the user (once) and
    // gives the box the focus (bringing its pages forward); true when it did, and the
    // dialog must not go on. Text typed before the box's page was turned away is told with
    // the caption that names the box; refused text in a box that stays hidden (one the
    // window's mode does not use) is dropped without a word.
    bool Refuse();
    std::string Refusal() const;
    // Whether the box's text is its value or a value it takes.
    bool Taken() const;

    // Guards every date and time box of a window that has no guard yet.
    static void GuardEvery(QWidget* window);
    // Refuse() of each guarded box of a window, in order: true at the first that refused.
    static bool RefuseAny(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // While the user types, the box's editor is a plain line edit: the box neither checks
    // the keys nor hears of the text until the typing is taken or refused.
    class Typing {
    public:
        explicit Typing(QLineEdit* edit);
        ~Typing();
        Typing(const Typing&) = delete;
        Typing& operator=(const Typing&) = delete;

    private:
        QPointer<QLineEdit> edit_;
        QPointer<const QValidator> validator_;
        bool blocked_;
    };

    struct Value {
        QDate date;
        QTime time;
    };
    // The value typed text names when it lies in the range.
    std::optional<Value> Read(const QString& text) const;
    // A value as the box's display format writes it.
    QString Text(QDate date, QTime time) const;
    QString ValueText() const;
    QDate FirstDate() const;
    QDate LastDate() const;
    // Ends the typing: its value becomes the box's; false when refused (the box shows its
    // value again and the user is to be told).
    bool Take();
    // Ends the typing without a word: the box shows its value again.
    void Drop();
    // One typed character into the editor.
    void Type(QChar c);
    bool KeyPress(QKeyEvent& key);
    void FocusOut(Qt::FocusReason reason);
    // After the box was left: tells the user of text refused then.
    void CheckLeft();

    QDateTimeEdit* box_;
    QPointer<QLineEdit> edit_;
    std::string refusal_;
    QDate first_;
    QDate last_;
    std::optional<Typing> typing_;
    // Typed text was refused; the user has not been told yet.
    bool pending_ = false;
    // The box was hidden (its page turned away) holding typed or refused text.
    bool unseen_ = false;
    // The box's window was closed since it was last shown.
    bool closed_ = false;
    bool telling_ = false;
};

}  // namespace platform
