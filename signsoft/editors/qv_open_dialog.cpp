/*
 * Builds one picture panel and lends it to each file dialog that Execute opens. The dialog hook's
 * customize callback calls AttachTo, which docks the panel as a new right-hand column, feeds the
 * dialog's current file into SelectionChanged and takes the panel back when the dialog finishes.
 * SelectionChanged loads the file into PaintBox and shows its size, or falls back to ShowNone.
 * lastPreviewed_ remembers that file, so repeated signals do nothing and MakePreviewForm can load
 * the same file into a separate, larger window. This object owns the panel and deletes it in its
 * destructor; no dialog does.
 */
#include "signsoft/editors/qv_open_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/qv_image.h"

namespace {

// Pixels between the preview window's box frame and its picture; MakePreviewForm uses it both in
// the layout and when sizing the window to the picture.
constexpr int kPreviewBorder = 5;

// An empty name is refused before the file system is asked. The error_code overload turns a
// missing or unreadable path into false rather than a throw, and a folder under the cursor also
// gives false, so it is not previewed.
bool IsExistingFile(const std::string& name) {
    std::error_code error;
    return !name.empty() && std::filesystem::is_regular_file(name, error);
}

}  // namespace

// The panel is made without a parent so that it can move between file dialogs: AttachTo puts it
// into each one, and the finished handler takes it out again.
TQVOpenDialog::TQVOpenDialog(QObject* owner) : QObject(owner) {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("PicturePanel"));
    panel->setMinimumWidth(180);
    picturePanel_ = panel;

    PictureLabel = new QLabel(panel);
    PictureLabel->setObjectName(QStringLiteral("PictureLabel"));
    PreviewButton = new QToolButton(panel);
    PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    PreviewButton->setFixedSize(22, 23);
    PreviewButton->setIcon(panel->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    PreviewButton->setToolTip(QStringLiteral("Preview"));
    // The panel is the context object, so this connection ends when the panel is destroyed.
    QObject::connect(PreviewButton, &QToolButton::clicked, panel, [this] { PreviewClick(); });

    PaintPanel = new TSilentPaintPanel(panel);
    PaintPanel->setObjectName(QStringLiteral("PaintPanel"));
    PaintBox = new TQVImage;
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    // Proportional, stretched and centred, so that any picture fits the small panel whole without
    // being distorted.
    PaintBox->SetProportional(true);
    PaintBox->SetStretch(true);
    PaintBox->SetCenter(true);
    // A double click on the picture opens the same preview window as the button.
    PaintBox->OnDblClick = [this](TQVImage*) { PreviewClick(); };
    PaintPanel->SetPicture(PaintBox);

    auto* top = new QHBoxLayout;
    top->addWidget(PictureLabel, 1);
    top->addWidget(PreviewButton);
    top->setContentsMargins(0, 0, 2, 0);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 10, 6, 6);
    layout->addLayout(top);
    layout->addWidget(PaintPanel, 1);
    // Starts empty, so the panel shows no picture until a dialog has reported a file.
    DoShow();
}

// picturePanel_ is a QPointer: if the panel was already destroyed elsewhere, data() is null and
// the delete does nothing.
TQVOpenDialog::~TQVOpenDialog() { delete picturePanel_.data(); }

void TQVOpenDialog::ShowNone() {
    // Clearing the picture also stops a running animation, because SetPicture stops playing first.
    PaintBox->SetPicture("");
    PictureLabel->setText(QStringLiteral("Picture:"));
    PreviewButton->setEnabled(false);
    PaintPanel->SetCaption("(None)");
}

void TQVOpenDialog::DoShow() {
    // Forgetting the last file makes the next SelectionChanged load it again, even when it has the
    // same name as in an earlier dialog.
    lastPreviewed_.clear();
    ShowNone();
}

void TQVOpenDialog::SelectionChanged(const std::string& fileName) {
    // The dialog may report the same file again; skipping it avoids reloading the picture and
    // restarting its animation.
    if (fileName == lastPreviewed_) return;
    lastPreviewed_ = fileName;
    // SetPicture throws on a broken file. The catch-all sends that case to ShowNone, as it does a
    // missing file or a picture of zero size.
    try {
        if (IsExistingFile(fileName)) {
            PaintBox->SetPicture(fileName);
            const platform::Bitmap& picture = PaintBox->Bitmap();
            if (picture.Width() > 0 && picture.Height() > 0) {
                PaintBox->SetPlay(PreviewAnimation);
                // For a 640 by 480 picture the label reads " (640x480)"; it replaces the
                // "Picture:" text set by ShowNone.
                PictureLabel->setText(QString::asprintf(" (%dx%d)", picture.Width(), picture.Height()));
                PreviewButton->setEnabled(true);
                PaintPanel->SetCaption("");
                return;
            }
        }
    } catch (...) {
        // A file that does not load is simply not previewed.
    }
    ShowNone();
}

std::unique_ptr<QDialog> TQVOpenDialog::MakePreviewForm() const {
    // Parented to the window that holds the panel (the file dialog while attached), so the tool
    // window stays above it; with no panel it is top-level.
    auto form = std::make_unique<QDialog>(picturePanel_ ? picturePanel_->window() : nullptr, Qt::Tool);
    form->setObjectName(QStringLiteral("PreviewForm"));
    form->setWindowTitle(QStringLiteral("Preview"));
    // Escape closes the window whichever part has the keyboard.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), form.get());
    QObject::connect(escape, &QShortcut::activated, form.get(), &QDialog::reject);
    auto* panel = new QFrame(form.get());
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setBackgroundRole(QPalette::Base);
    panel->setAutoFillBackground(true);
    auto* image = new TQVImage(panel);
    image->setObjectName(QStringLiteral("Image"));
    image->SetStretch(true);
    image->SetProportional(true);
    image->SetCenter(true);
    image->SetColor(0x80000005);  // the window colour
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(kPreviewBorder, kPreviewBorder, kPreviewBorder, kPreviewBorder);
    inner->addWidget(image);
    auto* outer = new QVBoxLayout(form.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    // A picture that fails to load leaves the window showing only its background.
    try {
        image->SetPicture(lastPreviewed_);
    } catch (...) {
        // Shown empty.
    }
    // Playing is asked for after loading because SetPicture stops any player; SetPlay starts one
    // only for a GIF of two or more frames.
    image->SetPlay(PreviewAnimation);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QSize size = form->sizeHint();
    const platform::Bitmap& picture = image->Bitmap();
    // Example: a 400 by 300 picture with a 1-pixel frame gives extra = 12, so the window asks for
    // 412 by 312, unless 3/4 of the screen is smaller on either side. Without a picture the form
    // keeps its size hint.
    if (picture.Width() > 0) {
        // Room for the picture at its own size inside the panel's border and margin, within
        // 3/4 of the screen.
        const int extra = 2 * (panel->frameWidth() + kPreviewBorder);
        size = QSize(std::min(screen.width() * 3 / 4, picture.Width() + extra),
                     std::min(screen.height() * 3 / 4, picture.Height() + extra));
    }
    form->resize(size);
    // Centred on the primary screen, whose geometry also set the size limit.
    form->move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
    return form;
}

void TQVOpenDialog::PreviewClick() {
    // The window is destroyed when exec returns and the unique_ptr leaves scope, so each click
    // builds a fresh one.
    const std::unique_ptr<QDialog> form = MakePreviewForm();
    form->exec();
}

void TQVOpenDialog::AttachTo(QFileDialog& dialog) {
    // Each dialog starts empty, even when it opens on the file the last dialog previewed.
    DoShow();
    // Qt's own file dialog lays out in a grid; there the panel takes a new last column that spans
    // all the rows, which puts it at the right.
    QFrame* panel = picturePanel_;
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
    else
        dialog.layout()->addWidget(panel);
    panel->show();
    // The panel is the context object here as well, so these connections end when the panel or the
    // dialog is destroyed.
    QObject::connect(&dialog, &QFileDialog::currentChanged, panel,
                     [this](const QString& file) { SelectionChanged(file.toStdString()); });
    // The panel outlives the dialog: take it back before the dialog goes.
    QObject::connect(&dialog, &QDialog::finished, panel, [this, panel] {
        // The player is stopped before the panel hides, so no animation keeps drawing into a
        // picture that nobody sees.
        PaintBox->StopPlay();
        panel->hide();
        panel->setParent(nullptr);
    });
}

bool TQVOpenDialog::Execute() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    request.title = Title;
    request.initialFolder = InitialDir;
    request.fileName = FileName;
    request.filter = Filter;
    request.filterIndex = FilterIndex;
    // AttachTo runs while the hook builds the dialog, so the panel is in place before the dialog
    // shows.
    request.customize = [this](QFileDialog& dialog) { AttachTo(dialog); };
    const platform::FileDialogResult result = platform::ShowFileDialog(qobject_cast<QWidget*>(parent()), request);
    // Hides a tooltip, such as the preview button's, that could otherwise stay on screen after the
    // dialog closes.
    QToolTip::hideText();
    // A cancelled dialog leaves FileName and FilterIndex as they were; of several chosen files,
    // only the first is kept.
    if (!result.accepted || result.files.empty()) return false;
    FileName = result.files.front();
    FilterIndex = result.filterIndex;
    return true;
}
