// A held key stays with the window that took its press.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/ui/application.h"
#include "platform/ui/dialog_hook.h"

namespace {

// Presses (or lets go of) Enter in a window as the window system does, the repeats of a
// held key included.
void Enter(QWidget* window, bool press, bool repeat) {
    QTest::simulateEvent(window->windowHandle(), press, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
}

// A dialog that Enter closes (its default button), as the next one after a message box.
class CloseOnEnterDialog : public QDialog {
public:
    CloseOnEnterDialog() {
        auto* close = new QPushButton(QStringLiteral("Close"), this);
        close->setDefault(true);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
    }
};

}  // namespace

TEST(KeyStrokeFilter, TheEnterThatClosesAMessageBoxNeverReachesTheNextDialog) {
    platform::Application::Instance();
    platform::ShowDialogsWithoutDisplay(true);
    // Enter goes down on the box and is held: the box closes at the press.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) Enter(box, true, false);
    });
    EXPECT_EQ(platform::MessageBox(nullptr, "Notice", "Caption", platform::MB_OK), platform::IDOK);
    platform::ShowDialogsWithoutDisplay(false);

    // The next dialog opens while the key is still down: its repeats and its release are
    // not this dialog's keystroke; a new press of its own is.
    CloseOnEnterDialog next;
    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 3; ++i) Enter(&next, true, true);
        Enter(&next, false, false);
        stayedOpen = next.isVisible();
        Enter(&next, true, false);
        Enter(&next, false, false);
        if (next.isVisible()) next.reject();
    });
    EXPECT_EQ(next.exec(), QDialog::Accepted);
    EXPECT_TRUE(stayedOpen);
}

TEST(KeyStrokeFilter, AHeldKeyStillRepeatsInItsOwnWindow) {
    platform::Application::Instance();
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    for (const bool repeat : {false, true, true})
        QTest::simulateEvent(edit.windowHandle(), true, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), repeat);
    QTest::simulateEvent(edit.windowHandle(), false, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), false);
    EXPECT_EQ(edit.text(), QStringLiteral("aaa"));
}
