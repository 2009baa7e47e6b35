/*
 * Shows one picture file in a TQVImage, under a tool bar of checkable options that call the
 * image's setters, a frame spin box, and a TResizeFrame laid over the image. The window deletes
 * itself on close. Its destructor then stops playback and reports ChildClosed to the main form,
 * while the constructor reports the file as recent.
 */
#include "tools/doc_host/picture_window.h"

#include <QAction>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>

#include "signsoft/editors/drag_frames.h"
#include "signsoft/editors/main_form_hooks.h"
#include "signsoft/editors/qv_image.h"

PictureWindow::PictureWindow(TMainFormHooks& mainForm, const std::string& path)
    : mainForm_(mainForm), image_(new TQVImage), frame_(nullptr), frameIndex_(new QSpinBox) {
    setWindowTitle(QString::fromStdString(std::filesystem::path(path).filename().string()));
    // With this flag, closing the window runs the destructor, so ChildClosed reaches the main
    // form.
    setAttribute(Qt::WA_DeleteOnClose);
    image_->SetPicture(path);
    image_->SetCenter(true);
    image_->setMinimumSize(64, 32);

    auto* tools = new QToolBar(this);
    auto toggle = [&](const char* text, bool on, auto apply) {
        QAction* action = tools->addAction(QString::fromUtf8(text));
        action->setCheckable(true);
        action->setChecked(on);
        connect(action, &QAction::toggled, this, apply);
        return action;
    };
    // Unchecking Play pauses the player; choosing a frame stops it.
    QAction* play = toggle("Play", false, [this](bool on) { image_->SetPlay(on); });
    // Play is enabled only for pictures of more than one frame.
    play->setEnabled(image_->GetFrameCount() > 1);
    toggle("Stretch", false, [this](bool on) { image_->SetStretch(on); });
    toggle("Proportional", false, [this](bool on) { image_->SetProportional(on); });
    toggle("Center", true, [this](bool on) { image_->SetCenter(on); });
    tools->addWidget(new QLabel(QStringLiteral(" Frame ")));
    frameIndex_->setRange(0, image_->GetFrameCount() - 1);
    tools->addWidget(frameIndex_);
    connect(frameIndex_, &QSpinBox::valueChanged, this, [this, play](int index) {
        // The blocker keeps the uncheck from calling SetPlay, so only the button's state changes.
        const QSignalBlocker quiet(play);
        play->setChecked(false);
        image_->SetImageIndex(index);
    });
    toggle("Resize Frame", false, [this](bool on) { frame_->setVisible(on); });
    toggle("Tracking", true, [this](bool on) { frame_->Tracking = on; });

    frame_ = new TResizeFrame(image_);
    frame_->setGeometry(10, 10, 80, 50);
    frame_->Tracking = true;
    frame_->Movable = true;
    // Room for two drag points plus 4 pixels: a drag point size of 5 gives a minimum of 14.
    frame_->SizeConstraints.minWidth = 2 * frame_->DragPointSize() + 4;
    frame_->SizeConstraints.minHeight = 2 * frame_->DragPointSize() + 4;
    frame_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(image_, 1);
    // The window is the bitmap plus margins, but at least 320 by 200. For example, a 100 by 50
    // bitmap gives 320 by 200, and a 600 by 400 bitmap gives 640 by 480.
    resize(std::max(image_->Bitmap().Width() + 40, 320), std::max(image_->Bitmap().Height() + 80, 200));
    mainForm_.AddRecentFile(path);
}

PictureWindow::~PictureWindow() {
    image_->StopPlay();
    mainForm_.ChildClosed();
}
