#include "platform/ui/print_job.h"

#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTabWidget>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"
#include "platform/core/staged_file.h"
#include "platform/ui/application.h"
#include "platform/ui/bitmap_image.h"
#include "platform/ui/dialog_hook.h"

namespace platform {

namespace {

// Before the first page, the folder of the PDF file is looked at as the printer looked at it
// when it wrote there itself: one that is not there stops the job at once. (The file itself
// is looked at when it is put in place, under the writer's rules.)
void CheckOutputFolder(const std::string& path) {
    try {
        OpenFolderEntry(path, "write file");
    } catch (const EStreamError& e) {
        if (e.SystemError() == ENOENT || e.SystemError() == ENOTDIR) throw EPrintError("Can not start printing.");
        throw EPrintError(e.what());
    }
}

// Qt tells of no failed write into a PDF file: a full disk cuts the file short while every
// call succeeds. A whole PDF ends with "%%EOF" after "startxref" and the offset of its
// cross-reference table, as the writer counted its bytes: bytes lost on the way leave another
// end, or move the table away from that offset.
bool PdfWhole(int file) {
    struct stat st {};
    if (::fstat(file, &st) != 0) return false;
    char tail[64] = {};
    const off_t tailAt = std::max<off_t>(st.st_size - static_cast<off_t>(sizeof tail), 0);
    const ssize_t got = ::pread(file, tail, sizeof tail, tailAt);
    const std::string end(tail, got > 0 ? static_cast<size_t>(got) : 0);
    const size_t mark = end.rfind("startxref");
    const size_t eof = end.rfind("%%EOF");
    if (mark == std::string::npos || eof == std::string::npos || eof < mark ||
        end.find_first_not_of("\r\n", eof + 5) != std::string::npos)
        return false;
    const char* number = end.c_str() + mark + 9;
    char* parsed = nullptr;
    const long long table = std::strtoll(number, &parsed, 10);
    char xref[4] = {};
    return parsed != number && table > 0 && table < st.st_size &&
           ::pread(file, xref, sizeof xref, table) == static_cast<ssize_t>(sizeof xref) &&
           std::memcmp(xref, "xref", sizeof xref) == 0;
}

// Why the unfinished file could not take the rest: the errno that writing more at its end
// meets now (it goes unused), EIO when that succeeds.
int WriteErrorAtEnd(int file) {
    static const char probe[4096] = {};
    off_t at = ::lseek(file, 0, SEEK_END);
    if (at < 0) return errno;
    for (size_t left = sizeof probe; left > 0;) {
        const ssize_t wrote = ::pwrite(file, probe, left, at);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        if (wrote == 0) return EIO;
        left -= static_cast<size_t>(wrote);
        at += wrote;
    }
    return EIO;
}

// LEDSUITE_NO_PRINTER makes the machine's printers invisible (tests).
bool NoPrinter() {
    return !qEnvironmentVariableIsEmpty("LEDSUITE_NO_PRINTER") || QPrinterInfo::defaultPrinter().isNull();
}

QPageSize PaperByName(const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
        const auto size = static_cast<QPageSize::PageSizeId>(id);
        if (QPageSize::key(size).compare(wanted, Qt::CaseInsensitive) == 0 ||
            QPageSize::name(size).compare(wanted, Qt::CaseInsensitive) == 0)
            return QPageSize(size);
    }
    return {};
}

// Points the printer at what the settings name: a PDF file when there is one (or when
// pdf is set), else the named or default printer; then the paper, orientation and resolution.
void Configure(QPrinter& printer, const PrintSettings& settings, int resolution, bool pdf) {
    // The document by its file name: print queues show it, and Qt's print dialog proposes
    // a PDF file by it in a folder of its own choice.
    printer.setDocName(QString::fromStdString(std::filesystem::path(settings.documentName).filename().string()));
    if (!settings.outputFile.empty() || pdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(settings.outputFile));
    } else if (!settings.printerName.empty()) {
        printer.setPrinterName(QString::fromStdString(settings.printerName));
    }
    if (!settings.paperName.empty()) {
        const QPageSize paper = PaperByName(settings.paperName);
        if (paper.isValid()) printer.setPageSize(paper);
    }
    printer.setResolution(resolution);
    printer.setPageOrientation(settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (settings.monochrome) printer.setColorMode(QPrinter::GrayScale);
}

int ClampResolution(int dpi) { return std::clamp(dpi, 36, 1200); }

QFont QtFont(const PrinterFont& font) {
    QFont qfont(QString::fromStdString(font.faceName));
    qfont.setPointSizeF(std::max(font.points, 1.0));
    qfont.setBold(font.bold);
    return qfont;
}

// Text the printer draws itself (TextOut).
struct PrinterText {
    int x;
    int y;
    std::string text;
    PrinterFont font;
};

// Text the page's context drew as pixels, laid over them again as invisible text.
struct SunkText {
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

}  // namespace

std::string ProposedPdfFile(const std::string& documentName) {
    namespace fs = std::filesystem;
    const fs::path document(documentName);
    const std::string stem = document.stem().string();
    auto writable = [](const fs::path& folder) {
        std::error_code error;
        return folder.is_absolute() && fs::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0;
    };
    fs::path folder = document.parent_path();
    if (!writable(folder)) folder = QDir::homePath().toStdString();
    if (!writable(folder)) folder = TempFolder();
    return (folder / ((stem.empty() ? std::string("document") : stem) + ".pdf")).string();
}

struct PrintJob::Impl : TextSink {
    void OnText(int left, int top, std::u16string_view text, Font& font, COLORREF, const Rect& clip) override {
        int width = 0;
        for (char16_t unit : text) width += font.GlyphFor(unit).advance;
        // Text that was cut away entirely is no part of the page.
        if (Rect{left, top, left + width, top + font.Metrics().height}.Intersect(clip).IsEmpty()) return;
        sunkTexts.push_back({left, top, font.Metrics().ascent, font.PixelSize(), QString::fromStdString(font.FamilyName()),
                             font.Description().weight >= kFontWeightBold, font.Description().italic,
                             QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())), clip});
    }

    QPrinter printer{QPrinter::HighResolution};
    // The PDF output: the printer writes it by name, in a private folder, and the file
    // writer puts it in place when the document ends.
    std::optional<StagedFile> staged;
    QPainter painter;
    Bitmap page;
    DeviceContext dc;
    std::vector<PrinterText> texts;
    std::vector<SunkText> sunkTexts;
    bool inPage = false;
    bool ended = false;
    // Why a page could not be printed: the job goes no further, and its file is not placed.
    std::string failure;
    // Exceptions on their way when the job began: one more when it is dropped means it was
    // broken off.
    int exceptionsAtStart = std::uncaught_exceptions();
    int pages = 0;
};

PrintJob::PrintJob(const PrintSettings& settings)
    : impl_(std::make_unique<Impl>()), resolution_(ClampResolution(settings.resolution)),
      outputFile_(settings.outputFile) {
    Application::Instance();
    if (outputFile_.empty() && NoPrinter()) {
        FileDialogRequest request;
        request.kind = FileDialogRequest::Kind::Save;
        const std::filesystem::path proposed(ProposedPdfFile(settings.documentName));
        request.initialFolder = proposed.parent_path().string();
        request.fileName = proposed.filename().string();
        request.filter = "PDF|*.pdf";
        request.defaultExtension = "pdf";
        const FileDialogResult chosen = ShowFileDialog(nullptr, request);
        if (!chosen.accepted || chosen.files.empty()) throw EPrintError("User break.");
        outputFile_ = chosen.files.front();
    }
    PrintSettings chosen = settings;
    if (!outputFile_.empty()) {
        try {
            impl_->staged.emplace(outputFile_);
        } catch (const EStreamError& e) {
            throw EPrintError(e.what());
        }
        chosen.outputFile = impl_->staged->Path();
    }
    Configure(impl_->printer, chosen, resolution_, false);
}

PrintJob::~PrintJob() {
    // A job broken off by an exception, or one that failed, keeps the old file: its staged
    // file goes with it.
    if (impl_->ended || !impl_->failure.empty() || std::uncaught_exceptions() > impl_->exceptionsAtStart) return;
    try {
        EndDoc();
    } catch (const EPrintError&) {
        // Nothing more can be done for a job that fails while it is dropped.
    }
}

int PrintJob::PageWidth() const { return impl_->printer.pageLayout().paintRectPixels(resolution_).width(); }

int PrintJob::PageHeight() const { return impl_->printer.pageLayout().paintRectPixels(resolution_).height(); }

int PrintJob::NumColors() const {
    const QPrinter& printer = impl_->printer;
    if (printer.colorMode() == QPrinter::GrayScale) return 2;
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        const QList<QPrinter::ColorMode> modes = QPrinterInfo::printerInfo(printer.printerName()).supportedColorModes();
        if (!modes.isEmpty() && !modes.contains(QPrinter::Color)) return 2;
    }
    return -1;
}

DeviceContext& PrintJob::StartPage() {
    if (impl_->ended) throw EPrintError("The print job has ended.");
    if (!impl_->failure.empty()) throw EPrintError(impl_->failure);
    if (impl_->inPage) EndPage();
    impl_->page.Create(std::max(PageWidth(), 1), std::max(PageHeight(), 1), 24);
    impl_->page.Fill(0xFFFFFF);
    impl_->dc = DeviceContext(impl_->page);
    impl_->dc.SetTextSink(impl_.get());
    impl_->texts.clear();
    impl_->sunkTexts.clear();
    impl_->inPage = true;
    return impl_->dc;
}

void PrintJob::TextOut(int x, int y, const std::string& text, const PrinterFont& font) {
    if (!impl_->inPage) throw EPrintError("No page is started.");
    impl_->texts.push_back({x, y, text, font});
}

Size PrintJob::TextExtent(const std::string& text, const PrinterFont& font) const {
    const QFontMetricsF metrics(QtFont(font), &impl_->printer);
    const double scale = static_cast<double>(resolution_) / impl_->printer.resolution();
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QString::fromStdString(text)) * scale)),
            static_cast<int>(std::ceil(metrics.height() * scale))};
}

void PrintJob::EndPage() {
    if (!impl_->inPage) return;
    impl_->inPage = false;
    try {
        PrintPage();
    } catch (const EPrintError& e) {
        impl_->failure = e.what();
        throw;
    }
}

void PrintJob::PrintPage() {
    QPrinter& printer = impl_->printer;
    if (impl_->pages == 0) {
        if (impl_->staged) CheckOutputFolder(outputFile_);
        if (!impl_->painter.begin(&printer)) throw EPrintError("Can not start printing.");
    } else if (!printer.newPage()) {
        if (impl_->staged) throw CannotWrite();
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
    for (const SunkText& t : impl_->sunkTexts) {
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
    impl_->sunkTexts.clear();
    painter.setPen(Qt::black);
    for (const PrinterText& text : impl_->texts) {
        const QFont font = QtFont(text.font);
        painter.setFont(font);
        const QFontMetricsF metrics(font, &printer);
        painter.drawText(QPointF(text.x * scale, text.y * scale + metrics.ascent()), QString::fromStdString(text.text));
    }
    impl_->texts.clear();
    ++impl_->pages;
    impl_->dc.SelectBitmap(nullptr);
    impl_->page = Bitmap();
}

int PrintJob::EndDoc() {
    if (impl_->ended) return impl_->pages;
    if (!impl_->failure.empty()) throw EPrintError(impl_->failure);
    EndPage();
    impl_->ended = true;
    if (!impl_->painter.isActive()) return impl_->pages;
    if (!impl_->painter.end()) throw EPrintError("Printing failed.");
    if (impl_->staged) {
        if (!PdfWhole(FileDescriptor(::open(impl_->staged->Path().c_str(), O_RDONLY | O_CLOEXEC)).Get()))
            throw CannotWrite();
        try {
            impl_->staged->Place();
        } catch (const EStreamError& e) {
            throw EPrintError(e.what());
        }
    }
    return impl_->pages;
}

EPrintError PrintJob::CannotWrite() const {
    const FileDescriptor file(::open(impl_->staged->Path().c_str(), O_WRONLY | O_CLOEXEC));
    const int error = file.Valid() ? WriteErrorAtEnd(file.Get()) : errno;
    return EPrintError("Cannot write file \"" + outputFile_ + "\". " + std::strerror(error));
}

Size PrintableArea(const PrintSettings& settings) {
    Application::Instance();
    QPrinter printer(QPrinter::HighResolution);
    const int resolution = ClampResolution(settings.resolution);
    Configure(printer, settings, resolution, settings.outputFile.empty() && NoPrinter());
    const QRect area = printer.pageLayout().paintRectPixels(resolution);
    return {area.width(), area.height()};
}

namespace {

// Qt's print dialog without the choices a print job does not take. The dialog shows its
// parts again as it shows itself or takes another printer: they are hidden after each.
class JobPrintDialog : public QPrintDialog {
public:
    JobPrintDialog(QPrinter* printer, QWidget* parent) : QPrintDialog(printer, parent) {
        if (auto* printers = findChild<QComboBox*>(QStringLiteral("printers")))
            connect(printers, &QComboBox::currentIndexChanged, this, [this] { HideUntaken(); }, Qt::QueuedConnection);
    }
    void setVisible(bool visible) override {
        QPrintDialog::setVisible(visible);
        if (visible) HideUntaken();
    }

private:
    void HideUntaken() {
        // The copies' box holds their count, collation and reverse order.
        if (auto* copies = findChild<QWidget*>(QStringLiteral("copies"))) copies->parentWidget()->hide();
        for (const char* name : {"pageSetLabel", "pageSetCombo", "duplex", "pagesRadioButton", "pagesLineEdit"})
            if (auto* widget = findChild<QWidget*>(QString::fromLatin1(name))) widget->hide();
        // What is left on the copies' tab is the range of pages: the tab is named for it.
        auto* tabs = findChild<QTabWidget*>(QStringLiteral("tabs"));
        auto* copiesTab = findChild<QWidget*>(QStringLiteral("copiesTab"));
        if (tabs && copiesTab) tabs->setTabText(tabs->indexOf(copiesTab), QStringLiteral("Pages"));
    }
};

}  // namespace

std::unique_ptr<QDialog> MakePrintDialog(QPrinter& printer, const PrintDialogRequest& request, QWidget* parent) {
    auto dialog = std::make_unique<JobPrintDialog>(&printer, parent);
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange);
    dialog->setMinMax(request.minPage, request.maxPage);
    return dialog;
}

PrintDialogResult ShowPrintDialog(QWidget* parent, const PrintDialogRequest& request) {
    if (DialogHook* hook = CurrentDialogHook()) return hook->OnPrintDialog(request);
    Application::Instance();
    PrintDialogResult result{false, request.settings, request.fromPage, request.toPage};
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return result;
    QPrinter printer(QPrinter::HighResolution);
    const int resolution = ClampResolution(request.settings.resolution);
    Configure(printer, request.settings, resolution, request.settings.outputFile.empty() && NoPrinter());
    if (printer.outputFormat() == QPrinter::PdfFormat && request.settings.outputFile.empty())
        printer.setOutputFileName(QString::fromStdString(ProposedPdfFile(request.settings.documentName)));
    printer.setFromTo(request.fromPage, request.toPage);
    const std::unique_ptr<QDialog> dialog = MakePrintDialog(printer, request, parent);
    if (dialog->exec() != QDialog::Accepted) return result;
    result.accepted = true;
    PrintSettings& chosen = result.settings;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        chosen.outputFile = printer.outputFileName().toStdString();
        chosen.printerName.clear();
    } else {
        chosen.outputFile.clear();
        chosen.printerName = printer.printerName().toStdString();
    }
    chosen.paperName = QPageSize::key(printer.pageLayout().pageSize().id()).toStdString();
    chosen.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    chosen.monochrome = printer.colorMode() == QPrinter::GrayScale;
    if (printer.printRange() == QPrinter::PageRange) {
        result.fromPage = printer.fromPage();
        result.toPage = printer.toPage();
    } else {
        result.fromPage = request.minPage;
        result.toPage = request.maxPage;
    }
    return result;
}

}  // namespace platform
