#pragma once
#include <QFrame>
#include <string>

class TQVImage;

// The framed panel around the open dialog's picture. It shows either its picture or,
// while it has a caption, the caption ("(None)"); a picture that fails while painting
// turns into the caption "Invalid image" instead of an error.
class TSilentPaintPanel : public QFrame {
public:
    explicit TSilentPaintPanel(QWidget* parent = nullptr);

    // The picture control that fills the panel.
    void SetPicture(TQVImage* image);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TQVImage* image_ = nullptr;
    std::string caption_;
};
