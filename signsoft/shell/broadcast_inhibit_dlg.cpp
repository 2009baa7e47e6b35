/*
 * Builds the warning box shown in place of an operation that would go to sign address zero.
 * ShowBroadcastWarning fills its text from two phrases and shows it modally.
 */
#include "signsoft/shell/broadcast_inhibit_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TBroadcastInhibitDlg::TBroadcastInhibitDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Broadcasting inhibit");
    labInfo = new QLabel(this);
    labInfo->setWordWrap(true);
    labInfo->setMinimumWidth(320);
    auto* icon = new QLabel(this);
    // The style's standard warning icon sits to the left of the text, aligned to its top.
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    OKButton = new QPushButton("OK", this);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(labInfo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

std::string TBroadcastInhibitDlg::WarningText(const std::string& infinitive, const std::string& gerund) {
    // For example, "configure the sign" follows "You are trying to", and "configuring the sign"
    // follows "forbidden when".
    return "You are trying to " + infinitive + ", but you have setup the sign address to zero. Brodcasting is "
           "forbidden when " + gerund + ".";
}

void ShowBroadcastWarning(QWidget* parent, const std::string& infinitive, const std::string& gerund) {
    TBroadcastInhibitDlg dialog(parent);
    dialog.labInfo->setText(QString::fromStdString(TBroadcastInhibitDlg::WarningText(infinitive, gerund)));
    // The result is not used because the box only informs; it is destroyed when the function
    // returns.
    dialog.exec();
}
