/*
 * Shows the program's title and version in a small About box and, at the manufacturer level, fills
 * the bottom label with the link counters. While the box is open, keyPressEvent adds typed
 * letters, digits and blanks to labCommand, and CommandText hands that text back after Execute
 * returns. Enter or a mouse click accepts the box, and Esc clears the text and rejects it. The
 * constructor leaves the title labels empty, so Execute must run before they show anything.
 */
#include "signsoft/shell/about_dlg.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStringList>

#include "platform/core/version_info.h"
#include "signsoft/base/program_info.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/file_transfer.h"
#include "signsoft/shell/shell_icons.h"
#include "signsoft/shell/shell_settings.h"

TAboutDlg::TAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About");
    Image1 = new QLabel(this);
    Image1->setPixmap(AppIcon().pixmap(48, 48));
    labProductName1 = new QLabel(this);
    QFont big = labProductName1->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    labProductName1->setFont(big);
    labProductName2 = new QLabel(this);
    labVersion = new QLabel("Version 1.0", this);
    labCommand = new QLabel(this);
    // One line's height is reserved so the box does not grow when the first typed character
    // appears.
    labCommand->setMinimumHeight(labCommand->fontMetrics().height());
    auto* layout = new QGridLayout(this);
    // The icon spans the three text rows in column 0, and row 3 gives labCommand the full width
    // across both columns.
    layout->addWidget(Image1, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(labProductName1, 0, 1);
    layout->addWidget(labProductName2, 1, 1);
    layout->addWidget(labVersion, 2, 1);
    layout->addWidget(labCommand, 3, 0, 1, 2);
    layout->setHorizontalSpacing(16);
    setMinimumWidth(320);
}

std::string TAboutDlg::VersionText(const std::string& fileVersion) {
    const QStringList parts = QString::fromStdString(fileVersion).split('.');
    if (parts.size() != 4) return {};
    return QString("Version %1.%2 Release %3 Build %4").arg(parts[0], parts[1], parts[2], parts[3]).toStdString();
}

std::string TAboutDlg::CommandText() const { return labCommand->text().toStdString(); }

bool TAboutDlg::Execute() {
    const QString title = QString::fromStdString(GetAppTitle());
    labProductName1->setText(title);
    labProductName2->setText(title);
    // An empty result keeps the label's "Version 1.0" from the constructor.
    if (const std::string version = VersionText(platform::kFileVersion); !version.empty())
        labVersion->setText(QString::fromStdString(version));
    if (ProductLevel == plManufacturer)
        labCommand->setText(QString("Send: %1/%2, Receive: %3/%4")
                                .arg(SignFramesReceived.load())
                                .arg(SignFramesSent.load())
                                .arg(RxBadCount.load())
                                .arg(RxFrameCount.load()));
    return exec() == QDialog::Accepted;
}

void TAboutDlg::keyPressEvent(QKeyEvent* event) {
    event->accept();  // every key is the box's
    const int key = event->key();
    // The event is consumed above, so QDialog's own Enter and Esc handling never runs, and both
    // keys are handled here instead.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        accept();
    } else if (key == Qt::Key_Escape) {
        labCommand->clear();
        reject();
    } else if (key == Qt::Key_Backspace) {
        QString text = labCommand->text();
        // chop on an empty string leaves it empty, so Backspace with nothing typed does nothing.
        text.chop(1);
        labCommand->setText(text);
    } else if (event->text().size() == 1) {
        const QChar ch = event->text()[0];
        const char16_t code = ch.unicode();
        if (code == ' ' || (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'))
            labCommand->setText(labCommand->text() + ch);
    }
}

void TAboutDlg::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Any click inside the box closes it as accepted, just like Enter.
    accept();
}
