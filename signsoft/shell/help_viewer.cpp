/*
 * Sends help requests from the main window to the separate viewer program. With no viewer
 * attached, it starts one and passes the main window and the context on the command line. Once a
 * viewer is attached, requests and closing go as messages over the channel with a short timeout,
 * and a failed send detaches the viewer.
 */
#include "signsoft/shell/help_viewer.h"

#include "platform/core/process.h"
#include "platform/ui/instance_channel.h"
#include "signsoft/shell/shell_settings.h"

namespace {

// Short waits: the main window waits for the viewer on its own thread.
constexpr int kViewerTimeoutMs = 2000;

}  // namespace

bool THelpViewerLink::ShowHelp(int context) {
    if (viewer_ == kNone) {
        // The program name is appended as is, so the folder needs its trailing separator. viewer_
        // stays kNone here, and only Attach sets it.
        lastProgram_ = (HelpPath ? HelpPath() : ReadHelpPath()) + kProgram;
        return platform::StartProcess(lastProgram_, {"attach=" + std::to_string(mainWindow_),
                                                     "help=" + std::to_string(context)});
    }
    const platform::InstanceChannelClient viewer(kChannel, kViewerTimeoutMs);
    if (!viewer.SendCopyDataText("help=" + std::to_string(context), mainWindow_, viewer_)) {
        viewer_ = kNone;  // gone without saying so
        return false;
    }
    viewer.Activate(viewer_);
    return true;
}

void THelpViewerLink::CloseViewer() {
    if (viewer_ == kNone) return;
    const platform::InstanceChannelClient viewer(kChannel, kViewerTimeoutMs);
    viewer.SendClose(viewer_);
    viewer_ = kNone;
}
