#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "platform/ui/custom_drawn_widget.h"
#include "platform/ui/print_job.h"
#include "signsoft/editors/print_layout.h"

class QLineEdit;
class QPushButton;
class QScrollBar;
class QToolButton;
class TQVEdit;

// The paper of the print preview, painted by its dialog.
class TPrintPreviewBox : public platform::CustomDrawnWidget {
public:
    explicit TPrintPreviewBox(QWidget* parent = nullptr);
    std::function<void(platform::DeviceContext& dc, const platform::Rect& client)> OnPaint;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;
};

// Prints the pages of a text message tiled on sheets, each page as the sign shows it,
// with the page numbers, a header (file name, sheet and sheet count) and a footer (date
// and time). It previews one sheet at a time and lets the user choose the scale or the
// columns, the page range and the printer.
class TPrintTextDlg : public QDialog {
public:
    explicit TPrintTextDlg(QWidget* owner = nullptr);

    // The control whose pages are printed (borrowed) and the document's file name.
    void SetEdit(TQVEdit* edit) { edit_ = edit; }
    std::string FileName;

    // Prepare, the dialog, and printing when it was closed with "Print"; true when it
    // printed. Printer errors raise platform::EPrintError.
    bool Run();
    // All the control's pages, the printer's geometry and the fit.
    void Prepare();
    // The printer's printable area and resolution from Settings, then the fit.
    void PrinterGeometry();
    // The same with a given printable area (dots) and resolution (tests, other papers).
    void SetPrinterGeometry(int pageWidthDots, int pageHeightDots, double dpiX, double dpiY);

    // Enter in the scale edit; the up-down's click; the navigation and printer buttons.
    void ScaleEnter();
    void UpDownClick(int position);
    void PrevPageClick();
    void NextPageClick();
    void SetupPrinterClick();
    // Prints the range on the printer (or into the file) of Settings.
    void Print();

    // "MESSAGE.QVT 2/3": the file name without its folder in upper case, the sheet
    // (1-based) and the sheet count; the footer: the date and time now.
    std::string HeaderText(int sheet) const;
    static std::string FooterText();
    // The scale as the edit shows it: S * 100 in the shortest decimal form.
    static std::string ScaleText(double scale);

    TPrintLayout Layout;
    platform::PrintSettings Settings;

    QLineEdit* edScale;
    QScrollBar* udScale;
    QToolButton* BitBtn1;  // Setup Printer
    QToolButton* btnPrevPage;
    QToolButton* btnNextPage;
    QPushButton* PrintButton;
    QPushButton* CancelButton;
    TPrintPreviewBox* PaintBox1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The scale edit, the up-down, the navigation buttons and the preview.
    void UpdateControls();
    void PaintPreview(platform::DeviceContext& dc, const platform::Rect& client);
    void PageBitmap(platform::Bitmap& bitmap, int page);
    void PrintSheetTexts(platform::PrintJob& job, int sheet);

    TQVEdit* edit_ = nullptr;
};
