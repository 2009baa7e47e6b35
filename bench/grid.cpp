// The grid control beside Qt's table view on a standard item model with the same texts,
// both drawn offscreen at 1280 x 800: filling 10,000 x 50 cells, painting what is on
// show, 100 page-downs each painted, Ctrl+End and paint, sorting a column, and painting
// a grid whose cells come from a callback (beside a view on a model of the same data).
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <memory>
#include <vector>

#include "configtool/controls/grid_ctrl.h"
#include "platform/ui/input_state.h"

using namespace platform;

namespace {

// kRows counts the header row: the grid gets 10,000 rows with one fixed, while the Qt model gets
// 9,999 data rows plus a horizontal header, so both show the same 10,000 rows of texts.
constexpr int kRows = 10000;
constexpr int kCols = 50;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// Every benchmark shares one QApplication, built on the first call and never deleted; widgets need
// it before they are made.
QApplication& App() {
    // argc and argv are static because QApplication keeps references to them for its whole life.
    static int argc = 1;
    static char name[] = "bench_grid";
    static char* argv[] = {name, nullptr};
    // The platform variable must be set before QApplication is built; it is set to offscreen only
    // when empty, so a value given from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        // One application font for both controls keeps their text metrics the same.
        QApplication::setFont(QFont("DejaVu Sans", 9));
        return a;
    }();
    return *app;
}

// The same texts for both: a header row, a row-number column and pseudo-random numbers.
const std::vector<std::u16string>& Texts() {
    // Built once on first use and stored row-major, the cell (r, c) at r * kCols + c: 500,000
    // strings in all.
    static const std::vector<std::u16string> texts = [] {
        std::vector<std::u16string> t(static_cast<size_t>(kRows) * kCols);
        uint32_t seed = 2024;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                // A 32-bit linear congruential step that wraps on overflow; it runs for every
                // cell, headers too, and the top 16 bits give numbers from 0 to 65535. Row 0 gives
                // "Column 0" to "Column 49", column 0 of row r gives r.
                seed = seed * 1664525 + 1013904223;
                QString text = r == 0 ? QString("Column %1").arg(c) : c == 0 ? QString::number(r) : QString::number(seed >> 16);
                t[static_cast<size_t>(r) * kCols + c] = text.toStdU16String();
            }
        return t;
    }();
    return texts;
}

// No bounds check: r must be below kRows and c below kCols.
const std::u16string& Text(int r, int c) { return Texts()[static_cast<size_t>(r) * kCols + c]; }

// One static image is reused, so no allocation falls inside the timing; DoNotOptimize keeps the
// painted pixels from being dropped.
void Render(QWidget& widget) {
    static QImage image(kWidth, kHeight, QImage::Format_RGB32);
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

// Counts are set before any text, so every cell exists when SetItemText reaches it; row 0 and
// column 0 become the fixed header cells.
std::unique_ptr<CGridCtrl> MakeGrid(bool fill = true) {
    App();
    auto grid = std::make_unique<CGridCtrl>();
    grid->resize(kWidth, kHeight);
    grid->SetColumnCount(kCols);
    grid->SetRowCount(kRows);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    if (fill)
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) grid->SetItemText(r, c, Text(r, c));
    grid->show();
    return grid;
}

// The model is declared before the view, so it is destroyed after the view that points to it.
struct Table {
    QStandardItemModel model{kRows - 1, kCols};
    QTableView view;
    explicit Table(bool fill = true) {
        App();
        // Filling before setModel means no view is attached to the model while its 500,000 items
        // are set.
        if (fill) Fill();
        view.setModel(&model);
        view.resize(kWidth, kHeight);
        view.show();
    }
    void Fill() {
        // The model takes ownership of these items; grid row r becomes model row r - 1, since row
        // 0 goes into the header.
        for (int c = 0; c < kCols; ++c) model.setHorizontalHeaderItem(c, new QStandardItem(QString::fromStdU16String(Text(0, c))));
        for (int r = 1; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) model.setItem(r - 1, c, new QStandardItem(QString::fromStdU16String(Text(r, c))));
    }
};

// sendEvent delivers synchronously, so the key is handled before this returns and the stack event
// is still alive.
void Key(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&widget, &event);
}

// Filling.

void BM_GridFill(benchmark::State& state) {
    // Each iteration builds and destroys a whole control, so destruction is timed with the fill.
    for (auto _ : state) {
        auto grid = MakeGrid(true);
        benchmark::DoNotOptimize(grid.get());
    }
}
BENCHMARK(BM_GridFill)->Unit(benchmark::kMillisecond);

void BM_TableViewFill(benchmark::State& state) {
    for (auto _ : state) {
        Table table(true);
        benchmark::DoNotOptimize(&table);
    }
}
BENCHMARK(BM_TableViewFill)->Unit(benchmark::kMillisecond);

// Painting what is on show.

void BM_GridPaint(benchmark::State& state) {
    auto grid = MakeGrid();
    for (auto _ : state) Render(*grid);
}
BENCHMARK(BM_GridPaint)->Unit(benchmark::kMillisecond);

void BM_TableViewPaint(benchmark::State& state) {
    Table table;
    for (auto _ : state) Render(table.view);
}
BENCHMARK(BM_TableViewPaint)->Unit(benchmark::kMillisecond);

// 100 page-downs, each painted.

void BM_GridPageDown(benchmark::State& state) {
    auto grid = MakeGrid();
    for (auto _ : state) {
        // Every iteration starts from the top-left data cell and scroll position, so each one does
        // the same 100 page-downs.
        grid->SetFocusCell(1, 1);
        grid->WndProc(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
        for (int i = 0; i < 100; ++i) {
            grid->WndProc(WM_KEYDOWN, VK_NEXT, 0);
            Render(*grid);
        }
    }
}
BENCHMARK(BM_GridPageDown)->Unit(benchmark::kMillisecond);

void BM_TableViewPageDown(benchmark::State& state) {
    Table table;
    for (auto _ : state) {
        // Model index (0, 0) is the first data row, as the header is not a model row.
        table.view.setCurrentIndex(table.model.index(0, 0));
        table.view.scrollToTop();
        for (int i = 0; i < 100; ++i) {
            Key(table.view, Qt::Key_PageDown);
            Render(table.view);
        }
    }
}
BENCHMARK(BM_TableViewPageDown)->Unit(benchmark::kMillisecond);

// Ctrl+End and paint.

void BM_GridCtrlEnd(benchmark::State& state) {
    auto grid = MakeGrid();
    for (auto _ : state) {
        grid->SetFocusCell(1, 1);
        grid->WndProc(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
        grid->WndProc(WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), 0);
        // The modifier state is noted just around the key and cleared right after, so it does not
        // stay set for later iterations.
        NoteModifiers(false, true, false);
        grid->WndProc(WM_KEYDOWN, VK_END, 0);
        NoteModifiers(false, false, false);
        Render(*grid);
    }
}
BENCHMARK(BM_GridCtrlEnd)->Unit(benchmark::kMillisecond);

void BM_TableViewCtrlEnd(benchmark::State& state) {
    Table table;
    for (auto _ : state) {
        table.view.setCurrentIndex(table.model.index(0, 0));
        table.view.scrollToTop();
        Key(table.view, Qt::Key_End, Qt::ControlModifier);
        Render(table.view);
    }
}
BENCHMARK(BM_TableViewCtrlEnd)->Unit(benchmark::kMillisecond);

// Sorting one column ascending (two columns in turn, so that each sort has work).

void BM_GridSort(benchmark::State& state) {
    auto grid = MakeGrid();
    int col = 1;
    for (auto _ : state) {
        grid->SortItems(col, true);
        // The column alternates 1, 2, 1, 2, since 3 - 1 = 2 and 3 - 2 = 1; sorting the column just
        // sorted again would find it already in order.
        col = 3 - col;
    }
}
BENCHMARK(BM_GridSort)->Unit(benchmark::kMillisecond);

void BM_TableViewSort(benchmark::State& state) {
    Table table;
    int col = 1;
    for (auto _ : state) {
        table.model.sort(col, Qt::AscendingOrder);
        col = 3 - col;
    }
}
BENCHMARK(BM_TableViewSort)->Unit(benchmark::kMillisecond);

// Painting cells that come from a callback, beside a view on a model of the same data.

bool FillCell(GV_DISPINFO* info, LPARAM) {
    // Called for each cell the grid needs in virtual mode; it reads the same table as the filled
    // grid, so header row and column match too.
    info->item.strText = Text(info->item.row, info->item.col);
    return true;
}

void BM_GridVirtualPaint(benchmark::State& state) {
    App();
    CGridCtrl grid;
    grid.resize(kWidth, kHeight);
    grid.SetVirtualMode(true);
    grid.SetCallbackFunc(FillCell, 0);
    grid.SetColumnCount(kCols);
    grid.SetRowCount(kRows);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    // No SetItemText here: every text shown comes from FillCell at paint time.
    grid.show();
    for (auto _ : state) Render(grid);
}
BENCHMARK(BM_GridVirtualPaint)->Unit(benchmark::kMillisecond);

class TextModel : public QAbstractTableModel {
public:
    // The header row is left out of the row count and served by headerData instead.
    int rowCount(const QModelIndex&) const override { return kRows - 1; }
    int columnCount(const QModelIndex&) const override { return kCols; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        // Model row i is Texts row i + 1; other roles get an empty QVariant.
        return QString::fromStdU16String(Text(index.row() + 1, index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole) return {};
        // Vertical headers give section + 1, which equals Text(section + 1, 0), the row number the
        // grid shows in its fixed column.
        return orientation == Qt::Horizontal ? QString::fromStdU16String(Text(0, section)) : QString::number(section + 1);
    }
};

void BM_TableViewModelPaint(benchmark::State& state) {
    App();
    TextModel model;
    // Declared after the model, the view is destroyed first.
    QTableView view;
    view.setModel(&model);
    view.resize(kWidth, kHeight);
    view.show();
    for (auto _ : state) Render(view);
}
BENCHMARK(BM_TableViewModelPaint)->Unit(benchmark::kMillisecond);

}  // namespace
