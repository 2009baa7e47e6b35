#pragma once

namespace cardcontrol {

// Called every 10 ms while a request is waited for, so that the host can serve its
// pending user-interface events. The default does nothing (off the user-interface thread
// there is nothing to serve). The hook may call back into the control: a second request
// then gets the busy status, a cancel works.
using UiPumpHook = void (*)();

void SetUiPumpHook(UiPumpHook hook);
void PumpUiMessages();

}  // namespace cardcontrol
