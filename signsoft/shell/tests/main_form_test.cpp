// The main window: commands, documents, recent files, menus, jobs and closing.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <filesystem>

#include "platform/core/profile_ini.h"
#include "platform/core/registry.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"
#include "platform/core/tests/locking_process.h"

#include "signsoft/shell/about_dlg.h"
#include "signsoft/shell/broadcast_inhibit_dlg.h"
#include "signsoft/shell/install_win_fonts_dlg.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/new_file_dlg.h"
#include "signsoft/shell/recent_files.h"
#include "signsoft/shell/set_baud_dlg.h"
#include "signsoft/shell/default_sign_dlg.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "signsoft/shell/tool_panes.h"

using namespace shelltest;
using platform::LRESULT;

namespace {

// Each test gets a fresh main window built from recording services, so the documents, send jobs,
// maintenance jobs and dialogs the window asks for are captured in services_ and can be inspected.
// TearDown destroys the window while services_ and env_ still exist, which matters because
// destroying the window writes settings back.
class TMainFormTest : public ::testing::Test {
protected:
    void SetUp() override { form_ = std::make_unique<TMainForm>(services_.Make()); }
    void TearDown() override { form_.reset(); }

    // Sends text the way another program would, as WM_COPYDATA with the byte count and no
    // terminator, and returns the window's answer. An empty string goes as a null pointer with
    // size zero.
    LRESULT Command(const std::string& text) {
        platform::COPYDATASTRUCT data;
        data.cbData = static_cast<uint32_t>(text.size());
        data.lpData = text.empty() ? nullptr : text.data();
        return platform::SendMessage(form_->Handle(), platform::WM_COPYDATA, 0, reinterpret_cast<platform::LPARAM>(&data));
    }
    // Creates an empty file under the environment's root and returns its full path, so OpenFile
    // finds a real file whose extension decides the kind.
    std::string MakeFile(const std::string& name) {
        const std::string path = env_.Root() + name;
        env_.WriteFile(path, "");
        return path;
    }
    // The recording services append each document they create to documents, so the last element is
    // the one NewDocument just made.
    TTestDocument* Open(TDocumentForm::TKind kind, const std::string& name) {
        form_->NewDocument(kind, name);
        return services_.documents.back();
    }
    // RefreshFileMenu rebuilds the Open Recent submenu from the stored list, so the captions read
    // afterwards reflect every AddRecentFile call made so far.
    std::vector<std::string> RecentCaptions() {
        form_->RefreshFileMenu();
        std::vector<std::string> captions;
        for (QAction* action : form_->miOpenRecent->actions()) captions.push_back(action->text().toStdString());
        return captions;
    }

    ShellEnvironment env_;
    RecordingServices services_;
    std::unique_ptr<TMainForm> form_;
};

}  // namespace

// The command name is matched without regard to case or surrounding spaces, and every command
// shown here answers 1, recognised or not. For example, "ATTACH = 7" attaches viewer 7, while
// "attach=abc" and unattach both detach. "frobnicate=1" and the empty string leave viewer 7 and
// the one document as they were.
TEST_F(TMainFormTest, CommandsFromOtherProgramsAreNameEqualsValue) {
    const std::string file = MakeFile("a.qvt");
    EXPECT_EQ(Command(" Open = " + file + " "), 1);
    ASSERT_EQ(services_.documents.size(), 1u);
    EXPECT_EQ(services_.documents[0]->FileName(), file);

    EXPECT_EQ(Command("attach=42"), 1);
    EXPECT_EQ(form_->HelpViewer().Viewer(), 42u);
    Command("attach=abc");  // not a number: detached
    EXPECT_EQ(form_->HelpViewer().Viewer(), THelpViewerLink::kNone);
    Command("ATTACH = 7");
    EXPECT_EQ(form_->HelpViewer().Viewer(), 7u);
    Command(" unattach ");
    EXPECT_EQ(form_->HelpViewer().Viewer(), THelpViewerLink::kNone);
    // Attaching again lets the next two commands be seen to change nothing.
    Command("attach=7");
    EXPECT_EQ(Command("frobnicate=1"), 1);  // unknown: ignored
    EXPECT_EQ(Command(""), 1);              // empty: ignored
    EXPECT_EQ(form_->HelpViewer().Viewer(), 7u);
    EXPECT_EQ(services_.documents.size(), 1u);
}

// The message id is whatever the platform hands back for the name. kIdentify as lParam gets one
// fixed answer, and any other lParam gets a different one.
TEST_F(TMainFormTest, TheRegisteredMessageAnswersWhoItIs) {
    QVWinCommMsg = platform::RegisterWindowMessage("QVWinCommMsg");
    EXPECT_EQ(platform::SendMessage(form_->Handle(), QVWinCommMsg, 0, TMainForm::kIdentify), 0x0054564B);
    EXPECT_EQ(platform::SendMessage(form_->Handle(), QVWinCommMsg, 0, 12345), 0x4B4F);
}

// A missing path and a folder both give a File not found error that names the path. A file with an
// unknown extension gives a message without the path. None of the three creates a document. The
// script collects each message box so its caption and text can be checked.
TEST_F(TMainFormTest, OpenFileReportsMissingAndUnknownFiles) {
    platform::DialogScript script;
    form_->OpenFile(env_.Root() + "missing.qvt");
    form_->OpenFile(MakeFile("notes.txt"));
    // A folder is no file to open either.
    std::filesystem::create_directory(env_.Root() + "folder.qvt");
    form_->OpenFile(env_.Root() + "folder.qvt");
    ASSERT_EQ(script.MessageBoxes().size(), 3u);
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
    EXPECT_EQ(script.MessageBoxes()[0].text, "Cannot open \"" + env_.Root() + "missing.qvt\". File not found.");
    EXPECT_EQ(script.MessageBoxes()[1].text, "Unrecognized file type.");
    EXPECT_EQ(script.MessageBoxes()[2].text, "Cannot open \"" + env_.Root() + "folder.qvt\". File not found.");
    EXPECT_TRUE(services_.documents.empty());

    // Each extension opens its kind of window, which is told to load.
    for (const char* name : {"a.QVT", "b.rdf", "c.bmp", "d.gif", "e.png", "f.jpg"}) form_->OpenFile(MakeFile(name));
    // Extension matching ignores case, since a.QVT opens as text. .rdf opens a schedule, and each
    // of the four picture extensions opens an image window. Every window receives exactly one
    // WM_DOC_LOAD.
    ASSERT_EQ(services_.documents.size(), 6u);
    const TDocumentForm::TKind kinds[] = {TDocumentForm::dkText,  TDocumentForm::dkSchedule, TDocumentForm::dkImage,
                                          TDocumentForm::dkImage, TDocumentForm::dkImage,    TDocumentForm::dkImage};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(services_.documents[i]->DocumentKind(), kinds[i]);
        EXPECT_EQ(services_.documents[i]->Count(WM_DOC_LOAD), 1);
    }
}

// These services have no document factories, so the text kind has no window to create. OpenFile
// reports that in an error box, and the document list stays empty.
TEST_F(TMainFormTest, AKindWithoutItsWindowIsReportedNotOpened) {
    TShellServices services;
    TMainForm bare(services);
    platform::DialogScript script;
    bare.OpenFile(MakeFile("a.qvt"));
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
    EXPECT_NE(script.MessageBoxes()[0].text.find("Text documents can not be opened"), std::string::npos);
    EXPECT_TRUE(bare.Documents().empty());
}

// Adding a path already in the list, compared without regard to case, moves it to the top under
// its new spelling instead of adding a second entry. The list is stored as Count and File01,
// File02 and so on under FileList, newest first.
TEST_F(TMainFormTest, RecentFilesMoveToTheTopAndKeepTwenty) {
    for (int i = 1; i <= 3; ++i) form_->AddRecentFile("/p/f" + std::to_string(i) + ".qvt");
    form_->AddRecentFile("/P/F1.QVT");  // already listed, in another letter case
    EXPECT_EQ(ShellEnvironment::ReadRoot("Count", "\\FileList"), 3);
    EXPECT_EQ(ShellEnvironment::ReadRootString("File01", "\\FileList"), "/P/F1.QVT");
    EXPECT_EQ(ShellEnvironment::ReadRootString("File02", "\\FileList"), "/p/f3.qvt");
    EXPECT_EQ(ShellEnvironment::ReadRootString("File03", "\\FileList"), "/p/f2.qvt");

    // f4 to f21 bring the list to 21 distinct names, so it is cut to twenty. The oldest, f2, drops
    // off, leaving f21 to f4 at indexes 0 to 17, F1 at 18 and f3 last.
    for (int i = 4; i <= 21; ++i) form_->AddRecentFile("/p/f" + std::to_string(i) + ".qvt");
    EXPECT_EQ(ShellEnvironment::ReadRoot("Count", "\\FileList"), 20);
    std::vector<std::string> files;
    ASSERT_TRUE(ReadRecentFiles(files));
    ASSERT_EQ(files.size(), 20u);
    EXPECT_EQ(files.front(), "/p/f21.qvt");
    EXPECT_EQ(files[18], "/P/F1.QVT");
    EXPECT_EQ(files.back(), "/p/f3.qvt");
    EXPECT_EQ(std::count(files.begin(), files.end(), "/p/f2.qvt"), 0);  // the oldest went
}

// The first ten entries get the digits as accelerators; the later ones their number alone,
// never ":" or ";".
TEST_F(TMainFormTest, TheRecentMenuGivesAcceleratorsToTheFirstTenOnly) {
    // With nothing stored, the submenu is empty and disabled.
    EXPECT_TRUE(RecentCaptions().empty());
    EXPECT_FALSE(form_->miOpenRecent->isEnabled());
    // Adding m12 first and m1 last leaves m1 on top, so each caption's index is the file's number
    // minus one. Entries 0 to 9 get "&digit " before the path. From entry 10 on, the path gets
    // only the number and a space. RecentFilePath strips that prefix off again.
    for (int i = 12; i >= 1; --i) form_->AddRecentFile("/docs/m" + std::to_string(i) + ".qvt");
    const std::vector<std::string> captions = RecentCaptions();
    ASSERT_EQ(captions.size(), 12u);
    EXPECT_TRUE(form_->miOpenRecent->isEnabled());
    EXPECT_EQ(captions[0], "&0 /docs/m1.qvt");
    EXPECT_EQ(captions[9], "&9 /docs/m10.qvt");
    EXPECT_EQ(captions[10], "10 /docs/m11.qvt");
    EXPECT_EQ(captions[11], "11 /docs/m12.qvt");
    EXPECT_EQ(RecentFilePath(captions[10]), "/docs/m11.qvt");
}

// a is already open, so its recent entry activates the existing window rather than opening a
// second one. RecentCaptions is called first so the submenu's actions exist to be triggered.
TEST_F(TMainFormTest, ARecentFileAlreadyOpenComesToTheFrontInsteadOfOpeningTwice) {
    const std::string a = MakeFile("a.qvt");
    const std::string b = MakeFile("b.qvt");
    form_->OpenFile(a);
    form_->OpenFile(b);
    form_->AddRecentFile(a);
    RecentCaptions();
    form_->miOpenRecent->actions()[0]->trigger();
    EXPECT_EQ(services_.documents.size(), 2u);
    EXPECT_EQ(form_->ActiveDocument(), services_.documents[0]);
}

// Save All walks the documents in opening order and stops when a save answers 0. d1's save is sent
// but cancelled, so d2 is never asked and stays modified. d0's save went through and left it
// unmodified.
TEST_F(TMainFormTest, SaveAllStopsAtTheFirstSaveThatIsCancelled) {
    TTestDocument* docs[3];
    for (int i = 0; i < 3; ++i) {
        docs[i] = Open(TDocumentForm::dkText, "d" + std::to_string(i) + ".qvt");
        docs[i]->modified = true;
    }
    docs[1]->saveAnswer = 0;
    form_->miFileSaveAll->trigger();
    EXPECT_EQ(docs[0]->Count(WM_DOC_SAVE), 1);
    EXPECT_EQ(docs[1]->Count(WM_DOC_SAVE), 1);
    EXPECT_EQ(docs[2]->Count(WM_DOC_SAVE), 0);
    EXPECT_FALSE(docs[0]->modified);
    EXPECT_TRUE(docs[2]->modified);
}

// Save follows only the active document, Save All any modified document, and Print is offered here
// only for the text kind. With the image active and the text modified, Save is off but Save All is
// on.
TEST_F(TMainFormTest, TheFileMenuFollowsTheActiveDocument) {
    form_->RefreshFileMenu();
    EXPECT_FALSE(form_->miFileClose->isEnabled());
    EXPECT_FALSE(form_->miFileSave->isEnabled());
    EXPECT_FALSE(form_->miFileSaveAll->isEnabled());
    EXPECT_FALSE(form_->miFilePrint->isEnabled());

    TTestDocument* text = Open(TDocumentForm::dkText, "t.qvt");
    TTestDocument* image = Open(TDocumentForm::dkImage, "i.png");
    text->modified = true;
    form_->RefreshFileMenu();
    EXPECT_EQ(form_->ActiveDocument(), image);
    EXPECT_TRUE(form_->miFileClose->isEnabled());
    EXPECT_TRUE(form_->miFileSaveAs->isEnabled());
    EXPECT_FALSE(form_->miFileSave->isEnabled());  // the active one is unchanged
    EXPECT_TRUE(form_->miFileSaveAll->isEnabled());
    EXPECT_FALSE(form_->miFilePrint->isEnabled());

    form_->ActivateDocument(text);
    platform::PostMessage(form_->Handle(), WM_MAIN_REFRESHMENU);
    // The refresh was posted, not sent, so it takes effect only once Drain has run the queued
    // messages.
    Drain();
    EXPECT_TRUE(form_->miFileSave->isEnabled());
    EXPECT_TRUE(form_->miFilePrint->isEnabled());
    form_->miFilePrint->trigger();
    EXPECT_EQ(text->Count(WM_DOC_PRINT), 1);

    // Saving clears the text's modified flag and posts a refresh. After draining, no document is
    // modified and both Save items go grey.
    form_->miFileSave->trigger();
    EXPECT_EQ(text->Count(WM_DOC_SAVE), 1);
    Drain();  // the refresh it posts
    EXPECT_FALSE(form_->miFileSave->isEnabled());
    EXPECT_FALSE(form_->miFileSaveAll->isEnabled());
}

// Three notebooks switch pages by the kind of the active document. An image sets the second and
// third to Image. A text sets the first and third to Text and leaves the second as it was. A
// schedule sets the first two to Default and the third to Rdf.
TEST_F(TMainFormTest, ClosingADocumentGoesBackToTheDefaultTools) {
    Open(TDocumentForm::dkImage, "i.png");
    EXPECT_EQ(form_->Notebook1->ActivePage(), "Default");
    EXPECT_EQ(form_->Notebook2->ActivePage(), "Image");
    EXPECT_EQ(form_->Notebook3->ActivePage(), "Image");
    EXPECT_FALSE(form_->tbImageSubToolBar->isHidden());
    EXPECT_TRUE(form_->miCommSendAll->isEnabled());
    Open(TDocumentForm::dkText, "t.qvt");
    EXPECT_EQ(form_->Notebook1->ActivePage(), "Text");
    EXPECT_EQ(form_->Notebook2->ActivePage(), "Image");
    EXPECT_EQ(form_->Notebook3->ActivePage(), "Text");
    EXPECT_TRUE(form_->pnImageTools->isHidden());
    Open(TDocumentForm::dkSchedule, "s.rdf");
    EXPECT_EQ(form_->Notebook1->ActivePage(), "Default");
    EXPECT_EQ(form_->Notebook2->ActivePage(), "Default");
    EXPECT_EQ(form_->Notebook3->ActivePage(), "Rdf");

    // Closing every document brings the first two notebooks back to Default, greys Send All and
    // hides the image subtoolbar. The notebook pages are checked only after ChildClosed and a
    // drain have run.
    form_->CloseAllDocuments();
    form_->ChildClosed();
    Drain();
    EXPECT_TRUE(form_->Documents().empty());
    EXPECT_EQ(form_->Notebook1->ActivePage(), "Default");
    EXPECT_EQ(form_->Notebook2->ActivePage(), "Default");
    EXPECT_EQ(form_->Notebook3->ActivePage(), "Rdf");  // the status area keeps its page
    EXPECT_FALSE(form_->miCommSendAll->isEnabled());
    EXPECT_TRUE(form_->tbImageSubToolBar->isHidden());
}

// Send All hands the active document, the image, to one send job of type 1, after sending it
// WM_DOC_BEFORESEND. The other open document gets WM_DOC_RESETSENT, and the one being sent does
// not.
TEST_F(TMainFormTest, SendAsksTheActiveDocumentAndResetsTheOthers) {
    TTestDocument* first = Open(TDocumentForm::dkText, "a.qvt");
    TTestDocument* second = Open(TDocumentForm::dkImage, "b.png");
    form_->miCommSendAll->trigger();
    Drain();
    ASSERT_EQ(services_.sendJobs.size(), 1u);
    EXPECT_EQ(services_.sendJobs[0].first, 1);
    EXPECT_EQ(services_.sendJobs[0].second, second);
    EXPECT_EQ(second->Count(WM_DOC_BEFORESEND), 1);
    EXPECT_EQ(first->Count(WM_DOC_RESETSENT), 1);
    EXPECT_EQ(second->Count(WM_DOC_RESETSENT), 0);

    second->vetoSend = true;
    // When the active document vetoes, SendClick adds no job.
    form_->SendClick(0);
    EXPECT_EQ(services_.sendJobs.size(), 1u);  // the document said no
}

// With no document open, SendClick starts nothing. Adjust Time still queues a type 2 job with a
// null document once its dialog is accepted. A cancelled clock dialog adds no job.
TEST_F(TMainFormTest, AdjustTimeWorksWithoutADocumentAndSendDoesNothing) {
    form_->SendClick(1);
    EXPECT_TRUE(services_.sendJobs.empty());
    form_->miCommAdjustTime->trigger();
    ASSERT_EQ(services_.sendJobs.size(), 1u);
    EXPECT_EQ(services_.sendJobs[0].first, 2);
    EXPECT_EQ(services_.sendJobs[0].second, nullptr);
    services_.dialogAnswer = false;  // the clock dialog cancelled
    form_->miCommAdjustTime->trigger();
    EXPECT_EQ(services_.sendJobs.size(), 1u);
}

// A ComPort of jtag greys Power On, Restart and Clear Memory but leaves Power Off enabled. A
// serial port name enables them again, because RefreshCommMenu reads the setting anew each time.
TEST_F(TMainFormTest, AJtagLinkGreysThePowerOnRestartAndClear) {
    ShellEnvironment::WriteRootString("ComPort", "jtag");
    form_->RefreshCommMenu();
    EXPECT_FALSE(form_->miPowerOn->isEnabled());
    EXPECT_FALSE(form_->miRestart->isEnabled());
    EXPECT_FALSE(form_->miClearMemory->isEnabled());
    EXPECT_TRUE(form_->miPowerOff->isEnabled());
    ShellEnvironment::WriteRootString("ComPort", "COM2");
    form_->RefreshCommMenu();
    EXPECT_TRUE(form_->miPowerOn->isEnabled());
    EXPECT_TRUE(form_->miRestart->isEnabled());
    EXPECT_TRUE(form_->miClearMemory->isEnabled());
}

// RefreshCommMenu reads ProductTarget from config.ini each time, trimming spaces and ignoring
// case, and sets the global ProductLevel from it. A missing file means end user. At dealer and
// manufacturer level the baud rate and firmware items are shown, while the Telvix item stays
// hidden at dealer level.
TEST_F(TMainFormTest, TheProductLevelShowsTheDealerItems) {
    form_->RefreshCommMenu();  // no config.ini: end user
    EXPECT_FALSE(form_->miSignBaudrate->isVisible());
    EXPECT_FALSE(form_->miInstallOS->isVisible());
    EXPECT_FALSE(form_->miConfigTelvix->isVisible());
    EXPECT_EQ(ProductLevel, plEndUser);
    env_.WriteConfigIni("[Settings]\nProductTarget=  DEALER \n");
    form_->RefreshCommMenu();
    EXPECT_EQ(ProductLevel, plDealer);
    EXPECT_TRUE(form_->miSignBaudrate->isVisible());
    EXPECT_TRUE(form_->miInstallOS->isVisible());
    // The doubled ampersand is how a Qt action text shows one literal &.
    EXPECT_EQ(form_->miInstallOS->text().toStdString(), "Update Firmware && MCS Fonts");
    EXPECT_FALSE(form_->miConfigTelvix->isVisible());
    env_.WriteConfigIni("[Settings]\nProductTarget=Manufacturer\n");
    form_->RefreshCommMenu();
    EXPECT_EQ(ProductLevel, plManufacturer);
    EXPECT_TRUE(form_->miSignBaudrate->isVisible());
}

// With address 0 set, Sign Config shows the inhibit dialog, and closing it with OK creates neither
// the config dialog nor a job. Power Off is not blocked and queues its type 5 job. Install OS
// shows the same dialog with its own wording and adds no job either.
TEST_F(TMainFormTest, TheBroadcastAddressBlocksSignConfigButNotPowerOff) {
    ShellEnvironment::WriteRoot("SignAddress", 0);
    std::string warning;
    WhenShown<TBroadcastInhibitDlg>([&](TBroadcastInhibitDlg& d) {
        warning = d.labInfo->text().toStdString();
        d.OKButton->click();
    });
    form_->miSignConfig->trigger();
    EXPECT_EQ(warning,
              "You are trying to configure the sign, but you have setup the sign address to zero. Brodcasting is "
              "forbidden when configuring the sign.");
    EXPECT_TRUE(services_.dialogs.empty());
    EXPECT_TRUE(services_.maintenanceJobs.empty());

    form_->miPowerOff->trigger();
    ASSERT_EQ(services_.maintenanceJobs.size(), 1u);
    EXPECT_EQ(services_.maintenanceJobs[0].JobType, 5);

    WhenShown<TBroadcastInhibitDlg>([&](TBroadcastInhibitDlg& d) {
        warning = d.labInfo->text().toStdString();
        d.accept();
    });
    form_->InstallOSClick();
    EXPECT_NE(warning.find("install OS and fonts"), std::string::npos);
    EXPECT_NE(warning.find("installing OS and fonts"), std::string::npos);
    EXPECT_EQ(services_.maintenanceJobs.size(), 1u);
}

// With a nonzero address, each item leads through its dialog to one maintenance job: Sign Config
// type 0, Temperature Offset 14, Install OS 1 with BootLoader set, Power On 4, Restart 6 and Clear
// Memory 3. The recording services accept dialogs until dialogAnswer is set false, so Brightness
// then adds nothing.
TEST_F(TMainFormTest, SignDialogsLeadToTheirJobs) {
    ShellEnvironment::WriteRoot("SignAddress", 3);
    form_->miSignConfig->trigger();
    form_->miSignTemperatureOffset->trigger();
    form_->InstallOSClick();
    for (auto [item, type] : {std::pair{form_->miPowerOn, 4}, {form_->miRestart, 6}, {form_->miClearMemory, 3}})
        item->trigger();
    ASSERT_EQ(services_.maintenanceJobs.size(), 6u);
    EXPECT_EQ(services_.maintenanceJobs[0].JobType, 0);
    EXPECT_EQ(services_.maintenanceJobs[1].JobType, 14);
    EXPECT_EQ(services_.maintenanceJobs[2].JobType, 1);
    EXPECT_TRUE(services_.maintenanceJobs[2].BootLoader);
    EXPECT_EQ(services_.maintenanceJobs[3].JobType, 4);
    EXPECT_EQ(services_.maintenanceJobs[4].JobType, 6);
    EXPECT_EQ(services_.maintenanceJobs[5].JobType, 3);
    services_.dialogAnswer = false;
    form_->miSignBrightness->trigger();
    EXPECT_EQ(services_.maintenanceJobs.size(), 6u);
}

// The dealer level makes the baud rate item visible. The typed rate is trimmed and must be one of
// the listed values. 2400 is refused with an error listing them, and the dialog stays open. 19200
// is then accepted and becomes a type 2 job carrying that rate.
TEST_F(TMainFormTest, OnlyAListedBaudRateStartsTheJob) {
    env_.WriteConfigIni("[Settings]\nProductTarget=dealer\n");
    platform::DialogScript script;
    WhenShown<TSetBaudDlg>([](TSetBaudDlg& d) {
        d.cbBaudRate->setEditText(" 2400 ");
        d.OKButton->click();  // refused: the dialog stays
        d.cbBaudRate->setEditText(" 19200 ");
        d.OKButton->click();
    });
    form_->miSignBaudrate->trigger();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
    EXPECT_NE(script.MessageBoxes()[0].text.find("4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200"),
              std::string::npos);
    ASSERT_EQ(services_.maintenanceJobs.size(), 1u);
    EXPECT_EQ(services_.maintenanceJobs[0].JobType, 2);
    EXPECT_EQ(services_.maintenanceJobs[0].BaudRate, 19200);
}

// When the services offer nothing, each Comm item and both dial buttons stay disabled. The File,
// setup, font install and About items do not depend on any service.
TEST_F(TMainFormTest, MissingServicesLeaveTheirItemsDisabled) {
    TShellServices none;
    TMainForm bare(none);
    bare.RefreshCommMenu();
    for (QAction* item : {bare.miCommSetup, bare.miCommAdjustTime, bare.miCommSignInfo, bare.miSignPicture,
                          bare.miSignBrightness, bare.miSignTemperatureOffset, bare.miSignConfig, bare.miPowerOff,
                          bare.miPowerOn, bare.miRestart, bare.miClearMemory, bare.miSignFileManager})
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    EXPECT_FALSE(bare.btnDial1->isEnabled());
    EXPECT_FALSE(bare.btnHungup2->isEnabled());
    // The File menu and its dialogs are always there.
    for (QAction* item : {bare.miFileNew, bare.miFileOpen, bare.Setup1, bare.InstallFonts1, bare.miHelpAbout})
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
}

// Each dialog is rejected as soon as it is shown and its name recorded, which proves its menu item
// opened it. The lambda takes a null pointer of the dialog type only to fix D.
TEST_F(TMainFormTest, EveryDialogOpensFromItsMenu) {
    env_.WriteConfigIni("[Settings]\nProductTarget=dealer\n");
    ShellEnvironment::WriteRoot("SignAddress", 5);
    std::vector<std::string> shown;
    auto closeWhenShown = [&shown]<typename D>(D*, const char* name) {
        WhenShown<D>([&shown, name](D& d) {
            shown.push_back(name);
            d.reject();
        });
    };
    closeWhenShown(static_cast<TNewFileDlg*>(nullptr), "new");
    form_->miFileNew->trigger();
    closeWhenShown(static_cast<TSignSpecDlg*>(nullptr), "spec");
    form_->Setup1->trigger();
    closeWhenShown(static_cast<TInstallWinFontsDlg*>(nullptr), "fonts");
    form_->InstallFonts1->trigger();
    closeWhenShown(static_cast<TAboutDlg*>(nullptr), "about");
    form_->miHelpAbout->trigger();
    closeWhenShown(static_cast<TSetBaudDlg*>(nullptr), "baud");
    form_->miSignBaudrate->trigger();
    // With address 0, the same baud rate item shows the broadcast inhibit dialog instead of the
    // baud dialog.
    ShellEnvironment::WriteRoot("SignAddress", 0);
    closeWhenShown(static_cast<TBroadcastInhibitDlg*>(nullptr), "broadcast");
    form_->miSignBaudrate->trigger();
    EXPECT_EQ(shown, (std::vector<std::string>{"new", "spec", "fonts", "about", "baud", "broadcast"}));
}

// The row chosen in the New dialog, indexed by the nk values, picks the kind. Text gives
// Untitled.qvt and image Untitled.png. Script gives a schedule named Untitled.rdf. Animation gives
// an image named Untitled.gif in animation mode, which also shows the animation toolbox.
TEST_F(TMainFormTest, NewMakesTheChosenKind) {
    const int kinds[] = {TNewFileDlg::nkText, TNewFileDlg::nkImage, TNewFileDlg::nkScript, TNewFileDlg::nkAnimation};
    for (int kind : kinds) {
        WhenShown<TNewFileDlg>([kind](TNewFileDlg& d) {
            d.ListView1->setCurrentRow(kind);
            d.OKButton->click();
        });
        form_->miFileNew->trigger();
    }
    ASSERT_EQ(services_.documents.size(), 4u);
    EXPECT_EQ(services_.documents[0]->FileName(), "Untitled.qvt");
    EXPECT_EQ(services_.documents[1]->FileName(), "Untitled.png");
    EXPECT_FALSE(services_.documents[1]->AnimationMode());
    EXPECT_EQ(services_.documents[2]->FileName(), "Untitled.rdf");
    EXPECT_EQ(services_.documents[2]->DocumentKind(), TDocumentForm::dkSchedule);
    EXPECT_EQ(services_.documents[3]->FileName(), "Untitled.gif");
    EXPECT_TRUE(services_.documents[3]->AnimationMode());
    EXPECT_FALSE(form_->pnAnimToolBox->isHidden());
}

// Text typed into the About box is carried out as a command when Return is pressed. aimset takes a
// level with or without a space before it, ignoring case. The level is written to config.ini in
// lower case and reaches the menus at once.
TEST_F(TMainFormTest, AboutCommandsSetTheLevelAndTheHiddenOption) {
    WhenShown<TAboutDlg>([](TAboutDlg& d) {
        QTest::keyClicks(&d, "aimset Dealer");
        QTest::keyClick(&d, Qt::Key_Return);
    });
    form_->miHelpAbout->trigger();
    EXPECT_EQ(ProductLevel, plDealer);
    EXPECT_TRUE(form_->miSignBaudrate->isVisible());
    platform::IniFile ini(env_.ConfigIni());
    EXPECT_EQ(ini.ReadString("Settings", "ProductTarget", ""), "dealer");

    // Surrounding spaces and letter case are ignored. reveal quiet sets ShowHiddens to 1, and
    // shroud quiet sets it back to 0.
    form_->CarryOutAboutCommand(" Reveal Quiet ");
    EXPECT_EQ(ShellEnvironment::ReadRoot("ShowHiddens", "\\Config"), 1);
    form_->CarryOutAboutCommand("shroud quiet");
    EXPECT_EQ(ShellEnvironment::ReadRoot("ShowHiddens", "\\Config"), 0);
    form_->CarryOutAboutCommand("aimset chief");  // not a level
    form_->CarryOutAboutCommand("aimsetmanufacturer");
    EXPECT_EQ(ProductLevel, plManufacturer);
    form_->CarryOutAboutCommand("aimset end user");
    EXPECT_EQ(ProductLevel, plEndUser);
    EXPECT_FALSE(form_->miSignBaudrate->isVisible());
}

// Escape closes the About box without carrying out the typed text, so the level stays end user and
// config.ini is never created.
TEST_F(TMainFormTest, EscapeInTheAboutBoxDiscardsTheTypedCommand) {
    WhenShown<TAboutDlg>([](TAboutDlg& d) {
        QTest::keyClicks(&d, "aimset dealer");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    form_->miHelpAbout->trigger();
    EXPECT_EQ(ProductLevel, plEndUser);
    EXPECT_FALSE(platform::FileExists(env_.ConfigIni()));
}

TEST_F(TMainFormTest, AnUnwritableConfigIniKeepsTheLevelAndSaysWhy) {
    // An installation folder under a plain file: nobody, not even root, can write there.
    env_.WriteFile(env_.Root() + "plain", "");
    // The config.ini path now lies below a plain file. The aimset therefore cannot be saved, the
    // level stays end user, and an error naming config.ini is shown.
    env_.Set("LEDSUITE_INSTALL_DIR", env_.Root() + "plain/install");
    platform::DialogScript script;
    form_->CarryOutAboutCommand("aimset dealer");
    EXPECT_EQ(ProductLevel, plEndUser);
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
    EXPECT_NE(script.MessageBoxes()[0].text.find("config.ini"), std::string::npos);
}

// Font, style, window and colour settings stored in the registry are read when the window is
// constructed. FontStyle 5 checks bold and underline but not italic.
TEST_F(TMainFormTest, WindowAndTextSettingsGoToTheRegistryAndComeBack) {
    ShellEnvironment::WriteRootString("FontName", "DejaVu Sans", "\\Config");
    ShellEnvironment::WriteRoot("FontSize", 14, "\\Config");
    ShellEnvironment::WriteRoot("FontStyle", 5, "\\Config");
    ShellEnvironment::WriteRoot("MDIChildMaximized", 1, "\\Main");
    ShellEnvironment::WriteRoot("Width", 700, "\\Main");
    ShellEnvironment::WriteRoot("Height", 600, "\\Main");
    ShellEnvironment::WriteRoot("Left", 10, "\\Main");
    ShellEnvironment::WriteRoot("Top", 20, "\\Main");
    ShellEnvironment::WriteRootString("ColorB", "00FF00", "\\Image");
    // The window is rebuilt so that its constructor reads the values just written.
    form_ = std::make_unique<TMainForm>(services_.Make());
    EXPECT_EQ(form_->TextDefaults.FontName, "DejaVu Sans");
    EXPECT_EQ(form_->TextDefaults.FontSize, 14);
    EXPECT_TRUE(form_->btnFontBold->isChecked());
    EXPECT_FALSE(form_->btnFontItalic->isChecked());
    EXPECT_TRUE(form_->btnFontUnderline->isChecked());
    EXPECT_EQ(form_->cbFontName->currentText().toStdString(), "DejaVu Sans");
    EXPECT_EQ(form_->cbFontSize->currentText().toStdString(), "14");
    EXPECT_TRUE(form_->MDIChildMaximized);
    EXPECT_EQ(form_->size(), QSize(700, 600));
    // ColorA is missing: the list ends before it.
    EXPECT_EQ(form_->CustomColors[1], 0xFFFFFFFFu);

    form_->TextDefaults.FontSize = 20;
    form_->MDIChildMaximized = false;
    // Destroying the window writes the settings back. The changed font size and maximized flag
    // appear alongside the unchanged width, the outline defaults and a SoftwareVersion value.
    form_.reset();
    EXPECT_EQ(ShellEnvironment::ReadRoot("FontSize", "\\Config"), 20);
    EXPECT_EQ(ShellEnvironment::ReadRoot("MDIChildMaximized", "\\Main"), 0);
    EXPECT_EQ(ShellEnvironment::ReadRoot("Width", "\\Main"), 700);
    EXPECT_EQ(ShellEnvironment::ReadRoot("Outline", "\\Config"), 0);
    EXPECT_EQ(ShellEnvironment::ReadRoot("OutlineColor", "\\Config"), 255);
    EXPECT_TRUE(ShellEnvironment::ReadRoot("SoftwareVersion").has_value());
}

namespace {

// The times the settings file was resolved for a write (each write resolves it to lock it).
std::string countedPath;
// Number of write resolutions of countedPath seen by the hook since it was last set to zero.
int resolutions = 0;
// Called for each path resolution, but counts only write resolutions of the settings file.
void CountResolution(const std::string& path, platform::ResolvedPath::Access access) {
    if (path == countedPath && access == platform::ResolvedPath::Access::Write) ++resolutions;
}

}  // namespace

// Another program holds the settings file locked while the window closes: the window waits
// for the lock once, not once for each group of settings it writes, and keeps the file.
TEST_F(TMainFormTest, ClosingWithTheSettingsLockedElsewhereWaitsForTheLockOnce) {
    ShellEnvironment::WriteRoot("Width", 700, "\\Main");
    ShellEnvironment::WriteRoot("FontSize", 14, "\\Config");
    form_ = std::make_unique<TMainForm>(services_.Make());
    // The file that holds the current user's registry. Its bytes are kept so the close can be
    // shown to leave them unchanged.
    countedPath = platform::Registry::FilePath(platform::RegRoot::CurrentUser);
    const std::vector<uint8_t> before = platform::ReadFileBytes(countedPath);
    {
        // Another process holds the lock until this scope ends, which is after the hook has been
        // removed.
        const LockingProcess holder(countedPath);
        ASSERT_TRUE(holder.Held());
        resolutions = 0;
        // The hook is set only around the destruction, so only the close's writes are counted.
        platform::SetResolvedHook(CountResolution);
        form_.reset();
        platform::SetResolvedHook(nullptr);
    }
    // One write resolution covers every group of settings, and the unchanged bytes show nothing
    // was written while the lock was held elsewhere.
    EXPECT_EQ(resolutions, 1);
    EXPECT_EQ(platform::ReadFileBytes(countedPath), before);
}

// The first run moves the window to 100,120. Each later run constructs a fresh window that must
// open there at the default 800 by 600, so the place is stored on close and read back on
// construction.
TEST_F(TMainFormTest, TheWindowOpensWhereItWasLeft) {
    for (int run = 0; run < 3; ++run) {
        form_ = std::make_unique<TMainForm>(services_.Make());
        form_->show();
        Drain();
        if (run == 0) form_->move(100, 120);
        Drain();
        EXPECT_EQ(form_->pos(), QPoint(100, 120)) << "start " << run;
        EXPECT_EQ(form_->size(), QSize(800, 600)) << "start " << run;
        form_.reset();
    }
}

// A stored top-left inside the primary screen's available area is used. Each of the three places
// outside it falls back to centring on the full screen size, clamped at 0. For example, a 1920 by
// 1080 screen centres the 800 by 600 window at 560,240.
TEST_F(TMainFormTest, APlaceOffTheScreenIsNotUsed) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centred(std::max(0, (QGuiApplication::primaryScreen()->size().width() - 800) / 2),
                         std::max(0, (QGuiApplication::primaryScreen()->size().height() - 600) / 2));
    struct Case {
        QPoint stored;
        bool used;
    };
    const Case cases[] = {
        {screen.topLeft() + QPoint(30, 40), true},
        {QPoint(-5000, 20), false},
        {QPoint(30, screen.bottom() + 100), false},
        {QPoint(screen.right() + 1, screen.top()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.x());
        ShellEnvironment::WriteRoot("Left", c.stored.x(), "\\Main");
        ShellEnvironment::WriteRoot("Top", c.stored.y(), "\\Main");
        ShellEnvironment::WriteRoot("Width", 800, "\\Main");
        ShellEnvironment::WriteRoot("Height", 600, "\\Main");
        form_ = std::make_unique<TMainForm>(services_.Make());
        EXPECT_EQ(form_->pos(), c.used ? c.stored : centred);
        form_.reset();
    }
}

TEST_F(TMainFormTest, TheWindowKeepsItsSmallestSize) {
    // Resizing below the minimum is clamped, so neither side drops under kMinWidth or kMinHeight.
    form_->resize(100, 100);
    EXPECT_GE(form_->width(), TMainForm::kMinWidth);
    EXPECT_GE(form_->height(), TMainForm::kMinHeight);
}

// With no documents, Cascade and Arrange Icons are both grey. One normal window enables Cascade
// and Tile but not Arrange Icons. Minimizing that window turns Cascade off and Arrange Icons on.
TEST_F(TMainFormTest, TheWindowMenuFollowsTheDocumentsStates) {
    form_->RefreshWindowMenu();
    EXPECT_FALSE(form_->miCascade->isEnabled());
    EXPECT_FALSE(form_->miArrangeIcons->isEnabled());
    Open(TDocumentForm::dkText, "a.qvt");
    form_->RefreshWindowMenu();
    EXPECT_TRUE(form_->miCascade->isEnabled());
    EXPECT_TRUE(form_->miTile->isEnabled());
    EXPECT_FALSE(form_->miArrangeIcons->isEnabled());
    form_->MdiArea->subWindowList()[0]->showMinimized();
    form_->RefreshWindowMenu();
    EXPECT_FALSE(form_->miCascade->isEnabled());
    EXPECT_TRUE(form_->miArrangeIcons->isEnabled());
}

namespace {

// A window that knows nothing of the main window, and a document object that speaks for it.
class PlainWindow : public QWidget, public platform::MessageWindow {
public:
    PlainWindow() : platform::MessageWindow(this) {}
    // Answers WM_DOC_QUERYMODIFIED with 1, so the main window sees this document as modified, and
    // hands every other message to the default handling.
    LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
        return message == WM_DOC_QUERYMODIFIED ? 1 : DefWindowProc(message, wParam, lParam);
    }
};

// A minimal document: it reports the image kind, gives the plain window's widget and handle as its
// own, and sets the caller's flag when destroyed.
class Speaker : public TDocumentForm {
public:
    Speaker(bool& gone) : gone_(gone) {}
    ~Speaker() override { gone_ = true; }
    TKind DocumentKind() const override { return dkImage; }
    QWidget* FormWidget() override { return window_; }
    platform::HWND DocumentHandle() const override { return window_->Handle(); }
    void SetFileName(const std::string&) override {}

private:
    PlainWindow* window_ = new PlainWindow;
    bool& gone_;
};

}  // namespace

TEST_F(TMainFormTest, ADocumentMaySpeakForAWindowOfItsOwn) {
    bool gone = false;
    TShellServices services;
    // The image factory returns a Speaker instead of a recorded document.
    services.ImageForm = [&gone](TMainFormHooks&, const std::string&, bool) { return new Speaker(gone); };
    TMainForm form(services);
    // The Speaker is listed and activated like any other document, and Save is enabled because the
    // plain window answered the modified query.
    TDocumentForm* document = form.NewDocument(TDocumentForm::dkImage, "x.png");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(form.Documents(), std::vector<TDocumentForm*>{document});
    EXPECT_EQ(form.ActiveDocument(), document);
    EXPECT_EQ(form.Notebook3->ActivePage(), "Image");
    form.RefreshFileMenu();
    EXPECT_TRUE(form.miFileSave->isEnabled());  // the window answered for it
    // The Speaker's destructor runs once all documents are closed and the queue is drained, which
    // sets gone.
    form.CloseAllDocuments();
    Drain();
    EXPECT_TRUE(gone);
    EXPECT_TRUE(form.Documents().empty());
}

TEST_F(TMainFormTest, TheApplicationsActivationReachesTheDocuments) {
    TTestDocument* text = Open(TDocumentForm::dkText, "a.qvt");
    TTestDocument* schedule = Open(TDocumentForm::dkSchedule, "b.rdf");
    // Emitting the application's state signal directly stands in for losing and regaining focus.
    // Going inactive sends WM_DOC_PAUSEPREVIEW to both documents. WM_DOC_APPACTIVATED on each
    // change, and WM_DOC_REFRESH on becoming active, reach only the schedule.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    Drain();
    EXPECT_EQ(text->Count(WM_DOC_PAUSEPREVIEW), 1);
    EXPECT_EQ(schedule->Count(WM_DOC_PAUSEPREVIEW), 1);
    EXPECT_EQ(schedule->Count(WM_DOC_APPACTIVATED), 1);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    Drain();
    EXPECT_EQ(schedule->Count(WM_DOC_REFRESH), 1);
    EXPECT_EQ(schedule->Count(WM_DOC_APPACTIVATED), 2);
    EXPECT_EQ(text->Count(WM_DOC_REFRESH), 0);
    EXPECT_EQ(text->Count(WM_DOC_APPACTIVATED), 0);
}

// Choosing colour type 6 in the setup dialog sets the global SignColorType and shows the RGB
// colour pane. It also sends WM_DOC_COLORTYPECHANGED once to each open document.
TEST_F(TMainFormTest, ANewSignSpecificationReachesEveryDocument) {
    TTestDocument* text = Open(TDocumentForm::dkText, "a.qvt");
    TTestDocument* image = Open(TDocumentForm::dkImage, "b.png");
    WhenShown<TSignSpecDlg>([](TSignSpecDlg& d) {
        d.cbColorType->setCurrentIndex(6);
        d.OKButton->click();
    });
    form_->Setup1->trigger();
    Drain();
    EXPECT_EQ(SignColorType, 6);
    EXPECT_FALSE(form_->pnRGBColorPane->isHidden());  // a full-colour image
    EXPECT_EQ(text->Count(WM_DOC_COLORTYPECHANGED), 1);
    EXPECT_EQ(image->Count(WM_DOC_COLORTYPECHANGED), 1);
}
