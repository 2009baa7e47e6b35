#pragma once
#include <memory>
#include <string>

#include "platform/core/exception.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"

namespace platform {

// A print job that cannot start or go on.
class EPrintError : public Exception {
public:
    using Exception::Exception;
};

struct PrintSettings {
    std::string documentName;
    // A PDF file to print into; empty: the default printer, or, when there is none (or the
    // environment variable LEDSUITE_NO_PRINTER is set), a PDF file the user picks in a save
    // dialog.
    std::string outputFile;
    bool landscape = false;
    int resolution = 300;  // dots per inch of the pages we draw
};

// Prints pages drawn through a device context: each page is a white bitmap of the
// printable area at the job's resolution, sent to the printer when the page ends.
class PrintJob {
public:
    // Raises EPrintError when no printer and no file can be had ("User break." when the
    // user cancels the file choice).
    explicit PrintJob(const PrintSettings& settings);
    ~PrintJob();  // an unfinished job is ended with the pages it has
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // The printable area in device pixels and the dots per inch (what GetDeviceCaps gives
    // as HORZRES, VERTRES, LOGPIXELSX and LOGPIXELSY).
    int PageWidth() const;
    int PageHeight() const;
    int Resolution() const { return resolution_; }
    // The PDF file being written; empty when printing to a printer.
    const std::string& OutputFile() const { return outputFile_; }

    // Starts a page and returns the context to draw it with.
    DeviceContext& StartPage();
    void EndPage();
    // Ends the document; the file or the printer gets it. Returns the number of pages.
    int EndDoc();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int resolution_;
    std::string outputFile_;
};

}  // namespace platform
