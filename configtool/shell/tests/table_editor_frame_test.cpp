// The frame of the table editors: the grid's set-up, reading it back, the table files with
// their Import and Export, and the keys that never close an editor.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <tuple>

#include "configtool/shell/gamma_table_dlgs.h"
#include "configtool/shell/redundancy_scan_mapping_dlgs.h"
#include "configtool/shell/table_file.h"
#include "configtool/shell/tests/table_editor_test_support.h"
#include "platform/ui/control_id.h"

using namespace configtool;
using namespace editortest;

namespace {

class CTableEditorDlgTest : public EditorTest {
protected:
    // The red gamma editor over host_'s table, initialised.
    std::unique_ptr<CDlgAdvanced_GammaCorrectionTable_Red> OpenRed() {
        auto editor = std::make_unique<CDlgAdvanced_GammaCorrectionTable_Red>(*host_);
        editor->OnInitDialog();
        return editor;
    }
    std::vector<std::string> Split(const std::string& text) {
        std::vector<std::string> parts(1);
        for (char c : text) {
            if (c == ',')
                parts.emplace_back();
            else
                parts.back() += c;
        }
        return parts;
    }
    void Import(CTableEditorDlg& editor, const std::string& text) {
        WriteText(File("in.gct"), text);
        AnswerFile(File("in.gct"));
        editor.OnImport();
    }
};

TEST_F(CTableEditorDlgTest, TheGridShowsTheTableInTheSharedLayout) {
    host_->m_GammaTableRed[0] = 7;
    host_->m_GammaTableRed[255] = 65535;
    auto editor = OpenRed();
    CGridCtrl& grid = *editor->m_Grid;
    EXPECT_EQ(platform::ControlId(&grid), 1347);
    EXPECT_EQ(platform::ControlClassName(&grid), "CfgGridCtrl");
    EXPECT_EQ(grid.GetRowCount(), 257);
    EXPECT_EQ(grid.GetColumnCount(), 2);
    EXPECT_EQ(grid.GetFixedRowCount(), 1);
    EXPECT_EQ(grid.GetFixedColumnCount(), 1);
    EXPECT_TRUE(grid.IsEditable());
    EXPECT_EQ(CellText(grid, 0, 0), "X");
    EXPECT_EQ(CellText(grid, 0, 1), "Y");
    EXPECT_EQ(CellText(grid, 1, 0), "0");
    EXPECT_EQ(CellText(grid, 1, 1), "7");
    EXPECT_EQ(CellText(grid, 256, 0), "255");
    EXPECT_EQ(CellText(grid, 256, 1), "65535");
    EXPECT_EQ(grid.GetItemFormat(0, 0), 0x15u);
    EXPECT_EQ(grid.GetItemFormat(0, 1), 0x11u);
    EXPECT_EQ(grid.GetItemFormat(5, 0), 0x8025u);
    EXPECT_EQ(grid.GetItemFormat(5, 1), 0x8025u);
    EXPECT_EQ(grid.GetRowHeight(100), 32);
    EXPECT_EQ(grid.GetColumnWidth(1), 96);
    EXPECT_EQ(grid.GetDefaultCell(false, false)->GetBackClr(), 0xD0D0FFu);
    EXPECT_EQ(grid.GetDefaultCell(false, false)->GetTextClr(), 0xFF0000u);
    for (const auto& [fixedRow, fixedCol] : {std::pair{true, false}, {false, true}, {true, true}}) {
        EXPECT_EQ(grid.GetDefaultCell(fixedRow, fixedCol)->GetBackClr(), 0xC0C0C0u);
        EXPECT_EQ(grid.GetDefaultCell(fixedRow, fixedCol)->GetTextClr(), 0x0000FFu);
    }
    editor->show();
    shelltest::SaveShot(editor.get(), "gamma_table_red");
    // The gamma templates hold Import and Export hidden.
    EXPECT_TRUE(platform::FindControl(editor.get(), IDC_TABLE_IMPORT)->isHidden());
    EXPECT_TRUE(platform::FindControl(editor.get(), IDC_TABLE_EXPORT)->isHidden());
}

TEST_F(CTableEditorDlgTest, OkTakesDecimalNumbersInRangeAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<uint16_t> value;  // none: refused
    };
    const Case cases[] = {
        {"65535", 65535}, {"0", 0},        {" 12 ", 12},       {"0007", 7},   {"70000", {}}, {"99999", {}},
        {"  12abc", {}},  {"abc", {}},     {"", {}},           {"-1", {}},    {"+9", {}},    {"1.5", {}},
        {"99999999999999999999", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::fill(host_->m_GammaTableRed.begin(), host_->m_GammaTableRed.end(), uint16_t{77});
        auto editor = OpenRed();
        editor->show();
        SetCell(*editor->m_Grid, 1, 1, "300");  // a good cell before the one tested
        SetCell(*editor->m_Grid, 201, 1, c.text);
        const size_t boxes = script_.MessageBoxes().size();
        editor->OnOK();
        if (c.value) {
            EXPECT_EQ(script_.MessageBoxes().size(), boxes);
            EXPECT_EQ(editor->result(), QDialog::Accepted);
            EXPECT_EQ(host_->m_GammaTableRed[0], 300);
            EXPECT_EQ(host_->m_GammaTableRed[200], *c.value);
            continue;
        }
        // Named with its row, column and range; the editor stays open on the cell, and the table
        // keeps every value, the good cells' too.
        ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(LastMessage(),
                  "Row 200, column Y: \"" + std::string(c.text) + "\" is not a decimal number from 0 to 65535.");
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->m_Grid->GetSelectedCount(), 1);
        EXPECT_TRUE(editor->m_Grid->IsCellSelected(201, 1));
        EXPECT_TRUE(editor->m_Grid->IsCellVisible(201, 1));
        EXPECT_TRUE(std::all_of(host_->m_GammaTableRed.begin(), host_->m_GammaTableRed.end(),
                                [](uint16_t v) { return v == 77; }));
        // Put right, the cell is taken.
        SetCell(*editor->m_Grid, 201, 1, "65535");
        editor->OnOK();
        EXPECT_EQ(editor->result(), QDialog::Accepted);
        EXPECT_EQ(host_->m_GammaTableRed[200], 65535);
    }

    // Cancel leaves the table as it was.
    auto again = OpenRed();
    SetCell(*again->m_Grid, 1, 1, "1");
    again->OnCancel();
    EXPECT_EQ(host_->m_GammaTableRed[0], 300);
}

TEST_F(CTableEditorDlgTest, AnExportedTableOfZerosHoldsTwoHundredFiftySixValuesAndNoTrailingComma) {
    auto editor = OpenRed();
    AnswerFile(File("zeros.gct"));
    editor->OnExport();
    ASSERT_EQ(script_.FileDialogs().size(), 1u);
    EXPECT_EQ(script_.FileDialogs()[0].kind, platform::FileDialogRequest::Kind::Save);
    EXPECT_EQ(script_.FileDialogs()[0].defaultExtension, "gct");
    EXPECT_EQ(script_.FileDialogs()[0].filter, "Gct Files (*.gct)|*.gct||");
    const std::string text = ReadText(File("zeros.gct"));
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 255);
    const auto parts = Split(text);
    ASSERT_EQ(parts.size(), 256u);
    for (const std::string& part : parts) EXPECT_EQ(part, "0");
    // Only the file: no temporary file stays beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 1);
}

TEST_F(CTableEditorDlgTest, AnExportWritesWhatTheGridShowsAndTheTableTakesIt) {
    auto editor = OpenRed();
    SetCell(*editor->m_Grid, 1, 1, "513");
    SetCell(*editor->m_Grid, 256, 1, "65535");
    AnswerFile(File("shown.gct"));
    editor->OnExport();
    editor->OnCancel();
    const auto parts = Split(ReadText(File("shown.gct")));
    ASSERT_EQ(parts.size(), 256u);
    EXPECT_EQ(parts.front(), "513");
    EXPECT_EQ(parts.back(), "65535");
    EXPECT_EQ(host_->m_GammaTableRed[0], 513) << "the export read the grid into the table";

    // A place that cannot be written gets nothing, and the editor says which file and why.
    AnswerFile(File("no/such/folder/x.gct"));
    editor->OnExport();
    EXPECT_FALSE(std::filesystem::exists(File("no")));
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    EXPECT_NE(script_.MessageBoxes()[0].text.find("x.gct"), std::string::npos) << script_.MessageBoxes()[0].text;
    EXPECT_NE(script_.MessageBoxes()[0].text.find(std::strerror(ENOENT)), std::string::npos)
        << script_.MessageBoxes()[0].text;
}

// An import takes a whole table (as Export writes it), with blanks around a number and a line
// end after the last.
TEST_F(CTableEditorDlgTest, AnImportTakesAWholeTable) {
    std::iota(host_->m_GammaTableRed.begin(), host_->m_GammaTableRed.end(), uint16_t{100});
    const auto whole = [](const std::string& head, const std::string& tail) {
        std::string text = head;
        for (int i = 2; i < 255; ++i) text += "," + std::to_string(i * 7);
        return text + "," + tail;
    };
    struct Case {
        std::string text;
        uint16_t first, second, last;
    };
    const Case cases[] = {
        {whole("5,6", "9"), 5, 6, 9},
        {whole(" 5 ,6", "9\r\n"), 5, 6, 9},  // blanks around a number, a line end after the last
        {whole("0,65535", "65535"), 0, 65535, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 12));
        auto editor = OpenRed();
        Import(*editor, c.text);
        EXPECT_TRUE(script_.MessageBoxes().empty());
        EXPECT_EQ(host_->m_GammaTableRed[0], c.first);
        EXPECT_EQ(host_->m_GammaTableRed[1], c.second);
        for (size_t i = 2; i < 255; ++i) ASSERT_EQ(host_->m_GammaTableRed[i], i * 7) << "entry " << i;
        EXPECT_EQ(host_->m_GammaTableRed[255], c.last);
        // The grid shows the import, marked as changed.
        EXPECT_EQ(CellText(*editor->m_Grid, 1, 1), std::to_string(c.first));
        EXPECT_TRUE(editor->m_Grid->GetItemState(1, 1) & GVIS_MODIFIED);
        EXPECT_EQ(CellText(*editor->m_Grid, 0, 1), "Y");
    }
}

// A file with a token that is no entry's value is refused whole, naming the first such token:
// the table and the grid stay as they were.
TEST_F(CTableEditorDlgTest, AnImportWithATokenThatIsNoEntrysValueChangesNothing) {
    std::iota(host_->m_GammaTableRed.begin(), host_->m_GammaTableRed.end(), uint16_t{100});
    const auto before = host_->m_GammaTableRed;
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"5,6,", "value 3 (\"\")"},             // an empty third token
        {"5,x,70000", "value 2 (\"x\")"},        // a word before a number beyond 16 bits
        {"5,70000", "value 2 (\"70000\")"},
        {"", "value 1 (\"\")"},                 // an empty file is one empty token
        {"1,-2", "value 2 (\"-2\")"},
        {"1,2 3", "value 2 (\"2 3\")"},
        {"1,123456789012345678901234567890", "value 2 (\"123456789012345678901234...\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto editor = OpenRed();
        const size_t boxes = script_.MessageBoxes().size();
        Import(*editor, c.text);
        ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(LastMessage(),
                  std::string("The file was not imported: ") + c.message + " is not a decimal number from 0 to 65535.");
        EXPECT_EQ(host_->m_GammaTableRed, before);
        EXPECT_EQ(CellText(*editor->m_Grid, 1, 1), "100");
    }
    // Beyond the entries the table takes, a token must still be a number.
    std::string text;
    for (int i = 0; i < 256; ++i) text += std::to_string(i) + ",";
    auto editor = OpenRed();
    Import(*editor, text + "junk");
    EXPECT_EQ(host_->m_GammaTableRed, before);
    EXPECT_EQ(LastMessage(),
              "The file was not imported: value 257 (\"junk\") is not a decimal number from 0 to 65535.");
}

// Export writes what the grid shows: a cell that is no entry's value is named first, and
// neither the table nor a file takes anything.
TEST_F(CTableEditorDlgTest, AnExportWithACellThatIsNoEntrysValueWritesNothing) {
    host_->m_GammaTableRed[0] = 9;
    auto editor = OpenRed();
    editor->show();
    SetCell(*editor->m_Grid, 1, 1, "10");
    SetCell(*editor->m_Grid, 2, 1, "99999");
    AnswerFile(File("bad.gct"));
    editor->OnExport();
    ASSERT_EQ(script_.MessageBoxes().size(), 1u);
    // Named by the labels on the screen: the fixed column and the header of the cell.
    EXPECT_EQ(editor->m_Grid->GetItemText(2, 0), u"1");
    EXPECT_EQ(editor->m_Grid->GetItemText(0, 1), u"Y");
    EXPECT_EQ(script_.MessageBoxes()[0].text, "Row 1, column Y: \"99999\" is not a decimal number from 0 to 65535.");
    EXPECT_TRUE(script_.FileDialogs().empty());
    EXPECT_FALSE(std::filesystem::exists(File("bad.gct")));
    EXPECT_EQ(host_->m_GammaTableRed[0], 9);
    EXPECT_TRUE(editor->m_Grid->IsCellSelected(2, 1));
}

TEST_F(CTableEditorDlgTest, CancelAfterAnImportKeepsTheImport) {
    auto editor = OpenRed();
    std::string text = "11,12";
    for (int i = 2; i < 256; ++i) text += ",0";
    Import(*editor, text);
    editor->OnCancel();
    EXPECT_EQ(host_->m_GammaTableRed[0], 11);
    EXPECT_EQ(host_->m_GammaTableRed[1], 12);
}

TEST_F(CTableEditorDlgTest, AFileThatCannotBeOpenedOrACancelledDialogChangesNothing) {
    host_->m_GammaTableRed[0] = 42;
    auto editor = OpenRed();
    // A file that cannot be read says why, naming it.
    AnswerFile(File("missing.gct"));
    script_.AnswerMessageBox(platform::IDOK);
    editor->OnImport();
    EXPECT_EQ(LastMessage(), "Cannot open file \"" + File("missing.gct") + "\". No such file or directory");
    AnswerFile(folder_.Path());  // a folder
    script_.AnswerMessageBox(platform::IDOK);
    editor->OnImport();
    EXPECT_EQ(LastMessage(), "Cannot open file \"" + folder_.Path() + "\". Is a directory");
    script_.AnswerFileDialog({false, {}, 1});
    editor->OnImport();
    EXPECT_EQ(script_.MessageBoxes().size(), 2u);
    EXPECT_EQ(host_->m_GammaTableRed[0], 42);
    EXPECT_EQ(CellText(*editor->m_Grid, 1, 1), "42");
    EXPECT_EQ(script_.FileDialogs()[0].kind, platform::FileDialogRequest::Kind::Open);
}

// Every table editor with Import takes a file of as many values as its table has entries,
// and refuses one with more (another table's, or a table cut from a longer one) or fewer (it
// would leave the rest of the table from before): the message names both counts, and no table
// changes (the tables lie side by side).
TEST_F(CTableEditorDlgTest, AnImportOfAnotherCountThanTheTableHasEntriesChangesNothing) {
    struct Editor {
        const char* name;
        std::function<std::unique_ptr<CTableEditorDlg>()> open;
        size_t entries;
    };
    const Editor editors[] = {
        {"gamma", [&] { return std::make_unique<CDlgAdvanced_GammaCorrectionTable>(*host_); }, 256},
        {"red", [&] { return std::make_unique<CDlgAdvanced_GammaCorrectionTable_Red>(*host_); }, 256},
        {"green", [&] { return std::make_unique<CDlgAdvanced_GammaCorrectionTable_Green>(*host_); }, 256},
        {"blue", [&] { return std::make_unique<CDlgAdvanced_GammaCorrectionTable_Blue>(*host_); }, 256},
        {"redundancy", [&] { return std::make_unique<CDlgAdvanced_Redundancy>(*host_); }, 32},
        {"scan mapping", [&] { return std::make_unique<CDlgAdvanced_ScanMapping>(*host_); }, 256},
    };
    const auto tables = [&] {
        return std::tuple{host_->m_GammaTable, host_->m_GammaTableRed, host_->m_GammaTableGreen,
                          host_->m_GammaTableBlue, host_->m_RedundancyTable, host_->m_ScanMappingTable};
    };
    const auto values = [](size_t count, int first) {
        std::string text;
        for (size_t i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string((first + i) % 256);
        return text;
    };
    for (const Editor& e : editors) {
        SCOPED_TRACE(e.name);
        std::iota(host_->m_GammaTable.begin(), host_->m_GammaTable.end(), uint16_t{1000});
        std::iota(host_->m_ScanMappingTable.begin(), host_->m_ScanMappingTable.end(), uint8_t{0});
        host_->m_RedundancyTable.fill(0x5A);
        auto editor = e.open();
        editor->OnInitDialog();
        const auto before = tables();
        const std::string firstCell = CellText(*editor->m_Grid, 1, 1);
        for (const size_t count : {size_t{1}, size_t{2}, e.entries - 1, e.entries + 1, size_t{300}}) {
            SCOPED_TRACE(count);
            const size_t boxes = script_.MessageBoxes().size();
            Import(*editor, values(count, 7));
            ASSERT_EQ(script_.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(LastMessage(), "The file was not imported: it holds " + std::to_string(count) +
                                         (count == 1 ? " value" : " values") + "; the table has " +
                                         std::to_string(e.entries) + ".");
            EXPECT_TRUE(tables() == before);
            EXPECT_EQ(CellText(*editor->m_Grid, 1, 1), firstCell);
        }
        const size_t boxes = script_.MessageBoxes().size();
        Import(*editor, values(e.entries, 7));
        EXPECT_EQ(script_.MessageBoxes().size(), boxes);
        const bool binary = e.entries == 32;  // the redundancy table shows binary digits
        EXPECT_EQ(CellText(*editor->m_Grid, 1, 1), binary ? "00000111" : "7");
        EXPECT_EQ(CellText(*editor->m_Grid, static_cast<int>(e.entries), 1), binary ? "00100110" : "6")
            << "the last entry";
    }
}

TEST(TableFile, LongFilesAreCutAndAZeroByteEndsTheText) {
    TempDir folder;
    std::string failure;
    WriteText(folder / "long.gct", std::string(kTableFileMaxText, '1') + ",2");
    EXPECT_EQ(ReadTableFileText(folder / "long.gct", failure)->size(), kTableFileMaxText);
    WriteText(folder / "nul.gct", std::string("3,4\0,5", 6));
    EXPECT_EQ(*ReadTableFileText(folder / "nul.gct", failure), "3,4");
    EXPECT_EQ(failure, "");
}

// Maximised, the frame grows its grid with it, and the buttons keep their place beside the
// grid; restored, everything is where the template put it.
TEST_F(CTableEditorDlgTest, AMaximisedFrameGrowsItsGridAndKeepsTheButtonsBesideIt) {
    auto editor = OpenRed();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    CGridCtrl& grid = *editor->m_Grid;
    QWidget* ok = platform::FindControl(editor.get(), platform::IDOK);
    QWidget* cancel = platform::FindControl(editor.get(), platform::IDCANCEL);
    const QSize first = editor->size();
    const QRect gridFirst = grid.geometry();
    const QPoint okFirst = ok->pos(), cancelFirst = cancel->pos();
    const int visibleRows = grid.GetVisibleNonFixedCellRange().maxRow;

    editor->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->width() > first.width() + 100; }));
    const int dx = editor->width() - first.width(), dy = editor->height() - first.height();
    EXPECT_EQ(grid.geometry(), gridFirst.adjusted(0, 0, dx, dy));
    EXPECT_EQ(ok->pos(), okFirst + QPoint(dx, 0));
    EXPECT_EQ(cancel->pos(), cancelFirst + QPoint(dx, 0));
    EXPECT_EQ(ok->x() - grid.geometry().right(), okFirst.x() - gridFirst.right());
    EXPECT_GT(grid.GetVisibleNonFixedCellRange().maxRow, visibleRows) << "the larger grid shows more rows";
    shelltest::SaveShot(editor.get(), "gamma_table_maximised");

    editor->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->size() == first; }));
    EXPECT_EQ(grid.geometry(), gridFirst);
    EXPECT_EQ(ok->pos(), okFirst);
}

TEST_F(CTableEditorDlgTest, EnterAndEscapeNeverCloseAnEditor) {
    auto editor = OpenRed();
    editor->show();
    for (QWidget* target : {static_cast<QWidget*>(editor.get()), static_cast<QWidget*>(editor->m_Grid)}) {
        QTest::keyClick(target, Qt::Key_Escape);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        EXPECT_TRUE(editor->isVisible());
    }
    static_cast<QPushButton*>(platform::FindControl(editor.get(), platform::IDOK))->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->result(), QDialog::Accepted);
}

}  // namespace
