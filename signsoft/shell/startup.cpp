#include "signsoft/shell/startup.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/core/text.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/instance_channel.h"
#include "platform/ui/termination_signals.h"
#include "platform/ui/ui_application.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/base/program_info.h"
#include "signsoft/shell/desktop_file_types.h"
#include "signsoft/shell/file_types.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/shell_settings.h"
#include "signsoft/shell/default_sign_dlg.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/sign_colors.h"

namespace {

constexpr const char* kChannel = "kvtsoft";

// "-word" or "/word". A "/" argument that holds another "/" is an absolute path (as the
// registered open command and file managers pass them), not a switch.
bool IsSwitch(const std::string& argument) {
    if (argument.empty()) return false;
    if (argument[0] == '-') return true;
    return argument[0] == '/' && argument.find('/', 1) == std::string::npos;
}

std::string ProgramPath(const char* argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return self.string();
    return std::filesystem::absolute(argv0, error).string();
}

std::string AbsolutePath(const std::string& fileName) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(fileName, error);
    return error ? fileName : path.lexically_normal().string();
}

}  // namespace

TStartupSwitch FindStartupSwitch(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (!IsSwitch(argument)) continue;
        const std::string word = platform::ToAsciiLower(argument.substr(1));
        if (word == "register") return TStartupSwitch::Register;
        if (word == "unreg") return TStartupSwitch::Unregister;
    }
    return TStartupSwitch::None;
}

std::string GetCommandLineFileName(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (!argument.empty() && !IsSwitch(argument)) return argument;
    return {};
}

std::string HandOverText(const std::string& fileName) { return "open=" + AbsolutePath(fileName); }

bool HandOverToRunningCopy(const std::string& fileName, bool& pending) {
    const platform::InstanceChannelClient running(kChannel);
    const bool answered = running.Activate();
    if (fileName.empty()) return answered;
    const bool opened = running.SendCopyDataText(HandOverText(fileName)).has_value();
    if (!opened && running.Unanswered()) pending = true;
    return opened || answered;
}

namespace {

// The channel of the running copy, taken by this copy; nullptr when it cannot be made (told).
std::unique_ptr<platform::InstanceChannel> TakeChannel() {
    try {
        return std::make_unique<platform::InstanceChannel>(kChannel);
    } catch (const platform::EChannelError& e) {
        std::fprintf(stderr, "kvtsoft: %s Other programs can not reach this copy.\n", e.what());
        return nullptr;
    }
}

enum class THandOver { Done, RunInstead, NoAnswer };

// Hands the start over to the running copy. One that ended meanwhile (killed) leaves the
// channel to this copy, which then runs in its place (channel holds it); one still starting
// answers once its window exists. One that holds the channel and does not answer within the
// client's patience is told: the file is not open, and it is "not opened yet" only while the
// copy holds the request unanswered, which a copy that is only slow still carries out.
THandOver HandOver(const std::string& fileName, std::unique_ptr<platform::InstanceChannel>& channel) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool pending = false;  // by any of the tries
    for (;;) {
        if (HandOverToRunningCopy(fileName, pending)) return THandOver::Done;
        channel = TakeChannel();
        if (!channel || channel->IsFirstInstance()) return THandOver::RunInstead;
        channel.reset();
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    platform::MessageBox(nullptr,
                         "The running copy of the program does not answer" +
                             (fileName.empty() ? std::string(".")
                                              : ": \"" + fileName + (pending ? "\" has not been opened yet." : "\" was not opened.")),
                         GetAppTitle(), platform::MB_OK | platform::MB_ICONWARNING);
    return THandOver::NoAnswer;
}

}  // namespace

void ApplyStartupSignSpec(TMainForm& main) {
    // While the settings file cannot be taken whole, no dialog can store anything: the user
    // hears why before the first one would try.
    if (const std::string problem = platform::Registry().FileProblem(); !problem.empty())
        platform::MessageBox(&main,
                             problem + "\r\nSettings that can not be read keep their defaults, and no setting can be "
                                       "stored until the file is repaired or removed.",
                             GetAppTitle(), platform::MB_OK | platform::MB_ICONWARNING);
    bool hide = false;
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryRoot)) {
            if (registry.ValueExists("HideSignSpec")) hide = registry.ReadBool("HideSignSpec");
            if (ConfigColourType < 0 && registry.ValueExists("ColorType"))
                SignColorType = NormalizeColorType(registry.ReadInteger("ColorType"));
        }
    } catch (const platform::Exception&) {
        // Unreadable values count as missing.
    }
    if (!hide) {
        if (!main.SignSpecDlg) main.SignSpecDlg = new TSignSpecDlg(&main);
        main.SignSpecDlg->Execute();
    }
    main.ApplySignColorType();
}

int KvtsoftMain(int argc, char** argv, TShellServices services) {
    QVWinCommMsg = platform::RegisterWindowMessage("QVWinCommMsg");

    // The file-type switches end the program before any window exists.
    const std::vector<std::string> rawArguments(argv + 1, argv + argc);
    switch (FindStartupSwitch(rawArguments)) {
    case TStartupSwitch::Register: {
        const std::string program = ProgramPath(argv[0]);
        // No window exists: a file type that is not wholly registered is told where the
        // switch was typed, the first refusal only.
        std::string refusal = RegisterFileTypes(program);
        const std::string desktop = TDesktopFileTypes::ForUser().Register(program);
        if (refusal.empty()) refusal = desktop;
        if (refusal.empty()) return 0;
        std::fprintf(stderr, "kvtsoft: The file types are not wholly registered. %s\n", refusal.c_str());
        return 1;
    }
    case TStartupSwitch::Unregister:
        UnregisterFileTypes();
        TDesktopFileTypes::ForUser().Unregister();
        return 0;
    case TStartupSwitch::None: break;
    }

    platform::UiApplication application(argc, argv);
    application.setApplicationName("kvtsoft");
    platform::UiApplication::SetExceptionBox(true, GetAppTitle());
    platform::Application::Instance();  // also the dispatcher of the jobs' synchronised calls
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) arguments.push_back(argument.toStdString());
    const std::string fileName = GetCommandLineFileName(arguments);

    // One running copy per user: the first copy holds the channel.
    std::unique_ptr<platform::InstanceChannel> channel = TakeChannel();
    if (channel && !channel->IsFirstInstance()) {
        channel.reset();
        if (!ReadMultriProgram(ConfigIniPath())) {
            const THandOver handOver = HandOver(fileName, channel);
            if (handOver != THandOver::RunInstead) return handOver == THandOver::Done ? 0 : 1;
        }
    }

    // Undo files and schedule working folders that a run ended by SIGKILL or a crash left.
    RemoveTempLeftovers();

    // A termination signal (a desktop's logout) ends the program as its normal exit does,
    // only without asking anything: nobody is left to answer. Open questions count as
    // Cancel and a running job is cancelled; unsaved edits are lost as they would be to the
    // signal itself; the windows are destroyed below, and with them their undo files and
    // schedule working folders.
    std::optional<int> signalled;
    platform::TerminationSignals termination([&signalled](int signal) {
        signalled = 128 + signal;
        platform::EndAllMessageLoops(*signalled);
    });

    const bool hasTextForm = static_cast<bool>(services.TextForm);
    const auto createForms = services.CreateForms;
    auto main = std::make_unique<TMainForm>(std::move(services));
    if (channel) channel->SetTarget(main->Handle());
    main->SignSpecDlg = new TSignSpecDlg(main.get());
    main->show();
    ApplyStartupSignSpec(*main);
    if (createForms) createForms(main.get());
    // The first documents are opened as a command would open them: one that cannot be made
    // (no temporary folder to write in) is shown in the program's box, and the program runs.
    try {
        if (hasTextForm) main->NewDocument(TDocumentForm::dkText, "Untitled.qvt");
        if (!fileName.empty()) {
            main->CloseAllDocuments();
            main->OpenFile(AbsolutePath(fileName));
        }
    } catch (...) {
        platform::UiApplication::ShowException(std::current_exception());
    }
    // A signal during start-up ended the modal windows of start-up; the loop is not begun.
    const int code = signalled ? *signalled : platform::Application::Run();
    main.reset();
    return signalled ? *signalled : code;
}
