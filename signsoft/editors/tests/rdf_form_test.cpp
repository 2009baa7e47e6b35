#include "signsoft/editors/rdf_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <sys/stat.h>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/core/file_time.h"
#include "platform/ui/application.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/preview_effects.h"
#include "signsoft/editors/rdf_form_dialogs.h"
#include "signsoft/editors/rdf_preview.h"
#include "signsoft/editors/task_rect_dlg.h"
#include "signsoft/editors/tests/main_form_stand_in.h"
#include "signsoft/editors/tests/picture_fixtures.h"
#include "signsoft/editors/tests/rdf_test_support.h"
#include "signsoft/schedule/tests/rdf_file_bytes.h"
#include "platform/ui/tests/ui_test_support.h"
#include "testsupport/sanitizers.h"

using namespace rdftest;
using platform::DialogScript;
using platform::FileDialogResult;

namespace {

// A schedule window over the stand-in main window, with scripted message boxes.
struct Window {
    Environment env;
    TMainFormStandIn main;
    DialogScript script;
    std::unique_ptr<TRdfForm> form;

    explicit Window(const std::function<void(Environment&)>& before = {}) {
        if (before) before(env);
        form = std::make_unique<TRdfForm>(main);
        form->SetFileName("Untitled.rdf");  // as the main window names a new schedule
    }
    TRdfForm* operator->() { return form.get(); }
    TRdfNode& Root() { return form->Schedule().Root(); }
    platform::LRESULT Send(platform::UINT message) { return platform::SendMessage(form->Handle(), message); }
    // The main window's menu refreshes that arrived so far.
    int MenuRefreshes() {
        platform::Application::ProcessMessages();
        int n = 0;
        for (const auto& m : main.Received) n += m.message == WM_MAIN_REFRESHMENU;
        return n;
    }
    // A task of pictures made as the Edit menu makes it.
    TRdfNode* PictureTask(const std::string& name, int w = 16, int h = 8, platform::COLORREF color = 0x0000FF) {
        EXPECT_TRUE(form->AddTaskFromFile(env.Picture(name + ".bmp", w, h, color)));
        return form->Selected();
    }
    std::vector<std::string> Names(const TRdfNode& node) const {
        std::vector<std::string> names;
        for (const auto& c : node.Children()) names.push_back(c->Name);
        return names;
    }
};

TEST(TRdfForm, StartsWithTheRootOfTheSignScreenFromTheRegistry) {
    Window w([](Environment& env) {
        env.Registry("", [](platform::Registry& r) {
            r.WriteInteger("SignWidth", 192);
            r.WriteInteger("SignHeight", 48);
        });
        env.Registry("\\Rdf", [](platform::Registry& r) {
            r.WriteInteger("Width", 640);
            r.WriteString("Height", "not a number");  // skipped on its own
            r.WriteBool("EnableWarnings", false);
        });
    });
    EXPECT_EQ(w.Root().Name, "KVT Sign");
    EXPECT_EQ(w.Root().Data->Width, 192);
    EXPECT_EQ(w.Root().Data->Height, 48);
    EXPECT_EQ(w->width(), 640);
    EXPECT_FALSE(w->actEnableWarnings->isChecked());
    EXPECT_EQ(w->ActivePage(), "Root");
    EXPECT_EQ(w->edScreenWidth->text(), "192");
    EXPECT_EQ(w->Selected(), &w.Root());
    EXPECT_EQ(w->windowTitle().toStdString(), "Untitled.rdf");

    w.Root().Data->Width = 160;
    w.form.reset();
    platform::Registry r;
    ASSERT_TRUE(r.OpenKeyReadOnly(std::string(RegistryRoot) + "\\Config"));
    EXPECT_EQ(r.ReadInteger("ScreenWidth"), 160);
    ASSERT_TRUE(r.OpenKeyReadOnly(std::string(RegistryRoot) + "\\Rdf"));
    EXPECT_EQ(r.ReadInteger("Width"), 640);
    EXPECT_GE(r.ReadInteger("Preview1Width"), 1);
    EXPECT_FALSE(r.ReadBool("EnableWarnings"));
}

TEST(TRdfForm, AddingAFileMakesATaskOfItsKind) {
    Window w;
    PictureFixtures gifs;
    ASSERT_TRUE(gifs.Made());
    // A picture: fitted into the screen, one frame, the source taken in.
    TRdfNode* pic = w.PictureTask("logo", 300, 20);
    EXPECT_EQ(pic->Name, "logo");
    EXPECT_EQ(Task(pic).TaskKind, tkPictures);
    EXPECT_EQ(Task(pic).Width, 128);
    EXPECT_EQ(Task(pic).Height, 20);
    EXPECT_EQ(w.Names(*pic), std::vector<std::string>{"Frame1"});
    EXPECT_EQ(TRdfForm::IconIndex(*pic), 1);
    EXPECT_EQ(TRdfForm::IconIndex(*pic->Child(0)), 4);
    EXPECT_EQ(w->ItemOf(pic)->data(0, Qt::UserRole + 1).toInt(), 1);
    EXPECT_GE(w->Schedule().Sources().IndexOfFile(w.env / "logo.bmp"), 0);
    EXPECT_TRUE(w->Modified());
    // The same name again is made free.
    EXPECT_EQ(w.PictureTask("logo")->Name, "logo-1");

    // An animation: one frame per GIF frame with its delay; a still GIF is a picture.
    ASSERT_TRUE(w->AddTaskFromFile(gifs / "timed.gif"));
    TRdfNode* anim = w->Selected();
    EXPECT_EQ(Task(anim).TaskKind, tkAnimation);
    EXPECT_EQ(Task(anim).SourceFile, gifs / "timed.gif");
    ASSERT_EQ(anim->Count(), 3u);
    EXPECT_EQ(Frame(anim->Child(2)).FrameKind, fkAnimation);
    EXPECT_EQ(Frame(anim->Child(2)).PageIndex, 2);
    EXPECT_EQ(Frame(anim->Child(2)).Duration, 120);
    EXPECT_EQ(TRdfForm::IconIndex(*anim), 3);
    EXPECT_EQ(TRdfForm::IconIndex(*anim->Child(0)), 6);
    ASSERT_TRUE(w->AddTaskFromFile(gifs / "still.gif"));
    EXPECT_EQ(Task(w->Selected()).TaskKind, tkPictures);

    // A text message: one frame per page.
    const std::string message = w.env.Message("news.qvt", u"one two three four five six seven eight nine ten", 40, 12);
    ASSERT_TRUE(w->AddTaskFromFile(message));
    TRdfNode* text = w->Selected();
    EXPECT_EQ(Task(text).TaskKind, tkTextPages);
    TRdfTextSource pages;
    pages.Load(message);
    ASSERT_GT(pages.PageCount(), 1);
    EXPECT_EQ(static_cast<int>(text->Count()), pages.PageCount());
    EXPECT_EQ(Frame(text->Child(1)).FrameKind, fkTextPage);
    EXPECT_EQ(Frame(text->Child(1)).PageIndex, 1);
    EXPECT_EQ(TRdfForm::IconIndex(*text), 2);
    EXPECT_EQ(TRdfForm::IconIndex(*text->Child(0)), 5);

    // A file that does not read adds nothing and says why.
    const size_t before = w.Root().Count();
    EXPECT_FALSE(w->AddTaskFromFile(gifs / "corrupt.png"));
    EXPECT_EQ(w.Root().Count(), before);
    ASSERT_EQ(w.script.MessageBoxes().size(), 1u);
    EXPECT_EQ(w.script.MessageBoxes()[0].caption, "Error");
}

TEST(TRdfForm, TheSixtyFifthTopLevelTaskIsRefused) {
    Window w;
    TRdfNode* sequence = AddTask(w.Root(), "Sequence1", 0, 0, 128, 32, true);
    for (int i = 0; i < 5; ++i) AddTask(*sequence, "member" + std::to_string(i));  // not counted
    for (int i = 0; i < 62; ++i) AddTask(w.Root(), "t" + std::to_string(i));
    w->AddTask();  // 63 top-level items: the open dialog is asked (and cancelled)
    EXPECT_EQ(w.script.FileDialogs().size(), 1u);
    EXPECT_TRUE(w.script.MessageBoxes().empty());
    AddTask(w.Root(), "t62");
    w->AddTask();
    ASSERT_EQ(w.script.MessageBoxes().size(), 1u);
    EXPECT_EQ(w.script.MessageBoxes()[0].text, "64 tasks exist now, no more task can be added.");
    EXPECT_EQ(w.script.MessageBoxes()[0].caption, "Add Task");
    EXPECT_EQ(w.script.FileDialogs().size(), 1u);
}

// Every road that brings a task or sequence to the top keeps the limit of Add Message
// 'Task': refused with its message and nothing added; below it the road adds as before.
// A paste adds tasks as Add does, so it is refused while the root is full wherever it
// goes; a drop only moves a task, and one that takes none to the top is always taken.
TEST(TRdfForm, EveryRoadToTheTopKeepsTheSixtyFourTaskLimit) {
    // root: S (sequence: M), T, then plain tasks up to `top` items.
    struct Tree {
        Window w;
        TRdfNode *S, *M, *T;
        explicit Tree(size_t top) {
            S = AddTask(w.Root(), "S", 0, 0, 128, 32, true);
            M = AddTask(*S, "M");
            T = AddTask(w.Root(), "T");
            for (size_t i = w.Root().Count(); i < top; ++i) AddTask(w.Root(), "t" + std::to_string(i));
            w->RebuildTree();
            w->SetModified(false);
        }
        void CopyAndPaste(TRdfNode* copied, TRdfNode* selected) {
            w->Select(copied);
            w->CopySelected();
            w->Select(selected);
            w->Paste();
        }
        // An Edit menu command that asks for a picture; the new task's active area is closed as it opens.
        void AddFromFile(QAction* add, TRdfNode* selected) {
            w->Select(selected);
            ASSERT_TRUE(add->isEnabled());
            w->actEnableWarnings->setChecked(false);
            w.script.AnswerFileDialog({true, {w.env.Picture("added.bmp", 8, 8, 0x00FF00)}, 1});
            ModalAnswers area;
            area.Then<TSetTaskRectDlg>([](TSetTaskRectDlg& d) { d.CloseButton->click(); });
            add->trigger();
        }
    };
    struct Case {
        const char* name;
        std::function<void(Tree&)> road;
        int topChange;  // what the road does to the root's count where there is room
        bool refusedWhenFull;
    } cases[] = {
        {"paste of a task with the root selected", [](Tree& t) { t.CopyAndPaste(t.T, &t.w.Root()); }, 1, true},
        {"paste of a task with a top-level task selected", [](Tree& t) { t.CopyAndPaste(t.T, t.T); }, 1, true},
        {"paste of a sequence, which goes to the root from a member", [](Tree& t) { t.CopyAndPaste(t.S, t.M); }, 1,
         true},
        {"drop of a member onto the root", [](Tree& t) { t.w->DropNode(t.M, &t.w.Root()); }, 1, true},
        {"drop of a member onto a top-level task", [](Tree& t) { t.w->DropNode(t.M, t.T); }, 1, true},
        {"paste of a task into a sequence", [](Tree& t) { t.CopyAndPaste(t.T, t.M); }, 0, true},
        {"drop of a top-level task into a sequence", [](Tree& t) { t.w->DropNode(t.T, t.S); }, -1, false},
        {"drop of a top-level task among its siblings", [](Tree& t) { t.w->DropNode(t.T, &t.w.Root()); }, 0, false},
        {"Add Message 'Task' with the root selected", [](Tree& t) { t.AddFromFile(t.w->actAddTask, &t.w.Root()); }, 1,
         true},
        {"Add Message 'Task' with a member of a sequence selected",
         [](Tree& t) { t.AddFromFile(t.w->actAddTask, t.M); }, 0, true},
        {"Add Image with a top-level task of pictures selected", [](Tree& t) { t.AddFromFile(t.w->actAddImage, t.T); },
         1, true},
        {"Add Image with a member of a sequence selected", [](Tree& t) { t.AddFromFile(t.w->actAddImage, t.M); }, 0,
         true},
        {"Add Group of Messages 'Sequence'", [](Tree& t) { t.w->actAddSequence->trigger(); }, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Full, or fuller still as a schedule from a file may be.
        for (size_t top : {64u, 70u}) {
            Tree full(top);
            c.road(full);
            const auto& boxes = full.w.script.MessageBoxes();
            if (c.refusedWhenFull) {
                EXPECT_EQ(boxes.size(), 1u);
                if (!boxes.empty()) {
                    EXPECT_EQ(boxes[0].text, "64 tasks exist now, no more task can be added.");
                    EXPECT_EQ(boxes[0].caption, "Add Task");
                }
                EXPECT_EQ(full.w.Root().Count(), top);
                EXPECT_EQ(full.S->Count(), 1u);
                EXPECT_TRUE(full.w.script.FileDialogs().empty()) << "refused before a file is asked for";
                EXPECT_FALSE(full.w->Modified());
            } else {
                EXPECT_TRUE(boxes.empty());
                EXPECT_TRUE(full.w->Modified());
                EXPECT_EQ(full.w.Root().Count(), top + c.topChange);
            }
        }
        Tree room(63);
        c.road(room);
        EXPECT_TRUE(room.w.script.MessageBoxes().empty());
        EXPECT_TRUE(room.w->Modified());
        EXPECT_EQ(room.w.Root().Count(), static_cast<size_t>(63 + c.topChange));
    }
}

TEST(TRdfForm, AddTaskWarnsOnceThenOpensTheActiveArea) {
    Window w;
    ModalAnswers answers;
    const std::string picture = w.env.Picture("a.bmp", 8, 8, 0x00FF00);
    for (int round = 0; round < 2; ++round) {
        FileDialogResult chosen;
        chosen.accepted = true;
        chosen.files = {picture};
        w.script.AnswerFileDialog(chosen);
        if (round == 0)
            answers.Then<TNewTaskWarningDlg>([](TNewTaskWarningDlg& d) {
                EXPECT_EQ(d.windowTitle(), "Create New Task");
                d.DontShowAgain->setChecked(true);
                d.OKButton->click();
            });
        answers.Then<TSetTaskRectDlg>([](TSetTaskRectDlg& d) {
            d.SpinEdit1->setValue(100);
            d.CloseButton->click();
        });
        w->AddTask();
        EXPECT_EQ(answers.Pending(), 0u);
    }
    EXPECT_EQ(answers.Unexpected(), 0);
    EXPECT_FALSE(w->actEnableWarnings->isChecked());
    EXPECT_EQ(w.Names(w.Root()), (std::vector<std::string>{"a", "a-1"}));
    EXPECT_EQ(Task(w.Root().Child(1)).Left, 100);
    EXPECT_EQ(w.script.FileDialogs()[0].filter.substr(0, 21), "All supported files (");
}

TEST(TRdfForm, EditMenuFollowsTheSelection) {
    Window w;
    PictureFixtures gifs;
    ASSERT_TRUE(gifs.Made());
    TRdfNode* pictures = w.PictureTask("p");
    ASSERT_TRUE(w->AddTaskFromFile(gifs / "timed.gif"));
    TRdfNode* anim = w->Selected();
    w->AddSequence();
    TRdfNode* sequence = w->Selected();
    EXPECT_EQ(sequence->Name, "Sequence1");
    EXPECT_EQ(Task(sequence).Width, 128);
    EXPECT_EQ(TRdfForm::IconIndex(*sequence), 7);

    platform::ClipboardContent frameOnly;
    frameOnly.SetData(platform::RegisterClipboardFormat("cfKvt2005Frame"), {1, 2, 3});
    platform::Clipboard::Set(frameOnly);
    struct Case {
        const char* name;
        TRdfNode* node;
        bool addImage, copy, paste;
    } cases[] = {
        {"root", &w.Root(), false, true, false},
        {"task of pictures", pictures, true, true, true},
        {"its frame", pictures->Child(0), true, true, true},
        {"animation", anim, false, true, false},
        {"animation frame", anim->Child(0), false, false, false},
        {"sequence", sequence, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->Select(c.node);
        w->UpdateEditMenu();
        EXPECT_EQ(w->actAddImage->isEnabled(), c.addImage);
        EXPECT_EQ(w->actCopy->isEnabled(), c.copy);
        EXPECT_EQ(w->actCut->isEnabled(), c.copy);
        EXPECT_EQ(w->actDelete->isEnabled(), c.copy);
        EXPECT_EQ(w->actPaste->isEnabled(), c.paste);
    }
    // Copy, Cut and Paste are not in the menus.
    EXPECT_FALSE(w->EditMenu->actions().contains(w->actCopy));
    EXPECT_TRUE(w->EditMenu->actions().contains(w->actDelete));
}

TEST(TRdfForm, DeleteAsksAndNeverTakesTheRoot) {
    Window w;
    TRdfNode* a = w.PictureTask("a");
    w.PictureTask("b");
    w->Select(a);
    w.script.AnswerMessageBox(platform::IDNO);
    w->DeleteSelected();
    ASSERT_EQ(w.script.MessageBoxes().size(), 1u);
    EXPECT_EQ(w.script.MessageBoxes()[0].text, "a will de deleted, are you sure?");
    EXPECT_EQ(w.script.MessageBoxes()[0].caption, "Delete Confirm");
    EXPECT_EQ(w.Root().Count(), 2u);
    w.script.AnswerMessageBox(platform::IDYES);
    w->DeleteSelected();
    EXPECT_EQ(w.Names(w.Root()), std::vector<std::string>{"b"});
    EXPECT_EQ(w->Selected()->Name, "b");
    w->Select(&w.Root());
    w->DeleteSelected();
    EXPECT_EQ(w.script.MessageBoxes().size(), 2u);  // not even asked
    EXPECT_EQ(w.Root().Count(), 1u);
}

// The Delete key follows the Delete item: the frames of an animation are its GIF's, not
// the user's to take one by one.
TEST(TRdfForm, TheDeleteKeyDeletesOnlyWhatTheDeleteItemMay) {
    Window w;
    PictureFixtures gifs;
    ASSERT_TRUE(gifs.Made());
    ASSERT_TRUE(w->AddTaskFromFile(gifs / "timed.gif"));
    TRdfNode* anim = w->Selected();
    ASSERT_EQ(anim->Count(), 3u);
    TRdfNode* pictures = w.PictureTask("p");
    w.script.AnswerMessageBox(platform::IDYES);
    w.script.AnswerMessageBox(platform::IDYES);
    w->show();
    w->Select(anim->Child(1));
    QTest::keyClick(w->TreeView1, Qt::Key_Delete);
    EXPECT_EQ(anim->Count(), 3u);
    EXPECT_TRUE(w.script.MessageBoxes().empty());
    w->Select(pictures->Child(0));
    QTest::keyClick(w->TreeView1, Qt::Key_Delete);
    EXPECT_EQ(pictures->Count(), 0u);
    EXPECT_EQ(w.script.MessageBoxes().size(), 1u);
}

TEST(TRdfForm, CopyAndPasteRenameByTheCopyRule) {
    Window w;
    TRdfNode* task = w.PictureTask("Task1");
    w->Select(task);
    w->CopySelected();
    w->Select(&w.Root());
    w->Paste();
    w->Paste();
    EXPECT_EQ(w.Names(w.Root()), (std::vector<std::string>{"Task1", "Task1 Copy1", "Task1 Copy2"}));
    EXPECT_EQ(w.Root().Child(1)->Count(), 1u);

    // A frame goes into a task of pictures.
    w->Select(task->Child(0));
    w->CopySelected();
    w->Paste();
    EXPECT_EQ(w.Names(*task), (std::vector<std::string>{"Frame1", "Frame1 Copy1"}));

    // Cut: copy, then delete without asking.
    w->Select(w.Root().Child(2));
    w->CutSelected();
    EXPECT_EQ(w.Root().Count(), 2u);
    EXPECT_TRUE(w.script.MessageBoxes().empty());
}

TEST(TRdfForm, AMalformedClipboardStreamChangesNothing) {
    Window w;
    w.PictureTask("Task1");
    w->SetModified(false);
    const platform::UINT format = platform::RegisterClipboardFormat("cfKvt2005Task");
    // A task whose record ends early, and a stream of garbage.
    platform::MemoryStream truncated;
    TRdfSchedule::WriteNode(*w.Root().Child(0), truncated);
    std::vector<uint8_t> cut = truncated.Bytes();
    cut.resize(cut.size() / 2);
    for (const std::vector<uint8_t>& bytes : {cut, std::vector<uint8_t>{0xFF, 0xFF, 0x01}}) {
        platform::ClipboardContent content;
        content.SetData(format, bytes);
        platform::Clipboard::Set(content);
        w->Select(&w.Root());
        w->Paste();
        EXPECT_EQ(w.Names(w.Root()), std::vector<std::string>{"Task1"});
        EXPECT_FALSE(w->Modified());
    }
}

TEST(TRdfForm, DropsFollowTheMoveRules) {
    // root: A (pictures: Frame1, Frame2), B (pictures: Frame1), Anim, S (sequence: M1, M2)
    struct Tree {
        Window w;
        TRdfNode *A, *B, *Anim, *S, *M1, *M2;
        Tree() {
            PictureFixtures gifs;
            A = w.PictureTask("A");
            w->Select(A);
            w->AddFrameFromFile(w.env.Picture("x.bmp", 4, 4, 0xFF));
            B = w.PictureTask("B");
            EXPECT_TRUE(w->AddTaskFromFile(gifs / "timed.gif"));
            Anim = w->Selected();
            Anim->Name = "Anim";
            w->AddSequence();
            S = w->Selected();
            S->Name = "S";
            M1 = AddTask(*S, "M1");
            M2 = AddTask(*S, "M2");
        }
        std::string Shape() {
            std::string s;
            auto walk = [&](auto& self, const TRdfNode& n) -> void {
                s += n.Name;
                if (n.Count() == 0) return;
                s += "(";
                for (size_t i = 0; i < n.Count(); ++i) {
                    if (i) s += " ";
                    self(self, *n.Child(i));
                }
                s += ")";
            };
            walk(walk, w.Root());
            return s;
        }
    };
    const std::string start = "KVT Sign(A(Frame1 Frame2) B(Frame1) Anim(Frame1 Frame2 Frame3) S(M1 M2))";
    struct Case {
        const char* name;
        std::function<std::pair<TRdfNode*, TRdfNode*>(Tree&)> pick;
        std::string result;  // empty: nothing moves
    } cases[] = {
        {"task down onto a sibling goes after it", [](Tree& t) { return std::pair{t.A, t.B}; },
         "KVT Sign(B(Frame1) A(Frame1 Frame2) Anim(Frame1 Frame2 Frame3) S(M1 M2))"},
        {"task up onto a sibling goes before it", [](Tree& t) { return std::pair{t.Anim, t.A}; },
         "KVT Sign(Anim(Frame1 Frame2 Frame3) A(Frame1 Frame2) B(Frame1) S(M1 M2))"},
        {"task onto a frame aims at its task", [](Tree& t) { return std::pair{t.Anim, t.A->Child(1)}; },
         "KVT Sign(Anim(Frame1 Frame2 Frame3) A(Frame1 Frame2) B(Frame1) S(M1 M2))"},
        {"task onto its own group goes last", [](Tree& t) { return std::pair{t.A, &t.w.Root()}; },
         "KVT Sign(B(Frame1) Anim(Frame1 Frame2 Frame3) S(M1 M2) A(Frame1 Frame2))"},
        {"the last onto its own group goes first", [](Tree& t) { return std::pair{t.M2, t.S}; },
         "KVT Sign(A(Frame1 Frame2) B(Frame1) Anim(Frame1 Frame2 Frame3) S(M2 M1))"},
        {"task onto a sequence becomes its last member", [](Tree& t) { return std::pair{t.B, t.S}; },
         "KVT Sign(A(Frame1 Frame2) Anim(Frame1 Frame2 Frame3) S(M1 M2 B(Frame1)))"},
        {"member onto a top-level task goes before it", [](Tree& t) { return std::pair{t.M1, t.B}; },
         "KVT Sign(A(Frame1 Frame2) M1 B(Frame1) Anim(Frame1 Frame2 Frame3) S(M2))"},
        {"member onto the root goes last there", [](Tree& t) { return std::pair{t.M1, &t.w.Root()}; },
         "KVT Sign(A(Frame1 Frame2) B(Frame1) Anim(Frame1 Frame2 Frame3) S(M2) M1)"},
        {"frame onto another picture task: last, renamed by the Move rule",
         [](Tree& t) { return std::pair{t.A->Child(0), t.B}; },
         "KVT Sign(A(Frame2) B(Frame1 Frame1 Move1) Anim(Frame1 Frame2 Frame3) S(M1 M2))"},
        {"frame onto a frame of another picture task: before it",
         [](Tree& t) { return std::pair{t.A->Child(1), t.B->Child(0)}; },
         "KVT Sign(A(Frame1) B(Frame2 Frame1) Anim(Frame1 Frame2 Frame3) S(M1 M2))"},
        {"frame down onto a sibling goes after it", [](Tree& t) { return std::pair{t.A->Child(0), t.A->Child(1)}; },
         "KVT Sign(A(Frame2 Frame1) B(Frame1) Anim(Frame1 Frame2 Frame3) S(M1 M2))"},
        {"frame onto an animation does nothing", [](Tree& t) { return std::pair{t.A->Child(0), t.Anim}; }, ""},
        {"frame of an animation does nothing", [](Tree& t) { return std::pair{t.Anim->Child(0), t.A}; }, ""},
        {"frame of an animation among its own", [](Tree& t) { return std::pair{t.Anim->Child(0), t.Anim->Child(2)}; }, ""},
        {"sequence onto a member's task aims at the sequence", [](Tree& t) { return std::pair{t.S, t.M1}; }, ""},
        {"sequence onto a task goes before it", [](Tree& t) { return std::pair{t.S, t.B->Child(0)}; },
         "KVT Sign(A(Frame1 Frame2) S(M1 M2) B(Frame1) Anim(Frame1 Frame2 Frame3))"},
        {"node onto itself", [](Tree& t) { return std::pair{t.B, t.B}; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        ASSERT_EQ(t.Shape(), start);
        t.w->SetModified(false);
        auto [source, dest] = c.pick(t);
        const bool moved = t.w->DropNode(source, dest);
        EXPECT_EQ(moved, !c.result.empty());
        EXPECT_EQ(t.Shape(), c.result.empty() ? start : c.result);
        EXPECT_EQ(t.w->Modified(), moved);
        if (moved) {
            EXPECT_EQ(t.w->Selected(), source);
        }
    }
}

TEST(TRdfForm, RenamingKeepsSiblingNamesUnique) {
    Window w;
    TRdfNode* a = w.PictureTask("Alpha");
    TRdfNode* b = w.PictureTask("Beta");
    w->MarkSent();
    w->SetModified(false);
    EXPECT_EQ(w->RenameNode(b, "ALPHA"), "Beta");
    ASSERT_EQ(w.script.MessageBoxes().size(), 1u);
    EXPECT_EQ(w.script.MessageBoxes()[0].text, "ALPHA already exists.");
    EXPECT_EQ(w.script.MessageBoxes()[0].caption, "Error");
    EXPECT_EQ(w->RenameNode(b, "   "), "Beta");
    EXPECT_FALSE(w->Modified());
    EXPECT_EQ(w->RenameNode(a, "  alpha  "), "alpha");  // its own name in other letters
    EXPECT_EQ(w->RenameNode(b, " Gamma "), "Gamma");
    EXPECT_TRUE(w->Modified());
    EXPECT_TRUE(w->Sent());  // renaming leaves the sign's copy current
    EXPECT_EQ(w->RenameNode(&w.Root(), "Other"), "KVT Sign");

    // Through the tree's editor.
    w->ItemOf(a)->setText(0, "Gamma");
    EXPECT_EQ(a->Name, "alpha");
    EXPECT_EQ(w->ItemOf(a)->text(0), "alpha");
    EXPECT_FALSE(w->ItemOf(&w.Root())->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(w->ItemOf(a->Child(0))->flags() & Qt::ItemIsEditable);
}

TEST(TRdfForm, ClosingWithChangesAsksAndAFailedSaveKeepsTheWindow) {
    struct Case {
        const char* name;
        int answer;
        bool saveDialogAnswered;
        bool closes;
    } cases[] = {
        {"Yes, save dialog cancelled", platform::IDYES, false, false},
        {"Yes, saved", platform::IDYES, true, true},
        {"No", platform::IDNO, false, true},
        {"Cancel", platform::IDCANCEL, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.PictureTask("a");
        w.script.AnswerMessageBox(c.answer);
        if (c.answer == platform::IDYES) w.script.AnswerFileDialog({c.saveDialogAnswered, {w.env / "saved.rdf"}, 1});
        EXPECT_EQ(w->close(), c.closes);
        ASSERT_GE(w.script.MessageBoxes().size(), 1u);
        EXPECT_EQ(w.script.MessageBoxes()[0].text, "Save changes to Untitled.rdf?");
        EXPECT_EQ(w.script.MessageBoxes()[0].caption, "Close File");
        EXPECT_EQ(w.main.CallCount("ChildClosed"), c.closes ? 1 : 0);
        EXPECT_TRUE(w->Preview1()->Paused());  // also when the close is cancelled
        EXPECT_EQ(w.script.Unexpected(), 0);
    }
}

// Enter goes down on a dialog and is held, as a user's key may be: the dialog it closes
// opens the next one, which sees the key's repeats and its release. They are not its own
// keystroke: it stays open for the user to act on it.
TEST(TRdfForm, TheEnterThatClosesANoticeNeverReachesTheDialogAfterIt) {
    auto enter = [](QWidget* window, bool press, bool repeat) {
        QTest::simulateEvent(window->windowHandle(), press, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
    };
    // Holds Enter on what shows first; what shows next gets the repeats and the release.
    auto holdEnter = [enter](QWidget& first) { enter(&first, true, false); };
    auto repeatAndRelease = [enter](QWidget& next) {
        for (int i = 0; i < 3; ++i) enter(&next, true, true);
        enter(&next, false, false);
        return next.isVisible();
    };
    struct Case {
        const char* name;
        std::function<void(Window&, ModalAnswers&, bool& stayedOpen)> run;
    } cases[] = {
        {"Add Message 'Task', then the new-task notice",
         [&](Window& w, ModalAnswers& answers, bool& stayedOpen) {
             w.script.AnswerFileDialog({true, {w.env.Picture("a.bmp", 8, 8, 0x00FF00)}, 1});
             answers.Then<TNewTaskWarningDlg>(holdEnter);
             answers.Then<TSetTaskRectDlg>([&](TSetTaskRectDlg& d) {
                 stayedOpen = repeatAndRelease(d);
                 if (d.isVisible()) d.CloseButton->click();
             });
             w->actAddTask->trigger();
         }},
        {"Send, then the overlap warning",
         [&](Window& w, ModalAnswers& answers, bool& stayedOpen) {
             AddTask(w.Root(), "First", 0, 0, 64, 32);
             AddTask(w.Root(), "Second", 63, 0, 65, 32);
             answers.Then<TBeforeSendDlg>(holdEnter);  // "Stop", the default
             answers.Then<TSetTaskRectDlg>([&](TSetTaskRectDlg& d) {
                 stayedOpen = repeatAndRelease(d);
                 if (d.isVisible()) d.CloseButton->click();
             });
             EXPECT_EQ(w.Send(WM_DOC_BEFORESEND), 1);
         }},
        {"Close with changes, then the save dialog",
         [&](Window& w, ModalAnswers& answers, bool& stayedOpen) {
             w.PictureTask("a");
             // The real message box and file dialog, as the user sees them.
             platform::DialogHook* script = platform::SetDialogHook(nullptr);
             platform::ShowDialogsWithoutDisplay(true);
             answers.Then<QMessageBox>([&](QMessageBox& box) {
                 EXPECT_EQ(box.text(), "Save changes to Untitled.rdf?");
                 holdEnter(box);  // "Yes", the default
             });
             answers.Then<QFileDialog>([&](QFileDialog& d) {
                 d.setDirectory(QString::fromStdString(w.env / ""));
                 stayedOpen = repeatAndRelease(d);
                 if (d.isVisible()) d.reject();
             });
             EXPECT_FALSE(w->close());  // the save was not made: the window stays
             platform::ShowDialogsWithoutDisplay(false);
             platform::SetDialogHook(script);
             EXPECT_FALSE(std::filesystem::exists(w.env / "Untitled.rdf"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        ModalAnswers answers;
        bool stayedOpen = false;
        c.run(w, answers, stayedOpen);
        EXPECT_EQ(answers.Pending(), 0u);
        EXPECT_EQ(answers.Unexpected(), 0);
        EXPECT_TRUE(stayedOpen);
    }
}

TEST(TRdfForm, BeforeSendStopsOnOverlappingAreasThatRunTogether) {
    struct Case {
        const char* name;
        std::function<void(TRdfTask&, TRdfTask&)> set;
        bool conflict;
    } cases[] = {
        {"overnight 22:00-02:00 against 01:00-03:00",
         [](TRdfTask& a, TRdfTask& b) {
             a.ScheduleKind = b.ScheduleKind = skEveryDay;
             a.StartTime = {0, 0, 22};
             a.EndTime = {58, 0, 2};
             b.StartTime = {0, 0, 1};
             b.EndTime = {58, 0, 3};
         },
         true},
        {"overnight 22:00-02:00 against 02:30-03:00",
         [](TRdfTask& a, TRdfTask& b) {
             a.ScheduleKind = b.ScheduleKind = skEveryDay;
             a.StartTime = {0, 0, 22};
             a.EndTime = {58, 0, 2};
             b.StartTime = {0, 30, 2};
             b.EndTime = {58, 0, 3};
         },
         false},
        {"run always, one pixel shared, days meet", [](TRdfTask& a, TRdfTask& b) { a.Weekdays = 0x03, b.Weekdays = 0x06; },
         true},
        {"run always, one pixel shared, days apart", [](TRdfTask& a, TRdfTask& b) { a.Weekdays = 0x03, b.Weekdays = 0x0C; },
         false},
        {"run always, edges touch", [](TRdfTask&, TRdfTask& b) { b.Left = 64; }, false},
    };
    for (const int answer : {platform::IDYES, platform::IDNO}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (answer == platform::IDYES ? " / Stop" : " / Ignore"));
            Window w;
            TRdfNode* a = AddTask(w.Root(), "First", 0, 0, 64, 32);
            TRdfNode* b = AddTask(w.Root(), "Second", 63, 0, 65, 32);
            c.set(Task(a), Task(b));
            ModalAnswers answers;
            if (c.conflict) {
                answers.Then<TBeforeSendDlg>([answer](TBeforeSendDlg& d) {
                    EXPECT_EQ(d.windowTitle(), "Active Area Overlapped");
                    EXPECT_EQ(d.Message->text().toStdString(),
                              "First and Second active areas are overlapped. This may  make the screen flicker when the "
                              "two tasks try to display on the same area.");
                    (answer == platform::IDYES ? d.StopButton : d.IgnoreButton)->click();
                });
                if (answer == platform::IDYES)
                    answers.Then<TSetTaskRectDlg>([](TSetTaskRectDlg& d) { d.CloseButton->click(); });
            }
            const bool stop = c.conflict && answer == platform::IDYES;
            EXPECT_EQ(w.Send(WM_DOC_BEFORESEND), stop ? 1 : 0);
            EXPECT_EQ(answers.Pending(), 0u);
            EXPECT_EQ(answers.Unexpected(), 0);
        }
    }
}

TEST(TRdfForm, BeforeSendMarksTheSourcesInUse) {
    Window w;
    w.PictureTask("a");
    w->Schedule().Sources().AddFile(w.env.Picture("unused.bmp", 2, 2, 0xFF), false);
    EXPECT_EQ(w.Send(WM_DOC_BEFORESEND), 0);
    EXPECT_TRUE(w->Schedule().Sources().GetSource(0)->Used);
    EXPECT_FALSE(w->Schedule().Sources().GetSource(1)->Used);
}

TEST(TRdfForm, SaveAsksForANameOnlyForANeverSavedSchedule) {
    // The whole name without its extension counts, folder included, in any letter case.
    struct Case {
        const char* name;
        bool inFolder;
        bool asks;
    };
    const Case cases[] = {
        {"Untitled.rdf", false, true}, {"UNTITLED.RDF", false, true}, {"untitled", false, true},
        {"Untitled.rdf", true, false}, {"untitled.rdf", true, false}, {"show.rdf", true, false},
    };
    for (const Case& c : cases) {
        Window w;
        const std::string name = c.inFolder ? w.env / c.name : c.name;
        SCOPED_TRACE(name);
        w->SetFileName(name);
        w.PictureTask("a");
        w.script.AnswerFileDialog({true, {w.env / "named.rdf"}, 1});
        EXPECT_EQ(w.Send(WM_DOC_SAVE), 1);
        EXPECT_EQ(w.script.FileDialogs().size(), c.asks ? 1u : 0u);
        EXPECT_EQ(w->FileName(), c.asks ? w.env / "named.rdf" : name);
        EXPECT_TRUE(std::filesystem::exists(w->FileName()));
        EXPECT_EQ(w.Send(WM_DOC_QUERYMODIFIED), 0);
    }
}

TEST(TRdfForm, AnswersTheDocumentMessages) {
    Window w;
    EXPECT_EQ(w.Send(WM_DOC_QUERYMODIFIED), 0);
    w.PictureTask("a");
    EXPECT_EQ(w.Send(WM_DOC_QUERYMODIFIED), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.Send(WM_DOC_GETFILENAME))), "Untitled.rdf");
    const int refreshes = w.MenuRefreshes();
    EXPECT_GT(refreshes, 0);

    // Untitled: Save asks for a name.
    w.script.AnswerFileDialog({true, {w.env / "show.rdf"}, 1});
    EXPECT_EQ(w.Send(WM_DOC_SAVE), 1);
    ASSERT_EQ(w.script.FileDialogs().size(), 1u);
    EXPECT_EQ(w.script.FileDialogs()[0].filter, "Script Files (*.rdf)|*.rdf");
    EXPECT_EQ(w.script.FileDialogs()[0].fileName, "Untitled.rdf");
    EXPECT_EQ(w->FileName(), w.env / "show.rdf");
    EXPECT_EQ(w->windowTitle().toStdString(), w.env / "show.rdf");
    EXPECT_EQ(w.main.RecentFiles, std::vector<std::string>{w.env / "show.rdf"});
    EXPECT_EQ(w.Send(WM_DOC_QUERYMODIFIED), 0);
    EXPECT_GT(w.MenuRefreshes(), refreshes);
    EXPECT_TRUE(std::filesystem::exists(w.env / "show.rdf"));
    // Named: Save writes without asking; Save As cancelled answers 0.
    w.PictureTask("b");
    EXPECT_EQ(w.Send(WM_DOC_SAVE), 1);
    EXPECT_EQ(w.script.FileDialogs().size(), 1u);
    EXPECT_EQ(w.Send(WM_DOC_SAVEAS), 0);

    // Load into a new window.
    Window other;
    other->SetFileName(w.env / "show.rdf");
    EXPECT_EQ(other.Send(WM_DOC_LOAD), 1);
    EXPECT_EQ(other.Names(other.Root()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(other.main.RecentFiles, std::vector<std::string>{w.env / "show.rdf"});
    EXPECT_EQ(other->Selected(), &other.Root());
    EXPECT_FALSE(other->Modified());

    // Sent flags.
    other->MarkSent();
    other->Schedule().Sources().GetSource(0)->Sent = true;
    other.Send(WM_DOC_RESETSENT);
    EXPECT_FALSE(other->Sent());
    EXPECT_FALSE(other->Schedule().Sources().GetSource(0)->Sent);
    other.Send(WM_DOC_PAUSEPREVIEW);
    EXPECT_TRUE(other->Preview1()->Paused() && other->Preview2()->Paused());
    other.Send(WM_DOC_REFRESH);
    EXPECT_EQ(other.main.CallCount("ChildActivated"), 1);
    EXPECT_FALSE(other->Preview1()->Paused());

    // A file that is not a schedule: the error goes to the caller, the window keeps its tree.
    WriteText(w.env / "bad.rdf", "not a schedule");
    other->SetFileName(w.env / "bad.rdf");
    EXPECT_THROW(other.Send(WM_DOC_LOAD), std::exception);
    EXPECT_EQ(other.Root().Count(), 2u);
}

TEST(TRdfForm, WritesThePlayListOfItsTree) {
    Window w;
    TRdfNode* task = w.PictureTask("a");
    w.PictureTask("b");
    Frame(task->Child(0)).EntryMethod.Kind = 0;
    platform::MemoryStream stream;
    w->WriteAutorunRdf(w.Root(), stream);
    const std::vector<uint8_t>& bytes = stream.Bytes();
    ASSERT_EQ(bytes.size(), 28u + 2 * (68 + 56));
    EXPECT_EQ(bytes[16], 2);  // one record per top-level item
    EXPECT_EQ(std::string(bytes.begin() + 28 + 68, bytes.begin() + 28 + 68 + 8), "0000.png");  // ".bmp" goes as ".png"
    EXPECT_EQ(Frame(task->Child(0)).EntryMethod.Kind, ekAuto);  // the sign takes 0 as Auto
    w->ConvertBmpToPng = false;
    platform::MemoryStream plain;
    w->WriteAutorunRdf(w.Root(), plain);
    EXPECT_EQ(std::string(plain.Bytes().begin() + 28 + 68, plain.Bytes().begin() + 28 + 68 + 8), "0000.bmp");
}

TEST(TRdfForm, SaveLoadSaveGivesTheSameBytes) {
    Window w;
    PictureFixtures gifs;
    ASSERT_TRUE(gifs.Made());
    w.PictureTask("a", 20, 10);
    ASSERT_TRUE(w->AddTaskFromFile(gifs / "timed.gif"));
    ASSERT_TRUE(w->AddTaskFromFile(w.env.Message("m.qvt", u"Hello world again and again", 50, 14)));
    w->AddSequence();
    AddTask(*w->Selected(), "member", 4, 4, 20, 10);
    TRdfNode* text = w.Root().Child(2);
    w->Select(text->Child(0));
    w->chkRotate->setChecked(true);  // a strip
    Task(w.Root().Child(0)).Priority = 2;
    Frame(w.Root().Child(0)->Child(0)).EntryMethod = {ekCover, 6, edDown};
    w->SaveToFile(w.env / "one.rdf");
    Window other;
    other->LoadFromFile(w.env / "one.rdf");
    other->SaveToFile(w.env / "two.rdf");
    EXPECT_EQ(platform::ReadFileBytes(w.env / "one.rdf"), platform::ReadFileBytes(w.env / "two.rdf"));
}

TEST(TRdfForm, TheRefreshThreadReportsChangedSourcesOnTheUserInterfaceThread) {
    Window w;
    const std::string picture = w.env.Picture("a.bmp", 4, 4, 0x0000FF);
    w.PictureTask("a");
    w->SetModified(false);
    const auto wait = [&] { return uitest::PumpUntil([&] { return !w->RefreshRunning(); }); };

    w.Send(WM_DOC_APPACTIVATED);  // nothing changed on disk
    ASSERT_TRUE(wait());
    platform::Application::ProcessMessages();
    EXPECT_FALSE(w->Modified());

    w.env.Picture("a.bmp", 4, 4, 0x00FF00);
    platform::FileTime later;
    ASSERT_TRUE(platform::GetFileWriteTime(picture, later));
    later.value += 600'000'000;  // a minute on
    ASSERT_TRUE(platform::SetFileWriteTime(picture, later));
    const int before = w.MenuRefreshes();
    w.Send(WM_DOC_APPACTIVATED);
    ASSERT_TRUE(uitest::PumpUntil([&] { return w->Modified(); }));
    EXPECT_TRUE(wait());
    EXPECT_GT(w.MenuRefreshes(), before);
    const std::string working = w->Schedule().Sources().GetWorkingPath(0);
    EXPECT_EQ(platform::ReadFileBytes(working), platform::ReadFileBytes(picture));
}

// A large picture changed on disk is read and checked by the refresh thread while the
// window goes on: the preview looks its sources up meanwhile, and the new picture is
// swapped in after the check.
TEST(TRdfForm, ThePreviewGoesOnWhileTheRefreshChecksAChangedPicture) {
    Window w;
    TRdfNode* task = w.PictureTask("a", 16, 8);
    w->SetModified(false);
    const std::string picture = w.env / "a.bmp";
    w.env.Picture("a.bmp", 2400, 1600, 0x00FF00);
    platform::FileTime later;
    ASSERT_TRUE(platform::GetFileWriteTime(picture, later));
    later.value += 600'000'000;  // a minute on
    ASSERT_TRUE(platform::SetFileWriteTime(picture, later));

    // The check holds until the test lets it go, or gives up after a while.
    std::mutex mutex;
    std::condition_variable changed;
    bool checking = false, released = false, gaveUp = false;
    w->Schedule().Sources().BeforeCheck = [&](const std::string& file) {
        EXPECT_EQ(file, picture);
        std::unique_lock lock(mutex);
        checking = true;
        changed.notify_all();
        gaveUp = !changed.wait_for(lock, std::chrono::seconds(15), [&] { return released; });
    };
    w.Send(WM_DOC_APPACTIVATED);
    ASSERT_TRUE(uitest::PumpUntil([&] {
        std::lock_guard lock(mutex);
        return checking;
    }));

    // Meanwhile the user picks the frame: the preview shows the picture it has.
    w->labPreviewSize->clear();
    w->Select(task->Child(0));
    EXPECT_TRUE(uitest::PumpUntil([&] { return w->labPreviewSize->text() == "Size: 16 x 8"; }));
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(gaveUp) << "the preview waited for the check";
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(uitest::PumpUntil([&] { return !w->RefreshRunning(); }));
    ASSERT_TRUE(uitest::PumpUntil([&] { return w->Modified(); }));
    EXPECT_EQ(platform::ReadFileBytes(w->Schedule().Sources().GetWorkingPath(0)), platform::ReadFileBytes(picture));
    w->Schedule().Sources().BeforeCheck = nullptr;
}

TEST(TRdfForm, RefreshFitsAnAnimationToItsFrames) {
    Window w;
    PictureFixtures gifs;
    ASSERT_TRUE(gifs.Made());
    ASSERT_TRUE(w->AddTaskFromFile(gifs / "timed.gif"));
    TRdfNode* anim = w->Selected();
    anim->Remove(anim->Child(2));
    AddFrame(*anim, "Extra1");
    AddFrame(*anim, "Extra2");
    w->RebuildTree(anim->Child(3));
    ASSERT_EQ(w->Selected(), anim->Child(3));
    w->RefreshFromSources();
    ASSERT_EQ(anim->Count(), 3u);
    EXPECT_EQ(Frame(anim->Child(2)).FrameKind, fkAnimation);
    EXPECT_EQ(Frame(anim->Child(2)).PageIndex, 2);
    EXPECT_EQ(w->Selected(), anim->Child(2));  // the same place, or the last
}

TEST(TRdfForm, SelectingANodeFillsItsPage) {
    Window w;
    TRdfNode* task = w.PictureTask("a", 200, 50);
    w->AddSequence();
    TRdfNode* sequence = w->Selected();
    TRdfNode* member = AddTask(*sequence, "m");
    Task(member).Width = 500;  // out of the screen: clamped, the flag kept
    w->RebuildTree(task);
    Task(member).Width = 500;
    w->SetModified(false);

    w->Select(task);
    EXPECT_EQ(w->ActivePage(), "Task");
    EXPECT_EQ(w->labTaskSource->text(), "Task Source: (Images)");
    EXPECT_EQ(w->CurrentContainer(), &w.Root());
    EXPECT_TRUE(w->grp1->isEnabled());
    EXPECT_FALSE(w->cbPriority->isEnabled());
    EXPECT_EQ(Task(member).Width, 128);
    EXPECT_FALSE(w->Modified());

    w->Select(task->Child(0));
    EXPECT_EQ(w->ActivePage(), "Frame");
    EXPECT_EQ(w->CurrentTask(), task);
    EXPECT_EQ(w->CurrentFrame(), task->Child(0));
    EXPECT_EQ(w->labFrameSource->text().toStdString(), "Image Source: " + w.env / "a.bmp");

    w->Select(sequence);
    EXPECT_EQ(w->labTaskSource->text(), "Task Source: (Sequence)");
    EXPECT_EQ(w->CurrentContainer(), sequence);
    EXPECT_FALSE(w->grp1->isEnabled());
    w->Select(member);
    EXPECT_EQ(w->CurrentContainer(), sequence);
    EXPECT_TRUE(w->cbPriority->isEnabled());
    EXPECT_EQ(w->Preview1()->Players().size(), 1u);
    EXPECT_EQ(w->Preview1()->Players()[0]->Node(), member);
}

// A fill of the task page that an exception ends (here a control failing as it is filled,
// caught where the program's box would catch it) leaves the window usable: the user's next
// edit of the page is taken, and the previews are not held.
TEST(TRdfForm, AFillThatAnExceptionEndsLeavesThePageAndThePreviewsWorking) {
    // The throw unwinds through Qt's signal delivery, which is built without exceptions: what
    // it held (objects made earlier in the test among them) stays allocated. That is Qt's,
    // not a leak of the code under test.
    const testsupport::ScopedLeakCheckOff deliveryLeftovers;
    Window w;
    TRdfNode* first = w.PictureTask("a");
    TRdfNode* second = w.PictureTask("b", 32, 8);
    w->Select(first);
    bool armed = true;
    QObject::connect(w->edTaskWidth, &QLineEdit::textChanged, [&armed] {
        if (!armed) return;
        armed = false;
        throw std::runtime_error("injected");
    });
    EXPECT_THROW(w->Select(second), std::runtime_error);
    EXPECT_FALSE(armed);
    EXPECT_FALSE(w->Preview1()->IsUpdating());
    EXPECT_FALSE(w->Preview2()->IsUpdating());
    ASSERT_EQ(w->CurrentTask(), second);
    w->XGapBox->setCurrentIndex(3);
    EXPECT_EQ(Task(second).MarginLeft, 3);
    // The next selection fills the page as usual.
    w->Select(first);
    EXPECT_EQ(w->edTaskWidth->text().toStdString(), std::to_string(Task(first).Width));
}

}  // namespace

TEST(TRdfForm, AWindowInTheMainWindowsAreaOpensAtTheStoredSize) {
    Window w([](Environment& env) {
        env.Registry("\\Rdf", [](platform::Registry& r) {
            r.WriteInteger("Width", 500);
            r.WriteInteger("Height", 300);
        });
    });
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    QMdiSubWindow* sub = area.addSubWindow(w.form.release());
    sub->show();
    EXPECT_EQ(sub->size(), QSize(500, 300));
    delete sub;
}

namespace {

std::string FileText(const std::string& path) {
    const std::vector<uint8_t> bytes = platform::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// A received schedule names a private file, a device and a FIFO as picture sources. A
// refresh takes none of them (nor waits on the FIFO): the stored copies stay, the user is
// told once which were not taken and why, and nothing of them reaches a saved file.
TEST(TRdfForm, RefreshTellsOnceWhichSourcesItDidNotTake) {
    Window w;
    const std::string secret = "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n";
    const std::string key = w.env / "id_key.bmp";
    WriteText(key, secret);
    const std::string fifo = w.env / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    platform::FileTime later;
    ASSERT_TRUE(platform::GetFileWriteTime(key, later));
    later.value += 36'000'000'000;  // an hour on: newer than any working copy
    ASSERT_TRUE(platform::SetFileWriteTime(fifo, later));
    const std::string stored = FileText(w.env.Picture("stored.bmp", 2, 2, 0x00FF00));
    const std::vector<std::string> names = {key, "/dev/zero", fifo};
    auto root = NewRdfRootNode();
    TRdfNode* task = AddTask(*root, "pictures");
    for (size_t i = 0; i < names.size(); ++i) AddFrame(*task, "Frame" + std::to_string(i + 1), names[i]);
    platform::WriteFileAtomically(w.env / "received.rdf",
                                  RdfFileBytes({{key, stored}, {"/dev/zero", stored}, {fifo, stored}}, RdfTreeBytes(*root)));

    w->SetFileName(w.env / "received.rdf");
    EXPECT_EQ(w.Send(WM_DOC_LOAD), 1);
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.script.MessageBoxes().size() == 1; }));
    EXPECT_EQ(w.script.MessageBoxes()[0].caption, "Refresh Sources");
    const std::string& first = w.script.MessageBoxes()[0].text;
    EXPECT_NE(first.find("\"" + key + "\": it does not read as a picture"), std::string::npos) << first;
    EXPECT_NE(first.find("\"" + fifo + "\": it is not a regular file."), std::string::npos) << first;

    // Working copies older than the device: the next refresh looks at every source, and
    // tells only of the one not told yet.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 30);
    TRdfSources& sources = w->Schedule().Sources();
    for (size_t i = 0; i < sources.Count(); ++i) std::filesystem::last_write_time(sources.GetWorkingPath(i), old);
    w.Send(WM_DOC_APPACTIVATED);
    ASSERT_TRUE(uitest::PumpUntil([&] { return w.script.MessageBoxes().size() == 2; }));
    EXPECT_EQ(w.script.MessageBoxes()[1].text,
              "These sources were not taken from their files; the copies kept in the schedule stay in use:\n\n"
              "\"/dev/zero\": it is not a regular file.");
    w.Send(WM_DOC_APPACTIVATED);
    ASSERT_TRUE(uitest::PumpUntil([&] { return !w->RefreshRunning(); }));
    platform::Application::ProcessMessages();
    EXPECT_EQ(w.script.MessageBoxes().size(), 2u);
    for (size_t i = 0; i < sources.Count(); ++i) EXPECT_EQ(FileText(sources.GetWorkingPath(i)), stored);

    // A task pasted from that schedule into another brings no file it names either.
    w->Select(task);
    w->CopySelected();
    Window other;
    other->Paste();
    ASSERT_EQ(other.Root().Count(), 1u);
    EXPECT_EQ(other->Schedule().Sources().Count(), 0u);
    ASSERT_EQ(other.script.MessageBoxes().size(), 1u);
    EXPECT_NE(other.script.MessageBoxes()[0].text.find(key), std::string::npos);

    w->SaveToFile(w.env / "saved.rdf");
    other->SaveToFile(w.env / "other.rdf");
    for (const char* saved : {"saved.rdf", "other.rdf"})
        EXPECT_EQ(FileText(w.env / saved).find("PRIVATE KEY"), std::string::npos) << saved;
}

// Reading stops at a node of an unknown kind: the window shows what came before, tells the
// user, counts the document as changed, and a save asks for a file name first, so that the
// file keeps what could not be read unless the user chooses to replace it.
TEST(TRdfForm, APartlyReadFileIsNeverTakenForTheWholeFile) {
    Window w;
    TRdfSchedule s;
    AddTask(s.Root(), "A");
    platform::MemoryStream m;
    s.SaveToStream(m);
    std::vector<uint8_t> bytes = m.Bytes();
    bytes.resize(bytes.size() - 2);  // the root's end mark
    for (uint8_t b : std::vector<uint8_t>{1, 0, 'X', 9, 0, 0xEE, 0xEE, 0xEE, 0, 0}) bytes.push_back(b);  // "X", kind 9, ...
    const std::string path = w.env / "damaged.rdf";
    platform::WriteFileAtomically(path, bytes);

    w->SetFileName(path);
    w.script.AnswerMessageBox(platform::IDOK);
    EXPECT_EQ(w.Send(WM_DOC_LOAD), 1);
    ASSERT_GE(w.script.MessageBoxes().size(), 1u);
    EXPECT_EQ(w.script.MessageBoxes()[0].caption, "Open File");
    EXPECT_EQ(w.script.MessageBoxes()[0].text.rfind("Part of " + path + " could not be read: Bad .rdf file format. "
                                                    "Unknown node kind 9.", 0),
              0u)
        << w.script.MessageBoxes()[0].text;
    EXPECT_EQ(w.Names(w.Root()), std::vector<std::string>{"A"});
    EXPECT_EQ(w.Send(WM_DOC_QUERYMODIFIED), 1);

    // Save asks for a name: cancelled, the file stays as it was.
    w.script.AnswerFileDialog({false, {}, 1});
    EXPECT_EQ(w.Send(WM_DOC_SAVE), 0);
    ASSERT_EQ(w.script.FileDialogs().size(), 1u);
    EXPECT_EQ(w.script.FileDialogs()[0].fileName, path);
    EXPECT_EQ(platform::ReadFileBytes(path), bytes);
    // Saved under a new name, the window's document is whole again.
    w.script.AnswerFileDialog({true, {w.env / "kept.rdf"}, 1});
    EXPECT_EQ(w.Send(WM_DOC_SAVE), 1);
    EXPECT_EQ(w.Send(WM_DOC_QUERYMODIFIED), 0);
    EXPECT_EQ(w.Send(WM_DOC_SAVE), 1);
    EXPECT_EQ(w.script.FileDialogs().size(), 2u);
    EXPECT_EQ(platform::ReadFileBytes(path), bytes);
    EXPECT_EQ(w.script.Unexpected(), 0);
}

// A file may hold a frame on the root or in a sequence, and a task in a task. They are
// kept, and the window stays safe with them: selecting, dragging, previewing, copying and
// sending (the play list holds what a sign can play) work on and around them.
TEST(TRdfForm, NodesOutOfPlaceAreKeptAndSafeToUse) {
    Window w;
    PictureFixtures gifs;
    ASSERT_TRUE(gifs.Made());
    const std::string picture = w.env.Picture("p.bmp", 8, 8, 0x0000FF);
    TRdfSchedule s;
    s.Sources().AddFile(picture, false);
    s.Sources().AddFile(gifs / "timed.gif", false);
    TRdfNode& root = s.Root();
    AddFrame(root, "Stray", picture);
    TRdfNode* a = AddTask(root, "A", 0, 0, 40, 32);
    AddFrame(*a, "F1", picture);
    AddFrame(*AddTask(*a, "Inner", 2, 2, 20, 10), "F9", picture);
    AddFrame(*a, "F2", picture);
    TRdfNode* seq = AddTask(root, "S", 40, 0, 40, 32, true);
    AddFrame(*seq, "F3", picture);
    AddFrame(*AddTask(*seq, "B", 40, 0, 40, 32), "F4", picture);
    TRdfNode* anim = AddTask(root, "Anim", 80, 0, 48, 32);
    Task(anim).TaskKind = tkAnimation;
    Task(anim).SourceFile = gifs / "timed.gif";
    AddTask(*anim, "Odd");  // before the animation's frames
    for (int i = 0; i < 3; ++i) AddFrame(*anim, "Frame" + std::to_string(i + 1), "", fkAnimation, static_cast<uint16_t>(i));
    s.SaveToFile(w.env / "odd.rdf");
    const std::vector<uint8_t> original = platform::ReadFileBytes(w.env / "odd.rdf");

    w->SetFileName(w.env / "odd.rdf");
    EXPECT_EQ(w.Send(WM_DOC_LOAD), 1);  // refreshes the animation from its source
    TRdfNode& r = w.Root();
    ASSERT_EQ(w.Names(r), (std::vector<std::string>{"Stray", "A", "S", "Anim"}));
    EXPECT_EQ(w.Names(*r.Child(1)), (std::vector<std::string>{"F1", "Inner", "F2"}));
    EXPECT_EQ(w.Names(*r.Child(2)), (std::vector<std::string>{"F3", "B"}));
    EXPECT_EQ(w.Names(*r.Child(3)), (std::vector<std::string>{"Odd", "Frame1", "Frame2", "Frame3"}));

    // Every node can be selected, shows a page and plays in the previews.
    std::vector<TRdfNode*> all;
    auto collect = [&](auto& self, TRdfNode& n) -> void {
        all.push_back(&n);
        for (const auto& c : n.Children()) self(self, *c);
    };
    collect(collect, r);
    for (TRdfNode* node : all) {
        SCOPED_TRACE(node->Name);
        w->Select(node);
        EXPECT_EQ(w->Selected(), node);
        EXPECT_EQ(w->ActivePage(), node->Kind() == nkFrame ? "Frame" : node->Kind() == nkRoot ? "Root" : "Task");
        EXPECT_TRUE(w->CurrentContainer() && (w->CurrentContainer()->Kind() == nkRoot ||
                                               w->CurrentContainer()->Kind() == nkSequence));
        for (int step = 0; step < 5; ++step)
            for (TAdvPreview* preview : {w->Preview1(), w->Preview2()})
                for (TRdfPreview* player : preview->Players()) player->Step();
        w->UpdateEditMenu();
    }
    w->Select(r.Child(0));
    EXPECT_EQ(w->labFrameSource->text().toStdString(), "Image Source: " + picture);
    EXPECT_FALSE(w->btnDuplicateFrame->isEnabled());
    w->DuplicateFrame();
    EXPECT_TRUE(w->actDelete->isEnabled());
    EXPECT_FALSE(w->actAddImage->isEnabled());
    EXPECT_FALSE(w->AddFrameFromFile(picture));
    // Rotation and strip direction ask for a text task.
    w->SetTaskRotation(true);
    w->SetStripDirection(1);

    // Sending: the check before a send, and a play list of what a sign can play: A with its
    // two frames, S with its member B, Anim with its one record.
    EXPECT_EQ(w.Send(WM_DOC_BEFORESEND), 0);
    EXPECT_TRUE(w->Schedule().Sources().GetSource(0)->Used);
    platform::MemoryStream list;
    w->WriteAutorunRdf(r, list);
    EXPECT_EQ(list.Bytes().size(), 28u + 68 + 2 * 56 + 68 + 68 + 56 + 68 + 56);
    EXPECT_EQ(list.Bytes()[16], 3);  // the top-level tasks and sequences, not the stray frame
    for (TRdfNode* node : {r.Child(0), r.Child(1)->Child(1), r.Child(2)->Child(0)}) {
        platform::MemoryStream one;
        w->WriteAutorunRdf(*node, one);
    }

    // Drags never put a task into a task, nor a sequence below the root; frames outside a
    // task stay where they are.
    TRdfNode* inner = r.Child(1)->Child(1);
    EXPECT_FALSE(w->DropNode(r.Child(0), r.Child(1)));     // stray frame onto a task
    EXPECT_FALSE(w->DropNode(r.Child(2), inner));          // sequence onto a task in a task
    EXPECT_FALSE(w->DropNode(r.Child(2)->Child(1), inner));  // task onto a task in a task
    EXPECT_EQ(w.Names(r), (std::vector<std::string>{"Stray", "A", "S", "Anim"}));
    EXPECT_TRUE(w->DropNode(inner, &r));  // a task in a task moves to the root
    EXPECT_EQ(w.Names(r), (std::vector<std::string>{"Stray", "A", "S", "Anim", "Inner"}));
    EXPECT_TRUE(w->DropNode(r.Child(2)->Child(1), r.Child(0)));  // onto a frame on the root: to the root
    EXPECT_EQ(w.Names(r), (std::vector<std::string>{"Stray", "A", "S", "Anim", "Inner", "B"}));

    // New tasks and pastes go into the group, not into the task that holds a task.
    w->Select(r.Child(3)->Child(0));  // "Odd"
    w->CopySelected();
    w->Paste();
    EXPECT_EQ(w.Names(r).back(), "Odd");
    EXPECT_TRUE(w->AddTaskFromFile(w.env.Picture("q.bmp", 4, 4, 0xFF0000)));
    EXPECT_EQ(w->Selected()->Parent(), &r);

    EXPECT_EQ(w.script.Unexpected(), 0);

    // Saved unchanged, the file keeps them as they were.
    Window again;
    again->LoadFromFile(w.env / "odd.rdf");
    again->SaveToFile(w.env / "odd2.rdf");
    EXPECT_EQ(platform::ReadFileBytes(w.env / "odd2.rdf"), original);
}

// A temporary-file cleaner removed the working copy of a picture source (or the whole
// working folder): a save makes it again from the picture file and stores the picture. With
// the picture file gone too, the save names the lost source and asks: No saves nothing, Yes
// saves the rest of the schedule without that source, and the next save asks no more.
TEST(TRdfForm, ASaveMakesAGoneWorkingCopyAgainOrAsksToSaveWithoutIt) {
    const auto storedSources = [](const std::string& path) {
        TRdfSchedule stored;
        stored.LoadFromFile(path);
        std::vector<std::string> names;
        for (size_t i = 0; i < stored.Sources().Count(); ++i) names.push_back(stored.Sources().GetSource(i)->FileName);
        return names;
    };
    for (bool wholeFolder : {false, true}) {
        SCOPED_TRACE(wholeFolder ? "the working folder removed" : "a working copy removed");
        Window w;
        w.PictureTask("kept");
        w.PictureTask("lost");
        const std::string kept = w.env / "kept.bmp", lost = w.env / "lost.bmp";
        const std::vector<uint8_t> keptBytes = platform::ReadFileBytes(kept);
        TRdfSources& sources = w->Schedule().Sources();
        ASSERT_EQ(sources.Count(), 2u);
        const auto removeCopies = [&] {
            if (wholeFolder)
                std::filesystem::remove_all(sources.Folder());
            else
                for (size_t i = 0; i < sources.Count(); ++i) std::filesystem::remove(sources.GetWorkingPath(i));
        };

        // Both files still there: both copies are made again and stored.
        removeCopies();
        const std::string first = w.env / "first.rdf";
        w.script.AnswerFileDialog({true, {first}, 1});
        ASSERT_EQ(w.Send(WM_DOC_SAVEAS), 1);
        EXPECT_TRUE(w.script.MessageBoxes().empty());
        EXPECT_EQ(storedSources(first), (std::vector<std::string>{kept, lost}));
        EXPECT_EQ(platform::ReadFileBytes(sources.GetWorkingPath(0)), keptBytes);

        // The picture file gone as well: the save asks, naming it.
        removeCopies();
        std::filesystem::remove(lost);
        const std::vector<uint8_t> firstBytes = platform::ReadFileBytes(first);
        w.Root().Child(0)->Name = "changed";
        w->SetModified(true);
        w.script.AnswerMessageBox(platform::IDNO);
        EXPECT_EQ(w.Send(WM_DOC_SAVE), 0);
        ASSERT_EQ(w.script.MessageBoxes().size(), 1u);
        EXPECT_EQ(w.script.MessageBoxes()[0].caption, "Save");
        EXPECT_EQ(w.script.MessageBoxes()[0].text,
                  "The schedule's copy of these sources was removed and can not be made again:\n\n\"" + lost +
                      "\": the file no longer exists.\n\nSave the schedule without them?");
        EXPECT_EQ(platform::ReadFileBytes(first), firstBytes);  // No: nothing saved
        EXPECT_EQ(w.Send(WM_DOC_QUERYMODIFIED), 1);

        w.script.AnswerMessageBox(platform::IDYES);
        EXPECT_EQ(w.Send(WM_DOC_SAVE), 1);
        EXPECT_EQ(w.script.MessageBoxes().size(), 2u);
        EXPECT_EQ(storedSources(first), std::vector<std::string>{kept});
        TRdfSchedule stored;
        stored.LoadFromFile(first);
        EXPECT_EQ(stored.Root().Child(0)->Name, "changed");
        EXPECT_EQ(w.Send(WM_DOC_QUERYMODIFIED), 0);

        // The next save stores what is left without asking again.
        w->SetModified(true);
        EXPECT_EQ(w.Send(WM_DOC_SAVE), 1);
        EXPECT_EQ(w.script.MessageBoxes().size(), 2u);
        EXPECT_EQ(w.script.Unexpected(), 0);
    }
}
