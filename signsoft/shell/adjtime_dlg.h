#pragma once
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QDateEdit;
class QPushButton;
class QTimeEdit;
class QTimer;
namespace platform {
class DateTimeGuard;
}

// "Adjust Time": the time the sign's clock is set to, the PC's clock or a fixed date and
// time, kept in \Config "UseSystemTime" and "Time" for the send job's Adjust Time. While
// the PC's clock is chosen the pickers follow it (from the program's clock, every 500 ms).
class TAdjtimeDlg : public QDialog {
public:
    // locale: the program's locale (Windows identifier), which orders the date.
    explicit TAdjtimeDlg(uint32_t locale, QWidget* parent = nullptr);

    // The stored choice, the dialog modally; on OK the choice is stored (the fixed time
    // only when the PC's clock is not chosen). True on OK.
    bool Execute();
    // The check box's state on the pickers.
    void ApplyUseSystemTime();
    // The pickers' date and time as a floating-point date.
    double ChosenTime() const;
    void SetPickers(double dateTime);

    QCheckBox* CheckBox1;
    QDateEdit* DateTimePicker1;
    QTimeEdit* DateTimePicker2;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QTimer* Timer1;

protected:
    // OK: a fixed date the sign's clock cannot hold, or text a box did not take, is
    // refused with a message naming the range.
    void accept() override;

private:
    platform::DateTimeGuard* dateGuard_;
};
