// A window holding one editing control, for trying it by hand: qvedit_host [file.qvt]
#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <cstdio>
#include <exception>

#include "signsoft/editors/qv_edit.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* edit = new TQVEdit(&window);
    window.setCentralWidget(edit);
    // The handler copies each status report into the status bar; capturing the window by reference
    // holds because the window lives until app.exec returns.
    edit->OnStatusChange = [&window](TQVEdit*, const TQVEditStatus& s) {
        window.statusBar()->showMessage(QString("Page %1/%2  Row %3  Col %4  %5")
                                            .arg(s.Page)
                                            .arg(s.PageCount)
                                            .arg(s.Row)
                                            .arg(s.Column)
                                            .arg(s.Overwrite ? "OVR" : "INS"));
    };
    if (argc > 1) {
        try {
            // A file that fails to load ends the program with status 1 and its message on stderr,
            // before any window is shown.
            edit->LoadFromFile(argv[1]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
            return 1;
        }
    }
    window.resize(800, 600);
    window.show();
    // Focus is set after show so that keystrokes reach the editor at once.
    edit->setFocus();
    return app.exec();
}
