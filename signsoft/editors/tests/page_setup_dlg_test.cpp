/*
 * Drives the page setup and tab size dialogs as a user would, and checks what they store and what
 * they refuse. Each test builds a dialog and fills its controls from PageProp with LoadControls or
 * Execute. It then edits controls, clicks a button and reads PageProp and dialog.result() back. A
 * DialogScript records every message box and answers queued file, colour and message dialogs, so
 * each refusal is checked by the text and caption of the one box it raises. Execute is modal, so
 * its checks run in QTimer::singleShot(0) callbacks that fire once the dialog's own event loop is
 * running.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/page_setup_dlg.h"
#include "signsoft/editors/set_tab_dlg.h"
#include "signsoft/editors/tests/picture_fixtures.h"
#include "signsoft/sign/sign_colors.h"

using namespace platform;

namespace {

// A refused pair keeps the dialog open with exactly one box, and when both sides are bad only the
// width's message appears, as 70000 x 7 shows. The area rows fit a limit of 4096 x 4096 =
// 16,777,216 pixels. 32767 x 512 = 16,776,704 passes, while 32767 x 513 and 4096 x 4097 exceed it,
// so the allowed height is that area divided by the width, rounded down.
TEST(TPageSetupDlg, PageSizesThePageCompilerCannotTakeAreRefusedWithTheirMessage) {
    struct Case {
        const char* width;
        const char* height;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"7", "32", "Invalid page width. Minimum size 8 is required."},
        {"8", "8", nullptr},
        {" 160 ", "32", nullptr},
        {"160", "7", "Invalid page height. Minimum size 8 is required."},
        {"abc", "32", "Invalid page width. Minimum size 8 is required."},
        {"160", "", "Invalid page height. Minimum size 8 is required."},
        // Sizes the page compiler cannot take: a side past a u16 field, or an area past
        // what one page bitmap holds.
        {"70000", "8", "The page width must be a whole number from 8 to 32767."},
        {"33000", "16", "The page width must be a whole number from 8 to 32767."},
        {"99999999999", "16", "The page width must be a whole number from 8 to 32767."},
        {"32767", "8", nullptr},
        {"160", "32768", "The page height must be a whole number from 8 to 32767."},
        {"512", "32767", nullptr},
        {"32767", "512", nullptr},
        {"32767", "513", "The page height must be a whole number from 8 to 512 for a page width of 32767."},
        {"4096", "4097", "The page height must be a whole number from 8 to 4096 for a page width of 4096."},
        {"70000", "7", "The page width must be a whole number from 8 to 32767."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        DialogScript script;
        TPageSetupDlg dialog;
        dialog.LoadControls();
        dialog.ComboBox1->setEditText(c.width);
        dialog.ComboBox2->setEditText(c.height);
        // The result is set to zero first, so a refused OK leaves 0 while an accepted one sets 1.
        dialog.setResult(0);
        dialog.OKButton->click();
        if (!c.message) {
            EXPECT_EQ(dialog.result(), 1);
            EXPECT_TRUE(script.MessageBoxes().empty());
            // Width text is trimmed before it is read, so " 160 " is stored as 160.
            EXPECT_EQ(dialog.PageProp.Width, QString(c.width).trimmed().toInt());
            continue;
        }
        EXPECT_EQ(dialog.result(), 0);  // the dialog stays open
        ASSERT_EQ(script.MessageBoxes().size(), 1u);
        EXPECT_EQ(script.MessageBoxes()[0].text, c.message);
        EXPECT_EQ(script.MessageBoxes()[0].caption, "Invalid input");
    }
}

// Alignment codes show as names and go back unchanged. A code with no matching position, such as
// horizontal 9 or vertical 1, shows "Auto" and is stored back as 0.
TEST(TPageSetupDlg, AlignmentsShowTheirNamesAndComeBackAsRecordValues) {
    struct Case {
        uint8_t horz, vert;
        const char* horzText;
        const char* vertText;
        uint8_t horzBack, vertBack;
    } cases[] = {
        {1, 5, "Left", "Top", 1, 5},
        {3, 3, "Center", "Middle", 3, 3},
        {2, 6, "Right", "Bottom", 2, 6},
        {4, 0, "Scatter", "Auto", 4, 0},
        {9, 1, "Auto", "Auto", 0, 0},  // values without a position show "Auto"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horzText + std::string("/") + c.vertText);
        TPageSetupDlg dialog;
        dialog.PageProp.Width = 96;
        dialog.PageProp.Height = 16;
        dialog.PageProp.HorzAlignment = c.horz;
        dialog.PageProp.VertAlignment = c.vert;
        dialog.LoadControls();
        EXPECT_EQ(dialog.ComboBox7->currentText().toStdString(), c.horzText);
        EXPECT_EQ(dialog.ComboBox8->currentText().toStdString(), c.vertText);
        // CloseQuery validates the controls and writes them back into PageProp; the 96 x 16 size
        // is set so that it passes and the alignments can be read.
        ASSERT_TRUE(dialog.CloseQuery());
        EXPECT_EQ(dialog.PageProp.HorzAlignment, c.horzBack);
        EXPECT_EQ(dialog.PageProp.VertAlignment, c.vertBack);
    }
}

TEST(TPageSetupDlg, ExecuteFillsTheControlsAndOkReadsThemBack) {
    TPageSetupDlg dialog;
    TPageProperties& p = dialog.PageProp;
    p.Width = 128;
    p.Height = 24;
    p.LeftMargin = 2;
    p.RightMargin = 3;
    p.TopMargin = 4;
    p.BottomMargin = 20;  // beyond the spin box: kept to 16
    p.CharSpacing = -2;
    p.LineSpacing = 1;
    p.OffsetX = -8;
    p.OffsetY = 7;
    p.BackColor = 0x0000FF;
    p.TabWidth = 40;
    // Runs inside Execute's loop: it checks what Execute loaded, changes the left margin and
    // accepts.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.ComboBox1->currentText(), "128");
        EXPECT_EQ(dialog.ComboBox2->currentText(), "24");
        EXPECT_EQ(dialog.SpinEdit4->value(), 16);
        EXPECT_EQ(dialog.PaintBox1->Color(), 0x0000FFu);
        dialog.SpinEdit1->setValue(5);
        dialog.OKButton->click();
    });
    // Execute returns true on OK and writes the edited left margin back together with the loaded
    // values.
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(p.Width, 128);
    EXPECT_EQ(p.Height, 24);
    EXPECT_EQ(p.LeftMargin, 5);
    EXPECT_EQ(p.RightMargin, 3);
    EXPECT_EQ(p.TopMargin, 4);
    EXPECT_EQ(p.BottomMargin, 16);
    EXPECT_EQ(p.CharSpacing, -2);
    EXPECT_EQ(p.LineSpacing, 1);
    EXPECT_EQ(p.OffsetX, -8);
    EXPECT_EQ(p.OffsetY, 7);
    EXPECT_EQ(p.BackColor, 0x0000FFu);
    EXPECT_EQ(p.TabWidth, 40);  // not the dialog's
    QTimer::singleShot(0, &dialog, [&] {
        dialog.ComboBox1->setEditText("7");  // Cancel never checks
        dialog.CancelButton->click();
    });
    EXPECT_FALSE(dialog.Execute());
}

// Picks a picture and a colour through scripted dialogs, then checks what the preview box draws
// and that a broken file leaves the background alone. SignColorType is a global, saved here and
// restored at the end. Every check after the ASSERT is an EXPECT, so the restore is reached even
// when a check fails.
TEST(TPageSetupDlg, BackgroundPictureAndColourComeFromTheirDialogs) {
    PictureFixtures fixtures;
    ASSERT_TRUE(fixtures.Made());
    const int oldType = SignColorType;
    SignColorType = 8;  // the system colour dialog
    DialogScript script;
    // Answers are queued before the clicks that open the dialogs: the file dialog returns
    // banner.gif, which is 160 x 32, and the colour dialog returns 0x00FF00.
    script.AnswerFileDialog({true, {fixtures / "banner.gif"}, 1});
    script.AnswerColorDialog({true, 0x00FF00, {}});
    TPageSetupDlg dialog;
    dialog.LoadControls();
    dialog.SetImageButton->click();
    EXPECT_EQ(dialog.Background.Width(), 160);
    EXPECT_EQ(dialog.Background.Height(), 32);
    dialog.SetColorButton->click();
    EXPECT_EQ(dialog.PaintBox1->Color(), 0x00FF00u);
    // The box shows the colour with the picture at its corner.
    const Bitmap shown = dialog.PaintBox1->PaintToBitmap();
    // The mask drops the top byte. The near corner carries the picture and the far corner shows
    // the chosen colour.
    EXPECT_EQ(shown.GetPixel(0, 0) & 0xFFFFFF, dialog.Background.GetPixel(0, 0) & 0xFFFFFF);
    EXPECT_EQ(shown.GetPixel(shown.Width() - 1, shown.Height() - 1) & 0xFFFFFF, 0x00FF00u);
    dialog.ClearImageButton->click();
    EXPECT_EQ(dialog.Background.Width(), 0);
    // A file that is no picture leaves the background as it was and says why.
    dialog.Background = Bitmap(4, 4, 24);
    script.AnswerFileDialog({true, {fixtures / "corrupt.png"}, 1});
    script.AnswerMessageBox(IDOK);
    dialog.SetImageButton->click();
    EXPECT_EQ(dialog.Background.Width(), 4);
    EXPECT_EQ(script.MessageBoxes().size(), 1u);
    // Unexpected counts dialogs that came up with no queued answer; zero means the corrupt file
    // raised only the one answered message box.
    EXPECT_EQ(script.Unexpected(), 0);
    SignColorType = oldType;
}

// The tab dialog opens showing 16. Trimmed text of 8 or more is accepted with no box, while short,
// non-numeric, empty or negative text raises one box and keeps the dialog open.
TEST(TSetTabDlg, WidthsBelowEightOrNoNumberAreRefused) {
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {{"8", true}, {" 32 ", true}, {"7", false}, {"abc", false}, {"", false}, {"-8", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DialogScript script;
        TSetTabDlg dialog;
        EXPECT_EQ(dialog.Edit1->text(), "16");
        dialog.Edit1->setText(c.text);
        dialog.setResult(0);
        dialog.OKButton->click();
        EXPECT_EQ(dialog.result(), c.accepted ? 1 : 0);
        ASSERT_EQ(script.MessageBoxes().size(), c.accepted ? 0u : 1u);
        if (!c.accepted) {
            EXPECT_EQ(script.MessageBoxes()[0].text, "Invalid TAB Size. Minimum size 8 is required.");
            EXPECT_EQ(script.MessageBoxes()[0].caption, "Invalid input");
        }
    }
}

}  // namespace
