#pragma once
// What the sign dialog tests share: a simulated sign on the link of the communication
// settings, the program's job runner with its progress window, a closer for progress
// windows that stay open with a failure, and a way out for a test whose dialog hangs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "signsoft/jobs/address_book.h"
#include "signsoft/jobs/progress_form.h"
#include "signsoft/jobs/sign_error_list.h"
#include "signsoft/jobs/sign_job.h"
#include "signsoft/jobs/tests/job_test_support.h"
#include "signsoft/shell/job_runner.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/sign_dialog_services.h"
#include "signsoft/shell/sign_job_run.h"
#include "signsoft/shell/tests/dialog_watchdog.h"
#include "signsoft/sign/sign_colors.h"

namespace signdlgtest {

// Closes each progress window that a job left open with its failure, noting the failure;
// closes a dialog that stays open too long, so that a hanging test ends.
class ProgressCloser {
public:
    ProgressCloser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    // The failures shown, in order, and the error report (Detail...) of each.
    std::vector<std::string> failures;
    std::vector<std::vector<std::string>> reports;

private:
    void Poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = dynamic_cast<TProgressForm*>(w);
            if (!form || !form->isVisible() || form->Worker()) continue;
            failures.push_back(form->Label1->text().toStdString());
            reports.push_back(SignErrorList.Lines());
            form->Button1->click();
        }
    }

    QTimer timer_;
    shelltest::DialogWatchdog watchdog_;
};

// A simulated sign (serial, the given protocol version) that the communication settings
// name, and the program's runner whose progress window belongs to owner.
// The program's main window with its sign dialogs, their jobs run by runner.
inline std::unique_ptr<TMainForm> MainFormWithSignDialogs(TJobRunner& runner) {
    TShellServices services;
    runner.Provide(services);
    ProvideSignDialogs(services, runner);
    return std::make_unique<TMainForm>(std::move(services));
}

class SignRig {
public:
    explicit SignRig(int version, jobtest::SignPeer::Kind kind = jobtest::SignPeer::Serial)
        : peer(kind, version), oldColorType_(SignColorType.load()) {
        testsupport::UseProtocolVersion(version);
        peer.UseAsSettings(env);
    }
    ~SignRig() { SignColorType = oldColorType_; }

    // The program's main window with the sign dialogs on this rig's runner, its
    // communication menu refreshed.
    std::unique_ptr<TMainForm> MainForm() {
        auto form = MainFormWithSignDialogs(runner);
        form->RefreshCommMenu();
        return form;
    }

    // The jobs of a dialog, run behind the runner's progress window; counted.
    TRunSignJob Jobs() {
        return [this](TSignJob& job) {
            ++jobsRun;
            runner.RunJob(&owner, job);
        };
    }

    jobtest::JobEnvironment env;
    jobtest::SignPeer peer;
    TJobRunner runner;
    QWidget owner;
    int jobsRun = 0;

private:
    int oldColorType_;
};

// Three simulated signs (addresses 1 to 3, "Front", "Side" and "Back") as the address-book
// group "Hall" of the program's address book, and that group as the target signs.
class GroupOfThree {
public:
    explicit GroupOfThree(jobtest::JobEnvironment& env, int version = 3) {
        testsupport::UseProtocolVersion(version);
        const char* names[] = {"Front", "Side", "Back"};
        for (int i = 0; i < 3; ++i) {
            peers[i] = std::make_unique<jobtest::SignPeer>(jobtest::SignPeer::Serial, version, i + 1);
            ProgramAddressBook().AddRow(peers[i]->Entry("Hall", names[i]));
        }
        env.UseTargetGroup("Hall");
    }
    ~GroupOfThree() { ProgramAddressBook().Clear(); }

    // What the first sign is called in the dialogs that serve it alone.
    static std::string Notice() {
        return "This goes to one sign only, the first of the target signs \"Hall\": Sign #1, Front, Hall.";
    }

    std::unique_ptr<jobtest::SignPeer> peers[3];
};

// The 28-byte directory entry of a sign file and the four bytes after it.
inline void AppendEntry(std::vector<uint8_t>& out, const std::string& name, uint32_t size) {
    std::vector<uint8_t> entry(32, 0);
    for (size_t i = 0; i < name.size() && i < 12; ++i) entry[i] = static_cast<uint8_t>(name[i]);
    for (int i = 0; i < 4; ++i) entry[20 + i] = static_cast<uint8_t>(size >> (8 * i));
    out.insert(out.end(), entry.begin(), entry.end());
}

// A "$ROOT$" listing of the named files with the sign's total and free bytes.
inline std::vector<uint8_t> RootListing(const std::vector<std::string>& names, uint32_t total, uint32_t free) {
    std::vector<uint8_t> root;
    auto put32 = [&root](uint32_t v) {
        for (int i = 0; i < 4; ++i) root.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(16);
    put32(static_cast<uint32_t>(names.size()));
    put32(32);
    put32(total);
    put32(free);
    for (const std::string& name : names) AppendEntry(root, name, 10);
    return root;
}

}  // namespace signdlgtest
