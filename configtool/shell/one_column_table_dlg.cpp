/*
 * Implements the one-column grid on top of four entry hooks (count, limit, value, set) and three
 * text hooks that derived editors may override. Grid row r, for r of 1 or more, is entry r - 1:
 * row 1 shows index 0 beside the first entry's text.
 */
#include "configtool/shell/one_column_table_dlg.h"

#include "configtool/core/tool_text.h"

namespace configtool {

// The grid has EntryCount() + 1 rows, a header plus one row per entry, in two columns.
COneColumnTableDlg::GridShape COneColumnTableDlg::Shape() const { return {EntryCount() + 1, 2, 1, 1}; }

std::string COneColumnTableDlg::CellText(int row, int col) const {
    if (row == 0) return col == 0 ? "X" : "Y";
    return col == 0 ? std::to_string(row - 1) : EntryText(row - 1);
}

UINT COneColumnTableDlg::CellFormat(int row, int col) const {
    // The corner cell is also centred vertically.
    return row == 0 && col == 0 ? 0x15 : CTableEditorDlg::CellFormat(row, col);
}

std::string COneColumnTableDlg::CellProblem(int row, int col, const std::string& text) const {
    // An empty string means the text is accepted; otherwise the message names the form from
    // CellForm.
    return CellValue(text) ? std::string() : CellMessage(row, col, text, CellForm());
}

void COneColumnTableDlg::StoreCell(int row, int, const std::string& text) {
    // Row 1 is entry 0, and the column argument is not used.
    if (const std::optional<uint32_t> value = CellValue(text)) SetEntryValue(row - 1, *value);
}

std::string COneColumnTableDlg::EntryText(int index) const { return std::to_string(EntryValue(index)); }

std::optional<uint32_t> COneColumnTableDlg::CellValue(const std::string& text) const {
    // Base 10, bounded by EntryLimit: 255 for a uint8_t table and 65535 for a uint16_t one.
    return UnsignedNumber(text, 10, EntryLimit());
}

std::string COneColumnTableDlg::CellForm() const {
    return "a decimal number from 0 to " + std::to_string(EntryLimit());
}

}  // namespace configtool
