// Help through the help viewer, with the stand-in viewer of the tests.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/instance_channel.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/tests/shell_test_support.h"

using namespace shelltest;

namespace {

class THelpViewerLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        QVWinCommMsg = platform::RegisterWindowMessage("QVWinCommMsg");
        std::filesystem::create_directories(env_.Root() + "help");
        std::filesystem::create_symlink(KVTHELP_PROGRAM, env_.Root() + "help/kvthelp");
        env_.WriteConfigIni("[QVOSInstaller]\nHelpPath=" + env_.Root() + "help/\n");
        env_.Set("KVTHELP_LOG", log_ = env_.Root() + "help.log");
        channel_ = std::make_unique<platform::InstanceChannel>("kvtsoft");
        form_ = std::make_unique<TMainForm>();
        channel_->SetTarget(form_->Handle());
    }
    void TearDown() override {
        form_.reset();
        channel_.reset();
    }

    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool Logged(const std::string& line) const {
        const auto lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    ShellEnvironment env_;
    std::string log_;
    std::unique_ptr<platform::InstanceChannel> channel_;
    std::unique_ptr<TMainForm> form_;
};

}  // namespace

TEST_F(THelpViewerLinkTest, HelpStartsTheViewerOnceThenSendsItTheContext) {
    const std::string main = std::to_string(form_->Handle());
    EXPECT_TRUE(form_->ShowHelp(1000));
    ASSERT_TRUE(PumpUntil([&] { return form_->HelpViewer().Viewer() != THelpViewerLink::kNone; }, 15000));
    const std::string viewer = std::to_string(form_->HelpViewer().Viewer());

    // The help hook posts the registered message; the attached viewer gets "help=%d".
    platform::PostMessage(form_->Handle(), QVWinCommMsg, 1003, TMainForm::kHelpRequest);
    ASSERT_TRUE(PumpUntil([&] { return Logged("help=1003 from " + main); }));

    form_->show();
    form_->close();
    ASSERT_TRUE(PumpUntil([&] { return Logged("WM_CLOSE"); }));
    EXPECT_EQ(form_->HelpViewer().Viewer(), THelpViewerLink::kNone);
    EXPECT_EQ(Log(), (std::vector<std::string>{"start attach=" + main + " help=1000", "attached " + viewer,
                                               "help=1000 shown", "help=1003 from " + main, "WM_CLOSE"}));
}

TEST_F(THelpViewerLinkTest, AViewerThatWentAwayIsStartedAgain) {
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
    EXPECT_FALSE(form_->ShowHelp(100));
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "The help viewer " + env_.Root() + "nowhere/kvthelp can not be started.");
}

TEST_F(THelpViewerLinkTest, TheViewerIsSoughtBesideTheProgramByDefault) {
    env_.WriteConfigIni("");
    THelpViewerLink link(form_->Handle());
    platform::DialogScript script;
    link.ShowHelp(100);
    EXPECT_EQ(link.LastProgram(), env_.Install() + "kvthelp");
}
