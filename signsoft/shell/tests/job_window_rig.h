#pragma once
// The main window with the program's own jobs behind its progress window, for tests that
// run a sign dialog from the Comm menu against a simulated sign.
#include <functional>
#include <memory>
#include <string>

#include "signsoft/jobs/progress_form.h"
#include "signsoft/jobs/tests/job_test_support.h"
#include "signsoft/shell/job_runner.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/tests/dialog_watchdog.h"
#include "signsoft/shell/tests/shell_test_support.h"

namespace shelltest {

struct JobWindowRig {
    // level: the "ProductTarget" of config.ini; addDialogs puts the dialogs under test
    // into the services.
    JobWindowRig(const std::string& level, const std::function<void(TShellServices&)>& addDialogs) {
        shell.WriteConfigIni("[Settings]\nProductTarget=" + level + "\n");
        TShellServices services;
        runner.Provide(services);
        addDialogs(services);
        form = std::make_unique<TMainForm>(std::move(services));
        form->RefreshCommMenu();
    }
    bool ProgressShown() { return runner.ProgressForm(form.get())->isVisible(); }

    ShellEnvironment shell;
    jobtest::JobEnvironment env;
    TJobRunner runner;
    std::unique_ptr<TMainForm> form;
    DialogWatchdog watchdog;
};

}  // namespace shelltest
