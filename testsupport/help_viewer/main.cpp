// kvthelp attach=<window> help=<context>
//
// The help viewer as the sign software expects it: it listens on the channel "kvthelp",
// reports its window to the window it was given ("attach=<number>" over the channel
// "kvtsoft"), and appends what it receives to the file KVTHELP_LOG names:
//   start attach=<window> help=<context>
//   attached <its window>        (or "attach failed")
//   help=<context> from <wParam> (WM_COPYDATA texts)
//   WM_CLOSE                     (then it ends)
// A second copy finds the channel taken, logs "busy" and ends.
#include <QApplication>
#include <QLabel>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/instance_channel.h"
#include "platform/ui/message_window.h"

using namespace platform;

namespace {

void Log(const std::string& line) {
    const char* path = std::getenv("KVTHELP_LOG");
    if (!path || !*path) return;
    std::ofstream(path, std::ios::app) << line << "\n";
}

std::string ValueOf(int argc, char** argv, const std::string& name) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.compare(0, name.size() + 1, name + "=") == 0) return argument.substr(name.size() + 1);
    }
    return {};
}

class HelpWindow : public QLabel, public MessageWindow {
public:
    HelpWindow() : MessageWindow(this) { setText("Help"); }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            const std::string text(static_cast<const char*>(data->lpData), data->cbData);
            Log(text + " from " + std::to_string(wParam));
            setText(QString::fromStdString(text));
            return 1;
        }
        if (message == WM_CLOSE) {
            Log("WM_CLOSE");
            Application::Terminate(0);
            return 0;
        }
        return DefWindowProc(message, wParam, lParam);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const std::string mainWindow = ValueOf(argc, argv, "attach");
    const std::string context = ValueOf(argc, argv, "help");
    Log("start attach=" + mainWindow + " help=" + context);
    InstanceChannel channel("kvthelp");
    if (!channel.IsFirstInstance()) {
        Log("busy");
        return 1;
    }
    HelpWindow window;
    channel.SetTarget(window.Handle());
    const HWND target = static_cast<HWND>(std::strtoull(mainWindow.c_str(), nullptr, 10));
    const InstanceChannelClient kvtsoft("kvtsoft");
    if (kvtsoft.SendCopyDataText("attach=" + std::to_string(window.Handle()), window.Handle(), target))
        Log("attached " + std::to_string(window.Handle()));
    else
        Log("attach failed");
    Log("help=" + context + " shown");
    window.show();
    return Application::Run();
}
