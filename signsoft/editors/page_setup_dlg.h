#pragma once
#include <QDialog>

#include "platform/gdi/bitmap.h"
#include "platform/ui/custom_drawn_widget.h"
#include "signsoft/text/page_properties.h"

class QComboBox;
class QPushButton;
class QSpinBox;

// The page's background: its colour with the background picture at the top-left corner,
// unscaled.
class TPageBackgroundBox : public platform::CustomDrawnWidget {
public:
    explicit TPageBackgroundBox(QWidget* parent = nullptr);

    platform::COLORREF Color() const { return color_; }
    void SetColor(platform::COLORREF color);
    // The picture shown (not owned; nullptr or an empty bitmap: none).
    void SetPicture(const platform::Bitmap* picture);

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    platform::COLORREF color_ = 0;
    const platform::Bitmap* picture_ = nullptr;
};

// The page setup of a text message: page size, margins, alignments, spacing, offsets,
// background colour and picture. The caller fills PageProp and Background, runs Execute
// and, on OK, reads them back.
class TPageSetupDlg : public QDialog {
public:
    explicit TPageSetupDlg(QWidget* owner = nullptr);

    // The smallest page side the dialog takes.
    static constexpr int kMinSide = 8;

    // Fills the controls from PageProp and Background and shows the dialog modally; true
    // when it was closed with OK, PageProp and Background then holding the result.
    bool Execute();
    // The controls from PageProp (Execute does it first).
    void LoadControls();
    // Closing with OK: reads the controls into PageProp; false, after saying why, when
    // the page size is too small or too large for the page compiler (the dialog then
    // stays open).
    bool CloseQuery();

    void SetColorClick();
    void SetImageClick();
    void ClearImageClick();

    // The list position of an alignment and back; a value without a position shows as
    // position 0 ("Auto").
    static int HorzAlignPosition(int align);
    static int VertAlignPosition(int align);
    static int HorzAlignOfPosition(int position);
    static int VertAlignOfPosition(int position);

    TPageProperties PageProp;
    platform::Bitmap Background;  // empty: no picture

    QComboBox* ComboBox1;  // width
    QComboBox* ComboBox2;  // height
    QSpinBox* SpinEdit1;   // margins left, right, top, bottom
    QSpinBox* SpinEdit2;
    QSpinBox* SpinEdit3;
    QSpinBox* SpinEdit4;
    QComboBox* ComboBox7;  // horizontal alignment
    QComboBox* ComboBox8;  // vertical alignment
    QSpinBox* SpinEdit5;   // character and line spacing
    QSpinBox* SpinEdit6;
    QSpinBox* SpinEdit7;   // offsets X and Y
    QSpinBox* SpinEdit8;
    TPageBackgroundBox* PaintBox1;
    QPushButton* ClearImageButton;
    QPushButton* SetImageButton;
    QPushButton* SetColorButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void done(int result) override;
};
