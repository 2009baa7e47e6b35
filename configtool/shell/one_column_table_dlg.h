#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "configtool/shell/table_editor_frame.h"

namespace configtool {

// A table editor over one column of entries (the gamma, redundancy and scan mapping
// tables): cell (0,0) "X", cell (0,1) "Y", then one row per entry with its index in the
// fixed column and its value's text beside it.
class COneColumnTableDlg : public CTableEditorDlg {
protected:
    using CTableEditorDlg::CTableEditorDlg;

    GridShape Shape() const override;
    std::string CellText(int row, int col) const override;
    UINT CellFormat(int row, int col) const override;
    std::string CellProblem(int row, int col, const std::string& text) const override;
    void StoreCell(int row, int col, const std::string& text) override;

    // An entry's text in the grid (decimal), what a cell's text stores (its decimal value;
    // nothing when it is no decimal number up to the entry's limit) and what CellValue takes,
    // as the message names it.
    virtual std::string EntryText(int index) const;
    virtual std::optional<uint32_t> CellValue(const std::string& text) const;
    virtual std::string CellForm() const;
};

// The one-column editor of an array of the main dialog.
template <class T, size_t N>
class COneColumnTableOf : public COneColumnTableDlg {
protected:
    COneColumnTableOf(MainDialogState& dlg, std::array<T, N>& table, const TableEditorTemplate& dialogTemplate,
                      QWidget* parent)
        : COneColumnTableDlg(dlg, dialogTemplate, parent), table_(table) {}

    int EntryCount() const override { return static_cast<int>(N); }
    uint32_t EntryLimit() const override { return std::numeric_limits<T>::max(); }
    uint32_t EntryValue(int index) const override { return table_[static_cast<size_t>(index)]; }
    void SetEntryValue(int index, uint32_t value) override { table_[static_cast<size_t>(index)] = static_cast<T>(value); }

private:
    std::array<T, N>& table_;
};

}  // namespace configtool
