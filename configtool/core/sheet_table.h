#pragma once
#include <string>
#include <vector>

namespace configtool {

// One sheet of an .xls workbook read through FreeXL, shown as a spreadsheet database driver
// shows it to "SELECT * FROM [<sheet>$]": the first row names the columns and every row
// after it is a record whose fields are texts (numbers written in decimal, empty cells
// empty). Column names are compared without regard to case.
class SheetTable {
public:
    // Reads the sheet of that name, or the workbook's first sheet when no sheet has the
    // name. False when the workbook cannot be read, with the reason in Error(); the rows
    // read before the fault stay.
    bool Read(const std::string& path, const std::string& sheetName);
    const std::string& Error() const { return error_; }

    size_t RowCount() const { return rows_.size(); }
    bool HasColumn(const std::string& name) const { return ColumnIndex(name) >= 0; }
    // The field of a record; empty for a column the sheet lacks.
    std::string Field(size_t row, const std::string& column) const;

private:
    int ColumnIndex(const std::string& name) const;

    std::vector<std::string> columns_;
    std::vector<std::vector<std::string>> rows_;
    std::string error_;
};

}  // namespace configtool
