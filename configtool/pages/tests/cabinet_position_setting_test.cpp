// The cabinet position dialog: the board numberings, the ports and their record fields, the
// grid's cells and their edits, and Apply and OK with their refusals.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <cstdlib>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "configtool/controls/grid_ctrl.h"
#include "configtool/pages/cabinet_position_setting.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/tests/pages_test_support.h"
#include "platform/core/text.h"
#include "platform/ui/bitmap_image.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace pagestest;

namespace {

using Dialog = CDlgAdvanced_CabinetPositionSetting;

// The numbering as a walk: the first board in its corner, then along its first line and
// back along the next, line after line.
std::vector<std::vector<int>> Walk(int d, int rows, int columns) {
    // Index 0 of each dimension is left unused so that k[r][c] lines up with the grid, whose row 0
    // and column 0 are headers; cells unreached by the walk stay 0.
    std::vector<std::vector<int>> k(static_cast<size_t>(rows + 1), std::vector<int>(static_cast<size_t>(columns + 1)));
    // Directions 0 to 3 walk column by column and 4 to 7 row by row. The even directions start at
    // the bottom, and 0, 1, 4 and 5 start at the right.
    const bool byColumns = d < 4;
    const bool startRight = d == 0 || d == 1 || d == 4 || d == 5;
    const bool startBottom = d == 0 || d == 2 || d == 4 || d == 6;
    const int lines = byColumns ? columns : rows;
    const int length = byColumns ? rows : columns;
    int next = 0;
    for (int line = 0; line < lines; ++line) {
        const bool reversed = line % 2 == 1;
        for (int step = 0; step < length; ++step) {
            // Odd lines run backwards, which makes the serpentine. With 3 rows, the second column
            // visits along 2, 1, 0.
            const int along = reversed ? length - 1 - step : step;
            int r = 0;
            int c = 0;
            if (byColumns) {
                c = startRight ? columns - line : line + 1;
                r = startBottom ? rows - along : along + 1;
            } else {
                r = startBottom ? rows - line : line + 1;
                c = startRight ? columns - along : along + 1;
            }
            // Numbers are handed out in walk order from 0, so a rows x columns layout gets 0 to
            // rows*columns-1 exactly once each.
            k[static_cast<size_t>(r)][static_cast<size_t>(c)] = next++;
        }
    }
    return k;
}

// The fixture's record has a 1024 x 512 sign and 3 x 4 boards. LanA's own row and column fields
// match that total, so the dialog opens with a valid 12-board layout unless a test changes the
// record before Open.
class CDlgAdvanced_CabinetPositionSettingTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        auto& p = state_->m_Config.param;
        p.SignWidth = 1024;
        p.SignHeight = 512;
        p.ScanningBoardTotalRow = 3;
        p.ScanningBoardTotalColumn = 4;
        state_->m_Config.pro.ScanningBoardRow_LanPort[0] = 3;
        state_->m_Config.pro.ScanningBoardColumn_LanPort[0] = 4;
    }
    std::unique_ptr<Dialog> Open() {
        // The callback records each board total the dialog reports. Tests read totals_ to see
        // whether Apply or OK got as far as reporting one; a refused Apply leaves it empty.
        auto dialog = std::make_unique<Dialog>(*state_, [this](int total) { totals_.push_back(total); });
        dialog->show();
        return dialog;
    }
    static std::string Cell(const Dialog& dialog, int r, int c) {
        return platform::Utf16ToUtf8(dialog.Grid()->GetItemText(r, c));
    }
    static int Order(const Dialog& dialog, int r, int c) {
        return Dialog::ParseCellText(dialog.Grid()->GetItemText(r, c)).order;
    }
    static QLineEdit* Edit(const Dialog& dialog, int id) { return ControlAs<QLineEdit>(&dialog, id); }
    // setCurrentIndex alone does not emit QComboBox::activated, which Qt reserves for user
    // choices. It is emitted by hand so that the dialog reacts as if the user had picked the item.
    static void Select(Dialog& dialog, int combo, int index) {
        auto* box = ControlAs<QComboBox>(&dialog, combo);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    static void Click(Dialog& dialog, int id) {
        QTest::mouseClick(ControlAs<QPushButton>(&dialog, id), Qt::LeftButton);
    }
    // A click on the middle of the grid cell (r, c): headers 32 pixels, cells 80.
    static void ClickCell(Dialog& dialog, int r, int c) {
        // Column 0 is the 32-pixel header, hit at x = 16. Column c is hit at its middle: for c = 3
        // that is 32 + 2 * 80 + 40 = 232.
        const int x = c == 0 ? 16 : 32 + (c - 1) * 80 + 40;
        const int y = r == 0 ? 16 : 32 + (r - 1) * 80 + 40;
        QTest::mouseClick(dialog.Grid(), Qt::LeftButton, {}, QPoint(x, y));
    }

    std::vector<int> totals_;
};

// First the static numbering is checked against Walk for all eight directions and five shapes,
// including a single row and a square. Then the dialog's grid is checked on the record's 3 x 4
// layout.
TEST_F(CDlgAdvanced_CabinetPositionSettingTest, EveryDirectionNumbersTheBoardsAsAWalkFromItsCorner) {
    for (int d = 0; d < 8; ++d) {
        for (const auto& [rows, columns] : {std::pair{3, 4}, {4, 3}, {2, 3}, {1, 5}, {3, 3}}) {
            SCOPED_TRACE(std::to_string(d) + ": " + std::to_string(rows) + "x" + std::to_string(columns));
            const auto expected = Walk(d, rows, columns);
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c)
                    EXPECT_EQ(Dialog::CabinetNumber(d, rows, columns, r, c), expected[static_cast<size_t>(r)][static_cast<size_t>(c)])
                        << r << "," << c;
        }
    }
    // In the dialog, on the record's 3 x 4 boards; the manual order comes from the record.
    for (int n = 0; n < 12; ++n) state_->m_Config.pro.ScanningBoardOrderCumstom[n] = static_cast<uint8_t>(11 - n);
    auto dialog = Open();
    // Index 8 of the direction box is the manual order, so this loop runs one step past the eight
    // walks.
    for (int d = 0; d <= 8; ++d) {
        SCOPED_TRACE(d);
        Select(*dialog, 1353, d);
        const auto expected = Walk(d, 3, 4);
        // In the manual order a cell's number is the record entry at its row-major index (r - 1) *
        // 4 + c - 1. Here that entry holds 11 minus the index, so cell (1, 1) shows 11 and cell
        // (3, 4) shows 0.
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c)
                EXPECT_EQ(Order(*dialog, r, c), d == 8 ? 11 - ((r - 1) * 4 + c - 1) : expected[static_cast<size_t>(r)][static_cast<size_t>(c)]);
        // The focus is the first board, or the last cell for the manual order.
        const CCellID focus = dialog->Grid()->GetFocusCell();
        if (d == 8) {
            EXPECT_EQ(focus.row, 3);
            EXPECT_EQ(focus.col, 4);
        } else {
            EXPECT_EQ(Order(*dialog, focus.row, focus.col), 0);
        }
        // Only the manual order lets the order field be typed; the X field stays usable in every
        // direction.
        EXPECT_EQ(ControlAs<QLineEdit>(dialog.get(), 1359)->isEnabled(), d == 8);
        EXPECT_TRUE(ControlAs<QLineEdit>(dialog.get(), 1354)->isEnabled());
    }
}

TEST_F(CDlgAdvanced_CabinetPositionSettingTest, TheTwoExamplesOfTheNumbering) {
    // Direction 7, 3 rows and 4 columns: the top row 0 1 2 3 from the left, the second 7 6 5 4.
    auto dialog = Open();
    Select(*dialog, 1353, 7);
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(Order(*dialog, 1, c), c - 1);
        EXPECT_EQ(Order(*dialog, 2, c), 8 - c);
    }
    // Direction 0, 2 rows and 3 columns: right column 1 over 0, middle 2 over 3, left 5 over 4.
    Edit(*dialog, 1348)->setText("2");
    Edit(*dialog, 1349)->setText("3");
    Select(*dialog, 1353, 0);
    // The grid keeps a header row and a header column, so 2 x 3 boards make a 3 x 4 grid. The
    // headers hold the 1-based column and row numbers, and the corner cell is empty.
    EXPECT_EQ(dialog->Grid()->GetRowCount(), 3);
    EXPECT_EQ(dialog->Grid()->GetColumnCount(), 4);
    const int expected[2][3] = {{5, 2, 1}, {4, 3, 0}};
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(Order(*dialog, r, c), expected[r - 1][c - 1]) << r << "," << c;
    EXPECT_EQ(Cell(*dialog, 0, 2), "2");
    EXPECT_EQ(Cell(*dialog, 1, 0), "1");
    EXPECT_EQ(Cell(*dialog, 0, 0), "");
}

TEST_F(CDlgAdvanced_CabinetPositionSettingTest, CellsShowOrderAndPositionAndTheirEditsRebuildThem) {
    auto& p = state_->m_Config.param;
    p.DisplayPositionMultiple = 1;  // X shown doubled
    p.SignalInputDirection = 7;
    p.CabinetPosX[5] = 300;
    p.CabinetPosY[5] = 40;
    auto dialog = Open();
    // Board 5 is row 2, column 3 in direction 7.
    EXPECT_EQ(Cell(*dialog, 2, 3), "Order:5\r\nPosX:600\r\nPosY:40");
    ClickCell(*dialog, 2, 3);
    EXPECT_EQ(Edit(*dialog, 1359)->text(), "5");
    EXPECT_EQ(Edit(*dialog, 1354)->text(), "600");
    EXPECT_EQ(Edit(*dialog, 1355)->text(), "40");
    // A header holds no board.
    ClickCell(*dialog, 0, 1);
    EXPECT_EQ(Edit(*dialog, 1354)->text(), "600");

    // X within 0..4095 times the multiple, Y within 0..4095.
    Edit(*dialog, 1354)->setText("9000");
    // With the multiple set to 1, the cap is 4095 * 2 = 8190. The edit rewrites the typed 9000 at
    // once rather than waiting for Apply.
    EXPECT_EQ(Edit(*dialog, 1354)->text(), "8190");
    Edit(*dialog, 1355)->setText("5000");
    EXPECT_EQ(Edit(*dialog, 1355)->text(), "4095");
    EXPECT_EQ(Cell(*dialog, 2, 3), "Order:5\r\nPosX:8190\r\nPosY:4095");
    Edit(*dialog, 1354)->setText("");
    // An emptied field is rewritten to 0.
    EXPECT_EQ(Edit(*dialog, 1354)->text(), "0");

    struct Parse {
        const char16_t* text;
        int order, x, y;
    };
    // Values are read from the text after each line's colon, by line position, whatever the label.
    // The order keeps only a byte, so 300 gives 44 (300 - 256). X and Y keep 16 bits, so 70000
    // gives 4464 and -1 gives 65535. A missing line or an empty text gives 0.
    for (const Parse c : {Parse{u"Order:7\r\nPosX:100\r\nPosY:20", 7, 100, 20}, Parse{u"Order:300\r\nPosX:70000", 44, 4464, 0},
                          Parse{u"", 0, 0, 0}, Parse{u"x\r\n:5\r\nPosY:-1", 0, 5, 65535}}) {
        const auto values = Dialog::ParseCellText(c.text);
        EXPECT_EQ(values.order, c.order);
        EXPECT_EQ(values.x, c.x);
        EXPECT_EQ(values.y, c.y);
    }
}

TEST_F(CDlgAdvanced_CabinetPositionSettingTest, XUpToFourTimesTheMultipleIsStoredDividedByIt) {
    auto& p = state_->m_Config.param;
    // The sign is made wide enough that every X tried lies inside it; the position check on Apply
    // refuses an X at or beyond the sign width.
    p.SignWidth = 8192;
    for (const auto& [multiple, typed, shown, stored] :
         {std::tuple{0, "5000", 4095, 4095}, {1, "8190", 8190, 4095}, {1, "3001", 3001, 1500}}) {
        SCOPED_TRACE(typed);
        p.DisplayPositionMultiple = static_cast<uint8_t>(multiple);
        p.SignalInputDirection = 3;  // board 0 top left
        auto dialog = Open();
        ClickCell(*dialog, 1, 1);
        Edit(*dialog, 1354)->setText(typed);
        EXPECT_EQ(Edit(*dialog, 1354)->text().toInt(), shown);
        Click(*dialog, Dialog::kApply);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(p.CabinetPosX[0], stored);
    }
}

TEST_F(CDlgAdvanced_CabinetPositionSettingTest, ARecordOfMoreThan256BoardsOpensWithNone) {
    auto& p = state_->m_Config.param;
    // 20 x 13 = 260 boards is more than the tables hold, so the layout is dropped to 0 x 0: the
    // grid is its corner header alone, and the row, column, X, Y and order fields are disabled.
    p.ScanningBoardTotalRow = 20;
    p.ScanningBoardTotalColumn = 13;
    auto dialog = Open();
    EXPECT_EQ(Edit(*dialog, 1348)->text(), "0");
    EXPECT_EQ(Edit(*dialog, 1349)->text(), "0");
    EXPECT_EQ(dialog->Grid()->GetRowCount(), 1);
    EXPECT_EQ(dialog->Grid()->GetColumnCount(), 1);
    for (int id : {1354, 1355, 1359}) EXPECT_FALSE(ControlAs<QLineEdit>(dialog.get(), id)->isEnabled());
    // 256 exactly is a layout.
    p.ScanningBoardTotalColumn = 1;
    p.ScanningBoardTotalRow = 256;
    EXPECT_EQ(Edit(*Open(), 1348)->text(), "256");
}

TEST_F(CDlgAdvanced_CabinetPositionSettingTest, TheRowAndColumnEditsKeepTheBoardsWithinTheTables) {
    auto dialog = Open();
    // 4 columns: at most 64 rows.
    Edit(*dialog, 1348)->setText("100");
    EXPECT_EQ(Edit(*dialog, 1348)->text(), "64");
    EXPECT_EQ(dialog->Grid()->GetRowCount(), 65);
    // With 64 rows, the column cap is 256 / 64 = 4.
    Edit(*dialog, 1349)->setText("300");
    EXPECT_EQ(Edit(*dialog, 1349)->text(), "4");
    // Clearing the rows empties the grid down to its headers. It also lifts the column cap back to
    // 256, as the next two lines show.
    Edit(*dialog, 1348)->setText("");
    EXPECT_EQ(dialog->Grid()->GetRowCount(), 1);
    Edit(*dialog, 1349)->setText("300");
    EXPECT_EQ(Edit(*dialog, 1349)->text(), "256");

    // LanC of a valid table starts at its base: 200 leaves 56 boards.
    state_->m_Config.param.FirstScanningBordNumber_LanPortC = 200;
    state_->m_Config.pro.ScanningBoardRow_LanPort[2] = 2;
    state_->m_Config.pro.ScanningBoardColumn_LanPort[2] = 8;
    auto lanC = Open();
    Select(*lanC, 1362, 2);
    EXPECT_EQ(Edit(*lanC, 1348)->text(), "2");
    Edit(*lanC, 1348)->setText("9");
    // With a base of 200 and 8 columns, LanC has 56 boards left, so 9 rows are cut to 56 / 8 = 7.
    EXPECT_EQ(Edit(*lanC, 1348)->text(), "7");
}

TEST_F(CDlgAdvanced_CabinetPositionSettingTest, ThePortsOfferedFollowTheTableAndTheCopyMode) {
    struct Case {
        int valid, doubleSided;
        std::vector<std::string> ports;
    };
    // A valid table offers all four ports. Without one, only double-sided copying adds LanB.
    for (const Case& c : {Case{1, 0, {"LanA", "LanB", "LanC", "LanD"}}, Case{0, 0, {"LanA"}}, Case{0, 1, {"LanA", "LanB"}}}) {
        state_->m_bPositionTableValid = c.valid;
        state_->m_Config.param.DoubleSidedCopying = static_cast<uint8_t>(c.doubleSided);
        auto dialog = Open();
        auto* ports = ControlAs<QComboBox>(dialog.get(), 1362);
        std::vector<std::string> items;
        for (int i = 0; i < ports->count(); ++i) items.push_back(ports->itemText(i).toStdString());
        EXPECT_EQ(items, c.ports);
        // Output position: ports B to D only.
        EXPECT_FALSE(Edit(*dialog, 1360)->isEnabled());
        // The first-board-number field is also closed on LanA, whose base the dialog derives
        // rather than taking it from the user.
        EXPECT_FALSE(Edit(*dialog, 1370)->isEnabled());
    }
}

TEST_F(CDlgAdvanced_CabinetPositionSettingTest, LanBWithAValidTableStoresItsOwnLayoutAndTheBoardTotal) {
    auto& p = state_->m_Config.param;
    auto& pro = state_->m_Config.pro;
    p.OutputWidth_LanA = 3;
    pro.SignalInputDirection_LanB = 5;
    pro.ScanningBoardRow_LanPort[1] = 2;
    pro.ScanningBoardColumn_LanPort[1] = 2;
    p.OutputWidth_LanB = 1;
    p.LanPortBOutputX = 1024;
    auto dialog = Open();
    // Output widths are stored as the number of 256-pixel blocks minus one: 3 shows as (3 + 1) *
    // 256 = 1024, and LanB's 1 shows as 512.
    EXPECT_EQ(Edit(*dialog, 1366)->text(), "1024");
    Select(*dialog, 1362, 1);
    EXPECT_EQ(Edit(*dialog, 1348)->text(), "2");
    EXPECT_EQ(Edit(*dialog, 1366)->text(), "512");
    EXPECT_EQ(Edit(*dialog, 1360)->text(), "1024");
    EXPECT_EQ(ControlAs<QComboBox>(dialog.get(), 1353)->currentIndex(), 5);
    EXPECT_TRUE(Edit(*dialog, 1360)->isEnabled());
    Edit(*dialog, 1349)->setText("5");
    Edit(*dialog, 1364)->setText("256");
    // 4096 is stored as 4096 / 256 - 1 = 15.
    Edit(*dialog, 1366)->setText("4096");
    Click(*dialog, platform::IDOK);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(pro.ScanningBoardColumn_LanPort[1], 5);
    EXPECT_EQ(p.LanPortBOutputY, 256);
    EXPECT_EQ(p.OutputWidth_LanB, 15);  // 4096
    // The bases run on from LanA's 12 boards.
    EXPECT_EQ(p.FirstScanningBordNumber, 12);
    EXPECT_EQ(p.FirstScanningBordNumber_LanPortC, 22);
    // LanB now has 2 x 5 = 10 boards. LanC's base is 12 + 10 = 22, and the reported total is both
    // ports together.
    EXPECT_EQ(totals_, std::vector<int>{10 + 12});
    // LanA's own fields are as they were.
    EXPECT_EQ(p.ScanningBoardTotalColumn, 4);
    EXPECT_EQ(p.OutputWidth_LanA, 3);
}

// A number its field cannot hold is refused with the field's name and range, and Apply
// stores nothing: never a width rounded down or past 4096, a 12-bit position cut, a byte
// wrapped, or LanA's 0 boards (stored as value - 1, 256 on the card).
TEST_F(CDlgAdvanced_CabinetPositionSettingTest, NumbersTheirFieldsCannotHoldAreRefusedWithTheirRange) {
    state_->m_Config.pro.ScanningBoardRow_LanPort[1] = 2;
    state_->m_Config.pro.ScanningBoardColumn_LanPort[1] = 2;
    struct Case {
        const char* name;
        int port, id;
        const char* typed;
        const char* refusal;
    };
    const std::string width = "Output width must be a multiple of 256 between 256 and 4096";
    const Case cases[] = {
        {"width not a multiple", 0, 1366, "1000", width.c_str()},
        {"width too small", 0, 1366, "100", width.c_str()},
        {"width too large", 1, 1366, "5000", width.c_str()},
        {"output X", 1, 1360, "5000", "Output position X must be between 0 and 4095"},
        {"output Y", 3, 1364, "4096", "Output position Y must be between 0 and 4095"},
        {"LanA without rows", 0, 1348, "0", "Scanning board row must be between 1 and 256"},
        {"LanA without columns", 0, 1349, "", "Scanning board column must be between 1 and 256"},
    };
    // Each case opens a fresh dialog on the same record and checks that neither Apply nor OK
    // changes it. OK refuses the same way and leaves the dialog open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigRecord before = state_->m_Config;
        auto dialog = Open();
        if (c.port != 0) Select(*dialog, 1362, c.port);
        Edit(*dialog, c.id)->setText(c.typed);
        const size_t boxes = script_.MessageBoxes().size();
        // A message box answer is queued before each click that is expected to raise one: here for
        // Apply, and again for OK below.
        script_.AnswerMessageBox(platform::IDOK);
        Click(*dialog, Dialog::kApply);
        ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(script_.MessageBoxes().back().text, std::string(c.refusal) + ", please check and input again!");
        EXPECT_TRUE(state_->m_Config.param == before.param);
        EXPECT_TRUE(state_->m_Config.pro == before.pro);
        EXPECT_TRUE(totals_.empty());
        script_.AnswerMessageBox(platform::IDOK);
        Click(*dialog, platform::IDOK);
        EXPECT_TRUE(dialog->isVisible());
    }
    // LanB to LanD keep their boards a side in a byte: 256 is kept at 255 as it is typed.
    auto dialog = Open();
    Select(*dialog, 1362, 1);
    Edit(*dialog, 1349)->setText("1");
    Edit(*dialog, 1348)->setText("256");
    // Rows on LanB are capped as they are typed, not refused at Apply, unlike LanA's 0.
    EXPECT_EQ(Edit(*dialog, 1348)->text(), "255");
    // Without a valid table LanB's first board number is its own byte.
    state_->m_bPositionTableValid = 0;
    state_->m_Config.param.DoubleSidedCopying = 1;
    auto locked = Open();
    Select(*locked, 1362, 1);
    // 300 does not fit LanB's byte, so Apply refuses it instead of wrapping it.
    Edit(*locked, 1370)->setText("300");
    script_.AnswerMessageBox(platform::IDOK);
    Click(*locked, Dialog::kApply);
    EXPECT_EQ(script_.MessageBoxes().back().text,
              "First scanning board number must be between 0 and 255, please check and input again!");
    EXPECT_EQ(script_.Unexpected(), 0);
}

TEST_F(CDlgAdvanced_CabinetPositionSettingTest, WithoutAValidTableLanBSharesLanAsLayout) {
    state_->m_bPositionTableValid = 0;
    auto& p = state_->m_Config.param;
    p.DoubleSidedCopying = 1;
    p.FirstScanningBordNumber = 9;
    p.LanPortBOutputX = 77;
    auto dialog = Open();
    Select(*dialog, 1362, 1);
    // LanB shows LanA's 3 rows, its base comes from FirstScanningBordNumber, and its output X
    // comes from LanPortBOutputX.
    EXPECT_EQ(Edit(*dialog, 1348)->text(), "3");
    EXPECT_EQ(Edit(*dialog, 1370)->text(), "9");
    EXPECT_EQ(Edit(*dialog, 1360)->text(), "77");
    // Without a valid table the layout, width and cell X fields are closed on LanB. The base and
    // output X stay editable.
    for (int id : {1348, 1349, 1366, 1354}) EXPECT_FALSE(Edit(*dialog, id)->isEnabled()) << id;
    EXPECT_TRUE(Edit(*dialog, 1370)->isEnabled());
    const auto positions = std::vector<uint16_t>(p.CabinetPosX, p.CabinetPosX + 256);
    Edit(*dialog, 1370)->setText("30");
    Edit(*dialog, 1360)->setText("640");
    Click(*dialog, Dialog::kApply);
    EXPECT_EQ(p.FirstScanningBordNumber, 30);
    EXPECT_EQ(p.LanPortBOutputX, 640);
    EXPECT_EQ(totals_, std::vector<int>{24});  // 3 x 4, twice
    // Only LanA has positions of its own.
    EXPECT_EQ(std::vector<uint16_t>(p.CabinetPosX, p.CabinetPosX + 256), positions);
}

TEST_F(CDlgAdvanced_CabinetPositionSettingTest, ABadPositionOrOrderIsRefusedAndChangesNothing) {
    auto& p = state_->m_Config.param;
    p.SignalInputDirection = 3;
    const ConfigRecord before = state_->m_Config;
    const auto orders = state_->m_CabinetOrderTable;
    auto dialog = Open();
    Edit(*dialog, 1366)->setText("2048");  // stored first by Apply, but taken back
    ClickCell(*dialog, 2, 2);
    // In direction 3, cell (2, 2) is board 4.
    Edit(*dialog, 1354)->setText("1024");  // the sign is 1024 wide
    script_.AnswerMessageBox(platform::IDOK);
    Click(*dialog, Dialog::kApply);
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_EQ(script_.MessageBoxes().back().text, state_->Text(359));
    EXPECT_TRUE(state_->m_Config.param == before.param);
    EXPECT_TRUE(state_->m_Config.pro == before.pro);
    EXPECT_EQ(state_->m_CabinetOrderTable, orders);
    EXPECT_TRUE(totals_.empty());
    script_.AnswerMessageBox(platform::IDOK);
    Click(*dialog, platform::IDOK);
    EXPECT_TRUE(dialog->isVisible());

    // A manual order beyond the boards: the cell is shown and the record kept.
    Edit(*dialog, 1354)->setText("10");
    // The X goes back inside the sign first, so that the only refusal left is the manual order.
    Select(*dialog, 1353, 8);
    // The text is set straight into the grid: order 12 is one past the last board, 11, of a 3 x 4
    // layout.
    dialog->Grid()->SetItemText(1, 2, u"Order:12\r\nPosX:0\r\nPosY:0");
    script_.AnswerMessageBox(platform::IDOK);
    Click(*dialog, Dialog::kApply);
    EXPECT_EQ(script_.MessageBoxes().back().text, state_->Text(554));
    // The refusal moves the focus to the offending cell, and the order field shows its value.
    EXPECT_EQ(dialog->Grid()->GetFocusCell().row, 1);
    EXPECT_EQ(dialog->Grid()->GetFocusCell().col, 2);
    EXPECT_EQ(Edit(*dialog, 1359)->text(), "12");
    EXPECT_TRUE(state_->m_Config.pro == before.pro);
    EXPECT_EQ(script_.Unexpected(), 0);
}

// The cell edits follow the grid's focus cell however it moves: a click or the arrow keys.
TEST_F(CDlgAdvanced_CabinetPositionSettingTest, TheCellEditsFollowTheFocusCellMovedByKeys) {
    auto& p = state_->m_Config.param;
    p.SignalInputDirection = 7;
    p.CabinetPosX[1] = 100;
    p.CabinetPosX[5] = 300;
    auto dialog = Open();
    CGridCtrl* grid = dialog->Grid();
    ClickCell(*dialog, 1, 1);
    EXPECT_EQ(Edit(*dialog, 1354)->text(), "0");
    // In direction 7, the arrow keys step from board 0 to board 1 along the top row, then down to
    // board 6 and right to board 5, whose stored X of 300 appears unscaled.
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(Edit(*dialog, 1354)->text(), "100");
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_EQ(grid->GetFocusCell(), CCellID(2, 3));
    EXPECT_EQ(Edit(*dialog, 1354)->text(), "300");
    // An edit changes the cell that shows the focus, and no other.
    Edit(*dialog, 1355)->setText("77");
    EXPECT_EQ(Cell(*dialog, 2, 3), "Order:5\r\nPosX:300\r\nPosY:77");
    EXPECT_EQ(Cell(*dialog, 1, 1), "Order:0\r\nPosX:0\r\nPosY:0");
}

// Enter and Escape never close the dialog, but the grid's cell editor keeps them: Enter ends
// the edit, Escape takes the text back.
TEST_F(CDlgAdvanced_CabinetPositionSettingTest, EnterAndEscapeEndTheCellEditorButNeverTheDialog) {
    auto dialog = Open();
    CGridCtrl* grid = dialog->Grid();
    ClickCell(*dialog, 1, 1);
    const std::string before = Cell(*dialog, 1, 1);
    // The grid's cell editor is found as its one visible QLineEdit child; none visible means no
    // edit is open.
    auto editor = [&] {
        for (auto* edit : grid->findChildren<QLineEdit*>())
            if (edit->isVisible()) return edit;
        return static_cast<QLineEdit*>(nullptr);
    };
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    editor()->setText("Order:0\r\nPosX:8\r\nPosY:0");
    // Escape closes the editor and restores the text it opened with.
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(Cell(*dialog, 1, 1), before);
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    editor()->setText("Order:0\r\nPosX:8\r\nPosY:0");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(Cell(*dialog, 1, 1), "Order:0\r\nPosX:8\r\nPosY:0");
    // Each of Escape and Return is sent to the dialog and to the grid, with no editor open; none
    // of these keys may close the dialog.
    for (QWidget* target : {static_cast<QWidget*>(dialog.get()), static_cast<QWidget*>(grid)}) {
        QTest::keyClick(target, Qt::Key_Escape);
        QTest::keyClick(target, Qt::Key_Return);
    }
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(editor(), nullptr);
}

// A board cell typed over, pasted over or cleared in the grid itself would lose its three
// lines, and Apply would then put the board at 0, 0 with order 0.
TEST_F(CDlgAdvanced_CabinetPositionSettingTest, TheGridKeepsABoardCellsThreeLinesAgainstOtherText) {
    auto& p = state_->m_Config.param;
    p.SignalInputDirection = 7;
    p.CabinetPosX[5] = 300;
    p.CabinetPosY[5] = 40;
    auto dialog = Open();
    CGridCtrl* grid = dialog->Grid();
    const std::string board5 = "Order:5\r\nPosX:300\r\nPosY:40";
    ClickCell(*dialog, 2, 3);
    auto editor = [&] {
        for (auto* edit : grid->findChildren<QLineEdit*>())
            if (edit->isVisible()) return edit;
        return static_cast<QLineEdit*>(nullptr);
    };
    // Typing opens the editor with the key typed; Enter ends it.
    QTest::keyClicks(grid, "7");
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "7");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(Cell(*dialog, 2, 3), board5);
    // Delete and a paste from elsewhere go the same way.
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(Cell(*dialog, 2, 3), board5);
    platform::ClipboardContent pasted;
    // A 2 x 2 block pasted at (2, 3) covers (2, 3), (2, 4), (3, 3) and (3, 4). The check below
    // shows the far corner, board 11 in direction 7, keeping its own lines too.
    pasted.SetText(u"1\t2\r\n3\t4\r\n");
    platform::Clipboard::Set(pasted);
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Cell(*dialog, 2, 3), board5);
    EXPECT_EQ(Cell(*dialog, 3, 4), "Order:11\r\nPosX:0\r\nPosY:0");
    Click(*dialog, Dialog::kApply);
    EXPECT_EQ(p.CabinetPosX[5], 300);
    EXPECT_EQ(p.CabinetPosY[5], 40);
    // Apply after the refused edits stores board 5 unchanged, with position 300, 40 and order 5.
    EXPECT_EQ(state_->m_CabinetOrderTable[5], 5);

    // The three lines edited in place are taken, and the focus cell's edits follow.
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_NE(editor(), nullptr);
    editor()->setText("Order:5\r\nPosX:400\r\nPosY:41");
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(Cell(*dialog, 2, 3), "Order:5\r\nPosX:400\r\nPosY:41");
    EXPECT_EQ(Edit(*dialog, 1354)->text(), "400");
    EXPECT_EQ(Edit(*dialog, 1355)->text(), "41");
    Click(*dialog, Dialog::kApply);
    EXPECT_EQ(p.CabinetPosX[5], 400);
    EXPECT_EQ(p.CabinetPosY[5], 41);
    EXPECT_EQ(script_.Unexpected(), 0);
}

TEST_F(CDlgAdvanced_CabinetPositionSettingTest, ApplyStoresTheLayoutAndThePositionsAndCancelKeepsThem) {
    auto& p = state_->m_Config.param;
    auto& pro = state_->m_Config.pro;
    auto dialog = Open();
    Select(*dialog, 1353, 7);
    ClickCell(*dialog, 2, 1);  // board 7 in direction 7
    Edit(*dialog, 1354)->setText("128");
    Edit(*dialog, 1355)->setText("64");
    // An emptied width is written back as 256 on Apply, and 256 is stored as 0.
    Edit(*dialog, 1366)->setText("");
    Click(*dialog, Dialog::kApply);
    EXPECT_EQ(Edit(*dialog, 1366)->text(), "256");
    EXPECT_EQ(p.SignalInputDirection, 7);
    EXPECT_EQ(p.OutputWidth_LanA, 0);
    EXPECT_EQ(p.CabinetPosX[7], 128);
    EXPECT_EQ(p.CabinetPosY[7], 64);
    EXPECT_EQ(state_->m_CabinetOrderTable[7], 7);
    EXPECT_EQ(pro.ScanningBoardRow_LanPort[0], 3);
    // LanB's base follows LanA's 3 x 4 = 12 boards.
    EXPECT_EQ(p.FirstScanningBordNumber, 12);
    EXPECT_EQ(totals_, std::vector<int>{12});

    // The manual order stores each cell's order and puts its position at that board.
    Select(*dialog, 1353, 8);
    ClickCell(*dialog, 1, 1);
    // Cell (1, 1) is row-major index 0, so the custom entry 0 gets order 11, and the typed X is
    // stored at board 11's position.
    Edit(*dialog, 1359)->setText("11");
    Edit(*dialog, 1354)->setText("512");
    Click(*dialog, Dialog::kApply);
    EXPECT_EQ(pro.ScanningBoardOrderCumstom[0], 11);
    EXPECT_EQ(p.CabinetPosX[11], 512);
    // Cancel rejects the dialog but leaves what Apply already stored.
    Click(*dialog, platform::IDCANCEL);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(p.CabinetPosX[11], 512);
}

TEST_F(CDlgAdvanced_CabinetPositionSettingTest, TheGridLooksAsStored) {
    auto& p = state_->m_Config.param;
    p.SignalInputDirection = 7;
    p.ScanningBoardTotalRow = 2;
    p.ScanningBoardTotalColumn = 3;
    p.CabinetPosX[4] = 320;
    p.CabinetPosY[4] = 160;
    auto dialog = Open();
    // Focus is put on board 4, at row 2, column 2 in direction 7, so that the screenshot shows a
    // fixed focus cell.
    ClickCell(*dialog, 2, 2);
    const QImage shot = dialog->Grid()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString golden = QString::fromUtf8(LEDSUITE_TEST_DATA) + QStringLiteral("/cabinet_position_grid.png");
    // When LEDSUITE_UPDATE_GOLDEN is set, the shot overwrites the stored image before the
    // comparison, so the comparison then passes by construction.
    if (std::getenv("LEDSUITE_UPDATE_GOLDEN")) shot.save(golden);
    const QImage stored(golden);
    ASSERT_FALSE(stored.isNull());
    // Both images are compared after conversion to 24 bits per pixel, so alpha and format
    // differences do not count.
    EXPECT_EQ(platform::FromQImage(stored).ConvertTo(24), platform::FromQImage(shot).ConvertTo(24));
}

}  // namespace
