#pragma once
#include <string>

#include "platform/ui/win_types.h"

class QApplication;

namespace platform {

// The application object: one QApplication per process, created on first use, and the
// message loop around it.
class Application {
public:
    // The process's QApplication; created (a UiApplication with the program's name as its
    // only argument) when none exists yet. Must first be called on the thread that becomes the
    // user-interface thread. Installs the Qt dispatcher of Synchronize when no dispatcher
    // is installed.
    static QApplication& Instance();
    // Runs the message loop until Terminate; returns the exit code.
    static int Run();
    // Ends the message loop.
    static void Terminate(int exitCode = 0);
    // Handles the messages that are waiting, then returns.
    static void ProcessMessages();
    // True on the user-interface thread.
    static bool IsUiThread();
};

// The number of a message known by name to every window of the process, from
// kFirstRegisteredMessage up. The same name (in any letter case) always gets the same
// number; clipboard formats share the same numbers. 0 for an empty name or when the
// range is used up.
UINT RegisterWindowMessage(const std::string& name);
// The name a registered number stands for; empty when it is none.
std::string RegisteredMessageName(UINT message);

}  // namespace platform
