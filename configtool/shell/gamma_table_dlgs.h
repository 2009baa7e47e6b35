#pragma once
#include <cstdint>

#include "configtool/shell/one_column_table_dlg.h"

namespace configtool {

// The card's gamma correction table (template 193): 256 16-bit entries of m_GammaTable,
// which the card gamma transaction reads from the card and writes back.
class CDlgAdvanced_GammaCorrectionTable : public COneColumnTableOf<uint16_t, 256> {
public:
    static constexpr int kTemplateId = 193;
    explicit CDlgAdvanced_GammaCorrectionTable(MainDialogState& dlg, QWidget* parent = nullptr);
};

// The colour gamma tables of the card image (templates 197, 198, 199): 256 16-bit entries
// each of m_GammaTableRed, m_GammaTableGreen and m_GammaTableBlue.
class CDlgAdvanced_GammaCorrectionTable_Red : public COneColumnTableOf<uint16_t, 256> {
public:
    static constexpr int kTemplateId = 197;
    explicit CDlgAdvanced_GammaCorrectionTable_Red(MainDialogState& dlg, QWidget* parent = nullptr);
};

class CDlgAdvanced_GammaCorrectionTable_Green : public COneColumnTableOf<uint16_t, 256> {
public:
    static constexpr int kTemplateId = 198;
    explicit CDlgAdvanced_GammaCorrectionTable_Green(MainDialogState& dlg, QWidget* parent = nullptr);
};

class CDlgAdvanced_GammaCorrectionTable_Blue : public COneColumnTableOf<uint16_t, 256> {
public:
    static constexpr int kTemplateId = 199;
    explicit CDlgAdvanced_GammaCorrectionTable_Blue(MainDialogState& dlg, QWidget* parent = nullptr);
};

}  // namespace configtool
