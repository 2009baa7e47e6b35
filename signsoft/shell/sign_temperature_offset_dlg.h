#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;
class QSlider;

// "Sign Temperature Offset": a correction of -4.9 to +4.9 °C for the sign's temperature
// sensor, the track bar position (50 for none) that the maintenance job sends. The last
// offset a sign took is kept in \Config "TemperatureOffset": the dialog starts from it, and
// the job's runner stores the new one only once the sign took it.
class TSignTemperatureOffsetDlg : public QDialog {
public:
    explicit TSignTemperatureOffsetDlg(QWidget* parent = nullptr);

    // The stored offset, the dialog modally. True on OK; Position() is then the offset to send.
    bool Execute();
    int Position() const;
    // (position - 50) / 10 in its shortest decimal form: "-4.9", "0", "2".
    static std::string OffsetText(int position);

    QLabel* Label2;
    // Names the one sign of a target group that the offset goes to.
    QLabel* lbTargetSign;
    QSlider* trTemperatureOffset;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};

// Stores the offset a sign took as the one the dialog starts from; a failure is shown.
void StoreTemperatureOffset(QWidget* owner, int position);
