#pragma once
#include <QSize>

class QMdiArea;
class QMdiSubWindow;

// Sizes and places of document windows in the main window's MDI area.

// The smallest document window that opens at a size of its own.
constexpr int kMinDocumentWidth = 240;
constexpr int kMinDocumentHeight = 160;

// Whether a document window may take a size stored by an earlier one: at least the smallest
// document window, and no larger than the work area of the window's MDI area (when it is in
// one).
bool IsWorkableDocumentSize(const QSize& size, const QMdiSubWindow* window);

// Gives a document window that first shows in its MDI area its normal size and place: the
// stored size when it is workable, else the size the area chose, or two thirds of the work
// area when that is below the smallest document window; then moves it (made smaller first
// when need be) wholly inside the work area, so that no part of it is reached by scrolling
// only. A maximized window is left as it is. Done before a window is maximized, this is
// also the size Restore gives it back.
void SizeNewDocumentWindow(QMdiSubWindow* window, const QSize& stored);

// Window > Cascade: the windows that are not minimized, restored to their normal size (a
// window smaller than the smallest document window gets a workable one), one above the
// other in the order they were last active, each a caption lower and to the right. A window
// is no larger than what the cascade leaves inside the area, no smaller than its own minimum
// (unless the area is), and lies wholly inside the area; when the area cannot hold every
// step, the cascade starts again at the top left corner.
void CascadeDocumentWindows(QMdiArea* area);

// Window > Tile: the windows that are not minimized share the area in a grid, the active
// one first. The grid is the squarest one whose cells hold every window's minimum (the last
// row's windows share its width); when none does, each window keeps its minimum and is
// moved wholly inside the area, where it may cover a neighbour.
void TileDocumentWindows(QMdiArea* area);
