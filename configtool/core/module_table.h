#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cardcontrol/params/records.h"

// The table of known LED module types: the workbook "ModuleParam.xls" lists each type with
// its code, pixel spacing, description and the 19 scanning values it sets; the tool groups
// the types by pixel spacing and finds the type that matches the card's scanning values.
namespace configtool {

constexpr size_t kModuleValueCount = 19;
using ModuleValues = std::array<uint8_t, kModuleValueCount>;

// The workbook's columns of the 19 values, in the order of ModuleValues.
extern const std::array<const char*, kModuleValueCount> kModuleValueColumns;

// The 19 scanning fields of a parameter record, and back.
ModuleValues ModuleValuesOf(const cardparams::SystemConfigureParam& record);
void SetModuleValues(cardparams::SystemConfigureParam& record, const ModuleValues& values);

// Texts of the table are cut to 259 characters, as its fixed text fields hold.
constexpr size_t kModuleTextUnits = 259;

// One module type (one row of the table).
struct ModuleRecord {
    uint16_t code = 0;
    std::string pixelSpacing;
    std::string description;
    ModuleValues values{};

    bool operator==(const ModuleRecord&) const = default;
};

// The module types of one pixel spacing, by code, in sheet order.
struct ModuleGroup {
    std::string name;
    std::vector<uint16_t> codes;
};

class ModuleTable {
public:
    // A group holds at most this many codes; rows beyond it are left out of the table.
    static constexpr size_t kMaxGroupCodes = 1024;

    // Only row 0 (description otherRow) and group 0 (name allGroups).
    ModuleTable(const std::string& allGroups = {}, const std::string& otherRow = {});

    // Reads the workbook's "Sheet1" once for rows and groups. Row 0 is otherRow, the
    // module-less row; rows 1.. are the sheet's records after the first (which is not
    // stored). Group 0 (allGroups) lists every stored row's code; one group per distinct
    // pixel spacing lists its rows' codes. On failure the table holds row 0 and group 0
    // and the result is the text to show: "database ERROR: " and the reason.
    std::string Load(const std::string& path, const std::string& allGroups, const std::string& otherRow);

    const std::vector<ModuleRecord>& Rows() const { return rows_; }
    const std::vector<ModuleGroup>& Groups() const { return groups_; }
    ModuleRecord& Row(size_t index) { return rows_[index]; }

    // The first group named name; -1 when none.
    int FindModuleGroup(const std::string& name) const;
    // The row of the first module listed in group whose values equal candidate; -1 when
    // none (or no such group), -2 when group is negative.
    int FindModuleInGroup(int group, const ModuleValues& candidate) const;
    // Group 0: the row itself; another group: the position of the row's code in its list;
    // -1 when not listed.
    int PositionInGroup(int group, int row) const;
    // The row that position of group stands for (group 0: the row of that index, another
    // group: the first row with the code at that position); -1 when there is none.
    int RowAtPosition(int group, int position) const;
    // The first (group, position) whose code is code: the group first first (when it is a
    // group), then every other group in order; (-1, -1) when none.
    std::pair<int, int> FindModuleCode(int first, uint16_t code) const;

private:
    void Reset(const std::string& allGroups, const std::string& otherRow);

    std::vector<ModuleRecord> rows_;
    std::vector<ModuleGroup> groups_;
};

// The main dialog's current module: the table with the current group and row, and what
// the two selector buttons show.
class ModuleSelection {
public:
    ModuleTable table;
    int m_nCurrentGroup = -1;  // -1 until IdentifyModule first runs
    std::string m_strCurrentGroupName = "ALL";
    int m_nCurrentModule = 0;  // a row of the table
    ModuleRecord m_CurrentModule;

    // Finds the group and row whose values the record's scanning fields hold (the current
    // group first, or at start-up the group named m_strCurrentGroupName); none: group 0
    // and row 0, which then takes the record's values.
    void IdentifyModule(const cardparams::SystemConfigureParam& record);
    // Makes group index current and its first module too (writing it into the record).
    void SelectGroup(int index, cardparams::SystemConfigureParam& record);
    void SelectGroupByName(const std::string& name);
    // Makes the module at position of the current group current and writes its values
    // into the record; false when the position holds no module.
    bool SelectModule(int position, cardparams::SystemConfigureParam& record);
    int PositionInCurrentGroup(int row) const { return table.PositionInGroup(m_nCurrentGroup, row); }
    std::pair<int, int> FindModuleCode(uint16_t code) const { return table.FindModuleCode(m_nCurrentGroup, code); }
    // The module-code edit changed: selects the module of the typed code (decimal); false
    // when no group lists it, and then nothing changes.
    bool OnModuleCodeChange(const std::string& text, cardparams::SystemConfigureParam& record);

    // The captions of the pixel-spacing and module buttons.
    std::string GroupCaption() const;
    std::string ModuleCaption() const;
};

}  // namespace configtool
