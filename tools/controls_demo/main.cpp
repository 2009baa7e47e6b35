// The configuration tool's controls to try by hand: a large grid on one tab, the skinned
// controls on another: controls_demo [--skinned]
#include <QApplication>
#include <QTabWidget>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

#include "tools/controls_demo/demo_dialog.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Controls demo");
    std::unique_ptr<DemoDialog> dialog;
    try {
        dialog = std::make_unique<DemoDialog>();
    } catch (const std::exception& e) {  // the skin pictures could not be written
        std::cerr << "controls_demo: " << e.what() << "\n";
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--skinned") == 0) dialog->Tabs()->setCurrentIndex(1);
    dialog->show();
    return dialog->exec() == QDialog::Accepted ? 0 : 1;
}
