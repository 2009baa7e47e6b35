// The lock of a card on the network: one holder per card (host and port) among the user's
// programs, refused at once with a text that says the card is in use and nothing was sent.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "configtool/core/card_lock.h"
#include "platform/core/tests/temp_dir.h"
#include "testsupport/scoped_environment.h"

using namespace configtool;

namespace {

constexpr char kInUse[] = "The card at card.example:8055 is in use by another program: nothing was sent to it.";

class CardLockTest : public ::testing::Test {
protected:
    void SetUp() override { environment_.Set("XDG_RUNTIME_DIR", runtime_.Path()); }

    TempDir runtime_;
    testsupport::ScopedEnvironment environment_;
};

TEST_F(CardLockTest, OneHolderPerCardAndTheNextOnceItLetsGo) {
    auto first = std::make_unique<CardLock>("card.example", 8055);
    ASSERT_TRUE(first->Held());
    EXPECT_EQ(first->Refusal(), "");
    {
        const CardLock second("card.example", 8055);
        EXPECT_FALSE(second.Held());
        EXPECT_EQ(second.Refusal(), kInUse);
        // The host in other letters is the same card.
        EXPECT_FALSE(CardLock("CARD.Example", 8055).Held());
        // Another port or host is another card.
        EXPECT_TRUE(CardLock("card.example", 8056).Held());
        EXPECT_TRUE(CardLock("127.0.0.1", 8055).Held());
    }
    first.reset();
    EXPECT_TRUE(CardLock("card.example", 8055).Held());
}

// Another process is refused as another holder in this one is; the lock goes with the
// process that held it, however it ends.
TEST_F(CardLockTest, AnotherProcessIsRefusedUntilTheHolderEnds) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const CardLock held("card.example", 8055);
        const char state = held.Held() ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        char go = 0;
        (void)!::read(release[0], &go, 1);
        ::_exit(0);  // no destructor runs: the system lets go
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    const CardLock refused("card.example", 8055);
    EXPECT_FALSE(refused.Held());
    EXPECT_EQ(refused.Refusal(), kInUse);
    ASSERT_EQ(::write(release[1], "g", 1), 1);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(CardLock("card.example", 8055).Held());
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(CardLockTest, TheLockFileLiesInThePrivateRuntimeFolderUnderASafeName) {
    EXPECT_EQ(CardLock::LockPath("Card.Example", 8055), runtime_ / "ledsuite/card-card.example-8055.lock");
    EXPECT_EQ(CardLock::LockPath("fe80::1%eth0", 80), runtime_ / "ledsuite/card-fe80%3A%3A1%25eth0-80.lock");
    EXPECT_EQ(CardLock::LockPath("../x/y", 1), runtime_ / "ledsuite/card-..%2Fx%2Fy-1.lock");
    const CardLock held("../x/y", 1);
    EXPECT_TRUE(held.Held());
    EXPECT_EQ(std::filesystem::status(runtime_ / "ledsuite").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

// A runtime folder that cannot be used leaves the lock untaken, and says why.
TEST_F(CardLockTest, AFolderThatCannotHoldTheLockIsARefusalWithItsReason) {
    WriteText(runtime_ / "file", "");
    environment_.Set("XDG_RUNTIME_DIR", runtime_ / "file");
    const CardLock lock("card.example", 8055);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(lock.Refusal(), "The lock of the card at card.example:8055 cannot be taken (Can not create the folder " +
                                  runtime_ / "file/ledsuite: Not a directory): nothing was sent to it.");
}

}  // namespace
