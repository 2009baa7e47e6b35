/*
 * Reads the picture the sign shows now through a snapshot job and shows it zoomed inside a scroll
 * area. The dialog owns picture_, and TSnapshotBox holds only a reference to it, so the box always
 * paints what Refresh stored last. ApplyZoom resizes the box to the picture size times the zoom
 * and repaints it. The zoom factor is read from the settings in the constructor and written back
 * in the destructor. Export saves picture_ in the format chosen by the save dialog's filter index.
 */
#include "signsoft/shell/sign_picture_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/gdi/bmp_file.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/jpeg_file.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/jobs/comm_thread.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/sign/sign_address.h"

namespace {

const std::string kSnapKey = std::string(RegistryRoot) + "\\Snap";
const char* const kNothingToExport = "There is no snapshot to export.";

}  // namespace

TSnapshotBox::TSnapshotBox(const platform::Bitmap& picture, QWidget* parent) : QWidget(parent), picture_(picture) {}

// Paints only the dirty rectangle. A 32-bit bitmap of that size receives the whole picture
// stretched to the box size and shifted by the rectangle's top-left corner, so only the visible
// part lands in it. For example, at zoom 4 a 128x64 picture makes a 512x256 box, and a 100x50
// dirty area needs only a 100x50 bitmap.
void TSnapshotBox::paintEvent(QPaintEvent* event) {
    if (picture_.IsEmpty()) return;
    const QRect dirty = event->rect().intersected(rect());
    if (dirty.isEmpty()) return;
    platform::Bitmap part(dirty.width(), dirty.height(), 32);
    {
        platform::DeviceContext dc(part);
        dc.StretchBlt(-dirty.left(), -dirty.top(), width(), height(), picture_, 0, 0, picture_.Width(),
                      picture_.Height());
    }
    // This QImage constructor wraps part's bits without copying them, so part must stay alive
    // until drawImage returns.
    const QImage view(part.Bits(), part.Width(), part.Height(), static_cast<qsizetype>(part.Stride()),
                      QImage::Format_RGB32);
    QPainter(this).drawImage(dirty.topLeft(), view);
}

TSignPictureDlg::TSignPictureDlg(TRunSignJob runJob, QWidget* parent) : QDialog(parent), runJob_(std::move(runJob)) {
    setWindowTitle("Sign Snapshot");
    resize(520, 360);
    BnRefresh = new QPushButton("Refresh", this);
    Button2 = new QPushButton("Export", this);
    Button3 = new QPushButton("Close", this);
    btZoomIn = new QPushButton("Zoom In", this);
    btZoomOut = new QPushButton("Zoom Out", this);
    lbWidth = new QLabel("0", this);
    lbHeight = new QLabel("0", this);
    lbZoom = new QLabel(this);
    // The box is made without a parent; setWidget below reparents it into the scroll area.
    pbImage = new TSnapshotBox(picture_);
    pbImage->resize(0, 0);
    Panel2 = new QScrollArea(this);
    Panel2->setWidget(pbImage);
    Panel2->setWidgetResizable(false);
    // The picture sits in the middle of the free space, at the top left when larger.
    Panel2->setAlignment(Qt::AlignCenter);

    connect(BnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(Button2, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
    connect(btZoomIn, &QPushButton::clicked, this, [this] { ZoomInClick(); });
    connect(btZoomOut, &QPushButton::clicked, this, [this] { ZoomOutClick(); });

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {BnRefresh, Button2, btZoomIn, btZoomOut}) buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(Button3);
    auto* info = new QHBoxLayout;
    info->addWidget(new QLabel("Width:", this));
    info->addWidget(lbWidth);
    info->addSpacing(16);
    info->addWidget(new QLabel("Height:", this));
    info->addWidget(lbHeight);
    info->addSpacing(16);
    info->addWidget(lbZoom);
    info->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(info);
    layout->addWidget(Panel2, 1);

    // A settings read that raises leaves the zoom at 1.
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(kSnapKey) && registry.ValueExists("ZoomValue")) {
            const int stored = registry.ReadInteger("ZoomValue");
            // Only the factors the buttons step through.
            if (stored == 1 || stored == 2 || stored == 4 || stored == 8) zoom_ = stored;
        }
    } catch (const platform::Exception&) {
    }
    ApplyZoom();
}

TSignPictureDlg::~TSignPictureDlg() {
    try {
        platform::Registry registry;
        // Errors are swallowed, since a destructor must not throw.
        if (registry.OpenKey(kSnapKey, true)) registry.WriteInteger("ZoomValue", zoom_);
    } catch (const platform::Exception&) {
    }
}

void TSignPictureDlg::Execute() {
    Refresh();
    exec();
}

void TSignPictureDlg::Refresh() {
    lbWidth->setText("0");
    lbHeight->setText("0");
    // The old picture is dropped before the job runs, so a repaint while the job runs shows
    // nothing.
    picture_ = platform::Bitmap();
    {
        TCommThread job;
        job.JobType = TCommThread::jtReadSnapshot;
        if (runJob_) runJob_(job);
        picture_ = std::move(job.Snapshot);
    }
    ApplyZoom();
    // An empty snapshot leaves both labels at 0 and the box at 0x0.
    if (!picture_.IsEmpty()) {
        lbWidth->setText(QString::number(picture_.Width()));
        lbHeight->setText(QString::number(picture_.Height()));
    }
}

void TSignPictureDlg::ApplyZoom() {
    // For example, a 96x32 picture at zoom 8 makes the box 768x256.
    pbImage->resize(picture_.Width() * zoom_, picture_.Height() * zoom_);
    pbImage->update();
    lbZoom->setText(QString("1:%1").arg(zoom_));
    // At the limits the buttons are disabled, and the clicks check the limits too, so the zoom
    // stays at 1, 2, 4 or 8.
    btZoomIn->setEnabled(zoom_ < 8);
    btZoomOut->setEnabled(zoom_ > 1);
}

void TSignPictureDlg::ZoomInClick() {
    if (zoom_ < 8) zoom_ *= 2;
    ApplyZoom();
}

void TSignPictureDlg::ZoomOutClick() {
    if (zoom_ > 1) zoom_ /= 2;
    ApplyZoom();
}

std::string TSignPictureDlg::ExportFileName(const std::string& fileName, int kind) {
    // A typed extension is kept even when it differs from kind. For example, "shot.png" saved as
    // GIF keeps its name, while "shot" with ekPng becomes "shot.png".
    if (std::filesystem::path(fileName).has_extension()) return fileName;
    switch (kind) {
    case ekGif: return fileName + ".gif";
    case ekPng: return fileName + ".png";
    case ekJpeg: return fileName + ".jpg";
    // This default covers ekBitmap and any other index.
    default: return fileName + ".bmp";
    }
}

std::string TSignPictureDlg::SaveSnapshot(const std::string& fileName, int kind) const {
    // Raised before a path is built, so nothing is written.
    if (picture_.IsEmpty()) throw platform::Exception(kNothingToExport);
    const std::string path = ExportFileName(fileName, kind);
    // Each writer saves through a temporary file beside the target.
    switch (kind) {
    case ekGif: SaveGifFile(path, picture_); break;
    case ekPng: SavePngFile(path, picture_); break;
    case ekJpeg: platform::JpegFile::Save(path, picture_); break;
    default: platform::BmpFile::Save(path, picture_); break;
    }
    return path;
}

void TSignPictureDlg::ExportClick() {
    // Said before a name is asked for that nothing would be written under.
    if (picture_.IsEmpty()) {
        platform::MessageBox(this, kNothingToExport, "Error", platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Save;
    request.filter =
        "Bitmap Files (*.bmp)|*.bmp|Gif Images (*.gif)|*.gif|Png Images (*.png)|*.png|JPEG Images (*.jpg)|*.jpg";
    // Index 1 is the bitmap entry, which matches the default name's .bmp.
    request.filterIndex = ekBitmap;
    request.fileName = "KVT Sign Snapshot.bmp";
    const platform::FileDialogResult result = platform::ShowFileDialog(this, request);
    if (!result.accepted || result.files.empty()) return;
    try {
        // The filter the user ended on picks the format, whatever extension the typed name has.
        SaveSnapshot(result.files.front(), result.filterIndex);
    } catch (const std::exception& e) {
        platform::MessageBox(this, e.what(), "Error", platform::MB_OK | platform::MB_ICONERROR);
    }
}
