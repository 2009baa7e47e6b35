#include "grid_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "configtool/controls/in_place_edit.h"
#include "configtool/controls/title_tip.h"
#include "platform/core/text.h"
#include "platform/ui/control_id.h"

using namespace platform;
using gridtest::Fixture;
using gridtest::Notice;

namespace {

CInPlaceEdit* Editor(Fixture& f) {
    gridtest::Pump();
    for (QObject* child : f.grid->children())
        if (auto* edit = dynamic_cast<CInPlaceEdit*>(child); edit && edit->isVisible()) return edit;
    return nullptr;
}

// The open editor, without running posted messages first.
CInPlaceEdit* OpenEditor(Fixture& f) {
    for (QObject* child : f.grid->children())
        if (auto* edit = dynamic_cast<CInPlaceEdit*>(child); edit && edit->isVisible()) return edit;
    return nullptr;
}

struct EditFixture : Fixture {
    EditFixture() : Fixture(5, 4) {
        Fill();
        Click(2, 2);
        dialog.notices.clear();
    }
};

}  // namespace

TEST(CInPlaceEdit, F2PutsTheCaretAtTheEndAndTypingReplaces) {
    EditFixture f;
    f.Key(VK_F1 + 1);
    CInPlaceEdit* edit = Editor(f);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(ControlId(edit), 8);
    EXPECT_EQ(edit->text(), "2,2");
    EXPECT_EQ(edit->cursorPosition(), 3);
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_EQ(f.dialog.notices.front(), (Notice{LVN_BEGINLABELEDITW, 2, 2}));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Editor(f), nullptr);
    EXPECT_EQ(f.grid->GetItemText(2, 2), u"2,2");
    EXPECT_FALSE(f.dialog.Saw(LVN_ENDLABELEDITW)) << "nothing changed";

    // A typed character opens the editor and takes the place of the text.
    f.Send(WM_CHAR, '7');
    edit = Editor(f);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "7");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(f.grid->GetItemText(2, 2), u"7");
    EXPECT_TRUE(f.grid->GetItemState(2, 2) & GVIS_MODIFIED);
    EXPECT_EQ(f.dialog.notices.back(), (Notice{LVN_ENDLABELEDITW, 2, 2}));
}

// Keys typed in one burst (a fast typist, a paste through the keyboard) reach the grid and
// then the editor before any posted message runs: they must keep their order.
TEST(CInPlaceEdit, KeysTypedInOneBurstKeepTheirOrder) {
    struct Burst {
        const char* keys;
        const char* text;
    };
    for (const Burst b : {Burst{"123", "123"}, Burst{"7", "7"}, Burst{"-40", "-40"}}) {
        EditFixture f;
        // Each key goes where the focus is at that moment, with no message run between.
        QTest::keyClick(f.grid, b.keys[0]);
        CInPlaceEdit* edit = OpenEditor(f);
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, b.keys + 1);
        QTest::keyClick(edit, Qt::Key_Return);
        gridtest::Pump();
        EXPECT_EQ(Editor(f), nullptr);
        EXPECT_EQ(f.grid->GetItemText(2, 2), Utf8ToUtf16(b.text)) << b.keys;
    }
    // Backspace as the first key takes the last character off at once.
    EditFixture f;
    f.Send(WM_CHAR, VK_BACK);
    ASSERT_NE(OpenEditor(f), nullptr);
    QTest::keyClick(OpenEditor(f), Qt::Key_Return);
    gridtest::Pump();
    EXPECT_EQ(f.grid->GetItemText(2, 2), u"2,");
}

TEST(CInPlaceEdit, EscapeRestoresTheText) {
    EditFixture f;
    f.grid->SetItemState(2, 2, f.grid->GetItemState(2, 2) & ~GVIS_MODIFIED);
    f.Send(WM_CHAR, 'x');
    CInPlaceEdit* edit = Editor(f);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "yz");
    EXPECT_EQ(edit->text(), "xyz");
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(Editor(f), nullptr);
    EXPECT_EQ(f.grid->GetItemText(2, 2), u"2,2");
    EXPECT_FALSE(f.grid->GetItemState(2, 2) & GVIS_MODIFIED);
    // Escape on the grid itself opens nothing.
    f.Send(WM_CHAR, VK_ESCAPE);
    EXPECT_EQ(Editor(f), nullptr);
}

TEST(CInPlaceEdit, DownEndsTheEditAndOpensTheNextRow) {
    EditFixture f;
    f.Send(WM_CHAR, '5');
    CInPlaceEdit* edit = Editor(f);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(f.grid->GetItemText(2, 2), u"5");
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(3, 2));
    CInPlaceEdit* next = Editor(f);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetRow(), 3);
    EXPECT_EQ(next->text(), "3,2");
    EXPECT_EQ(next->selectedText(), "3,2");
    // Tab goes on to the next column the same way.
    QTest::keyClick(next, Qt::Key_Tab);
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(3, 3));
    ASSERT_NE(Editor(f), nullptr);
    EXPECT_EQ(Editor(f)->GetColumn(), 3);

    // Started by F2 (as by the mouse) the arrows move the caret instead.
    QTest::keyClick(Editor(f), Qt::Key_Escape);
    f.Key(VK_F1 + 1);
    edit = Editor(f);
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(edit->cursorPosition(), 2);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(Editor(f), edit);
}

// Tab in the editor of the last cell stores the text and leaves the grid for the next control
// of the dialog; the editor does not open again and take the focus back.
TEST(CInPlaceEdit, TabOnTheLastCellGoesOnToTheDialog) {
    Fixture f(3, 3);
    f.Fill();
    auto* next = new QLineEdit(&f.dialog);
    next->setGeometry(420, 10, 50, 20);
    next->show();
    f.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.dialog));
    f.Click(2, 2);
    f.grid->setFocus();
    f.Send(WM_CHAR, '5');
    CInPlaceEdit* edit = OpenEditor(f);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Tab);
    gridtest::Pump();
    EXPECT_EQ(f.grid->GetItemText(2, 2), u"5");
    EXPECT_EQ(Editor(f), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST(CInPlaceEdit, AParentRefusingTheEndKeepsTheOldText) {
    EditFixture f;
    f.dialog.answer = [](const Notice& n) { return n.code == LVN_ENDLABELEDITW ? -1 : 0; };
    f.Send(WM_CHAR, '9');
    QTest::keyClick(Editor(f), Qt::Key_Return);
    EXPECT_EQ(f.grid->GetItemText(2, 2), u"2,2");

    // One refusing the start opens nothing.
    f.dialog.answer = [](const Notice& n) { return n.code == LVN_BEGINLABELEDITW ? -1 : 0; };
    f.Send(WM_CHAR, '9');
    EXPECT_EQ(Editor(f), nullptr);
}

TEST(CInPlaceEdit, ReadOnlyCellsAndGridsOpenNothing) {
    EditFixture f;
    f.grid->SetItemState(2, 2, f.grid->GetItemState(2, 2) | GVIS_READONLY);
    f.Key(VK_F1 + 1);
    f.Send(WM_CHAR, 'a');
    EXPECT_EQ(Editor(f), nullptr);
    EXPECT_TRUE(f.dialog.notices.empty());
    f.Key(VK_RIGHT);
    f.grid->SetEditable(false);
    f.Send(WM_CHAR, 'a');
    EXPECT_EQ(Editor(f), nullptr);
}

TEST(CInPlaceEdit, ClickOnTheFocusCellEditsAndAClickElsewhereEnds) {
    EditFixture f;
    f.Click(2, 2);
    CInPlaceEdit* edit = Editor(f);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->cursorPosition(), 3);
    edit->setText("changed");
    f.Click(1, 1);
    EXPECT_EQ(Editor(f), nullptr);
    EXPECT_EQ(f.grid->GetItemText(2, 2), u"changed");
    EXPECT_EQ(f.grid->GetFocusCell(), CCellID(1, 1));
    // Removing the rows under an open editor closes it unheard.
    f.Key(VK_F1 + 1);
    ASSERT_NE(Editor(f), nullptr);
    f.grid->SetRowCount(1);
    EXPECT_EQ(Editor(f), nullptr);
}

TEST(CTitleTip, ShowsTextThatDoesNotFitAndHidesWhenThePointerLeaves) {
    Fixture f(4, 4);
    f.Fill();
    f.grid->SetItemText(1, 1, u"far too long a text for fifty pixels");
    f.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.dialog));
    f.grid->setFocus();
    f.Send(WM_MOUSEMOVE, 0, f.At(2, 2));
    const CTitleTip* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<CTitleTip*>(w)) tip = t;
    EXPECT_TRUE(tip == nullptr || !tip->isVisible()) << "short text fits: no tip";
    f.Send(WM_MOUSEMOVE, 0, f.At(1, 1));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<CTitleTip*>(w)) tip = t;
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->Text(), u" far too long a text for fifty pixels ");
    EXPECT_EQ(ControlClassName(tip), "CfgTitleTip");
    EXPECT_GT(tip->width(), 50);
    // The tip hears the pointer leave the cell and hands the move on.
    auto* moving = const_cast<CTitleTip*>(tip);
    const QPoint outside = moving->mapFromGlobal(f.grid->mapToGlobal(QPoint(300, 200)));
    moving->WndProc(WM_MOUSEMOVE, 0, MAKELPARAM(outside.x(), outside.y()));
    EXPECT_FALSE(tip->isVisible());
    // Scrolling or editing hides it as well.
    f.Send(WM_MOUSEMOVE, 0, f.At(1, 1));
    EXPECT_TRUE(tip->isVisible());
    f.Send(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0));
    EXPECT_FALSE(tip->isVisible());
}

TEST(CTitleTip, TurnedTextIsMeasuredAndShownAlongTheCellsHeight) {
    Fixture f(4, 4);
    f.Fill();
    f.SetTurnedHeader(1, u"Heading");
    f.SetTurnedHeader(2, u"A heading much too long");
    f.grid->SetRowHeight(0, 80);
    f.dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.dialog));
    f.grid->setFocus();
    const auto tip = [] {
        const CTitleTip* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = dynamic_cast<CTitleTip*>(w)) found = t;
        return found;
    };
    // Wider than its 50-pixel column, but it fits the 80 pixels of the row: no tip.
    f.Send(WM_MOUSEMOVE, 0, f.At(0, 1));
    EXPECT_TRUE(tip() == nullptr || !tip()->isVisible());
    f.Send(WM_MOUSEMOVE, 0, f.At(0, 2));
    ASSERT_NE(tip(), nullptr);
    ASSERT_TRUE(tip()->isVisible());
    EXPECT_GT(tip()->height(), 80);
    EXPECT_LT(tip()->width(), tip()->height());
}
