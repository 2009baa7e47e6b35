/*
 * Builds and runs the dialog frame shared by the table editors. The constructor lays out the
 * template's controls, adds an OK and Cancel column right of the grid (plus Import and Export when
 * the template names a file extension), wires the buttons and records the pixel layout that
 * resizeEvent later stretches. DoModal sets the language texts and fills the grid from the derived
 * editor's Shape and CellText before the dialog runs. OK and Export first run CheckGrid over the
 * value cells, then ReadGrid passes each cell to StoreCell. Import goes the other way, through
 * SetEntryValue and RefreshGrid.
 */
#include "configtool/shell/table_editor_frame.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <algorithm>
#include <vector>

#include "configtool/controls/grid_ctrl.h"
#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_text.h"
#include "configtool/pages/language_widget_view.h"
#include "configtool/pages/page_look.h"
#include "configtool/shell/table_file.h"
#include "platform/core/text.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/dialog_units.h"

using namespace platform;

namespace configtool {

namespace {

constexpr UINT kHeaderFormat = 0x11;       // centred, word break
constexpr UINT kCellFormat = 0x8025;       // centred, vertically centred, single line, end ellipsis
constexpr int kRowHeight = 32;
constexpr COLORREF kCellBack = 0xD0D0FF;
constexpr COLORREF kCellText = 0xFF0000;
constexpr COLORREF kFixedBack = 0xC0C0C0;
constexpr COLORREF kFixedText = 0x0000FF;
constexpr COLORREF kStaticText = 0xFF0000;
constexpr COLORREF kEditText = 0x400080;

// The buttons stand in a column right of the grid (dialog units).
constexpr int kFrameButtonWidth = 50;
constexpr int kFrameButtonHeight = 14;
constexpr int kMargin = 7;

// Both roles are set so that one helper serves labels, which draw with WindowText, and line edits,
// which draw with Text.
void SetTextColour(QWidget* control, COLORREF colour) {
    QPalette palette = control->palette();
    SetEnabledTextColour(palette, QPalette::WindowText, colour);
    SetEnabledTextColour(palette, QPalette::Text, colour);
    control->setPalette(palette);
}

// Null template strings become empty ones, so an editor without a filter or extension still gets a
// valid request.
FileDialogRequest TableFileRequest(FileDialogRequest::Kind kind, const TableEditorTemplate& t) {
    FileDialogRequest request;
    request.kind = kind;
    request.filter = t.fileFilter ? t.fileFilter : "";
    request.defaultExtension = t.fileExtension ? t.fileExtension : "";
    return request;
}

}  // namespace

// Only labels and line edits are recoloured; every other child, the grid and buttons included,
// keeps its palette.
void ApplyTableEditorColours(QWidget* dialog) {
    for (QWidget* control : ChildControls(dialog)) {
        if (auto* label = qobject_cast<QLabel*>(control)) {
            SetTextColour(label, kStaticText);
            label->setAutoFillBackground(false);  // transparent behind the text
        } else if (qobject_cast<QLineEdit*>(control)) {
            SetTextColour(control, kEditText);
        }
    }
}

CTableEditorDlg::CTableEditorDlg(MainDialogState& dlg, const TableEditorTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), dlg_(dlg), template_(dialogTemplate) {
    setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    SetTemplateFont(this);
    // The button column ends kMargin dialog units inside the right edge: a template 300 wide gives
    // x = 300 - 7 - 50 = 243.
    const int x = dialogTemplate.width - kMargin - kFrameButtonWidth;
    // Import and Export exist only when an extension is given; fileButtonsVisible only decides
    // whether they show, so hidden file buttons are still created and connected.
    const bool files = dialogTemplate.fileExtension != nullptr;
    const bool hideFiles = !dialogTemplate.fileButtonsVisible;
    // The extras are copied because the frame buttons are appended after them and the template's
    // span is const.
    std::vector<TemplateControl> controls(dialogTemplate.extraControls.begin(), dialogTemplate.extraControls.end());
    controls.push_back({IDOK, ControlKind::PushButton, "OK", x, 7, kFrameButtonWidth, kFrameButtonHeight});
    controls.push_back({IDCANCEL, ControlKind::PushButton, "Cancel", x, 25, kFrameButtonWidth, kFrameButtonHeight});
    if (files) {
        controls.push_back({IDC_TABLE_IMPORT, ControlKind::PushButton, "Import", x, 50, kFrameButtonWidth, kFrameButtonHeight,
                            hideFiles});
        controls.push_back({IDC_TABLE_EXPORT, ControlKind::PushButton, "Export", x, 68, kFrameButtonWidth, kFrameButtonHeight,
                            hideFiles});
    }
    CreateTemplateControls(this, {dialogTemplate.id, dialogTemplate.width, dialogTemplate.height, controls});

    // The grid is created apart from the template controls, with its own id and class name, and is
    // placed by converting its dialog-unit rectangle to pixels.
    m_Grid = new CGridCtrl(this);
    SetControlId(m_Grid, dialogTemplate.gridId);
    SetControlClassName(m_Grid, "CfgGridCtrl");
    m_Grid->setGeometry(DialogUnitsToPixels(
        *this, QRect(dialogTemplate.gridX, dialogTemplate.gridY, dialogTemplate.gridWidth, dialogTemplate.gridHeight)));

    // For a template without files, Import and Export are never looked up, so no null button
    // reaches connect.
    const auto button = [this](int id) { return qobject_cast<QAbstractButton*>(FindControl(this, id)); };
    connect(button(IDOK), &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(button(IDCANCEL), &QAbstractButton::clicked, this, [this] { OnCancel(); });
    if (files) {
        connect(button(IDC_TABLE_IMPORT), &QAbstractButton::clicked, this, [this] { OnImport(); });
        connect(button(IDC_TABLE_EXPORT), &QAbstractButton::clicked, this, [this] { OnExport(); });
    }
    // Runs after every control exists, so the template's labels and edits all get their colours.
    ApplyTableEditorColours(this);
    // At this point the size is the template's size in pixels, the base from which resizeEvent
    // measures growth.
    templateSize_ = size();
    gridPlace_ = m_Grid->geometry();
    // FindControl gives null for Import and Export when the template has no files, so only
    // existing buttons are recorded.
    for (int id : {IDOK, IDCANCEL, IDC_TABLE_IMPORT, IDC_TABLE_EXPORT})
        if (QWidget* frameButton = FindControl(this, id)) buttonPlaces_.emplace_back(frameButton, frameButton->pos());
}

CTableEditorDlg::~CTableEditorDlg() { ReleaseChildFocus(this); }

int CTableEditorDlg::DoModal() {
    // The grid is filled before exec shows the dialog. Any end other than Accepted, the window's
    // close box included, maps to IDCANCEL.
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CTableEditorDlg::OnInitDialog() {
    ApplyLanguageToDialog(dlg_.m_language, this, template_.id);
    InitGrid();
    return true;
}

void CTableEditorDlg::OnOK() {
    // A failing cell leaves the dialog open and stores nothing, not even the cells that passed.
    if (!CheckGrid()) return;
    // accept only ends exec's loop once control returns to it, so ReadGrid still runs before
    // DoModal returns IDOK.
    accept();
    ReadGrid();
}

void CTableEditorDlg::OnCancel() { reject(); }

// Row 0 gets the header format even in a grid with no fixed row.
UINT CTableEditorDlg::CellFormat(int row, int) const { return row == 0 ? kHeaderFormat : kCellFormat; }

void CTableEditorDlg::InitGrid() {
    m_Grid->SetEditable(true);
    CGridDefaultCell* normal = m_Grid->GetDefaultCell(false, false);
    normal->SetBackClr(kCellBack);
    normal->SetTextClr(kCellText);
    // The three fixed kinds: fixed row only, fixed column only, and the corner where both meet.
    for (const auto& [fixedRow, fixedCol] : {std::pair{true, false}, {false, true}, {true, true}}) {
        CGridDefaultCell* fixed = m_Grid->GetDefaultCell(fixedRow, fixedCol);
        fixed->SetBackClr(kFixedBack);
        fixed->SetTextClr(kFixedText);
    }
    const GridShape shape = Shape();
    m_Grid->SetRowCount(shape.rows);
    m_Grid->SetColumnCount(shape.cols);
    m_Grid->SetFixedRowCount(shape.fixedRows);
    m_Grid->SetFixedColumnCount(shape.fixedCols);
    // Every row gets kRowHeight and every column the shape's single width. CellText is asked for
    // every cell, fixed ones included, so the derived editor also supplies the headers and labels.
    for (int row = 0; row < shape.rows; ++row) {
        for (int col = 0; col < shape.cols; ++col) {
            m_Grid->SetRowHeight(row, kRowHeight);
            m_Grid->SetColumnWidth(col, shape.columnWidth);
            GV_ITEM item;
            item.mask = GVIF_TEXT | GVIF_FORMAT;
            item.row = row;
            item.col = col;
            item.nFormat = CellFormat(row, col);
            item.strText = Utf8ToUtf16(CellText(row, col));
            m_Grid->SetItem(&item);
        }
    }
}

bool CTableEditorDlg::CheckGrid() {
    // Only value cells are checked: the loops start past the fixed rows and columns. The scan goes
    // row by row and stops at the first problem.
    for (int row = m_Grid->GetFixedRowCount(); row < m_Grid->GetRowCount(); ++row) {
        for (int col = m_Grid->GetFixedColumnCount(); col < m_Grid->GetColumnCount(); ++col) {
            const std::string problem = CellProblem(row, col, Utf16ToUtf8(m_Grid->GetItemText(row, col)));
            if (problem.empty()) continue;
            // Only the offending cell stays selected, so the user sees which one the message
            // means.
            m_Grid->SetSelectedRange(row, col, row, col, false, true);
            m_Grid->EnsureVisible(row, col);  // the user sees which cell to correct
            MessageBox(this, problem, "");
            return false;
        }
    }
    return true;
}

std::string CTableEditorDlg::CellMessage(int row, int col, const std::string& text, const std::string& what) const {
    // The grid's own index is no number the user sees: the first value row shows 0 (or a
    // colour name) in its fixed column.
    const auto label = [this](int labelRow, int labelCol, int index) {
        std::string shown = TrimText(Utf16ToUtf8(m_Grid->GetItemText(labelRow, labelCol)));
        return shown.empty() ? std::to_string(index) : shown;
    };
    // A grid with no fixed column or row has no labels, so the raw grid index is used.
    const std::string rowLabel = m_Grid->GetFixedColumnCount() > 0 ? label(row, 0, row) : std::to_string(row);
    const std::string colLabel = m_Grid->GetFixedRowCount() > 0 ? label(0, col, col) : std::to_string(col);
    return "Row " + rowLabel + ", column " + colLabel + ": " + QuotedText(text) + " is not " + what + ".";
}

void CTableEditorDlg::ReadGrid() {
    for (int row = m_Grid->GetFixedRowCount(); row < m_Grid->GetRowCount(); ++row)
        for (int col = m_Grid->GetFixedColumnCount(); col < m_Grid->GetColumnCount(); ++col)
            StoreCell(row, col, Utf16ToUtf8(m_Grid->GetItemText(row, col)));
}

void CTableEditorDlg::RefreshGrid() {
    // In virtual mode no cell texts are set here and only the repaint follows.
    if (!m_Grid->GetVirtualMode()) {
        for (int row = m_Grid->GetFixedRowCount(); row < m_Grid->GetRowCount(); ++row) {
            for (int col = m_Grid->GetFixedColumnCount(); col < m_Grid->GetColumnCount(); ++col) {
                m_Grid->SetItemText(row, col, Utf8ToUtf16(CellText(row, col)));
                m_Grid->SetModified(row, col);
            }
        }
    }
    m_Grid->Invalidate();
}

// These defaults serve editors without files: every entry reads as 0 and a set value is dropped.
uint32_t CTableEditorDlg::EntryValue(int) const { return 0; }

void CTableEditorDlg::SetEntryValue(int, uint32_t) {}

void CTableEditorDlg::OnImport() {
    // A cancelled dialog, or one that returns no file, leaves the grid untouched.
    const FileDialogResult chosen = ShowFileDialog(this, TableFileRequest(FileDialogRequest::Kind::Open, template_));
    if (!chosen.accepted || chosen.files.empty()) return;
    // A file that cannot be read changes nothing, and says why.
    std::string failure;
    const std::optional<std::string> text = ReadTableFileText(chosen.files.front(), failure);
    if (!text) {
        MessageBox(this, failure, "");
        return;
    }
    // A file with a token that is no entry's value, or with more values than the table has
    // entries (the tables lie side by side), changes nothing.
    const size_t entries = static_cast<size_t>(EntryCount());
    // The limit bounds every token: with EntryLimit 255, a token "300" refuses the whole file and
    // its place is named.
    const TableFileValues read = ParseTableFile(*text, entries, EntryLimit());
    if (Refused(read)) {
        MessageBox(this, TableFileRefusal(read, entries, EntryLimit()), "");
        return;
    }
    // A file holds the whole table, as Export writes it: a shorter one would leave the rest
    // of the table from before, a mixture that no file and no card held.
    if (read.values.size() != entries) {
        MessageBox(this, TableFileCountRefusal(read.values.size(), entries), "");
        return;
    }
    // File order is entry order: the i-th value goes to entry i. RefreshGrid then rewrites the
    // value cells from the entries.
    for (size_t i = 0; i < read.values.size(); ++i) SetEntryValue(static_cast<int>(i), read.values[i]);
    RefreshGrid();
}

void CTableEditorDlg::OnExport() {
    // The grid is checked before the file dialog, so a bad cell is shown without a pointless file
    // prompt.
    if (!CheckGrid()) return;
    const FileDialogResult chosen = ShowFileDialog(this, TableFileRequest(FileDialogRequest::Kind::Save, template_));
    if (!chosen.accepted || chosen.files.empty()) return;
    // The file holds what the grid shows.
    ReadGrid();
    // Exactly EntryCount values are taken, each from its entry after ReadGrid has stored the
    // cells, which is the length that Import requires.
    std::vector<uint32_t> values(static_cast<size_t>(EntryCount()));
    for (size_t i = 0; i < values.size(); ++i) values[i] = EntryValue(static_cast<int>(i));
    // A file that cannot be written is told: the user would otherwise take the table as kept.
    if (const std::string failure = WriteTableFile(chosen.files.front(), TableFileText(values)); !failure.empty())
        MessageBox(this, failure, "");
}

void CTableEditorDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Growth is measured from the template size: a dialog 40 pixels wider gives a grid 40 pixels
    // wider and buttons 40 pixels further right at the same height. A dialog smaller than the
    // template clamps the grid at zero.
    const int dx = width() - templateSize_.width();
    const int dy = height() - templateSize_.height();
    m_Grid->setGeometry(gridPlace_.x(), gridPlace_.y(), std::max(gridPlace_.width() + dx, 0),
                        std::max(gridPlace_.height() + dy, 0));
    for (const auto& [frameButton, place] : buttonPlaces_) frameButton->move(place.x() + dx, place.y());
}

void CTableEditorDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape never close a table editor; only OK and Cancel do.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape: event->accept(); return;
        // Every other key keeps QDialog's handling.
        default: QDialog::keyPressEvent(event);
    }
}

}  // namespace configtool
