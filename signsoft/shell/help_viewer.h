#pragma once
#include <functional>
#include <string>

#include "platform/ui/win_types.h"

// The main window's link to the help viewer "kvthelp", a separate program. The viewer is
// started with "attach=<main window> help=<context>" and reports its own window with the
// command "attach=<number>"; from then on help requests go to it as WM_COPYDATA "help=%d"
// over the viewer's channel "kvthelp", and closing the main window sends it WM_CLOSE the
// same way. The viewer's number names a window of the viewer's process only: nothing is
// ever sent to it on any other way.
class THelpViewerLink {
public:
    static constexpr const char* kChannel = "kvthelp";
    static constexpr const char* kProgram = "kvthelp";
    static constexpr platform::HWND kNone = static_cast<platform::HWND>(-1);

    explicit THelpViewerLink(platform::HWND mainWindow) : mainWindow_(mainWindow) {}

    // The attached viewer window; kNone when there is none.
    platform::HWND Viewer() const { return viewer_; }
    void Attach(platform::HWND viewer) { viewer_ = viewer; }
    void Detach() { viewer_ = kNone; }

    // Shows help for a context: starts the viewer (HelpPath + "kvthelp") when none is
    // attached, else sends it "help=%d" and brings it to the front. False when the viewer
    // could not be started or did not answer; an attached viewer that no longer answers
    // is detached.
    bool ShowHelp(int context);
    // Sends WM_CLOSE to an attached viewer and detaches it.
    void CloseViewer();

    // The folder of the viewer (config.ini [QVOSInstaller] "HelpPath" by default).
    std::function<std::string()> HelpPath;
    // The viewer program that the last ShowHelp tried to start.
    const std::string& LastProgram() const { return lastProgram_; }

private:
    platform::HWND mainWindow_;
    platform::HWND viewer_ = kNone;
    std::string lastProgram_;
};
