#include "signsoft/editors/document_geometry.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace {

// The visible part of the MDI area that windows are placed in; empty outside one.
QSize WorkArea(const QMdiSubWindow* window) {
    const QMdiArea* area = window ? window->mdiArea() : nullptr;
    return area ? area->viewport()->size() : QSize();
}

// The size a window that opens at no size of its own gets: at least the smallest document
// window, two thirds of the work area where that is larger.
QSize GrownToWorkable(const QSize& size, const QSize& area) {
    if (size.width() >= kMinDocumentWidth && size.height() >= kMinDocumentHeight) return size;
    return size.expandedTo(QSize(std::max(kMinDocumentWidth, area.width() * 2 / 3),
                                 std::max(kMinDocumentHeight, area.height() * 2 / 3)));
}

// The smallest size a window can be given: its frame around its content's minimum.
QSize MinimumOf(const QMdiSubWindow* window) { return window->minimumSizeHint().expandedTo(window->minimumSize()); }

// Places a window at the given rectangle, made no smaller than its minimum (unless the area
// is) and moved wholly inside the area.
void PlaceInside(QMdiSubWindow* window, const QRect& wanted, const QSize& area) {
    const QSize size = wanted.size().expandedTo(MinimumOf(window)).boundedTo(area);
    const int x = std::clamp(wanted.x(), 0, area.width() - size.width());
    const int y = std::clamp(wanted.y(), 0, area.height() - size.height());
    window->setGeometry(QRect(QPoint(x, y), size));
}

// The room Cascade and Tile arrange the windows in: the whole area, as the scroll bars that
// windows outside it needed go once they are inside.
QSize ArrangedArea(const QMdiArea* area) { return area->contentsRect().size(); }

// The windows that Cascade and Tile arrange, each back in its normal state, in the order
// they were last active (the active one last).
QList<QMdiSubWindow*> ArrangedWindows(QMdiArea* area) {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area->subWindowList(QMdiArea::ActivationHistoryOrder)) {
        if (!window->isVisible() || window->isMinimized()) continue;
        if (window->isMaximized()) window->showNormal();
        windows.append(window);
    }
    return windows;
}

}  // namespace

void CascadeDocumentWindows(QMdiArea* area) {
    const QList<QMdiSubWindow*> windows = ArrangedWindows(area);
    if (windows.isEmpty()) return;
    const QSize domain = ArrangedArea(area);
    // The step shows the whole caption of the window below: the content's offset in its frame.
    const QMdiSubWindow* first = windows.front();
    const int step = std::max(1, first->widget() ? first->widget()->y()
                                                 : first->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, first));
    // How many steps the area holds with every window at least workable and at its minimum.
    QSize least(kMinDocumentWidth, kMinDocumentHeight);
    for (const QMdiSubWindow* window : windows) least = least.expandedTo(MinimumOf(window));
    const int room = std::min(domain.width() - least.width(), domain.height() - least.height());
    const int steps = std::clamp(room / step + 1, 1, static_cast<int>(windows.size()));
    const QSize bound = domain - QSize((steps - 1) * step, (steps - 1) * step);
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        const int offset = (i % steps) * step;
        PlaceInside(window, QRect(QPoint(offset, offset), GrownToWorkable(window->size(), domain).boundedTo(bound)), domain);
        window->raise();
    }
}

void TileDocumentWindows(QMdiArea* area) {
    QList<QMdiSubWindow*> windows = ArrangedWindows(area);
    if (windows.isEmpty()) return;
    std::reverse(windows.begin(), windows.end());  // the active window takes the first cell
    const QSize domain = ArrangedArea(area);
    const int n = static_cast<int>(windows.size());
    QSize least;
    for (const QMdiSubWindow* window : windows) least = least.expandedTo(MinimumOf(window));
    // The squarest grid first, then fewer columns (wide windows), then more (tall ones).
    const int square = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    std::vector<int> choices;
    for (int columns = square; columns >= 1; --columns) choices.push_back(columns);
    for (int columns = square + 1; columns <= n; ++columns) choices.push_back(columns);
    int columns = square;
    for (int choice : choices) {
        const int rows = (n + choice - 1) / choice;
        if (domain.width() / choice >= least.width() && domain.height() / rows >= least.height()) {
            columns = choice;
            break;
        }
    }
    const int rows = (n + columns - 1) / columns;
    for (int i = 0; i < n; ++i) {
        const int row = i / columns;
        const int inRow = row == rows - 1 ? n - row * columns : columns;
        const int column = i % columns;
        const QRect cell(QPoint(domain.width() * column / inRow, domain.height() * row / rows),
                         QPoint(domain.width() * (column + 1) / inRow - 1, domain.height() * (row + 1) / rows - 1));
        PlaceInside(windows[i], cell, domain);
    }
    windows.front()->raise();
}

bool IsWorkableDocumentSize(const QSize& size, const QMdiSubWindow* window) {
    if (size.width() < kMinDocumentWidth || size.height() < kMinDocumentHeight) return false;
    const QSize area = WorkArea(window);
    return area.isEmpty() || (size.width() <= area.width() && size.height() <= area.height());
}

void SizeNewDocumentWindow(QMdiSubWindow* window, const QSize& stored) {
    const QSize area = WorkArea(window);
    if (area.isEmpty() || window->isMaximized() || window->isMinimized()) return;
    QSize size = IsWorkableDocumentSize(stored, window) ? stored : GrownToWorkable(window->size(), area);
    size = size.boundedTo(area);
    if (size != window->size()) window->resize(size);
    // A window that cannot be made as small as the area keeps to its top left corner.
    const int x = std::clamp(window->x(), 0, std::max(0, area.width() - window->width()));
    const int y = std::clamp(window->y(), 0, std::max(0, area.height() - window->height()));
    if (QPoint(x, y) != window->pos()) window->move(x, y);
}
