// The text and image windows in the main window: opened from files, their menus in the
// menu bar while they are active, and the pages and pictures the send job takes from them.
#include <QApplication>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "platform/core/stream.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/image_form.h"
#include "signsoft/editors/print_text_dlg.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/editors/rdf_form.h"
#include "signsoft/editors/text_form.h"
#include "signsoft/editors/rdf_preview_form.h"
#include "signsoft/jobs/text_pages.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/shell/document_windows.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/tests/shell_test_support.h"

using namespace shelltest;

namespace {

const std::string kMessage = std::string(LEDSUITE_SOURCE_DIR) + "/fuzz/corpus/qvt_reader/rich.qvt";

class DocumentWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TShellServices services = recording_.Make();
        services.TextForm = MakeTextDocument;
        services.ImageForm = MakeImageDocument;
        services.ScheduleForm = MakeScheduleDocument;
        form_ = std::make_unique<TMainForm>(services);
        form_->show();
    }
    void TearDown() override {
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

class TTextDocumentTest : public DocumentWindowFixture {};
class TImageDocumentTest : public DocumentWindowFixture {};
class TScheduleDocumentTest : public DocumentWindowFixture {};
class TMainFormPreviewTest : public DocumentWindowFixture {};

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
    ::setenv("LEDSUITE_NO_PRINTER", "1", 1);  // the PDF file the user names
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
    ::unsetenv("LEDSUITE_NO_PRINTER");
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
