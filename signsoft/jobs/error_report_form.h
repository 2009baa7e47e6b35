#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// "Errors Report": the error line of every sign that failed in the last job.
class TErrorReportForm : public QDialog {
public:
    explicit TErrorReportForm(QWidget* parent = nullptr);

    // Fills the memo with the program's error report and shows it modally.
    void Execute();

    QPlainTextEdit* Memo1;
    QPushButton* Button1;
};
