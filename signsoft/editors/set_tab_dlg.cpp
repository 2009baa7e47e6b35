#include "signsoft/editors/set_tab_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/dialog_hook.h"

TSetTabDlg::TSetTabDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Set TAB Size"));
    Edit1 = new QLineEdit(QStringLiteral("16"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });
    auto* edit = new QHBoxLayout;
    edit->addWidget(Edit1);
    edit->addWidget(new QLabel(QStringLiteral("pixels"), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(edit);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TSetTabDlg::CloseQuery() {
    bool ok = false;
    const int width = Edit1->text().trimmed().toInt(&ok);
    if (ok && width >= 8) return true;
    platform::MessageBox(this, "Invalid TAB Size. Minimum size 8 is required.", "Invalid input", platform::MB_OK);
    return false;
}

void TSetTabDlg::done(int result) {
    if (result == 1 && !CloseQuery()) return;
    QDialog::done(result);
}
