#pragma once
#include <string>
#include <vector>

#include "platform/ui/message_window.h"
#include "signsoft/editors/main_form_hooks.h"

// The main window as document windows under test (and tools/doc_host) see it: it records
// every hook call by name, the recent files (newest first) and the messages it receives,
// and keeps the panes as plain state.
class TMainFormStandIn : public TMainFormHooks, public platform::MessageWindow {
public:
    struct Message {
        platform::UINT message;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
        bool operator==(const Message&) const = default;
    };

    void ChildActivated() override { Calls.push_back("ChildActivated"); }
    void ChildClosed() override { Calls.push_back("ChildClosed"); }
    void AddRecentFile(const std::string& path) override {
        Calls.push_back("AddRecentFile");
        RecentFiles.insert(RecentFiles.begin(), path);
    }
    void UpdateRGBColorPane() override { Calls.push_back("UpdateRGBColorPane"); }
    void UpdateAnimFrameHeight() override { Calls.push_back("UpdateAnimFrameHeight"); }
    void PickForeColor() override { Calls.push_back("PickForeColor"); }
    void PickBackColor() override { Calls.push_back("PickBackColor"); }
    void PanesChanged() override { Calls.push_back("PanesChanged"); }
    platform::HWND MainWindowHandle() const override { return Handle(); }

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
        Received.push_back({message, wParam, lParam});
        return 0;
    }

    // How often a hook was called.
    int CallCount(const std::string& name) const {
        int n = 0;
        for (const std::string& call : Calls) n += call == name;
        return n;
    }

    std::vector<std::string> Calls;
    std::vector<std::string> RecentFiles;
    std::vector<Message> Received;
};
