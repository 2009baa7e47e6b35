// corvalinder: the configuration tool of the transmitting card.
#include "configtool/shell/corvalinder_app.h"
#include "platform/ui/dialog_hook.h"

int main(int argc, char** argv) {
    // Run by a user: its message boxes wait for an answer whatever the display.
    platform::ShowDialogsWithoutDisplay(true);
    return configtool::CorvalinderMain(argc, argv);
}
