#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// The tab width of a text message, in pixels. The caller sets Edit1 to the current width,
// runs Execute and reads Edit1 afterwards.
class TSetTabDlg : public QDialog {
public:
    explicit TSetTabDlg(QWidget* owner = nullptr);

    // Shows the dialog modally; true when it was closed with OK.
    bool Execute() { return exec() == 1; }
    // Closing with OK: false, after saying why, for a width below 8 or no number.
    bool CloseQuery();

    QLineEdit* Edit1;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void done(int result) override;
};
