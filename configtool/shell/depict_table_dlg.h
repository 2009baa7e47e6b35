#pragma once
#include <QDialog>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/font.h"
#include "platform/gdi/geometry.h"
#include "platform/ui/custom_drawn_widget.h"

class QPushButton;
class QScrollBar;

namespace platform {
class Thread;
}

namespace configtool {

class MainDialogState;

// The depict mapping table editor (template 202): a drawn grid of the display unit's cells
// (columns (DisplayUnitWidth + 1) div 4, rows (DisplayUnitHeight + 1) div (ScanType + 1)) in
// which the user clicks, point index by point index, the cell the card lights up. While it
// is open a worker thread puts the card into set-up step m for the next index m, through
// the main dialog's WM_REQ_START_COM, WM_REQ_SETUP_WIZARD and WM_REQ_STOP_COM. Clear
// forgets every point (and what Undo could go back to before it), Undo goes back one
// recorded click. OK copies the points into the main dialog's m_DepictColumnTable,
// m_DepictRowTable and m_nDepictCount.
class CDlgAdvanced_DepictTable : public QDialog {
public:
    static constexpr int kTemplateId = 202;
    static constexpr int kTableSize = 512;
    static constexpr size_t kUndoDepth = 20;
    // The count is one byte.
    static constexpr int kMaxPoints = 255;

    // Buttons and scroll bars.
    static constexpr int IDC_CLEAR = 1374;
    static constexpr int IDC_UNDO = 1375;
    static constexpr int IDC_IMPORT = 1376;
    static constexpr int IDC_EXPORT = 1377;
    static constexpr int IDC_BUTTON2 = 1457;
    static constexpr int IDC_HSCROLL = 1455;
    static constexpr int IDC_VSCROLL = 1297;

    explicit CDlgAdvanced_DepictTable(MainDialogState& dlg, QWidget* parent = nullptr);
    ~CDlgAdvanced_DepictTable() override;

    // Initialises the dialog, runs it, and stops the worker; IDOK or IDCANCEL.
    int DoModal();
    // The language texts, the grid size and the points from the main dialog; a snapshot of
    // them when there are any; the worker started.
    bool OnInitDialog();
    void OnOK();
    void OnCancel();
    // Stops the worker (serving its requests meanwhile) before the window goes.
    void DestroyWindow();

    // Message handlers (client coordinates of the drawing area).
    void OnSize();
    void OnMouseMove(platform::WPARAM flags, platform::Point point);
    void OnLButtonDown(platform::WPARAM flags, platform::Point point);
    void OnLButtonUp(platform::WPARAM flags, platform::Point point);
    void OnHScroll(int code, int thumb);
    void OnVScroll(int code, int thumb);
    void OnClear();
    void OnUndo();
    void OnImport();
    void OnExport();

    // The cell (column, row) under a point of the drawing area; none outside the cells.
    std::optional<std::pair<int, int>> CellAt(platform::Point point) const;
    // The centre of a cell in the drawing area, as drawn now.
    platform::Point CellCentre(int column, int row) const;
    // The drawing area (the dialog's client area), which takes the mouse.
    platform::CustomDrawnWidget* Canvas() const;
    // Draws the editor as it looks now.
    void Draw(platform::DeviceContext& dc);
    platform::Bitmap PaintToBitmap();

    int Columns() const { return m_nColumns; }
    int Rows() const { return m_nRows; }
    int Count() const { return m_nCount; }
    int HorizontalOffset() const { return m_nHorzOffset; }
    int VerticalOffset() const { return m_nVertOffset; }
    size_t UndoDepth() const { return m_UndoList.size(); }
    bool WorkerRunning() const { return worker_ != nullptr; }

    std::array<uint8_t, kTableSize> m_ColumnTable{};
    std::array<uint8_t, kTableSize> m_RowTable{};

protected:
    // The fonts of the point labels (bold "Arial") and of the headers (10-point "Courier New").
    virtual std::shared_ptr<platform::Font> CreateLabelFont(int height);
    virtual std::shared_ptr<platform::Font> CreateHeaderFont();

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;

private:
    class DrawingArea;

    struct Geometry {
        int left, top;                   // the grid's corner (header strips included)
        int viewRight, viewBottom;       // the visible area's far edges
        int cellWidth, cellHeight;
    };

    Geometry Layout() const;
    int Total() const { return m_nColumns * m_nRows; }
    bool IsPoint(int column, int row) const;
    // Appends the cell as the next point when it is free and there is room.
    bool AddPoint(int column, int row);
    void TakeSnapshot();
    void LoadSnapshot(const std::vector<uint8_t>& snapshot);
    void Redraw();
    void UpdateScrollBars();
    void PlaceControls();
    int ScrollLimit(bool horizontal) const;
    void Scroll(bool horizontal, int code, int thumb);
    void CopyFromMainDialog();
    void CopyToMainDialog();
    void WorkerThreadProc(platform::Thread& self);
    // One pass of the worker over the missing points, from the count on.
    void StepThroughMissingPoints(platform::Thread& self, int total);

    MainDialogState& dlg_;
    platform::HWND mainWindow_ = 0;
    bool serial_ = false;
    // The card's lock names in LAN mode (empty in serial mode).
    std::string lanHost_;
    uint16_t lanPort_ = 0;
    DrawingArea* canvas_;
    QScrollBar* hScroll_;
    QScrollBar* vScroll_;
    std::unique_ptr<platform::Thread> worker_;
    std::atomic<bool> m_bStopWorker{false};
    std::atomic<uint8_t> m_nCount{0};
    int m_nColumns = 0;
    int m_nRows = 0;
    int m_nHorzOffset = 0;
    int m_nVertOffset = 0;
    std::optional<std::pair<int, int>> m_Hover;
    bool m_bLButtonDown = false;
    std::deque<std::vector<uint8_t>> m_UndoList;    // newest first
    std::deque<std::vector<uint8_t>> m_UndoneList;  // newest first
    std::shared_ptr<platform::Font> labelFont_;
    std::shared_ptr<platform::Font> headerFont_;
    int labelFontHeight_ = 0;
};

}  // namespace configtool
