#pragma once
#include <QDialog>
#include <QWidget>
#include <string>

#include "platform/gdi/bitmap.h"
#include "signsoft/shell/sign_job_run.h"

class QLabel;
class QPushButton;
class QScrollArea;

// The paint box of the snapshot: the picture stretched over the whole box (whole zoom
// factors, so every sign pixel becomes a block of its own colour); nothing without one.
// Only the part being painted is drawn, so a large zoom needs no bitmap of the whole box.
class TSnapshotBox : public QWidget {
public:
    explicit TSnapshotBox(const platform::Bitmap& picture, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const platform::Bitmap& picture_;
};

// "Sign Snapshot": the picture the sign shows now (send job 4 reads its "screen.bmp"),
// enlarged by 1, 2, 4 or 8 (kept in \Snap "ZoomValue"), with its size in pixels, and
// exported as BMP, GIF, PNG or JPEG.
class TSignPictureDlg : public QDialog {
public:
    // The export kinds, as the save dialog's filter numbers them.
    enum TExportKind { ekBitmap = 1, ekGif = 2, ekPng = 3, ekJpeg = 4 };

    explicit TSignPictureDlg(TRunSignJob runJob, QWidget* parent = nullptr);
    // Keeps the zoom factor for the next time.
    ~TSignPictureDlg() override;

    // Refresh, then the dialog modally.
    void Execute();
    // Reads the sign's snapshot again.
    void Refresh();
    void ZoomInClick();
    void ZoomOutClick();
    // Asks for a file and a kind and writes the snapshot there.
    void ExportClick();
    // Writes the snapshot as kind; returns the file written (the name with the kind's
    // extension when it had none). Raises on failure, leaving an existing file as it was.
    std::string SaveSnapshot(const std::string& fileName, int kind) const;
    // The file a name and kind give: the kind's extension added when the name has none.
    static std::string ExportFileName(const std::string& fileName, int kind);

    int Zoom() const { return zoom_; }
    const platform::Bitmap& Picture() const { return picture_; }

    QPushButton* BnRefresh;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* btZoomIn;
    QPushButton* btZoomOut;
    QLabel* lbWidth;
    QLabel* lbHeight;
    QLabel* lbZoom;
    QScrollArea* Panel2;
    TSnapshotBox* pbImage;

private:
    // Sizes the paint box to the picture times the zoom (centred) and shows the factor.
    void ApplyZoom();

    TRunSignJob runJob_;
    platform::Bitmap picture_;
    int zoom_ = 1;
};
