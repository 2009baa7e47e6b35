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
#include "platform/core/tests/temp_dir.h"
#include "platform/io/tcp_socket.h"
#include "testsupport/simulated_card.h"
#include "testsupport/scoped_environment.h"

using namespace configtool;

namespace {

constexpr char kInUse[] = "The card at card.example:8055 is in use by another program: nothing was sent to it.";

class CardLockTest : public ::testing::Test {
protected:
    void SetUp() override { environment_.Set("LEDSUITE_RUNTIME_ROOT", runtime_.Path()); }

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

TEST_F(CardLockTest, TheLockFileLiesInTheRuntimeFolderUnderASafeName) {
    EXPECT_EQ(CardLock::LockName("Card.Example", 8055), "card-card.example-8055.lock");
    EXPECT_EQ(CardLock::LockName("fe80::1%eth0", 80), "card-fe80%3A%3A1%25eth0-80.lock");
    EXPECT_EQ(CardLock::LockName("../x/y", 1), "card-..%2Fx%2Fy-1.lock");
    const CardLock held("../x/y", 1);
    EXPECT_TRUE(held.Held());
    const std::string folder = runtime_ / ("ledsuite-" + std::to_string(::geteuid()));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/card-..%2Fx%2Fy-1.lock"));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

// Runtime folders that cannot be used leave the lock untaken, and say why.
TEST_F(CardLockTest, AFolderThatCannotHoldTheLockIsARefusalWithItsReason) {
    ASSERT_EQ(::chmod(runtime_.Path().c_str(), 0777), 0);  // anyone could take the user's folder away
    const CardLock lock("card.example", 8055);
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(lock.Refusal(), "The lock of the card at card.example:8055 cannot be taken (The folder \"" +
                                  runtime_.Path() +
                                  "/\" cannot hold the user's runtime folders: others may remove them.): nothing was "
                                  "sent to it.");
}

// A program of the user that holds a card's lock in a process of its own, in the environment
// change() sets, and writes its bytes to the card's working image over TCP in 256-byte
// requests, as a Send To LED or a BIN import does, when the test tells it to: the first half,
// then the rest. It tells the test 'y' (held), 'b' (refused as in use) or 'r' (refused for
// another reason), and 'h' and 'd' after each half.
class CardWriter {
public:
    CardWriter(uint16_t cardPort, uint8_t fill, const std::function<void()>& change) {
        if (::pipe(toChild_) != 0 || ::pipe(fromChild_) != 0) return;
        pid_ = ::fork();
        // Each side keeps its own ends only, so that one sees the other end.
        ::close(pid_ == 0 ? toChild_[1] : toChild_[0]);
        ::close(pid_ == 0 ? fromChild_[0] : fromChild_[1]);
        if (pid_ != 0) return;
        change();
        const CardLock lock("127.0.0.1", cardPort);
        Tell(lock.Held() ? 'y' : lock.Refusal() == InUse(cardPort) ? 'b' : 'r');
        if (lock.Held()) {
            try {
                platform::TcpSocket card;
                card.Connect("127.0.0.1", cardPort, 10000);
                for (const char half : {'h', 'd'}) {
                    if (Heard() != 'g') break;
                    for (int start = half == 'h' ? 0 : 2048, end = start + 2048; start < end; start += 256) {
                        std::vector<uint8_t> data = testsupport::CardArea(start, 256);
                        data.resize(data.size() + 256, fill);
                        const std::vector<uint8_t> request = testsupport::SimulatedCard::BuildFrame(1, 'f', data);
                        card.Send(request.data(), request.size());
                        uint8_t reply[8];
                        card.ReceiveExact(reply, sizeof reply, 10000);
                    }
                    Tell(half);
                }
            } catch (const std::exception&) {
                Tell('x');
            }
        }
        ::_exit(0);  // the system lets go of the lock
    }
    ~CardWriter() {
        ::close(toChild_[1]);
        ::close(fromChild_[0]);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }

    static std::string InUse(uint16_t port) {
        return "The card at 127.0.0.1:" + std::to_string(port) + " is in use by another program: nothing was sent to it.";
    }
    // What the writer says next ('?' when it ended).
    char Says() {
        char c = '?';
        return ::read(fromChild_[0], &c, 1) == 1 ? c : '?';
    }
    // Lets it write the next half and gives what it says then.
    char WriteHalf() {
        (void)!::write(toChild_[1], "g", 1);
        return Says();
    }

private:
    void Tell(char c) { (void)!::write(fromChild_[1], &c, 1); }
    char Heard() {
        char c = 0;
        return ::read(toChild_[0], &c, 1) == 1 ? c : 0;
    }

    int toChild_[2] = {-1, -1}, fromChild_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Two tools of one user on one TCP card, one started on the desktop and one over ssh or from
// cron, each in its own environment: while the first writes the card in many requests the
// second is told the card is in use and sends nothing, so the card holds the first one's bytes
// whole, never a mix.
TEST_F(CardLockTest, TwoProgramsInDifferentEnvironmentsTakeTurnsOnTheCard) {
    testsupport::SimulatedCard card;
    const uint16_t port = card.StartTcp();
    const TempDir desktopRuntime, home, otherRuntime, otherTmp;
    const auto desktop = [&] {
        ::setenv("XDG_RUNTIME_DIR", desktopRuntime.Path().c_str(), 1);
        ::setenv("HOME", home.Path().c_str(), 1);
    };
    struct Case {
        const char* name;
        std::function<void()> second;
    };
    const Case cases[] = {
        {"ssh or cron: no XDG_RUNTIME_DIR, the same home",
         [&] {
             ::unsetenv("XDG_RUNTIME_DIR");
             ::setenv("HOME", home.Path().c_str(), 1);
         }},
        {"another session's XDG_RUNTIME_DIR, another TMPDIR",
         [&] {
             ::setenv("XDG_RUNTIME_DIR", otherRuntime.Path().c_str(), 1);
             ::setenv("TMPDIR", otherTmp.Path().c_str(), 1);
         }},
        {"no XDG_RUNTIME_DIR, no home",
         [&] {
             ::unsetenv("XDG_RUNTIME_DIR");
             ::unsetenv("HOME");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card.SetWorkingImage({});
        card.ClearLogs();
        CardWriter first(port, 0xA1, desktop);
        ASSERT_EQ(first.Says(), 'y');
        ASSERT_EQ(first.WriteHalf(), 'h');
        {
            CardWriter second(port, 0x5E, c.second);
            const char state = second.Says();
            EXPECT_EQ(state, 'b');
            if (state == 'y') {  // it got the card too: it writes between the first one's requests
                second.WriteHalf();
                second.WriteHalf();
            }
            EXPECT_EQ(second.Says(), '?');  // it ended without sending anything
        }
        EXPECT_EQ(first.WriteHalf(), 'd');
        testsupport::SimulatedCard::Image whole;
        whole.fill(0xA1);
        EXPECT_EQ(card.WorkingImage(), whole);
        EXPECT_EQ(card.Frames().size(), 16u);
    }
}

}  // namespace
