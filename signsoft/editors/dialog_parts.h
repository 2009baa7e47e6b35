#pragma once

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// Parts the editing dialogs share.

// "OK" (the default button, modal result 1) and "Cancel" (modal result 2) of a dialog, and
// the row that holds them at its right.
struct TOkCancel {
    QPushButton* ok;
    QPushButton* cancel;
    QHBoxLayout* row;
};
TOkCancel MakeOkCancel(QDialog* dialog);

// A sunken panel that shows a live field's preview text, centred; a text wider than the
// panel is wrapped, or cut, never widening the dialog.
QLabel* MakePreviewPanel(QWidget* parent);
