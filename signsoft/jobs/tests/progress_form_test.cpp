#include "signsoft/jobs/progress_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
#include <QtTest/QTest>
#include <set>

#include "job_test_support.h"
#include "signsoft/jobs/comm_thread.h"
#include "signsoft/jobs/error_report_form.h"
#include "signsoft/jobs/install_thread.h"
#include "platform/io/tcp_socket.h"
#include "signsoft/jobs/send_document.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/text/qv_edit_model.h"
#include "signsoft/text/qvt_file.h"

using jobtest::JobEnvironment;
using jobtest::SignPeer;

namespace {

// Runs check every few milliseconds on the user-interface thread while a modal window runs,
// until it returns true.
void WhileModal(std::function<bool()> check) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        if (check()) timer->deleteLater();
    });
    timer->start();
}

QString Text(const QLabel* label) { return label->text(); }

}  // namespace

TEST(TProgressForm, DisplayFollowsTheJobsState) {
    JobEnvironment env;
    struct Case {
        TJobDisplay display;
        bool failures;
        const char* label1;
        const char* label2;
        const char* page;
        const char* button;
        int bar;
        bool detail;
    };
    const Case cases[] = {
        {{0, "ignored", 0, 0, "Sign #1, , "}, false, "", "Connecting...", "Info", "Cancel", 0, false},
        {{1, "sending file 0001.emb...", 50, 200, "Sign #1, , "}, false, "", "sending file 0001.emb...", "Progress",
         "Cancel", 25, false},
        {{1, "no total", 40, 0, ""}, false, "", "no total", "Progress", "Cancel", 40, false},
        {{1, "past the end", 104, 100, ""}, false, "", "past the end", "Progress", "Cancel", 100, false},
        {{3, "Dialing...", 0, 0, "Sign #4, Far, Road"}, false, "", "Dialing...", "Info", "Cancel", 0, false},
        {{2, "Communication timeout.", 0, 0, ""}, false, "Communication timeout.", "", "Info", "Close", 0, false},
        {{2, "3,7,", 0, 0, ""}, true, "Fail with signs: 3,7,", "", "Info", "Close", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.StatusText);
        TProgressForm form;
        SignErrorList.Clear();
        if (c.failures) SignErrorList.Add("Sign#3:x");
        form.ShowJob(c.display);
        EXPECT_EQ(Text(form.Label3), QString::fromStdString(c.display.SignLine));
        if (c.display.State == 2) {
            EXPECT_EQ(Text(form.Label1), c.label1);
        } else {
            EXPECT_EQ(Text(form.Label2), c.label2);
            EXPECT_EQ(Text(form.Label1), "");
        }
        EXPECT_EQ(form.Notebook1->currentWidget()->objectName(), c.page);
        EXPECT_EQ(form.Button1->text(), c.button);
        if (c.display.State == 1) {
            EXPECT_EQ(form.ProgressBar1->value(), c.bar);
        }
        EXPECT_EQ(form.bnDetail->isVisibleTo(&form), c.detail);
    }
}

TEST(TProgressForm, AJobWithoutFailuresClosesTheWindowByItself) {
    JobEnvironment env;
    testsupport::UseProtocolVersion(3);
    SignPeer peer(SignPeer::Serial, 3);
    peer.UseAsSettings(env);
    TAddressBook book;
    TInstallThread job;
    job.Book = &book;
    job.JobType = TInstallThread::jtTemperatureOffset;
    job.SleepHook = jobtest::FastSleep;
    TProgressForm form;
    form.SetWorker(&job);
    job.SetWindow(&form);
    ASSERT_TRUE(job.Start());
    EXPECT_TRUE(form.Execute());
    EXPECT_EQ(form.Worker(), nullptr);
    EXPECT_TRUE(job.WaitFor(std::chrono::seconds(5)));
    EXPECT_EQ(peer.server.Configuration(), "temperatureoffset=50\r\n\r\n");
}

TEST(TProgressForm, FailedSignsStayWithCloseAndDetail) {
    JobEnvironment env;
    testsupport::UseProtocolVersion(3);
    SignPeer first(SignPeer::Serial, 3, 1);
    SignPeer third(SignPeer::Serial, 3, 3);
    TAddressBook book;
    book.AddRow(first.Entry("G"));
    TCommSign dead = first.Entry("G");
    dead.Address = "2";
    dead.Para1 = env.Path("no-such-port");
    book.AddRow(dead);
    book.AddRow(third.Entry("G"));
    env.UseTargetGroup("G");
    // A Quick Send of a document that was sent: every sign gets its session, nothing more.
    const std::string picture = env.Path("p.png");
    SavePngFile(picture, platform::Bitmap(4, 4, 24));
    TImageSendDocument document(picture);
    document.MarkSent();
    TCommThread job;
    job.Book = &book;
    job.JobType = TCommThread::jtQuickSend;
    job.Document = &document;
    job.SleepHook = jobtest::FastSleep;
    TProgressForm form;
    form.SetWorker(&job);
    job.SetWindow(&form);

    QString result, report;
    bool detailShown = false;
    WhileModal([&] {
        if (!job.Finished()) return false;
        QApplication::processEvents();
        result = form.Label1->text();
        detailShown = form.bnDetail->isVisible();
        // Detail... opens the error report; read it and close it.
        WhileModal([&] {
            auto* reportForm = dynamic_cast<TErrorReportForm*>(QApplication::activeModalWidget());
            if (!reportForm) return false;
            report = reportForm->Memo1->toPlainText();
            QTest::mouseClick(reportForm->Button1, Qt::LeftButton);
            return true;
        });
        QTest::mouseClick(form.bnDetail, Qt::LeftButton);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        return true;
    });
    ASSERT_TRUE(job.Start());
    // Closed after the job let go: that is OK, not a cancel.
    EXPECT_TRUE(form.Execute());
    EXPECT_EQ(result, "Fail with signs: 2,");
    EXPECT_TRUE(detailShown);
    EXPECT_EQ(form.Button1->text(), "Close");
    EXPECT_EQ(report, "Sign#2:Can not open. " + QString::fromStdString(env.Path("no-such-port")) + " does not exists.");
    EXPECT_EQ(jobtest::LastPayload(first.Delivered()), "y");
    EXPECT_EQ(jobtest::LastPayload(third.Delivered()), "y");
}

TEST(TProgressForm, CancelDuringATransferEndsTheJobWithUserBreak) {
    JobEnvironment env;
    testsupport::UseProtocolVersion(1);
    SignPeer peer(SignPeer::Serial, 1);
    peer.UseAsSettings(env);
    // Files long enough that the transfer is still running when Cancel comes.
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(env.Path("f" + std::to_string(i) + ".bin"));
        platform::WriteFileAtomically(files.back(), jobtest::Bytes(60000, static_cast<uint8_t>(i)));
    }
    TAddressBook book;
    auto job = std::make_unique<TInstallThread>();
    job->Book = &book;
    job->JobType = TInstallThread::jtSendFiles;
    job->FileNames = files;
    job->SleepHook = jobtest::FastSleep;
    TProgressForm form;
    form.SetWorker(job.get());
    job->SetWindow(&form);
    WhileModal([&] {
        if (!form.Label2->text().startsWith("sending file")) return false;
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        return true;
    });
    ASSERT_TRUE(job->Start());
    EXPECT_FALSE(form.Execute());
    EXPECT_EQ(form.Worker(), nullptr);
    // Freeing the job waits for its worker, serving its calls meanwhile.
    const auto start = std::chrono::steady_clock::now();
    job.reset();
    EXPECT_LT(testsupport::MsSince(start), 20000);
    EXPECT_FALSE(peer.server.HasFile("f3.bin"));
    EXPECT_FALSE(ActiveCommunication.Held());
}

namespace {

// The program's progress window, with a hook run after each display update of a job (the
// job waits meanwhile).
class THookedProgressForm : public TProgressForm {
public:
    void ShowJob(const TJobDisplay& display) override {
        TProgressForm::ShowJob(display);
        if (hook) hook(display);
    }
    std::function<void(const TJobDisplay&)> hook;
};

// A message of four pages.
std::string WriteFourPages(const std::string& path) {
    TQVEditModel model;
    model.Fonts.Items(0).FaceName = "DejaVu Sans";
    model.Fonts.Items(0).Size = 9;
    model.PageProperties.Width = 48;
    model.PageProperties.Height = 16;
    for (char16_t page : std::u16string(u"ABCD")) {
        if (page != u'A') model.Buffer().Store(qvcell::kPageBreak);
        model.Buffer().Store(page);
    }
    qvt::SaveToFile(model, path);
    return path;
}

}  // namespace

// The user cancels a send and sends again at once: the next job starts (its start empties
// the error report and resets the transfer) before the cancelled one reaches its next link
// operation. The cancelled job still ends there with "User break.": the sign gets nothing
// more of it (no file, no closing frame), and its failure is not the next job's.
TEST(TProgressForm, ACancelEndsItsJobWhateverJobStartsNext) {
    JobEnvironment env;
    testsupport::UseProtocolVersion(3);
    SignPeer peer(SignPeer::Serial, 3);
    peer.UseAsSettings(env);
    TAddressBook book;
    TTextSendDocument document(WriteFourPages(env.Path("four.qvt")));
    TCommThread cancelled, next;
    for (TCommThread* job : {&cancelled, &next}) {
        job->Book = &book;
        job->JobType = TCommThread::jtSend;
        job->Document = &document;
        job->SleepHook = jobtest::FastSleep;
    }
    THookedProgressForm form;
    size_t framesAtCancel = 0;
    QString nextFailure;
    form.hook = [&](const TJobDisplay& d) {
        if (form.Worker() == &cancelled && d.StatusText == "sending file 0001.emb...") {
            peer.Sign()->WaitForLineRead(5000);
            framesAtCancel = peer.Sign()->FramesSeen().size();
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            EXPECT_TRUE(cancelled.Terminated());
            // The next send starts, and gets past its start, while the cancelled job still
            // waits here.
            SignErrorList.Add("before the next job");
            form.SetWorker(&next);
            next.SetWindow(&form);
            ASSERT_TRUE(next.Start());
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!SignErrorList.Empty() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
            EXPECT_TRUE(SignErrorList.Empty());
        }
        if (form.Worker() == &next && d.State == 2) {
            nextFailure = form.Label1->text();
            form.SetWorker(nullptr);
            form.reject();
        }
    };
    form.SetWorker(&cancelled);
    cancelled.SetWindow(&form);
    ASSERT_TRUE(cancelled.Start());
    EXPECT_FALSE(form.Execute());
    // The next job's window: it closes by itself when that job ended well.
    EXPECT_TRUE(form.Execute());
    ASSERT_TRUE(cancelled.WaitFor(std::chrono::seconds(10)));
    ASSERT_TRUE(next.WaitFor(std::chrono::seconds(30)));
    peer.WaitForTheLine();

    EXPECT_EQ(cancelled.FailedSigns, std::vector<std::string>{"1"});
    EXPECT_TRUE(next.FailedSigns.empty());
    EXPECT_EQ(nextFailure, "");
    EXPECT_TRUE(SignErrorList.Empty()) << SignErrorList.Lines()[0];
    // On the wire: after the cancel, the cancelled job sent nothing but frames flagged with the
    // break, until the next job opened the link with its reset; then that job's whole send
    // with the one closing frame.
    const std::vector<testsupport::SignFrame> frames = peer.Sign()->FramesSeen();
    ASSERT_GT(framesAtCancel, 0u);
    size_t nextStart = framesAtCancel;
    while (nextStart < frames.size() && frames[nextStart].payload != jobtest::Bytes{0xFF}) {
        EXPECT_NE(frames[nextStart].flags & 0x01, 0) << "frame " << nextStart;
        ++nextStart;
    }
    ASSERT_LT(nextStart, frames.size());
    // The closing frame goes out five times, each with the same transaction id.
    std::set<uint32_t> closings;
    for (size_t i = framesAtCancel; i < frames.size(); ++i)
        if (frames[i].payload == jobtest::Bytes{'z'} || frames[i].payload == jobtest::Bytes{'y'})
            closings.insert(frames[i].transactionId);
    EXPECT_EQ(closings.size(), 1u);
    EXPECT_EQ(frames.back().payload, jobtest::Bytes{'z'});
    for (const char* name : {"0000.emb", "0001.emb", "0002.emb", "0003.emb", "autorun.rdf"})
        EXPECT_TRUE(peer.server.HasFile(name)) << name;
    EXPECT_TRUE(document.Sent());
}

TEST(TErrorReportForm, ListsEveryFailedSign) {
    JobEnvironment env;
    SignErrorList.Add("Sign#3:Communication timeout.");
    SignErrorList.Add("Sign#7:User break.");
    TErrorReportForm report;
    QString shown;
    WhileModal([&] {
        if (!report.isVisible()) return false;
        shown = report.Memo1->toPlainText();
        QTest::mouseClick(report.Button1, Qt::LeftButton);
        return true;
    });
    report.Execute();
    EXPECT_EQ(shown, "Sign#3:Communication timeout.\nSign#7:User break.");
    EXPECT_EQ(report.windowTitle(), "Errors Report");
    EXPECT_TRUE(report.Memo1->isReadOnly());
}

TEST(TProgressForm, OnlyTheAttachedJobClosesTheWindow) {
    JobEnvironment env;
    TAddressBook book;
    TInstallThread cancelled, other;
    TProgressForm form;
    form.SetWorker(&cancelled);
    form.reject();  // the user's Cancel lets the job go
    EXPECT_EQ(form.Worker(), nullptr);
    EXPECT_TRUE(cancelled.Terminated());
    // Its late "ended well" must not close the window for the next job.
    form.DetachJob(cancelled, true);
    form.SetWorker(&other);
    WhileModal([&] {
        if (!form.isVisible()) return false;
        form.DetachJob(other, true);
        return true;
    });
    EXPECT_TRUE(form.Execute());
    EXPECT_EQ(form.Worker(), nullptr);
}

// A job that ended with a failure: the window says what failed and for which sign, and
// nothing of what the job was doing before.
TEST(TProgressForm, AFailureLeavesNoStaleStatusAndNamesTheSignPlainly) {
    struct Case {
        const char* what;
        int version;
        int jobType;
        std::string failure;  // empty: filled by the case
    };
    const Case cases[] = {
        {"refused at once", 3, TInstallThread::jtTemperatureOffset, ""},
        {"silent sign", 2, TInstallThread::jtTemperatureOffset, "Communication timeout."},
        {"file refused while sending", 3, TInstallThread::jtSendFiles, "Fail to write file. (\"a.txt\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobEnvironment env;
        testsupport::UseProtocolVersion(c.version);
        SignPeer peer(SignPeer::Serial, c.version);
        peer.UseAsSettings(env);
        std::string failure = c.failure;
        if (failure.empty()) {
            // Nothing listens on the port of the communication settings.
            platform::TcpListener closed;
            const uint16_t port = closed.Listen("127.0.0.1", 0);
            env.UseTcpSettings(port);
            failure = "Connect to 127.0.0.1:" + std::to_string(port) + " failed: Connection refused";
        }
        if (c.version == 2) {
            DefaultTimeout = 100;
            peer.Sign()->SetSilent(true);
        }
        TAddressBook book;
        TInstallThread job;
        job.Book = &book;
        job.JobType = c.jobType;
        if (c.jobType == TInstallThread::jtSendFiles) {
            job.FileNames = {env.Path("a.txt")};
            platform::WriteFileAtomically(job.FileNames[0], jobtest::Bytes(1500, 7));
            peer.server.RefusePackets('H', 1);
        }
        job.SleepHook = jobtest::FastSleep;
        TProgressForm form;
        form.SetWorker(&job);
        job.SetWindow(&form);
        QString label1, label2, label3, button;
        WhileModal([&] {
            if (!job.Finished()) return false;
            QApplication::processEvents();
            label1 = form.Label1->text();
            label2 = form.Label2->text();
            label3 = form.Label3->text();
            button = form.Button1->text();
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            return true;
        });
        ASSERT_TRUE(job.Start());
        EXPECT_TRUE(form.Execute());
        EXPECT_EQ(label1.toStdString(), failure);
        EXPECT_EQ(label2, "") << "no \"Connecting...\" or \"sending file\" after the end";
        EXPECT_EQ(label3, "Sign #1");
        EXPECT_EQ(button, "Close");
    }
}

TEST(TErrorReportForm, EveryLineShowsFromItsFirstCharacter) {
    JobEnvironment env;
    // Lines a little wider than the report, as names and messages make them.
    for (int address : {2, 3, 4})
        SignErrorList.Add("Sign#" + std::to_string(address) + ":Connect to 192.168.100.200:5005 failed: " +
                          "Connection refused (the sign's box is switched off)");
    TErrorReportForm report;
    QRect first;
    QRect view;
    WhileModal([&] {
        if (!report.isVisible()) return false;
        QApplication::processEvents();
        // Where the memo draws the first character of the first line.
        first = report.Memo1->cursorRect(QTextCursor(report.Memo1->document()));
        view = report.Memo1->viewport()->rect();
        QTest::mouseClick(report.Button1, Qt::LeftButton);
        return true;
    });
    report.Execute();
    EXPECT_TRUE(view.contains(first.topLeft())) << first.x() << "," << first.y();
}
