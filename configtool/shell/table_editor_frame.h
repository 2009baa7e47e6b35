#pragma once
#include <QDialog>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "configtool/controls/grid_types.h"
#include "configtool/pages/dialog_template.h"

class CGridCtrl;
class QKeyEvent;
class QResizeEvent;

namespace configtool {

class MainDialogState;

// Import and Export of the editors that keep their table in files.
constexpr int IDC_TABLE_IMPORT = 1374;
constexpr int IDC_TABLE_EXPORT = 1375;

// What a table editor's template holds: its id and caption, the grid control's id and
// place (dialog units), the dialog's size, and the Import and Export buttons with the file
// type they use (no extension: the editor keeps no files).
struct TableEditorTemplate {
    int id;
    const char* caption;
    int gridId;
    int width, height;
    int gridX, gridY, gridWidth, gridHeight;
    const char* fileExtension = nullptr;
    const char* fileFilter = nullptr;
    bool fileButtonsVisible = false;
    // Further controls of the template (labels).
    std::span<const TemplateControl> extraControls = {};
};

// The frame the tool's table editors share: a modal dialog with one grid filled from a
// table of the main dialog, OK (the grid back into the table) and Cancel, and for some
// tables Import and Export of a text file of decimal numbers. OK and Export take the grid
// only when every value cell holds one of the editor's numbers in range, an import only a
// file whose every token is a number in range and that holds the whole table. Enter and Escape never close it; static
// texts are blue and edit texts purple. A derived editor gives the grid's shape, the text
// of each cell, what a value cell may hold and what it stores.
class CTableEditorDlg : public QDialog {
public:
    ~CTableEditorDlg() override;

    // Initialises the dialog and runs it; IDOK or IDCANCEL.
    int DoModal();
    // The language texts of the template, then the grid from the table.
    virtual bool OnInitDialog();
    // When every value cell passes CheckGrid: closes with IDOK, then reads the grid back
    // into the table. Otherwise the dialog stays open and the table as it was.
    void OnOK();
    void OnCancel();

    // The grid from the table: shape, colours, sizes, every cell's text and format.
    void InitGrid();
    // Checks every value cell; the first that fails is selected, scrolled into view and
    // named in a message. True when all pass.
    bool CheckGrid();
    // Every value cell's text into the table.
    void ReadGrid();
    // Every value cell's text anew from the table (after an import).
    void RefreshGrid();
    // Buttons 1374 and 1375: the table from a file and into one.
    void OnImport();
    void OnExport();

    const TableEditorTemplate& Template() const { return template_; }
    CGridCtrl* m_Grid = nullptr;

protected:
    struct GridShape {
        int rows, cols, fixedRows, fixedCols;
        int columnWidth = 96;
    };

    CTableEditorDlg(MainDialogState& dlg, const TableEditorTemplate& dialogTemplate, QWidget* parent);

    virtual GridShape Shape() const = 0;
    virtual std::string CellText(int row, int col) const = 0;
    // Header row 0x11, every other cell 0x8025.
    virtual UINT CellFormat(int row, int col) const;
    // Empty when a value cell's text is one of the editor's numbers in range; otherwise the
    // message that says what the cell must hold.
    virtual std::string CellProblem(int row, int col, const std::string& text) const = 0;
    // A value cell's text (that passed CellProblem) into its entry.
    virtual void StoreCell(int row, int col, const std::string& text) = 0;
    // The message for a cell that is not what, naming the cell by the labels the grid shows
    // in its fixed column and row: "Row 2, column Y: "abc" is not <what>."
    std::string CellMessage(int row, int col, const std::string& text, const std::string& what) const;

    // The table as the file holds it (editors with Import and Export): its entries in order,
    // each at most EntryLimit.
    virtual int EntryCount() const { return 0; }
    virtual uint32_t EntryLimit() const { return 0; }
    virtual uint32_t EntryValue(int index) const;
    virtual void SetEntryValue(int index, uint32_t value);

    void keyPressEvent(QKeyEvent* event) override;
    // A larger (maximised) frame grows the grid; the buttons keep their place beside it.
    void resizeEvent(QResizeEvent* event) override;

    MainDialogState& dlg_;

private:
    const TableEditorTemplate& template_;
    // The template's layout in pixels: the dialog's size, the grid's place and the buttons'.
    QSize templateSize_;
    QRect gridPlace_;
    std::vector<std::pair<QWidget*, QPoint>> buttonPlaces_;
};

// The table editors' colours of their static texts (blue) and edit controls (purple text).
void ApplyTableEditorColours(QWidget* dialog);

}  // namespace configtool
