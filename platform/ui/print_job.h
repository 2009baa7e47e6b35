#pragma once
#include <memory>
#include <string>

#include "platform/core/exception.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"

class QDialog;
class QPrinter;
class QWidget;

namespace platform {

// A print job that cannot start or go on.
class EPrintError : public Exception {
public:
    using Exception::Exception;
};

struct PrintSettings {
    std::string documentName;
    // A PDF file to print into; empty: the printer, or, when there is none (or the
    // environment variable LEDSUITE_NO_PRINTER is set), a PDF file the user picks in a save
    // dialog.
    std::string outputFile;
    // The printer by name; empty: the default printer.
    std::string printerName;
    // The paper by its name ("A4", "Letter"); empty: the printer's default paper.
    std::string paperName;
    bool landscape = false;
    int resolution = 300;  // dots per inch of the pages we draw
    // Print in black and white only (the print dialog's colour choice); a printer that
    // has no colour prints so anyway.
    bool monochrome = false;
};

// A font that the printer draws text in itself.
struct PrinterFont {
    std::string faceName = "Times New Roman";
    double points = 10;
    bool bold = false;
};

// Prints pages drawn through a device context: each page is a white bitmap of the
// printable area at the job's resolution, sent to the printer when the page ends.
class PrintJob {
public:
    // Raises EPrintError when no printer and no file can be had ("User break." when the
    // user cancels the file choice).
    explicit PrintJob(const PrintSettings& settings);
    // An unfinished job is ended with the pages it has; one dropped by an exception, or whose
    // page could not be printed, writes nothing and leaves the file as it was.
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // The printable area in device pixels and the dots per inch (what GetDeviceCaps gives
    // as HORZRES, VERTRES, LOGPIXELSX and LOGPIXELSY).
    int PageWidth() const;
    int PageHeight() const;
    int Resolution() const { return resolution_; }
    // The number of colours the printer reports, as GetDeviceCaps gives NUMCOLORS: 2 when
    // it prints in black and white only (by its nature or as the settings ask), -1 for
    // full colour.
    int NumColors() const;
    // The PDF file being written; empty when printing to a printer.
    const std::string& OutputFile() const { return outputFile_; }

    // Starts a page and returns the context to draw it with.
    DeviceContext& StartPage();
    // Text that the printer draws itself over what the page's context drew, so that in a
    // PDF it stays text that can be searched: the top-left corner of its cell at (x, y),
    // in device pixels. Raises EPrintError outside a page.
    void TextOut(int x, int y, const std::string& text, const PrinterFont& font);
    // The advance width and the cell height of such text, in device pixels.
    Size TextExtent(const std::string& text, const PrinterFont& font) const;
    // Raises EPrintError when the page cannot be printed; the job then goes no further.
    void EndPage();
    // Ends the document; the file or the printer gets it. Returns the number of pages.
    // Raises EPrintError when the file cannot be written in full (naming the file and why),
    // and the file keeps what it held.
    int EndDoc();

private:
    void PrintPage();
    // The PDF file could not be written in full: names the file and why.
    EPrintError CannotWrite() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    int resolution_;
    std::string outputFile_;
};

// The PDF file proposed for printing a document (its path, or a name): its name with
// ".pdf" for its extension, in its folder when that can be written, else in the home
// folder, else in the temporary one.
std::string ProposedPdfFile(const std::string& documentName);

// The printable area, in device pixels at the settings' resolution, that a job with these
// settings would get (a PDF file's when no printer is to be had), without starting one.
Size PrintableArea(const PrintSettings& settings);

// The print dialog: printer (or a PDF file), paper and the range of pages to print.
struct PrintDialogRequest {
    PrintSettings settings;
    int minPage = 1;
    int maxPage = 1;
    int fromPage = 1;
    int toPage = 1;
};

struct PrintDialogResult {
    bool accepted = false;
    PrintSettings settings;
    int fromPage = 1;
    int toPage = 1;
};

// The print dialog that ShowPrintDialog runs, over printer (set up from the request). It
// offers only what a print job takes from it: the printer or a PDF file, the paper, its
// orientation, colour or black and white, and one range of pages. A job prints each page
// once, in order, on one side: the dialog offers no copies, no reverse order, no odd or even
// pages only, no two-sided printing and no list of pages.
std::unique_ptr<QDialog> MakePrintDialog(QPrinter& printer, const PrintDialogRequest& request, QWidget* parent);

}  // namespace platform
