// The four-box address control: its value and its keyboard.
#include "signsoft/shell/ip_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

namespace {

// The boxes' texts joined by "|", the box with the focus and its caret.
std::string State(const TIpEdit& edit) {
    std::string boxes;
    int focused = -1;
    for (int i = 0; i < 4; ++i) {
        boxes += (i ? "|" : "") + edit.Boxes[i]->text().toStdString();
        if (edit.Boxes[i]->hasFocus()) focused = i;
    }
    const int caret = focused >= 0 ? edit.Boxes[focused]->cursorPosition() : -1;
    return boxes + " @" + std::to_string(focused) + ":" + std::to_string(caret);
}

// Keys: '<' Left, '>' Right, '^' Up, 'v' Down, 'H' Home, 'E' End, 'B' Backspace; other
// characters are typed.
void Press(const std::string& keys) {
    for (char c : keys) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        switch (c) {
        case '<': QTest::keyClick(target, Qt::Key_Left); break;
        case '>': QTest::keyClick(target, Qt::Key_Right); break;
        case '^': QTest::keyClick(target, Qt::Key_Up); break;
        case 'v': QTest::keyClick(target, Qt::Key_Down); break;
        case 'H': QTest::keyClick(target, Qt::Key_Home); break;
        case 'E': QTest::keyClick(target, Qt::Key_End); break;
        case 'B': QTest::keyClick(target, Qt::Key_Backspace); break;
        default: QTest::keyClicks(target, QString(QChar(c))); break;
        }
    }
}

}  // namespace

TEST(TIpEdit, KeysMoveAcrossTheBoxesAsOneLine) {
    struct Case {
        const char* start;  // the address before
        int box, caret;     // where the caret starts
        const char* keys;
        const char* after;
    };
    const Case cases[] = {
        {"...", 0, 0, "10.1.2.3", "10|1|2|3 @3:1"},
        {"...", 0, 0, "1 2 3", "1|2|3| @2:1"},
        {"...", 0, 0, "192168", "192|168|| @2:0"},       // a third digit goes on
        {"...", 0, 0, "1234", "123|4|| @1:1"},
        {"...", 0, 0, "1a-/2", "12||| @0:2"},            // only digits
        {"...", 3, 0, "9999.", "|||999 @3:3"},          // the last box goes nowhere
        {"12.34.56.78", 1, 0, "B", "1|34|56|78 @0:1"},  // Backspace at a start eats the previous box's end
        {"12.34.56.78", 1, 1, "B", "12|4|56|78 @1:0"},
        {"12.34.56.78", 0, 0, "B", "12|34|56|78 @0:0"},
        {"12.34.56.78", 2, 1, "H", "12|34|56|78 @0:0"},
        {"12.34.56.78", 1, 1, "E", "12|34|56|78 @3:2"},
        {"12.34.56.78", 2, 0, "<", "12|34|56|78 @1:2"},
        {"12.34.56.78", 2, 0, "^", "12|34|56|78 @1:2"},
        {"12.34.56.78", 2, 1, "<", "12|34|56|78 @2:0"},  // within a box: an ordinary move
        {"12.34.56.78", 1, 2, ">", "12|34|56|78 @2:0"},
        {"12.34.56.78", 1, 2, "v", "12|34|56|78 @2:0"},
        {"12.34.56.78", 3, 2, ">", "12|34|56|78 @3:2"},
        {"12.34.56.78", 0, 0, ">>>>>>>>>9", "12|34|56|978 @3:1"},
        {"1.2.3.4", 3, 1, "BBBB", "||| @0:0"},
    };
    for (const Case& c : cases) {
        TIpEdit edit;
        edit.show();
        edit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
        edit.SetAddress(c.start);
        edit.Boxes[c.box]->setFocus();
        edit.Boxes[c.box]->deselect();
        edit.Boxes[c.box]->setCursorPosition(c.caret);
        Press(c.keys);
        EXPECT_EQ(State(edit), c.after) << c.start << " keys " << c.keys;
    }
}

TEST(TIpEdit, AnAddressTypedAsOneLineFillsItsBoxes) {
    // The dot after a three-digit number only confirms the move the third digit made.
    struct Case {
        const char* start;
        const char* keys;
        const char* after;
    };
    const Case cases[] = {
        {"...", "192.168.1.5", "192|168|1|5 @3:1"},
        {"192.168.1.1", "10.200.100.7", "10|200|100|7 @3:1"},
        {"...", "255 255 255 0", "255|255|255|0 @3:1"},
        {"...", "123..4", "123||4| @2:1"},  // a second dot still moves on
        {"...", "123.", "123||| @1:0"},
        {"...", "123B.", "12||| @1:0"},  // after another key a dot moves on again
    };
    for (const Case& c : cases) {
        TIpEdit edit;
        edit.show();
        edit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
        edit.SetAddress(c.start);
        edit.Boxes[0]->setFocus();
        edit.Boxes[0]->selectAll();
        Press(c.keys);
        EXPECT_EQ(State(edit), c.after) << c.start << " keys " << c.keys;
    }
}

TEST(TIpEdit, AddressAndNumericForms) {
    TIpEdit edit;
    EXPECT_EQ(edit.size(), QSize(TIpEdit::kWidth, TIpEdit::kHeight));
    EXPECT_EQ(edit.Address(), TIpEdit::kInitialAddress);
    EXPECT_EQ(edit.Dots[0]->text(), ".");
    edit.SetAddress("10.0.0.1");
    EXPECT_EQ(edit.GetNumeric(), 0x0100000Au);  // first number in the lowest byte
    edit.SetNumeric(0xFF01A8C0u);
    EXPECT_EQ(edit.Address(), "192.168.1.255");
    edit.SetAddress("7.8");
    EXPECT_EQ(edit.Boxes[2]->text(), "");
    EXPECT_EQ(edit.Address(), "7.8.0.0");
    edit.SetAddress("1.2.3.300");
    EXPECT_EQ(edit.BoxAbove255(), 3);
    EXPECT_EQ(edit.GetNumeric() >> 24, 44u);  // kept modulo 256, so callers check first
    edit.SetAddress("1.2.3.4");
    EXPECT_EQ(edit.BoxAbove255(), -1);
    edit.resize(300, 100);
    EXPECT_EQ(edit.size(), QSize(TIpEdit::kWidth, TIpEdit::kHeight)) << "its size is fixed";
}
