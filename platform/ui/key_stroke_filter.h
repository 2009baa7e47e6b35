#pragma once

namespace platform {

// Keeps every keystroke in the window that took its press: while a key is held, its
// repeated presses and its release reach no other window. So the key that closes one
// dialog never reaches the dialog that opens after it. Application::Instance installs it
// once for the whole process.
void InstallKeyStrokeFilter();

}  // namespace platform
