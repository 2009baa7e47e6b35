/*
 * Exercises the colour editors that CreateColorEditor builds from a colour type: a back-colour
 * editor for types 0 to 3, a level editor for types 4 to 7, and no editor for 8. The tests set a
 * colour and read it back, and they check that the track bars, edits, spin box and grid stay in
 * step with the colour whatever control changed it. They also cover how the named panels, the OK
 * and Cancel buttons and the grid's frames and rings behave. Type 8 goes through
 * ExecuteColorPicker to the system colour dialog, which a DialogScript answers.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/back_color_editors.h"
#include "signsoft/editors/color_pickers.h"
#include "signsoft/editors/level_color_editors.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using namespace platform;

namespace {

// A COLORREF holds red in its low byte and blue in its third, as RGB and GetRValue read it. So
// 0xFFFFFF is white, and 0x0000FF, which appears below, is full red.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;

// Clicks the middle of the cell with integer halving. For example, a cell spanning 10 to 20 across
// is clicked at x 15.
void ClickCell(TColorGrid* grid, int column, int row) {
    const Rect cell = grid->CellRect(column, row);
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
}

// For each type, `got` is what GetColor returns after SetColor and `shown` is the result panel's
// colour. With red in the low byte, type 4 keeps the red and green bytes of 0xFFFFFF, type 7 drops
// the blue byte of 0x123456, and type 6 keeps only the red byte 0xAB.
TEST(TColorEditor, SetColorAndGetColorByColourType) {
    struct Case {
        int colorType;
        COLORREF given;
        COLORREF shown;  // the result panel
        COLORREF got;
    } cases[] = {
        {4, 0xFFFFFF, 0x00FFFF, 0x00FFFF},  // red and green only
        {7, 0x123456, 0x003456, 0x003456},
        {6, 0x1234AB, 0x0000AB, 0x0000AB},
        {5, 0x123456, 0x123456, 0x123456},
        {0, 0x0000FF, 0x0000FF, 0x0000FF},
        {1, 0x0080F0, 0x00FFFF, 0x00FFFF},  // what the sign shows: lit channels full
        {2, 0xF08000, 0xFFFF00, 0xFFFF00},
        {3, 0x000080, 0x00009F, 0x00009F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.colorType << " given " << std::hex << c.given);
        // The editor is built while the case's colour type is current, and ToSignColor at the
        // check below is evaluated under the same type.
        ColorTypeScope scope(c.colorType);
        std::unique_ptr<TColorEditor> editor = CreateColorEditor(c.colorType, nullptr);
        ASSERT_TRUE(editor);
        editor->SetColor(c.given, true);
        EXPECT_EQ(editor->GetColor(), c.got);
        // Types up to 3 yield a TBackColorEditor and the rest a TLevelColorEditor. A dynamic_cast
        // to a reference throws std::bad_cast on the other class, which fails the test.
        if (c.colorType <= 3) {
            EXPECT_EQ(c.shown, ToSignColor(c.given));
            EXPECT_EQ(dynamic_cast<TBackColorEditor&>(*editor).ResultPanel->Color(), c.shown);
        } else {
            EXPECT_EQ(dynamic_cast<TLevelColorEditor&>(*editor).pnResult->Color(), c.shown);
        }
    }
    // Type 8 gets no editor object; the dialog test at the end reaches it through
    // ExecuteColorPicker instead.
    EXPECT_FALSE(CreateColorEditor(8, nullptr));
}

// Every level editor starts at 0x0000FF, full red. The single-channel editor's spin box shows that
// byte as 255.
TEST(TColorEditor, PickersStartAtFullRedUnderTheirCaption) {
    TSingleColorEditor single;
    TBiColorEditor bi4(4), bi7(7);
    TTriColorEditor tri;
    for (TLevelColorEditor* e : std::initializer_list<TLevelColorEditor*>{&single, &bi4, &bi7, &tri}) {
        EXPECT_EQ(e->GetColor(), 0x0000FFu);
        EXPECT_EQ(e->windowTitle().toStdString(), "Color Editor");
    }
    EXPECT_EQ(single.seRed->value(), 255);
    EXPECT_EQ(TSingleBackColorEdit().windowTitle().toStdString(), "SingleColorEditor");
    EXPECT_EQ(TBiBackColorEditor().windowTitle().toStdString(), "BiColor Editor");
    EXPECT_EQ(TTriBackColorEditor().windowTitle().toStdString(), "TriColor Editor");
}

// The 8-level editor (type 4) has track bars running 0 to 7 with the top at 0. A full byte
// therefore sits at value 0, and its edits are read-only.
TEST(TBiColorEditor, WhiteShowsBothBytesAtTheTopOfItsTrackBars) {
    TBiColorEditor editor(4);
    editor.SetColor(0xFFFFFF, true);
    EXPECT_EQ(editor.edRed->text().toStdString(), "255");
    EXPECT_EQ(editor.edGreen->text().toStdString(), "255");
    EXPECT_EQ(editor.tbRed->value(), 0);
    EXPECT_EQ(editor.tbGreen->value(), 0);
    EXPECT_EQ(editor.tbRed->maximum(), 7);
    EXPECT_TRUE(editor.edRed->isReadOnly());
    EXPECT_EQ(editor.GetColor(), 0x00FFFFu);

    // The fine editor (type 7) has a bar per byte with value 255 minus the byte. For 0x0040C0 the
    // red byte is 0xC0 (192), giving 63, and green 0x40 gives 191.
    TBiColorEditor fine(7);
    fine.SetColor(0x0040C0, true);
    EXPECT_EQ(fine.tbRed->maximum(), 255);
    EXPECT_EQ(fine.tbRed->pageStep(), 16);
    EXPECT_EQ(fine.tbRed->value(), 255 - 0xC0);
    EXPECT_EQ(fine.tbGreen->value(), 255 - 0x40);
    EXPECT_FALSE(fine.edRed->isReadOnly());
}

// Bar value 7 - n selects level n, whose byte is n × 32 + 31 except level 0, which is 0. So level
// 3 gives 127 and level 7 gives 255, and the red edit shows the same number.
TEST(TBiColorEditor, TrackBarLevelNGivesTheByteNTimes32Plus31) {
    TBiColorEditor editor(4);
    editor.tbGreen->setValue(7);  // green level 0
    for (int n = 0; n <= 7; ++n) {
        editor.tbRed->setValue(7 - n);
        const int expected = n == 0 ? 0 : n * 32 + 31;
        EXPECT_EQ(editor.GetColor(), static_cast<COLORREF>(expected)) << n;
        EXPECT_EQ(editor.edRed->text().toInt(), expected);
    }
    // On the fine editor, bar value 55 gives red 255 - 55 = 200 (0xC8) and value 0 gives green
    // 255. With green in the second byte that makes 0xFFC8.
    TBiColorEditor fine(7);
    fine.tbRed->setValue(55);
    fine.tbGreen->setValue(0);
    EXPECT_EQ(fine.GetColor(), 0xFFC8u);
}

// Typed text is clamped to 0..255 per channel. "300" becomes red 255 (0x05FF with green 5), " 18 "
// is trimmed to 0x12, "x" reads as 0, and an emptied edit gives 0.
TEST(TBiColorEditor, TypedBytesAreKeptWithinTheirChannel) {
    TBiColorEditor editor(7);
    struct Case {
        const char* red;
        const char* green;
        COLORREF got;
    } cases[] = {{"300", "5", 0x05FF}, {" 18 ", "255", 0xFF12}, {"x", "1", 0x0100}, {"999", "", 0x00FF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.red);
        // Selecting all first makes the typed keys replace the edit's text instead of being
        // appended to the previous case's value.
        editor.edRed->selectAll();
        QTest::keyClicks(editor.edRed, c.red);
        editor.edGreen->selectAll();
        if (*c.green)
            QTest::keyClicks(editor.edGreen, c.green);
        else
            QTest::keyClick(editor.edGreen, Qt::Key_Delete);
        EXPECT_EQ(editor.GetColor(), c.got);
    }
    // The last case typed "999"; the edit was rewritten with the clamped byte.
    EXPECT_EQ(editor.edRed->text().toStdString(), "255");  // the edits show the bytes in use
}

// On the 8-level grid the current cell gets a white frame when its colour is black, so its border
// pixels are white while 3 pixels in it is still the cell's black.
TEST(TBiColorEditor, GridFramesTheCurrentCellWhiteWhenItIsOffAndRingsItOnFineGrids) {
    TBiColorEditor editor(4);
    editor.SetColor(kBlack, true);
    Bitmap shot = editor.ColorPane->PaintToBitmap();
    Rect cell = editor.ColorPane->CellRect(0, 0);
    EXPECT_EQ(shot.GetPixel(cell.left, cell.top) & 0xFFFFFF, kWhite);
    EXPECT_EQ(shot.GetPixel(cell.right - 1, cell.bottom - 1) & 0xFFFFFF, kWhite);
    EXPECT_EQ(shot.GetPixel(cell.left + 3, cell.top + 3) & 0xFFFFFF, kBlack);
    editor.SetColor(kWhite, true);
    shot = editor.ColorPane->PaintToBitmap();
    // After white, the current cell is (7, 7), whose lit colour 0x00FFFF gets a black frame. Cell
    // (0, 0) is drawn unframed again.
    cell = editor.ColorPane->CellRect(7, 7);  // 0x00FFFF: lit, framed black
    EXPECT_EQ(shot.GetPixel(cell.left, cell.top) & 0xFFFFFF, kBlack);
    EXPECT_EQ(shot.GetPixel(cell.left + 3, cell.top + 3) & 0xFFFFFF, 0x00FFFFu);
    cell = editor.ColorPane->CellRect(0, 0);
    EXPECT_EQ(shot.GetPixel(cell.left, cell.top) & 0xFFFFFF, kBlack);  // no longer framed: the cell's own black

    TBiColorEditor fine(7);
    // On the fine grid the cell is column = red byte, row = green byte. A bright colour gets a
    // black ring and a dark one a white ring, found by scanning 17 pixels along the row 7 above
    // the cell.
    for (auto [colour, ring] : {std::pair{RGB(128, 64, 0), kBlack}, {RGB(0x40, 0x20, 0), kWhite}}) {
        fine.SetColor(colour, true);
        shot = fine.ColorPane->PaintToBitmap();
        cell = fine.ColorPane->CellRect(GetRValue(colour), GetGValue(colour));
        int ringPixels = 0;
        for (int x = cell.left - 8; x <= cell.left + 8; ++x)
            if ((shot.GetPixel(x, cell.top - 7) & 0xFFFFFF) == ring) ++ringPixels;
        EXPECT_GT(ringPixels, 0) << std::hex << colour;
        EXPECT_EQ(shot.GetPixel(cell.left, cell.top) & 0xFFFFFF, colour);
    }
}

// Clicking a grid cell sets the colour and moves the control that shows it. Writing that control
// afterwards changes the colour back the other way.
TEST(TColorEditor, GridClicksSetTheColourAndTheControls) {
    {
        TSingleColorEditor editor;
        ClickCell(editor.ColorPane, 3, 2);
        EXPECT_EQ(editor.GetColor(), 35u);
        EXPECT_EQ(editor.seRed->value(), 35);
        editor.seRed->setValue(200);
        EXPECT_EQ(editor.GetColor(), 200u);
    }
    {
        TBiColorEditor editor(4);
        // Red level 2 gives 2 × 32 + 31 = 95 (0x5F) and green level 5 gives 191 (0xBF), hence
        // 0xBF5F. The bars read 7 - 2 = 5 for red and 7 - 5 = 2 for green.
        ClickCell(editor.ColorPane, 5, 2);  // green level 5, red level 2
        EXPECT_EQ(editor.GetColor(), 0xBF5Fu);
        EXPECT_EQ(editor.tbRed->value(), 5);
        EXPECT_EQ(editor.tbGreen->value(), 2);
    }
    {
        TBiColorEditor editor(7);
        ClickCell(editor.ColorPane, 200, 30);
        EXPECT_EQ(editor.GetColor(), RGB(200, 30, 0));
        EXPECT_EQ(editor.edGreen->text().toStdString(), "30");
    }
    {
        TTriColorEditor editor;
        // 164 = 2 × 64 + 4 × 8 + 4, so red is level 2 (byte 95), and green and blue are level 4
        // (byte 159). tbRed reads 7 - 2 and tbBlue 7 - 4.
        ClickCell(editor.ColorPane, 4, 10);  // 9-bit 164: red 2, green 4, blue 4
        EXPECT_EQ(editor.GetColor(), RGB(95, 159, 159));
        EXPECT_EQ(editor.tbRed->value(), 5);
        EXPECT_EQ(editor.tbBlue->value(), 3);
        // Bar value 7 is level 0, so blue drops to 0 while red and green stay.
        editor.tbBlue->setValue(7);
        EXPECT_EQ(editor.GetColor(), RGB(95, 159, 0));
    }
}

// A named panel sets its listed colour exactly, under colour type 2. Panel returns null for an
// unknown name, which the assertion reports by name.
TEST(TTriBackColorEditor, PanelClicksTakeTheirColourAsItIs) {
    ColorTypeScope scope(2);
    TTriBackColorEditor editor;
    struct Case {
        const char* panel;
        COLORREF colour;
    } cases[] = {{"PurplePanel", 0x800080}, {"CyanPanel", 0xFFFF00}, {"WhitePanel", 0xFFFFFF}, {"BlackPanel", 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(editor.Panel(c.panel)) << c.panel;
        QTest::mouseClick(editor.Panel(c.panel), Qt::LeftButton);
        EXPECT_EQ(editor.GetColor(), c.colour) << c.panel;
    }
    TBiBackColorEditor bi;
    ASSERT_TRUE(bi.Panel("BlackPaenl"));
    QTest::mouseClick(bi.Panel("YellowPanel"), Qt::LeftButton);
    EXPECT_EQ(bi.GetColor(), 0x00FFFFu);
    TSingleBackColorEdit single;
    QTest::mouseClick(single.Panel("BlackBackPanel"), Qt::LeftButton);
    EXPECT_EQ(single.GetColor(), 0u);
}

// Execute runs a modal loop. The zero-delay timer fires inside it and clicks a button, so Execute
// returns true after OK and false after Cancel.
TEST(TColorEditor, ExecuteIsTrueOnlyForOk) {
    TTriColorEditor editor;
    QTimer::singleShot(0, &editor, [&] { editor.OKButton->click(); });
    EXPECT_TRUE(editor.Execute());
    QTimer::singleShot(0, &editor, [&] { editor.CancelButton->click(); });
    EXPECT_FALSE(editor.Execute());
    TBiBackColorEditor back;
    QTimer::singleShot(0, &back, [&] { back.OKButton->click(); });
    EXPECT_TRUE(back.Execute());
}

// The script answers the dialog with a colour and 16 custom colours. Both are copied back, and the
// dialog is recorded as having opened at the caller's starting colour 0x0000FF.
TEST(ExecuteColorPicker, TypeEightAsksTheColourDialogWithItsCustomColours) {
    DialogScript script;
    script.AnswerColorDialog({true, 0x336699, std::vector<COLORREF>(16, 0x0000AA)});
    std::vector<COLORREF> custom(16, kClrInvalid);
    COLORREF colour = 0x0000FF;
    EXPECT_TRUE(ExecuteColorPicker(8, nullptr, colour, &custom));
    EXPECT_EQ(colour, 0x336699u);
    EXPECT_EQ(custom, std::vector<COLORREF>(16, 0x0000AA));
    ASSERT_EQ(script.ColorDialogs().size(), 1u);
    EXPECT_EQ(script.ColorDialogs()[0].color, 0x0000FFu);

    // With no answer queued the dialog counts as cancelled, so ExecuteColorPicker returns false
    // and leaves the colour as it was. The custom-colour list may be omitted.
    colour = 0x00FF00;  // unanswered: cancelled, nothing changes
    EXPECT_FALSE(ExecuteColorPicker(8, nullptr, colour));
    EXPECT_EQ(colour, 0x00FF00u);
}

}  // namespace
