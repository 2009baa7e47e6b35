#pragma once
#include <QApplication>
#include <exception>
#include <string>

namespace platform {

// The QApplication of the programs and of the tests (Application::Instance makes one when
// none exists). Its exception box catches an exception that an event handler lets out (a
// click, a key, a timer, a posted message, on any thread with an event loop), shows it in
// a message box naming what failed and lets the message loop go on, so one failed command
// does not end the program with every window's unsaved work. A paint that fails shows its
// box once the paint is over, and once until a paint of that window succeeds again. The
// programs that users run turn it on; it is off by default, and the exception then goes on
// up as before, where a test sees it.
class UiApplication : public QApplication {
public:
    UiApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // caption: the box's caption (the program's title; empty: the application's name).
    static void SetExceptionBox(bool on, const std::string& caption = {});
    static bool ExceptionBoxOn();
    // Shows an exception as the box does: at once on the user-interface thread, else queued
    // to it.
    static void ShowException(const std::exception_ptr& error);
};

}  // namespace platform
