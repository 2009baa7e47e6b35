#pragma once
#include <QDialog>
#include <array>

#include "platform/gdi/device_context.h"

class QAction;
class QMenu;
class QTimer;
class TAnimation;
class TPaintBox;

// Plays the frames of an animation at their delays, zoomed from a pop-up menu. A frame
// whose delay is 0 stays on screen: the player stops there.
class TAnimPreviewDlg : public QDialog {
public:
    explicit TAnimPreviewDlg(QWidget* parent = nullptr);

    // The frames shown; set before Execute and not owned.
    const TAnimation* Frames = nullptr;

    // Starts at frame 0 with the zoom at 400% and shows the dialog modally.
    bool Execute();
    // What Execute does before showing the dialog.
    void Start();
    // The timer's tick: the next frame (after the last the first) for its delay.
    void Tick();
    int CurrentFrame() const { return current_; }

    // The paint box takes percent of the largest frame's size and is centred.
    void SetZoom(int percent);
    int Zoom() const { return zoom_; }

    TPaintBox* PaintBox1;
    QTimer* Timer1;
    QMenu* PopupMenu1;
    // "Zoom 25%" ... "Zoom 400%", Tags 25, 50, 75, 100, 200, 300, 400.
    std::array<QAction*, 7> miZoom{};

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void PlaceBox();
    // The timer runs for the current frame's delay; a delay of 0 holds the frame.
    void TimeFrame();
    void PaintFrame(platform::DeviceContext& dc, const platform::Rect& rect);

    int current_ = 0;
    int zoom_ = 100;
};
