/*
 * Two grid editors over raw configuration bytes, each supplying its grid shape, cell text,
 * validity check and store to CTableEditorDlg. The illumination editor reads and writes
 * m_PreservedImageBytes directly. Bytes 0-31 hold the 32 brightness levels, and bytes 32-95 hold
 * the 32 illumination values, two bytes each, high byte first. The matrix editor shows the 24
 * bytes of UnRegularPixelTable in hexadecimal, eight per colour row.
 */
#include "configtool/shell/illumination_matrix_dlgs.h"

#include <cstdio>
#include <string_view>

#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_text.h"

namespace configtool {

namespace {

constexpr TableEditorTemplate kIllumination{206, "Illumination Brightness Level Table", 1347, 398, 264, 7, 7, 327, 250};
constexpr TableEditorTemplate kMatrix{181, "Unregular Module Pixel Matrix", 1347, 601, 100, 7, 7, 530, 86};

// Levels first, then the illumination values high byte first.
constexpr size_t kIlluminationStart = 32;
// The illumination limit fits the two bytes a value occupies; the level limit fits its one byte.
constexpr uint32_t kIlluminationLimit = 65535;
constexpr uint32_t kLevelLimit = 255;
// A register byte in hexadecimal.
constexpr uint32_t kRegisterLimit = 0xFF;

// A cell of the illumination table holds a plain number: digits only (or nothing), in range.
bool IsPlainNumberUpTo(std::string_view text, uint32_t limit) {
    // Any non-digit, including a sign or a space, fails here before conversion; an empty string
    // passes this test and only its value is checked below.
    if (text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const int value = DecimalValue(text);
    // The value >= 0 test keeps a negative result from wrapping to a large number in the unsigned
    // comparison.
    return value >= 0 && static_cast<uint32_t>(value) <= limit;
}

}  // namespace

// Illumination levels.

CDlgAdvanced_IlluminationBrightLevel::CDlgAdvanced_IlluminationBrightLevel(MainDialogState& dlg, QWidget* parent)
    : CTableEditorDlg(dlg, kIllumination, parent) {}

// kPairs + 1 rows give a header row and then one row per pair, in two columns.
CTableEditorDlg::GridShape CDlgAdvanced_IlluminationBrightLevel::Shape() const { return {kPairs + 1, 2, 1, 0, 236}; }

std::string CDlgAdvanced_IlluminationBrightLevel::CellText(int row, int col) const {
    // Header captions come from the language string table: 555 for column 0 and 556 for column 1.
    if (row == 0) return dlg_.m_language.GetStringTableText(col == 0 ? 555 : 556);
    const auto& bytes = dlg_.m_PreservedImageBytes;
    const size_t pair = static_cast<size_t>(row - 1);
    if (col == 1) return std::to_string(bytes[pair]);
    const size_t at = kIlluminationStart + 2 * pair;
    // Column 0 joins two bytes: for row 1, bytes 32 and 33 of 0x01 and 0xF4 give 256 + 244 = 500.
    return std::to_string(bytes[at] << 8 | bytes[at + 1]);
}

std::string CDlgAdvanced_IlluminationBrightLevel::CellProblem(int, int col, const std::string& text) const {
    // Column 0 holds illumination up to 65535 and column 1 holds levels up to 255; the message is
    // string 557 or 558 to match.
    if (IsPlainNumberUpTo(text, col == 0 ? kIlluminationLimit : kLevelLimit)) return {};
    return dlg_.m_language.GetStringTableText(col == 0 ? 557 : 558);
}

void CDlgAdvanced_IlluminationBrightLevel::StoreCell(int row, int col, const std::string& text) {
    auto& bytes = dlg_.m_PreservedImageBytes;
    const size_t pair = static_cast<size_t>(row - 1);
    // The text is not checked again here; the casts below keep only the low byte or bytes, so 300
    // in column 1 would store 44.
    const auto value = static_cast<uint32_t>(DecimalValue(text));
    if (col == 1) {
        bytes[pair] = static_cast<uint8_t>(value);
        return;
    }
    const size_t at = kIlluminationStart + 2 * pair;
    // Storing 500 puts 0x01 at at and 0xF4 at at + 1, which CellText reads back as 500.
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

// Irregular module pixel matrix.

CDlgAdvanced_UnregularModulePixelMatrix::CDlgAdvanced_UnregularModulePixelMatrix(MainDialogState& dlg,
                                                                                 QWidget* parent)
    : CTableEditorDlg(dlg, kMatrix, parent) {}

// Four rows give a header row plus the red, green and blue rows; nine columns give a label column
// plus eight byte columns.
CTableEditorDlg::GridShape CDlgAdvanced_UnregularModulePixelMatrix::Shape() const { return {4, 9, 1, 1, 86}; }

std::string CDlgAdvanced_UnregularModulePixelMatrix::CellText(int row, int col) const {
    const LanguageTexts& texts = dlg_.m_language;
    if (row == 0) {
        if (col == 0) return {};
        // Each register spans two columns: columns 3 and 4 are both register 2, with string 464 on
        // the odd column and 465 on the even one.
        return texts.GetStringTableText(463) + std::to_string((col + 1) / 2) + "_" +
               texts.GetStringTableText(col % 2 == 1 ? 464 : 465);
    }
    // Label rows come from strings 429 to 431, one per colour row.
    if (col == 0) return texts.GetStringTableText(428 + row);  // 429 red, 430 green, 431 blue
    char text[8];
    // Row r and column c map to byte 8*(r-1)+c-1, so row 2 column 3 is byte 10; "%02x" pads to two
    // lowercase digits.
    std::snprintf(text, sizeof text, "%02x", dlg_.m_Config.param.UnRegularPixelTable[8 * (row - 1) + col - 1]);
    return text;
}

std::string CDlgAdvanced_UnregularModulePixelMatrix::CellProblem(int row, int col, const std::string& text) const {
    if (UnsignedNumber(text, 16, kRegisterLimit)) return {};
    return CellMessage(row, col, text, "a hexadecimal number from 00 to ff");
}

void CDlgAdvanced_UnregularModulePixelMatrix::StoreCell(int row, int col, const std::string& text) {
    // Text that does not parse leaves the byte unchanged, because the store happens only when
    // UnsignedNumber yields a value.
    if (const std::optional<uint32_t> value = UnsignedNumber(text, 16, kRegisterLimit))
        dlg_.m_Config.param.UnRegularPixelTable[8 * (row - 1) + col - 1] = static_cast<uint8_t>(*value);
}

}  // namespace configtool
