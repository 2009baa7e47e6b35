#pragma once
#include <QWidget>

#include "platform/ui/message_window.h"

class CGridCtrl;
class QLabel;

// The grid page of the demo: a grid of kRows x kCols cells of numbers with a fixed
// header row and column, sortable by a click on a header, editable, printable. The page
// shows what the grid tells it.
class GridPage : public QWidget, public platform::MessageWindow {
public:
    static constexpr int kRows = 10000;
    static constexpr int kCols = 50;

    explicit GridPage(QWidget* parent = nullptr);

    CGridCtrl* Grid() const { return grid_; }

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

private:
    void Fill();
    void Print();

    CGridCtrl* grid_;
    QLabel* status_;
};
