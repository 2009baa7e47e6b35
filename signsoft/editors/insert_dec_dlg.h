#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "signsoft/text/qv_live_fields.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTimer;
class QWidget;

// Builds a counter field: a count-down or count-up to a reference time in a unit, or a
// custom counter, with a preview at the current time (of the platform's clock). The text
// window inserts Counter after OK.
class TInsertDecDlg : public QDialog {
public:
    // displayLocale: the program's locale, which orders the date picker's fields.
    explicit TInsertDecDlg(QWidget* owner = nullptr, uint32_t displayLocale = 2057);

    // Restores the last choices from the registry, shows the dialog modally and, on OK,
    // stores them; true on OK.
    bool Execute();
    void LoadSettings();
    void SaveSettings() const;

    // The labels of the counting direction, then CounterChange.
    void TypeChange();
    // Which controls the unit allows, then CounterChange.
    void CountInChange();
    void CustomUnitClick();
    // senderTag: the Tag of the control that changed (2 "Count fraction as a whole",
    // 3 the date picker, else 0); non-zero tags fit the width to the count in units 0-3.
    void CounterChange(int senderTag = 0);
    // Counter from the controls.
    void RebuildCounter();

    // The unit code of a "Count in" position and back (codes outside 0..10 and code 8
    // give position 0).
    static int UnitCodeOfPosition(int position);
    static int PositionOfUnitCode(int code);
    int UnitCode() const;
    // The reference time of the pickers (days since 1899-12-30) and setting them.
    double ReferenceTime() const;
    void SetReferenceTime(double dateTime);

    // What the custom counter's fields take.
    static constexpr int64_t kMaxCountOrigin = INT64_MAX;
    static constexpr int64_t kMaxCountStep = INT32_MAX;
    static constexpr int64_t kMaxCountInterval = INT32_MAX;
    // The first field whose value the counter cannot keep as shown, and why (naming the
    // field and its range); empty when every field can be kept.
    std::string RefusedValue(QWidget*& field) const;

    TQVDecounter Counter;
    int NumberWidth = 3;

    QComboBox* cbCountType;
    QComboBox* cbCountFormat;
    QDateEdit* DateTimePicker1;
    QTimeEdit* DateTimePicker2;
    QComboBox* ComboBox1;  // number width "2".."10"
    QCheckBox* CheckBox1;  // Display Unit
    QCheckBox* CheckBox2;  // Count fraction as a whole
    QCheckBox* CheckBox3;  // Display leading zeros
    QCheckBox* chkCustomUnit;
    // Day, days, hour, hours, minute, minutes, second, seconds.
    std::array<QLineEdit*, 8> UnitEdits;
    QLineEdit* edCountOrigin;
    QLineEdit* edCountStep;
    QLineEdit* edCountInterval;
    QLabel* labCountBase;
    QLabel* labCountDirection;
    QLabel* Panel1;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QTimer* Timer1;

protected:
    // OK (result 1): a value a field cannot keep is refused, naming the field and its range.
    void done(int result) override;
};
