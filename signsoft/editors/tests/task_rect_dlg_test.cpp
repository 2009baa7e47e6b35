/*
 * Tests the dialog that sets a task's active area on the screen. The Dialog fixture builds a root
 * with two tasks on a 128 x 32 screen, shows the dialog, hands it the tree with B chosen and
 * prepares it. Tests read the labels, spin boxes and frame, type values, drag the frame with mouse
 * messages, and close it by key or button. Each change is written to the chosen task's data at
 * once, which the tests read back through B().
 */
#include "signsoft/editors/task_rect_dlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "signsoft/editors/drag_frames.h"
#include "signsoft/editors/tests/rdf_test_support.h"

using namespace platform;
using namespace rdftest;

namespace {

// Two tasks on a 128 x 32 screen, the second chosen.
struct Dialog {
    TRdfNode root{"KVT Sign", std::make_unique<TRdfObject>()};
    // Members are initialised in declaration order, so `root` exists before the tasks are added to
    // it.
    TRdfNode* a = AddTask(root, "A", 0, 0, 64, 32);
    TRdfNode* b = AddTask(root, "B", 100, 8, 16, 16);
    TSetTaskRectDlg dialog;

    Dialog() {
        dialog.resize(500, 260);
        dialog.show();
        // The dialog receives the tree before Prepare. The tests expect B to be the combo box's
        // choice and the source of the spin box values.
        dialog.SetSchedule(root, root, b);
        dialog.Prepare();
    }
    const TRdfObject& B() const { return *b->Data; }
    // Mouse messages to the frame at a point relative to the task's top-left corner.
    LPARAM At(int x, int y) const { return MAKELPARAM(x + 5, y + 5); }
    void Drag(int fromX, int fromY, int toX, int toY) {
        dialog.Frame->WndProc(WM_LBUTTONDOWN, MK_LBUTTON, At(fromX, fromY));
        dialog.Frame->WndProc(WM_MOUSEMOVE, MK_LBUTTON, At(toX, toY));
        dialog.Frame->WndProc(WM_LBUTTONUP, 0, At(toX, toY));
    }
};

TEST(TSetTaskRectDlg, ShowsTheScreenAndTheChosenTask) {
    Dialog d;
    EXPECT_EQ(d.dialog.Label1->text(), "Screen Size: 128x32");
    EXPECT_EQ(d.dialog.windowTitle(), "Set Task Active Area");
    EXPECT_EQ(d.dialog.ComboBox1->count(), 2);
    EXPECT_EQ(d.dialog.ComboBox1->currentText(), "B");
    EXPECT_EQ(d.dialog.SpinEdit1->value(), 100);
    EXPECT_EQ(d.dialog.SpinEdit4->value(), 16);
    EXPECT_EQ(d.dialog.SpinEdit3->maximum(), 128);
    EXPECT_EQ(d.dialog.SpinEdit4->maximum(), 32);
    const Point box = d.dialog.ScreenBoxPos();
    EXPECT_EQ(d.dialog.pbScreenBox->size(), QSize(130, 34));
    // Within the box's 1-pixel border, the frame reaches 5 pixels past the task on each side. B's
    // left of 100 gives 1 + 100 - 5 = 96, and its right of 116 gives 1 + 116 + 5 = 122; the top
    // and bottom work out the same from 8 and 24.
    EXPECT_EQ(d.dialog.Frame->Bounds(), (Rect{box.x + 96, box.y + 4, box.x + 122, box.y + 30}));
    // Choosing A in the combo box refills the spin boxes from A and makes it the chosen task.
    d.dialog.ComboBox1->setCurrentIndex(0);
    EXPECT_EQ(d.dialog.SpinEdit3->value(), 64);
    EXPECT_EQ(d.dialog.ChosenTask(), d.a);
}

TEST(TSetTaskRectDlg, TypedValuesKeepTheTaskOnTheScreen) {
    struct Case {
        const char* name;
        int left, width;     // before
        bool typeLeft;       // else the width is typed
        int typed;
        int endLeft, endWidth;
    };
    const Case cases[] = {
        {"Left 120 with Width 16", 100, 16, true, 120, 113, 15},
        {"Width 20 with Left 120", 120, 8, false, 20, 108, 20},
        {"Left 127 with Width 1", 0, 1, true, 127, 127, 1},
        {"Left 200 with Width 1", 0, 1, true, 200, 127, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog d;
        d.b->Data->Left = c.left;
        d.b->Data->Width = c.width;
        // Reloads the spin boxes from the values just written into B's data.
        d.dialog.ChooseTask(1);
        (c.typeLeft ? d.dialog.SpinEdit1 : d.dialog.SpinEdit3)->setValue(c.typed);
        // On the 128-pixel screen a typed Left of 120 with Width 16 ends at 113 + 15 = 128. A
        // typed Width of 20 at Left 120 moves Left to 108. A Left of 200 is held at 127.
        EXPECT_EQ(d.B().Left, c.endLeft);
        EXPECT_EQ(d.B().Width, c.endWidth);
        EXPECT_EQ(d.dialog.SpinEdit1->value(), c.endLeft);
        EXPECT_EQ(d.dialog.SpinEdit3->value(), c.endWidth);
    }
    Dialog d;  // vertically the same
    d.dialog.SpinEdit2->setValue(30);
    // Typing Top 30 with Height 16 ends at 17 + 15 = 32, the screen's height.
    EXPECT_EQ(d.B().Top, 17);
    EXPECT_EQ(d.B().Height, 15);
}

TEST(TSetTaskRectDlg, DraggingStopsAtTheScreenEdgeAndAtOnePixel) {
    Dialog d;
    d.Drag(8, 8, 508, 8);  // move far right
    // The move stops at 128 - 16 = 112 and keeps the width.
    EXPECT_EQ(d.B().Left, 112);
    EXPECT_EQ(d.B().Top, 8);
    EXPECT_EQ(d.B().Width, 16);
    EXPECT_EQ(d.dialog.SpinEdit1->value(), 112);
    d.Drag(8, 8, -500, -500);  // and to the top-left corner
    EXPECT_EQ(d.B().Left, 0);
    EXPECT_EQ(d.B().Top, 0);
    d.Drag(-5, 8, 300, 8);  // the left edge past the right one
    EXPECT_EQ(d.B().Width, 1);
    // With B at Left 0 and Width 16, dragging its left edge past the right edge leaves one pixel,
    // at 16 - 1 = 15.
    EXPECT_EQ(d.B().Left, 15);
    d.Drag(0, 20, 0, -300);  // the bottom edge past the top
    EXPECT_EQ(d.B().Height, 1);
    EXPECT_EQ(d.B().Top, 0);
    d.Drag(0, -5, 0, 900);  // the top edge down: stops a pixel above the bottom edge
    EXPECT_EQ(d.B().Top, 0);
    EXPECT_EQ(d.B().Height, 1);
}

TEST(TSetTaskRectDlg, CloseEnterAndEscapeAllEndWithClose) {
    // A key of 0 stands for clicking the Close button instead of pressing a key.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), 0}) {
        Dialog d;
        d.dialog.hide();
        // The timer fires only once Execute's modal loop runs, so the key or click reaches a
        // showing dialog.
        QTimer::singleShot(0, &d.dialog, [&] {
            if (key)
                QTest::keyClick(&d.dialog, Qt::Key(key));
            else
                d.dialog.CloseButton->click();
        });
        EXPECT_TRUE(d.dialog.Execute()) << key;
    }
}

}  // namespace
