/*
 * Builds the Duplicate Frame Settings dialog in code and runs it modally. Execute loads the three
 * Copy what boxes from the registry before showing the dialog. It stores them back only when the
 * user presses OK. The source edit and the frame check list are left for the caller to fill and to
 * read afterwards. Select All and Deselect All set the check state of every list item through
 * SetAllChecked.
 */
#include "signsoft/editors/copy_frame_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "platform/core/registry.h"
#include "signsoft/sign/sign_address.h"

namespace {

// Registry value names, in the same order as the boxes array in Execute: index i of the one
// matches index i of the other.
const char* const kNames[3] = {"CopyMethodIn", "CopyMethodOut", "CopyPauseTime"};

}  // namespace

TCopyFrameDlg::TCopyFrameDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Duplicate Frame Settings"));
    auto* from = new QGroupBox(QStringLiteral("Copy From"), this);
    Edit1 = new QLineEdit(from);
    Edit1->setReadOnly(true);
    (new QVBoxLayout(from))->addWidget(Edit1);

    auto* to = new QGroupBox(QStringLiteral("Copy To"), this);
    CheckListBox1 = new QListWidget(to);
    Button3 = new QPushButton(QStringLiteral("Select All"), to);
    Button4 = new QPushButton(QStringLiteral("Deselect All"), to);
    auto* toButtons = new QHBoxLayout;
    toButtons->addWidget(Button3);
    toButtons->addWidget(Button4);
    auto* toLayout = new QVBoxLayout(to);
    toLayout->addWidget(CheckListBox1);
    toLayout->addLayout(toButtons);

    auto* what = new QGroupBox(QStringLiteral("Copy what"), this);
    cbCopyMetIn = new QCheckBox(QStringLiteral("Method In"), what);
    cbCopyMetOut = new QCheckBox(QStringLiteral("Method Out"), what);
    cbCopyPause = new QCheckBox(QStringLiteral("Pause"), what);
    auto* whatLayout = new QVBoxLayout(what);
    // Every box starts checked, and that is what remains when the registry holds no value for it.
    for (QCheckBox* box : {cbCopyMetIn, cbCopyMetOut, cbCopyPause}) {
        box->setChecked(true);
        whatLayout->addWidget(box);
    }

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* main = new QVBoxLayout(this);
    main->addWidget(from);
    main->addWidget(to, 1);
    main->addWidget(what);
    main->addLayout(buttons);

    connect(Button3, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(Button4, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    // OK and Cancel end exec with Accepted and Rejected, which Execute tests.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TCopyFrameDlg::SetAllChecked(bool checked) {
    for (int i = 0; i < CheckListBox1->count(); ++i) CheckListBox1->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool TCopyFrameDlg::Execute() {
    QCheckBox* boxes[3] = {cbCopyMetIn, cbCopyMetOut, cbCopyPause};
    try {
        platform::Registry reg;
        // The key is opened read-only, so a missing key leaves the defaults. Each read has its own
        // try, so a missing or unreadable value keeps its box unchanged without stopping the
        // others.
        if (reg.OpenKeyReadOnly(RegistryRdfKey))
            for (int i = 0; i < 3; ++i) {
                try {
                    boxes[i]->setChecked(reg.ReadBool(kNames[i]));
                } catch (const std::exception&) {
                }
            }
    } catch (const std::exception&) {
    }
    // A cancel returns before the write, so the registry keeps the earlier choices.
    if (exec() != QDialog::Accepted) return false;
    // Any failure while opening or writing the key is swallowed; the user's OK still stands and
    // Execute returns true.
    try {
        platform::Registry reg;
        if (reg.OpenKey(RegistryRdfKey, true))
            for (int i = 0; i < 3; ++i) reg.WriteBool(kNames[i], boxes[i]->isChecked());
    } catch (const std::exception&) {
    }
    return true;
}
