/*
 * Reads one worksheet of an .xls workbook with the FreeXL library into memory, as a header row of
 * column names and a list of text rows. Read first admits the file through OpenForReading and
 * hands FreeXL a path to the already-opened descriptor. It then picks the named sheet and converts
 * every cell to text with CellText. Workbook ties the library handle's lifetime to the read, and
 * Reason turns FreeXL status codes into messages. ColumnIndex and Field then look cells up by
 * case-insensitive column name.
 */
#include "configtool/core/sheet_table.h"

#include <freexl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/core/exception.h"
#include "platform/core/resolved_path.h"
#include "platform/core/text.h"

namespace configtool {

namespace {

// Closes the workbook however the reading ends.
class Workbook {
public:
    // When the open fails, the handle is left null and the status records why.
    explicit Workbook(const std::string& path) { status_ = freexl_open(path.c_str(), &handle_); }
    ~Workbook() {
        // A null handle means the open failed, so there is nothing to close.
        if (handle_) freexl_close(handle_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    int Status() const { return status_; }
    const void* Handle() const { return handle_; }

private:
    const void* handle_ = nullptr;
    int status_ = FREEXL_OK;
};

// The message names the path the caller gave, not the descriptor path the library opened.
std::string Reason(int status, const std::string& path) {
    switch (status) {
    case FREEXL_FILE_NOT_FOUND: return "The workbook \"" + path + "\" cannot be opened.";
    case FREEXL_INSUFFICIENT_MEMORY: return "Not enough memory to read the workbook.";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "The file holds no workbook.";
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER: return "The workbook holds text in a character set that cannot be read.";
    default: return "The workbook is damaged or no .xls file (error " + std::to_string(status) + ").";
    }
}

// A cell as the driver hands it to a text field.
std::string CellText(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT: return std::to_string(cell.value.int_value);
    case FREEXL_CELL_DOUBLE: {
        const double value = cell.value.double_value;
        char text[32];
        // An integral double below 1e15 prints without decimals, so 3.0 becomes "3" and 2.5
        // becomes "2.5" through %.15g.
        if (std::nearbyint(value) == value && std::fabs(value) < 1e15)
            std::snprintf(text, sizeof text, "%.0f", value);
        else
            std::snprintf(text, sizeof text, "%.15g", value);
        return text;
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    // Date and time cells arrive as text from the library, and a null text pointer yields an empty
    // string.
    case FREEXL_CELL_TIME: return cell.value.text_value ? cell.value.text_value : "";
    // Any other cell type, such as an empty cell, yields an empty string.
    default: return {};
    }
}

}  // namespace

bool SheetTable::Read(const std::string& path, const std::string& sheetName) {
    // Clearing first means a failed read leaves no columns and no rows.
    error_.clear();
    columns_.clear();
    rows_.clear();
    // The library opens a file by a name itself: it is given the regular file the read walk
    // admitted (OpenForReading), by the path of its descriptor, so that nothing that takes
    // the name meanwhile is opened (a FIFO would hold it, a device be acted on); by the name
    // only where /proc is missing. A missing file is the library's to tell.
    platform::FileDescriptor admitted;
    try {
        admitted = platform::OpenForReading(path);
    } catch (const platform::EStreamError& e) {
        // A missing file is left for the library's open to report. Any other failure stops here
        // with the exception's text.
        if (e.SystemError() != ENOENT) {
            error_ = e.what();
            return false;
        }
    }
    const std::string held = admitted.Valid() ? platform::DescriptorPath(admitted.Get()) : std::string();
    // The descriptor path is used only when it exists; otherwise the original name is opened.
    Workbook book(!held.empty() && ::access(held.c_str(), F_OK) == 0 ? held : path);
    if (book.Status() != FREEXL_OK) {
        error_ = Reason(book.Status(), path);
        return false;
    }
    unsigned int sheets = 0;
    unsigned int password = 0;
    if (freexl_get_info(book.Handle(), FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED) {
        error_ = "The workbook is protected by a password.";
        return false;
    }
    int status = freexl_get_info(book.Handle(), FREEXL_BIFF_SHEET_COUNT, &sheets);
    if (status != FREEXL_OK || sheets == 0) {
        error_ = status != FREEXL_OK ? Reason(status, path) : "The workbook has no sheet.";
        return false;
    }
    unsigned short chosen = 0;
    // When no sheet has the name, chosen stays 0 and the first sheet is read.
    for (unsigned short i = 0; i < sheets; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(book.Handle(), i, &name) == FREEXL_OK && name && sheetName == name) {
            chosen = i;
            break;
        }
    }
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    status = freexl_select_active_worksheet(book.Handle(), chosen);
    if (status == FREEXL_OK) status = freexl_worksheet_dimensions(book.Handle(), &rowCount, &columnCount);
    if (status != FREEXL_OK) {
        error_ = Reason(status, path);
        return false;
    }

    for (unsigned int row = 0; row < rowCount; ++row) {
        std::vector<std::string> fields;
        for (unsigned short column = 0; column < columnCount; ++column) {
            FreeXL_CellValue cell;
            status = freexl_get_cell_value(book.Handle(), row, column, &cell);
            // Any cell that fails to read aborts the whole read, discarding the rows gathered so
            // far.
            if (status != FREEXL_OK) {
                error_ = Reason(status, path);
                return false;
            }
            fields.push_back(CellText(cell));
        }
        // Sheet row 0 becomes the column names, so rows_[0] holds the sheet's second row.
        if (row == 0)
            columns_ = std::move(fields);
        else
            rows_.push_back(std::move(fields));
    }
    return true;
}

int SheetTable::ColumnIndex(const std::string& name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (platform::EqualIgnoringAsciiCase(columns_[i], name)) return static_cast<int>(i);
    return -1;
}

std::string SheetTable::Field(size_t row, const std::string& column) const {
    const int index = ColumnIndex(column);
    // An unknown column or a row past the end yields an empty string. Every stored row has the
    // sheet's full column count, so the index is valid.
    if (row >= rows_.size() || index < 0) return {};
    return rows_[row][static_cast<size_t>(index)];
}

}  // namespace configtool
