/*
 * Creates and drives the process's single QApplication. It also keeps a process-wide,
 * mutex-guarded table that gives case-insensitive names message numbers from
 * kFirstRegisteredMessage up; clipboard formats use the same numbers.
 */
#include "platform/ui/application.h"

#include <QApplication>
#include <QThread>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/text.h"
#include "platform/ui/key_stroke_filter.h"
#include "platform/ui/qt_dispatcher.h"
#include "platform/ui/ui_application.h"

namespace platform {

QApplication& Application::Instance() {
    // An application created elsewhere is reused; a UiApplication is only made when none exists.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        // QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "ledsuite";
        static char* argv[] = {name, nullptr};
        // Never destroyed: widgets and statics that outlive main must still find it.
        app = new UiApplication(argc, argv);
    }
    // These installs run on every call, not only when the application is created.
    QtDispatcher::Install();
    InstallKeyStrokeFilter();
    return *app;
}

int Application::Run() { return Instance().exec(); }

void Application::Terminate(int exitCode) { QCoreApplication::exit(exitCode); }

void Application::ProcessMessages() {
    // Makes sure the application exists before events are pumped.
    Instance();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool Application::IsUiThread() {
    auto* app = QCoreApplication::instance();
    // False while no application exists yet.
    return app && QThread::currentThread() == app->thread();
}

namespace {

struct AtomTable {
    std::mutex mutex;
    std::map<std::string, UINT> byName;  // lower-cased name
    std::vector<std::string> names;      // index = number - kFirstRegisteredMessage
};

AtomTable& Atoms() {
    static AtomTable table;
    return table;
}

}  // namespace

UINT RegisterWindowMessage(const std::string& name) {
    if (name.empty()) return 0;
    AtomTable& table = Atoms();
    std::lock_guard lock(table.mutex);
    const std::string key = ToAsciiLower(name);
    if (auto it = table.byName.find(key); it != table.byName.end()) return it->second;
    // Numbers stay below 0x10000: once names holds 0x10000 - kFirstRegisteredMessage entries,
    // every new name gets 0.
    if (table.names.size() >= 0x10000 - kFirstRegisteredMessage) return 0;
    const UINT number = kFirstRegisteredMessage + static_cast<UINT>(table.names.size());
    // The name is kept as first spelled, while lookups go through the lower-cased key, so "Foo"
    // then "FOO" share one number and RegisteredMessageName returns "Foo".
    table.names.push_back(name);
    table.byName.emplace(key, number);
    return number;
}

std::string RegisteredMessageName(UINT message) {
    AtomTable& table = Atoms();
    std::lock_guard lock(table.mutex);
    // The lower bound is checked first, so the unsigned subtraction cannot wrap.
    if (message < kFirstRegisteredMessage || message - kFirstRegisteredMessage >= table.names.size()) return {};
    return table.names[message - kFirstRegisteredMessage];
}

}  // namespace platform
