/*
 * Connects Qt drag and drop on one grid to the grid's own drop handlers. Register records the
 * grid, turns on its drops and installs this object as its event filter. eventFilter then turns
 * drag enter, move, leave and drop events into calls to OnDragEnter, OnDragOver, OnDragLeave and
 * OnDrop, and maps the grid's DROPEFFECT answers to Qt drop actions. Revoke, which the destructor
 * also runs, removes the filter. RunDrag is the sending side: it starts a Qt drag of plain text
 * and maps Qt's result back to a DROPEFFECT value.
 */
#include "configtool/controls/grid_drop_target.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

#include "configtool/controls/grid_ctrl.h"

using namespace platform;

namespace {

// Any value other than copy or move, DROPEFFECT_NONE included, becomes IgnoreAction.
Qt::DropAction ActionOf(int effect) {
    switch (effect) {
        case CGridCtrl::DROPEFFECT_COPY: return Qt::CopyAction;
        case CGridCtrl::DROPEFFECT_MOVE: return Qt::MoveAction;
        default: return Qt::IgnoreAction;
    }
}

// The position is in the watched grid's own coordinates; toPoint rounds the floating values to
// whole pixels.
Point PointOf(const QDropEvent* event) {
    const QPoint p = event->position().toPoint();
    return {p.x(), p.y()};
}

}  // namespace

// Revoke returns at once when the target was never registered, so destroying an unused target does
// nothing.
CGridDropTarget::~CGridDropTarget() { Revoke(); }

// A target serves one grid at a time: a second call fails until Revoke clears m_bRegistered.
// Revoke removes the filter but leaves the grid accepting drops.
bool CGridDropTarget::Register(CGridCtrl* grid) {
    if (!grid || m_bRegistered) return false;
    m_pGridCtrl = grid;
    m_bRegistered = true;
    grid->setAcceptDrops(true);
    grid->installEventFilter(this);
    return true;
}

void CGridDropTarget::Revoke() {
    if (!m_bRegistered) return;
    m_bRegistered = false;
    if (m_pGridCtrl) m_pGridCtrl->removeEventFilter(this);
    m_pGridCtrl = nullptr;
}

bool CGridDropTarget::eventFilter(QObject* watched, QEvent* event) {
    // Events of any other object pass through untouched.
    if (watched != m_pGridCtrl) return false;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Holding Ctrl asks the grid about a copy; otherwise it is asked about a move.
            const bool copy = drag->modifiers() & Qt::ControlModifier;
            const int effect = event->type() == QEvent::DragEnter
                                   ? m_pGridCtrl->OnDragEnter(drag->mimeData(), copy, PointOf(drag))
                                   : m_pGridCtrl->OnDragOver(drag->mimeData(), copy, PointOf(drag));
            if (effect == CGridCtrl::DROPEFFECT_NONE) {
                drag->ignore();
            } else {
                drag->setDropAction(ActionOf(effect));
                drag->accept();
            }
            // Returning true consumes the event, so the grid's own drag handlers never see it.
            return true;
        }
        case QEvent::DragLeave:
            m_pGridCtrl->OnDragLeave();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // The effect comes from Ctrl alone, not from the last OnDragOver answer: a drop with
            // Ctrl up reaches OnDrop as DROPEFFECT_MOVE.
            const int effect = (drop->modifiers() & Qt::ControlModifier) ? CGridCtrl::DROPEFFECT_COPY
                                                                          : CGridCtrl::DROPEFFECT_MOVE;
            if (m_pGridCtrl->OnDrop(drop->mimeData(), effect, PointOf(drop))) {
                drop->setDropAction(ActionOf(effect));
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        default: return false;
    }
}

// The drag is parented to the source grid, and setMimeData hands the data to the drag. exec blocks
// until the drop ends, offering copy or move with move as the default. An accepted copy returns
// DROPEFFECT_COPY, and a cancelled drag returns DROPEFFECT_NONE.
int CGridDropTarget::RunDrag(CGridCtrl& source, const std::u16string& text) {
    auto* drag = new QDrag(&source);
    auto* data = new QMimeData;
    data->setText(QString::fromStdU16String(text));
    drag->setMimeData(data);
    switch (drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction)) {
        case Qt::CopyAction: return CGridCtrl::DROPEFFECT_COPY;
        case Qt::MoveAction: return CGridCtrl::DROPEFFECT_MOVE;
        default: return CGridCtrl::DROPEFFECT_NONE;
    }
}
