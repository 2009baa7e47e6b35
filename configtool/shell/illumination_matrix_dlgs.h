#pragma once
#include <string>

#include "configtool/shell/table_editor_frame.h"

namespace configtool {

// The illumination brightness level table (template 206): 32 pairs of ambient illumination
// (lux, 0-65535) and sign brightness level (0-255) in m_PreservedImageBytes. A cell holds
// a plain number in its range (digits only; an empty cell counts as 0).
class CDlgAdvanced_IlluminationBrightLevel : public CTableEditorDlg {
public:
    static constexpr int kTemplateId = 206;
    static constexpr int kPairs = 32;
    explicit CDlgAdvanced_IlluminationBrightLevel(MainDialogState& dlg, QWidget* parent = nullptr);

protected:
    GridShape Shape() const override;
    std::string CellText(int row, int col) const override;
    std::string CellProblem(int row, int col, const std::string& text) const override;
    void StoreCell(int row, int col, const std::string& text) override;
};

// The irregular module pixel matrix (template 181): the 24 register bytes
// UnRegularPixelTable_1 to _24 of m_Config as red, green and blue rows of four registers,
// each a high and a low byte, in hexadecimal (00 to ff).
class CDlgAdvanced_UnregularModulePixelMatrix : public CTableEditorDlg {
public:
    static constexpr int kTemplateId = 181;
    explicit CDlgAdvanced_UnregularModulePixelMatrix(MainDialogState& dlg, QWidget* parent = nullptr);

protected:
    GridShape Shape() const override;
    std::string CellText(int row, int col) const override;
    std::string CellProblem(int row, int col, const std::string& text) const override;
    void StoreCell(int row, int col, const std::string& text) override;
};

}  // namespace configtool
