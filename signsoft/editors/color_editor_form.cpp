/*
 * Lays out the shared picker dialog once: the result panel, the picker's controls and the buttons
 * sit in a column on the right of the main row, which subclasses fill from the left. OK and Cancel
 * end the modal loop with 1 and 2, and Execute reports success only for 1.
 */
#include "signsoft/editors/color_editor_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TColorEditorForm::TColorEditorForm(QWidget* owner, const char* caption, const char* resultName) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8(caption));
    ResultPanel = new TColorPanel(this);
    ResultPanel->setObjectName(QString::fromUtf8(resultName));
    ResultPanel->setFixedSize(72, 40);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    connect(OKButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });

    controls_ = new QVBoxLayout;
    auto* side = new QVBoxLayout;
    side->addWidget(ResultPanel, 0, Qt::AlignHCenter);
    side->addLayout(controls_);
    side->addStretch();
    side->addWidget(OKButton);
    side->addWidget(CancelButton);
    main_ = new QHBoxLayout(this);
    main_->addLayout(side);
    // The dialog takes the layout's size and cannot be resized by the user.
    main_->setSizeConstraint(QLayout::SetFixedSize);
}

bool TColorEditorForm::Execute() { return exec() == 1; }
