/*
 * Drives TImageForm, the picture editor window, with real Qt mouse and key events on its paint box
 * pbImage and with the document messages a main window sends. Each window is built after a 16 × 12
 * sign size is written to the registry. It reads its tool, colours, shape style and animation
 * controls from TMainFormStandIn's Panes, and it writes its status there. The tests cover drawing
 * at every zoom, live shapes and floating selections that must be committed before anything reads
 * the picture, and undo and redo through the journal. They also cover frame commands, saving by
 * extension, closing prompts and the clipboard, with DialogScript answering dialogs.
 */
#include "signsoft/editors/image_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <map>
#include <random>

#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/gdi/bmp_file.h"
#include "platform/ui/application.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/drag_frames.h"
#include "signsoft/editors/image_prop_dlg.h"
#include "signsoft/editors/image_tools.h"
#include "signsoft/editors/paint_box.h"
#include "signsoft/editors/tests/image_test_support.h"
#include "signsoft/editors/tests/main_form_stand_in.h"
#include "signsoft/editors/tests/picture_fixtures.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/sign_bitmaps.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/sign/tests/sign_colors_test.h"

using platform::Bitmap;
using platform::COLORREF;

namespace {

// An image window on a 16 x 12 sign, zoomed 1 : 8, drawing red on black.
class TImageFormTest : public ::testing::Test {
protected:
    // Every test starts with a fresh window; tests that need another one call Open again after
    // releasing `form`.
    void SetUp() override { Open(); }

    // The sign size is written before the form is constructed, because a new document takes its
    // size from it. The pen colours are set afterwards, so red draws on black.
    void Open() {
        platform::Registry registry;
        registry.OpenKey(RegistryRoot, true);
        registry.WriteInteger("SignWidth", 16);
        registry.WriteInteger("SignHeight", 12);
        form = std::make_unique<TImageForm>(main);
        form->resize(400, 300);
        form->show();
        main.Panes.RGBForeColor = kRed;
        main.Panes.RGBBackColor = kBlack;
    }

    // The screen point in the middle of an image pixel.
    QPoint At(int x, int y) const {
        // ImageToBox gives the top-left of the pixel's cell in the box, 6 + x × Scale. Adding half
        // the scale hits its middle: pixel (2, 2) at 1 : 8 is pressed at (26, 26).
        const platform::Point p = form->ImageToBox(x, y);
        return {p.x + form->Scale() / 2, p.y + form->Scale() / 2};
    }
    void Press(int x, int y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
        QTest::mousePress(form->pbImage, b, m, At(x, y));
    }
    void Move(int x, int y) { QTest::mouseMove(form->pbImage, At(x, y)); }
    void Release(int x, int y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
        QTest::mouseRelease(form->pbImage, b, m, At(x, y));
    }
    void Drag(int x0, int y0, int x1, int y1, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
        Press(x0, y0, b, m);
        Move(x1, y1);
        Release(x1, y1, b, m);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers m = {}) { QTest::keyClick(form->pbImage, key, m); }
    // The form reads the tool from the panes, so the pane is set before ToolChanged tells the
    // form.
    void Tool(int tool) {
        main.Panes.Tool = tool;
        form->ToolChanged(tool, 1);
    }

    // Loads a picture file made from the bitmap.
    void Load(const Bitmap& bitmap, const std::string& name = "in.bmp") {
        const std::string path = settings / name;
        platform::BmpFile::Save(path, bitmap);
        LoadFile(path);
    }
    void LoadFile(const std::string& path) {
        form->SetFileName(path);
        // SendMessage delivers WM_DOC_LOAD synchronously, so the picture is loaded when LoadFile
        // returns.
        platform::SendMessage(form->Handle(), WM_DOC_LOAD);
    }
    COLORREF Pixel(int x, int y) const { return form->Image().GetPixel(x, y); }

    IsolatedSettings settings;
    ColorTypeScope colorType{5};
    TMainFormStandIn main;
    std::unique_ptr<TImageForm> form;
};

// Zoom level 6 is 1 : 8, so the box is 16 × 8 plus a 6-pixel margin on each side: 140 × 108. The
// journal starts with one record, so there is nothing to undo.
TEST_F(TImageFormTest, NewDocumentTakesTheSignsSizeAndTheSettings) {
    EXPECT_EQ(form->Image().Width(), 16);
    EXPECT_EQ(form->Image().Height(), 12);
    EXPECT_TRUE(IsBitmapBlack(form->Image()));
    EXPECT_EQ(form->ZoomLevel(), 6);
    EXPECT_FALSE(form->Modified());
    EXPECT_EQ(form->Journal().Count(), 1);
    EXPECT_EQ(form->pbImage->size(), QSize(16 * 8 + 12, 12 * 8 + 12));
    EXPECT_EQ(main.Panes.ImageSizeStatus, "16 x 12");
    EXPECT_EQ(form->minimumSize(), QSize(200, 100));

    // What a window leaves in the registry, the next one starts from.
    form->SetZoomLevel(4);
    // WM_GRIDLINES with 1 turns the grid menu item off.
    platform::SendMessage(form->Handle(), WM_GRIDLINES, 1, 0);
    EXPECT_FALSE(form->miViewGrid->isChecked());
    // Destroying the window writes its image size, zoom and grid state to the registry, and the
    // next window starts from them.
    form.reset();
    platform::Registry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string(RegistryRoot) + "\\Config"));
    EXPECT_EQ(registry.ReadInteger("ImageWidth"), 16);
    EXPECT_EQ(registry.ReadInteger("ImageHeight"), 12);
    Open();
    EXPECT_EQ(form->ZoomLevel(), 4);
    EXPECT_FALSE(form->GridLines());
}

// Each case is a tool, a gesture and the pixels it must leave. A shape is committed with Return,
// and the other tools change pixels as the button goes down or up.
TEST_F(TImageFormTest, ToolsDrawWhatThePointerAndKeysSay) {
    struct Case {
        const char* what;
        int tool;
        std::function<void()> gesture;
        std::vector<std::tuple<int, int, COLORREF>> pixels;
    } cases[] = {
        {"Shift snaps (10, 3) to a horizontal line", dtLine,
         [&] {
             Press(0, 0);
             Move(10, 3);
             QTest::keyPress(form->pbImage, Qt::Key_Shift);
             Release(10, 3, Qt::LeftButton, Qt::ShiftModifier);
             QTest::keyRelease(form->pbImage, Qt::Key_Shift);
             Key(Qt::Key_Return);
         },
         {{0, 0, kRed}, {5, 0, kRed}, {10, 0, kRed}, {11, 0, kBlack}, {10, 3, kBlack}, {5, 1, kBlack}}},
        {"Shift snaps (10, 9) to a diagonal ending at (9, 9)", dtLine,
         [&] {
             Press(0, 0);
             Move(10, 9);
             QTest::keyPress(form->pbImage, Qt::Key_Shift);
             Release(10, 9, Qt::LeftButton, Qt::ShiftModifier);
             QTest::keyRelease(form->pbImage, Qt::Key_Shift);
             Key(Qt::Key_Return);
         },
         {{0, 0, kRed}, {4, 4, kRed}, {9, 9, kRed}, {10, 9, kBlack}, {10, 10, kBlack}, {5, 4, kBlack}}},
        {"without Shift the line goes where the pointer went", dtLine,
         [&] {
             Drag(0, 0, 10, 3);
             Key(Qt::Key_Return);
         },
         {{0, 0, kRed}, {10, 3, kRed}, {10, 0, kBlack}}},
        {"the right button draws with the background colour", dtRectangle,
         [&] {
             main.Panes.RGBBackColor = kGreen;
             Drag(1, 1, 5, 4, Qt::RightButton);
             Key(Qt::Key_Return);
         },
         {{1, 1, kGreen}, {5, 4, kGreen}, {3, 1, kGreen}, {3, 2, kBlack}, {6, 5, kBlack}, {0, 0, kBlack}}},
        {"a filled ellipse keeps the pixels around it", dtEllipse,
         [&] {
             main.Panes.ShapeStyle = 2;
             Drag(2, 2, 8, 8);
             Key(Qt::Key_Return);
         },
         {{5, 5, kRed}, {2, 5, kRed}, {2, 2, kBlack}, {8, 8, kBlack}}},
        {"the pencil sets pixels, the right one in the background colour", dtPencil,
         [&] {
             main.Panes.RGBBackColor = kBlue;
             Drag(3, 3, 4, 3);
             Press(6, 6, Qt::RightButton);
             Release(6, 6, Qt::RightButton);
         },
         {{3, 3, kRed}, {4, 3, kRed}, {6, 6, kBlue}, {5, 3, kBlack}}},
        {"the eraser clears a square of side 2n + 4 in the background colour", dtErase,
         [&] {
             main.Panes.RGBBackColor = kYellow;
             main.Panes.EraserSize = 0;
             Press(8, 6);
             Release(8, 6);
         },
         {{6, 4, kYellow}, {9, 7, kYellow}, {5, 4, kBlack}, {10, 6, kBlack}, {8, 8, kBlack}}},
        {"fill floods the clicked pixel's area", dtFill,
         [&] {
             Press(0, 0);
             Release(0, 0);
         },
         {{0, 0, kRed}, {15, 11, kRed}}},
        {"a polygon closes at its first vertex", dtPolygon,
         [&] {
             main.Panes.ShapeStyle = 2;
             Press(2, 2);
             Release(2, 2);
             Press(10, 2);
             Release(10, 2);
             Press(10, 9);
             Release(10, 9);
             Press(2, 2);  // near the first vertex: closes it
             Release(2, 2);
         },
         {{2, 2, kRed}, {9, 3, kRed}, {10, 9, kRed}, {3, 8, kBlack}, {12, 5, kBlack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old window is released and the panes reset, so no colour, style or eraser size
        // carries over between cases.
        form = nullptr;
        main.Panes = TMainPanes{};
        Open();
        Tool(c.tool);
        c.gesture();
        // After each gesture nothing is left live, and the current animation frame holds the same
        // bitmap as the picture.
        EXPECT_FALSE(form->OperationInProgress());
        for (const auto& [x, y, color] : c.pixels) EXPECT_EQ(Pixel(x, y), color) << x << "," << y;
        EXPECT_TRUE(form->Modified());
        EXPECT_EQ(form->Animation().GetFrame(0).Bitmap, form->Image());  // the frame took the change
    }
}

// A live line shows in GetGhostColor of its colour and adds no journal record. Return, a new drag
// or CommitAll each write it in its true colour as one utImage record.
TEST_F(TImageFormTest, ShapesShowInGhostColoursUntilCommitted) {
    struct Case {
        std::function<void()> commit;
    } cases[] = {{[&] { Key(Qt::Key_Return); }}, {[&] { Drag(0, 10, 3, 10); }}, {[&] { form->CommitAll(); }}};
    for (const Case& c : cases) {
        form = nullptr;
        Open();
        Tool(dtLine);
        Drag(1, 1, 5, 1);
        EXPECT_TRUE(form->OperationInProgress());
        EXPECT_EQ(Pixel(3, 1), GetGhostColor(kRed));
        EXPECT_EQ(form->Journal().Count(), 1);
        c.commit();
        EXPECT_EQ(Pixel(3, 1), kRed);
        EXPECT_EQ(form->Journal().LastType(), utImage);
    }
    // The other button cancels a live shape, and so does Esc.
    Tool(dtRectangle);
    Drag(8, 8, 12, 10);
    Press(0, 0, Qt::RightButton);
    Release(0, 0, Qt::RightButton);
    EXPECT_FALSE(form->OperationInProgress());
    EXPECT_EQ(Pixel(8, 8), kBlack);
    Drag(8, 8, 12, 10);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Pixel(8, 8), kBlack);
}

// Selections are half-open: dragging from (2, 2) to (3, 3) gives {2, 2, 4, 4}. Pressing inside
// floats the block. A plain drag fills the vacated pixels with the background colour, Ctrl leaves
// them, and one undo restores the start.
TEST_F(TImageFormTest, DraggingASelectionMovesItAndCtrlCopiesIt) {
    const Bitmap start = SignPicture(16, 12, {{2, 2, kBlue}, {3, 2, kWhite}, {2, 3, kYellow}, {3, 3, kBlue}});
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "Ctrl-drag" : "plain drag");
        Load(start);
        main.Panes.RGBBackColor = kGreen;
        Tool(dtSelect);
        Drag(2, 2, 3, 3);
        EXPECT_EQ(form->Selection(), (platform::Rect{2, 2, 4, 4}));
        Press(2, 2, Qt::LeftButton, copy ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_TRUE(form->Floating());
        Move(8, 5);
        Release(8, 5);
        // Pressing at (2, 2) and releasing at (8, 5) moves the block by (6, 3).
        EXPECT_EQ(form->Selection(), (platform::Rect{8, 5, 10, 7}));
        Key(Qt::Key_Return);
        EXPECT_FALSE(form->Floating());
        EXPECT_EQ(Pixel(8, 5), kBlue);
        EXPECT_EQ(Pixel(9, 5), kWhite);
        EXPECT_EQ(Pixel(8, 6), kYellow);
        EXPECT_EQ(Pixel(9, 6), kBlue);
        EXPECT_EQ(Pixel(2, 2), copy ? kBlue : kGreen);
        EXPECT_EQ(Pixel(3, 3), copy ? kBlue : kGreen);
        EXPECT_EQ(Pixel(1, 1), kBlack);
        form->Undo();
        EXPECT_EQ(form->Image(), start);
    }
    // With transparency on, the background colour of a floating selection shows what is under it.
    Load(SignPicture(16, 12, {{2, 2, kBlue}, {5, 2, kWhite}}));
    main.Panes.FillMode = 1;
    main.Panes.RGBBackColor = kBlack;
    Drag(2, 2, 3, 2);  // blue and black
    Press(2, 2);
    Move(4, 2);
    Release(4, 2);
    Key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(form->Selection().IsEmpty());
    EXPECT_EQ(Pixel(4, 2), kBlue);
    EXPECT_EQ(Pixel(5, 2), kWhite);
}

// Handles in the margin resize the canvas in whole image pixels. At 1 : 8, 24 screen pixels left
// on the left handle add 3 columns filled with the background colour, and (0, 0) moves to (3, 0).
TEST_F(TImageFormTest, CanvasHandlesAddAndRemoveRowsAndColumns) {
    main.Panes.RGBBackColor = kGreen;
    Load(SignPicture(16, 12, {{0, 0, kBlue}, {15, 11, kWhite}}));
    const int w = form->pbImage->width();
    const int h = form->pbImage->height();
    struct Case {
        const char* what;
        QPoint handle;
        QPoint by;  // screen pixels
        int width, height;
        QPoint blueAt;  // where (0, 0) went
    } cases[] = {
        {"left handle 3 to the left", {2, h / 2}, {-24, 0}, 19, 12, {3, 0}},
        {"top-left handle 2 right and 1 down", {1, 1}, {16, 8}, 14, 11, {-2, -1}},
        {"bottom handle 2 down", {w / 2, h - 2}, {0, 20}, 16, 14, {0, 0}},
        {"right handle past the left edge keeps a column", {w - 2, h / 2}, {-500, 0}, 1, 12, {0, 0}},
    };
    // The status line shows the new size during the drag, and the release writes one utImage
    // record and resizes the box to width × 8 + 12.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(SignPicture(16, 12, {{0, 0, kBlue}, {15, 11, kWhite}}));
        const QPoint handle = c.handle;
        QTest::mousePress(form->pbImage, Qt::LeftButton, {}, handle);
        QTest::mouseMove(form->pbImage, handle + c.by);
        EXPECT_EQ(main.Panes.DrawStatus, std::to_string(c.width) + " x " + std::to_string(c.height));
        QTest::mouseRelease(form->pbImage, Qt::LeftButton, {}, handle + c.by);
        EXPECT_EQ(form->Image().Width(), c.width);
        EXPECT_EQ(form->Image().Height(), c.height);
        // A negative target means the top-left pixel was cut away. The right handle dragged 500
        // pixels left stops at one column.
        if (c.blueAt.x() >= 0 && c.blueAt.y() >= 0) {
            EXPECT_EQ(Pixel(c.blueAt.x(), c.blueAt.y()), kBlue);
        }
        if (c.blueAt.x() > 0) {
            for (int x = 0; x < c.blueAt.x(); ++x) EXPECT_EQ(Pixel(x, 5), kGreen) << x;
        }
        EXPECT_EQ(form->pbImage->size(), QSize(c.width * 8 + 12, c.height * 8 + 12));
        EXPECT_EQ(form->Journal().LastType(), utImage);
    }
    // Esc gives up the drag.
    Load(SignPicture(16, 12, {}));
    QTest::mousePress(form->pbImage, Qt::LeftButton, {}, QPoint(2, h / 2));
    QTest::mouseMove(form->pbImage, QPoint(-30, h / 2));
    Key(Qt::Key_Escape);
    QTest::mouseRelease(form->pbImage, Qt::LeftButton, {}, QPoint(-30, h / 2));
    EXPECT_EQ(form->Image().Width(), 16);
}

// Levels 3 to 6 map to zoom index level − 3, and grid lines can be shown only at 5 and 6. With the
// grid on, a column boundary is painted 0x202020.
TEST_F(TImageFormTest, GridLinesShowFromOneToFour) {
    struct Case {
        int level;
        bool grid;
    } cases[] = {{3, false}, {4, false}, {5, true}, {6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        form->SetZoomLevel(c.level);
        EXPECT_EQ(main.Panes.ImageZoomIndex, c.level - 3);
        EXPECT_EQ(form->miViewGrid->isEnabled(), c.grid);
        EXPECT_EQ(main.Panes.GridLinesEnabled, c.grid);
        const int s = form->Scale();
        const QSize size = form->pbImage->size();
        const Bitmap shown = form->pbImage->PaintArea({0, 0, size.width(), size.height()});
        // The boundary between image columns 1 and 2, halfway down row 2.
        EXPECT_EQ(shown.GetPixel(6 + 2 * s, 6 + 2 * s + s / 2), c.grid ? 0x202020u : kBlack);
        EXPECT_EQ(shown.GetPixel(6 + 2 * s + s / 2, 6 + 2 * s + s / 2), kBlack);
        EXPECT_EQ(shown.GetPixel(5, 5), 0x000080u);       // the frame round the picture
        EXPECT_EQ(shown.GetPixel(2, 2), kBlack);          // a handle
        EXPECT_EQ(shown.GetPixel(7, 2), 0x808000u);       // the margin
    }
    // Unchecked, the grid goes at 1 : 8 too; the main window hears of it.
    form->miViewGrid->trigger();
    EXPECT_FALSE(form->GridLines());
    const Bitmap shown = form->pbImage->PaintArea({0, 0, 40, 40});
    EXPECT_EQ(shown.GetPixel(6 + 16, 6 + 20), kBlack);
    platform::Application::ProcessMessages();
    ASSERT_FALSE(main.Received.empty());
    EXPECT_EQ(main.Received.back(), (TMainFormStandIn::Message{WM_GRIDLINES, 1, 0}));
}

// Tags 0 and 1 mirror left-right and top-bottom, 2 turns counter-clockwise, 3 turns half way and 4
// clockwise, and 5 inverts. Each result floats at the top-left, with a selection of the new size.
TEST_F(TImageFormTest, TransformsTurnTheSelectionAboutItsCentre) {
    // A B C
    // D E F
    const COLORREF a = 0x000011, b = 0x000022, c = 0x000033, d = 0x000044, e = 0x000055, f = 0x000066;
    const Bitmap source = SignPicture(3, 2, {{0, 0, a}, {1, 0, b}, {2, 0, c}, {0, 1, d}, {1, 1, e}, {2, 1, f}});
    main.Panes.RGBBackColor = kWhite;
    struct Case {
        int tag;
        int width, height;
        std::vector<COLORREF> floating;  // rows top down
        std::vector<COLORREF> image;     // after commit
    } cases[] = {
        {0, 3, 2, {c, b, a, f, e, d}, {c, b, a, f, e, d}},
        {1, 3, 2, {d, e, f, a, b, c}, {d, e, f, a, b, c}},
        {2, 2, 3, {c, f, b, e, a, d}, {c, f, kWhite, b, e, kWhite}},  // counter-clockwise
        {3, 3, 2, {f, e, d, c, b, a}, {f, e, d, c, b, a}},
        {4, 2, 3, {d, a, e, b, f, c}, {d, a, kWhite, e, b, kWhite}},  // clockwise
    };
    // Committing a 2 × 3 turn onto the 3 × 2 picture keeps only its two top rows. The third
    // column, no longer covered, takes the background white.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.tag);
        Load(source);
        form->Transform(tc.tag);
        ASSERT_TRUE(form->Floating());
        const Bitmap& turned = form->FloatingBitmap();
        ASSERT_EQ(turned.Width(), tc.width);
        ASSERT_EQ(turned.Height(), tc.height);
        for (int i = 0; i < tc.width * tc.height; ++i)
            EXPECT_EQ(turned.GetPixel(i % tc.width, i / tc.width), tc.floating[i]) << i;
        EXPECT_EQ(form->Selection(), (platform::Rect{0, 0, tc.width, tc.height}));
        form->CommitAll();
        for (int i = 0; i < 6; ++i) EXPECT_EQ(Pixel(i % 3, i / 3), tc.image[i]) << "image " << i;
    }
    Load(source);
    form->Transform(5);
    form->CommitAll();
    EXPECT_EQ(Pixel(0, 0), InvertSignColor(a));
}

// A seeded generator makes the session repeatable. After each step the snapshot of every frame's
// bitmap and delay is stored under the journal position, and positions above the current one are
// dropped in case a step reused one.
TEST_F(TImageFormTest, UndoAndRedoWalkARandomSessionStepByStep) {
    using Snapshot = std::vector<std::pair<Bitmap, int>>;
    auto snapshot = [&] {
        Snapshot s;
        for (int i = 0; i < form->Animation().Count(); ++i)
            s.emplace_back(form->Animation().GetFrame(i).Bitmap, form->Animation().GetFrame(i).Delay);
        return s;
    };
    form->SetAnimation(true);
    std::map<int, Snapshot> states{{form->Journal().Position(), snapshot()}};
    std::mt19937 random(102);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const COLORREF colors[] = {kRed, kGreen, kBlue, kWhite, kYellow};
    main.Panes.Tool = dtPencil;
    // Each step picks one of eight actions: a pencil dot (two chances), new, delete, moved or
    // selected frame, a delay change, or a filled and committed selection.
    for (int step = 0; step < 90; ++step) {
        switch (pick(8)) {
        case 0:
        case 1:
            main.Panes.RGBForeColor = colors[pick(5)];
            Press(pick(16), pick(12));
            Release(0, 0);
            break;
        case 2: form->PerformAnimCommand(acNewFrame); break;
        case 3: form->PerformAnimCommand(acDeleteFrame); break;
        case 4: form->PerformAnimCommand(pick(2) ? acFrameUp : acFrameDown); break;
        case 5:
            main.Panes.AnimFrameDelay = std::to_string(pick(300));
            form->PerformAnimCommand(acDelay);
            break;
        case 6:
            main.Panes.AnimFrameIndex = pick(form->Animation().Count());
            form->PerformAnimCommand(acSelectFrame);
            break;
        default:
            form->FillSelection(pick(2));
            form->CommitAll();
            break;
        }
        const int position = form->Journal().Position();
        states.erase(states.upper_bound(position), states.end());
        states[position] = snapshot();
    }
    const int end = form->Journal().Position();
    ASSERT_GT(end, 30);
    // Undo must pass through exactly the stored states, with the picture equal to the current
    // frame, down to position 1, the initial record. Redo must climb back to the end.
    while (form->Journal().CanUndo()) {
        form->Undo();
        const int position = form->Journal().Position();
        ASSERT_TRUE(states.count(position)) << position;
        ASSERT_EQ(snapshot(), states[position]) << "undone to " << position;
        EXPECT_EQ(form->Image(), form->Animation().GetFrame(form->CurrentFrame()).Bitmap);
    }
    EXPECT_EQ(form->Journal().Position(), 1);
    while (form->Journal().CanRedo()) {
        form->Redo();
        ASSERT_EQ(snapshot(), states[form->Journal().Position()]) << "redone to " << form->Journal().Position();
    }
    EXPECT_EQ(form->Journal().Position(), end);
}

// One frame leaves delete, up and down with nothing to do, so the document stays unmodified with
// one record.
TEST_F(TImageFormTest, FrameCommandsKeepOrderAndDelaysValid) {
    platform::DialogScript script;
    form->SetAnimation(true);
    form->UpdateAnimPanel();
    EXPECT_TRUE(main.Panes.AnimPanelVisible);
    EXPECT_EQ(main.Panes.AnimFrames, (std::vector<std::string>{"Frame 1"}));
    EXPECT_FALSE(main.Panes.AnimDeleteEnabled);

    // Nothing to delete or move with one frame.
    for (int command : {acDeleteFrame, acFrameUp, acFrameDown}) form->PerformAnimCommand(command);
    EXPECT_EQ(form->Animation().Count(), 1);
    EXPECT_FALSE(form->Modified());
    EXPECT_EQ(form->Journal().Count(), 1);

    // A new frame comes after the current one, black, and is selected.
    Tool(dtPencil);
    Press(1, 1);
    Release(1, 1);
    // A new frame goes after the current one, black with delay 10, and becomes current. As the
    // last frame it can move up but not down.
    form->PerformAnimCommand(acNewFrame);
    ASSERT_EQ(form->Animation().Count(), 2);
    EXPECT_EQ(form->CurrentFrame(), 1);
    EXPECT_TRUE(IsBitmapBlack(form->Animation().GetFrame(1).Bitmap));
    EXPECT_EQ(form->Animation().GetFrame(1).Delay, 10);
    EXPECT_EQ(main.Panes.AnimFrames, (std::vector<std::string>{"Frame 1", "Frame 2"}));
    EXPECT_TRUE(main.Panes.AnimUpEnabled);
    EXPECT_FALSE(main.Panes.AnimDownEnabled);
    form->PerformAnimCommand(acFrameDown);  // already last
    EXPECT_EQ(form->CurrentFrame(), 1);

    // Undo takes the new frame away; redo brings it back black.
    Press(2, 2);
    Release(2, 2);
    form->Undo();
    form->Undo();
    EXPECT_EQ(form->Animation().Count(), 1);
    EXPECT_EQ(Pixel(1, 1), kRed);
    form->Redo();
    ASSERT_EQ(form->Animation().Count(), 2);
    EXPECT_EQ(form->CurrentFrame(), 1);
    EXPECT_TRUE(IsBitmapBlack(form->Image()));
    EXPECT_TRUE(IsBitmapBlack(form->Animation().GetFrame(1).Bitmap));

    // Moving frame 1 up swaps it with frame 0, so the red-dot frame is now second. At index 0 a
    // further move up does nothing.
    form->PerformAnimCommand(acFrameUp);
    EXPECT_EQ(form->CurrentFrame(), 0);
    EXPECT_EQ(form->Animation().GetFrame(1).Bitmap.GetPixel(1, 1), kRed);
    form->PerformAnimCommand(acFrameUp);  // already first
    EXPECT_EQ(form->CurrentFrame(), 0);

    // The delay edit takes whole numbers the GIF can hold.
    struct Case {
        const char* text;
        int delay;  // -1: refused
    } cases[] = {{"abc", -1}, {"", -1}, {"1.5", -1}, {"70000", -1}, {"-1", -1}, {" 25 ", 25}, {"65535", 65535}, {"0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int before = form->Animation().GetFrame(0).Delay;
        const size_t boxes = script.MessageBoxes().size();
        main.Panes.AnimFrameDelay = c.text;
        form->PerformAnimCommand(acDelay);
        if (c.delay < 0) {
            ASSERT_EQ(script.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(script.MessageBoxes().back().text, "Invalid integer value.");
            EXPECT_EQ(script.MessageBoxes().back().caption, "Error");
            EXPECT_EQ(form->Animation().GetFrame(0).Delay, before);
            EXPECT_EQ(main.Panes.AnimFrameDelay, std::to_string(before));
        } else {
            EXPECT_EQ(script.MessageBoxes().size(), boxes);
            EXPECT_EQ(form->Animation().GetFrame(0).Delay, c.delay);
        }
    }
    // Deleting removes the current frame, the black one at 0, leaving the red-dot frame.
    form->PerformAnimCommand(acDeleteFrame);
    EXPECT_EQ(form->Animation().Count(), 1);
    EXPECT_EQ(Pixel(1, 1), kRed);
}

// A selection belongs to the frame it was made on: a frame change commits a floating one
// there and shows the next frame without the selection's outline.
TEST_F(TImageFormTest, AFrameChangeLeavesTheSelectionOnItsOwnFrame) {
    // A paste changes pixels when committed, while a drawn selection only outlines them. Both are
    // combined with each way of reaching frame 1.
    const struct {
        const char* what;
        std::function<void()> select;
        bool changesPixels;
    } selections[] = {
        {"a paste",
         [&] {
             platform::ClipboardContent content;
             content.SetBitmap(SignPicture(4, 3, {{0, 0, kYellow}, {3, 2, kYellow}}));
             platform::Clipboard::Set(content);
             form->PasteFromClipboard();
             ASSERT_TRUE(form->Floating());
         },
         true},
        {"a drawn selection",
         [&] {
             Tool(dtSelect);
             Drag(1, 1, 4, 3);
         },
         false},
    };
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"another frame chosen",
         [&] {
             main.Panes.AnimFrameIndex = 1;
             form->PerformAnimCommand(acSelectFrame);
         }},
        {"a new frame", [&] { form->PerformAnimCommand(acNewFrame); }},
    };
    for (const auto& selection : selections)
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(selection.what) + ", then " + change.what);
            form = nullptr;
            main.Panes = TMainPanes{};
            Open();
            form->SetAnimation(true);
            form->PerformAnimCommand(acNewFrame);
            main.Panes.AnimFrameIndex = 0;
            form->PerformAnimCommand(acSelectFrame);
            ASSERT_EQ(form->CurrentFrame(), 0);
            selection.select();
            ASSERT_FALSE(form->Selection().IsEmpty());

            // The frame change commits a floating paste onto frame 0 and clears the selection. It
            // also stops Timer1, which drives the outline.
            change.change();
            ASSERT_EQ(form->CurrentFrame(), 1);
            EXPECT_FALSE(form->Floating());
            EXPECT_TRUE(form->Selection().IsEmpty());
            EXPECT_FALSE(form->Timer1->isActive()) << "no ants march";
            EXPECT_EQ(form->Animation().GetFrame(0).Bitmap.GetPixel(3, 2), selection.changesPixels ? kYellow : kBlack);
            EXPECT_TRUE(IsBitmapBlack(form->Image()));
            // The shown frame is its black pixels and the grid between them, nothing else.
            const Bitmap shown = form->pbImage->PaintArea({0, 0, form->pbImage->width(), form->pbImage->height()});
            const platform::Point tl = form->ImageToBox(0, 0);
            const platform::Point br = form->ImageToBox(form->Image().Width(), form->Image().Height());
            // Every painted pixel inside the picture area must be black or grid grey, with at most
            // five failures reported in detail.
            int strays = 0;
            for (int y = tl.y; y < br.y; ++y)
                for (int x = tl.x; x < br.x; ++x) {
                    const COLORREF color = shown.GetPixel(x, y);
                    if (color != kBlack && color != 0x202020u && strays++ < 5)
                        ADD_FAILURE() << "pixel " << x << ", " << y << " is " << std::hex << color;
                }
            EXPECT_EQ(strays, 0);

            // Back on its own frame, the paste is there and undone as one step.
            main.Panes.AnimFrameIndex = 0;
            form->PerformAnimCommand(acSelectFrame);
            EXPECT_EQ(Pixel(3, 2), selection.changesPixels ? kYellow : kBlack);
            EXPECT_TRUE(form->Selection().IsEmpty());
        }
}

// Loading a three-frame GIF records it in the recent files and fills the frame list without
// marking the document changed.
TEST_F(TImageFormTest, LoadingAnAnimationKeepsTheDocumentUnmodified) {
    PictureFixtures fixtures;
    ASSERT_TRUE(fixtures.Made());
    LoadFile(fixtures / "anim3.gif");
    EXPECT_TRUE(form->IsAnimation());
    ASSERT_EQ(form->Animation().Count(), 3);
    EXPECT_EQ(form->Animation().GetFrame(0).Delay, 100);
    EXPECT_EQ(Pixel(0, 0), kRed);
    EXPECT_EQ(main.RecentFiles.front(), fixtures / "anim3.gif");
    EXPECT_EQ(main.Panes.AnimFrames.size(), 3u);
    EXPECT_FALSE(form->Modified());
    // Choosing frames writes base records that merge and leave the flag alone.
    for (int index : {1, 2, 0, 2}) {
        main.Panes.AnimFrameIndex = index;
        form->PerformAnimCommand(acSelectFrame);
        EXPECT_EQ(form->CurrentFrame(), index);
    }
    EXPECT_EQ(Pixel(0, 0), kBlue);
    EXPECT_FALSE(form->Modified());
    EXPECT_EQ(form->Journal().Count(), 1);
    EXPECT_FALSE(form->Journal().CanUndo());
}

// Under colour type 2 a loaded PNG is reduced to 8 bits per pixel. BMP, PNG and GIF saves, chosen
// by extension in any case, read back identically through pil. JPEG is only required to be
// readable.
TEST_F(TImageFormTest, SavesByExtensionThatPilReadsBack) {
    const ColorTypeScope pure(2);
    form = nullptr;
    Open();
    PictureFixtures fixtures;
    ASSERT_TRUE(fixtures.Made());
    LoadFile(fixtures / "pic.png");
    EXPECT_EQ(form->Image().BitsPerPixel(), 8);  // reduced to the sign's colours
    for (const char* name : {"out.bmp", "out.png", "out.gif", "OUT.PNG"}) {
        SCOPED_TRACE(name);
        const std::string path = settings / name;
        form->SaveToFile(path);
        EXPECT_EQ(PictureFixtures::MaxDifference(form->Image(), pil::Pixels(path)), 0);
    }
    form->SaveToFile(settings / "out.jpg");
    EXPECT_GE(PictureFixtures::MaxDifference(form->Image(), pil::Pixels(settings / "out.jpg")), 0);

    // Returns the exception text of a failed save, or "saved" when none is thrown.
    auto message = [&](const std::string& name) {
        try {
            form->SaveToFile(settings / name);
        } catch (const platform::Exception& e) {
            return std::string(e.what());
        }
        return std::string("saved");
    };
    EXPECT_EQ(message("a.tif"), "Unsupported image format.");
    EXPECT_EQ(message("a"), "Unsupported image format.");
    // An animation accepts only GIF, and a refused save writes no file. With one frame the GIF
    // matches the picture.
    form->SetAnimation(true);
    EXPECT_EQ(message("a.png"), "Animation must be saved as GIF format.");
    EXPECT_FALSE(std::filesystem::exists(settings / "a.png"));
    EXPECT_EQ(message("one.gif"), "saved");  // one frame: a plain GIF
    EXPECT_EQ(PictureFixtures::MaxDifference(form->Image(), pil::Pixels(settings / "one.gif")), 0);

    // A save that fails keeps what the name held: here a folder, which cannot be replaced.
    std::filesystem::create_directory(settings / "kept.gif");
    platform::WriteFileAtomically(settings / "kept.gif/inside", std::vector<uint8_t>{1, 2, 3});
    EXPECT_NE(message("kept.gif"), "saved");
    EXPECT_EQ(platform::ReadFileBytes(settings / "kept.gif/inside"), (std::vector<uint8_t>{1, 2, 3}));
    for (const auto& entry : std::filesystem::directory_iterator(settings.Dir().Path()))
        EXPECT_NE(entry.path().filename().string().rfind(".kept.gif.", 0), 0u) << entry.path();

    // A smooth picture stays close in JPEG.
    const ColorTypeScope full(5);
    form->SetAnimation(false);
    Bitmap smooth = MakeSignBitmap(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) smooth.SetPixel(x, y, platform::RGB(uint8_t(x * 8), uint8_t(y * 16), 128));
    Load(smooth);
    form->SaveToFile(settings / "smooth.jpg");
    EXPECT_LE(PictureFixtures::MaxDifference(form->Image(), pil::Pixels(settings / "smooth.jpg")), 12);
}

// WM_DOC_QUERYMODIFIED reports 0 or 1, and WM_DOC_GETFILENAME returns a pointer to the name,
// "Untitled.png" for a new document.
TEST_F(TImageFormTest, DocumentMessagesSaveLoadAndReport) {
    platform::DialogScript script;
    EXPECT_EQ(platform::SendMessage(form->Handle(), WM_DOC_QUERYMODIFIED), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(platform::SendMessage(form->Handle(), WM_DOC_GETFILENAME)), "Untitled.png");
    Tool(dtPencil);
    Press(1, 1);
    Release(1, 1);
    EXPECT_EQ(platform::SendMessage(form->Handle(), WM_DOC_QUERYMODIFIED), 1);

    // An untitled document asks for a name; cancelled, nothing is saved.
    EXPECT_EQ(platform::SendMessage(form->Handle(), WM_DOC_SAVE), 0);
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    const platform::FileDialogRequest& asked = script.FileDialogs().back();
    EXPECT_EQ(asked.kind, platform::FileDialogRequest::Kind::Save);
    EXPECT_EQ(asked.filterIndex, 3);
    EXPECT_EQ(asked.defaultExtension, "png");
    EXPECT_EQ(asked.filter,
              "Bitmap Files (*.bmp)|*.bmp|Gif Images (*.gif)|*.gif|Png Images (*.png)|*.png|JPEG Images (*.jpg)|*.jpg");
    EXPECT_EQ(asked.fileName, "Untitled.png");

    const std::string path = settings / "pic.bmp";
    // The answered dialog names a .bmp with filter 1. The save sets the file name, window title
    // and recent file, clears the modified flag and posts a menu refresh.
    script.AnswerFileDialog({true, {path}, 1});
    EXPECT_EQ(platform::SendMessage(form->Handle(), WM_DOC_SAVE), 1);
    EXPECT_EQ(form->FileName(), path);
    EXPECT_EQ(form->windowTitle().toStdString(), path);
    EXPECT_EQ(main.RecentFiles.front(), path);
    EXPECT_FALSE(form->Modified());
    EXPECT_EQ(platform::BmpFile::Load(path).GetPixel(1, 1), kRed);
    platform::Application::ProcessMessages();
    EXPECT_NE(std::find(main.Received.begin(), main.Received.end(), TMainFormStandIn::Message{WM_MAIN_REFRESHMENU, 0, 0}),
              main.Received.end());

    // A titled one saves in place.
    Press(2, 2);
    Release(2, 2);
    // A titled document saves without a dialog; the count of 2 includes the cancelled one.
    EXPECT_EQ(platform::SendMessage(form->Handle(), WM_DOC_SAVE), 1);
    EXPECT_EQ(script.FileDialogs().size(), 2u);
    EXPECT_EQ(platform::BmpFile::Load(path).GetPixel(2, 2), kRed);

    // Animations are offered GIF only.
    form->SetAnimation(true);
    platform::SendMessage(form->Handle(), WM_DOC_SAVEAS);
    EXPECT_EQ(script.FileDialogs().back().filter, "Gif Animation (*.gif)|*.gif");
    EXPECT_EQ(script.FileDialogs().back().filterIndex, 1);

    form->SetAlreadySent(true);
    platform::SendMessage(form->Handle(), WM_DOC_RESETSENT);
    EXPECT_FALSE(form->AlreadySent());

    // A file that does not load raises.
    form->SetFileName(settings / "missing.png");
    EXPECT_THROW(platform::SendMessage(form->Handle(), WM_DOC_LOAD), std::exception);
}

// The save dialog adds its default extension to a name typed without one: for an
// animation it must be the one format the save accepts.
TEST_F(TImageFormTest, AnAnimationsSaveDialogAddsGif) {
    platform::DialogScript script;
    form->SetAnimation(true);
    platform::SendMessage(form->Handle(), WM_DOC_SAVEAS);
    ASSERT_EQ(script.FileDialogs().size(), 1u);
    const platform::FileDialogRequest& asked = script.FileDialogs().back();
    EXPECT_EQ(asked.defaultExtension, "gif");
    // The dialog's default extension gives a name that SaveToFile accepts for an animation.
    const std::string named = settings / ("anim." + asked.defaultExtension);
    EXPECT_NO_THROW(form->SaveToFile(named));
    EXPECT_EQ(PictureFixtures::MaxDifference(form->Image(), pil::Pixels(named)), 0);
}

// An unchanged window closes without asking and tells the main window once through ChildClosed.
TEST_F(TImageFormTest, CloseAsksToSaveChanges) {
    platform::DialogScript script;
    form->close();
    EXPECT_TRUE(script.MessageBoxes().empty());  // nothing changed
    EXPECT_EQ(main.CallCount("ChildClosed"), 1);
    form = nullptr;
    Open();
    form->show();
    Tool(dtPencil);
    Press(1, 1);
    Release(1, 1);

    // With a change, the question is Yes/No/Cancel, and Cancel keeps the window open.
    script.AnswerMessageBox(platform::IDCANCEL);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, "Save changes to Untitled.png?");
    EXPECT_EQ(script.MessageBoxes()[0].caption, "Close File");
    EXPECT_EQ(platform::MessageBoxButtons(script.MessageBoxes()[0].style), platform::MB_YESNOCANCEL);

    // Yes on an untitled document asks for a name; cancelling that keeps the window.
    script.AnswerMessageBox(platform::IDYES);
    script.AnswerFileDialog({false, {}, 3});
    EXPECT_FALSE(form->close());
    EXPECT_EQ(script.FileDialogs().size(), 1u);

    // Yes followed by an answered file dialog saves to the chosen name and closes, which is the
    // second ChildClosed.
    script.AnswerMessageBox(platform::IDYES);
    script.AnswerFileDialog({true, {settings / "saved.png"}, 3});
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(std::filesystem::exists(settings / "saved.png"));
    EXPECT_EQ(main.CallCount("ChildClosed"), 2);

    form = nullptr;
    Open();
    form->show();
    Press(1, 1);
    Release(1, 1);
    // No closes without saving.
    script.AnswerMessageBox(platform::IDNO);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(script.Unexpected(), 0);
}

// A line, shape or paste that is still live is part of the picture the user sees: it
// marks the document changed at once, and whatever reads, saves, sends or leaves the
// picture commits it first, in its true colours and with its undo step, as Enter would.
TEST_F(TImageFormTest, ALiveShapeOrPasteIsCommittedBeforeAnythingTakesThePicture) {
    // Each live change is paired with each action that takes the picture. The picture is loaded
    // blank and then named kept.bmp, whose file is removed first so only a real save creates it.
    const std::string kept = settings / "kept.bmp";
    auto send = [&](platform::UINT message) { return platform::SendMessage(form->Handle(), message); };
    struct Live {
        const char* what;
        std::function<void()> start;
        int x, y;  // a pixel it sets
        COLORREF color;
    } lives[] = {
        {"a rectangle",
         [&] {
             Tool(dtRectangle);
             Drag(1, 1, 5, 4);
         },
         1, 1, kRed},
        {"a line of the right button",
         [&] {
             main.Panes.RGBBackColor = kGreen;
             Tool(dtLine);
             Drag(2, 6, 9, 6, Qt::RightButton);
         },
         5, 6, kGreen},
        {"a floating paste",
         [&] {
             platform::ClipboardContent content;
             content.SetBitmap(SignPicture(2, 2, {{0, 0, kYellow}, {1, 1, kYellow}}));
             platform::Clipboard::Set(content);
             form->PasteFromClipboard();
         },
         1, 1, kYellow},
    };
    struct Next {
        const char* what;
        std::function<void(platform::DialogScript&)> run;
        bool saves;
    } nexts[] = {
        {"another tool", [&](platform::DialogScript&) { Tool(dtPencil); }, false},
        {"Save", [&](platform::DialogScript&) { EXPECT_EQ(send(WM_DOC_SAVE), 1); }, true},
        {"Save As",
         [&](platform::DialogScript& script) {
             script.AnswerFileDialog({true, {kept}, 1});
             EXPECT_EQ(send(WM_DOC_SAVEAS), 1);
         },
         true},
        {"Send", [&](platform::DialogScript&) { EXPECT_EQ(send(WM_DOC_BEFORESEND), 0); }, false},
        {"Close, cancelled at the question",
         [&](platform::DialogScript& script) {
             script.AnswerMessageBox(platform::IDCANCEL);
             EXPECT_FALSE(form->close());
             ASSERT_EQ(script.MessageBoxes().size(), 1u);
             EXPECT_EQ(script.MessageBoxes()[0].text, "Save changes to " + kept + "?");
         },
         false},
    };
    for (const Live& live : lives)
        for (const Next& next : nexts) {
            SCOPED_TRACE(std::string(live.what) + ", then " + next.what);
            platform::DialogScript script;
            form = nullptr;
            main.Panes = TMainPanes{};
            Open();
            std::filesystem::remove(kept);
            Load(SignPicture(16, 12));
            form->SetFileName(kept);
            main.Received.clear();
            live.start();
            // A live change counts as a modification at once and posts a menu refresh, though it
            // has no record yet.
            EXPECT_EQ(send(WM_DOC_QUERYMODIFIED), 1) << "Save stays greyed";
            platform::Application::ProcessMessages();
            EXPECT_NE(std::find(main.Received.begin(), main.Received.end(),
                                TMainFormStandIn::Message{WM_MAIN_REFRESHMENU, 0, 0}),
                      main.Received.end());
            // The action must commit the live change as exactly one utImage record in its true
            // colour. A save must write it and clear the modified flag, and undo must take it back
            // out.
            const int records = form->Journal().Position();
            next.run(script);
            EXPECT_FALSE(form->OperationInProgress());
            EXPECT_FALSE(form->Floating());
            EXPECT_EQ(Pixel(live.x, live.y), live.color);
            EXPECT_EQ(form->Journal().Position(), records + 1);
            EXPECT_EQ(form->Journal().LastType(), utImage);
            if (next.saves) {
                ASSERT_TRUE(std::filesystem::exists(kept));
                EXPECT_EQ(platform::BmpFile::Load(kept).GetPixel(live.x, live.y), live.color);
                EXPECT_EQ(send(WM_DOC_QUERYMODIFIED), 0);
            }
            form->Undo();
            EXPECT_EQ(Pixel(live.x, live.y), kBlack);
            EXPECT_EQ(script.Unexpected(), 0);
        }

    // Choosing another frame takes the shape along with the frame it was drawn on.
    form = nullptr;
    Open();
    form->SetAnimation(true);
    form->PerformAnimCommand(acNewFrame);
    Tool(dtRectangle);
    Drag(1, 1, 5, 4);
    main.Panes.AnimFrameIndex = 0;
    form->PerformAnimCommand(acSelectFrame);
    EXPECT_FALSE(form->OperationInProgress());
    EXPECT_EQ(form->Animation().GetFrame(1).Bitmap.GetPixel(1, 1), kRed);
    EXPECT_EQ(Pixel(1, 1), kBlack);
}

// Closing asks about every change, also one to a picture opened from a file, whether the
// change was committed or still live.
TEST_F(TImageFormTest, ClosingAChangedPictureFromAFileAsksAndSavesIt) {
    const std::string path = settings / "sign.gif";
    SaveGifFile(path, SignPicture(16, 12, {{0, 0, kBlue}}));
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a pencil dot", [&] { Tool(dtPencil); Drag(3, 3, 3, 3); }},
        {"a live ellipse", [&] { Tool(dtEllipse); main.Panes.ShapeStyle = 2; Drag(1, 1, 6, 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::DialogScript script;
        form = nullptr;
        main.Panes = TMainPanes{};
        Open();
        SaveGifFile(path, SignPicture(16, 12, {{0, 0, kBlue}}));
        LoadFile(path);
        ASSERT_FALSE(form->Modified());
        c.change();
        // Yes saves to the file the picture came from without a file dialog. Reading the GIF back,
        // pixel (3, 3) sits at byte (3 × 16 + 3) × 3 in pil's RGB rows.
        script.AnswerMessageBox(platform::IDYES);
        EXPECT_TRUE(form->close());
        ASSERT_EQ(script.MessageBoxes().size(), 1u);
        EXPECT_EQ(script.MessageBoxes()[0].text, "Save changes to " + path + "?");
        EXPECT_EQ(script.FileDialogs().size(), 0u);  // saved in place
        const std::vector<uint8_t> rgb = pil::Pixels(path);
        ASSERT_EQ(rgb.size(), 16u * 12 * 3);
        const size_t at = (3 * 16 + 3) * 3;
        EXPECT_EQ(platform::RGB(rgb[at], rgb[at + 1], rgb[at + 2]), kRed);
        EXPECT_EQ(platform::RGB(rgb[0], rgb[1], rgb[2]), kBlue);
    }
}

// The flags are, in order, undo, redo, cut, copy, fill and clear.
TEST_F(TImageFormTest, EditMenuFollowsTheState) {
    auto enabled = [&] {
        form->UpdateEditMenu();
        return std::vector<bool>{form->miEditUndo->isEnabled(), form->miEditRedo->isEnabled(),
                                 form->miEditCut->isEnabled(),  form->miEditCopy->isEnabled(),
                                 form->miEditFill->isEnabled(), form->miEditClear->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false, true, true}));
    Tool(dtSelect);
    Drag(1, 1, 4, 4);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true, true, true}));
    // Filling a selection floats the colour over it, so undo is offered before any commit. The
    // commit fills the inclusive square from (1, 1) to (4, 4).
    form->FillSelection(0);  // floats: undo can drop it
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true, true, true, true}));
    form->CommitAll();
    EXPECT_EQ(Pixel(1, 1), kRed);
    EXPECT_EQ(Pixel(4, 4), kRed);
    EXPECT_EQ(Pixel(5, 5), kBlack);
    form->Undo();
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false, false, true, true}));
    Tool(dtLine);
    // A live line disables every edit item and the image menu's resize and foreground colour.
    Drag(0, 0, 5, 0);  // live
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false, false, false}));
    form->UpdateImageMenu();
    EXPECT_FALSE(form->miImageResize->isEnabled());
    EXPECT_FALSE(form->miForeColor->isEnabled());
}

// Copy puts the 2 × 2 selection on the clipboard as a bitmap.
TEST_F(TImageFormTest, ClipboardCarriesTheSelectionAsABitmap) {
    platform::DialogScript script;
    Load(SignPicture(16, 12, {{2, 2, kBlue}, {3, 3, kWhite}}));
    Tool(dtSelect);
    Drag(2, 2, 3, 3);
    form->CopyToClipboard();
    const std::optional<Bitmap> copied = platform::Clipboard::GetBitmap();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->Width(), 2);
    EXPECT_EQ(copied->GetPixel(0, 0), kBlue);
    EXPECT_EQ(copied->GetPixel(1, 1), kWhite);

    // Paste floats at the top left and enlarges the picture to hold it.
    Bitmap wide = MakeSignBitmap(20, 2);
    wide.Fill(kYellow);
    platform::ClipboardContent content;
    content.SetBitmap(wide);
    platform::Clipboard::Set(content);
    // A paste switches the tool to selection and floats the picture at (0, 0). It widens the
    // 16-column picture to the pasted 20 columns, and pixels outside the paste are kept.
    main.Panes.Tool = dtPencil;
    form->PasteFromClipboard();
    EXPECT_EQ(main.Panes.Tool, dtSelect);
    EXPECT_TRUE(form->Floating());
    EXPECT_EQ(form->Image().Width(), 20);
    EXPECT_EQ(form->Selection(), (platform::Rect{0, 0, 20, 2}));
    form->CommitAll();
    EXPECT_EQ(Pixel(19, 1), kYellow);
    EXPECT_EQ(Pixel(3, 3), kWhite);

    // A picture beyond the raster's limits is refused with a message.
    Bitmap huge(kMaxImageSide + 1, 1, 24);
    content.SetBitmap(huge);
    platform::Clipboard::Set(content);
    form->PasteFromClipboard();
    ASSERT_EQ(script.MessageBoxes().size(), 1u);
    EXPECT_EQ(script.MessageBoxes()[0].text, RasterLimitMessage());
    EXPECT_EQ(form->Image().Width(), 20);
    EXPECT_FALSE(form->Floating());

    // Cut leaves the background colour.
    main.Panes.RGBBackColor = kGreen;
    Drag(2, 2, 3, 3);
    form->CutToClipboard();
    form->CommitAll();
    EXPECT_EQ(Pixel(3, 3), kGreen);
}

TEST_F(TImageFormTest, ResizeDialogTransformsTheSelectionOrTheWholePicture) {
    Load(SignPicture(16, 12, {{0, 0, kBlue}, {4, 4, kWhite}, {5, 5, kGreen}}));
    // The dialog is modal: answer it from the loop.
    auto answer = [](const char* width, const char* height, int scope) {
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* props = static_cast<TImagePropDlg*>(dialog);
            props->SetScope(scope);
            props->edWidth->setText(width);
            props->edHeight->setText(height);
            props->accept();
        });
    };
    // Scope 0 resizes the whole picture to 32 × 24. The pixels keep their places, and the new area
    // is black.
    answer("32", "24", 0);
    form->ImageProperties(0);
    ASSERT_TRUE(form->Floating());
    form->CommitAll();
    EXPECT_EQ(form->Image().Width(), 32);
    EXPECT_EQ(form->Image().Height(), 24);
    EXPECT_EQ(Pixel(0, 0), kBlue);
    EXPECT_EQ(Pixel(4, 4), kWhite);
    EXPECT_EQ(Pixel(5, 5), kGreen);
    EXPECT_EQ(Pixel(20, 20), kBlack);

    Tool(dtSelect);
    Drag(4, 4, 5, 5);
    // Scope 1 shrinks the 2 × 2 selection to 1 × 1. The kept pixel is the top-left one, and the
    // rest of the old area takes the background.
    answer("1", "1", 1);
    form->ImageProperties(0);
    form->CommitAll();
    EXPECT_EQ(Pixel(4, 4), kWhite);
    EXPECT_EQ(Pixel(5, 5), kBlack);  // the rest of the selection took the background
    EXPECT_EQ(form->Image().Width(), 32);
}

// "The whole image" of an animation is every frame: all take the new size, each with its
// undo step, and the GIF saved from them has that size and reloads as it was shown.
TEST_F(TImageFormTest, ResizingTheWholeAnimationResizesEveryFrameAndTheGifKeepsIt) {
    const COLORREF colors[3] = {kRed, kGreen, kBlue};
    form->SetAnimation(true);
    Tool(dtPencil);
    // Each frame gets its own coloured dot at (i + 1, i + 1) and a white dot at (12, 10), which
    // the 8 × 6 size cuts off.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) form->PerformAnimCommand(acNewFrame);
        main.Panes.RGBForeColor = colors[i];
        Drag(i + 1, i + 1, i + 1, i + 1);
        main.Panes.RGBForeColor = kWhite;
        Drag(12, 10, 12, 10);  // outside the new size
    }
    main.Panes.AnimFrameIndex = 1;
    form->PerformAnimCommand(acSelectFrame);
    std::vector<Bitmap> before;
    for (int i = 0; i < 3; ++i) before.push_back(form->Animation().GetFrame(i).Bitmap);

    QTimer::singleShot(0, [] {
        auto* props = dynamic_cast<TImagePropDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(props, nullptr);
        EXPECT_EQ(props->GetScope(), 0);
        props->edWidth->setText("8");
        props->edHeight->setText("6");
        props->accept();
    });
    // Every frame is cropped, and frame 1 stays current and shown.
    form->ImageProperties(0);
    EXPECT_FALSE(form->Floating());
    EXPECT_EQ(form->CurrentFrame(), 1);
    std::vector<Bitmap> shown;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Bitmap& frame = form->Animation().GetFrame(i).Bitmap;
        EXPECT_EQ(frame, SignPicture(8, 6, {{i + 1, i + 1, colors[i]}}));
        shown.push_back(frame);
    }
    EXPECT_EQ(form->Image(), shown[1]);
    EXPECT_EQ(main.Panes.ImageSizeStatus, "8 x 6");
    EXPECT_TRUE(form->Modified());
    // Each frame comes back with its own step, and goes again; the shown frame stays.
    for (int i = 0; i < 3; ++i) {
        form->Undo();
        EXPECT_EQ(form->CurrentFrame(), 1);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form->Animation().GetFrame(i).Bitmap, before[i]) << i;
    for (int i = 0; i < 3; ++i) {
        form->Redo();
        EXPECT_EQ(form->CurrentFrame(), 1);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form->Animation().GetFrame(i).Bitmap, shown[i]) << i;

    const std::string path = settings / "resized.gif";
    form->SetFileName(path);
    EXPECT_EQ(platform::SendMessage(form->Handle(), WM_DOC_SAVE), 1);
    // The saved GIF has an 8 × 6 screen. Each frame's image block starts at its dot, whose colour
    // is the block's first pixel, and each frame reads back as shown and reloads unchanged.
    GiflibView gif(path);
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.gif->SWidth, 8);
    EXPECT_EQ(gif.gif->SHeight, 6);
    ASSERT_EQ(gif.gif->ImageCount, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GifImageDesc& d = gif.gif->SavedImages[i].ImageDesc;
        EXPECT_EQ(d.Left, i + 1);
        EXPECT_EQ(d.Top, i + 1);
        EXPECT_EQ(gif.Pixel(i, 0, 0), colors[i]);
        EXPECT_EQ(PictureFixtures::MaxDifference(shown[i], pil::Pixels(path, i)), 0);
    }
    LoadFile(path);
    ASSERT_EQ(form->Animation().Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form->Animation().GetFrame(i).Bitmap, shown[i]) << i;
}

TEST_F(TImageFormTest, KeysMoveThePointerZoomAndReachTheMenu) {
    Tool(dtPencil);
    // Arrow keys move the pointer by one image pixel and draw as the mouse would.
    Press(2, 2);
    Key(Qt::Key_Right);
    Key(Qt::Key_Down);
    Release(3, 3);
    EXPECT_EQ(Pixel(2, 2), kRed);
    EXPECT_EQ(Pixel(3, 2), kRed);
    EXPECT_EQ(Pixel(3, 3), kRed);
    EXPECT_EQ(main.Panes.DrawStatus, "3, 3");

    // Ctrl+minus steps out one level, and the level stops at 3. Ctrl+equals steps in, and Zoom
    // Previous returns to the level before.
    Key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(form->ZoomLevel(), 5);
    for (int i = 0; i < 4; ++i) Key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(form->ZoomLevel(), 3);
    Key(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(form->ZoomLevel(), 4);
    form->miZoomPrevious->trigger();
    EXPECT_EQ(form->ZoomLevel(), 3);

    // The menu's short cuts reach the window that has the focus.
    QApplication::setActiveWindow(form.get());
    form->pbImage->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Pixel(2, 2), kBlack);
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Pixel(2, 2), kRed);
    // Ctrl+A selects the whole picture and switches the tool. Delete floats the background over
    // it, and Return commits.
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->Selection(), (platform::Rect{0, 0, 16, 12}));
    EXPECT_EQ(main.Panes.Tool, dtSelect);
    Key(Qt::Key_Delete);  // Clear: the background colour floats over the picture
    Key(Qt::Key_Return);
    EXPECT_EQ(Pixel(2, 2), kBlack);
}

// On activation the form reads its custom colours from the registry. A SelectedColor past the list
// falls back to index 0.
TEST_F(TImageFormTest, ActivationCarriesTheColoursThroughTheRegistry) {
    {
        platform::Registry registry;
        registry.OpenKey(std::string(RegistryRoot) + "\\Image", true);
        registry.WriteInteger("CustomForeColor", 0x123456);
        registry.WriteInteger("CustomBackColor", 0x654321);
        registry.WriteInteger("SelectedColor", 99);  // no such colour: the first entry
    }
    main.Panes.ColorListIndex = 5;
    form->SetAnimation(true);
    form->FormActivate();
    EXPECT_EQ(main.CallCount("ChildActivated"), 1);
    EXPECT_GE(main.CallCount("UpdateAnimFrameHeight"), 1);
    EXPECT_TRUE(main.Panes.AnimPanelVisible);
    EXPECT_EQ(main.Panes.RGBForeColor, 0x123456u);
    EXPECT_EQ(main.Panes.RGBBackColor, 0x654321u);
    EXPECT_EQ(main.Panes.ColorListIndex, 0);
    // Deactivation writes the pane's current foreground colour back as CustomForeColor.
    main.Panes.RGBForeColor = kGreen;
    form->FormDeactivate();
    platform::Registry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string(RegistryRoot) + "\\Image"));
    EXPECT_EQ(registry.ReadInteger("CustomForeColor"), static_cast<int32_t>(kGreen));
}

// Changing to colour type 1 converts every frame to 8 bits per pixel and keeps only what that type
// shows. Here 0x20C0F0 loses its blue byte and shows as yellow.
TEST_F(TImageFormTest, ColourTypeChangeKeepsOnlyWhatTheSignShows) {
    Load(SignPicture(16, 12, {{1, 1, 0x20C0F0}}));
    form->SetAnimation(true);
    form->PerformAnimCommand(acNewFrame);
    const ColorTypeScope bicolour(1);
    platform::SendMessage(form->Handle(), WM_DOC_COLORTYPECHANGED);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(form->Animation().GetFrame(i).Bitmap.BitsPerPixel(), 8);
    EXPECT_EQ(form->Animation().GetFrame(0).Bitmap.GetPixel(1, 1), kYellow);  // blue is gone
}

// The text tool's selection is half-open, {2, 2, 6, 5}. The frame lies 3 pixels (its drag-point
// size) outside the selection's box: 6 + 2 × 8 - 3 = 19 on the left.
TEST_F(TImageFormTest, TextToolPlacesAFrameThatMovesByWholePixels) {
    Tool(dtText);
    Drag(2, 2, 5, 4);
    EXPECT_EQ(form->Selection(), (platform::Rect{2, 2, 6, 5}));
    auto* frame = form->pbImage->findChild<TResizeFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->DragPointSize(), 3);
    EXPECT_EQ(frame->FrameColor(), 0xFFFF00u);
    const platform::Rect b = frame->Bounds();
    EXPECT_EQ(b, (platform::Rect{6 + 16 - 3, 6 + 16 - 3, 6 + 48 + 3, 6 + 40 + 3}));
    // Dragged 13 screen pixels right and far up: two image pixels right, stopped at the top.
    const QPoint inside(b.Width() / 2, b.Height() / 2);
    QTest::mousePress(frame, Qt::LeftButton, {}, inside);
    QTest::mouseMove(frame, inside + QPoint(13, -200));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, inside + QPoint(13, -200));
    EXPECT_EQ(form->Selection(), (platform::Rect{4, 0, 8, 3}));
    // Changing tool removes the frame by deferred deletion, so the posted delete is delivered
    // before looking for it. No text was typed, so the picture is still black.
    Tool(dtPencil);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->pbImage->findChild<TResizeFrame*>(), nullptr);
    EXPECT_TRUE(IsBitmapBlack(form->Image()));
}


// The same gestures must hit the same image pixels at every zoom from 3 to 6. Five actions follow
// the initial record, so the journal reaches position 6 and five undos clear the picture.
TEST_F(TImageFormTest, ToolsHitTheSamePixelsAtEveryZoom) {
    for (int level = 3; level <= 6; ++level) {
        SCOPED_TRACE(level);
        form = nullptr;
        main.Panes = TMainPanes{};
        Open();
        main.Panes.RGBBackColor = kGreen;
        form->SetZoomLevel(level);
        Tool(dtPencil);
        Drag(3, 2, 3, 2);
        EXPECT_EQ(Pixel(3, 2), kRed);
        Tool(dtLine);
        Drag(1, 5, 8, 9);
        Key(Qt::Key_Return);
        EXPECT_EQ(Pixel(1, 5), kRed);
        EXPECT_EQ(Pixel(8, 9), kRed);
        EXPECT_EQ(Pixel(9, 9), kBlack);
        // Outline in the pen, inside in the secondary colour, one pixel past the pointer.
        Tool(dtRectangle);
        main.Panes.ShapeStyle = 1;
        Drag(10, 1, 14, 4);
        Key(Qt::Key_Return);
        EXPECT_EQ(Pixel(10, 1), kRed);
        EXPECT_EQ(Pixel(14, 4), kRed);
        EXPECT_EQ(Pixel(12, 2), kGreen);
        EXPECT_EQ(Pixel(15, 4), kBlack);
        EXPECT_EQ(Pixel(14, 5), kBlack);
        // A selection drawn up and left, then moved down six rows.
        Tool(dtSelect);
        Drag(14, 4, 10, 1);
        EXPECT_EQ(form->Selection(), (platform::Rect{10, 1, 15, 5}));
        Drag(12, 2, 12, 8);
        Key(Qt::Key_Return);
        EXPECT_EQ(Pixel(10, 7), kRed);
        EXPECT_EQ(Pixel(12, 8), kGreen);
        EXPECT_EQ(Pixel(10, 1), kGreen);
        // An eraser of size 1 clears the six pixels from 0 to 5.
        Tool(dtErase);
        main.Panes.EraserSize = 1;
        Drag(3, 3, 3, 3);
        EXPECT_EQ(Pixel(0, 0), kGreen);
        EXPECT_EQ(Pixel(5, 5), kGreen);
        EXPECT_EQ(Pixel(6, 5), kBlack);
        EXPECT_EQ(form->Journal().Position(), 6);
        for (int i = 0; i < 5; ++i) form->Undo();
        EXPECT_TRUE(IsBitmapBlack(form->Image()));
    }
}

// Whatever the panes hold (a colour kept from another colour type), the picture and the
// saved file take only what the sign shows of it.
TEST_F(TImageFormTest, DrawingKeepsToTheSignsColours) {
    const COLORREF fore = 0x40A0E0;
    const COLORREF back = 0x806020;
    for (int type : {0, 1, 2, 3, 4, 5, 7}) {
        SCOPED_TRACE(type);
        const ColorTypeScope scope(type);
        form = nullptr;
        main.Panes = TMainPanes{};
        Open();
        main.Panes.RGBForeColor = main.Panes.Foreground = fore;
        main.Panes.RGBBackColor = main.Panes.Background = back;
        const COLORREF shownFore = ToSignPixel(fore);
        Tool(dtPencil);
        Drag(1, 1, 1, 1);
        Press(2, 1, Qt::RightButton);
        Release(2, 1, Qt::RightButton);
        EXPECT_EQ(Pixel(1, 1), shownFore);
        EXPECT_EQ(Pixel(2, 1), ToSignPixel(back));
        Tool(dtLine);
        Drag(1, 3, 5, 3);
        Key(Qt::Key_Return);
        EXPECT_EQ(Pixel(3, 3), shownFore);
        Tool(dtFill);
        Drag(8, 8, 8, 8);
        EXPECT_EQ(Pixel(8, 8), shownFore);
        const std::string png = settings / "t.png";
        form->SaveToFile(png);
        const std::vector<uint8_t> rgb = pil::Pixels(png);
        ASSERT_EQ(rgb.size(), 16u * 12 * 3);
        const size_t at = (1 * 16 + 1) * 3;
        EXPECT_EQ(platform::RGB(rgb[at], rgb[at + 1], rgb[at + 2]), shownFore);
        // Inverting a shade gives the shade the sign shows for the complement.
        form->Transform(5);
        form->CommitAll();
        EXPECT_EQ(Pixel(1, 1), ToSignPixel(InvertSignColor(shownFore)));
        EXPECT_EQ(Pixel(1, 1), ToSignPixel(Pixel(1, 1)));
    }
}

}  // namespace
