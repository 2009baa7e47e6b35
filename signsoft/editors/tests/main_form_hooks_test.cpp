/*
 * Tests how document windows reach the main window: through the TMainFormHooks calls, which
 * TMainFormStandIn records, and through window messages posted to its handle. The message
 * constants are checked to form one run of consecutive numbers.
 */
#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/tests/main_form_stand_in.h"

namespace {

// What document windows rely on: the hooks are plain calls, and messages posted to the
// main window's handle arrive in order when the loop runs.
TEST(TMainFormHooks, DocumentsReachTheMainWindowByHooksAndMessages) {
    TMainFormStandIn main;
    TMainFormHooks& hooks = main;
    // Each added file goes to the front of the recent list, so b.png comes before a.qvt.
    hooks.AddRecentFile("/tmp/a.qvt");
    hooks.AddRecentFile("/tmp/b.png");
    hooks.Panes.DrawStatus = "3, 4";
    hooks.PanesChanged();
    EXPECT_EQ(main.RecentFiles, (std::vector<std::string>{"/tmp/b.png", "/tmp/a.qvt"}));
    EXPECT_EQ(main.CallCount("PanesChanged"), 1);

    ASSERT_TRUE(platform::PostMessage(hooks.MainWindowHandle(), WM_MAIN_REFRESHMENU));
    ASSERT_TRUE(platform::PostMessage(hooks.MainWindowHandle(), WM_GRIDLINES, 1, 0));
    // Pumps the message loop until both messages are in or five seconds pass, so a lost message
    // fails the test instead of hanging it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (main.Received.size() < 2 && std::chrono::steady_clock::now() < end) platform::Application::ProcessMessages();
    EXPECT_EQ(main.Received, (std::vector<TMainFormStandIn::Message>{{WM_MAIN_REFRESHMENU, 0, 0}, {WM_GRIDLINES, 1, 0}}));
}

TEST(TMainFormHooks, DocumentMessagesAreNumberedFrom0xB06BTo0xB078) {
    const platform::UINT numbers[] = {WM_DOC_QUERYMODIFIED, WM_DOC_SAVE,          WM_DOC_SAVEAS,          WM_DOC_LOAD,
                                      WM_MAIN_REFRESHMENU,  WM_DOC_APPACTIVATED,  WM_DOC_GETFILENAME,     WM_DOC_BEFORESEND,
                                      WM_DOC_RESETSENT,     WM_DOC_REFRESH,       WM_DOC_PAUSEPREVIEW,    WM_DOC_PRINT,
                                      WM_DOC_COLORTYPECHANGED, WM_GRIDLINES};
    // Each constant must equal the first number plus its place in the list, so the messages stay
    // consecutive with no gaps.
    for (size_t i = 0; i < std::size(numbers); ++i) EXPECT_EQ(numbers[i], 0xB06B + i);
}

}  // namespace
