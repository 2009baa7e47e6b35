#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TCentredScrollBox;
class TPaintBox;

// Resizes, stretches and skews the whole image or the selection, with a live preview:
// "Resize" (mode 0) and "Stretch & Distort" (mode 1) of the image window.
class TImagePropDlg : public QDialog {
public:
    // Fills a bitmap with the whole image (scope 0) or the selection (scope 1).
    using TSourceProvider = std::function<void(int scope, platform::Bitmap& bitmap)>;

    explicit TImagePropDlg(QWidget* parent = nullptr);
    ~TImagePropDlg() override;

    // Before Execute: the colour of new area, whether the caller has a selection, and
    // where the picture comes from.
    platform::COLORREF BackgroundColor() const { return background_; }
    void SetBackgroundColor(platform::COLORREF color);
    bool HasSelection = false;
    TSourceProvider Provider;

    // Sets the dialog up for the mode and shows it modally; true when closed with OK.
    bool Execute(int mode);
    // What Execute does before showing the dialog.
    void Prepare(int mode);

    int GetScope() const;
    // Takes the source of the scope from the provider and shows its size.
    void SetScope(int scope);
    // Writes the transformed source into bitmap, in the sign pixel format.
    void Apply(platform::Bitmap& bitmap) const;
    // Transforms another picture as the source: the same new size, stretch and skews.
    void Apply(const platform::Bitmap& source, platform::Bitmap& bitmap) const;

    const platform::Bitmap& Source() const { return source_; }
    // The chosen size in pixels (unreadable text counts as 0).
    int PixelWidth() const;
    int PixelHeight() const;
    // The skew angles in use (0 for text outside -89..89 or unreadable).
    int HorzAngle() const;
    int VertAngle() const;
    // Why OK cannot take the size or angles as typed (a size below 1, an angle that is
    // not a whole number from -89 to 89; an empty angle is 0); empty when it can.
    std::string InputProblem() const;
    // The size after the skews; beyond the raster's limits the preview stays empty and OK
    // refuses it.
    int64_t FinalWidth() const;
    int64_t FinalHeight() const;
    bool FinalSizeTooLarge() const;
    // The final size reaches ten times the source: the label blinks.
    bool Blinking() const;

    void accept() override;

    QComboBox* cbScope;
    QLabel* lbOriginSize;
    QLabel* lbFinalSize;
    QGroupBox* gbStretch;
    QLineEdit* edWidth;
    QComboBox* cbWidthUnit;
    QLabel* lbWidth;
    QLineEdit* edHeight;
    QComboBox* cbHeightUnit;
    QLabel* lbHeight;
    QCheckBox* cbProportional;
    QCheckBox* cbStretch;
    QGroupBox* gbDistort;
    QLineEdit* edHorzAngle;
    QLineEdit* edVertAngle;
    QComboBox* cbZoom;
    TCentredScrollBox* ScrollBox1;
    TPaintBox* PaintBox1;
    QTimer* Timer1;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int ToPixels(const QLineEdit* edit, int unit, int source) const;
    void ShowPixels(QLineEdit* edit, int unit, int source, int pixels);
    void WidthEdited();
    void HeightEdited();
    void ProportionClicked(bool checked);
    void UnitChanged(QComboBox* box, QLineEdit* edit, int& unit, int source);
    void Refresh();
    void PaintPreview(platform::DeviceContext& dc, const platform::Rect& rect);
    void TimerTick();
    void SetFinalColor(bool red);
    // The transformed source; sizes must lie within the raster's limits.
    void Transform(const platform::Bitmap& source, platform::Bitmap& bitmap, int width, int height) const;

    platform::Bitmap source_;
    // The transformed source that the preview shows, made again after every change.
    platform::Bitmap preview_;
    bool previewValid_ = false;
    platform::COLORREF background_ = 0;
    int widthUnit_ = 0;  // 0 pixels, 1 percent
    int heightUnit_ = 0;
    bool blinkRed_ = false;
};
