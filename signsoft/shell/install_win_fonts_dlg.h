#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;

// "Install Fonts for Windows": the fonts about to be installed (the caller fills the list).
class TInstallWinFontsDlg : public QDialog {
public:
    explicit TInstallWinFontsDlg(QWidget* parent = nullptr);
    bool Execute() { return exec() == QDialog::Accepted; }

    QListWidget* ListBox1;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
