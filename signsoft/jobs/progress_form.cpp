/*
 * Builds and drives the modal progress window of a sign job. The constructor lays out the sign
 * line, a status line, a stacked page and one Cancel/Close button; the stacked page holds either a
 * red result line with a Detail... button or a percentage bar. The job pushes its state through
 * ShowJob and lets go through DetachJob, and reject decides whether closing cancels the attached
 * job. worker_ and closeRequested_ tie these together: a job that ends before the window is shown
 * sets closeRequested_, and Execute then returns at once without showing the window.
 */
#include "signsoft/jobs/progress_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "signsoft/jobs/error_report_form.h"
#include "signsoft/jobs/sign_error_list.h"
#include "signsoft/jobs/sign_job.h"

TProgressForm::TProgressForm(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    Label3 = new QLabel(this);
    Label2 = new QLabel(this);
    Label2->setWordWrap(true);
    Notebook1 = new QStackedWidget(this);

    InfoPage = new QWidget(Notebook1);
    InfoPage->setObjectName("Info");
    Label1 = new QLabel(InfoPage);
    Label1->setWordWrap(true);
    Label1->setStyleSheet("color: red;");
    bnDetail = new QPushButton("Detail...", InfoPage);
    auto* info = new QHBoxLayout(InfoPage);
    info->setContentsMargins(0, 0, 0, 0);
    info->addWidget(Label1, 1);
    info->addWidget(bnDetail, 0, Qt::AlignTop);

    ProgressPage = new QWidget(Notebook1);
    ProgressPage->setObjectName("Progress");
    ProgressBar1 = new QProgressBar(ProgressPage);
    ProgressBar1->setRange(0, 100);
    auto* progress = new QVBoxLayout(ProgressPage);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->addWidget(ProgressBar1);

    Notebook1->addWidget(InfoPage);
    Notebook1->addWidget(ProgressPage);

    Button1 = new QPushButton("Cancel", this);
    // The button goes through reject, like the close box. So one path covers both: it cancels
    // while a job is attached and closes with OK after the job has ended.
    connect(Button1, &QPushButton::clicked, this, [this] { reject(); });
    connect(bnDetail, &QPushButton::clicked, this, [this] { ShowErrorReport(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addWidget(Label2);
    layout->addWidget(Notebook1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    setMinimumWidth(360);
    ResetLook();
}

void TProgressForm::ResetLook() {
    setWindowTitle("Progress");
    Label1->clear();
    Label2->setText("Connecting...");
    Label3->clear();
    Notebook1->setCurrentWidget(InfoPage);
    Button1->setText("Cancel");
    bnDetail->hide();
    ProgressBar1->setValue(0);
}

bool TProgressForm::Execute() {
    ResetLook();
    // DetachJob set this while the window was hidden. It is cleared here so that the next Execute
    // shows the window again.
    if (closeRequested_) {
        // The job ended before the window came up.
        closeRequested_ = false;
        return true;
    }
    return exec() == QDialog::Accepted;
}

void TProgressForm::ShowJob(const TJobDisplay& d) {
    const QString status = QString::fromStdString(d.StatusText);
    Label3->setText(QString::fromStdString(d.SignLine));
    switch (d.State) {
    case 1: {
        Label2->setText(status);
        Notebook1->setCurrentWidget(ProgressPage);
        // A Total of zero becomes 100 so the division cannot be by zero. For example, Position 300
        // of Total 1200 gives 25. The clamp keeps an overrun or a negative position within 0..100.
        const int64_t total = d.Total == 0 ? 100 : d.Total;
        ProgressBar1->setValue(static_cast<int>(std::clamp<int64_t>(d.Position * 100 / total, 0, 100)));
        Button1->setText("Cancel");
        break;
    }
    case 2:
        // The job ended: what it was doing last is over (a failure's text names its file).
        Label2->clear();
        Notebook1->setCurrentWidget(InfoPage);
        Button1->setText("Close");
        // Detail... and the "Fail with signs: " prefix appear only when the program-wide error
        // list holds lines.
        if (!SignErrorList.Empty()) {
            bnDetail->show();
            Label1->setText("Fail with signs: " + status);
        } else {
            Label1->setText(status);
        }
        break;
    default:  // 0 connecting, 3 modem dialogue
        setWindowTitle("Progress");
        Label2->setText(d.State == 0 ? QString("Connecting...") : status);
        Label1->clear();
        Notebook1->setCurrentWidget(InfoPage);
        Button1->setText("Cancel");
        break;
    }
}

void TProgressForm::DetachJob(TSignJob& job, bool close) {
    // A job the user cancelled was let go already: it no longer closes the window.
    if (worker_ != &job) return;
    // Cleared first, so that a later Cancel/Close click closes with Accepted instead of cancelling
    // a job that has already ended.
    worker_ = nullptr;
    if (!close) return;
    // While the window is not yet up, the close is remembered, and Execute returns true without
    // showing it.
    if (isVisible())
        done(QDialog::Accepted);
    else
        closeRequested_ = true;
}

void TProgressForm::reject() {
    if (worker_) {
        // worker_ is cleared before Cancel. A DetachJob the cancelled job makes later then finds
        // no match and does not close the window.
        TSignJob* job = worker_;
        worker_ = nullptr;
        job->Cancel();
        done(QDialog::Rejected);
        return;
    }
    // With no job attached the job has ended, so Close yields Accepted and Execute returns true.
    done(QDialog::Accepted);
}

void TProgressForm::ShowErrorReport() {
    TErrorReportForm report(this);
    report.Execute();
}
