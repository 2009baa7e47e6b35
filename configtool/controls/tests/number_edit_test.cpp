/*
 * Tests the rules CNumberEdit applies to input: which keystrokes it accepts at a caret or over a
 * selection, and how it completes the text when focus leaves. It also covers which texts the
 * checking setter refuses and how pasting, by keyboard or context menu, is filtered character by
 * character. Each table case sets a text and a caret or selection, sends one key and compares the
 * result. An edit allows one decimal by default; m_nDecimals changes that.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "configtool/controls/number_edit.h"

namespace {

// One typing case: the starting text, the caret position, the key, and the text expected
// afterwards.
struct Typing {
    const char* text;
    int caret;
    int key;  // a character, or Qt::Key_Backspace
    const char* result;
};

// Backspace is sent as a key code and anything else as a character, so one int in Typing can hold
// both.
void Press(CNumberEdit& edit, int key) {
    if (key == Qt::Key_Backspace)
        QTest::keyClick(&edit, Qt::Key_Backspace);
    else
        QTest::keyClick(&edit, static_cast<char>(key));
}

}  // namespace

TEST(CNumberEdit, TypingWithOneDecimal) {
    const Typing cases[] = {
        {"12.3", 4, '4', "12.3"},  // one decimal only
        {"12.3", 2, '4', "124.3"},  // digits before the point are free
        {"12.3", 0, '9', "912.3"},
        {"12", 2, '.', "12."},
        {"12.", 3, '.', "12."},  // one point
        {"", 0, '.', ""},  // not first
        {"-", 1, '.', "-"},  // not right after the sign
        {"-1", 2, '.', "-1."},
        {"", 0, '-', "-"},
        {"5", 0, '-', "-5"},
        {"-5", 0, '-', "-5"},  // one sign
        {"5", 1, '-', "5"},  // only in front
        {"-5", 0, '7', "-5"},  // nothing in front of the sign
        {"12", 1, 'a', "12"},
        {"12", 1, ' ', "12"},
        {"12", 2, Qt::Key_Backspace, "1"},
        {"12.3", 4, Qt::Key_Backspace, "12."},
    };
    CNumberEdit edit;
    edit.show();
    // One edit is reused; setText and the caret reset it for each case, so cases do not depend on
    // one another.
    for (const Typing& c : cases) {
        edit.setText(c.text);
        edit.setCursorPosition(c.caret);
        Press(edit, c.key);
        EXPECT_EQ(edit.text().toStdString(), c.result) << c.text << " at " << c.caret << " + " << char(c.key);
    }
}

TEST(CNumberEdit, TypingOverASelectionAndWithoutDecimals) {
    struct Case {
        const char* text;
        int start, length;
        char key;
        const char* result;
    };
    const Case cases[] = {
        {"12.3", 3, 1, '9', "12.9"},
        {"123", 0, 1, '-', "-23"},
        {"123", 1, 1, '-', "123"},
        {"123", 1, 1, '.', "1.3"},
        {"123", 0, 1, '.', "123"},  // a point never comes first
        {"1.23", 3, 1, '.', "1.23"},  // nor twice
        {"1.23", 1, 2, '.', "1.3"},  // in place of the old one
    };
    CNumberEdit edit;
    // Three decimals here, so the one-decimal limit of the first test does not mask the point and
    // sign rules over a selection.
    edit.m_nDecimals = 3;
    edit.show();
    for (const Case& c : cases) {
        edit.setText(c.text);
        edit.setSelection(c.start, c.length);
        // The key replaces the selected span. In "1.23" with start 1 and length 2, ".2" is
        // selected, so '.' yields "1.3".
        QTest::keyClick(&edit, c.key);
        EXPECT_EQ(edit.text().toStdString(), c.result) << c.text << " [" << c.start << "+" << c.length << "] " << c.key;
    }
    // With no decimals a point is refused even at the end of the text.
    edit.m_nDecimals = 0;
    edit.setText("12");
    edit.setCursorPosition(2);
    QTest::keyClick(&edit, '.');
    EXPECT_EQ(edit.text(), "12");
}

TEST(CNumberEdit, LeavingTheFieldCompletesTheNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "0"}, {"-", "0"}, {"12.", "12.0"}, {"12", "12"}, {"12.3", "12.3"}, {"-7.", "-7.0"}, {"12.34", "12.34"},
    };
    CNumberEdit edit;
    for (const auto& [text, result] : cases) {
        edit.setText(text);
        // Losing focus by Tab counts as leaving. "-7." gains a trailing 0, and a lone "-" becomes
        // "0".
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&edit, &out);
        EXPECT_EQ(edit.text().toStdString(), result) << text;
    }
    // A context menu opening is no leaving.
    edit.setText("12.");
    // Focus lost to a popup keeps the text as typed.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(&edit, &popup);
    EXPECT_EQ(edit.text(), "12.");
}

TEST(CNumberEdit, TheCheckingSetterRefusesWhatCouldNotBeTyped) {
    CNumberEdit edit;
    edit.setText("1");
    // Accepted text is completed as it is on leaving, so "-3." is stored as "-3.0".
    EXPECT_TRUE(edit.SetNumberText("-3."));
    EXPECT_EQ(edit.text(), "-3.0");
    // Each refused call leaves the previous text in place, which the last check confirms.
    EXPECT_FALSE(edit.SetNumberText("1.2.5"));
    EXPECT_FALSE(edit.SetNumberText("x1"));
    EXPECT_FALSE(edit.SetNumberText("1.234"));  // the 3 is checked: one decimal only
    EXPECT_EQ(edit.text(), "-3.0");
}

TEST(CNumberEdit, PastingGoesThroughTheTypingRules) {
    CNumberEdit edit;
    edit.show();
    // The clipboard text is filtered as if typed. "4x5.6.7" loses the x, the second point and
    // every decimal after the first, leaving "45.6".
    QApplication::clipboard()->setText("4x5.6.7");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "45.6");

    // The context menu's paste too.
    edit.clear();
    QApplication::clipboard()->setText("-1a.23");
    bool pasted = false;
    // The context menu runs its own loop, so a zero-delay timer fires inside it to trigger the
    // paste action and then close the menu.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions())
            if (CNumberEdit::IsPasteAction(action)) {
                action->trigger();
                pasted = true;
            }
        menu->close();
    });
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
    // The checks below rely on the timer having run while this event was handled.
    QApplication::sendEvent(&edit, &context);
    EXPECT_TRUE(pasted);
    // "-1a.23" loses the 'a' and the second decimal, giving "-1.2".
    EXPECT_EQ(edit.text(), "-1.2");
}
