#pragma once
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "configtool/core/tests/card_control_fixture.h"
#include "configtool/core/tool_folders.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/dlg_init.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/message_window.h"

namespace shelltest {

// Runs a message loop until done() holds or the time is up; returns done(). The loop
// waits for events as the program's loop does, so idle passes happen.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || std::chrono::steady_clock::now() >= end) loop.quit();
    });
    poll.start(5);
    loop.exec();
    return done();
}

// How often the loop is about to wait while it runs until a timer of ms ends, with nothing else to
// do: a few times when it waits for events, without end when something wakes it at once.
inline int WaitsOfAnIdleLoop(int ms) {
    int waits = 0;
    QEventLoop loop;
    const auto counting = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                           [&] { ++waits; });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(counting);
    return waits;
}

// The first shown top-level window of class W.
template <class W>
W* ShownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<W*>(widget); window && window->isVisible()) return window;
    return nullptr;
}

// The owner of the watches that WhenShown starts: a test's watches end with the test.
inline QObject*& Watches() {
    static QObject* owner = nullptr;
    return owner;
}

// Calls body on the window of class W once it shows (while a modal loop runs); gives up
// after the time-out.
template <class W>
void WhenShown(std::function<void(W*)> body, int timeoutMs = 20000) {
    auto* timer = new QTimer(Watches());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, body, end] {
        W* window = ShownWindow<W>();
        if (!window && std::chrono::steady_clock::now() < end) return;
        timer->stop();
        timer->deleteLater();
        if (window) body(window);
    });
    timer->start(20);
}

// Runs the dialog modally; body acts on it once it shows, then it closes. Fails the test when
// the dialog never showed.
template <class D>
void RunShown(D& dialog, const std::function<void(D&)>& body) {
    bool ran = false;
    WhenShown<D>([&](D* shown) {
        body(*shown);
        ran = true;
        platform::PostMessage(shown->Handle(), platform::WM_CLOSE);
    });
    dialog.DoModal();
    EXPECT_TRUE(ran);
}

// The first child of class W (the tool's widgets declare no Qt meta-object of their own).
template <class W>
W* ChildOfClass(QWidget& parent) {
    for (QWidget* child : parent.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<W*>(child)) return found;
    return nullptr;
}

// Writes the first size bytes of image to path, filled up with fill past the image's end: a
// parameter file cut short or grown.
template <class Image>
void WriteResizedImage(const std::string& path, const Image& image, size_t size, char fill) {
    std::string bytes(image.begin(), image.begin() + static_cast<long>(std::min(size, image.size())));
    bytes.resize(size, fill);
    WriteText(path, bytes);
}

// When CFG_SHELL_SHOT_DIR names a folder, saves a picture of the widget there (to look at
// the windows as a user sees them).
inline void SaveShot(QWidget* widget, const std::string& name) {
    const char* folder = std::getenv("CFG_SHELL_SHOT_DIR");
    if (!folder || !widget) return;
    widget->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Answers message boxes in turn as a user does, who takes a while: whileOpen runs while each is
// open, before its answer. Every box's text is kept; one without an answer left gets Cancel.
class AnswersWhileOpen : public platform::DialogHook {
public:
    explicit AnswersWhileOpen(std::vector<int> answers) : answers_(std::move(answers)) {
        previous_ = platform::SetDialogHook(this);
    }
    ~AnswersWhileOpen() override { platform::SetDialogHook(previous_); }
    AnswersWhileOpen(const AnswersWhileOpen&) = delete;
    AnswersWhileOpen& operator=(const AnswersWhileOpen&) = delete;

    int OnMessageBox(const platform::MessageBoxRequest& request) override {
        boxes.push_back(request.text);
        if (whileOpen) whileOpen(request.text);
        if (answers_.empty()) return platform::IDCANCEL;
        const int answer = answers_.front();
        answers_.erase(answers_.begin());
        return answer;
    }
    platform::FileDialogResult OnFileDialog(const platform::FileDialogRequest& request) override {
        return {false, {}, request.filterIndex};
    }

    std::vector<std::string> boxes;
    std::function<void(const std::string& text)> whileOpen;

private:
    std::vector<int> answers_;
    platform::DialogHook* previous_ = nullptr;
};

// The main dialog with a LAN link to the test's card at port in place of the start-up wizard.
class LanMainDialog : public configtool::CCorvalinderDlg {
public:
    LanMainDialog(configtool::ToolFolders folders, uint16_t port) : CCorvalinderDlg(std::move(folders)), port_(port) {}
    int RunStartupWizard() override {
        m_nCommMode = 1;
        m_wndCardControl.SetIPAddress("127.0.0.1", static_cast<int16_t>(port_));
        return platform::IDOK;
    }

private:
    uint16_t port_;
};

// The main dialog on the simulated card over TCP at port, its image read at start-up as the
// wizard reads it.
class TcpReadingDialog : public LanMainDialog {
public:
    TcpReadingDialog(configtool::ToolFolders folders, uint16_t port) : LanMainDialog(std::move(folders), port) {
        Firmware() = {15, 13, 0};
    }
    int RunStartupWizard() override {
        LanMainDialog::RunStartupWizard();
        configtool::ConfigMemoryImage image{};
        if (!ReadWholeImage(image)) return platform::IDCANCEL;
        TakeCardImage(image);
        return platform::IDOK;
    }
};

// The built card control in a private registry, a simulated card, and the tool's folders:
// the program folder of the build (module table, skin pictures) and a data folder of the
// test's own. Dialog boxes are answered by script_; the wizard ends without its pause.
class ToolTest : public cfgtest::CardControlFixture {
protected:
    void SetUp() override {
        CardControlFixture::SetUp();
        Watches() = new QObject;
        environment_.Set("LEDSUITE_DATA_DIR", data_.Path());
        configtool::CDlg_Init::SetEndDelayMs(0);
    }
    void TearDown() override {
        delete Watches();
        Watches() = nullptr;
        configtool::CDlg_Init::SetEndDelayMs(1500);
        CardControlFixture::TearDown();
    }

    configtool::ToolFolders Folders() const { return {CORVALINDER_PROGRAM_DIR, data_.Path() + "/Corvalinder/"}; }
    std::string SettingsPath() const { return Folders().SettingsPath(); }

    // A "paramset.ini" with these connection settings.
    void WriteSettings(int mode, const std::string& com, int port, int baud = 115200, int address = 1) {
        std::filesystem::create_directories(Folders().data);
        WriteText(SettingsPath(), "[CommunicationSet]\nmode=" + std::to_string(mode) +
                                      "\naddr=" + std::to_string(address) + "\ncom=" + com +
                                      "\nbaud=" + std::to_string(baud) + "\nip=127.0.0.1\nport=" +
                                      std::to_string(port) + "\nautoconnect=0\n");
    }

    TempDir data_;
    platform::DialogScript script_;
};

}  // namespace shelltest
