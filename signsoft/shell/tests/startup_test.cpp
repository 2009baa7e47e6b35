// The program's start-up: switches, file types, one running copy and the hand-over.
#include <QMdiArea>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "platform/core/tests/locking_process.h"
#include "platform/core/user_lock.h"
#include "platform/ui/instance_channel.h"
#include "signsoft/schedule/rdf_schedule.h"
#include "signsoft/shell/desktop_file_types.h"
#include "signsoft/shell/file_types.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/startup.h"
#include "signsoft/shell/tests/process_support.h"
#include "signsoft/shell/tests/shell_test_support.h"

using namespace shelltest;
using platform::RegRoot;
using platform::Registry;

namespace {

std::optional<std::string> ClassesDefault(const std::string& key) {
    Registry registry(RegRoot::LocalMachine);
    if (!registry.OpenKeyReadOnly("\\Software\\Classes\\" + key) || !registry.ValueExists("")) return std::nullopt;
    return registry.ReadString("");
}

void SetClassesDefault(const std::string& key, const std::string& value) {
    Registry registry(RegRoot::LocalMachine);
    registry.OpenKey("\\Software\\Classes\\" + key, true);
    registry.WriteString("", value);
}

bool ClassesKeyExists(const std::string& key) {
    Registry registry(RegRoot::LocalMachine);
    return registry.KeyExists("\\Software\\Classes\\" + key);
}

// Waits for a child while the message loop serves the channel.
std::optional<int> WaitServing(ChildProcess& child, int timeoutMs = 15000) {
    PumpUntil([&] { return child.Poll().has_value(); }, timeoutMs);
    return child.Poll();
}

}  // namespace

TEST(Kvtsoft, SwitchesAndTheFileNameComeFromTheArguments) {
    struct Case {
        std::vector<std::string> arguments;
        TStartupSwitch expectedSwitch;
        std::string expectedFile;
    };
    const Case cases[] = {
        {{"/REGISTER"}, TStartupSwitch::Register, ""},
        {{"-Register", "a.qvt"}, TStartupSwitch::Register, "a.qvt"},
        {{"-Unreg"}, TStartupSwitch::Unregister, ""},
        {{"/unreg"}, TStartupSwitch::Unregister, ""},
        {{"register"}, TStartupSwitch::None, "register"},  // no prefix: a file name
        {{"-x", "a.qvt"}, TStartupSwitch::None, "a.qvt"},   // an unknown switch is passed over
        {{"", "-", "b.rdf", "c.qvt"}, TStartupSwitch::None, "b.rdf"},
        {{"-unreg", "/register"}, TStartupSwitch::Unregister, ""},  // the first one counts
        // Absolute paths are file names, also after a switch.
        {{"/home/op/signs/a.qvt"}, TStartupSwitch::None, "/home/op/signs/a.qvt"},
        {{"/x", "/tmp/register"}, TStartupSwitch::None, "/tmp/register"},
        {{"/Register", "/tmp/b.rdf"}, TStartupSwitch::Register, "/tmp/b.rdf"},
        {{}, TStartupSwitch::None, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindStartupSwitch(c.arguments), c.expectedSwitch) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(GetCommandLineFileName(c.arguments), c.expectedFile) << ::testing::PrintToString(c.arguments);
    }
}

TEST(Kvtsoft, RegisterWritesTheSixRowsAndKeepsAnotherProgramsExtension) {
    ShellEnvironment env;
    SetClassesDefault(".rdf", "Other.Schedule");
    EXPECT_EQ(RegisterFileTypes("/opt/kvt/kvtsoft"), "");
    EXPECT_EQ(ClassesDefault(".qvt"), "QV.RichText");
    EXPECT_EQ(ClassesDefault(".rdf"), "Other.Schedule");
    EXPECT_EQ(ClassesDefault("QV.RichText\\shell\\open\\command"), "\"/opt/kvt/kvtsoft\" \"%1\"");
    EXPECT_EQ(ClassesDefault("QV.RichText\\DefaultIcon"), "/opt/kvt/kvtsoft,1");
    EXPECT_EQ(ClassesDefault("QV.RunningDescript\\shell\\open\\command"), "\"/opt/kvt/kvtsoft\" \"%1\"");
    EXPECT_EQ(ClassesDefault("QV.RunningDescript\\DefaultIcon"), "/opt/kvt/kvtsoft,2");

    UnregisterFileTypes();
    EXPECT_FALSE(ClassesKeyExists(".qvt"));
    EXPECT_EQ(ClassesDefault(".rdf"), "Other.Schedule");
    EXPECT_FALSE(ClassesKeyExists("QV.RichText"));
    EXPECT_FALSE(ClassesKeyExists("QV.RunningDescript"));
}

TEST(Kvtsoft, TheSwitchesEndTheProgramWithoutAWindow) {
    ShellEnvironment env;
    env.Set("QT_QPA_PLATFORM", "no-such-platform");  // a window would abort the program
    {
        ChildProcess child(KVTSOFT_PROGRAM, {"/REGISTER", "later.qvt"});
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(WaitServing(child), 0);
    }
    EXPECT_EQ(ClassesDefault(".qvt"), "QV.RichText");
    const std::string program = std::filesystem::canonical(KVTSOFT_PROGRAM).string();
    EXPECT_EQ(ClassesDefault("QV.RichText\\shell\\open\\command"), "\"" + program + "\" \"%1\"");
    // The desktop's form of the types, in the user's data folder, icons drawn without a display.
    const TDesktopFileTypes desktop = TDesktopFileTypes::ForUser();
    EXPECT_EQ(desktop.MimePackagePath(), env.Root() + "xdg/mime/packages/kvtsoft.xml");
    EXPECT_TRUE(std::filesystem::exists(desktop.MimePackagePath()));
    std::ifstream entry(desktop.DesktopEntryPath());
    std::string line;
    bool exec = false;
    while (std::getline(entry, line)) exec = exec || line == "Exec=\"" + program + "\" %f";
    EXPECT_TRUE(exec);
    for (const std::string& icon : desktop.IconPaths()) EXPECT_TRUE(std::filesystem::exists(icon)) << icon;
    {
        ChildProcess child(KVTSOFT_PROGRAM, {"-Unreg"});
        EXPECT_EQ(WaitServing(child), 0);
    }
    EXPECT_FALSE(ClassesKeyExists(".qvt"));
    EXPECT_FALSE(ClassesKeyExists("QV.RichText"));
    EXPECT_FALSE(std::filesystem::exists(desktop.DesktopEntryPath()));
    EXPECT_FALSE(std::filesystem::exists(desktop.MimePackagePath()));
}

// Where the settings store cannot be written (its file is a folder, another program keeps it
// locked), registering says why, naming the store's file, and "/register" ends with 1; the
// desktop's files are written all the same.
TEST(Kvtsoft, RegisteringIntoAStoreThatCannotBeWrittenSaysWhyAndTheSwitchEndsWith1) {
    struct Refusal {
        const char* what;
        std::function<std::unique_ptr<LockingProcess>(const std::string& store)> make;
        std::string reason;
    };
    const Refusal refusals[] = {
        {"the store's file is a folder",
         [](const std::string& store) {
             std::filesystem::create_directories(store);
             return nullptr;
         },
         "Is a directory"},
        {"another program keeps the store locked",
         [](const std::string& store) {
             std::ofstream(store) << "";
             return std::make_unique<LockingProcess>(store);
         },
         "It is in use by another program."},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        ShellEnvironment env;
        env.Set("QT_QPA_PLATFORM", "no-such-platform");
        const std::string store = Registry::FilePath(RegRoot::LocalMachine);
        const std::unique_ptr<LockingProcess> holder = refusal.make(store);
        const std::string why = RegisterFileTypes("/opt/kvt/kvtsoft");
        EXPECT_NE(why.find("\"" + store + "\""), std::string::npos) << why;
        EXPECT_NE(why.find(refusal.reason), std::string::npos) << why;
        ChildProcess child(KVTSOFT_PROGRAM, {"/register"});
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(WaitServing(child, 60000), 1);
        EXPECT_TRUE(std::filesystem::exists(TDesktopFileTypes::ForUser().DesktopEntryPath()));
    }
}

// The copy that runs is this test's main window; the second copy is the real program.
class KvtsoftSecondCopy : public ::testing::Test {
protected:
    void SetUp() override {
        channel_ = std::make_unique<platform::InstanceChannel>("kvtsoft");
        ASSERT_TRUE(channel_->IsFirstInstance());
        form_ = std::make_unique<TMainForm>(services_.Make());
        channel_->SetTarget(form_->Handle());
        std::filesystem::create_directories(env_.Root() + "work/sub");
        env_.WriteFile(env_.Root() + "work/sub/a.qvt", "");
    }
    void TearDown() override {
        form_.reset();
        channel_.reset();
    }

    ShellEnvironment env_;
    RecordingServices services_;
    std::unique_ptr<platform::InstanceChannel> channel_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(KvtsoftSecondCopy, EndsAtOnceAndTheRunningCopyOpensTheFileByItsFullPath) {
    ChildProcess second(KVTSOFT_PROGRAM, {"-x", "sub/a.qvt"}, env_.Root() + "work");
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(WaitServing(second), 0);
    ASSERT_EQ(services_.documents.size(), 1u);
    EXPECT_EQ(services_.documents[0]->FileName(), env_.Root() + "work/sub/a.qvt");
    EXPECT_EQ(services_.documents[0]->Count(WM_DOC_LOAD), 1);
}

TEST_F(KvtsoftSecondCopy, HandsOverAnAbsolutePathAsTheOpenCommandGivesIt) {
    const std::string path = env_.Root() + "work/sub/a.qvt";
    ChildProcess second(KVTSOFT_PROGRAM, {path}, env_.Root());
    EXPECT_EQ(WaitServing(second), 0);
    ASSERT_EQ(services_.documents.size(), 1u);
    EXPECT_EQ(services_.documents[0]->FileName(), path);
}

TEST_F(KvtsoftSecondCopy, HandsOverUtf8Names) {
    const std::string name = "Ständer ß.qvt";
    env_.WriteFile(env_.Root() + "work/" + name, "");
    ChildProcess second(KVTSOFT_PROGRAM, {name}, env_.Root() + "work");
    EXPECT_EQ(WaitServing(second), 0);
    ASSERT_EQ(services_.documents.size(), 1u);
    EXPECT_EQ(services_.documents[0]->FileName(), env_.Root() + "work/" + name);
}

TEST_F(KvtsoftSecondCopy, WithoutAFileOnlyBringsTheRunningCopyForward) {
    form_->showMinimized();
    ChildProcess second(KVTSOFT_PROGRAM, {}, env_.Root() + "work");
    EXPECT_EQ(WaitServing(second), 0);
    EXPECT_FALSE(form_->isMinimized());
    EXPECT_TRUE(services_.documents.empty());
}

TEST_F(KvtsoftSecondCopy, RunsBesideItWhenTheInstallationAllowsIt) {
    env_.WriteConfigIni("[Settings]\nMultriProgram= 1 \n");
    env_.Set("QT_QPA_PLATFORM", "offscreen");
    env_.Set("TMPDIR", env_.Root());  // what the killed copy leaves goes with the test's folder
    ShellEnvironment::WriteRoot("HideSignSpec", 1);
    ChildProcess second(KVTSOFT_PROGRAM, {"sub/a.qvt"}, env_.Root() + "work");
    // A copy that hands over ends within moments; this one keeps running.
    PumpUntil([&] { return second.Poll().has_value(); }, 2500);
    EXPECT_FALSE(second.Poll().has_value());
    EXPECT_TRUE(services_.documents.empty());
    second.Kill();
}

// A running copy that holds the channel and does not answer (here: it has no window yet, and
// never gets one) is told where the program was started, and the start ends with 1 instead of
// as a hand-over that was done.
TEST_F(KvtsoftSecondCopy, ARunningCopyThatDoesNotAnswerIsToldAndTheStartEndsWith1) {
    channel_->SetTarget(0);
    ChildProcess second(KVTSOFT_PROGRAM, {"sub/a.qvt"}, env_.Root() + "work");
    EXPECT_EQ(WaitServing(second, 60000), 1);
    EXPECT_TRUE(services_.documents.empty());
}

// A running copy that holds the channel but takes no hand-over in time: the start says the
// file has not been opened yet only where the copy holds the whole request, which a copy that
// is only slow still carries out; a copy that refused it, or that nothing reaches, never opens it.
TEST(Kvtsoft, AHandOverNotTakenInTimeSaysWhetherTheFileMayStillBeOpened) {
    struct Copy {
        const char* what;
        bool listens;  // a socket takes the requests
        bool serves;   // and the copy reads them (it has no window, so it refuses them)
        const char* told;
    };
    const Copy copies[] = {
        {"it takes the requests and reads none", true, false, "\" has not been opened yet."},
        {"it refuses them, having no window", true, true, "\" was not opened."},
        {"nothing reaches it", false, false, "\" was not opened."},
    };
    for (const Copy& copy : copies) {
        SCOPED_TRACE(copy.what);
        ShellEnvironment env;
        env.Set("QT_QPA_PLATFORM", "offscreen");
        env.Set("TMPDIR", env.Root());
        std::unique_ptr<platform::InstanceChannel> serving;
        std::unique_ptr<platform::UserLock> lock;
        int listener = -1;
        if (copy.serves) {
            serving = std::make_unique<platform::InstanceChannel>("kvtsoft");
            ASSERT_TRUE(serving->IsFirstInstance());
        } else {
            lock = std::make_unique<platform::UserLock>("kvtsoft.lock");
            ASSERT_TRUE(lock->Held()) << lock->Error();
        }
        if (copy.listens && !copy.serves) {
            listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, (platform::ChannelFolder() + "kvtsoft.sock").c_str());
            ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(listener, 8), 0);
        }
        const std::string file = env.Root() + "a.qvt";
        env.WriteFile(file, "");
        ChildProcess second(KVTSOFT_PROGRAM, {file}, env.Root(), env.Root() + "errors.txt");
        ASSERT_TRUE(second.Started());
        EXPECT_EQ(WaitServing(second, 60000), 1);
        std::ifstream errors(env.Root() + "errors.txt");
        const std::string said((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
        EXPECT_NE(said.find("The running copy of the program does not answer: \"" + file + copy.told), std::string::npos)
            << said;
        if (listener < 0) continue;
        // What the copy reads when it reads: the last request names the file.
        std::string last;
        for (int connection; (connection = ::accept(listener, nullptr, nullptr)) >= 0;) {
            char bytes[4096];
            const ssize_t n = ::recv(connection, bytes, sizeof bytes, 0);
            last.assign(bytes, n > 0 ? static_cast<size_t>(n) : 0);
            ::close(connection);
        }
        ::close(listener);
        EXPECT_NE(last.find("open=" + file), std::string::npos);
    }
}

// A running copy killed during the hand-over leaves the channel to the copy that was handing
// over, which runs in its place instead of ending with nothing opened.
TEST(Kvtsoft, ACopyHandingOverToOneKilledMeanwhileRunsInItsPlace) {
    ShellEnvironment env;
    env.Set("QT_QPA_PLATFORM", "offscreen");
    env.Set("TMPDIR", env.Root());
    ShellEnvironment::WriteRoot("HideSignSpec", 1);
    // The running copy: its lock and its socket, which ends the copy at the first request.
    auto running = std::make_unique<platform::UserLock>("kvtsoft.lock");
    ASSERT_TRUE(running->Held()) << running->Error();
    const std::string socketPath = platform::ChannelFolder() + "kvtsoft.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    std::atomic<bool> killed{false};
    std::thread copy([&] {
        pollfd request{listener, POLLIN, 0};
        if (::poll(&request, 1, 60000) == 1) {
            const int connection = ::accept(listener, nullptr, nullptr);
            running.reset();
            ::unlink(socketPath.c_str());
            ::close(connection);
        }
        ::close(listener);
        killed = true;
    });
    env.WriteFile(env.Root() + "a.qvt", "");
    ChildProcess second(KVTSOFT_PROGRAM, {env.Root() + "a.qvt"});
    const platform::InstanceChannelClient client("kvtsoft", 2000);
    EXPECT_TRUE(PumpUntil(
        [&] {
            return second.Poll().has_value() ||
                   (killed && client.SendRegisteredMessage("QVWinCommMsg", 0, TMainForm::kIdentify).has_value());
        },
        30000));
    copy.join();
    EXPECT_FALSE(second.Poll().has_value()) << "it ended with " << *second.Poll();
    EXPECT_TRUE(client.SendClose().has_value());
    EXPECT_EQ(WaitServing(second), 0);
}

TEST(Kvtsoft, OpensItsMainWindowAndStaysUp) {
    ShellEnvironment env;
    env.Set("QT_QPA_PLATFORM", "offscreen");
    ChildProcess program(KVTSOFT_PROGRAM, {});
    ASSERT_TRUE(program.Started());
    const platform::InstanceChannelClient client("kvtsoft", 2000);
    ASSERT_TRUE(PumpUntil([&] { return program.Poll().has_value() || client.IsRunning(); }, 20000));
    EXPECT_FALSE(program.Poll().has_value());
    // The first start shows the default sign dialog over the main window; the main window
    // answers all the same.
    std::optional<platform::LRESULT> identity;
    ASSERT_TRUE(PumpUntil(
        [&] {
            identity = client.SendRegisteredMessage("QVWinCommMsg", 0, TMainForm::kIdentify);
            return identity.has_value();
        },
        10000));
    EXPECT_EQ(*identity, TMainForm::kIdentity);
    EXPECT_FALSE(program.Poll().has_value());
}

TEST(Kvtsoft, ClosesWhenItsMainWindowIsAskedTo) {
    ShellEnvironment env;
    env.Set("QT_QPA_PLATFORM", "offscreen");
    ShellEnvironment::WriteRoot("HideSignSpec", 1);
    ChildProcess program(KVTSOFT_PROGRAM, {});
    const platform::InstanceChannelClient client("kvtsoft", 2000);
    ASSERT_TRUE(PumpUntil(
        [&] { return client.SendRegisteredMessage("QVWinCommMsg", 0, TMainForm::kIdentify).has_value(); }, 20000));
    EXPECT_TRUE(client.SendClose().has_value());
    EXPECT_EQ(WaitServing(program), 0);
    // Its window settings went to the registry as it ended.
    EXPECT_TRUE(ShellEnvironment::ReadRoot("Width", "\\Main").has_value());
    EXPECT_TRUE(ShellEnvironment::ReadRoot("SoftwareVersion").has_value());
}

// Ended by SIGTERM, SIGHUP or SIGINT (a desktop's logout, a closed terminal, Ctrl+C), the
// program ends as it does when closed: its undo files and schedule working folders leave the
// temporary folder and its window settings are stored. It asks nothing on the way: a modal window open then
// (here the default sign dialog of the first start) does not hold it up.
TEST(Kvtsoft, ATerminationSignalEndsItAsClosingDoesAndLeavesNoTemporaryFiles) {
    struct Case {
        int signal;
        bool dialogUp;
    };
    for (const Case c : {Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGINT, false}, Case{SIGTERM, true}}) {
        SCOPED_TRACE(std::string(::strsignal(c.signal)) + (c.dialogUp ? ", dialog up" : ""));
        ShellEnvironment env;
        env.Set("QT_QPA_PLATFORM", "offscreen");
        const std::string temp = env.Root() + "program-tmp/";
        std::filesystem::create_directories(temp);
        const std::string schedule = env.Root() + "plan.rdf";
        TRdfSchedule().SaveToFile(schedule);
        env.Set("TMPDIR", temp);
        if (!c.dialogUp) ShellEnvironment::WriteRoot("HideSignSpec", 1);
        auto entries = [&temp] {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(temp))
                names.push_back(entry.path().filename().string());
            return names;
        };
        auto holds = [&](const std::string& prefix) {
            for (const std::string& name : entries())
                if (name.rfind(prefix, 0) == 0) return true;
            return false;
        };

        ChildProcess program(KVTSOFT_PROGRAM, {});
        ASSERT_TRUE(program.Started());
        const platform::InstanceChannelClient client("kvtsoft", 2000);
        ASSERT_TRUE(PumpUntil(
            [&] { return client.SendRegisteredMessage("QVWinCommMsg", 0, TMainForm::kIdentify).has_value(); },
            20000));
        if (!c.dialogUp) {
            // The start-up text window's undo file, and the schedule's working folder.
            ASSERT_TRUE(client.SendCopyDataText("open=" + schedule).has_value());
            ASSERT_TRUE(PumpUntil([&] { return holds("qvundo") && holds("RdfSources"); }, 30000))
                << "in the temporary folder: " << testing::PrintToString(entries());
        }
        ASSERT_FALSE(program.Poll().has_value());
        ASSERT_EQ(::kill(program.Pid(), c.signal), 0);
        EXPECT_EQ(WaitServing(program), 128 + c.signal);
        EXPECT_EQ(entries(), std::vector<std::string>{});
        EXPECT_TRUE(ShellEnvironment::ReadRoot("Width", "\\Main").has_value());
    }
}

// A run that could not end by itself (SIGKILL, a crash) leaves its undo files, which hold
// typed text, its schedule's copies of pictures and its run's mark in the temporary folder:
// the next start removes them. What a copy still running keeps stays, whatever process id its
// names carry (a copy in another PID namespace, a container sharing the folder, numbers its
// processes otherwise); once that copy has ended, the next start removes it too.
TEST(Kvtsoft, ANewStartRemovesWhatAKilledRunLeftInTheTemporaryFolder) {
    ShellEnvironment env;
    env.Set("QT_QPA_PLATFORM", "offscreen");
    const std::string schedule = env.Root() + "plan.rdf";
    TRdfSchedule().SaveToFile(schedule);
    const std::string temp = env.Root() + "program-tmp/";
    std::filesystem::create_directories(temp);
    env.Set("TMPDIR", temp);
    ShellEnvironment::WriteRoot("HideSignSpec", 1);
    env.WriteConfigIni("[Settings]\nMultriProgram=1\n");
    auto entries = [&temp] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp))
            names.insert(entry.path().filename().string());
        return names;
    };
    // The entries named after the process pid: kind, pid, "-", ...
    auto of = [&](pid_t pid) {
        std::set<std::string> names;
        const std::string id = std::to_string(pid) + "-";
        for (const std::string& name : entries()) {
            const size_t digits = name.find_first_of("0123456789");
            if (digits != std::string::npos && name.compare(digits, id.size(), id) == 0) names.insert(name);
        }
        return names;
    };
    auto holdsAll = [&](pid_t pid) {
        int kinds = 0;
        for (const std::string& name : of(pid))
            for (const char* prefix : {"qvundo", "RdfSources", "kvtsoft"}) kinds += name.rfind(prefix, 0) == 0;
        return kinds == 3;
    };
    auto answers = [](const platform::InstanceChannelClient& client) {
        return PumpUntil(
            [&] { return client.SendRegisteredMessage("QVWinCommMsg", 0, TMainForm::kIdentify).has_value(); }, 20000);
    };
    // A copy that holds an undo file, a schedule's working folder and its run's mark.
    auto startWithSchedule = [&](ChildProcess& program) {
        const platform::InstanceChannelClient client("kvtsoft", 2000);
        return answers(client) && client.SendCopyDataText("open=" + schedule).has_value() &&
               PumpUntil([&] { return holdsAll(program.Pid()); }, 30000);
    };

    std::set<std::string> left;
    {
        ChildProcess killed(KVTSOFT_PROGRAM, {});
        ASSERT_TRUE(startWithSchedule(killed));
        ASSERT_EQ(::kill(killed.Pid(), SIGKILL), 0);
        EXPECT_TRUE(WaitServing(killed).has_value());
        left = entries();
    }
    ASSERT_EQ(left.size(), 3u) << testing::PrintToString(left);
    ChildProcess running(KVTSOFT_PROGRAM, {});
    ASSERT_TRUE(startWithSchedule(running));
    for (const std::string& name : entries()) EXPECT_EQ(left.count(name), 0u) << name << " is still there";

    // The running copy's entries, named as a copy in another PID namespace may name them.
    std::set<std::string> living;
    for (const std::string& name : of(running.Pid())) {
        const size_t digits = name.find_first_of("0123456789");
        const std::string renamed = name.substr(0, digits) + "99999999" + name.substr(name.find('-', digits));
        ASSERT_EQ(std::rename((temp + name).c_str(), (temp + renamed).c_str()), 0) << name;
        living.insert(renamed);
    }
    {
        // A second copy beside it (no channel: it is not the first) keeps them.
        ChildProcess second(KVTSOFT_PROGRAM, {});
        ASSERT_TRUE(PumpUntil([&] { return !of(second.Pid()).empty() || second.Poll().has_value(); }, 30000));
        ASSERT_FALSE(second.Poll().has_value());
        for (const std::string& name : living) EXPECT_EQ(entries().count(name), 1u) << name << " was removed";
        ASSERT_EQ(::kill(second.Pid(), SIGTERM), 0);
        EXPECT_EQ(WaitServing(second), 128 + SIGTERM);
        EXPECT_EQ(of(second.Pid()), std::set<std::string>{});
    }

    // Once that copy has ended, the next start removes what it left.
    ASSERT_EQ(::kill(running.Pid(), SIGKILL), 0);
    EXPECT_TRUE(WaitServing(running).has_value());
    ChildProcess next(KVTSOFT_PROGRAM, {});
    const platform::InstanceChannelClient client("kvtsoft", 2000);
    ASSERT_TRUE(answers(client));
    for (const std::string& name : living) EXPECT_EQ(entries().count(name), 0u) << name << " is still there";
    EXPECT_FALSE(of(next.Pid()).empty()) << "the new run's own undo file and mark";
    EXPECT_TRUE(client.SendClose().has_value());
    EXPECT_EQ(WaitServing(next), 0);
    EXPECT_EQ(entries(), std::set<std::string>{});
}

// A command that fails where nothing else catches it is shown in the program's box and the
// program stays up: here no document window can be made, for the temporary folder is a
// file, neither the first one nor one for a file that a second start hands over.
TEST(Kvtsoft, ADocumentThatCannotBeMadeIsShownAndTheProgramStaysUp) {
    ShellEnvironment env;
    env.Set("QT_QPA_PLATFORM", "offscreen");
    ShellEnvironment::WriteRoot("HideSignSpec", 1);
    const std::string message = env.Root() + "m.qvt";
    std::filesystem::copy_file(std::string(LEDSUITE_SOURCE_DIR) + "/fuzz/corpus/qvt_reader/rich.qvt", message);
    const std::string notAFolder = env.Root() + "tmp";
    env.WriteFile(notAFolder, "a file");
    env.Set("TMPDIR", notAFolder);
    ChildProcess program(KVTSOFT_PROGRAM, {});
    const platform::InstanceChannelClient client("kvtsoft", 2000);
    auto answers = [&] {
        return PumpUntil(
            [&] { return client.SendRegisteredMessage("QVWinCommMsg", 0, TMainForm::kIdentify).has_value(); },
            20000);
    };
    ASSERT_TRUE(answers());
    EXPECT_FALSE(program.Poll().has_value());
    EXPECT_TRUE(client.SendCopyDataText("open=" + message).has_value());
    EXPECT_TRUE(answers());
    EXPECT_FALSE(program.Poll().has_value());
    EXPECT_TRUE(client.SendClose().has_value());
    EXPECT_EQ(WaitServing(program), 0);
}
