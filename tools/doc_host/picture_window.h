#pragma once
#include <QWidget>
#include <string>

class QAction;
class QSpinBox;
class TMainFormHooks;
class TQVImage;
class TResizeFrame;

// A picture file in the picture control, with its painting and playing options and a
// move-and-resize frame to try over it. It stands in for the image editor window.
class PictureWindow : public QWidget {
public:
    // Throws when the picture does not load.
    PictureWindow(TMainFormHooks& mainForm, const std::string& path);
    ~PictureWindow() override;

    TQVImage* Image() const { return image_; }
    TResizeFrame* Frame() const { return frame_; }

private:
    TMainFormHooks& mainForm_;
    TQVImage* image_;
    TResizeFrame* frame_;
    QSpinBox* frameIndex_;
};
