/*
 * Two modal dialogs of the schedule window, each built in its constructor with Qt layouts.
 * TBeforeSendDlg names the two tasks whose active areas overlap. It ends with IDNO from Ignore or
 * IDYES from Stop, the default button, and Execute turns any other result into IDCANCEL.
 * TNewTaskWarningDlg shows the reminder with one OK button. Its Execute reports only the state of
 * the "do not show again" box.
 */
#include "signsoft/editors/rdf_form_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/dialog_hook.h"

TBeforeSendDlg::TBeforeSendDlg(QWidget* parent, const std::string& first, const std::string& second) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Active Area Overlapped"));
    Message = new QLabel(QString::fromStdString(first + " and " + second +
                                                " active areas are overlapped. This may  make the screen flicker when the "
                                                "two tasks try to display on the same area."),
                         this);
    Message->setWordWrap(true);
    IgnoreButton = new QPushButton(QStringLiteral("Ignore. I know what will happen."), this);
    StopButton = new QPushButton(QStringLiteral("Stop. I need to adjust the active area first"), this);
    StopButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(IgnoreButton);
    buttons->addWidget(StopButton);
    auto* main = new QVBoxLayout(this);
    main->addWidget(Message);
    main->addLayout(buttons);
    // Each button ends the dialog with its own code through done(), so exec() returns that code
    // rather than QDialog's accepted or rejected value.
    connect(IgnoreButton, &QPushButton::clicked, this, [this] { done(platform::IDNO); });
    connect(StopButton, &QPushButton::clicked, this, [this] { done(platform::IDYES); });
}

int TBeforeSendDlg::Execute() {
    const int r = exec();
    // Only the two button codes pass through; any other result of exec(), such as a close by
    // Escape or the title bar, is reported as IDCANCEL.
    return r == platform::IDNO || r == platform::IDYES ? r : platform::IDCANCEL;
}

TNewTaskWarningDlg::TNewTaskWarningDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Create New Task"));
    auto* text = new QLabel(QStringLiteral("You have just created a new message task. If linking multiple messages to a "
                                           "single sequence please check your active area and ensure there is no overlap."),
                            this);
    text->setWordWrap(true);
    DontShowAgain = new QCheckBox(QStringLiteral("Do not show this warning in future"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    auto* main = new QVBoxLayout(this);
    main->addWidget(text);
    main->addWidget(DontShowAgain);
    main->addWidget(OKButton, 0, Qt::AlignRight);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

bool TNewTaskWarningDlg::Execute() {
    exec();
    // The box is read however the dialog was closed, so a close by Escape still honours a tick in
    // it.
    return DontShowAgain->isChecked();
}
