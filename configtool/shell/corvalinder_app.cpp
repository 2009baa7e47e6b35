#include "configtool/shell/corvalinder_app.h"

#include <QApplication>

#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/settings_parts.h"
#include "platform/ui/application.h"
#include "platform/ui/ui_application.h"

namespace configtool {

CCorvalinderApp::CCorvalinderApp(ToolFolders folders) : folders_(std::move(folders)) {}

int CCorvalinderApp::InitInstance() {
    platform::Application::Instance();
    CCorvalinderDlg dialog(folders_, &m_firmware);
    dialog.DoModal();
    return dialog.CardControlMissing() ? 1 : 0;
}

int CCorvalinderApp::ExitInstance() { return 0; }

int CorvalinderMain(int argc, char** argv) {
    // The program's own QApplication, with its real arguments.
    // QApplication keeps a reference to argc for its whole life.
    static int arguments = argc;
    if (!QCoreApplication::instance()) new platform::UiApplication(arguments, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalinder"));
    RegisterSettingsParts();
    CCorvalinderApp app;
    const int status = app.InitInstance();
    app.ExitInstance();
    return status;
}

}  // namespace configtool
