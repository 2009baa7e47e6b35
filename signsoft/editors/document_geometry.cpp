#include "signsoft/editors/document_geometry.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

namespace {

// The visible part of the MDI area that windows are placed in; empty outside one.
QSize WorkArea(const QMdiSubWindow* window) {
    const QMdiArea* area = window ? window->mdiArea() : nullptr;
    return area ? area->viewport()->size() : QSize();
}

}  // namespace

bool IsWorkableDocumentSize(const QSize& size, const QMdiSubWindow* window) {
    if (size.width() < kMinDocumentWidth || size.height() < kMinDocumentHeight) return false;
    const QSize area = WorkArea(window);
    return area.isEmpty() || (size.width() <= area.width() && size.height() <= area.height());
}

void SizeNewDocumentWindow(QMdiSubWindow* window, const QSize& stored) {
    const QSize area = WorkArea(window);
    if (area.isEmpty() || window->isMaximized() || window->isMinimized()) return;
    QSize size = window->size();
    if (IsWorkableDocumentSize(stored, window))
        size = stored;
    else if (size.width() < kMinDocumentWidth || size.height() < kMinDocumentHeight)
        size = size.expandedTo(QSize(std::max(kMinDocumentWidth, area.width() * 2 / 3),
                                     std::max(kMinDocumentHeight, area.height() * 2 / 3)));
    size = size.boundedTo(area);
    if (size != window->size()) window->resize(size);
    // A window that cannot be made as small as the area keeps to its top left corner.
    const int x = std::clamp(window->x(), 0, std::max(0, area.width() - window->width()));
    const int y = std::clamp(window->y(), 0, std::max(0, area.height() - window->height()));
    if (QPoint(x, y) != window->pos()) window->move(x, y);
}
