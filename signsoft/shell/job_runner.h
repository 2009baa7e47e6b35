#pragma once
#include <QPointer>

#include "signsoft/shell/shell_services.h"

class TProgressForm;
class TSignJob;

// Runs the main window's sign jobs: each job (TCommThread for sends, TInstallThread for
// maintenance) is made, handed to the program's progress window, started and shown until
// it ends; the job is freed after the window closed.
class TJobRunner {
public:
    // The progress window, made on first use as a child of owner and kept.
    TProgressForm* ProgressForm(QWidget* owner);

    // jobType: TCommThread's (0 Quick Send, 1 Send, 2 Adjust Time). A send needs a
    // document that the send job can read (TSendDocument); Adjust Time may have none.
    void RunSend(QWidget* owner, int jobType, TDocumentForm* document);
    void RunMaintenance(QWidget* owner, const TMaintenanceRequest& request);
    // Runs a job a sign dialog made and filled; returns once the job's worker ended, so
    // its results can be read.
    void RunJob(QWidget* owner, TSignJob& job);

    // Fills the services of the jobs and the modem call.
    void Provide(TShellServices& services);

private:
    QPointer<TProgressForm> progress_;
};

// Everything the program has for its main window: the jobs, the modem state, the colour
// pickers, and at start-up the address book that the jobs serve and the progress window.
TShellServices ProgramServices();
