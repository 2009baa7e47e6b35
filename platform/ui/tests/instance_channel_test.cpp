/*
 * Tests the single-instance channel. An InstanceChannel takes a lock and a socket in a private
 * per-user folder, and an InstanceChannelClient in this or another process finds it and sends
 * requests over it. The channel passes each request to the window set by SetTarget, or to a named
 * handle, and returns the handler's result. Client calls block, so tests run them on a worker
 * through WhileServing while the main thread pumps messages. Each test gets its own runtime folder
 * through environment variables, and TearDown removes it. Raw-socket and Python peers check the
 * frame format and that bad frames are cut off.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <functional>
#include <thread>
#include <QWidget>
#include <unistd.h>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/ui/instance_channel.h"
#include "platform/ui/tests/ui_test_support.h"
#include "testsupport/scoped_environment.h"

using namespace platform;

namespace {

// A main window as the running copy has one: records WM_COPYDATA texts and answers the
// registered message.
class MainWindow : public MessageWindow {
public:
    // Copy data is stored with cbData as its length, so embedded zeros survive. Returning 1 is the
    // result the senders below expect back.
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            texts.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
            lastWParam = wParam;
            lastDwData = data->dwData;
            return 1;
        }
        // The answer depends on lParam, so a test can see that lParam crossed the channel intact.
        if (message == RegisterWindowMessage("QVWinCommMsg")) return lParam == 0x49544547 ? 0x54564B : 0x4B4F;
        // Returning the new count lets a test see which window got WM_CLOSE and how often.
        if (message == WM_CLOSE) return ++closes;
        return DefWindowProc(message, wParam, lParam);
    }
    std::vector<std::string> texts;
    int closes = 0;
    WPARAM lastWParam = 0;
    uintptr_t lastDwData = 0;
};

// Runs a blocking call on a worker thread while the message loop serves the channel.
template <typename F>
auto WhileServing(F call) {
    // The optional lets the result be filled in later without a default value. done is atomic
    // because the worker writes it while the main thread reads it.
    std::optional<decltype(call())> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = call();
        done = true;
    });
    // The main thread must keep pumping, because the channel's side of the exchange is served only
    // while it does; PumpUntil gives up after 30000.
    uitest::PumpUntil([&] { return done.load(); }, 30000);
    worker.join();
    // Read only after join, when the worker has set it.
    return *result;
}

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = CreatePrivateTempFolder("ui-channel");
        // Both variables point at the test's private folder, so the channel folder is made there
        // and not in the user's real runtime folder.
        environment_.Set("XDG_RUNTIME_DIR", runtime_);
        environment_.Set("LEDSUITE_RUNTIME_ROOT", runtime_);
    }
    void TearDown() override { std::filesystem::remove_all(runtime_); }

    // Sends raw bytes on a new connection and returns what comes back before the server
    // closes or a short wait ends.
    std::string RawExchange(const std::string& bytes) {
        return WhileServing([&] {
            // The socket file is the channel name plus ".sock" inside ChannelFolder().
            const std::string path = ChannelFolder() + "kvtsoft.sock";
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, path.c_str());
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            std::string answer;
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                // MSG_NOSIGNAL stops a server that has already closed from killing the test with
                // SIGPIPE.
                send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                timeval tv{1, 0};
                // The one-second receive timeout ends the read loop if the server neither answers
                // nor closes; a close ends it when recv returns 0.
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                char buffer[256];
                ssize_t n;
                while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
            }
            close(fd);
            return answer;
        });
    }

    // Names are appended to this path directly (runtime_ + "peer.py"), so it ends in a separator.
    std::string runtime_;
    testsupport::ScopedEnvironment environment_;
};

TEST_F(InstanceChannelTest, TheFirstCopyHoldsTheChannelAndLaterOnesSeeIt) {
    InstanceChannelClient client("kvtsoft", 1000);
    // No channel exists yet, so nothing is running.
    EXPECT_FALSE(client.IsRunning());
    {
        InstanceChannel first("kvtsoft");
        EXPECT_TRUE(first.IsFirstInstance());
        // A second channel of the same name, even in the same process, does not get the lock; a
        // channel of another name is independent.
        InstanceChannel second("kvtsoft");
        EXPECT_FALSE(second.IsFirstInstance());
        InstanceChannel other("corvalinder");
        EXPECT_TRUE(other.IsFirstInstance());
        EXPECT_TRUE(client.IsRunning());
    }
    // Leaving the block destroys all three channels and frees the name.
    EXPECT_FALSE(client.IsRunning());
    InstanceChannel again("kvtsoft");  // the lock went with the first copy
    EXPECT_TRUE(again.IsFirstInstance());
}

TEST_F(InstanceChannelTest, TheFolderIsPrivate) {
    // ChannelFolder creates the folder on demand with mode 0700.
    const std::string folder = ChannelFolder();
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Loosening the mode and calling again shows that every call resets it to 0700, not only the
    // first.
    chmod(folder.c_str(), 0755);
    ChannelFolder();
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// What another user could leave under the name of the user's folder in the shared folder (a
// link to a folder of theirs, or to one of the user's elsewhere) is passed over, never
// followed: the channel lives in a private folder of another name.
TEST_F(InstanceChannelTest, ALinkUnderTheFoldersNameIsPassedOver) {
    // A folder the user owns elsewhere is linked in under the exact name the channel folder would
    // take: the fixed prefix plus the effective uid.
    const std::string elsewhere = CreatePrivateTempFolder("ui-elsewhere");
    const std::string name = "ledsuite-" + std::to_string(geteuid());
    ASSERT_EQ(symlink(elsewhere.c_str(), (runtime_ + name).c_str()), 0);
    const std::string folder = ChannelFolder();
    // rfind from position 0 is a prefix test. The chosen folder starts with that name and a dash,
    // so it sits beside the link under another name.
    EXPECT_EQ(folder.rfind(runtime_ + name + "-", 0), 0u) << folder;
    struct stat st {};
    // lstat, not stat, so a link would show as a link and fail S_ISDIR.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    {
        InstanceChannel first("kvtsoft");
        EXPECT_TRUE(first.IsFirstInstance());
        EXPECT_FALSE(InstanceChannel("kvtsoft").IsFirstInstance());
        EXPECT_TRUE(InstanceChannelClient("kvtsoft", 1000).IsRunning());
        // Nothing was created through the link.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
    std::filesystem::remove_all(elsewhere);
}

// A copy started over ssh, by cron or with another session's environment finds the running
// copy of the desktop: it is no first copy and reaches the running one.
TEST_F(InstanceChannelTest, CopiesInAnyEnvironmentOfTheUserFindTheRunningOne) {
    // Empty temporary folders that a child's environment is pointed at.
    const TempDir home, otherRuntime;
    InstanceChannel first("kvtsoft");
    ASSERT_TRUE(first.IsFirstInstance());
    // Three environments: no runtime variable; another runtime folder and home; no runtime
    // variable and a home that does not exist.
    const std::function<void()> environments[] = {
        [] { ::unsetenv("XDG_RUNTIME_DIR"); },
        [&] {
            ::setenv("XDG_RUNTIME_DIR", otherRuntime.Path().c_str(), 1);
            ::setenv("HOME", home.Path().c_str(), 1);
        },
        [] {
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("HOME", "/nonexistent", 1);
        },
    };
    for (const auto& environment : environments) {
        int answer[2];
        ASSERT_EQ(pipe(answer), 0);
        // Each environment runs in a forked child, so its variable changes and channel objects
        // stay out of this process; the child reports one byte over the pipe.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            environment();
            // 'f' if the child took the lock itself, 'r' if it reached the running copy, 'n' if
            // neither.
            const char state = InstanceChannel("kvtsoft").IsFirstInstance()          ? 'f'
                               : InstanceChannelClient("kvtsoft", 1000).IsRunning() ? 'r'
                                                                                      : 'n';
            (void)!write(answer[1], &state, 1);
            // _exit skips the exit handlers and static destructors in the child.
            _exit(0);
        }
        // The parent closes its write end so that read sees end of file if the child dies without
        // writing; state then stays '?'.
        close(answer[1]);
        char state = '?';
        EXPECT_EQ(read(answer[0], &state, 1), 1);
        close(answer[0]);
        waitpid(child, nullptr, 0);
        EXPECT_EQ(state, 'r') << "f: it took the channel; n: it found no copy";
    }
}

TEST_F(InstanceChannelTest, NamesThatWouldLeaveTheFolderAreRefused) {
    // An empty name, a name with a slash, a leading dot or a space each throws EChannelError from
    // the constructor.
    for (const char* name : {"", "../kvtsoft", "a/b", ".hidden", "with space"})
        EXPECT_THROW(InstanceChannel{name}, EChannelError) << name;
    EXPECT_THROW(InstanceChannelClient("../x").IsRunning(), EChannelError);
}

TEST_F(InstanceChannelTest, CopyDataReachesTheTargetWindowAndItsResultComesBack) {
    InstanceChannel channel("kvtsoft");
    MainWindow main;
    channel.SetTarget(main.Handle());
    InstanceChannelClient client("kvtsoft");
    // The optional is empty when no answer came and otherwise holds the handler's result, here 1.
    const std::optional<LRESULT> result = WhileServing([&] { return client.SendCopyDataText("open=/tmp/a b.qvt", 0); });
    EXPECT_EQ(result, 1);
    ASSERT_EQ(main.texts.size(), 1u);
    EXPECT_EQ(main.texts[0], "open=/tmp/a b.qvt");  // cbData counts no terminating zero

    // Bytes including a zero and 0xFF arrive unchanged; 77 arrives as wParam and 5 as dwData.
    const std::vector<uint8_t> binary{0, 1, 2, 0xFF};
    EXPECT_EQ(WhileServing([&] { return client.SendCopyData(binary, 77, 5); }), 1);
    EXPECT_EQ(main.texts.back(), std::string("\0\1\2\xFF", 4));
    EXPECT_EQ(main.lastWParam, 77u);
    EXPECT_EQ(main.lastDwData, 5u);
}

TEST_F(InstanceChannelTest, RegisteredMessagesTravelByName) {
    InstanceChannel channel("kvtsoft");
    MainWindow main;
    channel.SetTarget(main.Handle());
    InstanceChannelClient client("kvtsoft");
    // The names match without regard to case, so the lower-case name reaches the same handler, and
    // each lParam gets its own answer.
    EXPECT_EQ(WhileServing([&] { return client.SendRegisteredMessage("QVWinCommMsg", 0, 0x49544547); }), 0x54564B);
    EXPECT_EQ(WhileServing([&] { return client.SendRegisteredMessage("qvwincommmsg", 0, 0x504C4548); }), 0x4B4F);
}

TEST_F(InstanceChannelTest, MessagesToNoWindowFailInsteadOfPretending) {
    InstanceChannel channel("kvtsoft");
    InstanceChannelClient client("kvtsoft");
    // With no target set, the send fails with no value.
    EXPECT_FALSE(WhileServing([&] { return client.SendCopyDataText("open=x"); }).has_value());
    MainWindow main;
    channel.SetTarget(main.Handle());
    // A handle that belongs to no window fails too; the third argument names the window
    // explicitly.
    EXPECT_FALSE(WhileServing([&] { return client.SendCopyDataText("open=x", 0, main.Handle() + 2); }).has_value());
    EXPECT_FALSE(client.Unanswered());  // refused: never carried out
    EXPECT_EQ(WhileServing([&] { return client.SendCopyDataText("open=x", 0, main.Handle()); }), 1);
}

TEST_F(InstanceChannelTest, CloseReachesOnlyTheNamedWindow) {
    InstanceChannel channel("kvthelp");
    MainWindow viewer;
    MainWindow other;
    channel.SetTarget(other.Handle());
    InstanceChannelClient client("kvthelp");
    // SendClose reaches the handle given, not the channel's target window.
    EXPECT_EQ(WhileServing([&] { return client.SendClose(viewer.Handle()); }), 1);
    EXPECT_EQ(viewer.closes, 1);
    EXPECT_EQ(other.closes, 0);
    // An unknown handle gets no answer and closes nothing.
    EXPECT_FALSE(WhileServing([&] { return client.SendClose(viewer.Handle() + 100); }).has_value());
    EXPECT_EQ(viewer.closes + other.closes, 1);
}

TEST_F(InstanceChannelTest, NoRunningCopyMeansNoAnswer) {
    // With no channel running, sends return no value and Activate returns false.
    InstanceChannelClient client("kvtsoft", 500);
    EXPECT_FALSE(client.SendCopyDataText("open=x").has_value());
    EXPECT_FALSE(client.Unanswered());  // nothing holds the request
    EXPECT_FALSE(client.Activate());
}

TEST_F(InstanceChannelTest, ActivationRaisesTheTargetWindow) {
    InstanceChannel channel("kvtsoft");
    QWidget window;
    // This MessageWindow wraps the QWidget, so activation acts on that widget.
    MessageWindow main(&window);
    channel.SetTarget(main.Handle());
    // Starting minimized shows that Activate restores the window.
    window.showMinimized();
    InstanceChannelClient client("kvtsoft");
    EXPECT_TRUE(WhileServing([&] { return client.Activate(); }));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());

    window.showMaximized();
    EXPECT_TRUE(WhileServing([&] { return client.Activate(); }));
    EXPECT_TRUE(window.isMaximized());  // a maximized copy is not restored
}

TEST_F(InstanceChannelTest, BrokenPeersAreCutOffAndTheChannelKeepsServing) {
    InstanceChannel channel("kvtsoft");
    MainWindow main;
    channel.SetTarget(main.Handle());

    // Each broken peer uses its own connection; the server closes it and keeps running.
    EXPECT_EQ(RawExchange("GARBAGE-GARBAGE"), "");  // wrong magic: closed without an answer
    // The length field claims 0x7FFFFFFF bytes.
    EXPECT_EQ(RawExchange(std::string("LSCH\xFF\xFF\xFF\x7F", 8)), "");  // too long
    // A WM_COPYDATA request whose count claims more bytes than follow.
    std::string lying("LSCH", 4);
    // The layout matches the Python peer: type byte 1, three 8-byte zero fields, a 4-byte count,
    // then the text. The count bytes E8 03 00 00 read little-endian as 1000, but only "ab"
    // follows.
    std::string payload(1, '\x01');
    payload += std::string(8, '\0') + std::string(8, '\0') + std::string(8, '\0') + std::string("\xE8\x03\0\0", 4) + "ab";
    const uint32_t length = static_cast<uint32_t>(payload.size());
    // The frame length counts the payload exactly, so only the inner count is wrong.
    lying += std::string(reinterpret_cast<const char*>(&length), 4) + payload;
    const std::string answer = RawExchange(lying);
    // 17 bytes: 4 magic, 4 length, 1 status and 8 result, as the Python peer unpacks them.
    ASSERT_EQ(answer.size(), 17u);
    EXPECT_EQ(answer[8], '\x02');  // bad request
    // The bad request never reached the handler.
    EXPECT_TRUE(main.texts.empty());

    InstanceChannelClient client("kvtsoft");
    // After all three bad peers, a normal request is still served.
    EXPECT_EQ(WhileServing([&] { return client.SendCopyDataText("open=still.qvt"); }), 1);
}

// A handler that shows a message box: the first time, it runs a loop of its own until the
// peer has given up.
class SlowWindow : public MessageWindow {
public:
    LRESULT WndProc(UINT message, WPARAM, LPARAM) override {
        if (message != WM_COPYDATA) return 0;
        // The nested PumpUntil keeps the UI thread serving while the first call is still inside
        // the handler.
        if (++calls == 1) uitest::PumpUntil([this] { return peerGone.load(); }, 30000);
        return 1;
    }
    int calls = 0;
    std::atomic<bool> peerGone{false};
};

TEST_F(InstanceChannelTest, APeerThatGivesUpWhileTheHandlerRunsDoesNoHarm) {
    InstanceChannel channel("kvtsoft");
    SlowWindow main;
    channel.SetTarget(main.Handle());
    // This client gives up while the handler is still in its nested loop.
    InstanceChannelClient impatient("kvtsoft", 50);
    EXPECT_FALSE(WhileServing([&] {
                     const auto answer = impatient.SendCopyDataText("open=x");
                     main.peerGone = true;  // the handler ends after the peer left
                     return answer;
                 }).has_value());
    EXPECT_TRUE(impatient.Unanswered());  // the copy holds it: it is still carried out
    // calls is raised on entry, so this waits only until the first call has started.
    uitest::PumpUntil([&] { return main.calls == 1; });
    InstanceChannelClient patient("kvtsoft", 5000);
    // A later request is answered, and the handler has run twice: the abandoned request was
    // carried out, not dropped.
    EXPECT_EQ(WhileServing([&] { return patient.SendCopyDataText("open=y"); }), 1);
    EXPECT_FALSE(patient.Unanswered());
    EXPECT_EQ(main.calls, 2);
}

TEST_F(InstanceChannelTest, APeerWrittenInPythonSpeaksTheSameFrames) {
    // Skipped where no interpreter exists at that path.
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    InstanceChannel channel("kvtsoft");
    MainWindow main;
    channel.SetTarget(main.Handle());
    const std::string script = runtime_ + "peer.py";
    // The script packs the frame little-endian: magic and payload length, then type byte 1, three
    // 8-byte zeros, the text length and the text. It reads 17 bytes back and prints status and
    // result.
    std::ofstream(script) << R"(import socket, struct, sys
text = b"open=/home/u/sign.qvt"
payload = struct.pack("<BQQQI", 1, 0, 0, 0, len(text)) + text
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.settimeout(5)
s.connect(sys.argv[1])
s.sendall(struct.pack("<II", 0x4843534C, len(payload)) + payload)
reply = b""
while len(reply) < 17:
    chunk = s.recv(17 - len(reply))
    if not chunk: break
    reply += chunk
magic, length, status, result = struct.unpack("<IIBq", reply)
print(status, result)
)";
    const std::string output = runtime_ + "peer.out";
    // std::system blocks, so it runs on the worker while this thread serves the channel; rc 0
    // means the script exited normally.
    const int rc = WhileServing([&] {
        return std::system(("/usr/bin/python3 " + script + " " + ChannelFolder() + "kvtsoft.sock > " + output).c_str());
    });
    EXPECT_EQ(rc, 0);
    std::string line;
    std::getline(std::ifstream(output), line);
    // Status 0 with result 1: the request succeeded and the handler's 1 came back.
    EXPECT_EQ(line, "0 1");
    ASSERT_EQ(main.texts.size(), 1u);
    EXPECT_EQ(main.texts[0], "open=/home/u/sign.qvt");
}

}  // namespace
