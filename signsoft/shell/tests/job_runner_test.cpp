// The main window's jobs behind the program's progress window, with a simulated sign.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "signsoft/jobs/progress_form.h"
#include "signsoft/jobs/tests/job_test_support.h"
#include "signsoft/shell/job_runner.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/tests/dialog_watchdog.h"

// The sign peer answers protocol 2 over a serial link and serves as the settings, so the Comm menu
// enables Power Off. Triggering it blocks until the progress window has closed, after which the
// peer must hold exactly the poweroff line followed by a blank line.
TEST(TJobRunner, PowerOffFromTheMenuRunsBehindTheProgressWindow) {
    jobtest::JobEnvironment env;
    jobtest::SignPeer peer(jobtest::SignPeer::Serial, 2);
    testsupport::UseProtocolVersion(2);
    peer.UseAsSettings(env);
    TJobRunner runner;
    TShellServices services;
    // The runner puts its jobs into the services before the form receives them, so the form's Comm
    // items have jobs to run.
    runner.Provide(services);
    TMainForm form(std::move(services));
    form.RefreshCommMenu();
    ASSERT_TRUE(form.miPowerOff->isEnabled());
    shelltest::DialogWatchdog watchdog;
    form.miPowerOff->trigger();  // returns when the progress window closed
    EXPECT_EQ(peer.server.Configuration(), "poweroff=1\r\n\r\n");
    EXPECT_FALSE(runner.ProgressForm(&form)->isVisible());
}

TEST(TJobRunner, ASendWithoutASendableDocumentStartsNothing) {
    jobtest::JobEnvironment env;
    TJobRunner runner;
    QWidget owner;
    // A null document gives the send nothing to work on, so no progress window appears for the
    // owner.
    runner.RunSend(&owner, 1, nullptr);
    EXPECT_FALSE(runner.ProgressForm(&owner)->isVisible());
}
