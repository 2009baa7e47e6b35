#include "platform/ui/print_job.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/bitmap_image.h"
#include "platform/ui/dialog_hook.h"

namespace platform {

struct PrintJob::Impl {
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
    Bitmap page;
    DeviceContext dc;
    bool inPage = false;
    bool ended = false;
    int pages = 0;
};

PrintJob::PrintJob(const PrintSettings& settings)
    : impl_(std::make_unique<Impl>()), resolution_(std::clamp(settings.resolution, 36, 1200)),
      outputFile_(settings.outputFile) {
    Application::Instance();
    // LEDSUITE_NO_PRINTER makes the machine's printers invisible (tests).
    const bool noPrinter = !qEnvironmentVariableIsEmpty("LEDSUITE_NO_PRINTER") || QPrinterInfo::defaultPrinter().isNull();
    if (outputFile_.empty() && noPrinter) {
        FileDialogRequest request;
        request.kind = FileDialogRequest::Kind::Save;
        request.fileName = settings.documentName.empty() ? "document.pdf" : settings.documentName + ".pdf";
        request.filter = "PDF|*.pdf";
        request.defaultExtension = "pdf";
        const FileDialogResult chosen = ShowFileDialog(nullptr, request);
        if (!chosen.accepted || chosen.files.empty()) throw EPrintError("User break.");
        outputFile_ = chosen.files.front();
    }
    QPrinter& printer = impl_->printer;
    printer.setDocName(QString::fromStdString(settings.documentName));
    if (!outputFile_.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(outputFile_));
    }
    printer.setResolution(resolution_);
    printer.setPageOrientation(settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

PrintJob::~PrintJob() {
    try {
        if (!impl_->ended) EndDoc();
    } catch (const EPrintError&) {
        // Nothing more can be done for a job that fails while it is dropped.
    }
}

int PrintJob::PageWidth() const { return impl_->printer.pageLayout().paintRectPixels(resolution_).width(); }

int PrintJob::PageHeight() const { return impl_->printer.pageLayout().paintRectPixels(resolution_).height(); }

DeviceContext& PrintJob::StartPage() {
    if (impl_->ended) throw EPrintError("The print job has ended.");
    if (impl_->inPage) EndPage();
    impl_->page.Create(std::max(PageWidth(), 1), std::max(PageHeight(), 1), 24);
    impl_->page.Fill(0xFFFFFF);
    impl_->dc = DeviceContext(impl_->page);
    impl_->inPage = true;
    return impl_->dc;
}

void PrintJob::EndPage() {
    if (!impl_->inPage) return;
    impl_->inPage = false;
    QPrinter& printer = impl_->printer;
    if (impl_->pages == 0) {
        if (!impl_->painter.begin(&printer)) throw EPrintError("Can not start printing.");
    } else if (!printer.newPage()) {
        throw EPrintError("Can not start a new page.");
    }
    const QImage image = ToQImage(impl_->page);
    // The page was drawn at the job's resolution; the painter works in the printer's.
    const double scale = static_cast<double>(printer.resolution()) / resolution_;
    impl_->painter.drawImage(QRectF(0, 0, image.width() * scale, image.height() * scale), image);
    ++impl_->pages;
    impl_->dc.SelectBitmap(nullptr);
    impl_->page = Bitmap();
}

int PrintJob::EndDoc() {
    if (impl_->ended) return impl_->pages;
    EndPage();
    impl_->ended = true;
    if (impl_->painter.isActive() && !impl_->painter.end()) throw EPrintError("Printing failed.");
    return impl_->pages;
}

}  // namespace platform
