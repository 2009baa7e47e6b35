#pragma once
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "configtool/controls/grid_ctrl.h"
#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/tests/shell_test_support.h"
#include "platform/core/text.h"
#include "platform/ui/control_id.h"
#include "platform/ui/message_window.h"

namespace editortest {

// The main dialog as the table editors reach it: its state, a window that answers the
// depict worker's three requests as the main dialog does (and records them), and the
// status texts it was given. Pages for the editors are its children.
class EditorHost : public QWidget, public platform::MessageWindow, public configtool::MainDialogState {
public:
    explicit EditorHost(const std::string& folder)
        : MessageWindow(this), MainDialogState({folder + "/", folder + "/"}) {}

    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void IdentifyModule() override {}
    std::string Status() const { return statuses.empty() ? std::string() : statuses.back(); }
    std::string Text(int id) const { return m_language.GetStringTableText(id); }

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
        switch (message) {
            case configtool::WM_REQ_SETUP_WIZARD:
                Record(message, wParam);
                if (onRequest) onRequest(message, wParam);
                return m_wndCardControl.SetupWizard(m_nCardAddress, 4, static_cast<int16_t>(wParam), 0);
            case configtool::WM_REQ_START_COM:
                Record(message, wParam);
                if (onRequest) onRequest(message, wParam);
                return m_wndCardControl.StartCom(static_cast<int16_t>(ComPortNumber()), m_nBaudRate);
            case configtool::WM_REQ_STOP_COM:
                Record(message, wParam);
                if (onRequest) onRequest(message, wParam);
                m_wndCardControl.StopCom();
                return 0;
            default: return MessageWindow::WndProc(message, wParam, lParam);
        }
    }

    struct Request {
        platform::UINT message;
        platform::WPARAM wParam;
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The point indexes of the set-up requests so far.
    std::vector<int> WizardSteps() const {
        std::vector<int> steps;
        for (const Request& r : Requests())
            if (r.message == configtool::WM_REQ_SETUP_WIZARD) steps.push_back(static_cast<int>(r.wParam));
        return steps;
    }

    std::vector<std::string> statuses;
    // Runs on each of the worker's requests as it is answered (it may throw, as a handler
    // that fails does).
    std::function<void(platform::UINT message, platform::WPARAM wParam)> onRequest;

private:
    void Record(platform::UINT message, platform::WPARAM wParam) {
        std::lock_guard lock(mutex_);
        requests_.push_back({message, wParam});
    }
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

// The built card control over a simulated card and an editor host of the test's own.
class EditorTest : public cfgtest::CardControlFixture {
protected:
    void SetUp() override {
        CardControlFixture::SetUp();
        environment_.Set("LEDSUITE_DATA_DIR", folder_.Path());
        host_ = std::make_unique<EditorHost>(folder_.Path());
    }
    void TearDown() override {
        host_.reset();
        CardControlFixture::TearDown();
    }

    void ConnectTcp() {
        ASSERT_TRUE(host_->m_wndCardControl.Create());
        host_->m_nCommMode = 1;
        host_->m_wndCardControl.SetIPAddress("127.0.0.1", static_cast<int16_t>(StartTcpCard()));
    }
    void ConnectSerial() {
        ASSERT_TRUE(host_->m_wndCardControl.Create());
        host_->m_nCommMode = 0;
        host_->m_strComPort = "COM" + std::to_string(StartSerialCard(7));
    }
    void AnswerFile(const std::string& path) { script_.AnswerFileDialog({true, {path}, 1}); }
    // The text of the last message box shown; empty when none was.
    std::string LastMessage() const {
        return script_.MessageBoxes().empty() ? std::string() : script_.MessageBoxes().back().text;
    }
    std::string File(const std::string& name) const { return folder_ / name; }

    TempDir folder_;
    std::unique_ptr<EditorHost> host_;
    platform::DialogScript script_;
};

// A page of the host with a button that runs an editor; the editor is answered while it
// shows (its modal loop runs).
class ButtonTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        shelltest::Watches() = new QObject;
        page_ = new QWidget(host_.get());
        button_ = new QPushButton(page_);
    }
    void TearDown() override {
        delete shelltest::Watches();
        shelltest::Watches() = nullptr;
        EditorTest::TearDown();
    }

    // When the editor of class W shows: body acts on it, then OK (or Cancel) closes it.
    template <class W>
    void WhenEditorShows(std::function<void(W&)> body, bool ok = true) {
        shelltest::WhenShown<W>([this, body, ok](W* editor) {
            shown_ = true;
            buttonWasEnabled_ = button_->isEnabled();
            body(*editor);
            static_cast<QPushButton*>(platform::FindControl(editor, ok ? platform::IDOK : platform::IDCANCEL))->click();
        });
    }

    QWidget* page_ = nullptr;
    QPushButton* button_ = nullptr;
    bool shown_ = false;
    bool buttonWasEnabled_ = true;
};

inline std::string CellText(const CGridCtrl& grid, int row, int col) {
    return platform::Utf16ToUtf8(grid.GetItemText(row, col));
}
inline void SetCell(CGridCtrl& grid, int row, int col, const std::string& text) {
    grid.SetItemText(row, col, platform::Utf8ToUtf16(text));
}

}  // namespace editortest
