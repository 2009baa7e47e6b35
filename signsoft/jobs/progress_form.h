#pragma once
#include <QDialog>

#include "signsoft/jobs/job_window.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWidget;

// The modal progress window of every sign job: the sign served, a status line, a progress
// bar or a result line, Cancel while the job runs, Close when it ended and Detail... when
// signs failed. The creator attaches the job (SetWorker), starts it and runs Execute; the
// job updates the window through synchronised calls and detaches before it closes it.
class TProgressForm : public QDialog, public TJobWindow {
public:
    explicit TProgressForm(QWidget* parent = nullptr);

    // Resets the window to its connecting look and shows it modally. True when it closed
    // with no job attached (the job ended), false when the user cancelled the job.
    bool Execute();
    void SetWorker(TSignJob* job) {
        worker_ = job;
        closeRequested_ = false;
    }
    TSignJob* Worker() const { return worker_; }

    // TJobWindow: the display update by the job's state, and the job letting go.
    void ShowJob(const TJobDisplay& display) override;
    void DetachJob(TSignJob& job, bool close) override;

    // Cancel / Close and the window's close box: with a job attached it is cancelled
    // (windowed transfer, worker, link) and the window closes as cancelled; without one
    // the window closes with OK.
    void reject() override;

    QLabel* Label1;  // result line (red), on the "Info" page
    QLabel* Label2;  // status line
    QLabel* Label3;  // the sign served
    QStackedWidget* Notebook1;
    QWidget* InfoPage;
    QWidget* ProgressPage;
    QProgressBar* ProgressBar1;
    QPushButton* bnDetail;
    QPushButton* Button1;

private:
    void ResetLook();
    void ShowErrorReport();

    TSignJob* worker_ = nullptr;
    bool closeRequested_ = false;
};
