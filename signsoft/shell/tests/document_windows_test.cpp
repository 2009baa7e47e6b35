// The text and image windows in the main window: opened from files, their menus in the
// menu bar while they are active, and the pages and pictures the send job takes from them.
#include <QApplication>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <filesystem>

#include "platform/core/file_lock.h"
#include "platform/core/registry.h"
#include "platform/core/stream.h"
#include "platform/core/tests/locking_process.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/ui_application.h"
#include "signsoft/base/program_info.h"
#include "signsoft/editors/document_geometry.h"
#include "signsoft/editors/image_form.h"
#include "signsoft/editors/paint_box.h"
#include "signsoft/editors/print_text_dlg.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/editors/rdf_form.h"
#include "signsoft/editors/text_form.h"
#include "signsoft/editors/rdf_preview_form.h"
#include "signsoft/jobs/text_pages.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/shell/document_windows.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/new_file_dlg.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "testsupport/sanitizers.h"

using namespace shelltest;

namespace {

const std::string kMessage = std::string(LEDSUITE_SOURCE_DIR) + "/fuzz/corpus/qvt_reader/rich.qvt";

class DocumentWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<TMainForm>(recording_.MakeWithDocumentWindows());
        form_->show();
    }
    void TearDown() override {
        if (!form_) return;  // a test that ended the run itself
        for (QMdiSubWindow* window : form_->MdiArea->subWindowList()) {
            if (QWidget* widget = window->widget()) widget->setWindowModified(false);
            window->close();
        }
        form_.reset();
    }

    TDocumentForm* ActiveDocument() { return form_->ActiveDocument(); }
    std::vector<std::string> MenuTitles() {
        std::vector<std::string> titles;
        for (QAction* action : form_->menuBar()->actions())
            if (action->isVisible()) titles.push_back(action->text().remove('&').toStdString());
        return titles;
    }

    ShellEnvironment env_;
    RecordingServices recording_;
    std::unique_ptr<TMainForm> form_;
};

// The main window started with document windows maximized, as the previous run left them,
// and the text window's last normal size stored.
class TMainFormMaximizedTest : public DocumentWindowFixture {
protected:
    void SetUp() override {
        ShellEnvironment::WriteRoot("MDIChildMaximized", 1, "\\Main");
        ShellEnvironment::WriteRoot("Width", 400, "\\Text");
        ShellEnvironment::WriteRoot("Height", 260, "\\Text");
        DocumentWindowFixture::SetUp();
        Drain();
    }
};

class TMainFormDocumentsTest : public DocumentWindowFixture {};
class TTextDocumentTest : public DocumentWindowFixture {};
class TImageDocumentTest : public DocumentWindowFixture {};
class TScheduleDocumentTest : public DocumentWindowFixture {};
class TMainFormPreviewTest : public DocumentWindowFixture {};

// The exception box on, as the program has it.
class TMainFormExceptionBoxTest : public DocumentWindowFixture {
protected:
    void SetUp() override {
        DocumentWindowFixture::SetUp();
        platform::UiApplication::SetExceptionBox(true, GetAppTitle());
    }
    void TearDown() override {
        platform::UiApplication::SetExceptionBox(false);
        DocumentWindowFixture::TearDown();
    }
};

QMdiSubWindow* WindowOf(TDocumentForm* document) {
    return qobject_cast<QMdiSubWindow*>(document->FormWidget()->parentWidget());
}

// A maximized document window: it covers the whole work area and so does its content.
void ExpectFillsTheArea(const QMdiArea& area, QMdiSubWindow* window) {
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), area.viewport()->rect());
    const QRect content(window->widget()->mapTo(area.viewport(), QPoint(0, 0)), window->widget()->size());
    EXPECT_TRUE(area.viewport()->rect().contains(content));
    EXPECT_GE(content.width(), area.viewport()->width() - 12);
    EXPECT_GE(content.height(), area.viewport()->height() - 40);
}

// A normal document window: its frame and title bar around its content, all inside the
// work area, at a workable size.
void ExpectFramed(const QMdiArea& area, QMdiSubWindow* window) {
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
    const QRect content = window->widget()->geometry();
    EXPECT_GT(content.top(), 0) << "no title bar";
    EXPECT_GT(content.left(), 0) << "no frame";
    EXPECT_TRUE(window->rect().contains(content));
    EXPECT_TRUE(area.viewport()->rect().contains(window->geometry()));
    EXPECT_GE(window->width(), 240);
    EXPECT_GE(window->height(), 160);
}

std::vector<uint8_t> CompiledPage(TSendPages& pages, int page) {
    platform::MemoryStream stream;
    pages.CompilePage(page, stream);
    return stream.Bytes();
}

}  // namespace

TEST_F(TTextDocumentTest, TextWindowOpensWithItsMenusAndGivesTheSendJobItsPages) {
    form_->OpenFile(kMessage);
    ASSERT_EQ(form_->MdiArea->subWindowList().size(), 1);
    TDocumentForm* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->DocumentKind(), TDocumentForm::dkText);
    // A window with no stored size opens at a workable one, not as a bare title bar.
    const QMdiSubWindow* window = form_->MdiArea->subWindowList().front();
    EXPECT_GE(window->width(), 240);
    EXPECT_GE(window->height(), 160);
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"File", "Comm", "Edit", "View", "Insert", "Options", "Window", "Help"}));

    // The send job compiles what a window-less load of the same file compiles.
    auto* sendable = dynamic_cast<TSendDocument*>(document);
    ASSERT_NE(sendable, nullptr);
    EXPECT_EQ(sendable->Kind(), TSendDocument::dkText);
    EXPECT_EQ(sendable->FileName(), kMessage);
    TTextPages reference;
    reference.LoadFromFile(kMessage);
    TSendPages* pages = sendable->TextPages();
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->GetPageCount(), reference.GetPageCount());
    EXPECT_EQ(CompiledPage(*pages, 0), CompiledPage(reference, 0));
    EXPECT_FALSE(sendable->Sent());
    sendable->MarkSent();
    EXPECT_TRUE(sendable->Sent());

    // Closing the window takes its menus away.
    form_->MdiArea->closeAllSubWindows();
    QTest::qWait(20);
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"File", "Comm", "Window", "Help"}));
}

TEST_F(TImageDocumentTest, ImageWindowOpensWithItsMenusAndSavesThePictureForTheSign) {
    platform::Bitmap picture(20, 10, 24);
    picture.Fill(0x0000FF);
    const std::string path = env_.Root() + "red.png";
    SavePngFile(path, picture);
    form_->OpenFile(path);
    TDocumentForm* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->DocumentKind(), TDocumentForm::dkImage);
    EXPECT_FALSE(document->AnimationMode());
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"File", "Comm", "Edit", "Image", "Zoom", "Window", "Help"}));

    auto* sendable = dynamic_cast<TSendDocument*>(document);
    ASSERT_NE(sendable, nullptr);
    const std::string sent = env_.Root() + "sent.png";
    sendable->SavePicture(sent);
    TPngImage png;
    png.LoadFromFile(sent);
    EXPECT_EQ(png.GetBitmap().Width(), 20);
    EXPECT_EQ(png.GetBitmap().Height(), 10);
    EXPECT_EQ(png.GetBitmap().GetPixel(5, 5), 0x0000FFu);
}

// The user's road through the main window: a rectangle just drawn, not yet committed,
// makes Save available, stays when another tool is chosen, and a second one is saved
// with the picture when the program is left.
TEST_F(TImageDocumentTest, AShapeJustDrawnEnablesSaveOutlivesAToolChangeAndIsSavedAtExit) {
    const std::string path = env_.Root() + "sign.png";
    SavePngFile(path, platform::Bitmap(16, 8, 24));
    form_->OpenFile(path);
    auto* image = dynamic_cast<TImageForm*>(ActiveDocument()->FormWidget());
    ASSERT_NE(image, nullptr);
    Drain();
    EXPECT_FALSE(form_->miFileSave->isEnabled());
    auto at = [&](int x, int y) {
        const platform::Point p = image->ImageToBox(x, y);
        return QPoint(p.x + image->Scale() / 2, p.y + image->Scale() / 2);
    };
    auto drag = [&](int x0, int y0, int x1, int y1) {
        QTest::mousePress(image->pbImage, Qt::LeftButton, {}, at(x0, y0));
        QTest::mouseMove(image->pbImage, at(x1, y1));
        QTest::mouseRelease(image->pbImage, Qt::LeftButton, {}, at(x1, y1));
    };
    const platform::COLORREF red = 0x0000FF;
    form_->DrawTools[dtRectangle]->click();
    drag(1, 1, 4, 3);
    ASSERT_TRUE(image->OperationInProgress());
    Drain();
    EXPECT_TRUE(form_->miFileSave->isEnabled());
    form_->DrawTools[dtPencil]->click();
    EXPECT_FALSE(image->OperationInProgress());
    EXPECT_EQ(image->Image().GetPixel(1, 1), red);
    EXPECT_EQ(image->Image().GetPixel(4, 3), red);

    form_->DrawTools[dtRectangle]->click();
    drag(10, 2, 13, 5);
    platform::DialogScript script;
    script.AnswerMessageBox(platform::IDYES);
    form_->close();
    Drain();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "Save changes to " + path + "?");
    EXPECT_TRUE(form_->MdiArea->subWindowList().isEmpty());
    TPngImage png;
    png.LoadFromFile(path);
    EXPECT_EQ(png.GetBitmap().GetPixel(1, 1), red);
    EXPECT_EQ(png.GetBitmap().GetPixel(13, 5), red);
    EXPECT_EQ(png.GetBitmap().GetPixel(11, 3), 0u);
}

TEST_F(TTextDocumentTest, ComingToTheFrontLeavesNoUndoStep) {
    TDocumentForm* text = form_->NewDocument(TDocumentForm::dkText, "Untitled.qvt");
    ASSERT_NE(text, nullptr);
    TQVEdit* edit = dynamic_cast<TTextForm*>(text->FormWidget())->QVEdit1;
    Drain();
    // A new message has nothing to undo, though the window took the tools' font.
    EXPECT_FALSE(edit->CanUndo());
    edit->InsertText(u"abc");
    TDocumentForm* image = form_->NewDocument(TDocumentForm::dkImage, "Untitled.png");
    ASSERT_NE(image, nullptr);
    for (TDocumentForm* front : {text, image, text}) {
        form_->ActivateDocument(front);
        Drain();
    }
    ASSERT_EQ(ActiveDocument(), text);
    // One undo takes the typing back, and that was all there was to undo.
    ASSERT_TRUE(edit->CanUndo());
    platform::SendMessage(edit->Handle(), QVE_UNDO);
    EXPECT_EQ(edit->Model().CountContentCells(edit->Model().EndPosition(), 1), 0);
    EXPECT_FALSE(edit->CanUndo());
    edit->SetModified(false);
    dynamic_cast<TImageForm*>(image->FormWidget())->SetModified(false);
}

TEST_F(TTextDocumentTest, AFileThatDoesNotLoadLeavesNoWindowAndSaysWhy) {
    const std::string broken = env_.Root() + "broken.qvt";
    env_.WriteFile(broken, "not a message");
    platform::DialogScript script;
    form_->OpenFile(broken);
    QTest::qWait(20);
    EXPECT_TRUE(form_->MdiArea->subWindowList().isEmpty());
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_FALSE(script.MessageBoxes()[0].text.empty());
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"File", "Comm", "Window", "Help"}));
}

TEST_F(TTextDocumentTest, PrintFailuresAreShownAndTheWindowStays) {
    form_->OpenFile(kMessage);
    ASSERT_NE(ActiveDocument(), nullptr);
    env_.Set("LEDSUITE_NO_PRINTER", "1");  // the PDF file the user names
    struct Case {
        const char* what;
        platform::FileDialogResult file;
        const char* message;
    };
    const Case cases[] = {
        {"no file named", {false, {}, 0}, "User break."},
        {"a file that cannot be written", {true, {env_.Root() + "missing/folder/out.pdf"}, 1}, "Can not start printing."},
    };
    for (const Case& c : cases) {
        platform::DialogScript script;
        script.AnswerFileDialog(c.file);
        script.AnswerMessageBox(platform::IDOK);
        QTimer::singleShot(0, form_.get(), [] {
            auto* preview = dynamic_cast<TPrintTextDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(preview, nullptr);
            preview->PrintButton->click();
        });
        form_->miFilePrint->trigger();
        ASSERT_EQ(script.MessageBoxes().size(), 1u) << c.what;
        EXPECT_EQ(script.MessageBoxes()[0].text, c.message) << c.what;
        EXPECT_EQ(form_->MdiArea->subWindowList().size(), 1) << c.what;
    }
}

TEST_F(TImageDocumentTest, NewAnimationIsAnImageWindowInAnimationMode) {
    TDocumentForm* document = form_->NewDocument(TDocumentForm::dkImage, "Untitled.gif", true);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->AnimationMode());
    EXPECT_GE(document->AnimFrameCount(), 1);
    EXPECT_NE(document->AnimFrame(0), nullptr);
    EXPECT_EQ(document->AnimFrame(document->AnimFrameCount()), nullptr);
}

TEST_F(TScheduleDocumentTest, NewScheduleShowsItsMenusAndWritesThePlayListOfItsTree) {
    TDocumentForm* document = form_->NewDocument(TDocumentForm::dkSchedule, "Untitled.rdf");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"File", "Comm", "Edit", "View", "Window", "Help"}));
    auto* sendable = dynamic_cast<TSendDocument*>(document);
    ASSERT_NE(sendable, nullptr);
    EXPECT_EQ(sendable->Kind(), TSendDocument::dkSchedule);
    ASSERT_NE(sendable->Schedule(), nullptr);
    // An empty schedule's play list: the header and the empty root.
    platform::MemoryStream playList;
    sendable->WritePlayList(playList, "");
    EXPECT_EQ(playList.Size(), 28u);
    sendable->MarkSent();
    EXPECT_TRUE(sendable->Sent());
}

TEST_F(TMainFormPreviewTest, ThePreviewWindowShowsNothingWhileAnotherKindIsActive) {
    TRdfPreviewForm previewForm(form_.get());
    TDocumentForm* schedule = form_->NewDocument(TDocumentForm::dkSchedule, "Untitled.rdf");
    ASSERT_NE(schedule, nullptr);
    auto* rdf = dynamic_cast<TRdfForm*>(schedule->FormWidget());
    ASSERT_NE(rdf, nullptr);
    ASSERT_EQ(previewForm.Preview(), rdf->Preview2());
    ASSERT_NE(form_->NewDocument(TDocumentForm::dkText, "Untitled.qvt"), nullptr);
    EXPECT_EQ(previewForm.Preview(), nullptr);
    form_->ActivateDocument(schedule);
    EXPECT_EQ(previewForm.Preview(), rdf->Preview2());
}

TEST_F(TMainFormMaximizedTest, ANewTextWindowOpensMaximizedLikeTheOtherKinds) {
    // The start-up message, then the other kinds for comparison.
    const TDocumentForm::TKind kinds[] = {TDocumentForm::dkText, TDocumentForm::dkImage, TDocumentForm::dkSchedule};
    const char* names[] = {"Untitled.qvt", "Untitled.png", "Untitled.rdf"};
    const std::vector<std::string> menus[] = {
        {"File", "Comm", "Edit", "View", "Insert", "Options", "Window", "Help"},
        {"File", "Comm", "Edit", "Image", "Zoom", "Window", "Help"},
        {"File", "Comm", "Edit", "View", "Window", "Help"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        TDocumentForm* document = form_->NewDocument(kinds[i], names[i]);
        ASSERT_NE(document, nullptr);
        Drain();
        ASSERT_EQ(ActiveDocument(), document);
        ExpectFillsTheArea(*form_->MdiArea, WindowOf(document));
        EXPECT_EQ(MenuTitles(), menus[i]);
        form_->RefreshFileMenu();
        EXPECT_TRUE(form_->miFileClose->isEnabled());
        EXPECT_TRUE(form_->miFileSaveAs->isEnabled());
        // Restore gives a normal window with its frame.
        WindowOf(document)->showNormal();
        Drain();
        ExpectFramed(*form_->MdiArea, WindowOf(document));
        WindowOf(document)->close();
        Drain();
        form_->MDIChildMaximized = true;  // as the next start would find it
    }
}

TEST_F(TMainFormMaximizedTest, TheStartUpMessageCanBeEditedSavedAndRestored) {
    TDocumentForm* document = form_->NewDocument(TDocumentForm::dkText, "Untitled.qvt");
    ASSERT_NE(document, nullptr);
    Drain();
    QMdiSubWindow* window = WindowOf(document);
    ExpectFillsTheArea(*form_->MdiArea, window);
    ASSERT_EQ(ActiveDocument(), document);

    TQVEdit* edit = dynamic_cast<TTextForm*>(document->FormWidget())->QVEdit1;
    edit->setFocus();
    QTest::keyClicks(edit, "abc");
    Drain();
    form_->RefreshFileMenu();
    EXPECT_TRUE(form_->miFileSave->isEnabled());
    EXPECT_TRUE(form_->miFileSaveAs->isEnabled());
    EXPECT_TRUE(form_->miFileClose->isEnabled());
    platform::DialogScript script;
    script.AnswerFileDialog({true, {env_.Root() + "abc.qvt"}, 1});
    form_->miFileSave->trigger();
    EXPECT_TRUE(std::filesystem::exists(env_.Root() + "abc.qvt"));
    EXPECT_EQ(form_->DocumentFileName(document), env_.Root() + "abc.qvt");

    // Restore: a framed window at the size the user last gave a text window.
    window->showNormal();
    Drain();
    ExpectFramed(*form_->MdiArea, window);
    EXPECT_EQ(window->size(), QSize(400, 260));
    // Maximized again and closed: the next start opens text windows maximized.
    window->showMaximized();
    Drain();
    ExpectFillsTheArea(*form_->MdiArea, window);
    form_.reset();
    EXPECT_EQ(ShellEnvironment::ReadRoot("MDIChildMaximized", "\\Main"), 1);
    EXPECT_EQ(ShellEnvironment::ReadRoot("Width", "\\Text"), 400);
    EXPECT_EQ(ShellEnvironment::ReadRoot("Height", "\\Text"), 260);
}

TEST_F(TMainFormMaximizedTest, AMessageOpenedOverAMaximizedScheduleComesToTheFront) {
    form_->resize(1400, 900);  // room for two schedule-sized windows side by side
    Drain();
    TDocumentForm* schedule = form_->NewDocument(TDocumentForm::dkSchedule, "Untitled.rdf");
    ASSERT_NE(schedule, nullptr);
    Drain();
    ExpectFillsTheArea(*form_->MdiArea, WindowOf(schedule));

    form_->OpenFile(kMessage);
    Drain();
    TDocumentForm* text = ActiveDocument();
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->DocumentKind(), TDocumentForm::dkText);
    ExpectFillsTheArea(*form_->MdiArea, WindowOf(text));
    EXPECT_EQ(form_->MdiArea->subWindowList(QMdiArea::StackingOrder).back(), WindowOf(text));
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"File", "Comm", "Edit", "View", "Insert", "Options", "Window", "Help"}));
    form_->RefreshFileMenu();
    EXPECT_TRUE(form_->miFileClose->isEnabled());
    EXPECT_TRUE(form_->miFileSaveAs->isEnabled());

    // Tile: two framed windows side by side, each showing its own content.
    form_->miTile->trigger();
    Drain();
    for (TDocumentForm* document : {schedule, text}) {
        SCOPED_TRACE(document->DocumentKind());
        ExpectFramed(*form_->MdiArea, WindowOf(document));
        EXPECT_TRUE(document->FormWidget()->isVisible());
    }
    EXPECT_FALSE(WindowOf(schedule)->geometry().intersects(WindowOf(text)->geometry()));

    // What the closing text window stores is a size it can open at again.
    WindowOf(text)->close();
    Drain();
    EXPECT_GE(ShellEnvironment::ReadRoot("Width", "\\Text").value_or(0), 240);
    EXPECT_GE(ShellEnvironment::ReadRoot("Height", "\\Text").value_or(0), 160);
}

// Another program keeps the settings file locked while the program closes with four text
// windows and the schedule preview open: every window stores its state on the way, and the
// close waits for the lock once in all (one lock wait starts), not once per window; the file
// stays as it was. Ended by a termination signal, the program starts no lock wait at all.
TEST_F(TMainFormDocumentsTest, AClosingWithFourTextWindowsAndTheSettingsLockedWaitsOnce) {
    struct Terminated {  // lock waits stopped, as the signal handler stops them
        Terminated() { platform::CancelFileLockWaits(); }
        ~Terminated() { platform::ResumeFileLockWaits(); }
    };
    for (const bool terminated : {false, true}) {
        SCOPED_TRACE(terminated ? "a termination signal" : "closed");
        form_ = std::make_unique<TMainForm>(recording_.MakeWithDocumentWindows());
        form_->show();
        new TRdfPreviewForm(form_.get());  // it goes with the main window
        for (int i = 0; i < 4; ++i) ASSERT_NE(form_->NewDocument(TDocumentForm::dkText, "Untitled.qvt"), nullptr);
        Drain();
        ShellEnvironment::WriteRoot("Width", 700, "\\Main");
        const std::string path = platform::Registry::FilePath(platform::RegRoot::CurrentUser);
        const std::vector<uint8_t> before = platform::ReadFileBytes(path);
        {
            const LockingProcess holder(path);
            ASSERT_TRUE(holder.Held());
            const uint64_t waits = platform::FileLockWaitsStarted();
            if (terminated) {
                // The message loops end and the window goes without a close.
                const Terminated signal;
                form_.reset();
            } else {
                EXPECT_TRUE(form_->close());
                EXPECT_TRUE(form_->MdiArea->subWindowList().isEmpty());
                form_.reset();
            }
            EXPECT_EQ(platform::FileLockWaitsStarted() - waits, terminated ? 0u : 1u);
        }
        EXPECT_EQ(platform::ReadFileBytes(path), before);
    }
}

TEST_F(TMainFormDocumentsTest, AStoredWindowSizeIsUsedOnlyWhenItIsWorkable) {
    // Each kind keeps the size of its last normal window under its own key.
    struct Kind {
        TDocumentForm::TKind kind;
        const char* name;
        const char* key;
    };
    const Kind kinds[] = {{TDocumentForm::dkText, "Untitled.qvt", "\\Text"},
                          {TDocumentForm::dkImage, "Untitled.png", "\\Image"},
                          {TDocumentForm::dkSchedule, "Untitled.rdf", "\\Rdf"}};
    const QSize area = form_->MdiArea->viewport()->size();
    struct Size {
        int width, height;
        bool used;
    };
    const Size sizes[] = {
        {400, 260, true},
        {120, 28, false},  // below the smallest workable window
        {100, 400, false},
        {area.width() + 200, 260, false},  // wider than the work area
        {400, area.height() + 100, false},  // taller
    };
    for (const Kind& k : kinds)
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::string(k.name) + " " + std::to_string(s.width) + " x " + std::to_string(s.height));
            ShellEnvironment::WriteRoot("Width", s.width, k.key);
            ShellEnvironment::WriteRoot("Height", s.height, k.key);
            TDocumentForm* document = form_->NewDocument(k.kind, k.name);
            ASSERT_NE(document, nullptr);
            Drain();
            QMdiSubWindow* window = WindowOf(document);
            // Not used, the window opens at a workable size of the main window's choosing.
            ExpectFramed(*form_->MdiArea, window);
            EXPECT_EQ(window->size() == QSize(s.width, s.height), s.used);
            window->close();
            Drain();
        }
}

TEST_F(TMainFormDocumentsTest, NewWindowsOpenInsideTheWorkArea) {
    ShellEnvironment::WriteRoot("Width", 420, "\\Text");
    ShellEnvironment::WriteRoot("Height", 280, "\\Text");
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        TDocumentForm* document = form_->NewDocument(TDocumentForm::dkText, "Untitled.qvt");
        ASSERT_NE(document, nullptr);
        Drain();
        EXPECT_TRUE(form_->MdiArea->viewport()->rect().contains(WindowOf(document)->geometry()));
        EXPECT_FALSE(form_->MdiArea->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(form_->MdiArea->verticalScrollBar()->isVisible());
    }
}

TEST_F(TMainFormDocumentsTest, ThePageStatusGoesWithTheLastDocument) {
    form_->OpenFile(kMessage);
    TDocumentForm* second = form_->NewDocument(TDocumentForm::dkText, "Untitled.qvt");
    ASSERT_NE(second, nullptr);
    Drain();
    EXPECT_EQ(form_->sbTextPanels[0]->text().left(5), "Page ");
    form_->miFileClose->trigger();  // the new message
    Drain();
    ASSERT_EQ(form_->MdiArea->subWindowList().size(), 1);
    EXPECT_EQ(form_->sbTextPanels[0]->text().left(5), "Page ");
    form_->MdiArea->subWindowList().front()->close();
    Drain();
    EXPECT_TRUE(form_->MdiArea->subWindowList().isEmpty());
    for (QLabel* panel : form_->sbTextPanels) EXPECT_EQ(panel->text(), "");
}

// Window > Cascade and Tile with one to three windows of each kind, and the start-up
// message beside a schedule, in the main window at its first size, maximized, and at the
// size of a large screen.
TEST_F(TMainFormDocumentsTest, CascadeAndTileKeepEveryWindowInsideTheAreaAtAUsableSize) {
    using K = TDocumentForm::TKind;
    const std::vector<std::vector<K>> cases = {
        {K::dkText}, {K::dkText, K::dkText}, {K::dkText, K::dkText, K::dkText},
        {K::dkImage}, {K::dkImage, K::dkImage}, {K::dkImage, K::dkImage, K::dkImage},
        {K::dkSchedule}, {K::dkSchedule, K::dkSchedule}, {K::dkSchedule, K::dkSchedule, K::dkSchedule},
        {K::dkSchedule, K::dkText},
    };
    const char* names[] = {"Untitled.qvt", "Untitled.png", "Untitled.rdf"};
    enum Size { First, Maximized, Large };
    for (const Size size : {First, Maximized, Large})
        for (const std::vector<K>& kinds : cases) {
            std::string trace = size == First ? "800 x 600:" : size == Maximized ? "maximized:" : "1280 x 1024:";
            for (K kind : kinds) trace += std::string(" ") + names[kind];
            SCOPED_TRACE(trace);
            if (size == Maximized) {
                form_->showMaximized();
            } else {
                form_->showNormal();
                form_->resize(size == First ? QSize(800, 600) : QSize(1280, 1024));
            }
            Drain();
            std::vector<QMdiSubWindow*> windows;
            for (K kind : kinds) {
                TDocumentForm* document = form_->NewDocument(kind, names[kind]);
                ASSERT_NE(document, nullptr);
                windows.push_back(WindowOf(document));
            }
            Drain();
            const QMdiArea& area = *form_->MdiArea;
            const QRect domain = area.viewport()->rect();
            // Inside the area, not below its own minimum unless the area is, with its content shown.
            auto expectFits = [&](QMdiSubWindow* window) {
                const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize()).boundedTo(domain.size());
                const QRect frame = window->geometry();
                EXPECT_TRUE(domain.contains(frame)) << frame.x() << ", " << frame.y() << ", " << frame.width() << " x "
                                                    << frame.height() << " in " << domain.width() << " x " << domain.height();
                EXPECT_GE(frame.width(), minimum.width());
                EXPECT_GE(frame.height(), minimum.height());
                EXPECT_FALSE(window->isMaximized());
                EXPECT_TRUE(window->widget()->isVisible());
            };

            form_->miCascade->trigger();
            Drain();
            const int caption = windows.back()->widget()->y();
            EXPECT_GE(caption, 16);
            for (size_t i = 0; i < windows.size(); ++i) {
                SCOPED_TRACE("cascade " + std::to_string(i));
                expectFits(windows[i]);
                // A window to work in, not a title bar.
                EXPECT_GE(windows[i]->width(), std::min(kMinDocumentWidth, domain.width()));
                EXPECT_GE(windows[i]->height(), std::min(kMinDocumentHeight, domain.height()));
            }
            // Each a caption lower and to the right of the one below it (or back at the top
            // when the area holds no further step), the active one on top.
            const QList<QMdiSubWindow*> order = area.subWindowList(QMdiArea::StackingOrder);
            EXPECT_EQ(order.back(), area.activeSubWindow());
            for (qsizetype i = 1; i < order.size(); ++i) {
                if (order[i]->pos() == QPoint(0, 0)) continue;
                EXPECT_EQ(order[i]->pos() - order[i - 1]->pos(), QPoint(caption, caption));
            }
            EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
            EXPECT_FALSE(area.verticalScrollBar()->isVisible());

            form_->miTile->trigger();
            Drain();
            for (size_t i = 0; i < windows.size(); ++i) {
                SCOPED_TRACE("tile " + std::to_string(i));
                expectFits(windows[i]);
                // Each in a share of its own: every kind of window can be made that small.
                for (size_t j = 0; j < i; ++j) EXPECT_FALSE(windows[i]->geometry().intersects(windows[j]->geometry())) << j;
            }
            EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
            EXPECT_FALSE(area.verticalScrollBar()->isVisible());

            for (QMdiSubWindow* window : windows) window->close();
            Drain();
        }
}

// The status bar shows the page count of the message in the active window: when a window
// comes to the front, and when the other windows lay their messages out again.
TEST_F(TMainFormDocumentsTest, TheStatusBarShowsThePagesOfTheActiveMessage) {
    TDocumentForm* three = form_->NewDocument(TDocumentForm::dkText, "Untitled.qvt");
    ASSERT_NE(three, nullptr);
    TQVEdit* edit = dynamic_cast<TTextForm*>(three->FormWidget())->QVEdit1;
    edit->setFocus();
    for (const char* page : {"one", "two", "three"}) {
        QTest::keyClicks(edit, page);
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
    }
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
    edit->SaveToFile(env_.Root() + "three.qvt");
    WindowOf(three)->close();
    Drain();

    // The start-up message, then a message of three pages opened beside it.
    TDocumentForm* one = form_->NewDocument(TDocumentForm::dkText, "Untitled.qvt");
    ASSERT_NE(one, nullptr);
    form_->OpenFile(env_.Root() + "three.qvt");
    Drain();
    three = ActiveDocument();
    ASSERT_NE(three, one);
    EXPECT_EQ(form_->sbTextPanels[0]->text(), "Page 1/3");
    form_->MdiArea->setActiveSubWindow(WindowOf(one));
    Drain();
    EXPECT_EQ(form_->sbTextPanels[0]->text(), "Page 1/1");
    form_->MdiArea->setActiveSubWindow(WindowOf(three));
    Drain();
    EXPECT_EQ(form_->sbTextPanels[0]->text(), "Page 1/3");

    // Every window lays its message out for a new sign colour type, the one behind last:
    // the bar stays the active window's.
    form_->MdiArea->setActiveSubWindow(WindowOf(one));
    Drain();
    form_->ApplySignColorType();
    Drain();
    EXPECT_EQ(form_->sbTextPanels[0]->text(), "Page 1/1");
}

// A command that fails where nothing else catches it (here a new image window, whose undo
// journal cannot be made in a temporary folder that is a file) says why in the program's
// box, and the program goes on with its windows as they were.
TEST_F(TMainFormExceptionBoxTest, ACommandThatFailsSaysWhyAndTheProgramGoesOn) {
    TDocumentForm* text = form_->NewDocument(TDocumentForm::dkText, "Untitled.qvt");
    ASSERT_NE(text, nullptr);
    TQVEdit* edit = dynamic_cast<TTextForm*>(text->FormWidget())->QVEdit1;
    edit->setFocus();
    QTest::keyClicks(edit, "kept");
    Drain();
    const std::string notAFolder = env_.Root() + "tmp";
    env_.WriteFile(notAFolder, "a file");
    env_.Set("TMPDIR", notAFolder);
    auto newImage = [&] {
        WhenShown<TNewFileDlg>([](TNewFileDlg& d) {
            d.ListView1->setCurrentRow(TNewFileDlg::nkImage);
            d.OKButton->click();
        });
        form_->activateWindow();  // Ctrl+N is the main window's
        Drain();
        const testsupport::ScopedLeakCheckOff deliveryLeftovers;
        QTest::keyClick(form_.get(), Qt::Key_N, Qt::ControlModifier);
        Drain();
    };
    platform::DialogScript script;
    script.AnswerMessageBox(platform::IDOK);
    newImage();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_NE(script.MessageBoxes()[0].text.find(notAFolder), std::string::npos) << script.MessageBoxes()[0].text;
    EXPECT_NE(script.MessageBoxes()[0].text.find("Not a directory"), std::string::npos);
    EXPECT_EQ(script.MessageBoxes()[0].caption, GetAppTitle());
    EXPECT_EQ(form_->MdiArea->subWindowList().size(), 1);
    EXPECT_EQ(ActiveDocument(), text);
    EXPECT_TRUE(edit->Modified());

    // With a temporary folder again, the same command makes its window.
    env_.Set("TMPDIR", env_.Root());
    newImage();
    EXPECT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(form_->MdiArea->subWindowList().size(), 2);
    ASSERT_NE(ActiveDocument(), nullptr);
    EXPECT_EQ(ActiveDocument()->DocumentKind(), TDocumentForm::dkImage);
    edit->SetModified(false);
}
