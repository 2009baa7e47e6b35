// The module table as the tool reads it from workbooks that a spreadsheet program
// (python3-xlwt) wrote, and the selection of the current module from a parameter record.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "configtool/core/module_table.h"
#include "configtool/core/sheet_table.h"
#include "configtool/core/tests/workbook_writer.h"
#include "platform/core/tests/temp_dir.h"

using namespace configtool;
using cardparams::SystemConfigureParam;
using cfgtest::Cell;
using cfgtest::Row;

namespace {

// These names are passed to every Load and become group 0's name and row 0's description.
const std::string kAll = "All pixel-spacing types";
const std::string kOther = "Other module parameters";

// Only the first two of the module values are set and the rest stay zero. Per the mapping test
// below, these are ScanCounting and ScanningMode.
ModuleValues Values(uint8_t first, uint8_t second = 0) {
    ModuleValues values{};
    values[0] = first;
    values[1] = second;
    return values;
}

Row Header() {
    Row row = {"code", "pixelspacing", "description"};
    // The value columns follow in kModuleValueColumns order, which Module() repeats.
    for (const char* column : kModuleValueColumns) row.push_back(column);
    return row;
}

Row Module(int code, const std::string& spacing, const std::string& description, const ModuleValues& values) {
    Row row = {code, spacing, description};
    // Values are widened to int so the workbook stores them as numbers, not characters.
    for (uint8_t value : values) row.push_back(static_cast<int>(value));
    return row;
}

// The header, a notes row (which the table does not keep), then the modules.
std::vector<Row> Sheet(const std::vector<Row>& modules) {
    std::vector<Row> rows = {Header(), Row{"notes"}};
    rows.insert(rows.end(), modules.begin(), modules.end());
    return rows;
}

std::vector<uint16_t> Codes(const ModuleGroup& group) { return group.codes; }

class ModuleTableTest : public ::testing::Test {
protected:
    // Every call writes the same file again, so a later Load sees only the latest rows.
    std::string Write(const std::vector<Row>& rows) {
        const std::string path = dir_ / "ModuleParam.xls";
        EXPECT_TRUE(cfgtest::WriteWorkbook(path, rows));
        return path;
    }
    // Load returns an error text, or "" on success.
    std::string Load(const std::vector<Row>& rows) { return table_.Load(Write(rows), kAll, kOther); }

    // This is the state after a failed load or a sheet with no modules: one row carrying kOther
    // and one group, kAll, with no codes.
    void ExpectOnlyRowAndGroupZero() const {
        ASSERT_EQ(table_.Rows().size(), 1u);
        ASSERT_EQ(table_.Groups().size(), 1u);
        EXPECT_EQ(table_.Rows()[0].description, kOther);
        EXPECT_EQ(table_.Groups()[0].name, kAll);
        EXPECT_TRUE(table_.Groups()[0].codes.empty());
    }

    TempDir dir_;
    ModuleTable table_;
};

TEST_F(ModuleTableTest, GroupsByPixelSpacingInSheetOrder) {
    // Group 0 lists every code in sheet order. The other groups follow in order of their first
    // appearance, so P4 comes before P5.
    EXPECT_EQ(Load(Sheet({Module(11, "P4", "first", Values(1)), Module(12, "P5", "second", Values(2)),
                          Module(13, "P4", "third", Values(3))})),
              "");
    ASSERT_EQ(table_.Groups().size(), 3u);
    EXPECT_EQ(table_.Groups()[0].name, kAll);
    EXPECT_EQ(Codes(table_.Groups()[0]), (std::vector<uint16_t>{11, 12, 13}));
    EXPECT_EQ(table_.Groups()[1].name, "P4");
    EXPECT_EQ(Codes(table_.Groups()[1]), (std::vector<uint16_t>{11, 13}));
    EXPECT_EQ(table_.Groups()[2].name, "P5");
    EXPECT_EQ(Codes(table_.Groups()[2]), (std::vector<uint16_t>{12}));

    // Row 0 is the kOther row and rows 1 to 3 are the modules; the notes row is not kept.
    ASSERT_EQ(table_.Rows().size(), 4u);
    EXPECT_EQ(table_.Rows()[0].description, kOther);
    EXPECT_EQ(table_.Rows()[0].code, 0);
    EXPECT_EQ(table_.Rows()[3], (ModuleRecord{13, "P4", "third", Values(3)}));
    EXPECT_EQ(table_.FindModuleGroup("P5"), 2);
    // Group names are matched with case, and -1 means no such group.
    EXPECT_EQ(table_.FindModuleGroup("p5"), -1);
}

TEST_F(ModuleTableTest, ASingleDataRowGivesOnlyRowAndGroupZero) {
    // There is no notes row here, so the only module sits where the notes row is expected and is
    // dropped.
    EXPECT_EQ(Load({Header(), Module(11, "P4", "only", Values(1))}), "");
    ExpectOnlyRowAndGroupZero();
}

TEST_F(ModuleTableTest, ColumnsInAnyOrderAndOfAnyCase) {
    // Reversed columns, some names in capitals; numbers stored as texts or fractions.
    Row header = Header();
    std::reverse(header.begin(), header.end());
    // After the reverse, the last column is "code", now in capitals.
    header.back() = "CODE";
    Row module = Module(21, "P6", "reversed", Values(1, 2));
    module[0] = "21";
    // Index 4 is the second value column (scanmode). The 2.7 comes back as 2, matching Values(1,
    // 2).
    module[4] = 2.7;  // scanmode: read as its text and then as a decimal number
    std::reverse(module.begin(), module.end());
    // The empty row takes the notes row's place.
    EXPECT_EQ(Load({header, Row{}, module}), "");
    ASSERT_EQ(table_.Rows().size(), 2u);
    EXPECT_EQ(table_.Rows()[1], (ModuleRecord{21, "P6", "reversed", Values(1, 2)}));
}

TEST_F(ModuleTableTest, MissingOrBrokenWorkbookLeavesRowAndGroupZero) {
    const std::string corrupt = dir_ / "corrupt.xls";
    std::ofstream(corrupt) << std::string(3000, 'x');
    const std::string truncated = dir_ / "truncated.xls";
    {
        const std::string good = Write(Sheet({Module(11, "P4", "a", Values(1)), Module(12, "P4", "b", Values(2))}));
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first 1200 bytes of a valid workbook make a file that starts correctly but ends
        // early.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, 1200);
    }
    // A missing file, garbage, a cut-off workbook and a folder all fail. The table is reused
    // across them, and each failure still leaves only row and group zero.
    for (const std::string& path : {dir_ / "missing.xls", corrupt, truncated, dir_.Path()}) {
        SCOPED_TRACE(path);
        const std::string error = table_.Load(path, kAll, kOther);
        EXPECT_EQ(error.rfind("database ERROR: ", 0), 0u) << error;
        EXPECT_GT(error.size(), std::string("database ERROR: ").size());
        ExpectOnlyRowAndGroupZero();
    }
}

TEST_F(ModuleTableTest, SheetWithoutAColumnIsAnError) {
    Row header = Header();
    // The last header column is "reverse2kou", as the error text shows.
    header.pop_back();  // no "reverse2kou"
    const std::string error = Load({header, Row{}, Module(11, "P4", "a", Values(1))});
    EXPECT_EQ(error, "database ERROR: The sheet has no column \"reverse2kou\".");
    ExpectOnlyRowAndGroupZero();
}

TEST_F(ModuleTableTest, GroupsHoldAtMost1024CodesAndTextsAreCut) {
    std::vector<Row> modules;
    for (int i = 0; i < 1030; ++i) modules.push_back(Module(1000 + i, "P8", std::string(300, 'd'), Values(1)));
    // The first module's spacing of 270 characters checks the cut on group names as well as on row
    // texts.
    modules[0] = Module(1000, std::string(270, 'p'), std::string(300, 'd'), Values(1));
    EXPECT_EQ(Load(Sheet(modules)), "");
    // Codes 1000 to 2029 are offered, but only 1024 modules are kept: 1024 plus row 0 gives 1025
    // rows, and the last code is 1000 + 1023 = 2023.
    EXPECT_EQ(table_.Rows().size(), 1025u);
    EXPECT_EQ(table_.Groups()[0].codes.size(), 1024u);
    EXPECT_EQ(table_.Groups()[0].codes.back(), 2023);
    // Texts of 270 and 300 characters are both cut to 259.
    EXPECT_EQ(table_.Rows()[1].pixelSpacing, std::string(259, 'p'));
    EXPECT_EQ(table_.Rows()[1].description, std::string(259, 'd'));
    EXPECT_EQ(table_.Groups()[1].name, std::string(259, 'p'));
}

TEST_F(ModuleTableTest, PositionsAndCodes) {
    // Groups: 0 = {11, 12, 13}, 1 = P4 {11, 13}, 2 = P5 {12}; rows 1 to 3 hold codes 11 to 13.
    Load(Sheet({Module(11, "P4", "a", Values(1)), Module(12, "P5", "b", Values(2)), Module(13, "P4", "c", Values(3))}));
    // In group 0 a position is the row itself: row 2 is at position 2.
    EXPECT_EQ(table_.PositionInGroup(0, 2), 2);
    // In other groups a position counts from 0 in the group's code list: row 3 (code 13) is P4's
    // entry 1.
    EXPECT_EQ(table_.PositionInGroup(1, 3), 1);
    EXPECT_EQ(table_.PositionInGroup(1, 2), -1);
    EXPECT_EQ(table_.RowAtPosition(1, 1), 3);
    EXPECT_EQ(table_.RowAtPosition(0, 2), 2);
    // Group 2 has one code, so position 1 is out of range and gives -1.
    EXPECT_EQ(table_.RowAtPosition(2, 1), -1);
    // An invalid group gives -2, while a module missing from a valid group gives -1.
    EXPECT_EQ(table_.FindModuleInGroup(-1, Values(1)), -2);
    EXPECT_EQ(table_.FindModuleInGroup(2, Values(1)), -1);
    EXPECT_EQ(table_.FindModuleInGroup(0, Values(3)), 3);
    // The first group searched is the given one; a position of group 0 is a row.
    EXPECT_EQ(table_.FindModuleCode(2, 13), (std::pair<int, int>{0, 3}));
    EXPECT_EQ(table_.FindModuleCode(1, 13), (std::pair<int, int>{1, 1}));
    EXPECT_EQ(table_.FindModuleCode(-1, 12), (std::pair<int, int>{0, 2}));
    // A code in no group gives (-1, -1).
    EXPECT_EQ(table_.FindModuleCode(1, 99), (std::pair<int, int>{-1, -1}));
}

TEST(SheetTable, FieldsAsTextsFromTheNamedSheet) {
    TempDir dir;
    const std::string path = dir / "book.xls";
    // The workbook's first sheet is "Notes", so the read below must pick "Sheet1" by name.
    ASSERT_TRUE(cfgtest::WriteWorkbook(path, {cfgtest::Sheet{"Notes", {{"other"}, {"x"}}},
                                              cfgtest::Sheet{"Sheet1", {{"code", "Name", "size"},
                                                                        {7, "seven", 2.5},
                                                                        {nullptr, "", -3},
                                                                        {"text", "Ünïcode 中文", 1e20}}}}));
    SheetTable sheet;
    ASSERT_TRUE(sheet.Read(path, "Sheet1")) << sheet.Error();
    // The header row is not counted among the data rows.
    ASSERT_EQ(sheet.RowCount(), 3u);
    EXPECT_EQ(sheet.Field(0, "code"), "7");
    // Column names match without regard to case, and numbers come back as short texts such as
    // "2.5", "-3" and "1e+20".
    EXPECT_EQ(sheet.Field(0, "SIZE"), "2.5");
    // The empty (nullptr) cell reads as "".
    EXPECT_EQ(sheet.Field(1, "code"), "");
    EXPECT_EQ(sheet.Field(1, "size"), "-3");
    EXPECT_EQ(sheet.Field(2, "name"), "Ünïcode 中文");
    EXPECT_EQ(sheet.Field(2, "size"), "1e+20");
    EXPECT_EQ(sheet.Field(0, "missing"), "");
    EXPECT_FALSE(sheet.HasColumn("missing"));

    // No sheet of that name: the first one.
    ASSERT_TRUE(sheet.Read(path, "Sheet9"));
    EXPECT_EQ(sheet.RowCount(), 1u);
    EXPECT_EQ(sheet.Field(0, "other"), "x");
}

class ModuleSelectionTest : public ModuleTableTest {
protected:
    void SetUp() override {
        // Groups: 0 = all, 1 = P4 {11, 13}, 2 = P5 {12, 14, 15}, with rows 1 to 5 holding codes 11
        // to 15. Code 14 shares code 13's values (3, 1) so the group order decides between them.
        ASSERT_EQ(Load(Sheet({Module(11, "P4", "p4 a", Values(1, 1)), Module(12, "P5", "p5 a", Values(2, 1)),
                              Module(13, "P4", "p4 b", Values(3, 1)), Module(14, "P5", "p5 twin", Values(3, 1)),
                              Module(15, "P5", "p5 c", Values(4, 1))})),
                  "");
        selection_.table = table_;
    }
    // The record is zeroed first, so only the module values differ from a blank record.
    SystemConfigureParam RecordWith(const ModuleValues& values) {
        SystemConfigureParam record{};
        SetModuleValues(record, values);
        return record;
    }
    ModuleSelection selection_;
};

TEST_F(ModuleSelectionTest, TheNineteenValuesAreTheScanningFields) {
    ModuleValues values;
    // Value i is i + 1, so each field below shows which index it takes: ScanCounting is index 0,
    // DataReverse index 6, _2RowReverse index 14 and _2KouReverse index 18.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i + 1);
    SystemConfigureParam record{};
    SetModuleValues(record, values);
    EXPECT_EQ(record.ScanCounting, 1);
    EXPECT_EQ(record.ScanningMode, 2);
    EXPECT_EQ(record.DataReverse, 7);
    EXPECT_EQ(record._16PixelReverse, 8);
    EXPECT_EQ(record._2RowReverse, 15);
    EXPECT_EQ(record._2KouReverse, 19);
    // Reading the values back gives the same nineteen values, in the same order.
    EXPECT_EQ(ModuleValuesOf(record), values);
}

TEST_F(ModuleSelectionTest, IdentifyModuleSearchesTheCurrentGroupFirst) {
    struct Case {
        int currentGroup;
        std::string groupName;
        ModuleValues values;
        int group;
        int row;
    };
    // Rows 3 and 4 share (3, 1), so the group searched first picks between them. "ALL" is not
    // kAll, so no group carries that name.
    const Case cases[] = {
        {-1, "P5", Values(3, 1), 2, 4},   // start-up: the named group first, its twin wins
        {-1, "ALL", Values(3, 1), 1, 3},  // no such group: groups 1, 2 ... in order
        {-1, "P4", Values(4, 1), 2, 5},   // the named group lacks it
        {1, "P4", Values(3, 1), 1, 3},    // equal values: the current group's module
        {2, "P5", Values(1, 1), 1, 1},    // not in the current group: the next that has it
        {0, kAll, Values(2, 1), 0, 2},    // group 0 holds every module
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groupName + " " + std::to_string(c.currentGroup));
        selection_.m_nCurrentGroup = c.currentGroup;
        selection_.m_strCurrentGroupName = c.groupName;
        selection_.IdentifyModule(RecordWith(c.values));
        EXPECT_EQ(selection_.m_nCurrentGroup, c.group);
        EXPECT_EQ(selection_.m_nCurrentModule, c.row);
        // After a match, the group name and the current module are taken from the table's group
        // and row.
        EXPECT_EQ(selection_.m_strCurrentGroupName, selection_.table.Groups()[c.group].name);
        EXPECT_EQ(selection_.m_CurrentModule, selection_.table.Rows()[c.row]);
    }
}

TEST_F(ModuleSelectionTest, NoMatchFallsBackToRowZeroWithTheRecordsValues) {
    selection_.m_nCurrentGroup = 1;
    // (9, 9) matches no module in any group.
    selection_.IdentifyModule(RecordWith(Values(9, 9)));
    EXPECT_EQ(selection_.m_nCurrentGroup, 0);
    EXPECT_EQ(selection_.m_nCurrentModule, 0);
    // Row 0 takes over the record's values, so the kOther row stands for the card's unknown
    // module.
    EXPECT_EQ(selection_.table.Rows()[0].values, Values(9, 9));
    EXPECT_EQ(selection_.GroupCaption(), kAll);
    EXPECT_EQ(selection_.ModuleCaption(), kOther);
}

TEST_F(ModuleSelectionTest, SelectingWritesTheModuleIntoTheRecord) {
    SystemConfigureParam record = RecordWith(Values(0, 0));
    // P5's first code is 12, which is row 2, and its values (2, 1) are written into the record.
    selection_.SelectGroup(2, record);  // P5: its first module
    EXPECT_EQ(selection_.m_nCurrentGroup, 2);
    EXPECT_EQ(selection_.m_strCurrentGroupName, "P5");
    EXPECT_EQ(selection_.m_nCurrentModule, 2);
    EXPECT_EQ(ModuleValuesOf(record), Values(2, 1));
    // Position 2 of P5 is code 15, which is row 5.
    EXPECT_TRUE(selection_.SelectModule(2, record));
    EXPECT_EQ(selection_.m_nCurrentModule, 5);
    EXPECT_EQ(selection_.ModuleCaption(), "p5 c");
    EXPECT_EQ(ModuleValuesOf(record), Values(4, 1));
    // P5 has only three codes, so position 3 fails and leaves the current module as it was.
    EXPECT_FALSE(selection_.SelectModule(3, record));
    EXPECT_EQ(selection_.m_nCurrentModule, 5);
    // Row 4 (code 14) is entry 1 of P5, and row 1 is not in P5.
    EXPECT_EQ(selection_.PositionInCurrentGroup(4), 1);
    EXPECT_EQ(selection_.PositionInCurrentGroup(1), -1);

    selection_.SelectGroupByName("nothing");
    EXPECT_EQ(selection_.m_nCurrentGroup, 0);
    // An unknown group name selects group 0, where position 3 is row 3.
    EXPECT_TRUE(selection_.SelectModule(3, record));  // group 0: position 3 is row 3
    EXPECT_EQ(ModuleValuesOf(record), Values(3, 1));
}

TEST_F(ModuleSelectionTest, TypedCodeSelectsItsModule) {
    SystemConfigureParam record{};
    selection_.m_nCurrentGroup = 0;
    EXPECT_TRUE(selection_.OnModuleCodeChange("14", record));
    EXPECT_EQ(selection_.m_nCurrentGroup, 0);
    EXPECT_EQ(selection_.m_nCurrentModule, 4);
    EXPECT_EQ(selection_.m_CurrentModule.code, 14);
    EXPECT_EQ(ModuleValuesOf(record), Values(3, 1));

    // Not in the current group: group 0 is the next searched, and holds every module.
    selection_.m_nCurrentGroup = 1;
    // Code 15 is not in P4, and the search moves to group 0 instead of P5.
    EXPECT_TRUE(selection_.OnModuleCodeChange("15", record));
    EXPECT_EQ(selection_.m_nCurrentGroup, 0);
    EXPECT_EQ(selection_.m_nCurrentModule, 5);
    EXPECT_EQ(selection_.m_CurrentModule.code, 15);
    selection_.m_nCurrentGroup = 2;
    // Leading spaces and trailing non-digits are ignored, so this reads as 14, which is already in
    // group 2.
    EXPECT_TRUE(selection_.OnModuleCodeChange(" 14abc", record));
    EXPECT_EQ(selection_.m_nCurrentGroup, 2);
    EXPECT_EQ(selection_.m_nCurrentModule, 4);

    // A code no group lists changes nothing.
    EXPECT_FALSE(selection_.OnModuleCodeChange("77", record));
    EXPECT_EQ(selection_.m_CurrentModule.code, 14);
    EXPECT_EQ(ModuleValuesOf(record), Values(3, 1));
}

TEST(ShippedModuleTable, EveryModuleIdentifiesItself) {
    ModuleSelection selection;
    // SHIPPED_MODULE_TABLE is the workbook path given by the build.
    ASSERT_EQ(selection.table.Load(SHIPPED_MODULE_TABLE, kAll, kOther), "");
    ASSERT_GT(selection.table.Rows().size(), 10u);
    std::vector<std::string> groups;
    for (const ModuleGroup& group : selection.table.Groups()) groups.push_back(group.name);
    EXPECT_EQ(groups, (std::vector<std::string>{kAll, "P4", "P5", "P6", "P8", "P10", "P16"}));
    // Each row must come back as itself. So the shipped table must have no row with the same
    // nineteen values that the search reaches first, and each row's group name must equal its
    // spacing.
    for (size_t row = 1; row < selection.table.Rows().size(); ++row) {
        SystemConfigureParam record{};
        SetModuleValues(record, selection.table.Rows()[row].values);
        selection.m_nCurrentGroup = -1;
        selection.IdentifyModule(record);
        EXPECT_EQ(selection.m_nCurrentModule, static_cast<int>(row));
        EXPECT_EQ(selection.m_strCurrentGroupName, selection.table.Rows()[row].pixelSpacing);
    }
}

}  // namespace
