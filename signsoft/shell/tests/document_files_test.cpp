// Document files through the main window: a save the file system refuses, a file that is
// open already, and a file that another window or program changed since it was read.
#include <sys/stat.h>

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/core/stream.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/image_form.h"
#include "signsoft/editors/paint_box.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/editors/rdf_form.h"
#include "signsoft/editors/text_form.h"
#include "signsoft/shell/document_windows.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/recent_files.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "testsupport/full_disk.h"
#include "testsupport/unwaited_read.h"

using namespace shelltest;

namespace {

using testsupport::FullDisk;

// The working folder for a while.
class WorkingFolder {
public:
    // Reads the current folder before changing it, so the destructor can go back to it; while the
    // object lives, a relative path resolves against folder, as the "a relative path" way below
    // needs for "../doc".
    explicit WorkingFolder(const std::string& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // Going back at the end of scope keeps later cases, and later tests, from resolving relative
    // paths inside a test folder.
    ~WorkingFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

// One row per kind of document the tests walk: name labels the traces, kind, untitled and
// animation are handed to NewDocument, and extension ends each saved file name.
struct FileKind {
    const char* name;
    TDocumentForm::TKind kind;
    const char* untitled;
    bool animation;
    const char* extension;
};

// Image and animation share dkImage and differ only in the animation flag and the extension, so
// the open test expects GIF-specific reasons for the animation row and none for the PNG row.
const FileKind kFileKinds[] = {
    {"text", TDocumentForm::dkText, "Untitled.qvt", false, ".qvt"},
    {"image", TDocumentForm::dkImage, "Untitled.png", false, ".png"},
    {"animation", TDocumentForm::dkImage, "Untitled.gif", true, ".gif"},
    {"schedule", TDocumentForm::dkSchedule, "Untitled.rdf", false, ".rdf"},
};

// File names only, in a set so order does not matter; compared before and after a failed save, an
// extra name would be a file the save left behind.
std::set<std::string> FolderListing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// The recent files as ReadRecentFiles gives them; compared as a vector, so a changed order counts
// as a change too.
std::vector<std::string> RecentList() {
    std::vector<std::string> files;
    ReadRecentFiles(files);
    return files;
}

class DocumentFilesFixture : public ::testing::Test {
protected:
    // The form is built on the recording services' document windows and shown before each test,
    // since the tests activate its windows and click its menus and widgets.
    void SetUp() override {
        form_ = std::make_unique<TMainForm>(recording_.MakeWithDocumentWindows());
        form_->show();
    }
    // Each document is marked unmodified before its window closes, so closing asks nothing: no
    // answer is scripted here, and closing a changed window asks to save, as the close case below
    // shows. Drain runs pending events before the form is destroyed.
    void TearDown() override {
        for (QMdiSubWindow* window : form_->MdiArea->subWindowList()) {
            if (TDocumentForm* document = form_->DocumentOf(window)) SetUnmodified(document);
            window->close();
        }
        Drain();
        form_.reset();
    }

    // Creates the folder under the environment's root and returns it with a trailing slash, so
    // callers append file names directly.
    std::string Folder(const std::string& name) {
        const std::string folder = env_.Root() + name + "/";
        std::filesystem::create_directories(folder);
        return folder;
    }
    int WindowCount() const { return static_cast<int>(form_->MdiArea->subWindowList().size()); }
    // Nonzero from WM_DOC_QUERYMODIFIED means the document has changes not yet saved.
    bool Modified(TDocumentForm* document) const {
        return form_->SendToDocument(document, WM_DOC_QUERYMODIFIED) != 0;
    }
    // At most one cast matches a given form widget; whichever editor it is gets its modified flag
    // cleared, and any other widget is left as it is.
    static void SetUnmodified(TDocumentForm* document) {
        if (auto* text = dynamic_cast<TTextForm*>(document->FormWidget())) text->QVEdit1->SetModified(false);
        if (auto* image = dynamic_cast<TImageForm*>(document->FormWidget())) image->SetModified(false);
        if (auto* rdf = dynamic_cast<TRdfForm*>(document->FormWidget())) rdf->SetModified(false);
    }

    // One change as the user makes it; step makes each change differ from the last.
    void Edit(TDocumentForm* document, int step) {
        // Activating and draining first makes the keys or clicks reach this document; each step
        // then differs: "step N " typed in text, a pencil dot at pixel (N, N) in an image, one
        // more sequence in a schedule.
        form_->ActivateDocument(document);
        Drain();
        QWidget* widget = document->FormWidget();
        if (auto* text = dynamic_cast<TTextForm*>(widget)) {
            text->QVEdit1->setFocus();
            QTest::keyClicks(text->QVEdit1, QString("step %1 ").arg(step));
        } else if (auto* image = dynamic_cast<TImageForm*>(widget)) {
            form_->DrawTools[dtPencil]->click();
            // ImageToBox gives a point on screen for image pixel (step, step); half of Scale() is
            // added to both coordinates, so with Scale() 4 the click lands 2 points right of and
            // below that point.
            const platform::Point p = image->ImageToBox(step, step);
            const QPoint at(p.x + image->Scale() / 2, p.y + image->Scale() / 2);
            QTest::mousePress(image->pbImage, Qt::LeftButton, {}, at);
            QTest::mouseRelease(image->pbImage, Qt::LeftButton, {}, at);
        } else if (auto* rdf = dynamic_cast<TRdfForm*>(widget)) {
            rdf->actAddSequence->trigger();
        }
        Drain();
        ASSERT_TRUE(Modified(document));
    }

    // A new document of the kind, changed and saved as path through File > Save As.
    TDocumentForm* NewSaved(const FileKind& kind, const std::string& path) {
        // Checks use EXPECT so a failed check still returns the document; null comes back only
        // when NewDocument made nothing, and callers ASSERT on that.
        TDocumentForm* document = form_->NewDocument(kind.kind, kind.untitled, kind.animation);
        EXPECT_NE(document, nullptr);
        if (!document) return nullptr;
        Edit(document, 1);
        platform::DialogScript script;
        script.AnswerFileDialog({true, {path}, 1});
        form_->miFileSaveAs->trigger();
        Drain();
        EXPECT_TRUE(script.MessageBoxes().empty());
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_FALSE(Modified(document));
        return document;
    }

    // Members are destroyed in reverse order, so form_, built from recording_, goes before
    // recording_ and env_; TearDown resets it earlier still.
    ShellEnvironment env_;
    RecordingServices recording_;
    std::unique_ptr<TMainForm> form_;
};

// Two names over one fixture, grouping save tests apart from open tests.
class TMainFormSaveTest : public DocumentFilesFixture {};
class TMainFormOpenTest : public DocumentFilesFixture {};

}  // namespace

// Save and Save As of every kind, refused by the file system: the program goes on, the user
// reads which file and why, and the window, the file on disk, the folder and the recent
// files are as they were, the document still to be saved.
TEST_F(TMainFormSaveTest, AFailedSaveSaysWhyAndLeavesEverythingAsItWas) {
    // For each kind, the document is first saved once, so every failing case below is measured
    // against a file that exists.
    for (const FileKind& kind : kFileKinds) {
        SCOPED_TRACE(kind.name);
        const std::string folder = Folder(kind.name);
        const std::string saved = folder + "doc" + kind.extension;
        // A regular file named "a file": a path through it, "a file/new.ext", fails with "Not a
        // directory".
        env_.WriteFile(folder + "a file", "not a folder");
        TDocumentForm* document = NewSaved(kind, saved);
        ASSERT_NE(document, nullptr);
        // A second change leaves the document modified; bytes, recent files, listing, caption and
        // window count are taken now and must match after every failed case.
        Edit(document, 2);
        const std::vector<uint8_t> bytes = platform::ReadFileBytes(saved);
        const std::vector<std::string> recent = RecentList();
        const std::set<std::string> listing = FolderListing(folder);
        const QString caption = document->FormWidget()->windowTitle();
        const int windows = WindowCount();

        struct Case {
            const char* what;
            std::string target;
            const char* reason;
            std::function<void(platform::DialogScript&)> run;
        };
        // elsewhere cannot be created at all; beside is a new name in the same folder, so a save
        // there must not leave a file behind.
        const std::string elsewhere = folder + "a file/new" + kind.extension;
        const std::string beside = folder + "other" + kind.extension;
        const Case cases[] = {
            {"Save on a full disk", saved, "File too large",
             [&](platform::DialogScript&) {
                 // The full disk lasts only while this object lives, that is for the trigger; the
                 // next case, and the final Save, have room again.
                 const FullDisk full;
                 form_->miFileSave->trigger();
             }},
            {"Save As into a folder that cannot be written", elsewhere, "Not a directory",
             [&](platform::DialogScript& script) {
                 script.AnswerFileDialog({true, {elsewhere}, 1});
                 form_->miFileSaveAs->trigger();
             }},
            {"Save As on a full disk", beside, "File too large",
             [&](platform::DialogScript& script) {
                 script.AnswerFileDialog({true, {beside}, 1});
                 const FullDisk full;
                 form_->miFileSaveAs->trigger();
             }},
            {"Yes to saving when the window closes, on a full disk", saved, "File too large",
             [&](platform::DialogScript& script) {
                 // Yes answers the close question with a save that then fails; the window must
                 // stay open, as WindowCount shows.
                 script.AnswerMessageBox(platform::IDYES);
                 const FullDisk full;
                 form_->MdiArea->currentSubWindow()->close();
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Each case starts with the document in front, since Save acts on the active document
            // and the close case closes currentSubWindow.
            form_->ActivateDocument(document);
            Drain();
            platform::DialogScript script;
            c.run(script);
            Drain();
            // The last message box is the report: in the close case the question comes first.
            ASSERT_FALSE(script.MessageBoxes().empty());
            const platform::MessageBoxRequest& report = script.MessageBoxes().back();
            EXPECT_NE(report.text.find(c.target), std::string::npos) << report.text;
            EXPECT_NE(report.text.find(c.reason), std::string::npos) << report.text;
            EXPECT_EQ(report.style & 0xF0, platform::MB_ICONERROR);

            EXPECT_EQ(WindowCount(), windows);
            EXPECT_EQ(form_->ActiveDocument(), document);
            EXPECT_TRUE(Modified(document));
            // Refreshing first makes Save's enabled state reflect the document as it is now.
            form_->RefreshFileMenu();
            EXPECT_TRUE(form_->miFileSave->isEnabled());
            EXPECT_EQ(form_->DocumentFileName(document), saved);
            EXPECT_EQ(document->FormWidget()->windowTitle(), caption);
            EXPECT_EQ(RecentList(), recent);
            // Unchanged bytes and listing show the failed save neither touched the old file nor
            // left a new or partial one.
            EXPECT_EQ(platform::ReadFileBytes(saved), bytes);
            EXPECT_EQ(FolderListing(folder), listing);
        }

        // With room on the disk again, Save writes the changes.
        platform::DialogScript script;
        // The listing matches again here: a good save over the same name adds no file either.
        form_->ActivateDocument(document);
        form_->miFileSave->trigger();
        Drain();
        EXPECT_TRUE(script.MessageBoxes().empty());
        EXPECT_FALSE(Modified(document));
        EXPECT_NE(platform::ReadFileBytes(saved), bytes);
        EXPECT_EQ(FolderListing(folder), listing);
    }
}

// A save over a file that changed on disk since this window read or saved it asks first: No
// keeps the other's file and the document to be saved, Yes saves over it.
TEST_F(TMainFormSaveTest, ASaveOverAFileChangedSinceItWasReadAsksFirst) {
    for (const FileKind& kind : kFileKinds) {
        const std::string folder = Folder(kind.name);
        struct Writer {
            const char* what;
            std::function<void(const std::string& path)> write;
        };
        // One writer replaces the file, the other writes into it; the save must notice either
        // change.
        const Writer writers[] = {
            {"another program replaces it",
             [](const std::string& path) { platform::WriteFileAtomically(path, std::vector<uint8_t>{1, 2, 3}); }},
            {"another program writes into it",
             [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc) << "changed"; }},
            // Another window of this program can not save as it: SaveAsOntoAFileAnotherWindowHoldsIsRefused.
        };
        for (const Writer& writer : writers) {
            SCOPED_TRACE(std::string(kind.name) + ", " + writer.what);
            // The writer's words name the file, e.g. "another program replaces it.qvt", so each
            // writer has its own file in the kind's folder.
            const std::string path = folder + writer.what + kind.extension;
            TDocumentForm* document = NewSaved(kind, path);
            ASSERT_NE(document, nullptr);
            const int windows = WindowCount();
            // The other program writes after this window's save and before its next change; theirs
            // keeps its bytes to show No left them alone.
            writer.write(path);
            const std::vector<uint8_t> theirs = platform::ReadFileBytes(path);
            Edit(document, 2);

            platform::DialogScript script;
            // No: exactly one Yes/No question naming the path, the file unchanged, the document
            // still modified and no window added.
            script.AnswerMessageBox(platform::IDNO);
            form_->miFileSave->trigger();
            Drain();
            ASSERT_EQ(script.MessageBoxes().size(), 1u);
            EXPECT_NE(script.MessageBoxes()[0].text.find(path), std::string::npos);
            EXPECT_EQ(platform::MessageBoxButtons(script.MessageBoxes()[0].style), platform::MB_YESNO);
            EXPECT_EQ(platform::ReadFileBytes(path), theirs);
            EXPECT_TRUE(Modified(document));
            EXPECT_EQ(WindowCount(), windows);

            // The same script answers Yes; the count of two is this save's single question, and
            // the file now holds this window's document.
            script.AnswerMessageBox(platform::IDYES);
            form_->miFileSave->trigger();
            Drain();
            EXPECT_EQ(script.MessageBoxes().size(), 2u);
            EXPECT_NE(platform::ReadFileBytes(path), theirs);
            EXPECT_FALSE(Modified(document));

            // The file is this window's own again: the next save does not ask.
            Edit(document, 3);
            form_->miFileSave->trigger();
            Drain();
            EXPECT_EQ(script.MessageBoxes().size(), 2u);
            EXPECT_FALSE(Modified(document));
            // The document was just saved, so closing asks nothing.
            form_->MdiArea->currentSubWindow()->close();
            Drain();
        }
    }
}

// Every way of opening a file that is open already brings its window to the front, under
// whatever name leads to the file; only another file opens a window.
TEST_F(TMainFormOpenTest, AFileOpenAlreadyComesToTheFrontInItsWindow) {
    // Saved, then closed, then opened again through OpenFile, so the open is the plain one; sub
    // serves the relative path and the link a second name for the file.
    for (const FileKind& kind : kFileKinds) {
        SCOPED_TRACE(kind.name);
        const std::string folder = Folder(kind.name);
        const std::string path = folder + "doc" + kind.extension;
        NewSaved(kind, path);
        form_->MdiArea->currentSubWindow()->close();
        Drain();
        std::filesystem::create_directory(folder + "sub");
        std::filesystem::create_symlink(path, folder + "link" + kind.extension);
        const int before = WindowCount();
        // Exactly one window is added; its document is the one every way below must bring forward.
        form_->OpenFile(path);
        Drain();
        ASSERT_EQ(WindowCount(), before + 1);
        TDocumentForm* document = form_->ActiveDocument();
        ASSERT_NE(document, nullptr);

        struct Way {
            const char* what;
            std::function<void()> open;
        };
        // Names that differ from path but lead to the same file: a link, "../doc" from sub, and
        // "sub/../link", which goes through a parent step and a link.
        const Way ways[] = {
            {"File > Open",
             [&] {
                 platform::DialogScript script;
                 script.AnswerFileDialog({true, {path}, 1});
                 form_->miFileOpen->trigger();
             }},
            {"File > Open of a link to it",
             [&] {
                 platform::DialogScript script;
                 script.AnswerFileDialog({true, {folder + "link" + kind.extension}, 1});
                 form_->miFileOpen->trigger();
             }},
            {"a relative path",
             [&] {
                 const WorkingFolder working(folder + "sub");
                 form_->OpenFile(std::string("../doc") + kind.extension);
             }},
            {"Open Recent",
             [&] {
                 form_->RefreshFileMenu();
                 for (QAction* item : form_->miOpenRecent->actions())
                     if (RecentFilePath(item->text().toStdString()) == path) {
                         item->trigger();
                         return;
                     }
                 ADD_FAILURE() << "not in Open Recent";
             }},
            {"a second start's hand-over",
             [&] { form_->HandleCommand("open=" + folder + "sub/../link" + kind.extension); }},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.what);
            // Another window in front first.
            TDocumentForm* other = form_->NewDocument(TDocumentForm::dkText, "Untitled.qvt");
            ASSERT_NE(other, nullptr);
            Drain();
            ASSERT_EQ(form_->ActiveDocument(), other);
            const int windows = WindowCount();
            way.open();
            Drain();
            EXPECT_EQ(WindowCount(), windows);
            EXPECT_EQ(form_->ActiveDocument(), document);
            form_->ActivateDocument(other);
            form_->MdiArea->currentSubWindow()->close();
            Drain();
        }

        // Another file of the same name elsewhere is another document.
        std::filesystem::copy_file(path, folder + "sub/doc" + kind.extension);
        const int windows = WindowCount();
        form_->OpenFile(folder + "sub/doc" + kind.extension);
        Drain();
        EXPECT_EQ(WindowCount(), windows + 1);
        EXPECT_NE(form_->ActiveDocument(), document);
    }
}

// What is no file of its kind, opened every way a user opens a file (the command line and a
// second start's "open=", File > Open, Open Recent): a FIFO is never waited on, a device
// never read; the user reads which file and why, and no window is left behind.
TEST_F(TMainFormOpenTest, WhatIsNoDocumentIsRefusedNamingTheFileAndOpensNoWindow) {
    // make builds what lies at path; real is the target for the link to a FIFO and exists in no
    // other case.
    struct Content {
        const char* what;
        std::function<void(const std::string& path, const std::string& real)> make;
        const char* reason;  // for every kind; null: per kind below
    };
    const Content contents[] = {
        {"a FIFO", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         "Not a regular file (a FIFO)"},
        {"a link to a FIFO",
         [](const std::string& path, const std::string& real) {
             ASSERT_EQ(::mkfifo(real.c_str(), 0644), 0);
             std::filesystem::create_symlink(real, path);
         },
         "Not a regular file (a FIFO)"},
        {"a link to a device", [](const std::string& path, const std::string&) {
             std::filesystem::create_symlink("/dev/null", path);
         },
         "Not a regular file (a device)"},
        {"an empty file", [](const std::string& path, const std::string&) { std::ofstream(path, std::ios::binary); },
         nullptr},
        {"bytes of no format",
         [](const std::string& path, const std::string&) {
             std::ofstream(path, std::ios::binary) << std::string(64, '\x9c') << "binary";
         },
         nullptr},
    };
    // The format's own words for a file of no format.
    const auto formatReason = [](const FileKind& kind, const Content& content) -> const char* {
        if (std::string(kind.extension) == ".qvt") return "Bad file format";
        // GIF reports an empty file differently from bytes of no format.
        if (std::string(kind.extension) == ".gif")
            return std::string(content.what) == "an empty file" ? "GIF file is truncated." : "Not a GIF file.";
        if (std::string(kind.extension) == ".rdf") return "Bad .rdf file format.";
        return "";
    };
    struct Way {
        const char* what;
        std::function<void(TMainForm&, const std::string& path, platform::DialogScript&)> open;
    };
    const Way ways[] = {
        {"the command line",
         [](TMainForm& form, const std::string& path, platform::DialogScript&) { form.OpenFile(path); }},
        {"a second start's hand-over",
         [](TMainForm& form, const std::string& path, platform::DialogScript&) { form.HandleCommand("open=" + path); }},
        {"File > Open",
         [](TMainForm& form, const std::string& path, platform::DialogScript& script) {
             script.AnswerFileDialog({true, {path}, 1});
             form.miFileOpen->trigger();
         }},
        {"Open Recent",
         [](TMainForm& form, const std::string& path, platform::DialogScript&) {
             // The file was never opened, so it is put on the recent list first; otherwise the
             // item could not be found.
             AddRecentFile(path);
             form.RefreshFileMenu();
             for (QAction* item : form.miOpenRecent->actions())
                 if (RecentFilePath(item->text().toStdString()) == path) {
                     item->trigger();
                     return;
                 }
             ADD_FAILURE() << "not in Open Recent";
         }},
    };
    // Every kind meets every content by every way: 4 × 5 × 4, 80 runs, each in a fresh "open"
    // folder.
    for (const FileKind& kind : kFileKinds) {
        for (const Content& content : contents) {
            for (const Way& way : ways) {
                SCOPED_TRACE(std::string(kind.name) + ", " + content.what + ", " + way.what);
                const std::string folder = Folder("open");
                const std::string path = folder + "doc" + kind.extension;
                const std::string real = folder + "real" + kind.extension;
                content.make(path, real);
                const int windows = WindowCount();
                platform::DialogScript script;
                // OK answers the one error report expected.
                script.AnswerMessageBox(platform::IDOK);
                {
                    // Watches the FIFO itself: path when path is one, otherwise real, the target
                    // of the link case. The block ends the watch before the checks and before the
                    // folder is removed.
                    testsupport::FifoRelease release(std::filesystem::is_fifo(path) ? path : real);
                    way.open(*form_, path, script);
                    Drain();
                    release.Stop();
                    EXPECT_FALSE(release.Released()) << "waited on the FIFO";
                }
                EXPECT_EQ(WindowCount(), windows);
                ASSERT_EQ(script.MessageBoxes().size(), 1u);
                const std::string text = script.MessageBoxes()[0].text;
                EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
                EXPECT_NE(text.find(path), std::string::npos) << text;
                // The content's own reason when it has one, else the format's words for this kind.
                EXPECT_NE(text.find(content.reason ? content.reason : formatReason(kind, content)), std::string::npos) << text;
                // Removing the folder lets the next run make the same names; mkfifo fails where a
                // name already exists.
                std::filesystem::remove_all(folder);
            }
        }
    }
}

// Save As onto a file that another window holds (by its name or through a link) is refused
// with the reason, as Open brings that window forward: the file, both windows and the recent
// files stay as they were, and one file keeps one window. Save As onto the window's own file
// is a save.
TEST_F(TMainFormSaveTest, SaveAsOntoAFileAnotherWindowHoldsIsRefused) {
    // The holder saves and holds held; link is a second name for it; other, changed, tries Save As
    // onto each name.
    for (const FileKind& kind : kFileKinds) {
        SCOPED_TRACE(kind.name);
        const std::string folder = Folder(kind.name);
        const std::string held = folder + "held" + kind.extension;
        const std::string link = folder + "link" + kind.extension;
        TDocumentForm* holder = NewSaved(kind, held);
        ASSERT_NE(holder, nullptr);
        std::filesystem::create_symlink(held, link);
        const std::vector<uint8_t> bytes = platform::ReadFileBytes(held);
        TDocumentForm* other = form_->NewDocument(kind.kind, kind.untitled, kind.animation);
        ASSERT_NE(other, nullptr);
        Edit(other, 3);
        // Both names are refused with the same text, which quotes the target as the user chose it.
        for (const std::string& target : {held, link}) {
            SCOPED_TRACE(target);
            const std::vector<std::string> recent = RecentList();
            const int windows = WindowCount();
            platform::DialogScript script;
            script.AnswerFileDialog({true, {target}, 1});
            script.AnswerMessageBox(platform::IDOK);
            form_->ActivateDocument(other);
            form_->miFileSaveAs->trigger();
            Drain();
            ASSERT_EQ(script.MessageBoxes().size(), 1u);
            EXPECT_EQ(script.MessageBoxes()[0].text, "\"" + target +
                                                         "\" is open in another window. Save it from that window, or "
                                                         "choose another name.");
            EXPECT_EQ(platform::ReadFileBytes(held), bytes);
            EXPECT_EQ(WindowCount(), windows);
            EXPECT_TRUE(Modified(other));
            // The refused document keeps its untitled name, and held stays the holder's alone.
            EXPECT_EQ(form_->DocumentFileName(other), kind.untitled);
            EXPECT_EQ(form_->DocumentOfFile(held), holder);
            EXPECT_EQ(RecentList(), recent);
        }
        // The holder itself may save as its own name.
        Edit(holder, 4);
        platform::DialogScript script;
        script.AnswerFileDialog({true, {held}, 1});
        form_->ActivateDocument(holder);
        form_->miFileSaveAs->trigger();
        Drain();
        EXPECT_TRUE(script.MessageBoxes().empty());
        EXPECT_FALSE(Modified(holder));
    }
}
