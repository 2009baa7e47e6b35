/*
 * Helpers for the shell's tests: loops that pump the message queue, a hook that acts on a modal
 * dialog from inside its own exec() loop, and an environment object. That object gives a test
 * private folders through environment variables, resets program-wide settings and reads and writes
 * settings-root values. TTestDocument stands in for a document window, answering the document
 * messages from public fields and logging what it receives. RecordingServices builds a
 * TShellServices whose form factories create TTestDocuments and whose job and dialog callbacks
 * only record their calls.
 */
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/message_window.h"
#include "signsoft/editors/document_form.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/main_form_hooks.h"
#include "signsoft/shell/shell_services.h"
#include "signsoft/shell/shell_settings.h"
#include "signsoft/shell/document_windows.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/sign_colors.h"
#include "testsupport/scoped_environment.h"

namespace shelltest {

// Runs the message loop until done() holds or the time is up; returns done().
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    // The deadline is taken once, so a slow done() still ends the loop about timeoutMs later
    // (30000 by default).
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end) platform::Application::ProcessMessages();
    // done() is asked again, so a condition met by the last pass reports true even when the time
    // ran out.
    return done();
}

// Lets the posted messages of the user-interface thread run, and the deletions that a
// running event loop would carry out.
inline void Drain() {
    // Three passes, so that messages posted while one pass handles others, and deletions they
    // schedule, still get a later pass.
    for (int i = 0; i < 3; ++i) {
        platform::Application::ProcessMessages();
        // Deferred deletions are sent by hand because deleteLater objects are not deleted by plain
        // event processing outside a running event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Acts on the next modal dialog of type D once it is shown (a dialog's exec() runs its
// own loop; this runs in it). Gives up after a few seconds.
template <typename D>
void WhenShown(std::function<void(D&)> act) {
    // The retry function lives in a shared_ptr and holds itself only weakly, so there is no cycle;
    // each pending timer keeps a strong copy, and the function is freed once no retry is queued.
    auto attempt = std::make_shared<std::function<void(int)>>();
    *attempt = [act, weak = std::weak_ptr<std::function<void(int)>>(attempt)](int left) {
        // Each try scans every top-level widget and acts on the first visible D only, then stops
        // retrying.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<D*>(w); d && d->isVisible()) {
                act(*d);
                return;
            }
        // Starting from 1000 with 5 ms between tries gives roughly five seconds; after that it
        // returns without acting and without failing the test.
        if (left <= 0) return;
        if (auto next = weak.lock()) QTimer::singleShot(5, [next, left] { (*next)(left - 1); });
    };
    // The first try is queued rather than run now, so it happens inside the loop that exec()
    // starts.
    QTimer::singleShot(0, [attempt] { (*attempt)(1000); });
}

// The environment of one test: its own registry, data, runtime, font and installation
// folders, and the program-wide settings back at their start values.
class ShellEnvironment {
public:
    ShellEnvironment() {
        // Folder names are appended to root_ directly, as Install() does, so every path here lies
        // under this one private folder.
        root_ = platform::CreatePrivateTempFolder("kvt-shell");
        for (const char* folder : {"registry", "data", "runtime", "xdg", "xdg-config", "cache", "install"})
            std::filesystem::create_directories(root_ + folder);
        // The runtime folder is limited to its owner, as the XDG base directory rules require of
        // XDG_RUNTIME_DIR.
        std::filesystem::permissions(root_ + "runtime", std::filesystem::perms::owner_all);
        Set("LEDSUITE_REGISTRY_DIR", root_ + "registry");
        Set("LEDSUITE_DATA_DIR", root_ + "data");
        Set("XDG_RUNTIME_DIR", root_ + "runtime");
        Set("LEDSUITE_RUNTIME_ROOT", root_ + "runtime");
        Set("XDG_DATA_HOME", root_ + "xdg");
        Set("XDG_CONFIG_HOME", root_ + "xdg-config");
        Set("XDG_CACHE_HOME", root_ + "cache");
        Set("LEDSUITE_INSTALL_DIR", root_ + "install");
        // These globals outlive a test within one process, so each environment puts them back to
        // the same start values.
        SignColorType = 1;
        ColourShades = kColourShadesNotSet;
        SignRotate = false;
        ConfigColourType = -1;
        ConvertBmpToPng = true;
        ProductLevel = plEndUser;
    }
    ~ShellEnvironment() {
        std::error_code error;
        // Owner permissions are restored first so that a folder a test made unwritable does not
        // stop remove_all; the error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(root_, error);
    }
    // A copy would remove the same root_ a second time, so copying is deleted.
    ShellEnvironment(const ShellEnvironment&) = delete;
    ShellEnvironment& operator=(const ShellEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value) { environment_.Set(name, value); }

    const std::string& Root() const { return root_; }
    std::string Install() const { return root_ + "install/"; }
    std::string ConfigIni() const { return Install() + "config.ini"; }
    void WriteConfigIni(const std::string& text) const { std::ofstream(ConfigIni(), std::ios::trunc) << text; }
    void WriteFile(const std::string& path, const std::string& text) const {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // Writes binary junk (no line of it a setting) to path; returns what was written.
    std::string WriteJunk(const std::string& path) const {
        std::string junk = "\x7f" "ELF";
        // Follows the four leading bytes with 300 more, each (i*131+7)&0xFF: i=0 gives 7, i=1
        // gives 138, i=2 gives 269&255=13.
        for (int i = 0; i < 300; ++i) junk += static_cast<char>((i * 131 + 7) & 0xFF);
        WriteFile(path, junk);
        return junk;
    }

    // Settings-root values.
    static void WriteRoot(const std::string& name, int value, const std::string& key = "") {
        platform::Registry registry;
        // The second argument creates the key when it is missing, so a write works on an empty
        // registry.
        registry.OpenKey(std::string(RegistryRoot) + key, true);
        registry.WriteInteger(name, value);
    }
    static void WriteRootString(const std::string& name, const std::string& value, const std::string& key = "") {
        platform::Registry registry;
        registry.OpenKey(std::string(RegistryRoot) + key, true);
        registry.WriteString(name, value);
    }
    static std::optional<int> ReadRoot(const std::string& name, const std::string& key = "") {
        platform::Registry registry;
        // An absent key or value gives nullopt rather than 0, so tests can tell "never written"
        // from a stored zero.
        if (!registry.OpenKeyReadOnly(std::string(RegistryRoot) + key) || !registry.ValueExists(name))
            return std::nullopt;
        return registry.ReadInteger(name);
    }
    static std::optional<std::string> ReadRootString(const std::string& name, const std::string& key = "") {
        platform::Registry registry;
        if (!registry.OpenKeyReadOnly(std::string(RegistryRoot) + key) || !registry.ValueExists(name))
            return std::nullopt;
        return registry.ReadString(name);
    }

private:
    std::string root_;
    testsupport::ScopedEnvironment environment_;
};

// A document window stand-in: answers the document messages as told and records them
// and the tool operations.
class TTestDocument : public QWidget, public platform::MessageWindow, public TDocumentForm {
public:
    // The message window is tied to this widget; its Handle() is what DocumentHandle reports.
    TTestDocument(TKind kind, std::string fileName, bool animation = false)
        : platform::MessageWindow(this), kind_(kind), fileName_(std::move(fileName)), animation_(animation) {
        setMinimumSize(120, 80);
    }

    TKind DocumentKind() const override { return kind_; }
    QWidget* FormWidget() override { return this; }
    platform::HWND DocumentHandle() const override { return Handle(); }
    void SetFileName(const std::string& fileName) override { fileName_ = fileName; }
    bool AnimationMode() const override { return animation_; }

    void ToolChanged(int tool, int change) override { toolChanges.push_back({tool, change}); }
    void SetZoomLevel(int level) override { zoomLevels.push_back(level); }
    void PerformAnimCommand(int command) override { animCommands.push_back(command); }
    void ApplyFont() override { applied.push_back("font"); }
    void ApplyColor() override { applied.push_back("color"); }
    void ApplyOutline() override { applied.push_back("outline"); }
    void ApplyOutlineColor() override { applied.push_back("outlinecolor"); }
    void ApplyHorzAlign() override { applied.push_back("horzalign"); }
    void ApplyVertAlign() override { applied.push_back("vertalign"); }
    void ApplyZoom() override { applied.push_back("zoom"); }

    // Every message is logged before it is answered, including those passed on to DefWindowProc,
    // so Count sees all of them.
    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
        messages.push_back(message);
        switch (message) {
        case WM_DOC_QUERYMODIFIED: return modified ? 1 : 0;
        case WM_DOC_SAVE:
            // A nonzero saveAnswer counts as a save and clears modified; 0 leaves it set, so a
            // later WM_DOC_QUERYMODIFIED still reports changes.
            if (saveAnswer != 0) modified = false;
            return saveAnswer;
        case WM_DOC_SAVEAS: return 1;
        case WM_DOC_LOAD: return 1;
        // Returns the address of fileName_'s buffer, which stays valid only until SetFileName
        // replaces it or the document is destroyed.
        case WM_DOC_GETFILENAME: return reinterpret_cast<platform::LRESULT>(fileName_.c_str());
        // Answers 1 only while vetoSend is set.
        case WM_DOC_BEFORESEND: return vetoSend ? 1 : 0;
        // Printing answers 1 for text documents and 0 for every other kind.
        case WM_DOC_PRINT: return kind_ == dkText ? 1 : 0;
        default: return DefWindowProc(message, wParam, lParam);
        }
    }

    int Count(platform::UINT message) const {
        int n = 0;
        // Each comparison adds 1 on a match and 0 otherwise.
        for (platform::UINT m : messages) n += m == message;
        return n;
    }
    const std::string& FileName() const { return fileName_; }

    bool modified = false;
    platform::LRESULT saveAnswer = 1;
    bool vetoSend = false;
    std::vector<platform::UINT> messages;
    std::vector<std::pair<int, int>> toolChanges;
    std::vector<int> zoomLevels;
    std::vector<int> animCommands;
    std::vector<std::string> applied;

private:
    TKind kind_;
    std::string fileName_;
    bool animation_;
};

// Services whose documents are TTestDocuments and whose jobs and dialogs are recorded.
struct RecordingServices {
    // Raw pointers to the documents the factories made; this struct only records them and does not
    // delete them.
    std::vector<TTestDocument*> documents;
    std::vector<std::pair<int, TDocumentForm*>> sendJobs;
    std::vector<TMaintenanceRequest> maintenanceJobs;
    std::vector<std::string> dialogs;
    bool dialogAnswer = true;

    TShellServices Make() {
        TShellServices s;
        // Every factory and callback captures this, so the RecordingServices must outlive any
        // TShellServices made from it.
        auto factory = [this](TDocumentForm::TKind kind) {
            return [this, kind](TMainFormHooks&, const std::string& name, bool animation) -> TDocumentForm* {
                auto* document = new TTestDocument(kind, name, animation);
                documents.push_back(document);
                return document;
            };
        };
        s.TextForm = factory(TDocumentForm::dkText);
        s.ImageForm = factory(TDocumentForm::dkImage);
        s.ScheduleForm = factory(TDocumentForm::dkSchedule);
        s.SendJob = [this](QWidget*, int type, TDocumentForm* document) { sendJobs.push_back({type, document}); };
        s.MaintenanceJob = [this](QWidget*, const TMaintenanceRequest& r) { maintenanceJobs.push_back(r); };
        // Names are kept as pointers to string literals, which stay valid for the whole run.
        auto jobDialog = [this](const char* name) {
            return [this, name](QWidget*, TMaintenanceRequest&) {
                dialogs.push_back(name);
                return dialogAnswer;
            };
        };
        s.SignConfigDialog = jobDialog("config");
        s.BrightnessDialog = jobDialog("brightness");
        s.TemperatureOffsetDialog = jobDialog("temperature");
        s.InstallOSDialog = jobDialog("installos");
        // The clock dialog takes no request, unlike the other dialogs, but it is recorded and
        // answered the same way.
        s.ClockDialog = [this](QWidget*) {
            dialogs.push_back("clock");
            return dialogAnswer;
        };
        return s;
    }
    // The same, with the program's own document windows in place of the test documents.
    TShellServices MakeWithDocumentWindows() {
        // Only the three form factories are replaced; send jobs, maintenance jobs and dialogs are
        // still recorded.
        TShellServices s = Make();
        s.TextForm = MakeTextDocument;
        s.ImageForm = MakeImageDocument;
        s.ScheduleForm = MakeScheduleDocument;
        return s;
    }
};

}  // namespace shelltest
