#pragma once
#include <QFrame>
#include <functional>

#include "platform/gdi/color.h"

// A sunken panel filled with one colour; the pickers' result panel and colour choices.
class TColorPanel : public QFrame {
public:
    explicit TColorPanel(QWidget* parent = nullptr, platform::COLORREF color = 0);

    platform::COLORREF Color() const { return color_; }
    void SetColor(platform::COLORREF color);

    // A left click on the panel.
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    platform::COLORREF color_;
};
