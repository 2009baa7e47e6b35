// An MDI frame that opens document windows by file extension, until the main window
// opens them from its menus: doc_host [--smoke] [file...]
// --smoke: show the windows offscreen, run the message loop briefly and end; the exit
// code is 1 when a file did not open.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/dialog_hook.h"
#include "tools/doc_host/doc_host_window.h"

int main(int argc, char** argv) {
    bool smoke = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else
            files.push_back(argv[i]);
    }
    if (smoke && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::Application::Instance();  // the user-interface thread's dispatcher

    int failed = 0;
    {
        DocHostWindow window;
        window.show();
        for (const std::string& file : files) {
            std::string error;
            if (window.OpenFile(file, error)) continue;
            ++failed;
            std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
            if (!smoke) platform::MessageBox(&window, file + ": " + error, "Error", platform::MB_OK | platform::MB_ICONERROR);
        }
        if (!smoke) return app.exec();
        QTimer::singleShot(300, &app, &QCoreApplication::quit);
        app.exec();
    }
    return failed ? 1 : 0;
}
