#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QSlider;

// "Sign Temperature Offset": a correction of -4.9 to +4.9 °C for the sign's temperature
// sensor, kept in \Config "TemperatureOffset" (the track bar position, 50 for none) for
// the maintenance job that sends it.
class TSignTemperatureOffsetDlg : public QDialog {
public:
    explicit TSignTemperatureOffsetDlg(QWidget* parent = nullptr);

    // The stored offset, the dialog modally; on OK the offset is stored. True on OK.
    bool Execute();
    // (position - 50) / 10 in its shortest decimal form: "-4.9", "0", "2".
    static std::string OffsetText(int position);

    QLabel* Label2;
    // Names the one sign of a target group that the offset goes to.
    QLabel* lbTargetSign;
    QSlider* trTemperatureOffset;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
