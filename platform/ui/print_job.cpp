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

// The text of a page, to be laid over its pixels as invisible text.
struct PrintedText {
    int left;
    int top;
    int ascent;
    int pixelSize;
    QString family;
    bool bold;
    bool italic;
    QString text;
    Rect clip;
};

struct PrintJob::Impl : TextSink {
    void OnText(int left, int top, std::u16string_view text, Font& font, COLORREF, const Rect& clip) override {
        int width = 0;
        for (char16_t unit : text) width += font.GlyphFor(unit).advance;
        // Text that was cut away entirely is no part of the page.
        if (Rect{left, top, left + width, top + font.Metrics().height}.Intersect(clip).IsEmpty()) return;
        texts.push_back({left, top, font.Metrics().ascent, font.PixelSize(), QString::fromStdString(font.FamilyName()),
                         font.Description().weight >= kFontWeightBold, font.Description().italic,
                         QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), clip});
    }

    std::vector<PrintedText> texts;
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
    impl_->dc.SetTextSink(impl_.get());
    impl_->texts.clear();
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
    QPainter& painter = impl_->painter;
    painter.drawImage(QRectF(0, 0, image.width() * scale, image.height() * scale), image);
    // The words go over the picture of them in a transparent pen: readers find and copy
    // them, nobody sees them twice.
    painter.save();
    painter.setPen(QColor(0, 0, 0, 0));
    for (const PrintedText& t : impl_->texts) {
        if (t.text.isEmpty()) continue;
        QFont font(t.family);
        font.setPixelSize(std::max(1, static_cast<int>(t.pixelSize * scale)));
        font.setBold(t.bold);
        font.setItalic(t.italic);
        painter.setFont(font);
        painter.setClipRect(QRectF(t.clip.left * scale, t.clip.top * scale, t.clip.Width() * scale, t.clip.Height() * scale));
        painter.drawText(QPointF(t.left * scale, (t.top + t.ascent) * scale), t.text);
    }
    painter.restore();
    impl_->texts.clear();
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
