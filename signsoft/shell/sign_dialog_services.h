#pragma once
#include "signsoft/shell/shell_services.h"

class TJobRunner;

// Fills the services of the Comm menu's sign dialogs (information, snapshot, brightness,
// temperature offset, the clock of Adjust Time and the file manager, which start-up makes
// once), whose jobs run behind runner's progress window. Call it once the other services
// are filled: it adds to CreateForms.
void ProvideSignDialogs(TShellServices& services, TJobRunner& runner);
