// The simulated card program: it answers on TCP and names its pseudo-terminal in the
// registry until it is ended.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/registry.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/io/serial_port_names.h"
#include "platform/io/tcp_socket.h"
#include "testsupport/simulated_card.h"
#include "testsupport/scoped_environment.h"

extern char** environ;

namespace {

// Each test spawns the program and keeps its pid and the read end of its stdout pipe. TearDown
// kills and reaps a process still running, so a failed assertion leaves none behind; tests that
// reap it themselves set pid_ to -1.
class SimcardProgram : public ::testing::Test {
protected:
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // Starts the program and returns what it printed up to its "Ctrl-C" line.
    std::string Start(std::vector<std::string> args) {
        args.insert(args.begin(), SIMCARD_PROGRAM);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe(fds) != 0) return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // Only stdout is captured; the child's stderr stays on the test's stderr.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const int spawned = ::posix_spawn(&pid_, SIMCARD_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
        if (spawned != 0) return {};
        std::string text;
        // Reads until the program prints its "Ctrl-C" line, which comes after both TCP and serial
        // sides are set up. Each wait lasts at most 5 seconds, and end-of-file stops early, so a
        // program that refuses its arguments returns at once.
        while (text.find("Ctrl-C") == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            char buffer[256];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    // Sends one request frame and returns the reply's type and data.
    static std::pair<char, std::string> Ask(platform::TcpSocket& socket, uint8_t command) {
        // A request to card address 1 with no data.
        const auto frame = testsupport::SimulatedCard::BuildFrame(1, command, {});
        socket.Send(frame.data(), frame.size());
        std::string reply;
        // Bytes 4 and 5 carry the data length high byte first, and a whole frame is 8 bytes more
        // than that. A length of 8 ("PLD7MCU8") means reading until 16 bytes arrived; the type is
        // then byte 6 and the data bytes 7 to 14.
        while (reply.size() < 8 || reply.size() < 8u + ((static_cast<uint8_t>(reply[4]) << 8) | static_cast<uint8_t>(reply[5]))) {
            char buffer[2048];
            const size_t n = socket.Receive(buffer, sizeof buffer, 5000);
            if (n == 0) break;
            reply.append(buffer, n);
        }
        // A reply cut short yields type 0, which no expected reply matches.
        if (reply.size() < 8) return {0, {}};
        return {reply[6], reply.substr(7, reply.size() - 8)};
    }

    TempDir dir_;
    testsupport::ScopedEnvironment environment_{"LEDSUITE_REGISTRY_DIR", dir_ / "registry"};
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST_F(SimcardProgram, AnswersOnTcpAndNamesItsSerialPortUntilEnded) {
    // Port 0 lets the program take any free port; the port it got is read from what it printed.
    const std::string printed = Start({"--tcp-port", "0", "--com", "5", "--no-params", "--firmware", "PLD7MCU8"});
    const size_t colon = printed.find("127.0.0.1:");
    ASSERT_NE(colon, std::string::npos) << printed;
    const int port = std::atoi(printed.c_str() + colon + 10);
    EXPECT_NE(printed.find("COM5"), std::string::npos);

    platform::Registry registry(platform::RegRoot::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(platform::kSerialCommKey, false));
    // The value names the pseudo-terminal device, so it starts with "/dev/pts/".
    EXPECT_EQ(registry.ReadString("COM5").rfind("/dev/pts/", 0), 0u);

    platform::TcpSocket socket;
    socket.Connect("127.0.0.1", static_cast<uint16_t>(port), 5000);
    EXPECT_EQ(Ask(socket, 'Q'), std::make_pair('E', std::string("PLD7MCU8")));
    const auto block = Ask(socket, 'd');
    ASSERT_EQ(block.first, 'E');
    ASSERT_EQ(block.second.size(), 1024u);
    // --no-params zeroed bytes 128 and 129 of the stored image, the block's marker.
    EXPECT_EQ(block.second.substr(128, 2), std::string(2, '\0'));  // no parameter block marker

    // SIGTERM is one of the signals the program waits for, so it exits with 0 after deleting its
    // COM5 value.
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
    // Cleared so TearDown does not kill a process that was already reaped.
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    platform::Registry after(platform::RegRoot::LocalMachine);
    ASSERT_TRUE(after.OpenKey(platform::kSerialCommKey, false));
    EXPECT_FALSE(after.ValueExists("COM5"));
}

TEST_F(SimcardProgram, RefusesWrongArguments) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--tcp-port", "70000"}, {"--com"}, {"--address", "0"}, {"--what"}}) {
        Start(args);
        int status = -1;
        ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
        pid_ = -1;
        ::close(out_);
        out_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    }
}

}  // namespace
