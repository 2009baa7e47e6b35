#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;

// "New": the kind of document to make. The list keeps one kind selected at all times.
class TNewFileDlg : public QDialog {
public:
    enum TKind { nkText = 0, nkImage = 1, nkScript = 2, nkAnimation = 3 };

    explicit TNewFileDlg(QWidget* parent = nullptr);

    // Selects the first kind and shows the dialog; true on OK.
    bool Execute();
    // The chosen kind (TKind).
    int SelectedKind() const;

    QListWidget* ListView1;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
