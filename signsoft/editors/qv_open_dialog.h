#pragma once
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "signsoft/editors/silent_paint_panel.h"

class QDialog;
class QFileDialog;
class QFrame;
class QLabel;
class QToolButton;
class TQVImage;

// The file-open dialog for pictures: Qt's own file dialog with a picture panel at its
// right that previews the file under the cursor (playing animations when
// PreviewAnimation is on) with its size, and a button that opens a larger preview
// window. It asks through the dialog hook like every file dialog.
class TQVOpenDialog : public QObject {
public:
    explicit TQVOpenDialog(QObject* owner = nullptr);
    ~TQVOpenDialog() override;

    // True when a file was chosen; FileName is then that file.
    bool Execute();

    std::string FileName;
    std::string InitialDir;
    std::string Title;
    std::string Filter = "All (*.bmp;*.gif;*.png;*.jpg)|*.bmp;*.gif;*.png;*.jpg";
    int FilterIndex = 1;
    // Whether previews play animations.
    bool PreviewAnimation = true;

    // The dialog came up: nothing previewed yet.
    void DoShow();
    // The file under the cursor changed: preview it when it is a picture that loads.
    void SelectionChanged(const std::string& fileName);
    // The preview button and a double click on the picture: the preview window, modal.
    virtual void PreviewClick();
    // The preview window of the current file (PreviewClick shows it modally).
    std::unique_ptr<QDialog> MakePreviewForm() const;

    // The picture panel and its parts.
    QFrame* PicturePanel() const { return picturePanel_; }
    QLabel* PictureLabel = nullptr;
    QToolButton* PreviewButton = nullptr;
    TSilentPaintPanel* PaintPanel = nullptr;
    TQVImage* PaintBox = nullptr;

private:
    void AttachTo(QFileDialog& dialog);
    void ShowNone();

    QPointer<QFrame> picturePanel_;
    std::string lastPreviewed_;
};
