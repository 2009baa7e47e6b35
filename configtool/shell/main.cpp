// corvalinder: the configuration tool of the transmitting card.
#include "configtool/shell/corvalinder_app.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/ui_application.h"

int main(int argc, char** argv) {
    // Run by a user: its message boxes wait for an answer whatever the display.
    platform::ShowDialogsWithoutDisplay(true);
    // A command that fails shows why in a message box; the tool goes on.
    platform::UiApplication::SetExceptionBox(true, "Corvalinder");
    return configtool::CorvalinderMain(argc, argv);
}
