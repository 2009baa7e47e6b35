#pragma once
#include <QObject>
#include <array>
#include <functional>

class QAction;
class QComboBox;
class QDockWidget;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QPushButton;
class QToolBar;
class QToolButton;
class TImageForm;
class TMainFormHooks;

// The main window's controls that image documents use, as doc_host offers them: the
// drawing tools with their parameter, the two colours, zoom and grid lines, and the
// animation pane. They act on the active image document and show the hooks' panes.
class ImagePanes : public QObject {
public:
    ImagePanes(QMainWindow& window, TMainFormHooks& hooks, std::function<TImageForm*()> activeImage);

    // Shows the panes' state in the controls.
    void Sync();
    // The fore or back colour with the sign's colour picker.
    void PickColor(bool fore);

private:
    void ChooseTool(int tool);
    void ChooseParameter(int index);
    void Command(int command);

    TMainFormHooks& hooks_;
    std::function<TImageForm*()> activeImage_;
    QToolBar* tools_;
    std::array<QAction*, 9> toolActions_{};
    QComboBox* parameter_;
    QToolButton* fore_;
    QToolButton* back_;
    QComboBox* zoom_;
    QAction* grid_;
    QDockWidget* animDock_;
    QListWidget* frames_;
    QLineEdit* delay_;
    QPushButton* delete_;
    QPushButton* up_;
    QPushButton* down_;
};
