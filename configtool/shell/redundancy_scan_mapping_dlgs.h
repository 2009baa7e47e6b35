#pragma once
#include <cstdint>
#include <string>

#include "configtool/shell/one_column_table_dlg.h"

namespace configtool {

// The redundancy table (template 201): the 32 bytes of m_RedundancyTable, each shown as
// eight binary digits; its files hold the bytes in decimal.
class CDlgAdvanced_Redundancy : public COneColumnTableOf<uint8_t, 32> {
public:
    static constexpr int kTemplateId = 201;
    explicit CDlgAdvanced_Redundancy(MainDialogState& dlg, QWidget* parent = nullptr);

protected:
    std::string EntryText(int index) const override;
    // A binary number of one to eight digits.
    std::optional<uint32_t> CellValue(const std::string& text) const override;
    std::string CellForm() const override;
};

// The scan (dot) mapping table (template 200): the 256 bytes of m_ScanMappingTable in
// decimal, with visible Import and Export.
class CDlgAdvanced_ScanMapping : public COneColumnTableOf<uint8_t, 256> {
public:
    static constexpr int kTemplateId = 200;
    explicit CDlgAdvanced_ScanMapping(MainDialogState& dlg, QWidget* parent = nullptr);
};

}  // namespace configtool
