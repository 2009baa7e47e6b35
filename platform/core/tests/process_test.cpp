/*
 * Checks that StartProcess hands each argument to the program as one literal word, with no shell
 * to split or expand it. It also checks that StartProcess returns false for anything it cannot
 * start: a missing path, an unknown name, an empty name, a file without the execute bit, and a
 * folder.
 */
#include "platform/core/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_dir.h"

using namespace platform;

namespace {

// Polls every 10 ms, up to 500 times (about five seconds), because the started program runs on its
// own and the file appears only later.
bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (FileExists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(Process, ArgumentsArriveUntouchedWithoutAShell) {
    TempDir dir;
    const std::string name = "a b; touch injected $(id) `x` *";
    ASSERT_TRUE(StartProcess("touch", {dir / name}));
    ASSERT_TRUE(WaitForFile(dir / name));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(FileExists(dir / "injected"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(Process, ProgramsThatCannotStartReportFalse) {
    TempDir dir;
    EXPECT_FALSE(StartProcess(dir / "Kvthelp.exe", {}));
    EXPECT_FALSE(StartProcess("no-such-program-ledsuite", {}));
    EXPECT_FALSE(StartProcess("", {}));
    WriteText(dir / "not-executable", "#!/bin/sh\n");
    ::chmod((dir / "not-executable").c_str(), 0644);
    EXPECT_FALSE(StartProcess(dir / "not-executable", {}));  // no execute bit, even for root
    EXPECT_FALSE(StartProcess(dir.Path(), {}));  // a folder
}
