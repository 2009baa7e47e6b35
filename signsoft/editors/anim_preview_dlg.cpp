/*
 * Plays an animation in a modal tool window. Each timer tick moves current_ to the next frame of
 * Frames, starts the timer again for that frame's delay and repaints the paint box, whose OnPaint
 * draws the current frame fitted to the box. The pop-up menu's zoom items call SetZoom, which
 * sizes the box from the largest frame, and PlaceBox centres the box again on every resize.
 */
#include "signsoft/editors/anim_preview_dlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <algorithm>

#include "signsoft/editors/animation.h"
#include "signsoft/editors/paint_box.h"

namespace {

constexpr int kZoomTags[7] = {25, 50, 75, 100, 200, 300, 400};

}  // namespace

TAnimPreviewDlg::TAnimPreviewDlg(QWidget* parent)
    : QDialog(parent), PaintBox1(new TPaintBox(this)), Timer1(new QTimer(this)), PopupMenu1(new QMenu(this)) {
    setWindowTitle(QStringLiteral("Animiation Preview"));
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    for (size_t i = 0; i < miZoom.size(); ++i) {
        const int tag = kZoomTags[i];
        miZoom[i] = PopupMenu1->addAction(QStringLiteral("Zoom %1%").arg(tag), this, [this, tag] { SetZoom(tag); });
        miZoom[i]->setCheckable(true);
    }
    // The picture takes no keys: Esc reaches the dialog and closes it.
    PaintBox1->setFocusPolicy(Qt::NoFocus);
    PaintBox1->OnPaint = [this](platform::DeviceContext& dc, const platform::Rect& rect) { PaintFrame(dc, rect); };
    connect(Timer1, &QTimer::timeout, this, [this] { Tick(); });
    resize(320, 200);
}

bool TAnimPreviewDlg::Execute() {
    Start();
    // The dialog fits the zoomed box plus 20 pixels, kept within 200–900 by 120–700: a 64 × 32
    // animation at 400% gives a 256 × 128 box and a 276 × 148 dialog.
    if (Frames)
        resize(std::clamp(PaintBox1->width() + 20, 200, 900), std::clamp(PaintBox1->height() + 20, 120, 700));
    return exec() == QDialog::Accepted;
}

void TAnimPreviewDlg::Start() {
    current_ = 0;
    TimeFrame();
    SetZoom(400);
}

void TAnimPreviewDlg::Tick() {
    if (!Frames || Frames->Count() == 0) {
        Timer1->stop();
        return;
    }
    current_ = (current_ + 1) % Frames->Count();
    TimeFrame();
    PaintBox1->update();
}

void TAnimPreviewDlg::TimeFrame() {
    const int delay = Frames && current_ < Frames->Count() ? Frames->GetFrame(current_).Delay : 0;
    // Qt's timer with no interval fires at once, again and again: stop instead.
    if (delay <= 0) {
        Timer1->stop();
        return;
    }
    // Delays are in hundredths of a second and the timer counts milliseconds, so a delay of 5 runs
    // 50 ms.
    Timer1->start(delay * 10);
}

void TAnimPreviewDlg::SetZoom(int percent) {
    zoom_ = percent;
    for (size_t i = 0; i < miZoom.size(); ++i) miZoom[i]->setChecked(kZoomTags[i] == percent);
    const int w = Frames ? Frames->MaxWidth() : 0;
    const int h = Frames ? Frames->MaxHeight() : 0;
    // The box is at least 1 × 1, even without frames: a 3-pixel width at 25% gives 0 and becomes
    // 1.
    PaintBox1->resize(std::max(1, w * percent / 100), std::max(1, h * percent / 100));
    PlaceBox();
    PaintBox1->update();
}

void TAnimPreviewDlg::PlaceBox() {
    // A box larger than the dialog stays at the top left.
    PaintBox1->move(std::max(0, (width() - PaintBox1->width()) / 2), std::max(0, (height() - PaintBox1->height()) / 2));
}

void TAnimPreviewDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceBox();
}

void TAnimPreviewDlg::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }

void TAnimPreviewDlg::PaintFrame(platform::DeviceContext& dc, const platform::Rect& rect) {
    dc.FillRect(rect, platform::Brush::SolidColor(0x000000));
    if (!Frames || current_ >= Frames->Count()) return;
    const platform::Bitmap& frame = Frames->GetFrame(current_).Bitmap;
    if (frame.IsEmpty()) return;
    // Stretched to the box with its proportions kept, centred.
    const int bw = PaintBox1->width();
    const int bh = PaintBox1->height();
    int w = bw;
    // The products are taken in 64 bits so they cannot overflow. A frame too tall for the box is
    // fitted to the box height instead: a 64 × 32 frame in a 200 × 200 box is drawn 200 × 100 at y
    // 50.
    int h = static_cast<int>(int64_t{frame.Height()} * bw / frame.Width());
    if (h > bh) {
        h = bh;
        w = static_cast<int>(int64_t{frame.Width()} * bh / frame.Height());
    }
    dc.StretchBlt((bw - w) / 2, (bh - h) / 2, w, h, frame, 0, 0, frame.Width(), frame.Height());
}
