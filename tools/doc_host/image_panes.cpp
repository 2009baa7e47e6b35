/*
 * Builds and drives the image controls in the main window: a vertical tool bar with the tools,
 * their parameter, the fore and back colours, zoom and grid lines, and a dock with the animation
 * frames. User actions write into hooks_.Panes and then reach the image that activeImage_ returns,
 * through ToolChanged, SetZoomLevel or PerformAnimCommand. When there is no active image, only the
 * panes change. Sync works the other way, copying the panes into the controls. The constructor
 * calls it once, and the owner calls it again when the panes change.
 */
#include "tools/doc_host/image_panes.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "signsoft/editors/color_pickers.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/image_form.h"
#include "signsoft/editors/main_form_hooks.h"
#include "signsoft/sign/sign_colors.h"

namespace {

// Each name's index is the tool number that ChooseTool stores in Panes.Tool and that Sync uses to
// check an action, so this order must follow the tool numbering.
const char* const kToolNames[9] = {"Select", "Erase", "Fill", "Pencil", "Line", "Rectangle", "Polygon", "Ellipse",
                                   "Round Rectangle"};

// The parameter choices of a tool and where the panes keep the chosen one.
QStringList ParameterItems(int tool) {
    // Must match ParameterOf case for case, because the combo's index is written into the field
    // that ParameterOf picks.
    switch (tool) {
    case dtSelect:
    case dtText: return {"Opaque", "Transparent"};
    case dtErase: return {"Eraser 4", "Eraser 6", "Eraser 8", "Eraser 10"};
    case dtLine: return {"Line 1", "Line 2", "Line 3", "Line 4", "Line 5"};
    case dtFill:
    case dtPencil: return {};
    default: return {"Border only", "Border and fill", "Fill only"};
    }
}

// Fill and Pencil have no parameter, and the nullptr makes ChooseParameter and Sync skip them.
int* ParameterOf(TMainPanes& panes) {
    switch (panes.Tool) {
    case dtSelect:
    case dtText: return &panes.FillMode;
    case dtErase: return &panes.EraserSize;
    case dtLine: return &panes.LineWidth;
    case dtFill:
    case dtPencil: return nullptr;
    default: return &panes.ShapeStyle;
    }
}

QIcon Swatch(platform::COLORREF c) {
    QPixmap pixmap(16, 16);
    // The COLORREF is split into red, green and blue to fill a 16 by 16 swatch.
    pixmap.fill(QColor(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c)));
    return QIcon(pixmap);
}

}  // namespace

ImagePanes::ImagePanes(QMainWindow& window, TMainFormHooks& hooks, std::function<TImageForm*()> activeImage)
    : QObject(&window),
      hooks_(hooks),
      activeImage_(std::move(activeImage)),
      tools_(new QToolBar(QStringLiteral("Image tools"), &window)),
      parameter_(new QComboBox),
      fore_(new QToolButton),
      back_(new QToolButton),
      zoom_(new QComboBox),
      animDock_(new QDockWidget(QStringLiteral("Animation"), &window)),
      frames_(new QListWidget),
      delay_(new QLineEdit),
      delete_(new QPushButton(QStringLiteral("Delete"))),
      up_(new QPushButton(QStringLiteral("Up"))),
      down_(new QPushButton(QStringLiteral("Down"))) {
    window.addToolBar(Qt::LeftToolBarArea, tools_);
    tools_->setOrientation(Qt::Vertical);
    // The action group makes the checkable tool actions exclusive, so checking one unchecks the
    // rest.
    auto* group = new QActionGroup(this);
    for (int tool = 0; tool < 9; ++tool) {
        toolActions_[tool] = tools_->addAction(QString::fromUtf8(kToolNames[tool]));
        toolActions_[tool]->setCheckable(true);
        group->addAction(toolActions_[tool]);
        connect(toolActions_[tool], &QAction::triggered, this, [this, tool] { ChooseTool(tool); });
    }
    tools_->addWidget(parameter_);
    connect(parameter_, &QComboBox::activated, this, [this](int index) { ChooseParameter(index); });
    fore_->setText(QStringLiteral("Fore"));
    fore_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_->setText(QStringLiteral("Back"));
    back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools_->addWidget(fore_);
    tools_->addWidget(back_);
    connect(fore_, &QToolButton::clicked, this, [this] { PickColor(true); });
    connect(back_, &QToolButton::clicked, this, [this] { PickColor(false); });
    zoom_->addItems({"1:1", "1:2", "1:4", "1:8"});
    tools_->addWidget(zoom_);
    connect(zoom_, &QComboBox::activated, this, [this](int index) {
        // The combo index is shifted by three, so "1:1" at index 0 becomes SetZoomLevel(3) and
        // "1:8" becomes 6.
        if (TImageForm* image = activeImage_()) image->SetZoomLevel(index + 3);
    });
    grid_ = tools_->addAction(QStringLiteral("Grid Lines"));
    grid_->setCheckable(true);
    connect(grid_, &QAction::triggered, this, [this](bool on) {
        // The pane is set first. The message is posted to the main window rather than handled
        // here, so its WndProc can pass the switch on to every image document.
        hooks_.Panes.GridLines = on;
        platform::PostMessage(hooks_.MainWindowHandle(), WM_GRIDLINES, 1, on ? 1 : 0);
    });

    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->addWidget(frames_, 1);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(new QLabel(QStringLiteral("Delay: [x10 ms]")));
    delayRow->addWidget(delay_);
    layout->addLayout(delayRow);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("New"));
    auto* preview = new QPushButton(QStringLiteral("Preview"));
    for (QPushButton* b : {add, delete_, up_, down_, preview}) buttons->addWidget(b);
    layout->addLayout(buttons);
    animDock_->setWidget(pane);
    window.addDockWidget(Qt::RightDockWidgetArea, animDock_);
    // This fires on every row change. That is why Sync blocks frames_ while refilling it, or the
    // refill would rewrite AnimFrameIndex and send acSelectFrame.
    connect(frames_, &QListWidget::currentRowChanged, this, [this](int row) {
        hooks_.Panes.AnimFrameIndex = row;
        Command(acSelectFrame);
    });
    connect(delay_, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes on focus loss. The modified flag lets only real edits
        // through, and clearing it stops a second signal from sending the same delay again.
        if (delay_->isModified()) {
            delay_->setModified(false);
            hooks_.Panes.AnimFrameDelay = delay_->text().toStdString();
            Command(acDelay);
        }
    });
    connect(add, &QPushButton::clicked, this, [this] { Command(acNewFrame); });
    connect(delete_, &QPushButton::clicked, this, [this] { Command(acDeleteFrame); });
    connect(up_, &QPushButton::clicked, this, [this] { Command(acFrameUp); });
    connect(down_, &QPushButton::clicked, this, [this] { Command(acFrameDown); });
    connect(preview, &QPushButton::clicked, this, [this] { Command(acPreview); });
    // Gives the controls their first state from the panes before any user action.
    Sync();
}

void ImagePanes::ChooseTool(int tool) {
    // The change code passed to ToolChanged is 0 when the tool is picked again and 1 when it
    // differs.
    const int change = tool == hooks_.Panes.Tool ? 0 : 1;
    hooks_.Panes.Tool = tool;
    Sync();
    if (TImageForm* image = activeImage_()) image->ToolChanged(tool, change);
}

void ImagePanes::ChooseParameter(int index) {
    int* choice = ParameterOf(hooks_.Panes);
    if (!choice) return;
    // Same scheme one level down: 2 when the parameter is unchanged and 3 when it changed. The
    // combo index is stored as is.
    const int change = *choice == index ? 2 : 3;
    *choice = index;
    if (TImageForm* image = activeImage_()) image->ToolChanged(hooks_.Panes.Tool, change);
}

void ImagePanes::PickColor(bool fore) {
    TMainPanes& panes = hooks_.Panes;
    // Palette colours for the base types, the RGB pair above them.
    platform::COLORREF& color = SignColorType > 3 ? (fore ? panes.RGBForeColor : panes.RGBBackColor)
                                                  : (fore ? panes.Foreground : panes.Background);
    const platform::COLORREF before = color;
    // A cancelled picker leaves the colour and the controls untouched.
    if (!ExecuteColorPicker(SignColorType, tools_, color)) return;
    Sync();
    if (TImageForm* image = activeImage_()) image->ToolChanged(panes.Tool, color == before ? 2 : 3);
}

void ImagePanes::Command(int command) {
    if (TImageForm* image = activeImage_()) image->PerformAnimCommand(command);
}

void ImagePanes::Sync() {
    const TMainPanes& panes = hooks_.Panes;
    // An out-of-range tool, such as dtText if it lies beyond the nine actions, leaves the check
    // where it was.
    if (panes.Tool >= 0 && panes.Tool < 9) toolActions_[panes.Tool]->setChecked(true);
    {
        // Blocked while the combo is cleared and refilled, so the rebuild is not taken as a
        // choice.
        const QSignalBlocker quiet(parameter_);
        parameter_->clear();
        parameter_->addItems(ParameterItems(panes.Tool));
        parameter_->setEnabled(parameter_->count() > 0);
        if (const int* choice = ParameterOf(hooks_.Panes)) parameter_->setCurrentIndex(*choice);
    }
    const bool rgb = SignColorType > 3;
    fore_->setIcon(Swatch(rgb ? panes.RGBForeColor : panes.Foreground));
    back_->setIcon(Swatch(rgb ? panes.RGBBackColor : panes.Background));
    {
        const QSignalBlocker quiet(zoom_);
        zoom_->setCurrentIndex(panes.ImageZoomIndex);
    }
    grid_->setChecked(panes.GridLines);
    grid_->setEnabled(panes.GridLinesEnabled);

    animDock_->setVisible(panes.AnimPanelVisible);
    const QSignalBlocker quietFrames(frames_);
    frames_->clear();
    for (const std::string& name : panes.AnimFrames) frames_->addItem(QString::fromStdString(name));
    frames_->setCurrentRow(panes.AnimFrameIndex);
    // A delay the user is still typing is kept. It is overwritten only when the field lacks focus
    // or holds no unsaved edit.
    if (!delay_->hasFocus() || !delay_->isModified()) delay_->setText(QString::fromStdString(panes.AnimFrameDelay));
    delete_->setEnabled(panes.AnimDeleteEnabled);
    up_->setEnabled(panes.AnimUpEnabled);
    down_->setEnabled(panes.AnimDownEnabled);
}
