#pragma once
#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

// "Active Area Overlapped": two top-level tasks of the schedule share part of the screen
// and may run at the same time.
class TBeforeSendDlg : public QDialog {
public:
    TBeforeSendDlg(QWidget* parent, const std::string& first, const std::string& second);
    // IDNO for "Ignore", IDYES for "Stop" (the default), IDCANCEL when closed otherwise.
    int Execute();

    QLabel* Message;
    QPushButton* IgnoreButton;
    QPushButton* StopButton;
};

// "Create New Task": the reminder after a task was added to check its active area.
class TNewTaskWarningDlg : public QDialog {
public:
    explicit TNewTaskWarningDlg(QWidget* parent = nullptr);
    // Shows it modally; true when "Do not show this warning in future" was checked.
    bool Execute();

    QCheckBox* DontShowAgain;
    QPushButton* OKButton;
};
