/*
 * Builds and queries the module-type table. Load reads the sheet through SheetTable into rows_,
 * whose row 0 is a placeholder, and into groups_, whose group 0 lists every code and is followed
 * by one group per distinct pixel-spacing text in first-seen order. Groups hold codes rather than
 * row indices, so every lookup maps a code back to its earliest row through RowOfCode.
 * ModuleSelection keeps the current group, row and a copy of that row. IdentifyModule matches a
 * record's 19 scanning bytes to a row, while SelectGroup, SelectModule and OnModuleCodeChange move
 * the selection and write the chosen bytes back into the record.
 */
#include "configtool/core/module_table.h"

#include <algorithm>

#include "configtool/core/sheet_table.h"
#include "configtool/core/tool_text.h"

namespace configtool {

using cardparams::SystemConfigureParam;

// Entry i names the column read into values[i], which ModuleValuesOf and SetModuleValues pair with
// kModuleFields[i], so the two arrays must keep the same order.
const std::array<const char*, kModuleValueCount> kModuleValueColumns = {
    "counting",      "scanmode",      "pixelmode",     "dataoutputrow", "returnpixel",
    "returndirection", "datareverse", "reverse16pixel", "reverse8pixel", "reverse4pixel",
    "reverse2pixel", "reverse16row",  "reverse8row",   "reverse4row",   "reverse2row",
    "reverse16kou",  "reverse8kou",   "reverse4kou",   "reverse2kou"};

namespace {

using Field = uint8_t SystemConfigureParam::*;

// The record fields of the 19 values, in the order of the columns.
constexpr std::array<Field, kModuleValueCount> kModuleFields = {
    &SystemConfigureParam::ScanCounting,      &SystemConfigureParam::ScanningMode,
    &SystemConfigureParam::ScanningPixelMode, &SystemConfigureParam::DataOutputRow,
    &SystemConfigureParam::ReturnPixel,       &SystemConfigureParam::ReturnDirection,
    &SystemConfigureParam::DataReverse,       &SystemConfigureParam::_16PixelReverse,
    &SystemConfigureParam::_8PixelReverse,    &SystemConfigureParam::_4PixelReverse,
    &SystemConfigureParam::_2PixelReverse,    &SystemConfigureParam::_16RowReverse,
    &SystemConfigureParam::_8RowReverse,      &SystemConfigureParam::_4RowReverse,
    &SystemConfigureParam::_2RowReverse,      &SystemConfigureParam::_16KouReverse,
    &SystemConfigureParam::_8KouReverse,      &SystemConfigureParam::_4KouReverse,
    &SystemConfigureParam::_2KouReverse};

// Load passes this sheet name to SheetTable::Read, which reads the first sheet when no sheet has
// this name.
constexpr char kSheetName[] = "Sheet1";
constexpr char kCodeColumn[] = "code";
constexpr char kPixelSpacingColumn[] = "pixelspacing";
constexpr char kDescriptionColumn[] = "description";
constexpr char kDatabaseError[] = "database ERROR: ";

// The first row (after row 0) with the code; -1 when none.
int RowOfCode(const std::vector<ModuleRecord>& rows, uint16_t code) {
    // Starting at 1 keeps the placeholder row 0, whose code is 0, from ever matching. When codes
    // repeat, the earliest row wins, so later rows with the same code are never reached by code.
    for (size_t row = 1; row < rows.size(); ++row)
        if (rows[row].code == code) return static_cast<int>(row);
    return -1;
}

}  // namespace

ModuleValues ModuleValuesOf(const SystemConfigureParam& record) {
    ModuleValues values{};
    // Each member pointer reads one byte field of the record, so values follows the column order.
    for (size_t i = 0; i < kModuleValueCount; ++i) values[i] = record.*kModuleFields[i];
    return values;
}

void SetModuleValues(SystemConfigureParam& record, const ModuleValues& values) {
    // This is the inverse of ModuleValuesOf; no other field of the record is touched.
    for (size_t i = 0; i < kModuleValueCount; ++i) record.*kModuleFields[i] = values[i];
}

ModuleTable::ModuleTable(const std::string& allGroups, const std::string& otherRow) { Reset(allGroups, otherRow); }

void ModuleTable::Reset(const std::string& allGroups, const std::string& otherRow) {
    // The previous contents are discarded. Row 0 keeps code 0 and all-zero values until
    // IdentifyModule overwrites its values.
    rows_.assign(1, ModuleRecord{});
    rows_[0].description = CutUtf16Units(otherRow, kModuleTextUnits);
    groups_.assign(1, ModuleGroup{});
    groups_[0].name = CutUtf16Units(allGroups, kModuleTextUnits);
}

std::string ModuleTable::Load(const std::string& path, const std::string& allGroups, const std::string& otherRow) {
    Reset(allGroups, otherRow);
    SheetTable sheet;
    std::string error;
    // A failed read does not return here: the error text is kept and returned below unless a
    // missing column replaces it.
    if (!sheet.Read(path, kSheetName)) error = kDatabaseError + sheet.Error();
    // When there are no rows, the result is the read error, or empty when the sheet merely held no
    // records.
    if (sheet.RowCount() == 0) return error;

    std::vector<const char*> columns = {kCodeColumn, kPixelSpacingColumn, kDescriptionColumn};
    columns.insert(columns.end(), kModuleValueColumns.begin(), kModuleValueColumns.end());
    for (const char* column : columns) {
        // A missing column stops the load before any row is stored, leaving only row 0 and group
        // 0.
        if (!sheet.HasColumn(column)) return kDatabaseError + std::string("The sheet has no column \"") + column + "\".";
    }

    // The first record of the sheet is not a module; a group holds at most kMaxGroupCodes
    // codes, and group 0 lists every row, so later rows are left out.
    const size_t last = std::min(sheet.RowCount() - 1, kMaxGroupCodes);
    // Sheet records 1..last become rows 1..last in the same order, so a row's index equals its
    // record index. For example, 5 records give last = 4, while 2000 records give last = 1024.
    for (size_t index = 1; index <= last; ++index) {
        ModuleRecord row;
        // The cast keeps the code to 16 bits, and the values below are likewise cast to 8 bits.
        row.code = static_cast<uint16_t>(DecimalValue(sheet.Field(index, kCodeColumn)));
        row.pixelSpacing = CutUtf16Units(sheet.Field(index, kPixelSpacingColumn), kModuleTextUnits);
        row.description = CutUtf16Units(sheet.Field(index, kDescriptionColumn), kModuleTextUnits);
        for (size_t i = 0; i < kModuleValueCount; ++i)
            row.values[i] = static_cast<uint8_t>(DecimalValue(sheet.Field(index, kModuleValueColumns[i])));

        // The search starts at group 1, so a pixel spacing equal to group 0's name still gets its
        // own group. For example, spacings P10, P16, P10 give group 1 "P10" with the first and
        // third codes and group 2 "P16" with the second.
        size_t group = 1;
        while (group < groups_.size() && groups_[group].name != row.pixelSpacing) ++group;
        if (group == groups_.size()) groups_.push_back(ModuleGroup{row.pixelSpacing, {}});
        groups_[group].codes.push_back(row.code);
        // Group 0 gets every code in sheet order, so its position i is code list entry i, not a
        // row index.
        groups_[0].codes.push_back(row.code);
        rows_.push_back(std::move(row));
    }
    // The result is empty on success, otherwise the read error text.
    return error;
}

int ModuleTable::FindModuleGroup(const std::string& name) const {
    // Names are compared exactly, and group 0 is included, so a spacing that equals group 0's name
    // resolves to group 0.
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].name == name) return static_cast<int>(i);
    return -1;
}

int ModuleTable::FindModuleInGroup(int group, const ModuleValues& candidate) const {
    // -2 lets callers tell a negative group from a valid group that has no match.
    if (group < 0) return -2;
    if (static_cast<size_t>(group) >= groups_.size()) return -1;
    for (uint16_t code : groups_[static_cast<size_t>(group)].codes) {
        const int row = RowOfCode(rows_, code);
        // Each listed code is mapped to its earliest row, and row 0 is excluded, so the
        // placeholder never matches.
        if (row > 0 && rows_[static_cast<size_t>(row)].values == candidate) return row;
    }
    return -1;
}

int ModuleTable::PositionInGroup(int group, int row) const {
    // For group 0, positions are taken to be row indices.
    if (group == 0) return row;
    if (group < 0 || static_cast<size_t>(group) >= groups_.size() || row < 0 ||
        static_cast<size_t>(row) >= rows_.size())
        return -1;
    const std::vector<uint16_t>& codes = groups_[static_cast<size_t>(group)].codes;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == rows_[static_cast<size_t>(row)].code) return static_cast<int>(i);
    return -1;
}

int ModuleTable::RowAtPosition(int group, int position) const {
    if (group < 0 || static_cast<size_t>(group) >= groups_.size() || position < 0) return -1;
    // In group 0 a position is a row index, so position 0 yields the placeholder row 0.
    if (group == 0) return static_cast<size_t>(position) < rows_.size() ? position : -1;
    const std::vector<uint16_t>& codes = groups_[static_cast<size_t>(group)].codes;
    if (static_cast<size_t>(position) >= codes.size()) return -1;
    // A code with no row yields -1 through RowOfCode.
    return RowOfCode(rows_, codes[static_cast<size_t>(position)]);
}

std::pair<int, int> ModuleTable::FindModuleCode(int first, uint16_t code) const {
    // A position of group 0 is a row: the row that carries the code.
    const auto search = [&](size_t group) -> int {
        if (group == 0) return RowOfCode(rows_, code);
        const std::vector<uint16_t>& codes = groups_[group].codes;
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == code) return static_cast<int>(i);
        return -1;
    };
    // An out-of-range first is ignored, so every group is searched in order. Group 0 then comes
    // first, and the result is (0, row).
    const bool hasFirst = first >= 0 && static_cast<size_t>(first) < groups_.size();
    if (hasFirst) {
        if (const int position = search(static_cast<size_t>(first)); position >= 0) return {first, position};
    }
    for (size_t group = 0; group < groups_.size(); ++group) {
        // The group already searched is skipped.
        if (hasFirst && group == static_cast<size_t>(first)) continue;
        if (const int position = search(group); position >= 0) return {static_cast<int>(group), position};
    }
    return {-1, -1};
}

void ModuleSelection::IdentifyModule(const SystemConfigureParam& record) {
    const ModuleValues candidate = ModuleValuesOf(record);
    int group = -1;
    int row = -1;
    const auto searchFrom = [&](int skip) {
        // The loop stops at the first group that matches, and it never visits group 0, which the
        // fallback below handles.
        for (size_t g = 1; g < table.Groups().size() && group < 0; ++g) {
            if (static_cast<int>(g) == skip) continue;
            row = table.FindModuleInGroup(static_cast<int>(g), candidate);
            if (row >= 0) group = static_cast<int>(g);
        }
    };
    // At start-up the index is -1, so the group is found by its remembered name, which is "ALL" by
    // default.
    const int first = m_nCurrentGroup >= 0 ? m_nCurrentGroup : table.FindModuleGroup(m_strCurrentGroupName);
    if (first >= 0) {
        row = table.FindModuleInGroup(first, candidate);
        // Only a non-negative row counts as a match, since FindModuleInGroup also returns -1 and
        // -2.
        if (row >= 0) group = first;
    }
    if (group < 0) searchFrom(m_nCurrentGroup >= 0 ? m_nCurrentGroup : -1);
    if (group < 0) {
        group = 0;
        row = 0;
        // The placeholder row takes the record's values, so the selection mirrors the card even
        // when no module matches.
        table.Row(0).values = candidate;
    }
    m_nCurrentGroup = group;
    m_nCurrentModule = row;
    // Group and row indices are always in range here: they come from a match or from the 0/0
    // fallback.
    m_strCurrentGroupName = table.Groups()[static_cast<size_t>(group)].name;
    m_CurrentModule = table.Rows()[static_cast<size_t>(row)];
}

void ModuleSelection::SelectGroup(int index, SystemConfigureParam& record) {
    // An out-of-range index leaves the selection and the record unchanged.
    if (index < 0 || static_cast<size_t>(index) >= table.Groups().size()) return;
    m_strCurrentGroupName = table.Groups()[static_cast<size_t>(index)].name;
    // The name is looked up again, so a group sharing an earlier group's name resolves to the
    // earlier index.
    m_nCurrentGroup = std::max(table.FindModuleGroup(m_strCurrentGroupName), 0);
    // In group 0, position 0 is row 0, so choosing group 0 writes the placeholder's values into
    // the record.
    SelectModule(0, record);
}

void ModuleSelection::SelectGroupByName(const std::string& name) {
    // An unknown name falls back to group 0, which Reset guarantees exists.
    m_nCurrentGroup = std::max(table.FindModuleGroup(name), 0);
    m_strCurrentGroupName = table.Groups()[static_cast<size_t>(m_nCurrentGroup)].name;
}

bool ModuleSelection::SelectModule(int position, SystemConfigureParam& record) {
    const int row = table.RowAtPosition(m_nCurrentGroup, position);
    // When the position holds no row, the record and the selection stay unchanged.
    if (row < 0) return false;
    m_nCurrentModule = row;
    m_CurrentModule = table.Rows()[static_cast<size_t>(row)];
    SetModuleValues(record, m_CurrentModule.values);
    // "Output 32 rows" overrides DataOutputRow on the card: the module's rows take effect
    // only without it, as when the output rows are chosen on the scanning page.
    record.Scanning32OutputRow = 0;
    return true;
}

bool ModuleSelection::OnModuleCodeChange(const std::string& text, SystemConfigureParam& record) {
    // The current group is searched first. Its result is a position within the group, or a row
    // index when the group is 0.
    const auto [group, position] = FindModuleCode(static_cast<uint16_t>(DecimalValue(text)));
    if (group < 0) return false;
    // The group is selected again by name, which picks the earliest group bearing that name.
    SelectGroupByName(table.Groups()[static_cast<size_t>(group)].name);
    return SelectModule(position, record);
}

std::string ModuleSelection::GroupCaption() const {
    // Before IdentifyModule runs, the index is -1 and the caption shows group 0's name.
    const int group = m_nCurrentGroup < 0 ? 0 : m_nCurrentGroup;
    return static_cast<size_t>(group) < table.Groups().size() ? table.Groups()[static_cast<size_t>(group)].name : "";
}

// This is the description of the copied row, so it does not follow later edits to the table.
std::string ModuleSelection::ModuleCaption() const { return m_CurrentModule.description; }

}  // namespace configtool
