// The lock of a card on the network: one holder per card (host and port) among the user's
// programs, refused at once with a text that says the card is in use and nothing was sent.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "configtool/core/card_lock.h"
#include "platform/core/paths.h"
#include "platform/core/tests/other_user.h"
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
    WriteText(runtime_ / "ledsuite", "");
    const CardLock lock("card.example", 8055);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(lock.Refusal(), "The lock of the card at card.example:8055 cannot be taken (The folder " +
                                  runtime_ / "ledsuite is not a folder of this user.): nothing was sent to it.");
}

// The session folders (/run/user/<uid>) of a test: in a folder of its own, put back after.
class SessionFolders {
public:
    SessionFolders() { platform::SetSessionRuntimeRootForTesting(root_.Path()); }
    ~SessionFolders() { platform::SetSessionRuntimeRootForTesting("/run/user/"); }
    // The session folder of this user, as the session system makes it.
    std::string Make() const {
        const std::string folder = root_ / std::to_string(::getuid());
        ::mkdir(folder.c_str(), 0700);
        return folder;
    }

private:
    TempDir root_;
};

// Takes the card's lock in a child process whose environment change() sets: 'y' held, 'b'
// refused as in use by another holder, 'r' refused for another reason.
char LockInChild(const std::function<void()>& change) {
    int answer[2];
    if (::pipe(answer) != 0) return '?';
    const pid_t child = ::fork();
    if (child < 0) return '?';
    if (child == 0) {
        change();
        const CardLock lock("card.example", 8055);
        const char state = lock.Held() ? 'y' : lock.Refusal() == kInUse ? 'b' : 'r';
        (void)!::write(answer[1], &state, 1);
        ::_exit(0);
    }
    ::close(answer[1]);
    char state = '?';
    if (::read(answer[0], &state, 1) != 1) state = '?';
    ::close(answer[0]);
    ::waitpid(child, nullptr, 0);
    return state;
}

// Every process of the user meets at one lock of a card whatever its environment, where the
// user has a session: a desktop program holds the card, and a program started over ssh, by
// su or cron, with or without a home, is told the card is in use.
TEST_F(CardLockTest, EveryProcessOfTheUserMeetsAtOneLockWhateverItsEnvironment) {
    const SessionFolders sessions;
    const std::string session = sessions.Make();
    const TempDir other, elsewhere;
    // A private folder of another user (what su leaves in XDG_RUNTIME_DIR); without root, one
    // this user cannot own.
    const std::string othersFolder = CanActAsOtherUser() ? other.Path() : "/";
    if (CanActAsOtherUser()) ASSERT_EQ(::chown(othersFolder.c_str(), kOtherUser, kOtherGroup), 0);
    const std::string link = elsewhere / "link";
    ASSERT_EQ(::mkdir((elsewhere / "private").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((elsewhere / "private").c_str(), link.c_str()), 0);
    const std::string open = elsewhere / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);

    environment_.Set("XDG_RUNTIME_DIR", session);  // the desktop's
    const CardLock desktop("card.example", 8055);
    ASSERT_TRUE(desktop.Held());
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"XDG_RUNTIME_DIR the session's", [] {}},
        {"XDG_RUNTIME_DIR unset", [] { ::unsetenv("XDG_RUNTIME_DIR"); }},
        {"XDG_RUNTIME_DIR another user's", [&] { ::setenv("XDG_RUNTIME_DIR", othersFolder.c_str(), 1); }},
        {"XDG_RUNTIME_DIR a link", [&] { ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1); }},
        {"XDG_RUNTIME_DIR writable by all", [&] { ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1); }},
        {"XDG_RUNTIME_DIR relative", [] { ::setenv("XDG_RUNTIME_DIR", "run", 1); }},
        {"HOME unset",
         [] {
             ::unsetenv("XDG_RUNTIME_DIR");
             ::unsetenv("HOME");
         }},
        {"HOME that does not exist",
         [] {
             ::unsetenv("XDG_RUNTIME_DIR");
             ::setenv("HOME", "/nonexistent", 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LockInChild(c.change), 'b');
    }
}

// A user without a session or a home (nobody, whose home is /nonexistent; after su, whose
// XDG_RUNTIME_DIR is another user's) keeps the lock in a private folder of its own in the
// temporary folder, where every such process of the user meets; a folder of that name that
// belongs to someone else is refused, never used.
TEST_F(CardLockTest, AUserWithoutSessionOrHomeHasAFolderOfItsOwn) {
    if (!CanActAsOtherUser()) GTEST_SKIP() << "only root can act as another user";
    const SessionFolders sessions;  // none for the other user
    const TempDir tmp;
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 01777), 0);
    environment_.Set("TMPDIR", tmp.Path());
    const auto su = [&] {  // the runtime folder of the user su was called by
        ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        ::unsetenv("HOME");
    };
    const auto noHome = [] {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("HOME", "/nonexistent", 1);
    };
    const std::string own = tmp / ("ledsuite-" + std::to_string(kOtherUser));
    const std::string answer = AsOtherUser([&] {
        su();
        const CardLock lock("card.example", 8055);
        return std::string(lock.Held() ? "held " : "refused: " + lock.Refusal() + " ") +
               CardLock::LockPath("card.example", 8055) + " " + LockInChild(noHome) + LockInChild(su);
    });
    EXPECT_EQ(answer, "held " + own + "/ledsuite/card-card.example-8055.lock bb");
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // The name taken by someone else first.
    std::filesystem::remove_all(own);
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    EXPECT_EQ(AsOtherUser([&] {
                  noHome();
                  return CardLock("card.example", 8055).Refusal();
              }),
              "The lock of the card at card.example:8055 cannot be taken (The folder " + own +
                  " is not a folder of this user.): nothing was sent to it.");
}


}  // namespace
