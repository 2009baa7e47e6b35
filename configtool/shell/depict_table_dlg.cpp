/*
 * An editor in which the user records, point index by point index, which cell of a display unit's
 * grid each index maps to, while a worker thread asks the card to show the step for the next
 * missing index. OnInitDialog sizes the grid from the configuration, copies the points from the
 * main dialog and starts the worker. Mouse handlers turn drawing-area coordinates into cells
 * through Layout and CellAt, append points and take undo snapshots. Draw paints everything from
 * the same Layout and scroll offsets. The worker and the UI thread share only m_nCount and
 * m_bStopWorker, and DestroyWindow must stop the worker before the points are handed back or the
 * window goes.
 */
#include "configtool/shell/depict_table_dlg.h"

#include <poll.h>

#include <QEvent>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <string>
#include <utility>

#include "configtool/core/card_lock.h"
#include "configtool/core/main_dialog_state.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/language_widget_view.h"
#include "configtool/shell/corvalinder_dlg.h"
#include "configtool/shell/table_file.h"
#include "platform/core/text.h"
#include "platform/io/thread.h"
#include "platform/ui/application.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/message_window.h"
#include "platform/ui/ui_application.h"

using namespace platform;

namespace configtool {

namespace {

// Geometry of the drawing, in pixels.
constexpr int kHeaderStrip = 16;
// The left and top margins place the grid's corner; the right and bottom ones are taken off the
// canvas size to give viewRight and viewBottom, past which the scroll bars and the OK and Cancel
// row sit.
constexpr int kMarginLeft = 20;
constexpr int kMarginTop = 60;
constexpr int kMarginRight = 36;
constexpr int kMarginBottom = 72;
constexpr int kScrollBarThickness = 28;
// Layout uses the larger cell size while the dialog is maximised; the label font is half the cell
// height, so it is rebuilt when this changes.
constexpr Size kCellSize{50, 30};
constexpr Size kMaximisedCellSize{60, 40};
// Offsets are in pixels: arrow clicks move 1 and page clicks move 4, whatever page step the bar
// itself holds for its thumb size.
constexpr int kLineStep = 1;
constexpr int kPageStep = 4;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// Colours (COLORREF).
constexpr COLORREF kBackground = 0x00F0F0;
constexpr COLORREF kCellArea = 0xC3C3C3;
// Draw fills the first point's cell apart from the others and labels it "A"; later points show
// their index counted from 1.
constexpr COLORREF kFirstPoint = 0x0000FF;
constexpr COLORREF kPoint = 0xFFFFFF;
constexpr COLORREF kLabelText = 0xFF0000;
constexpr COLORREF kPath = 0x0000FF;
constexpr COLORREF kHover = 0xFFFFFF;
constexpr COLORREF kGridLine = 0x000000;
constexpr COLORREF kHeaderText = 0x000000;

// Shown on button release once every cell of the unit has a point.
constexpr char kFinished[] = "Depict mapping talbe finished!";
constexpr char kExportIncomplete[] = "Please depict all mapping data before exporting!";
constexpr char kImportMismatch[] =
    "The file holds a point outside this display unit or a point twice; nothing was imported.";
constexpr char kImportHalfPoint[] =
    "The file holds an odd number of values, a column without its row; nothing was imported.";
// A point's column and row are bytes.
constexpr uint32_t kMaxCellIndex = 255;
// Import and Export both reach the file dialog through DmtRequest with this filter and default
// extension.
constexpr char kDmtExtension[] = "dmt";
constexpr char kDmtFilter[] = "Dmt Files (*.dmt)|*.dmt||";

constexpr int kInitialWidth = 640;
constexpr int kInitialHeight = 420;

// kWorkerPoll is the wait between checks of the count; kWorkerRest is the short pause after each
// pass of the worker.
constexpr auto kWorkerPoll = std::chrono::milliseconds(50);
constexpr auto kWorkerRest = std::chrono::milliseconds(5);

// Sleeps for the time, or less when the thread is asked to end.
void Rest(Thread& self, std::chrono::milliseconds time) {
    // poll returns when the cancel descriptor becomes readable or the time runs out; its result is
    // ignored, so callers recheck m_bStopWorker themselves.
    pollfd p{self.Cancel().Fd(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(time.count()));
}

FileDialogRequest DmtRequest(FileDialogRequest::Kind kind) {
    FileDialogRequest request;
    request.kind = kind;
    request.filter = kDmtFilter;
    request.defaultExtension = kDmtExtension;
    return request;
}

// In serial mode the worker's pass closes the port it opened (WM_REQ_STOP_COM) at its end,
// also when a request on the way failed.
class SerialPortClose {
public:
    SerialPortClose(HWND mainWindow, bool serial) : mainWindow_(mainWindow), serial_(serial) {}
    // The destructor runs when StepThroughMissingPoints returns and also while an exception
    // unwinds it; a second throw during unwinding would end the program, so any failure of the
    // stop request is swallowed.
    ~SerialPortClose() {
        if (!serial_) return;
        try {
            SendMessage(mainWindow_, WM_REQ_STOP_COM);
        } catch (...) {
            // The failure on its way is the one to show.
        }
    }
    // A copy would send the stop request a second time.
    SerialPortClose(const SerialPortClose&) = delete;
    SerialPortClose& operator=(const SerialPortClose&) = delete;

private:
    const HWND mainWindow_;
    const bool serial_;
};

HWND MainWindowOf(MainDialogState& dlg) {
    auto* window = dynamic_cast<MessageWindow*>(&dlg);
    // Without a MessageWindow the handle is 0.
    return window ? window->Handle() : 0;
}

}  // namespace

// The drawing area: the whole client area under the buttons and scroll bars.
class CDlgAdvanced_DepictTable::DrawingArea : public CustomDrawnWidget {
public:
    explicit DrawingArea(CDlgAdvanced_DepictTable& owner) : CustomDrawnWidget(&owner), owner_(owner) {}

    // Mouse messages reach the owner in the drawing area's client coordinates; the point is
    // decoded from lParam for every message but only these three use it.
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const Point point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        switch (message) {
            case WM_MOUSEMOVE: owner_.OnMouseMove(wParam, point); return 0;
            case WM_LBUTTONDOWN: owner_.OnLButtonDown(wParam, point); return 0;
            case WM_LBUTTONUP: owner_.OnLButtonUp(wParam, point); return 0;
            default: return CustomDrawnWidget::WndProc(message, wParam, lParam);
        }
    }

protected:
    // The update rectangle is ignored; the whole editor is redrawn each time.
    void Paint(DeviceContext& dc, const Rect&) override { owner_.Draw(dc); }

private:
    CDlgAdvanced_DepictTable& owner_;
};

CDlgAdvanced_DepictTable::CDlgAdvanced_DepictTable(MainDialogState& dlg, QWidget* parent)
    : QDialog(parent), dlg_(dlg), mainWindow_(MainWindowOf(dlg)) {
    setWindowTitle(QStringLiteral("Depict mapping table"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    SetTemplateFont(this);
    canvas_ = new DrawingArea(*this);
    // autoDefault is off so that a focused button never takes over Enter from OK, the only default
    // button.
    const auto addButton = [this](int id, const char* text, bool visible) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setAutoDefault(false);
        // The ids let PlaceControls find the buttons again through FindControl.
        SetControlId(button, id);
        button->resize(kButtonWidth, kButtonHeight);
        button->setVisible(visible);
        return button;
    };
    connect(addButton(IDC_UNDO, "Undo", true), &QPushButton::clicked, this, [this] { OnUndo(); });
    connect(addButton(IDC_CLEAR, "Clear", true), &QPushButton::clicked, this, [this] { OnClear(); });
    // Import, Export and "Button2" are in the template but not shown.
    connect(addButton(IDC_IMPORT, "Import", false), &QPushButton::clicked, this, [this] { OnImport(); });
    connect(addButton(IDC_EXPORT, "Export", false), &QPushButton::clicked, this, [this] { OnExport(); });
    // Created without a handler.
    addButton(IDC_BUTTON2, "Button2", false);
    QPushButton* ok = addButton(IDOK, "OK", true);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(addButton(IDCANCEL, "Cancel", true), &QPushButton::clicked, this, [this] { OnCancel(); });

    hScroll_ = new QScrollBar(Qt::Horizontal, this);
    vScroll_ = new QScrollBar(Qt::Vertical, this);
    SetControlId(hScroll_, IDC_HSCROLL);
    SetControlId(vScroll_, IDC_VSCROLL);
    // Both bars start hidden; UpdateScrollBars shows one only when its scroll limit is above zero.
    for (QScrollBar* bar : {hScroll_, vScroll_}) {
        bar->hide();
        bar->setSingleStep(kLineStep);
        const bool horizontal = bar == hScroll_;
        // The editor moves the offset itself (page steps of 4 pixels) and puts the thumb there.
        connect(bar, &QScrollBar::actionTriggered, this, [this, bar, horizontal](int action) {
            int code = -1;
            switch (action) {
                case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
                case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
                case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
                case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
                case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
                default: break;
            }
            if (code >= 0) Scroll(horizontal, code, bar->sliderPosition());
            // Actions with no code (to minimum, to maximum) leave the offset alone, so the thumb
            // snaps back.
            bar->setSliderPosition(horizontal ? m_nHorzOffset : m_nVertOffset);
        });
        // The final thumb position is applied once the drag ends.
        connect(bar, &QScrollBar::sliderReleased, this, [this, bar, horizontal] {
            Scroll(horizontal, SB_THUMBPOSITION, bar->sliderPosition());
        });
    }
    // 0xFF marks an unmapped entry, as LoadSnapshot and OnClear also use.
    m_ColumnTable.fill(0xFF);
    m_RowTable.fill(0xFF);
    // The grid is still 0 by 0 here; OnInitDialog sets its size and lays out again.
    resize(kInitialWidth, kInitialHeight);
}

CDlgAdvanced_DepictTable::~CDlgAdvanced_DepictTable() {
    // A no-op when done has already stopped the worker.
    DestroyWindow();
    ReleaseChildFocus(this);
}

int CDlgAdvanced_DepictTable::DoModal() {
    // OnInitDialog runs before exec so the grid and the worker exist when the dialog first shows.
    OnInitDialog();
    const int result = exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    DestroyWindow();
    return result;
}

bool CDlgAdvanced_DepictTable::OnInitDialog() {
    ApplyLanguageToDialog(dlg_.m_language, this, kTemplateId);
    const auto& param = dlg_.m_Config.param;
    // Integer division, for example DisplayUnitWidth 63 gives 64 / 4 = 16 columns, and
    // DisplayUnitHeight 31 with ScanType 1 gives 32 / 2 = 16 rows.
    m_nColumns = (param.DisplayUnitWidth + 1) / 4;
    m_nRows = (param.DisplayUnitHeight + 1) / (param.ScanType + 1);
    CopyFromMainDialog();
    // With no points, the undo list stays empty until the first click records one.
    if (m_nCount != 0) TakeSnapshot();
    OnSize();
    // The worker is started at most once; if Start fails worker_ is dropped, so WorkerRunning
    // reports false and DestroyWindow has nothing to stop.
    if (!worker_) {
        // The link mode cannot change while the editor is open.
        serial_ = dlg_.m_nCommMode == 0;
        lanHost_ = serial_ ? std::string() : dlg_.m_wndCardControl.LanHost();
        lanPort_ = serial_ ? 0 : dlg_.m_wndCardControl.LanPort();
        m_bStopWorker = false;
        worker_ = std::make_unique<Thread>([this](Thread& self) { WorkerThreadProc(self); });
        if (!worker_->Start()) worker_.reset();
    }
    return true;
}

void CDlgAdvanced_DepictTable::OnOK() {
    // accept runs the overridden done, which stops the worker, so the points reach the main dialog
    // only after the worker has ended.
    accept();
    CopyToMainDialog();
}

void CDlgAdvanced_DepictTable::OnCancel() { reject(); }

void CDlgAdvanced_DepictTable::done(int result) {
    // The worker ends before the window goes.
    DestroyWindow();
    QDialog::done(result);
}

void CDlgAdvanced_DepictTable::DestroyWindow() {
    // Safe to call again: worker_ is reset once stopped.
    if (!worker_) return;
    // Set before Terminate so both worker loops see the stop as soon as their Rest returns.
    m_bStopWorker = true;
    worker_->Terminate();
    // The worker may be waiting for the main dialog, which answers on this thread.
    while (!worker_->WaitFor(std::chrono::milliseconds(10))) Application::ProcessMessages();
    worker_.reset();
}

void CDlgAdvanced_DepictTable::CopyFromMainDialog() {
    // Whole arrays are copied, entries past the count included.
    m_ColumnTable = dlg_.m_DepictColumnTable;
    m_RowTable = dlg_.m_DepictRowTable;
    m_nCount = dlg_.m_nDepictCount;
}

void CDlgAdvanced_DepictTable::CopyToMainDialog() {
    dlg_.m_DepictColumnTable = m_ColumnTable;
    dlg_.m_DepictRowTable = m_RowTable;
    dlg_.m_nDepictCount = m_nCount;
}

// The worker: for as long as points are missing it holds the card in set-up step m, m being
// the next point's index, and moves on when the user has set that point. A request that fails
// (its handler throws) is shown in the program's exception box; the worker then waits for the
// user to change the points before it asks the card again, and holds nothing meanwhile.
void CDlgAdvanced_DepictTable::WorkerThreadProc(Thread& self) {
    // For example, a pass failing at count 3 leaves the worker idle until a click makes it 4 or
    // Undo makes it 2.
    int failedAt = -1;  // the count at the last failed pass
    while (!m_bStopWorker) {
        const int total = Total();
        // Nothing to step through: wait for a change (Clear, Undo) rather than open the port.
        if (m_nCount >= total || m_nCount == failedAt) {
            Rest(self, kWorkerPoll);
            continue;
        }
        failedAt = -1;
        try {
            StepThroughMissingPoints(self, total);
        } catch (...) {
            failedAt = m_nCount;
            // No exception box while the editor is closing.
            if (!m_bStopWorker) UiApplication::ShowException(std::current_exception());
        }
        Rest(self, kWorkerRest);
    }
}

void CDlgAdvanced_DepictTable::StepThroughMissingPoints(Thread& self, int total) {
    // The page button that opened the editor holds m_bBusy until it has ended the card's
    // set-up mode; an editor opened alone holds it for the pass.
    const BusyHold busy(dlg_.m_bBusy);
    // Declared after busy, so it is destroyed first: the serial port is closed before the busy
    // hold ends.
    const SerialPortClose closing(mainWindow_, serial_);
    if (serial_) SendMessage(mainWindow_, WM_REQ_START_COM);
    // m is re-read from the count after each step, so Undo, Clear or Import moving the count back
    // makes the next request ask for that earlier step.
    for (int m = m_nCount; m < total && !m_bStopWorker; m = m_nCount) {
        if (serial_) {
            SendMessage(mainWindow_, WM_REQ_SETUP_WIZARD, static_cast<WPARAM>(m));
        } else {
            // Each step holds the card for its exchange, as every operation does; while another
            // program has it, the step is asked again.
            const CardLock lock(lanHost_, lanPort_);
            if (!lock.Held()) {
                Rest(self, kWorkerPoll);
                continue;
            }
            SendMessage(mainWindow_, WM_REQ_SETUP_WIZARD, static_cast<WPARAM>(m));
        }
        // After each request the worker waits until the count moves away from m, by a click or any
        // other change.
        Rest(self, kWorkerPoll);
        while (m_nCount == m && !m_bStopWorker) Rest(self, kWorkerPoll);
    }
}

// Geometry.

CDlgAdvanced_DepictTable::Geometry CDlgAdvanced_DepictTable::Layout() const {
    const Size cell = isMaximized() ? kMaximisedCellSize : kCellSize;
    const int width = canvas_->width();
    const int height = canvas_->height();
    const int gridWidth = kHeaderStrip + m_nColumns * cell.cx;
    const int gridHeight = kHeaderStrip + m_nRows * cell.cy;
    // viewRight and viewBottom are canvas edges minus the right and bottom margins, for example
    // 640 - 36 = 604.
    Geometry g{kMarginLeft, kMarginTop, width - kMarginRight, height - kMarginBottom, cell.cx, cell.cy};
    // A window larger than the grid shows it centred.
    const int spareWidth = g.viewRight - kMarginLeft - gridWidth;
    const int spareHeight = g.viewBottom - kMarginTop - gridHeight;
    if (spareWidth > 0) g.left += spareWidth / 2;
    if (spareHeight > 0) g.top += spareHeight / 2;
    return g;
}

std::optional<std::pair<int, int>> CDlgAdvanced_DepictTable::CellAt(Point point) const {
    const Geometry g = Layout();
    const int cellsLeft = g.left + kHeaderStrip;
    const int cellsTop = g.top + kHeaderStrip;
    // The point must lie inside the unscrolled span of the cells and inside the visible area.
    if (point.x < cellsLeft || point.x >= cellsLeft + m_nColumns * g.cellWidth || point.x > g.viewRight) return {};
    if (point.y < cellsTop || point.y >= cellsTop + m_nRows * g.cellHeight || point.y > g.viewBottom) return {};
    // For example with cellsLeft 36, width 50 and no offset, x = 120 gives (120 - 36) / 50 =
    // column 1; with offset 30, x = 36 gives column 0.
    const int column = (m_nHorzOffset - cellsLeft + point.x) / g.cellWidth;
    const int row = (m_nVertOffset - cellsTop + point.y) / g.cellHeight;
    // The far edge of a scrolled grid lies one cell beyond the last.
    if (column >= m_nColumns || row >= m_nRows) return {};
    return std::pair{column, row};
}

Point CDlgAdvanced_DepictTable::CellCentre(int column, int row) const {
    const Geometry g = Layout();
    // Mirrors CellAt: the cell's scrolled corner plus half a cell.
    return {g.left + kHeaderStrip + column * g.cellWidth - m_nHorzOffset + g.cellWidth / 2,
            g.top + kHeaderStrip + row * g.cellHeight - m_nVertOffset + g.cellHeight / 2};
}

// Points, snapshots and buttons.

bool CDlgAdvanced_DepictTable::IsPoint(int column, int row) const {
    // The atomic count is read once so the loop bound cannot change under it.
    const int count = m_nCount;
    for (int i = 0; i < count; ++i)
        if (m_ColumnTable[i] == column && m_RowTable[i] == row) return true;
    return false;
}

bool CDlgAdvanced_DepictTable::AddPoint(int column, int row) {
    const int count = m_nCount;
    // Refusing occupied cells keeps each cell mapped at most once; the limit keeps the count
    // within one byte.
    if (count >= kMaxPoints || IsPoint(column, row)) return false;
    m_ColumnTable[count] = static_cast<uint8_t>(column);
    m_RowTable[count] = static_cast<uint8_t>(row);
    // The count is stored last, so a worker that sees the new count also sees the entry written.
    m_nCount = static_cast<uint8_t>(count + 1);
    return true;
}

void CDlgAdvanced_DepictTable::TakeSnapshot() {
    const int count = m_nCount;
    // Layout: the count, then column and row for each point, so two points make five bytes.
    std::vector<uint8_t> snapshot{static_cast<uint8_t>(count)};
    for (int i = 0; i < count; ++i) {
        snapshot.push_back(m_ColumnTable[i]);
        snapshot.push_back(m_RowTable[i]);
    }
    // Trimmed before the push, so the list holds at most kUndoDepth + 1 snapshots.
    if (m_UndoList.size() > kUndoDepth) m_UndoList.pop_back();
    m_UndoList.push_front(std::move(snapshot));
    // Any new snapshot empties the list of undone ones.
    m_UndoneList.clear();
}

void CDlgAdvanced_DepictTable::LoadSnapshot(const std::vector<uint8_t>& snapshot) {
    // The whole table the snapshot holds: entries past its count are unmapped, so that OK
    // hands on what the grid shows.
    m_ColumnTable.fill(0xFF);
    m_RowTable.fill(0xFF);
    // An empty snapshot means no points.
    const int count = snapshot.empty() ? 0 : snapshot[0];
    // The loop also stops where the snapshot's bytes end.
    for (int i = 0; i < count && 2 * i + 2 < static_cast<int>(snapshot.size()); ++i) {
        m_ColumnTable[i] = snapshot[2 * i + 1];
        m_RowTable[i] = snapshot[2 * i + 2];
    }
    m_nCount = static_cast<uint8_t>(count);
}

void CDlgAdvanced_DepictTable::OnLButtonDown(WPARAM, Point point) {
    m_bLButtonDown = true;
    const auto cell = CellAt(point);
    // A click outside the cells or on an existing point only starts the drag state.
    if (!cell || !AddPoint(cell->first, cell->second)) return;
    Redraw();
    // Only clicks take snapshots; points added by dragging are recorded in the next click's
    // snapshot, so one Undo removes them with that click.
    TakeSnapshot();
}

void CDlgAdvanced_DepictTable::OnMouseMove(WPARAM, Point point) {
    const auto cell = CellAt(point);
    // While dragging, every new cell the pointer crosses becomes the next point and the hover cell
    // is not updated.
    if (m_bLButtonDown) {
        if (cell && AddPoint(cell->first, cell->second)) Redraw();
        return;
    }
    // Redraws only when the pointer enters another cell or leaves the grid.
    if (cell == m_Hover) return;
    m_Hover = cell;
    Redraw();
}

void CDlgAdvanced_DepictTable::OnLButtonUp(WPARAM, Point) {
    m_bLButtonDown = false;
    // Checked on every release, wherever the pointer is.
    if (m_nCount >= Total()) MessageBox(this, kFinished, "");
}

void CDlgAdvanced_DepictTable::OnClear() {
    m_nCount = 0;
    m_ColumnTable.fill(0xFF);
    m_RowTable.fill(0xFF);
    // Undo goes back as far as the cleared grid, never to the points before Clear.
    m_UndoList.clear();
    // One snapshot of the empty grid is left, and Undo needs two, so nothing goes back past Clear.
    TakeSnapshot();
    Redraw();
}

void CDlgAdvanced_DepictTable::OnUndo() {
    // The front snapshot is the grid as it is now; at least one is always kept.
    if (m_UndoList.size() > 1) {
        m_UndoneList.push_front(std::move(m_UndoList.front()));
        m_UndoList.pop_front();
        // Shows the state recorded before the last click.
        LoadSnapshot(m_UndoList.front());
    }
    Redraw();
}

void CDlgAdvanced_DepictTable::OnImport() {
    const FileDialogResult chosen = ShowFileDialog(this, DmtRequest(FileDialogRequest::Kind::Open));
    if (!chosen.accepted || chosen.files.empty()) return;
    std::string failure;
    const std::optional<std::string> text = ReadTableFileText(chosen.files.front(), failure);
    if (!text) {
        // ReadTableFileText fills failure when it returns nothing.
        MessageBox(this, failure, "");
        return;
    }
    // No more points than the unit has cells and the one-byte count can hold; every token a
    // cell's column or row.
    const size_t most = 2 * static_cast<size_t>(std::min(kMaxPoints, Total()));
    const TableFileValues read = ParseTableFile(*text, most, kMaxCellIndex);
    if (Refused(read)) {
        MessageBox(this, TableFileRefusal(read, most, kMaxCellIndex), "");
        return;
    }
    const std::vector<uint32_t>& values = read.values;
    const size_t points = values.size() / 2;
    // A file of another unit (or a broken one) would map points onto the wrong cells once
    // packed for the card: refuse it whole.
    if (values.size() % 2 != 0) {
        MessageBox(this, kImportHalfPoint, "");
        return;
    }
    // The set catches a cell given twice.
    std::set<std::pair<uint32_t, uint32_t>> cells;
    for (size_t k = 0; k < points; ++k) {
        const uint32_t column = values[2 * k], row = values[2 * k + 1];
        if (column >= static_cast<uint32_t>(m_nColumns) || row >= static_cast<uint32_t>(m_nRows) ||
            !cells.insert({column, row}).second) {
            MessageBox(this, kImportMismatch, "");
            return;
        }
    }
    // Import writes straight into the main dialog's tables, so the imported points stay there even
    // if the editor is then cancelled.
    for (size_t k = 0; k < points; ++k) {
        dlg_.m_DepictColumnTable[k] = static_cast<uint8_t>(values[2 * k]);
        dlg_.m_DepictRowTable[k] = static_cast<uint8_t>(values[2 * k + 1]);
    }
    // At most 255 points, since the parser allows at most twice kMaxPoints values.
    dlg_.m_nDepictCount = static_cast<uint8_t>(points);
    CopyFromMainDialog();
    // Added on top of the undo list, so Undo returns to the points held before the import.
    if (m_nCount != 0) TakeSnapshot();
    Redraw();
}

void CDlgAdvanced_DepictTable::OnExport() {
    // Only a table covering every cell is written.
    if (m_nCount != Total()) {
        MessageBox(this, kExportIncomplete, "");
        return;
    }
    const FileDialogResult chosen = ShowFileDialog(this, DmtRequest(FileDialogRequest::Kind::Save));
    if (!chosen.accepted || chosen.files.empty()) return;
    // A successful save dialog also hands the points to the main dialog.
    CopyToMainDialog();
    std::vector<uint32_t> values;
    for (int i = 0; i < m_nCount; ++i) {
        values.push_back(m_ColumnTable[i]);
        values.push_back(m_RowTable[i]);
    }
    // WriteTableFile returns an empty string on success.
    if (const std::string failure = WriteTableFile(chosen.files.front(), TableFileText(values)); !failure.empty())
        MessageBox(this, failure, "");
}

// Scrolling and layout.

int CDlgAdvanced_DepictTable::ScrollLimit(bool horizontal) const {
    const Geometry g = Layout();
    // For example 20 columns of 50 give 16 + 1000 = 1016 pixels; with a page of 604 - 20 = 584 the
    // offset may go up to 432.
    const int range = kHeaderStrip + (horizontal ? m_nColumns * g.cellWidth : m_nRows * g.cellHeight);
    const int page = horizontal ? g.viewRight - g.left : g.viewBottom - g.top;
    return std::max(0, range - page);
}

void CDlgAdvanced_DepictTable::Scroll(bool horizontal, int code, int thumb) {
    int& offset = horizontal ? m_nHorzOffset : m_nVertOffset;
    switch (code) {
        case SB_LINEUP: offset -= kLineStep; break;
        case SB_LINEDOWN: offset += kLineStep; break;
        case SB_PAGEUP: offset -= kPageStep; break;
        case SB_PAGEDOWN: offset += kPageStep; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: offset = thumb; break;
        // Unknown codes change nothing and do not redraw.
        default: return;
    }
    // Keeps the offset within 0 and the limit whatever the step or thumb value.
    offset = std::clamp(offset, 0, ScrollLimit(horizontal));
    QScrollBar* bar = horizontal ? hScroll_ : vScroll_;
    // The thumb is moved only when it differs from the offset.
    if (bar->sliderPosition() != offset) bar->setSliderPosition(offset);
    Redraw();
}

// Entry points for scroll codes in the SB_ form, as the bars' handlers also use.
void CDlgAdvanced_DepictTable::OnHScroll(int code, int thumb) { Scroll(true, code, thumb); }

void CDlgAdvanced_DepictTable::OnVScroll(int code, int thumb) { Scroll(false, code, thumb); }

void CDlgAdvanced_DepictTable::UpdateScrollBars() {
    const Geometry g = Layout();
    // Clamping here pulls the offset back when a larger window shrinks the scroll limit.
    const auto setUp = [](QScrollBar* bar, int limit, int page, int& offset) {
        offset = std::clamp(offset, 0, limit);
        bar->setVisible(limit > 0);
        bar->setRange(0, limit);
        // The page step only sizes the thumb; page clicks still move kPageStep through Scroll.
        bar->setPageStep(std::max(page, 1));
        bar->setSliderPosition(offset);
    };
    setUp(hScroll_, ScrollLimit(true), g.viewRight - g.left, m_nHorzOffset);
    setUp(vScroll_, ScrollLimit(false), g.viewBottom - g.top, m_nVertOffset);
    // The bars sit just past the view's far edges, inside the right and bottom margins.
    hScroll_->setGeometry(g.left, g.viewBottom, std::max(g.viewRight - g.left, 0), kScrollBarThickness);
    vScroll_->setGeometry(g.viewRight, g.top, kScrollBarThickness, std::max(g.viewBottom - g.top, 0));
}

void CDlgAdvanced_DepictTable::PlaceControls() {
    // Buttons are placed from the right margin; Import and Export are placed though hidden.
    const int right = width() - kMarginRight;
    const int bottom = height();
    const auto place = [this](int id, int x, int y) {
        if (QWidget* button = FindControl(this, id)) button->move(x, y);
    };
    place(IDC_UNDO, right - 80, 16);
    place(IDC_CLEAR, right - 180, 16);
    place(IDC_EXPORT, right - 320, 16);
    place(IDC_IMPORT, right - 420, 16);
    place(IDOK, right - 180, bottom - 32);
    place(IDCANCEL, right - 80, bottom - 32);
}

void CDlgAdvanced_DepictTable::OnSize() {
    // The canvas covers the whole client area; the buttons and bars, created after it, stay above
    // it.
    canvas_->setGeometry(rect());
    UpdateScrollBars();
    PlaceControls();
    Redraw();
}

void CDlgAdvanced_DepictTable::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    OnSize();
}

void CDlgAdvanced_DepictTable::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Maximised, the cells grow.
    if (event->type() == QEvent::WindowStateChange) OnSize();
}

// Drawing.

std::shared_ptr<Font> CDlgAdvanced_DepictTable::CreateLabelFont(int height) {
    // A negative height asks GDI for that character height; Draw passes minus half the cell
    // height, so 30-pixel cells give -15.
    LogFont lf;
    lf.faceName = "Arial";
    lf.height = height;
    lf.weight = kFontWeightBold;
    return Font::Create(lf);
}

std::shared_ptr<Font> CDlgAdvanced_DepictTable::CreateHeaderFont() {
    LogFont lf;
    lf.faceName = "Courier New";
    lf.height = PointsToHeight(10);
    return Font::Create(lf);
}

CustomDrawnWidget* CDlgAdvanced_DepictTable::Canvas() const { return canvas_; }

void CDlgAdvanced_DepictTable::Redraw() { canvas_->Invalidate(); }

Bitmap CDlgAdvanced_DepictTable::PaintToBitmap() { return canvas_->PaintToBitmap(); }

void CDlgAdvanced_DepictTable::Draw(DeviceContext& dc) {
    const Geometry g = Layout();
    const Rect client{0, 0, canvas_->width(), canvas_->height()};
    dc.FillRect(client, Brush::SolidColor(kBackground));
    const int cellsLeft = g.left + kHeaderStrip;
    const int cellsTop = g.top + kHeaderStrip;
    // gridLeft and gridTop are where column 0 and row 0 lie after scrolling, possibly left of or
    // above the view.
    const int gridLeft = cellsLeft - m_nHorzOffset;
    const int gridTop = cellsTop - m_nVertOffset;
    const int gridRight = gridLeft + m_nColumns * g.cellWidth;
    const int gridBottom = gridTop + m_nRows * g.cellHeight;
    // What of the cells is in view (the last grid lines included).
    const Rect view = Rect{cellsLeft, cellsTop, g.viewRight + 1, g.viewBottom + 1}.Intersect(
        {gridLeft, gridTop, gridRight + 1, gridBottom + 1});
    const auto cellRect = [&](int column, int row) {
        return Rect{gridLeft + column * g.cellWidth, gridTop + row * g.cellHeight,
                    gridLeft + (column + 1) * g.cellWidth, gridTop + (row + 1) * g.cellHeight};
    };

    // The label font is rebuilt only when the cell height changes, which happens on maximising or
    // restoring.
    if (!labelFont_ || labelFontHeight_ != g.cellHeight) {
        labelFont_ = CreateLabelFont(-(g.cellHeight / 2));
        labelFontHeight_ = g.cellHeight;
    }
    if (!headerFont_) headerFont_ = CreateHeaderFont();

    // The clip to the cells is undone by RestoreDC before the headers are drawn.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(view);
    dc.FillRect(view, Brush::SolidColor(kCellArea));
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.SelectFont(labelFont_);
    dc.SetTextColor(kLabelText);
    const int count = m_nCount;
    for (int i = 0; i < count; ++i) {
        Rect rect = cellRect(m_ColumnTable[i], m_RowTable[i]);
        dc.FillRect(rect, Brush::SolidColor(i == 0 ? kFirstPoint : kPoint));
        // The second point shows "2", the tenth "10".
        const std::u16string label = i == 0 ? u"A" : Utf8ToUtf16(std::to_string(i + 1));
        dc.DrawText(label, rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc.SelectPen(Pen{PenStyle::Solid, 1, kPath});
    // The path joins the point centres in the order they were set.
    for (int i = 0; i < count; ++i) {
        const Rect rect = cellRect(m_ColumnTable[i], m_RowTable[i]);
        const int x = (rect.left + rect.right) / 2;
        const int y = (rect.top + rect.bottom) / 2;
        if (i == 0)
            dc.MoveTo(x, y);
        else
            dc.LineTo(x, y);
    }
    // The hover cell is painted only when it is free, and before the grid lines so they stay on
    // top.
    if (m_Hover && !IsPoint(m_Hover->first, m_Hover->second))
        dc.FillRect(cellRect(m_Hover->first, m_Hover->second), Brush::SolidColor(kHover));
    dc.SelectPen(Pen{PenStyle::Solid, 1, kGridLine});
    // There is one more line than cells to close the grid; LineTo leaves out its end pixel, hence
    // the + 1.
    for (int column = 0; column <= m_nColumns; ++column) {
        const int x = gridLeft + column * g.cellWidth;
        dc.MoveTo(x, gridTop);
        dc.LineTo(x, gridBottom + 1);
    }
    for (int row = 0; row <= m_nRows; ++row) {
        const int y = gridTop + row * g.cellHeight;
        dc.MoveTo(gridLeft, y);
        dc.LineTo(gridRight + 1, y);
    }
    dc.RestoreDC(saved);

    // The headers scroll with the cells, each in its own direction.
    dc.SelectFont(headerFont_);
    dc.SetTextColor(kHeaderText);
    dc.SetBkMode(BackgroundMode::Transparent);
    int level = dc.SaveDC();
    // Column numbers are clipped to the strip above the visible cells, so they neither spill into
    // the right margin nor over the corner.
    dc.IntersectClipRect({cellsLeft, g.top, view.right, cellsTop});
    for (int column = 0; column < m_nColumns; ++column) {
        Rect rect{gridLeft + column * g.cellWidth, g.top, gridLeft + (column + 1) * g.cellWidth, cellsTop};
        dc.DrawText(Utf8ToUtf16(std::to_string(column + 1)), rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc.RestoreDC(level);
    level = dc.SaveDC();
    // Row numbers are clipped to the strip left of the visible cells in the same way.
    dc.IntersectClipRect({g.left, cellsTop, cellsLeft, view.bottom});
    for (int row = 0; row < m_nRows; ++row) {
        Rect rect{g.left, gridTop + row * g.cellHeight, cellsLeft, gridTop + (row + 1) * g.cellHeight};
        dc.DrawText(Utf8ToUtf16(std::to_string(row + 1)), rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc.RestoreDC(level);
}

}  // namespace configtool
