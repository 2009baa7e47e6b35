/*
 * Tests the registrar by spawning it with its stdout and stderr captured through one pipe, against
 * a registry store in a temporary folder that LEDSUITE_REGISTRY_DIR points to for the fixture's
 * lifetime. Registered asks the class registry in this process whether the test server's class has
 * an in-process server path, so it reads what the spawned registrar wrote. One test registers
 * twice and unregisters with both flag spellings; the other checks the usage, loading, entry point
 * and failure statuses.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/com/tests/server/test_server.h"
#include "platform/core/tests/temp_dir.h"
#include "testsupport/scoped_environment.h"

extern char** environ;

using namespace platform::com;

namespace {

struct Outcome {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs the registrar with the arguments and the current environment.
Outcome Registrar(std::vector<std::string> args) {
    // argv[0] is the program path; the pointers below point into args, which outlives the spawn.
    args.insert(args.begin(), REGSVR_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams go to the write end so their order is kept in one string; the child closes the
    // read end it does not use.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    Outcome run;
    int spawned = ::posix_spawn(&pid, REGSVR_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    // A failed spawn leaves status at -1 and returns whatever was read.
    if (spawned != 0) return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class RegistrarTest : public ::testing::Test {
protected:
    static bool Registered() {
        std::string path;
        return Succeeded(InprocServerPath(test_server::kCalcClass, path));
    }

    TempDir dir_;
    testsupport::ScopedEnvironment environment_{"LEDSUITE_REGISTRY_DIR", dir_.Path()};
};

}  // namespace

TEST_F(RegistrarTest, RegistersAndUnregistersTwice) {
    for (int round = 0; round < 2; ++round) {
        Outcome run = Registrar({COM_TEST_SERVER});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("DllRegisterServer in \""), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("succeeded."), std::string::npos) << run.output;
        EXPECT_TRUE(Registered());
    }
    std::string path;
    ASSERT_EQ(InprocServerPath(test_server::kCalcClass, path), S_OK);
    // The recorded path is the library's full path, not the name as it was passed.
    EXPECT_EQ(path, std::filesystem::canonical(COM_TEST_SERVER).string());

    for (const char* flag : {"-u", "/u"}) {
        Outcome run = Registrar({flag, COM_TEST_SERVER});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("DllUnregisterServer in \""), std::string::npos) << run.output;
        EXPECT_FALSE(Registered());
    }
}

TEST_F(RegistrarTest, ReportsFailures) {
    // Usage errors.
    EXPECT_EQ(Registrar({}).status, 2);
    EXPECT_EQ(Registrar({"-x", COM_TEST_SERVER}).status, 2);
    EXPECT_EQ(Registrar({COM_TEST_SERVER, COM_TEST_SERVER}).status, 2);

    Outcome missing = Registrar({dir_ / "missing.so"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.output.find("Cannot load the library"), std::string::npos) << missing.output;

    // A library that is no server.
    Outcome noEntry = Registrar({std::string(REGSVR_PROGRAM)});
    // The registrar's own executable either fails to load as a library (3) or loads without the
    // register function (4); either outcome counts.
    EXPECT_TRUE(noEntry.status == 3 || noEntry.status == 4) << noEntry.output;

    // The store cannot be written: the server reports its type-library error.
    std::string blocked = dir_ / "blocked";
    // A plain file where the store folder should be makes every write to the store fail.
    WriteText(blocked, "x");
    environment_.Set("LEDSUITE_REGISTRY_DIR", blocked);
    Outcome failed = Registrar({COM_TEST_SERVER});
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("failed: 0x80040200"), std::string::npos) << failed.output;
}
