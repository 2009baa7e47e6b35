/*
 * Builds the tab-width dialog and checks its entry on closing. done intercepts only an accept
 * (result 1) and asks CloseQuery, which lets QDialog finish only when the text is a whole number
 * of at least 8.
 */
#include "signsoft/editors/set_tab_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/dialog_parts.h"

TSetTabDlg::TSetTabDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Set TAB Size"));
    Edit1 = new QLineEdit(QStringLiteral("16"), this);
    const TOkCancel buttons = MakeOkCancel(this);
    OKButton = buttons.ok;
    CancelButton = buttons.cancel;
    auto* edit = new QHBoxLayout;
    edit->addWidget(Edit1);
    edit->addWidget(new QLabel(QStringLiteral("pixels"), this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(edit);
    layout->addLayout(buttons.row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TSetTabDlg::CloseQuery() {
    bool ok = false;
    // trimmed lets surrounding spaces pass, while toInt leaves ok false for empty or non-numeric
    // text such as "12px".
    const int width = Edit1->text().trimmed().toInt(&ok);
    if (ok && width >= 8) return true;
    platform::MessageBox(this, "Invalid TAB Size. Minimum size 8 is required.", "Invalid input", platform::MB_OK);
    return false;
}

void TSetTabDlg::done(int result) {
    // A refused accept returns without calling QDialog::done, so the dialog stays open with the
    // user's text; a reject skips the check.
    if (result == 1 && !CloseQuery()) return;
    QDialog::done(result);
}
