#pragma once
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Duplicate Frame Settings": which frames of a task take the current frame's entry effect,
// exit effect and pause. The caller fills the caption, Edit1 and the check list, runs it
// and applies the copy; the three "Copy what" boxes are kept under "\Rdf".
class TCopyFrameDlg : public QDialog {
public:
    explicit TCopyFrameDlg(QWidget* parent = nullptr);

    // Reads the boxes from the registry, shows the dialog modally; on OK writes them back.
    bool Execute();
    // Checks or unchecks every item of the list.
    void SetAllChecked(bool checked);

    QLineEdit* Edit1;
    QListWidget* CheckListBox1;
    QPushButton* Button3;  // Select All
    QPushButton* Button4;  // Deselect All
    QCheckBox* cbCopyMetIn;
    QCheckBox* cbCopyMetOut;
    QCheckBox* cbCopyPause;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
