// The depict mapping table editor: its drawn grid, clicks and drags, Undo and Clear, its
// hidden Import and Export, the worker that steps the card through the points, its look,
// and the ScanningParams button around it.

#include <gtest/gtest.h>

#include <filesystem>

#include "configtool/core/card_lock.h"
#include "configtool/pages/table_editor_openers.h"
#include "configtool/shell/depict_table_dlg.h"
#include "configtool/shell/table_editor_buttons.h"
#include "configtool/shell/tests/table_editor_test_support.h"
#include "platform/core/exception.h"
#include "platform/gdi/bmp_file.h"

using namespace configtool;
using namespace editortest;
using platform::Point;

namespace {

const std::string kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The editor with the test fonts.
class PinnedDepictTable : public CDlgAdvanced_DepictTable {
public:
    using CDlgAdvanced_DepictTable::CDlgAdvanced_DepictTable;

protected:
    std::shared_ptr<platform::Font> CreateLabelFont(int height) override {
        platform::LogFont lf;
        lf.faceName = "DejaVu Sans";
        lf.height = height;
        lf.weight = platform::kFontWeightBold;
        return std::make_shared<platform::Font>(lf, kBoldFont);
    }
    std::shared_ptr<platform::Font> CreateHeaderFont() override {
        platform::LogFont lf;
        lf.faceName = "DejaVu Sans Mono";
        lf.height = platform::PointsToHeight(10);
        return std::make_shared<platform::Font>(lf, kDejaVuMono);
    }
};

class CDlgAdvanced_DepictTableTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // A unit of 64 x 32 pixels scanned 1/4: 16 columns, 8 rows, 128 points.
        SetUnit(63, 31, 3);
        host_->m_nCommMode = 1;
    }
    void SetUnit(int width, int height, int scanType) {
        host_->m_Config.param.DisplayUnitWidth = static_cast<uint8_t>(width);
        host_->m_Config.param.DisplayUnitHeight = static_cast<uint8_t>(height);
        host_->m_Config.param.ScanType = static_cast<uint8_t>(scanType);
    }
    // wide: room for the whole grid of 16 x 8 cells; otherwise the first size, which scrolls.
    std::unique_ptr<CDlgAdvanced_DepictTable> Open(bool wide = true) {
        auto editor = std::make_unique<PinnedDepictTable>(*host_);
        if (wide) editor->resize(900, 420);
        editor->OnInitDialog();
        return editor;
    }
    void Mouse(CDlgAdvanced_DepictTable& editor, platform::UINT message, Point p, bool down) {
        platform::SendMessage(editor.Canvas()->Handle(), message, down ? platform::MK_LBUTTON : 0,
                              platform::MAKELPARAM(p.x, p.y));
    }
    void Click(CDlgAdvanced_DepictTable& editor, int column, int row) {
        const Point p = editor.CellCentre(column, row);
        Mouse(editor, platform::WM_LBUTTONDOWN, p, true);
        Mouse(editor, platform::WM_LBUTTONUP, p, false);
    }
    // Points 0..count-1 on the cells in row order.
    void GiveMainDialogPoints(int count, int columns) {
        host_->m_nDepictCount = static_cast<uint8_t>(count);
        for (int i = 0; i < count; ++i) {
            host_->m_DepictColumnTable[i] = static_cast<uint8_t>(i % columns);
            host_->m_DepictRowTable[i] = static_cast<uint8_t>(i / columns);
        }
    }
    size_t Boxes() const { return script_.MessageBoxes().size(); }
};

TEST_F(CDlgAdvanced_DepictTableTest, APressAndADragAddFivePointsThatOneUndoRemoves) {
    pagestest::AttachRecordingControl(*host_);
    auto editor = Open();
    EXPECT_EQ(editor->Columns(), 16);
    EXPECT_EQ(editor->Rows(), 8);
    EXPECT_EQ(editor->windowTitle(), "Depict mapping table");
    Click(*editor, 3, 2);  // a first point: the snapshot an Undo returns to
    ASSERT_EQ(editor->Count(), 1);

    Mouse(*editor, platform::WM_LBUTTONDOWN, editor->CellCentre(0, 0), true);
    for (int column = 0; column <= 4; ++column) {
        const Point centre = editor->CellCentre(column, 0);
        Mouse(*editor, platform::WM_MOUSEMOVE, {centre.x - 10, centre.y}, true);
        Mouse(*editor, platform::WM_MOUSEMOVE, centre, true);
    }
    Mouse(*editor, platform::WM_MOUSEMOVE, editor->CellCentre(3, 2), true);  // an old point: nothing
    Mouse(*editor, platform::WM_LBUTTONUP, editor->CellCentre(3, 2), false);
    ASSERT_EQ(editor->Count(), 6);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(editor->m_ColumnTable[i], i - 1);
        EXPECT_EQ(editor->m_RowTable[i], 0);
    }
    EXPECT_EQ(editor->UndoDepth(), 2u) << "one snapshot per press";

    editor->OnUndo();
    EXPECT_EQ(editor->Count(), 1);
    EXPECT_EQ(editor->m_ColumnTable[0], 3);
    EXPECT_EQ(editor->m_RowTable[0], 2);
    // The first point of an editor opened empty cannot be undone; Clear removes it.
    editor->OnUndo();
    EXPECT_EQ(editor->Count(), 1);
    editor->OnClear();
    EXPECT_EQ(editor->Count(), 0);
    EXPECT_EQ(editor->m_ColumnTable[0], 0xFF);
    EXPECT_EQ(editor->m_RowTable[511], 0xFF);
    // Cancel leaves the main dialog's table; OK takes the editor's.
    Click(*editor, 7, 7);
    editor->OnCancel();
    EXPECT_EQ(host_->m_nDepictCount, 0);
    EXPECT_FALSE(editor->WorkerRunning());
    auto again = Open();
    Click(*again, 7, 7);
    again->OnOK();
    EXPECT_EQ(host_->m_nDepictCount, 1);
    EXPECT_EQ(host_->m_DepictColumnTable[0], 7);
    EXPECT_EQ(host_->m_DepictRowTable[0], 7);
}

TEST_F(CDlgAdvanced_DepictTableTest, ClickingAPointAgainAddsNothingAndUndoKeepsTwentyOneSnapshots) {
    pagestest::AttachRecordingControl(*host_);
    auto editor = Open();
    Click(*editor, 1, 1);
    Click(*editor, 1, 1);
    EXPECT_EQ(editor->Count(), 1);
    EXPECT_EQ(editor->UndoDepth(), 1u);
    for (int i = 0; i < 25; ++i) Click(*editor, i % 16, 3 + i / 16);
    EXPECT_EQ(editor->Count(), 26);
    EXPECT_EQ(editor->UndoDepth(), 21u);
    // Undo goes back at most 20 times: to the oldest snapshot kept.
    for (int i = 0; i < 25; ++i) editor->OnUndo();
    EXPECT_EQ(editor->Count(), 6);
}

TEST_F(CDlgAdvanced_DepictTableTest, TheFinishedMessageComesOnTheButtonUpOfTheLastPoint) {
    pagestest::AttachRecordingControl(*host_);
    GiveMainDialogPoints(126, 16);
    auto editor = Open();
    EXPECT_EQ(editor->UndoDepth(), 1u) << "opened with points: a snapshot of them";
    Click(*editor, 14, 7);
    EXPECT_EQ(Boxes(), 0u);
    Mouse(*editor, platform::WM_LBUTTONDOWN, editor->CellCentre(15, 7), true);
    EXPECT_EQ(editor->Count(), 128);
    EXPECT_EQ(Boxes(), 0u);
    Mouse(*editor, platform::WM_LBUTTONUP, editor->CellCentre(15, 7), false);
    ASSERT_EQ(Boxes(), 1u);
    EXPECT_EQ(script_.MessageBoxes()[0].text, "Depict mapping talbe finished!");
}

TEST_F(CDlgAdvanced_DepictTableTest, ExportsNeedEveryPointAndHoldColumnRowPairs) {
    pagestest::AttachRecordingControl(*host_);
    GiveMainDialogPoints(127, 16);
    auto editor = Open();
    AnswerFile(File("early.dmt"));
    editor->OnExport();
    ASSERT_EQ(Boxes(), 1u);
    EXPECT_EQ(script_.MessageBoxes()[0].text, "Please depict all mapping data before exporting!");
    EXPECT_TRUE(script_.FileDialogs().empty());
    EXPECT_FALSE(std::filesystem::exists(File("early.dmt")));

    Click(*editor, 15, 7);
    script_.AnswerMessageBox(platform::IDOK);  // "finished"
    editor->OnExport();  // the answer queued above is the save dialog's
    EXPECT_EQ(script_.FileDialogs().back().defaultExtension, "dmt");
    EXPECT_EQ(script_.FileDialogs().back().filter, "Dmt Files (*.dmt)|*.dmt||");
    const std::string text = ReadText(File("early.dmt"));
    EXPECT_EQ(text.substr(0, 8), "0,0,1,0,");
    EXPECT_EQ(text.substr(text.size() - 5), ",15,7");
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 255);
    EXPECT_EQ(host_->m_nDepictCount, 128) << "the export hands the points to the main dialog";

    // A place that cannot be written is told, naming the file.
    const size_t boxes = Boxes();
    AnswerFile(File("no/such/folder/late.dmt"));
    editor->OnExport();
    ASSERT_EQ(Boxes(), boxes + 1);
    EXPECT_NE(script_.MessageBoxes().back().text.find("late.dmt"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(File("no")));
}

TEST_F(CDlgAdvanced_DepictTableTest, ImportsTakeAtMostTheUnitsCellsAndReachTheMainDialogAtOnce) {
    pagestest::AttachRecordingControl(*host_);
    SetUnit(7, 3, 1);  // 2 x 2 cells
    auto editor = Open();
    // More values than the unit's cells take, or a column without its row: nothing is taken.
    for (const auto& [text, message] :
         {std::pair{"1,1,0,1,1,0,0,0,5,5,6", "The file was not imported: it holds 11 values; the table has 8."},
          std::pair{"1,1,0,1,1,0,0,0,1", "The file was not imported: it holds 9 values; the table has 8."},
          std::pair{"1,1,0,1,1", "The file holds an odd number of values, a column without its row; nothing was "
                                 "imported."}}) {
        SCOPED_TRACE(text);
        WriteText(File("in.dmt"), text);
        AnswerFile(File("in.dmt"));
        const size_t boxes = Boxes();
        editor->OnImport();
        ASSERT_EQ(Boxes(), boxes + 1);
        EXPECT_EQ(LastMessage(), message);
        EXPECT_EQ(editor->Count(), 0);
        EXPECT_EQ(host_->m_nDepictCount, 0);
        EXPECT_EQ(host_->m_DepictColumnTable[0], 0xFF);
    }
    WriteText(File("in.dmt"), "1,1,0,1,1,0,0,0");
    AnswerFile(File("in.dmt"));
    editor->OnImport();
    EXPECT_EQ(editor->Count(), 4);
    EXPECT_EQ(host_->m_nDepictCount, 4);
    EXPECT_EQ(host_->m_DepictColumnTable[3], 0);
    EXPECT_EQ(host_->m_DepictColumnTable[4], 0xFF) << "nothing beyond the unit's cells";
    EXPECT_EQ(editor->UndoDepth(), 1u);
    editor->OnCancel();
    EXPECT_EQ(host_->m_nDepictCount, 4) << "Cancel keeps the import";

    // A file that cannot be read changes nothing, and says why.
    auto again = Open();
    AnswerFile(File("missing.dmt"));
    script_.AnswerMessageBox(platform::IDOK);
    again->OnImport();
    EXPECT_EQ(again->Count(), 4);
    EXPECT_EQ(LastMessage(), "Cannot open file \"" + File("missing.dmt") + "\". No such file or directory");
}

TEST_F(CDlgAdvanced_DepictTableTest, AnImportWhosePointsDoNotFitTheUnitIsRefusedWhole) {
    pagestest::AttachRecordingControl(*host_);
    SetUnit(7, 3, 1);  // 2 x 2 cells
    GiveMainDialogPoints(4, 2);
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"0,0,1,0,2,0,0,1", "column 2 of a unit of two columns (the file of a wider unit)"},
        {"0,0,1,0,0,2,1,1", "row 2 of a unit of two rows"},
        {"0,0,1,0,1,0,1,1", "the same cell twice"},
    };
    for (const Case& c : cases) {
        auto editor = Open();
        const size_t boxes = Boxes();
        WriteText(File("bad.dmt"), c.text);
        AnswerFile(File("bad.dmt"));
        editor->OnImport();
        ASSERT_EQ(Boxes(), boxes + 1) << c.why;
        EXPECT_EQ(LastMessage(),
                  "The file holds a point outside this display unit or a point twice; nothing was imported.");
        EXPECT_EQ(host_->m_nDepictCount, 4) << c.why;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(host_->m_DepictColumnTable[i], i % 2) << c.why;
            EXPECT_EQ(host_->m_DepictRowTable[i], i / 2) << c.why;
        }
        EXPECT_EQ(editor->Count(), 4) << c.why;
    }
    // A token that is no column or row is named: a word, or a column that would wrap onto
    // cell 1 in a byte.
    for (const auto& [text, message] : {std::pair{"0,0,x,0,1,1,0,1", "value 3 (\"x\")"},
                                        std::pair{"0,0,1,0,257,1,1,1", "value 5 (\"257\")"}}) {
        SCOPED_TRACE(text);
        auto editor = Open();
        WriteText(File("word.dmt"), text);
        AnswerFile(File("word.dmt"));
        editor->OnImport();
        EXPECT_EQ(LastMessage(),
                  std::string("The file was not imported: ") + message + " is not a decimal number from 0 to 255.");
        EXPECT_EQ(host_->m_nDepictCount, 4);
        EXPECT_EQ(host_->m_DepictColumnTable[1], 1);
        EXPECT_EQ(editor->Count(), 4);
    }
    // A good file in another order, with its line end, is taken.
    auto editor = Open();
    WriteText(File("good.dmt"), "1,1,0,1,1,0,0,0\r\n");
    AnswerFile(File("good.dmt"));
    editor->OnImport();
    EXPECT_EQ(host_->m_nDepictCount, 4);
    EXPECT_EQ(host_->m_DepictColumnTable[0], 1);
    EXPECT_EQ(host_->m_DepictRowTable[3], 0);
}

TEST_F(CDlgAdvanced_DepictTableTest, ScrollingMovesByPixelsAndTheFarEdgeAddsNoPoint) {
    pagestest::AttachRecordingControl(*host_);
    auto editor = Open(false);
    // 16 cells of 50 pixels do not fit 640 pixels: the horizontal bar shows.
    QWidget* hBar = platform::FindControl(editor.get(), CDlgAdvanced_DepictTable::IDC_HSCROLL);
    QWidget* vBar = platform::FindControl(editor.get(), CDlgAdvanced_DepictTable::IDC_VSCROLL);
    EXPECT_FALSE(hBar->isHidden());
    EXPECT_TRUE(vBar->isHidden());
    editor->OnHScroll(platform::SB_LINERIGHT, 0);
    EXPECT_EQ(editor->HorizontalOffset(), 1);
    editor->OnHScroll(platform::SB_PAGERIGHT, 0);
    EXPECT_EQ(editor->HorizontalOffset(), 5);
    editor->OnHScroll(platform::SB_PAGELEFT, 0);
    editor->OnHScroll(platform::SB_PAGELEFT, 0);
    EXPECT_EQ(editor->HorizontalOffset(), 0);
    editor->OnHScroll(platform::SB_THUMBTRACK, 100000);
    const int limit = editor->HorizontalOffset();
    // Range = cells + 16, page = the visible width from the grid's left edge.
    EXPECT_EQ(limit, 16 * 50 + 16 - (editor->Canvas()->width() - 36 - 20));

    const int right = editor->Canvas()->width() - 36;
    const int y = editor->CellCentre(0, 0).y;
    EXPECT_EQ(editor->CellAt({right - 1, y}), std::optional(std::pair{15, 0}));
    EXPECT_EQ(editor->CellAt({right, y}), std::nullopt);
    Mouse(*editor, platform::WM_LBUTTONDOWN, {right, y}, true);
    Mouse(*editor, platform::WM_LBUTTONUP, {right, y}, false);
    EXPECT_EQ(editor->Count(), 0);
    // The headers and margins take no points either.
    EXPECT_EQ(editor->CellAt({30, y}), std::nullopt);
    EXPECT_EQ(editor->CellAt({editor->CellCentre(5, 0).x, 65}), std::nullopt);
}

// Over TCP each set-up step holds the card's lock for its exchange: while another program
// holds the card no step reaches it, and the step goes once the card is free.
TEST_F(CDlgAdvanced_DepictTableTest, ASetupStepWaitsWhileAnotherProgramHoldsTheCard) {
    ConnectTcp();
    auto other = std::make_unique<CardLock>(host_->m_wndCardControl.LanHost(), host_->m_wndCardControl.LanPort());
    ASSERT_TRUE(other->Held());
    auto editor = Open();
    const auto wizardFrames = [&] {
        size_t n = 0;
        for (const auto& frame : card_.Frames()) n += frame[6] == '[';
        return n;
    };
    ASSERT_TRUE(editor->WorkerRunning());
    shelltest::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(wizardFrames(), 0u) << "a step went to the card another program held";
    other.reset();
    ASSERT_TRUE(shelltest::PumpUntil([&] { return wizardFrames() == 1; }));
    editor->OnCancel();
}

TEST_F(CDlgAdvanced_DepictTableTest, EachNewIndexReachesTheCardAsASetupStep) {
    ConnectTcp();
    auto editor = Open();
    const auto wizardFrames = [&] {
        std::vector<std::vector<uint8_t>> data;
        for (const auto& frame : card_.Frames())
            if (frame[6] == '[') data.emplace_back(frame.begin() + 7, frame.end() - 1);
        return data;
    };
    ASSERT_TRUE(shelltest::PumpUntil([&] { return wizardFrames().size() == 1; }));
    EXPECT_EQ(wizardFrames()[0], (std::vector<uint8_t>{4, 0, 0}));
    EXPECT_EQ(host_->m_bBusy, 1);
    Click(*editor, 0, 0);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return wizardFrames().size() == 2; }));
    Click(*editor, 1, 0);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return wizardFrames().size() == 3; }));
    EXPECT_EQ(wizardFrames()[1], (std::vector<uint8_t>{4, 1, 0}));
    EXPECT_EQ(wizardFrames()[2], (std::vector<uint8_t>{4, 2, 0}));
    // Closed while the worker waits for the next click: no further step.
    editor->OnCancel();
    EXPECT_FALSE(editor->WorkerRunning());
    shelltest::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(wizardFrames().size(), 3u);
    EXPECT_EQ(host_->WizardSteps(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(host_->m_bBusy, 0);
}

TEST_F(CDlgAdvanced_DepictTableTest, InSerialModeTheWorkerOpensThePortForAsLongAsPointsAreMissing) {
    pagestest::AttachRecordingControl(*host_);
    host_->m_nCommMode = 0;
    SetUnit(7, 1, 0);  // 2 x 2 cells
    auto editor = Open();
    using R = EditorHost::Request;
    const R start{WM_REQ_START_COM, 0}, stop{WM_REQ_STOP_COM, 0};
    const auto step = [](int m) { return R{WM_REQ_SETUP_WIZARD, static_cast<platform::WPARAM>(m)}; };
    // Each click moves the card on to the next point; the last one closes the port.
    const std::pair<int, int> cells[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < std::size(cells); ++i) {
        ASSERT_TRUE(shelltest::PumpUntil([&] { return host_->Requests().size() == i + 2; })) << i;
        if (i + 1 == std::size(cells)) script_.AnswerMessageBox(platform::IDOK);  // "finished"
        Click(*editor, cells[i].first, cells[i].second);
    }
    ASSERT_TRUE(shelltest::PumpUntil([&] { return host_->Requests().size() == 6 && host_->m_bBusy == 0; }));
    EXPECT_EQ(host_->Requests(), (std::vector<R>{start, step(0), step(1), step(2), step(3), stop}));
    shelltest::PumpUntil([] { return false; }, 150);
    EXPECT_EQ(host_->Requests().size(), 6u) << "a finished table opens nothing";
    // Clear starts again from point 0.
    editor->OnClear();
    ASSERT_TRUE(shelltest::PumpUntil([&] { return host_->Requests().size() == 8; }));
    EXPECT_EQ(host_->Requests()[6], start);
    EXPECT_EQ(host_->Requests()[7], step(0));
    editor->OnCancel();
    EXPECT_EQ(host_->Requests().back(), stop);
}

// A request of the worker that fails (its handler throws, here the set-up step of point 1) is
// shown in the program's box, and the worker holds nothing after it: m_bBusy is clear and in
// serial mode the port closed. The next click asks the card again; the editor still works.
TEST_F(CDlgAdvanced_DepictTableTest, AFailedStepIsShownAndLeavesNothingHeld) {
    pagestest::AttachRecordingControl(*host_);
    host_->m_nCommMode = 0;
    SetUnit(7, 1, 0);  // 2 x 2 cells
    bool thrown = false;
    host_->onRequest = [&](platform::UINT message, platform::WPARAM m) {
        if (message != WM_REQ_SETUP_WIZARD || m != 1 || thrown) return;
        thrown = true;
        throw platform::Exception("The card control failed.");
    };
    using R = EditorHost::Request;
    const R start{WM_REQ_START_COM, 0}, stop{WM_REQ_STOP_COM, 0};
    const auto step = [](int m) { return R{WM_REQ_SETUP_WIZARD, static_cast<platform::WPARAM>(m)}; };
    auto editor = Open();
    ASSERT_TRUE(shelltest::PumpUntil([&] { return host_->Requests().size() == 2; }));
    script_.AnswerMessageBox(platform::IDOK);
    Click(*editor, 0, 0);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return !script_.MessageBoxes().empty() && host_->m_bBusy == 0; }));
    EXPECT_EQ(LastMessage(), "The card control failed.");
    EXPECT_EQ(host_->Requests(), (std::vector<R>{start, step(0), step(1), stop}));
    // Nothing more until the user moves on.
    shelltest::PumpUntil([] { return false; }, 150);
    EXPECT_EQ(host_->Requests().size(), 4u);

    Click(*editor, 1, 0);
    ASSERT_TRUE(shelltest::PumpUntil([&] { return host_->Requests().size() == 6; }));
    EXPECT_EQ(host_->Requests()[4], start);
    EXPECT_EQ(host_->Requests()[5], step(2));
    EXPECT_EQ(host_->m_bBusy, 1);
    editor->OnCancel();
    EXPECT_EQ(host_->Requests().back(), stop);
    EXPECT_EQ(host_->m_bBusy, 0);
    EXPECT_EQ(script_.MessageBoxes().size(), 1u);
}

TEST_F(CDlgAdvanced_DepictTableTest, TheDrawingMatchesTheStoredPicture) {
    pagestest::AttachRecordingControl(*host_);
    auto editor = Open(false);
    for (const auto& [column, row] : {std::pair{0, 0}, {1, 0}, {2, 1}, {2, 2}, {10, 3}}) Click(*editor, column, row);
    Mouse(*editor, platform::WM_MOUSEMOVE, editor->CellCentre(5, 5), false);  // the hovered cell
    editor->OnHScroll(platform::SB_THUMBPOSITION, 30);
    const platform::Bitmap picture = editor->PaintToBitmap().ConvertTo(24);
    shelltest::SaveShot(editor.get(), "depict_table");
    const std::string golden = std::string(LEDSUITE_TEST_DATA) + "/depict_table.bmp";
    if (std::getenv("LEDSUITE_UPDATE_GOLDEN")) platform::BmpFile::Save(golden, picture);
    EXPECT_EQ(platform::BmpFile::Load(golden).ConvertTo(24), picture);
}

}  // namespace
