#pragma once

namespace cardcontrol {

// Lets the control serve its host while a request waits: every wait step then processes
// the host's waiting Qt events, on the host application's own thread only (a host's
// worker thread and a host without a Qt application are left alone). Installed when the
// first control is created; a handler that calls the control meanwhile gets the busy
// status.
void InstallHostEventPump();

}  // namespace cardcontrol
