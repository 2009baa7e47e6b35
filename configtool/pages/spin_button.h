#pragma once
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace configtool {

// An up-down control beside an edit (its buddy): each arrow steps the number in the edit by
// one within the range and writes it back into the edit, whose change handler then takes
// it as if it had been typed.
class SpinButton : public QWidget {
public:
    explicit SpinButton(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy) { buddy_ = buddy; }
    QLineEdit* Buddy() const { return buddy_; }
    void SetRange(int low, int high);
    int Minimum() const { return low_; }
    int Maximum() const { return high_; }
    // One step up (+1) or down (-1).
    void Step(int direction);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* buddy_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
    int low_ = 0;
    int high_ = 100;
};

// The number in the edit kept within low..high: an empty edit reads as low. When the text
// does not hold that number it is written back, which runs the edit's change handler again
// with the corrected value; the result says whether the text stood as it was.
struct ClampedNumber {
    int value;
    bool unchanged;
};
ClampedNumber ClampDlgItemInt(QLineEdit* edit, int low, int high);

// Shows a number in the edit without running its change handler.
void SetDlgItemIntQuietly(QLineEdit* edit, int value);

}  // namespace configtool
