#include "platform/ui/termination_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/core/file_lock.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/tests/ui_test_support.h"
#include "testsupport/timing.h"

using namespace platform;

namespace {

void* HandlerOf(int signal) {
    struct sigaction now = {};
    ::sigaction(signal, nullptr, &now);
    return reinterpret_cast<void*>(now.sa_handler);
}

extern "C" void NoteBefore(int) {}

// A signal reaches the user-interface thread through the message loop, once: afterwards its
// default action is back, so a second one would end a program stuck on its way out. The
// handlers that were there before come back when the object goes.
TEST(TerminationSignals, EachSignalReachesTheUserInterfaceThreadOnceThenTheDefaultActionIsBack) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        struct sigaction handled = {};
        handled.sa_handler = NoteBefore;
        struct sigaction before = {};
        ASSERT_EQ(::sigaction(signal, &handled, &before), 0);
        {
            std::vector<int> taken;
            bool onUiThread = false;
            TerminationSignals termination([&](int number) {
                taken.push_back(number);
                onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            });
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_TRUE(uitest::PumpUntil([&] { return !taken.empty(); }));
            EXPECT_EQ(taken, std::vector<int>{signal});
            EXPECT_TRUE(onUiThread);
            EXPECT_EQ(HandlerOf(signal), reinterpret_cast<void*>(SIG_DFL));
        }
        EXPECT_EQ(HandlerOf(signal), reinterpret_cast<void*>(NoteBefore));
        ::sigaction(signal, &before, nullptr);
    }
}

// A signal ignored at start (nohup ignores SIGHUP) stays ignored: the terminal closing does
// not end the program; the other signal still ends it as before.
TEST(TerminationSignals, ASignalIgnoredAtStartStaysIgnored) {
    for (int ignored : {SIGHUP, SIGTERM, SIGINT}) {
        const int other = ignored == SIGHUP ? SIGTERM : SIGHUP;
        SCOPED_TRACE(ignored);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction handled = {};
        handled.sa_handler = NoteBefore;
        struct sigaction beforeIgnored = {}, beforeOther = {};
        ASSERT_EQ(::sigaction(ignored, &ignore, &beforeIgnored), 0);
        ASSERT_EQ(::sigaction(other, &handled, &beforeOther), 0);
        {
            std::vector<int> taken;
            TerminationSignals termination([&](int number) { taken.push_back(number); });
            EXPECT_EQ(HandlerOf(ignored), reinterpret_cast<void*>(SIG_IGN));
            ASSERT_EQ(::raise(ignored), 0);
            // The other signal is taken after it: had the ignored one been taken, it would
            // come first.
            ASSERT_EQ(::raise(other), 0);
            EXPECT_TRUE(uitest::PumpUntil([&] { return !taken.empty(); }));
            EXPECT_EQ(taken, std::vector<int>{other});
            // Taking a signal puts back the default action of those taken, never of the ignored one.
            EXPECT_EQ(HandlerOf(ignored), reinterpret_cast<void*>(SIG_IGN));
            EXPECT_EQ(HandlerOf(other), reinterpret_cast<void*>(SIG_DFL));
        }
        EXPECT_EQ(HandlerOf(ignored), reinterpret_cast<void*>(SIG_IGN));
        EXPECT_EQ(HandlerOf(other), reinterpret_cast<void*>(NoteBefore));
        ::sigaction(ignored, &beforeIgnored, nullptr);
        ::sigaction(other, &beforeOther, nullptr);
    }
}

// A termination signal ends a file-lock wait of the program at once, however long it would
// have waited, starts no new one, and still reaches the user-interface thread: a save that
// waits for a file another program keeps locked does not hold the program's end back.
TEST(TerminationSignals, ASignalEndsAFileLockWait) {
    std::string folder = (std::filesystem::temp_directory_path() / "ledsuite_ui_XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/settings.ini";
    const int holder = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    struct sigaction before = {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        std::vector<int> taken;
        TerminationSignals termination([&](int number) { taken.push_back(number); });
        std::atomic<bool> done{false}, busy{false};
        std::thread waiter([&] {
            const FileLock lock(path, std::chrono::hours(1));
            busy = lock.Busy();
            done = true;
        });
        // Until the waiter gives up. The handler stays ours until the message loop takes the
        // first signal.
        const bool ended = testsupport::WaitUntil([&] {
            ::raise(SIGTERM);
            return done.load();
        });
        // No new wait starts after the signal: the file is in use at once, however patient
        // the lock.
        const uint64_t waits = FileLockWaitsStarted();
        EXPECT_TRUE(FileLock(path, std::chrono::hours(1)).Busy());
        EXPECT_EQ(FileLockWaitsStarted(), waits);
        ::close(holder);  // lets a waiter that was not stopped end too
        waiter.join();
        ResumeFileLockWaits();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(busy);
        EXPECT_TRUE(uitest::PumpUntil([&] { return !taken.empty(); }));
        EXPECT_EQ(taken.front(), SIGTERM);
    }
    ::sigaction(SIGTERM, &before, nullptr);
    std::filesystem::remove_all(folder);
}

// A modal window that asks something as it closes (an entry being added, a file to replace)
// asks nobody once the program is told to end: its question counts as Cancel at once, the
// window stays as Cancel leaves it, and the loops end. A question that waited for an answer
// would hold the program until a second signal killed it.
TEST(TerminationSignals, AQuestionAWindowAsksAsTheLoopsEndCountsAsCancel) {
    struct Asking : QDialog {
        int answer = 0;
        void reject() override {
            answer = MessageBox(this, "Save the sign being added?", "Address Book", MB_YESNOCANCEL);
            if (answer == IDNO) QDialog::reject();
        }
    };
    ShowDialogsWithoutDisplay(true);
    Asking dialog;
    bool waited = false;
    // Runs only in a loop that still runs once the program was told to end: the question's.
    QTimer answering;
    answering.setSingleShot(true);
    QObject::connect(&answering, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            waited = true;
            box->reject();
        }
    });
    QTimer ending;
    ending.setSingleShot(true);
    QObject::connect(&ending, &QTimer::timeout, [&] {
        answering.start(0);
        EndAllMessageLoops(128 + SIGTERM);
    });
    ending.start(0);
    dialog.exec();
    EXPECT_FALSE(waited) << "the question waited for an answer";
    EXPECT_EQ(dialog.answer, IDCANCEL);
    ShowDialogsWithoutDisplay(false);
    // The application's loop, run and ended, lets the loops of the next tests run.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace
