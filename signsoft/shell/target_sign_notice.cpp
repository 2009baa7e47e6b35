/*
 * Makes a hidden, word-wrapped label; each update sets it to the address book's one-sign notice
 * and shows it only when that text is not empty.
 */
#include "signsoft/shell/target_sign_notice.h"

#include <QLabel>

#include "signsoft/jobs/address_book.h"
#include "signsoft/jobs/sign_job.h"

QLabel* NewTargetSignNotice(QWidget* parent) {
    auto* notice = new QLabel(parent);
    notice->setWordWrap(true);
    notice->hide();
    return notice;
}

void UpdateTargetSignNotice(QLabel* notice) {
    const std::string text = OneSignNotice(ProgramAddressBook());
    notice->setText(QString::fromStdString(text));
    notice->setVisible(!text.empty());
}
