#pragma once
#include <QDialog>

class GridPage;
class QTabWidget;
class SkinnedControlsPage;

// The demo's window: the grid and the skinned controls of the configuration tool on two
// tabs, to try by hand.
class DemoDialog : public QDialog {
public:
    explicit DemoDialog(QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return tabs_; }
    GridPage* Grid() const { return grid_; }
    SkinnedControlsPage* SkinnedControls() const { return skinned_; }

private:
    QTabWidget* tabs_;
    GridPage* grid_;
    SkinnedControlsPage* skinned_;
};
