// The sign file manager against the simulated sign: directory, sending, reading, renaming,
// removing, restarting and the checks of sign file names.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/core/exception.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/ui_application.h"
#include "signsoft/comm/active_link.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/shell/fileman_form.h"
#include "signsoft/shell/tests/sign_dialog_test_support.h"
#include "testsupport/sanitizers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Collects the column 0 text of each top-level row in list order, so tests comparing it with a
// vector also check the order of the listing.
std::vector<std::string> Captions(const TFilemanForm& form) {
    std::vector<std::string> captions;
    for (int i = 0; i < form.ListView1->topLevelItemCount(); ++i)
        captions.push_back(form.ListView1->topLevelItem(i)->text(0).toStdString());
    return captions;
}

// Finds a row by a linear search over the top-level rows, comparing column 0 text. The first match
// wins, and nullptr comes back when no row matches, which callers assert against.
QTreeWidgetItem* Row(const TFilemanForm& form, const std::string& caption) {
    for (int i = 0; i < form.ListView1->topLevelItemCount(); ++i)
        if (form.ListView1->topLevelItem(i)->text(0).toStdString() == caption) return form.ListView1->topLevelItem(i);
    return nullptr;
}

// Clearing first makes the selection exactly the named rows, and the last name becomes the current
// item. An ASSERT_NE failure here returns only from this helper; the calling test goes on.
void Select(TFilemanForm& form, const std::vector<std::string>& captions) {
    form.ListView1->clearSelection();
    for (const std::string& caption : captions) {
        QTreeWidgetItem* row = Row(form, caption);
        ASSERT_NE(row, nullptr) << caption;
        form.ListView1->setCurrentItem(row, 0, QItemSelectionModel::Select);
    }
}

// Gives deterministic pseudo-random bytes: each byte is bits 16 to 23 of a linear congruential
// step, so the same size and seed always give the same data. For example, seed 1 becomes
// 1103527590, and 1103527590 >> 16 is 16838, whose low byte is 198.
Bytes Pattern(size_t size, uint32_t seed) {
    Bytes bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

// Binary mode keeps bytes such as 0x0D 0x0A and 0x1A unchanged. The stream is a temporary that
// closes at the end of the statement, and write errors are not checked.
void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file through istreambuf_iterator. A missing file yields an empty vector, so the
// comparison that follows fails instead of throwing.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Must match Label1's text exactly. The uint64_t parameters print large figures as positive, e.g.
// Summary(0xFFFFFFF0, 0x80000001) gives "Total 4294967280 bytes (2147483649 bytes free)".
std::string Summary(uint64_t total, uint64_t free) {
    return "Total " + std::to_string(total) + " bytes (" + std::to_string(free) + " bytes free)";
}

// Where a row's cell of column shows.
QPoint Cell(const TFilemanForm& form, QTreeWidgetItem* row, int column) {
    // Turns the row into a model index at the given column; the centre of its visualRect is in
    // viewport coordinates, which is what QTest mouse events on the viewport expect.
    const QModelIndex index = form.ListView1->model()->index(form.ListView1->indexOfTopLevelItem(row), column);
    return form.ListView1->visualRect(index).center();
}

// A click as the user gives it: on the row's name.
void ClickRow(TFilemanForm& form, const std::string& caption, Qt::KeyboardModifiers modifiers = {}) {
    QTreeWidgetItem* row = Row(form, caption);
    ASSERT_NE(row, nullptr) << caption;
    // The click goes to the viewport, not to the tree widget itself, because the rows are drawn
    // and hit-tested there.
    QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, modifiers, Cell(form, row, 0));
}

// The caption editor, when one is open.
QLineEdit* Editor(const TFilemanForm& form) {
    // Only a visible line edit counts, so an editor that still exists but has been closed reads as
    // no editor.
    for (QLineEdit* edit : form.ListView1->findChildren<QLineEdit*>())
        if (edit->isVisible()) return edit;
    return nullptr;
}

// Longer than any wait of the list before a rename starts.
int PastRenameDelay() { return QApplication::doubleClickInterval() + 300; }

// The form shown and active, listing the sign's files, keyboard focus in the list.
void ShowListing(TFilemanForm& form) {
    // Showing and activating the window comes before any clicks or keys, so that they reach the
    // list. The ASSERT ends only this helper if activation never happens.
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.ReadDirectory();
    // Focus in the list lets Ctrl+A and F2 go to it rather than to a button.
    form.ListView1->setFocus();
}

}  // namespace

TEST(TFilemanForm, ListsTheSignsFilesWithTotalAndFreeBytes) {
    // Versions 3 and 2 format the listing differently: version 3 shows seconds and a bare byte
    // count, version 2 shows no seconds and a thousands separator.
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        signdlgtest::SignRig rig(version);
        rig.peer.server.PutFile("a.txt", Pattern(1234, 1));
        // The closer records failures reported while progress windows are open; an empty list
        // means none were reported.
        signdlgtest::ProgressCloser closer;
        TFilemanForm form(rig.Jobs(), &rig.owner);
        form.ReadDirectory();
        EXPECT_TRUE(closer.failures.empty());
        // screen.bmp shows up although this test never puts it, so the simulated sign starts out
        // holding it.
        ASSERT_EQ(Captions(form), (std::vector<std::string>{"a.txt", "screen.bmp"}));
        const QTreeWidgetItem* row = form.ListView1->topLevelItem(0);
        // The file's time is all zero bits on the simulated sign.
        EXPECT_EQ(row->text(1).toStdString(), version >= 3 ? "0.0.0 00:00:00" : "0.0.0 00:00");
        EXPECT_EQ(row->text(2).toStdString(), version >= 3 ? "1234" : "1,234");
        // With 1u << 20 total, the expected figures are 1048576 total and 1048576 - 1234 - 70 =
        // 1047272 free.
        EXPECT_EQ(form.Label1->text().toStdString(), Summary(1u << 20, (1u << 20) - 1234 - 70));
        // Nothing is current yet: nothing to remove or read.
        EXPECT_FALSE(form.BnRemove->isEnabled());
        EXPECT_FALSE(form.BnRead->isEnabled());
        // The buttons follow the current item, not the mere presence of rows: they turn on only
        // once a row is current.
        form.ListView1->setCurrentItem(form.ListView1->topLevelItem(1));
        EXPECT_TRUE(form.BnRemove->isEnabled());
        EXPECT_TRUE(form.BnRead->isEnabled());
    }
}

TEST(TFilemanForm, LargeTotalsAndAnEmptyListing) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    TFilemanForm form(rig.Jobs(), &rig.owner);
    // Figures above 2^31 stay positive.
    rig.peer.server.SetDirectoryOverride(signdlgtest::RootListing({"big.dat"}, 0xFFFFFFF0u, 0x80000001u), {});
    form.ReadDirectory();
    EXPECT_EQ(Captions(form), std::vector<std::string>{"big.dat"});
    EXPECT_EQ(form.Label1->text().toStdString(), Summary(0xFFFFFFF0u, 0x80000001u));
    // A listing of no files leaves the label empty.
    rig.peer.server.SetDirectoryOverride(signdlgtest::RootListing({}, 5000, 4000), {});
    form.ReadDirectory();
    EXPECT_TRUE(Captions(form).empty());
    // The label is empty rather than showing a zero-file summary, even though this listing carries
    // totals of 5000 and 4000.
    EXPECT_TRUE(form.Label1->text().isEmpty());
    EXPECT_FALSE(form.BnRemove->isEnabled());
    EXPECT_TRUE(closer.failures.empty());
}

TEST(TFilemanForm, TheNameColumnShowsWholeEightThreeNames) {
    // Each name is exactly 8.3, built from narrow and wide glyphs, so the column has to fit the
    // widest case.
    const std::vector<std::string> names = {"00000000.000", "WWWWWWWW.WWW", "mmmmmmmm.mmm"};
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        signdlgtest::SignRig rig(version);
        signdlgtest::ProgressCloser closer;
        for (const std::string& name : names) rig.peer.server.PutFile(name, {1});
        TFilemanForm form(rig.Jobs(), &rig.owner);
        form.show();
        form.ReadDirectory();
        // As the list draws a cell: its text less the style's margins, elided when longer.
        const int margins = 2 * (form.ListView1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                                      form.ListView1) + 1);
        int rows = 0;
        for (int i = 0; i < form.ListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = form.ListView1->topLevelItem(i);
            // Only the three test names are measured; other rows, such as screen.bmp, are skipped.
            if (std::find(names.begin(), names.end(), row->text(0).toStdString()) == names.end()) continue;
            ++rows;
            const int room = form.ListView1->columnWidth(0) - margins;
            // elidedText returns the text unchanged when it fits in room, so equality means column
            // 0 shows the whole name.
            EXPECT_EQ(form.ListView1->fontMetrics().elidedText(row->text(0), Qt::ElideRight, room), row->text(0));
        }
        // Counting the rows keeps the loop from passing vacuously if none of the names were
        // listed.
        EXPECT_EQ(rows, 3);
    }
}

TEST(TFilemanForm, AddRefusesASelectionHoldingALongNameAndSendsNothing) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    const std::string ok = rig.env.Path("ok.txt");
    const std::string longName = rig.env.Path("abcdefghi.txt");  // 13 characters
    WriteFileBytes(ok, {1, 2, 3});
    WriteFileBytes(longName, {4, 5, 6});
    TFilemanForm form(rig.Jobs(), &rig.owner);
    platform::DialogScript script;
    // The scripted answer returns both paths as the user's choice, with the acceptable file first.
    script.AnswerFileDialog({true, {ok, longName}, 1});
    script.AnswerMessageBox(platform::IDOK);
    form.BnAdd->click();
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    EXPECT_TRUE(script.FileDialogs()[0].multiSelect);
    EXPECT_EQ(script.FileDialogs()[0].filter, "All File(*.*)|*.*");
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
    EXPECT_EQ(script.MessageBoxes()[0].text, "File name \"abcdefghi.txt\" is longer than 12 characters.");
    // No job ran and ok.txt never reached the sign, even though it came before the long name: the
    // names are checked before anything is sent.
    EXPECT_EQ(rig.jobsRun, 0);
    EXPECT_FALSE(rig.peer.server.HasFile("ok.txt"));
}

// Every check that can refuse a chosen file runs before the first file goes: a selection
// with one file that cannot go is refused whole with a message naming that file and why;
// no job runs, the link is not opened and the sign's files stay as they were, at the
// versions of the byte commands and of the packets.
TEST(TFilemanForm, AddRefusesTheWholeSelectionWhenOneFileCannotGo) {
    // make builds the troublesome file at the given path; message is the expected box text, where
    // %s is replaced by that file's full path.
    struct Case {
        const char* what;
        std::string name;
        std::function<void(const std::string& path)> make;
        std::string message;  // the path in it as %s
    };
    const auto plain = [](const std::string& path) { WriteFileBytes(path, {5}); };
    const Case cases[] = {
        {"a name the code page cannot hold", "\u5b57.png", plain,
         "The file name \"\u5b57.png\" cannot be written in the sign's code page."},
        {"a blank", "a b.png", plain,
         "File name \"a b.png\" can not be a sign file name: it may not hold a blank, \"/\", \"\\\", \"..\" or "
         "control characters."},
        {"a name too long", "abcdefghi.png", plain, "File name \"abcdefghi.png\" is longer than 12 characters."},
        {"more than a sign holds", "big.png",
         [](const std::string& path) {
             WriteFileBytes(path, {1});
             // Growing the file to one byte past kMaxSignFileSize gives 16777217 bytes against the
             // limit of 16777216 that the expected message states.
             std::filesystem::resize_file(path, kMaxSignFileSize + 1);
         },
         "File \"big.png\" has 16777217 bytes, more than a sign holds (at most 16777216)."},
        {"a file gone since it was chosen", "gone.png", [](const std::string&) {},
         "Cannot open file \"%s\". No such file or directory"},
        {"a folder", "dir.png", [](const std::string& path) { std::filesystem::create_directories(path); },
         "Cannot open file \"%s\". Is a directory"},
    };
    // Each case runs at each of versions 1, 2 and 3 on a fresh rig, so no sign state carries over
    // from one case to the next.
    for (int version : {1, 2, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(version) + ": " + c.what);
            signdlgtest::SignRig rig(version);
            signdlgtest::ProgressCloser closer;
            rig.peer.server.PutFile("old.png", {9, 9});
            // The snapshot of names and old.png's bytes is what proves the sign's files are left
            // untouched.
            const auto before = rig.peer.server.FileNames();
            const std::string ok1 = rig.env.Path("ok1.png"), ok2 = rig.env.Path("ok2.png");
            WriteFileBytes(ok1, {1});
            WriteFileBytes(ok2, {2});
            const std::string bad = rig.env.Path(c.name);
            c.make(bad);
            TFilemanForm form(rig.Jobs(), &rig.owner);
            platform::DialogScript script;
            // The bad file comes last, so a check made file by file would already have sent ok1
            // and ok2.
            script.AnswerFileDialog({true, {ok1, ok2, bad}, 1});
            script.AnswerMessageBox(platform::IDOK);
            form.BnAdd->click();
            ASSERT_EQ(script.MessageBoxes().size(), 1u);
            EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
            std::string expected = c.message;
            // Only the open-failure messages name the full path; the other messages name the bare
            // file name and have no %s to replace.
            if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, bad);
            EXPECT_EQ(script.MessageBoxes()[0].text, expected);
            EXPECT_EQ(rig.jobsRun, 0);
            EXPECT_TRUE(closer.failures.empty());
            EXPECT_EQ(rig.peer.server.FileNames(), before);
            EXPECT_EQ(rig.peer.server.File("old.png").data, (Bytes{9, 9}));
            // Nothing raw reached the simulated sign, which shows the link was never opened.
            EXPECT_TRUE(rig.peer.Sign()->RawReceived().empty());
        }
    }
}

TEST(TFilemanForm, FilesSentAndReadBackArriveByteIdentical) {
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        signdlgtest::SignRig rig(version);
        signdlgtest::ProgressCloser closer;
        const Bytes big = Pattern(3000, 7);
        // The small file holds zero, 0xFF, CR, LF and 0x1A, so any text-mode translation on the
        // way out or back would show up as a difference.
        const Bytes small = {0, 0xFF, 0x0D, 0x0A, 0x1A};
        WriteFileBytes(rig.env.Path("Big.BIN"), big);
        WriteFileBytes(rig.env.Path("small.dat"), small);
        TFilemanForm form(rig.Jobs(), &rig.owner);
        platform::DialogScript script;
        script.AnswerFileDialog({true, {rig.env.Path("Big.BIN"), rig.env.Path("small.dat")}, 1});
        form.BnAdd->click();
        EXPECT_TRUE(closer.failures.empty());
        // The names keep their case; the directory is read again.
        EXPECT_EQ(rig.peer.server.File("Big.BIN").data, big);
        EXPECT_EQ(rig.peer.server.File("small.dat").data, small);
        // The directory is read again after sending, so the new files appear among the captions
        // without a Refresh.
        EXPECT_EQ(Captions(form), (std::vector<std::string>{"Big.BIN", "screen.bmp", "small.dat"}));

        const std::string folder = rig.env.Path("back");
        std::filesystem::create_directories(folder);
        Select(form, {"Big.BIN", "small.dat"});
        // The second dialog, at index 1 because the first was for Add, must be a folder chooser
        // titled "Save to".
        script.AnswerFileDialog({true, {folder}, 1});
        form.BnRead->click();
        ASSERT_EQ(script.FileDialogs().size(), 2u);
        EXPECT_EQ(script.FileDialogs()[1].kind, platform::FileDialogRequest::Kind::Folder);
        EXPECT_EQ(script.FileDialogs()[1].title, "Save to");
        EXPECT_EQ(ReadBytes(folder + "/Big.BIN"), big);
        EXPECT_EQ(ReadBytes(folder + "/small.dat"), small);
        // Exactly two entries: reading writes nothing besides the selected files.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
        EXPECT_TRUE(closer.failures.empty());
        // A count of zero means no dialog appeared without a scripted answer.
        EXPECT_EQ(script.Unexpected(), 0);
    }
}

TEST(TFilemanForm, ReadWritesNothingForAHostileName) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    // The listing holds a name with "../", next to an ordinary one.
    rig.peer.server.PutFile("../evil.txt", {1, 2, 3});
    rig.peer.server.PutFile("good.txt", {4, 5, 6});
    TFilemanForm form(rig.Jobs(), &rig.owner);
    form.ReadDirectory();
    ASSERT_NE(Row(form, "../evil.txt"), nullptr);
    // The target folder is nested, so a file escaping through "../" would land at in/evil.txt,
    // which is checked below.
    const std::string folder = rig.env.Path("in/target");
    std::filesystem::create_directories(folder);
    Select(form, {"../evil.txt", "good.txt"});
    platform::DialogScript script;
    script.AnswerMessageBox(platform::IDOK);
    form.BnRead->click();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Error");
    EXPECT_NE(script.MessageBoxes()[0].text.find("../evil.txt"), std::string::npos);
    // The refusal comes before the folder dialog, and good.txt is not read either: the whole
    // selection is refused.
    EXPECT_TRUE(script.FileDialogs().empty());
    EXPECT_FALSE(std::filesystem::exists(rig.env.Path("in/evil.txt")));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(TFilemanForm, RenameChecksTheNewNameFirst) {
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        signdlgtest::SignRig rig(version);
        signdlgtest::ProgressCloser closer;
        rig.peer.server.PutFile("old.txt", {1, 2, 3});
        rig.peer.server.PutFile("other.txt", {4});
        TFilemanForm form(rig.Jobs(), &rig.owner);
        form.ReadDirectory();
        QTreeWidgetItem* row = Row(form, "old.txt");
        ASSERT_NE(row, nullptr);
        form.ListView1->setCurrentItem(row);
        const int jobs = rig.jobsRun;

        platform::DialogScript script;
        // A null message means only the Error caption is checked for that name.
        struct Refused {
            const char* name;
            const char* message;
        } refused[] = {
            {"other.txt", "File \"other.txt\" already exists."},
            {"abcdefghi.txt", "File name \"abcdefghi.txt\" is longer than 12 characters."},
            {"a b.txt", nullptr},
            {"a/b.txt", nullptr},
        };
        for (const auto& r : refused) {
            SCOPED_TRACE(r.name);
            script.AnswerMessageBox(platform::IDOK);
            // Setting the caption stands for a finished edit: the form acts on the change of the
            // row's text.
            row->setText(0, r.name);
            ASSERT_FALSE(script.MessageBoxes().empty());
            EXPECT_EQ(script.MessageBoxes().back().caption, "Error");
            if (r.message) {
                EXPECT_EQ(script.MessageBoxes().back().text, r.message);
            }
            // After a refusal the caption goes back to the old name, and no job has run.
            EXPECT_EQ(row->text(0).toStdString(), "old.txt");
        }
        row->setText(0, "old.txt");  // its own name: nothing happens
        EXPECT_EQ(rig.jobsRun, jobs);

        // At 12 characters this name is the longest that is accepted, and exactly one rename job
        // runs.
        row->setText(0, "twelve12.txt");  // 12 characters
        EXPECT_EQ(rig.jobsRun, jobs + 1);
        EXPECT_TRUE(closer.failures.empty());
        EXPECT_TRUE(rig.peer.server.HasFile("twelve12.txt"));
        EXPECT_FALSE(rig.peer.server.HasFile("old.txt"));
        EXPECT_EQ(rig.peer.server.File("twelve12.txt").data, (Bytes{1, 2, 3}));
        EXPECT_EQ(row->text(0).toStdString(), "twelve12.txt");
        // RowName must follow the caption once the sign has renamed the file.
        EXPECT_EQ(TFilemanForm::RowName(row), "twelve12.txt");
        EXPECT_EQ(script.Unexpected(), 0);
    }
}

TEST(TFilemanForm, ARenameTheSignRefusesGetsItsOldCaptionBack) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    // The listing names a file the sign does not hold: the sign answers error 2.
    rig.peer.server.SetDirectoryOverride(signdlgtest::RootListing({"ghost.txt"}, 5000, 4000), {});
    TFilemanForm form(rig.Jobs(), &rig.owner);
    form.ReadDirectory();
    QTreeWidgetItem* row = Row(form, "ghost.txt");
    ASSERT_NE(row, nullptr);
    form.ListView1->setCurrentItem(row);
    row->setText(0, "new.txt");
    // Two jobs ran: one for ReadDirectory and one for the rename attempt, since constructing the
    // form runs none.
    EXPECT_EQ(rig.jobsRun, 2);
    // The sign's error restores both the caption and RowName to the old name.
    EXPECT_EQ(row->text(0).toStdString(), "ghost.txt");
    EXPECT_EQ(TFilemanForm::RowName(row), "ghost.txt");
    EXPECT_FALSE(rig.peer.server.HasFile("new.txt"));
}

// A fill of the list that an exception ends (here the list failing once it has taken the
// first row whole, shown in the program's box) leaves the window usable: a rename of the row
// shown goes to the sign, and Refresh lists the sign's files again.
TEST(TFilemanForm, AFillThatAnExceptionEndsLeavesRenamesWorking) {
    // The throw unwinds through Qt's event delivery, which is built without exceptions: what
    // it held (objects made earlier in the test among them) stays allocated. That is Qt's,
    // not a leak of the code under test.
    const testsupport::ScopedLeakCheckOff deliveryLeftovers;
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    rig.peer.server.PutFile("old.txt", {1, 2, 3});
    TFilemanForm form(rig.Jobs(), &rig.owner);
    form.show();
    // Turns the program's exception box on for this test and off again on scope exit, even when an
    // assertion fails.
    struct ExceptionBox {
        ExceptionBox() { platform::UiApplication::SetExceptionBox(true, "Kvtsoft"); }
        ~ExceptionBox() { platform::UiApplication::SetExceptionBox(false); }
    } box;
    bool armed = true;
    // Throws only once, on the first change to an editable row, then disarms, so the later rename
    // and Refresh go through. Changes to rows that are not yet editable are let pass.
    QObject::connect(form.ListView1, &QTreeWidget::itemChanged, [&armed](QTreeWidgetItem* item) {
        if (!armed || !(item->flags() & Qt::ItemIsEditable)) return;
        armed = false;
        throw platform::Exception("The list cannot take the row.");
    });
    platform::DialogScript script;
    script.AnswerMessageBox(platform::IDOK);
    // A real click sends the exception through Qt's event delivery to the exception box, which
    // shows its text in a message box.
    QTest::mouseClick(form.BnRefesh, Qt::LeftButton);
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "The list cannot take the row.");
    // The fill ended after old.txt, so screen.bmp is missing until the next Refresh.
    ASSERT_EQ(Captions(form), (std::vector<std::string>{"old.txt"}));

    QTreeWidgetItem* row = Row(form, "old.txt");
    form.ListView1->setCurrentItem(row);
    // The row left behind by the aborted fill still takes a rename, and the rename reaches the
    // sign.
    row->setText(0, "new.txt");
    EXPECT_TRUE(rig.peer.server.HasFile("new.txt"));
    EXPECT_FALSE(rig.peer.server.HasFile("old.txt"));
    EXPECT_EQ(TFilemanForm::RowName(row), "new.txt");
    QTest::mouseClick(form.BnRefesh, Qt::LeftButton);
    EXPECT_EQ(Captions(form), (std::vector<std::string>{"new.txt", "screen.bmp"}));
    EXPECT_TRUE(closer.failures.empty());
    EXPECT_EQ(script.Unexpected(), 0);
}

TEST(TFilemanForm, RemoveEmptiesTheRowsItNamed) {
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        signdlgtest::SignRig rig(version);
        signdlgtest::ProgressCloser closer;
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) rig.peer.server.PutFile(name, {1});
        TFilemanForm form(rig.Jobs(), &rig.owner);
        form.ReadDirectory();
        Select(form, {"a.txt", "c.txt"});
        // SelectedNames gives the selected rows in list order.
        EXPECT_EQ(form.SelectedNames(), (std::vector<std::string>{"a.txt", "c.txt"}));
        form.BnRemove->click();
        EXPECT_TRUE(closer.failures.empty());
        // Only the named files go: b.txt, between them, stays both listed and on the sign.
        EXPECT_EQ(Captions(form), (std::vector<std::string>{"b.txt", "screen.bmp"}));
        EXPECT_FALSE(rig.peer.server.HasFile("a.txt"));
        EXPECT_TRUE(rig.peer.server.HasFile("b.txt"));
        EXPECT_FALSE(rig.peer.server.HasFile("c.txt"));
    }
}

TEST(TFilemanForm, RestartSendsZOnTheSharedLink) {
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        signdlgtest::SignRig rig(version);
        TFilemanForm form(rig.Jobs(), &rig.owner);
        platform::DialogScript script;
        script.AnswerMessageBox(platform::IDOK);
        form.bnReset->click();
        ASSERT_EQ(script.MessageBoxes().size(), 1u);
        EXPECT_EQ(script.MessageBoxes()[0].caption, "Success");
        EXPECT_EQ(script.MessageBoxes()[0].text, "Reset OK!!!");
        ASSERT_TRUE(rig.peer.Sign()->WaitForDelivered(1, 30000));
        // The restart delivers the payload "z" directly rather than as a job, and the shared link
        // is free again afterwards.
        EXPECT_EQ(jobtest::LastPayload(rig.peer.Delivered()), "z");
        EXPECT_EQ(rig.jobsRun, 0);
        EXPECT_FALSE(ActiveCommunication.Held());
    }
}

TEST(TFilemanForm, RestartReportsASilentSignAndABusyLink) {
    // Version 2: the restart frame of version 3 is not acknowledged.
    signdlgtest::SignRig rig(2);
    // A short timeout lets the silent sign fail quickly instead of stalling the test.
    DefaultTimeout = 100;
    rig.peer.Sign()->SetSilent(true);
    TFilemanForm form(rig.Jobs(), &rig.owner);
    platform::DialogScript script;
    script.AnswerMessageBox(platform::IDOK);
    form.bnReset->click();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Failure");
    EXPECT_EQ(script.MessageBoxes()[0].text, "Communication timeout.");
    EXPECT_FALSE(ActiveCommunication.Held());

    // Another holder keeps the link: the restart gives up after the wait, leaving it.
    TCommunication* held = ActiveCommunication.Take(CreateCommunication(nullptr), {});
    form.LinkWaitMs = 200;
    script.AnswerMessageBox(platform::IDOK);
    form.bnReset->click();
    ASSERT_EQ(script.MessageBoxes().size(), 2u);
    EXPECT_EQ(script.MessageBoxes()[1].caption, "Failure");
    EXPECT_EQ(script.MessageBoxes()[1].text, "The link is busy with another job: the sign was not restarted.");
    // The restart leaves the other holder's link as it was; the test frees it itself.
    EXPECT_EQ(ActiveCommunication.Get(), held);
    ActiveCommunication.Free();
}

TEST(TFilemanForm, SignFileNamesHoldWhatAnEightThreeNameMay) {
    const struct {
        const char* name;
        bool good;
    } cases[] = {
        {"a.txt", true},         {"abcdefgh.txt", true}, {"abcdefghi.txt", false}, {"", false},
        {"a b.txt", false},      {"a/b", false},         {"a\\b", false},          {"..", false},
        {"x\x01.txt", false},    {"$INF$", true},        {"UPPER.TXT", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty problem text means the name is acceptable; any other text is a reason for
        // refusal.
        EXPECT_EQ(SignFileNameProblem(c.name).empty(), c.good);
    }
}

TEST(TFilemanForm, AClickSelectsOnlyItsRowAndRemoveTakesExactlyThat) {
    // Six files, all selected and read to a folder; then one click on one row and Remove.
    const std::vector<std::string> six = {"0000.emb", "0001.emb", "0002.png", "a.txt", "autorun.rdf", "screen.bmp"};
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        signdlgtest::SignRig rig(version);
        signdlgtest::ProgressCloser closer;
        // Sizes 100 to 104 with seeds 0 to 4 give each file distinct content.
        for (size_t i = 0; i + 1 < six.size(); ++i) rig.peer.server.PutFile(six[i], Pattern(100 + i, uint32_t(i)));
        TFilemanForm form(rig.Jobs(), &rig.owner);
        ShowListing(form);
        ASSERT_EQ(Captions(form), six);
        ClickRow(form, "0000.emb");
        // A click followed by Ctrl+A selects all six rows; reading them must produce six files in
        // the folder.
        QTest::keyClick(form.ListView1, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(form.SelectedNames(), six);
        const std::string folder = rig.env.Path("back");
        std::filesystem::create_directories(folder);
        platform::DialogScript script;
        script.AnswerFileDialog({true, {folder}, 1});
        QTest::mouseClick(form.BnRead, Qt::LeftButton);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 6);
        EXPECT_EQ(ReadBytes(folder + "/a.txt"), rig.peer.server.File("a.txt").data);

        // One plain click on a row inside a full selection narrows the selection to that row
        // alone.
        ClickRow(form, "autorun.rdf");
        EXPECT_EQ(form.SelectedNames(), std::vector<std::string>{"autorun.rdf"});
        // Waiting past the rename delay shows that this click did not schedule an editor.
        QTest::qWait(PastRenameDelay());
        EXPECT_EQ(Editor(form), nullptr) << "a first click renames nothing";
        QTest::mouseClick(form.BnRemove, Qt::LeftButton);
        EXPECT_TRUE(closer.failures.empty());
        // The command log is checked only at version 3, and the expected text ends with a space.
        if (version >= 3) {
            ASSERT_FALSE(rig.peer.server.Commands().empty());
            EXPECT_EQ(rig.peer.server.Commands().back(), "remove autorun.rdf ");
        }
        EXPECT_FALSE(rig.peer.server.HasFile("autorun.rdf"));
        for (const std::string& name : six) {
            if (name != "autorun.rdf") {
                EXPECT_TRUE(rig.peer.server.HasFile(name)) << name;
            }
        }
        // Five rows remain after the removal, one fewer than the six listed.
        EXPECT_EQ(Captions(form).size(), 5u);
        EXPECT_EQ(script.Unexpected(), 0);
    }
}

TEST(TFilemanForm, ShiftAndCtrlClicksExtendAndReadTakesExactlyTheRowsShown) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) rig.peer.server.PutFile(name, {1, 2});
    TFilemanForm form(rig.Jobs(), &rig.owner);
    ShowListing(form);
    ClickRow(form, "a.txt");
    // Shift extends from the anchor, so the range a.txt to c.txt includes b.txt.
    ClickRow(form, "c.txt", Qt::ShiftModifier);
    EXPECT_EQ(form.SelectedNames(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    // Ctrl toggles rows one at a time: b.txt drops out and screen.bmp is added.
    ClickRow(form, "b.txt", Qt::ControlModifier);
    ClickRow(form, "screen.bmp", Qt::ControlModifier);
    EXPECT_EQ(form.SelectedNames(), (std::vector<std::string>{"a.txt", "c.txt", "screen.bmp"}));
    // A plain click on a row of the selection leaves it alone selected, without renaming it.
    ClickRow(form, "c.txt");
    EXPECT_EQ(form.SelectedNames(), std::vector<std::string>{"c.txt"});
    // After Ctrl adds d.txt, exactly c.txt and d.txt are selected, and only those two are read.
    ClickRow(form, "d.txt", Qt::ControlModifier);
    QTest::qWait(PastRenameDelay());
    EXPECT_EQ(Editor(form), nullptr);

    const std::string folder = rig.env.Path("back");
    std::filesystem::create_directories(folder);
    platform::DialogScript script;
    script.AnswerFileDialog({true, {folder}, 1});
    QTest::mouseClick(form.BnRead, Qt::LeftButton);
    std::vector<std::string> read;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        read.push_back(entry.path().filename().string());
    // directory_iterator order is unspecified, so the names are sorted before the comparison.
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::string>{"c.txt", "d.txt"}));
    EXPECT_TRUE(closer.failures.empty());
}

TEST(TFilemanForm, ARenameStartsOnASlowSecondClickOnTheOneSelectedRowOrF2) {
    signdlgtest::SignRig rig(3);
    signdlgtest::ProgressCloser closer;
    for (const char* name : {"a.txt", "b.txt"}) rig.peer.server.PutFile(name, {7});
    TFilemanForm form(rig.Jobs(), &rig.owner);
    ShowListing(form);
    const int jobs = rig.jobsRun;

    // A double click is no rename.
    ClickRow(form, "a.txt");
    // A double click right after the selecting click must not open an editor, even after the
    // rename delay has passed.
    QTest::mouseDClick(form.ListView1->viewport(), Qt::LeftButton, {}, Cell(form, Row(form, "a.txt"), 0));
    QTest::qWait(PastRenameDelay());
    EXPECT_EQ(Editor(form), nullptr);

    // The second click, slower than a double click, on the one selected row edits its name.
    ClickRow(form, "a.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Editor(form) != nullptr; }, 30000));
    EXPECT_EQ(form.SelectedNames(), std::vector<std::string>{"a.txt"});
    Editor(form)->setText("new.txt");
    // Return commits the edit, which runs exactly one rename job sending "rename a.txt new.txt".
    QTest::keyClick(Editor(form), Qt::Key_Return);  // the editor commits after the key
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.jobsRun == jobs + 1; }, 30000));
    EXPECT_TRUE(rig.peer.server.HasFile("new.txt"));
    EXPECT_FALSE(rig.peer.server.HasFile("a.txt"));
    EXPECT_EQ(rig.peer.server.Commands().back(), "rename a.txt new.txt");

    // F2 edits the name of the current row, wherever in the row it was clicked.
    QTreeWidgetItem* b = Row(form, "b.txt");
    // Clicking the size column (column 2) still selects b.txt as the current row.
    QTest::mouseClick(form.ListView1->viewport(), Qt::LeftButton, {}, Cell(form, b, 2));
    EXPECT_EQ(form.SelectedNames(), std::vector<std::string>{"b.txt"});
    QTest::keyClick(form.ListView1, Qt::Key_F2);
    ASSERT_NE(Editor(form), nullptr);
    EXPECT_EQ(Editor(form)->text().toStdString(), "b.txt");
    // Escape cancels the edit: no job runs and the size column still reads "1" for the one-byte
    // file.
    QTest::keyClick(Editor(form), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Editor(form) == nullptr; }, 30000));
    EXPECT_EQ(b->text(2).toStdString(), "1");
    EXPECT_EQ(rig.jobsRun, jobs + 1);
    EXPECT_TRUE(closer.failures.empty());
}
