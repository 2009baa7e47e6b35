#pragma once
#include <QWidget>

namespace cardcontrol {

// The control's only property page, "General": a child window with nothing to set.
class GeneralPage : public QWidget {
public:
    static constexpr const char* kTitle = "General";
    static constexpr int kWidth = 250;  // dialog units
    static constexpr int kHeight = 62;

    explicit GeneralPage(QWidget* parent);
};

}  // namespace cardcontrol
