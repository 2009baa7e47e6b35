/*
 * Builds the confirmation box for installing fonts: a caption, the list that the caller fills, and
 * OK and Cancel wired to accept and reject. Execute is true only for OK.
 */
#include "signsoft/shell/install_win_fonts_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TInstallWinFontsDlg::TInstallWinFontsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Install Fonts for Windows");
    ListBox1 = new QListWidget(this);
    auto* buttons = new QDialogButtonBox(this);
    OKButton = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    // OK is the default button, so Enter confirms.
    OKButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("About to install these fonts for Windows:", this));
    layout->addWidget(ListBox1);
    layout->addWidget(buttons);
    resize(320, 260);
}
