// The main window's menu items as the user reaches them by key, with each kind of document
// active: the item with the caption the user reads answers its shortcut, whether the focus
// is in the document or on one of the main window's tools.
#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcutEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "signsoft/editors/rdf_form.h"
#include "signsoft/shell/document_windows.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/tests/shell_test_support.h"
#include "testsupport/timing.h"

using namespace shelltest;

namespace {

// Takes the shortcut events that reach menu items and keeps them from running the items
// (which would open their dialogs).
class ShortcutRecorder : public QObject {
public:
    ShortcutRecorder() { qApp->installEventFilter(this); }
    ~ShortcutRecorder() override { qApp->removeEventFilter(this); }
    std::vector<QAction*> hits;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Shortcut) return false;
        auto* action = qobject_cast<QAction*>(watched);
        if (!action) return false;
        hits.push_back(action);
        return true;
    }
};

// The caption as shown: "&" marks the underlined letter, "&&" shows one "&" (kept doubled
// here, as the captions are written).
std::string Shown(const QString& text) {
    QString shown = text;
    shown.replace("&&", QChar(1));
    shown.remove('&');
    shown.replace(QChar(1), "&&");
    return shown.toStdString();
}

enum TKindMask { kNone = 1, kText = 2, kImage = 4, kAnimation = 8, kSchedule = 16, kAny = 31, kDocuments = 30 };

struct ShortcutCase {
    int kinds;
    const char* caption;  // empty: the key reaches no item
    const char* keys;
    bool fromTools;  // also while a main-window tool has the focus
};

const ShortcutCase kShortcuts[] = {
    // The main window's own items.
    {kAny, "New", "Ctrl+N", true},
    {kAny, "Open", "Ctrl+O", true},
    {kDocuments, "Send", "Ctrl+D", true},
    {kNone, "", "Ctrl+D", true},  // Send needs a document
    {kAny, "", "Ctrl+L", true},   // Quick Send is hidden
    // The text window's items.
    {kText, "Undo", "Ctrl+Z", true},
    {kText, "Redo", "Ctrl+Y", true},
    {kText, "Cut", "Ctrl+X", true},
    {kText, "Copy", "Ctrl+C", true},
    {kText, "Paste", "Ctrl+V", true},
    {kText, "Clear", "Del", true},
    {kText, "Select All", "Ctrl+A", true},
    {kText, "Symbol", "Ctrl+M", true},
    // The image window's items, for still pictures and animations alike.
    {kImage | kAnimation, "Undo", "Ctrl+Z", true},
    {kImage | kAnimation, "Redo", "Ctrl+Y", true},
    {kImage | kAnimation, "Cut", "Ctrl+X", true},
    {kImage | kAnimation, "Copy", "Ctrl+C", true},
    {kImage | kAnimation, "Paste", "Ctrl+V", true},
    {kImage | kAnimation, "Fill", "Ctrl+Del", true},
    {kImage | kAnimation, "Clear", "Del", true},
    {kImage | kAnimation, "Select All", "Ctrl+A", true},
    {kImage | kAnimation, "Zoom Previous", "Ctrl+P", true},
    {kImage | kAnimation, "1 : 1", "Ctrl+Q", true},
    {kImage | kAnimation, "Grid Lines", "Ctrl+G", true},
    {kImage | kAnimation, "Horizontal", "Ctrl+H", true},
    {kImage | kAnimation, "Vertical", "Ctrl+T", true},
    {kImage | kAnimation, "90 degree", "Ctrl+R", true},
    {kImage | kAnimation, "Invert", "Ctrl+I", true},
    {kImage | kAnimation, "Resize", "Ctrl+E", true},
    {kImage | kAnimation, "Stretch && Distort", "Ctrl+K", true},
    // The schedule tree's hidden clipboard items answer in the tree only.
    {kSchedule, "Copy", "Ctrl+C", false},
    {kSchedule, "Cut", "Ctrl+X", false},
    {kNone | kText, "", "Ctrl+G", true},  // no image window, no grid item
};

struct KindCase {
    TKindMask mask;
    const char* name;
    TDocumentForm::TKind kind;
    const char* file;
    bool animation;
};

const KindCase kKinds[] = {
    {kNone, "none", TDocumentForm::dkText, "", false},
    {kText, "text", TDocumentForm::dkText, "Untitled.qvt", false},
    {kImage, "image", TDocumentForm::dkImage, "Untitled.png", false},
    {kAnimation, "animation", TDocumentForm::dkImage, "Untitled.gif", true},
    {kSchedule, "schedule", TDocumentForm::dkSchedule, "Untitled.rdf", false},
};

class TMainFormShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = std::make_unique<TMainForm>(recording_.MakeWithDocumentWindows());
        form_->show();
        form_->activateWindow();
    }
    void TearDown() override {
        for (QMdiSubWindow* window : form_->MdiArea->subWindowList()) {
            if (QWidget* widget = window->widget()) widget->setWindowModified(false);
            window->close();
        }
        form_.reset();
    }

    // A new document of the kind, active (none for kNone).
    TDocumentForm* Open(const KindCase& kind) {
        TDocumentForm* document =
            kind.mask == kNone ? nullptr : form_->NewDocument(kind.kind, kind.file, kind.animation);
        Drain();
        return document;
    }
    // Closes the active document, dropping its changes.
    void Close(TDocumentForm* document) {
        if (!document) return;
        document->FormWidget()->setWindowModified(false);
        form_->FileCloseClick();
        Drain();
    }

    // A main-window tool that takes the focus while the kind of document is active.
    QWidget* ToolOf(TKindMask kind) const {
        switch (kind) {
        case kText: return form_->btnFontBold;
        case kImage:
        case kAnimation: return form_->cbImageZoom;
        default: return form_->ToolBar1->widgetForAction(form_->miFileNew);
        }
    }

    ShellEnvironment env_;
    RecordingServices recording_;
    std::unique_ptr<TMainForm> form_;
};

}  // namespace

TEST_F(TMainFormShortcutsTest, EachShortcutReachesItsItemFromTheDocumentAndFromTheTools) {
    for (const KindCase& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TDocumentForm* document = Open(kind);
        ASSERT_EQ(document != nullptr, kind.mask != kNone);
        for (const bool fromTools : {false, true}) {
            QWidget* focus = fromTools || !document ? ToolOf(kind.mask) : document->FormWidget();
            if (auto* schedule = dynamic_cast<TRdfForm*>(focus)) focus = schedule->TreeView1;
            focus->setFocus();
            Drain();
            ASSERT_TRUE(focus->hasFocus() || focus->isAncestorOf(QApplication::focusWidget()));
            for (const ShortcutCase& c : kShortcuts) {
                if (!(c.kinds & kind.mask)) continue;
                if (fromTools && !c.fromTools && *c.caption) continue;
                SCOPED_TRACE(std::string(c.keys) + (fromTools ? " from the tools" : " in the document"));
                ShortcutRecorder recorder;
                QTest::keySequence(QApplication::focusWidget(), QKeySequence(QString::fromLatin1(c.keys)));
                std::vector<std::string> reached;
                for (QAction* action : recorder.hits) reached.push_back(Shown(action->text()));
                const bool expected = *c.caption && (!fromTools || c.fromTools);
                EXPECT_EQ(reached, expected ? std::vector<std::string>{c.caption} : std::vector<std::string>{});
            }
        }
        Close(document);
    }
}

TEST_F(TMainFormShortcutsTest, WithTwoImageWindowsAKeyReachesOnlyTheActiveOnesItem) {
    TDocumentForm* first = form_->NewDocument(TDocumentForm::dkImage, "Untitled.png");
    TDocumentForm* second = form_->NewDocument(TDocumentForm::dkImage, "Untitled.png");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (TDocumentForm* active : {second, first}) {
        form_->ActivateDocument(active);
        Drain();
        for (QWidget* focus : {active->FormWidget(), static_cast<QWidget*>(form_->cbImageZoom)}) {
            focus->setFocus();
            Drain();
            ShortcutRecorder recorder;
            QTest::keySequence(QApplication::focusWidget(), QKeySequence(QStringLiteral("Ctrl+G")));
            ASSERT_EQ(recorder.hits.size(), 1u);
            // The item is one of the active window's own.
            EXPECT_TRUE(active->FormWidget()->actions().contains(recorder.hits.front()));
        }
    }
}

// Each menu of the menu bar, the active document's among them, opens by an Alt letter of its
// own.
TEST_F(TMainFormShortcutsTest, EachMenuOfTheBarOpensByAnAltLetterOfItsOwn) {
    for (const KindCase& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TDocumentForm* document = Open(kind);
        ASSERT_EQ(document != nullptr, kind.mask != kNone);
        std::vector<QString> letters;
        for (QAction* action : form_->menuBar()->actions()) {
            if (!action->isVisible() || !action->menu()) continue;
            const std::string title = Shown(action->text());
            SCOPED_TRACE(title);
            const QKeySequence alt = QKeySequence::mnemonic(action->text());
            EXPECT_FALSE(alt.isEmpty()) << "no Alt letter";
            if (alt.isEmpty()) continue;
            const QString letter = alt.toString().toLower();
            EXPECT_EQ(std::count(letters.begin(), letters.end(), letter), 0) << letter.toStdString() << " taken";
            letters.push_back(letter);
            QTest::keySequence(QApplication::focusWidget(), alt);
            EXPECT_TRUE(testsupport::WaitUntil([&] {
                QApplication::processEvents();
                return action->menu()->isVisible();
            })) << "Alt+" << letter.toStdString() << " does not open it";
            action->menu()->hide();
            Drain();
        }
        Close(document);
    }
}
