// Help through the help viewer, with the stand-in viewer of the tests.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/ui/instance_channel.h"
#include "signsoft/editors/image_form.h"
#include "signsoft/editors/image_prop_dlg.h"
#include "signsoft/shell/document_windows.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/tests/shell_test_support.h"

using namespace shelltest;

namespace {

class THelpViewerLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registered message number is kept in QVWinCommMsg, which the test later posts to the
        // main window.
        QVWinCommMsg = platform::RegisterWindowMessage("QVWinCommMsg");
        std::filesystem::create_directories(env_.Root() + "help");
        // The viewer program is linked as help/kvthelp, and HelpPath below points at that folder.
        std::filesystem::create_symlink(KVTHELP_PROGRAM, env_.Root() + "help/kvthelp");
        env_.WriteConfigIni("[QVOSInstaller]\nHelpPath=" + env_.Root() + "help/\n");
        // KVTHELP_LOG names the file in which the viewer logs what it receives; the tests read
        // back that log.
        env_.Set("KVTHELP_LOG", log_ = env_.Root() + "help.log");
        // The channel is opened before the form and targeted at the form's handle once the form
        // exists.
        channel_ = std::make_unique<platform::InstanceChannel>("kvtsoft");
        TShellServices services;
        services.ImageForm = MakeImageDocument;
        form_ = std::make_unique<TMainForm>(services);
        // The image form factory is set so the tests can open image documents.
        channel_->SetTarget(form_->Handle());
    }
    void TearDown() override {
        // The form is destroyed before the channel that targets it.
        form_.reset();
        channel_.reset();
    }

    // Re-reads the whole log on each call; a log that does not exist yet gives no lines.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Matches whole lines only.
    bool Logged(const std::string& line) const {
        const auto lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    ShellEnvironment env_;
    std::string log_;
    std::unique_ptr<platform::InstanceChannel> channel_;
    std::unique_ptr<TMainForm> form_;
};

// Runs open, which shows a modal dialog, and meanwhile hands the dialog to act once it is
// up (act closes it).
void WithModalDialog(const std::function<void()>& open, const std::function<void(QDialog&)>& act) {
    // The timer is started before open because open does not return while the modal dialog is up;
    // the timer then fires inside that dialog's event loop every 10 ms until a modal dialog is
    // active.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stopped and released before act runs, so the dialog that act closes is handled only
        // once.
        poll->stop();
        poll->deleteLater();
        act(*dialog);
    });
    poll->start(10);
    open();
}

}  // namespace

TEST_F(THelpViewerLinkTest, HelpStartsTheViewerOnceThenSendsItTheContext) {
    const std::string main = std::to_string(form_->Handle());
    // True means the viewer was started; attachment arrives later, so the test pumps for up to 15
    // s.
    EXPECT_TRUE(form_->ShowHelp(1000));
    ASSERT_TRUE(PumpUntil([&] { return form_->HelpViewer().Viewer() != THelpViewerLink::kNone; }, 15000));
    const std::string viewer = std::to_string(form_->HelpViewer().Viewer());

    // The help hook posts the registered message; the attached viewer gets "help=%d".
    platform::PostMessage(form_->Handle(), QVWinCommMsg, 1003, TMainForm::kHelpRequest);
    ASSERT_TRUE(PumpUntil([&] { return Logged("help=1003 from " + main); }));

    form_->show();
    form_->close();
    ASSERT_TRUE(PumpUntil([&] { return Logged("WM_CLOSE"); }));
    // Closing the main window sends WM_CLOSE to the viewer and clears the link.
    EXPECT_EQ(form_->HelpViewer().Viewer(), THelpViewerLink::kNone);
    // The log holds a single "start" line, so the second request reached the running viewer
    // instead of starting another one.
    EXPECT_EQ(Log(), (std::vector<std::string>{"start attach=" + main + " help=1000", "attached " + viewer,
                                               "help=1000 shown", "help=1003 from " + main, "WM_CLOSE"}));
}

TEST_F(THelpViewerLinkTest, AViewerThatWentAwayIsStartedAgain) {
    // Handle 99 has no listener, so the request to it fails and a new viewer is started instead.
    form_->HelpViewer().Attach(99);  // nobody listens on the viewer's channel
    EXPECT_TRUE(form_->ShowHelp(100));
    ASSERT_TRUE(PumpUntil([&] { return form_->HelpViewer().Viewer() != THelpViewerLink::kNone &&
                                       form_->HelpViewer().Viewer() != 99; }, 15000));
    EXPECT_TRUE(Logged("start attach=" + std::to_string(form_->Handle()) + " help=100"));
    form_->HelpViewer().CloseViewer();
    ASSERT_TRUE(PumpUntil([&] { return Logged("WM_CLOSE"); }));
}

TEST_F(THelpViewerLinkTest, AMissingViewerIsReported) {
    env_.WriteConfigIni("[QVOSInstaller]\nHelpPath=" + env_.Root() + "nowhere/\n");
    platform::DialogScript script;
    // A missing program makes ShowHelp return false and show one message naming the full program
    // path.
    EXPECT_FALSE(form_->ShowHelp(100));
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "The help viewer " + env_.Root() + "nowhere/kvthelp can not be started.");
}

TEST_F(THelpViewerLinkTest, TheViewerIsSoughtBesideTheProgramByDefault) {
    // With no HelpPath set, the program is looked for in the install folder.
    env_.WriteConfigIni("");
    THelpViewerLink link(form_->Handle());
    platform::DialogScript script;
    link.ShowHelp(100);
    EXPECT_EQ(link.LastProgram(), env_.Install() + "kvthelp");
}

TEST_F(THelpViewerLinkTest, F1InTheImageDialogsAsksForTheirHelpContexts) {
    const std::string main = std::to_string(form_->Handle());
    form_->show();
    TDocumentForm* document = form_->NewDocument(TDocumentForm::dkImage, "Untitled.gif", true);
    ASSERT_NE(document, nullptr);
    auto* image = dynamic_cast<TImageForm*>(document->FormWidget());
    ASSERT_NE(image, nullptr);
    const auto pressF1 = [](QWidget* in, QDialog& dialog) {
        QTest::keyClick(in, Qt::Key_F1);
        dialog.reject();
    };

    // Resize: the first request starts the viewer with the dialog's context.
    std::string title;
    // ImageProperties(0) opens Resize Image; its F1 starts the viewer with context 400, as the log
    // shows.
    WithModalDialog([&] { image->ImageProperties(0); },
                    [&](QDialog& dialog) {
                        title = dialog.windowTitle().toStdString();
                        pressF1(&dialog, dialog);
                    });
    EXPECT_EQ(title, "Resize Image");
    ASSERT_TRUE(PumpUntil([&] { return form_->HelpViewer().Viewer() != THelpViewerLink::kNone; }, 15000));
    const std::string viewer = std::to_string(form_->HelpViewer().Viewer());

    // Stretch and Distort, from one of its controls; then the animation preview, which has
    // no context of its own, and a pane of the main window that has one.
    WithModalDialog([&] { image->ImageProperties(1); },
                    [&](QDialog& dialog) {
                        title = dialog.windowTitle().toStdString();
                        // F1 is pressed from a control, and the request carries 401, the context
                        // of Stretch and Distort.
                        pressF1(static_cast<TImagePropDlg&>(dialog).edWidth, dialog);
                    });
    EXPECT_EQ(title, "Stretch and Distort");
    ASSERT_TRUE(PumpUntil([&] { return Logged("help=401 from " + main); }));
    // The preview has no context of its own and the request carries 100.
    WithModalDialog([&] { image->PerformAnimCommand(acPreview); }, [&](QDialog& dialog) { pressF1(&dialog, dialog); });
    ASSERT_TRUE(PumpUntil([&] { return Logged("help=100 from " + main); }));
    QWidget* pane = nullptr;
    // Finds the main window pane whose helpContext property is 3; if several match, the last one
    // wins.
    for (QWidget* w : form_->findChildren<QWidget*>())
        if (w->property("helpContext").toInt() == 3) pane = w;
    ASSERT_NE(pane, nullptr);
    QTest::keyClick(pane, Qt::Key_F1);
    ASSERT_TRUE(PumpUntil([&] { return Logged("help=3 from " + main); }));

    // Only the first request starts the viewer, and every later one arrives over the link from the
    // main window.
    EXPECT_EQ(Log(), (std::vector<std::string>{"start attach=" + main + " help=400", "attached " + viewer,
                                               "help=400 shown", "help=401 from " + main, "help=100 from " + main,
                                               "help=3 from " + main}));
    form_->HelpViewer().CloseViewer();
    ASSERT_TRUE(PumpUntil([&] { return Logged("WM_CLOSE"); }));
}
