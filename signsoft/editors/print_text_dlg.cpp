/*
 * Shows a print preview of the editor's pages and prints them. Run calls Prepare, which puts the
 * page size and count from edit_ and the printer geometry from Settings into Layout, then runs the
 * dialog and prints only when it ends with 1. Each control handler changes Layout and then calls
 * UpdateControls, which copies the scale, up-down range and page buttons back from Layout and
 * repaints. PaintPreview draws the current sheet scaled into the box, and Print places the pages
 * of the range on printer pages at the same PagePlace positions.
 */
#include "signsoft/editors/print_text_dlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "platform/core/file_time.h"
#include "platform/core/locale_table.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/date_time_format.h"
#include "signsoft/base/program_info.h"
#include "signsoft/editors/live_field_locales.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/sign/sign_colors.h"

using namespace platform;

namespace {

// One face for the screen and the printer fonts, so the preview's texts look like the printed
// ones.
constexpr const char* kFaceName = "Times New Roman";
// Passed as the screen resolution, which makes Layout's ratios printer dpi over 96.
constexpr double kScreenDpi = 96;

int CeilToInt(double value) { return static_cast<int>(std::ceil(value)); }

std::shared_ptr<Font> ScreenFont(int points, bool bold) {
    LogFont description;
    description.faceName = kFaceName;
    description.height = PointsToHeight(points);
    description.weight = bold ? kFontWeightBold : kFontWeightNormal;
    description.quality = FontQuality::Antialiased;
    return Font::Create(description);
}

// Black text on a white bitmap as wide as width and as high as the text.
Bitmap TextStrip(const std::string& text, int width, int x, const std::shared_ptr<Font>& font) {
    // Both sizes are kept at least 1 so the bitmap is never empty; the transparent background
    // leaves the white fill behind the glyphs.
    Bitmap strip(std::max(width, 1), std::max(font->Metrics().height, 1), 24);
    strip.Fill(0xFFFFFF);
    DeviceContext dc(strip);
    dc.SelectFont(font);
    dc.SetTextColor(0);
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.TextOutA(x, 0, text);
    return strip;
}

}  // namespace

// ---- TPrintPreviewBox

TPrintPreviewBox::TPrintPreviewBox(QWidget* parent) : CustomDrawnWidget(parent) {}

// Forwards to the dialog's callback with the whole client area, whatever part needs repainting.
void TPrintPreviewBox::Paint(DeviceContext& dc, const Rect&) {
    if (OnPaint) OnPaint(dc, ClientRect());
}

// ---- TPrintTextDlg

TPrintTextDlg::TPrintTextDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Print Preview"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setSizeGripEnabled(true);
    edScale = new QLineEdit(QStringLiteral("100"), this);
    edScale->setFixedWidth(64);
    // Key presses of the edit box pass through eventFilter, where Enter sets the scale.
    edScale->installEventFilter(this);
    udScale = new QScrollBar(Qt::Vertical, this);
    udScale->setFixedSize(16, 24);
    udScale->setInvertedAppearance(true);  // the upper arrow counts up, as an up-down does
    // A click in the track moves one column, as an arrow does.
    udScale->setPageStep(1);
    BitBtn1 = new QToolButton(this);
    BitBtn1->setText(QStringLiteral("Setup Printer"));
    BitBtn1->setToolTip(QStringLiteral("Setup Printer"));
    btnPrevPage = new QToolButton(this);
    btnPrevPage->setArrowType(Qt::LeftArrow);
    btnPrevPage->setToolTip(QStringLiteral("Previous Page"));
    btnNextPage = new QToolButton(this);
    btnNextPage->setArrowType(Qt::RightArrow);
    btnNextPage->setToolTip(QStringLiteral("Next Page"));
    PrintButton = new QPushButton(QStringLiteral("Print"), this);
    // Neither button becomes the default when focused, so Enter does not press them.
    PrintButton->setAutoDefault(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setAutoDefault(false);
    PaintBox1 = new TPrintPreviewBox(this);
    PaintBox1->setMinimumSize(320, 400);
    PaintBox1->OnPaint = [this](DeviceContext& dc, const Rect& client) { PaintPreview(dc, client); };

    connect(udScale, &QScrollBar::actionTriggered, this, [this] {
        // The position the action is about to take.
        UpDownClick(udScale->sliderPosition());
    });
    connect(BitBtn1, &QToolButton::clicked, this, [this] { SetupPrinterClick(); });
    connect(btnPrevPage, &QToolButton::clicked, this, [this] { PrevPageClick(); });
    connect(btnNextPage, &QToolButton::clicked, this, [this] { NextPageClick(); });
    // Run prints only when exec answers 1; Cancel's 2 or a window closed otherwise skips printing.
    connect(PrintButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Scale"), this));
    top->addWidget(edScale);
    top->addWidget(udScale);
    top->addWidget(new QLabel(QStringLiteral("%"), this));
    top->addSpacing(12);
    top->addWidget(BitBtn1);
    top->addWidget(btnPrevPage);
    top->addWidget(btnNextPage);
    top->addStretch();
    top->addWidget(PrintButton);
    top->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(PaintBox1, 1);
    resize(640, 720);
}

bool TPrintTextDlg::Run() {
    // Without an editor the dialog is not shown; the answer is true only once the pages were
    // printed.
    if (!edit_) return false;
    Prepare();
    if (exec() != 1) return false;
    Print();
    return true;
}

void TPrintTextDlg::Prepare() {
    if (!edit_) return;
    Settings.documentName = FileName;
    // Pages 1 to the page count; SetPages raises last to first, so an editor with no pages still
    // gives the range 1 to 1.
    Layout.SetPages(edit_->Model().PageProperties.Width, edit_->Model().PageProperties.Height, 1,
                    edit_->GetPageCount());
    PrinterGeometry();
}

void TPrintTextDlg::PrinterGeometry() {
    const Size area = PrintableArea(Settings);
    // The resolution is limited to 36 to 1200 dpi and used for both axes; SetPrinterGeometry then
    // refits the layout and refreshes the controls.
    const double dpi = std::clamp(Settings.resolution, 36, 1200);
    SetPrinterGeometry(area.cx, area.cy, dpi, dpi);
}

void TPrintTextDlg::SetPrinterGeometry(int pageWidthDots, int pageHeightDots, double dpiX, double dpiY) {
    Layout.SetPrinter(pageWidthDots, pageHeightDots, dpiX, dpiY, kScreenDpi, kScreenDpi);
    Layout.Fit();
    UpdateControls();
}

std::string TPrintTextDlg::ScaleText(double scale) {
    char text[32];
    // The shortest text that reads back as the same percentage, so scale 1.25 shows as "125".
    const auto end = std::to_chars(text, text + sizeof text, scale * 100).ptr;
    return std::string(text, end);
}

void TPrintTextDlg::UpdateControls() {
    edScale->setText(QString::fromStdString(ScaleText(Layout.Scale)));
    {
        // The scroll bar's signals are blocked while its range and value are set from Layout, so
        // nothing takes them as a user's change.
        const QSignalBlocker quiet(udScale);
        udScale->setRange(1, Layout.UpDownMax);
        udScale->setValue(Layout.UpDownPosition);
    }
    // The page buttons go by sheets: Previous is off on the first sheet, Next on the last.
    btnPrevPage->setEnabled(Layout.CurrentSheet > 0);
    btnNextPage->setEnabled(Layout.CurrentSheet < Layout.SheetCount - 1);
    PaintBox1->Invalidate();
}

void TPrintTextDlg::ScaleEnter() {
    bool ok = false;
    const double percent = edScale->text().trimmed().toDouble(&ok);
    // "nan" and "inf" convert, but no scale can be made of them.
    if (!ok || !std::isfinite(percent)) {
        // On bad input only the message shows; the layout keeps its scale.
        MessageBox(this, "'" + edScale->text().toStdString() + "' is not a valid floating point value", GetAppTitle(),
                   MB_OK | MB_ICONERROR);
        return;
    }
    // SetScale clamps, so an entry outside the bounds is replaced by the nearest bound when
    // UpdateControls rewrites the box.
    Layout.SetScale(percent / 100);
    UpdateControls();
}

void TPrintTextDlg::UpDownClick(int position) {
    // A position outside the range counts as its nearest end.
    Layout.SetUpDownPosition(std::clamp(position, 1, Layout.UpDownMax));
    UpdateControls();
}

void TPrintTextDlg::PrevPageClick() {
    Layout.SetCurrentSheet(Layout.CurrentSheet - 1);
    UpdateControls();
}

void TPrintTextDlg::NextPageClick() {
    Layout.SetCurrentSheet(Layout.CurrentSheet + 1);
    UpdateControls();
}

void TPrintTextDlg::SetupPrinterClick() {
    PrintDialogRequest request;
    request.settings = Settings;
    request.minPage = 1;
    // The editor's page count, at least 1, bounds the range the dialog may offer.
    request.maxPage = edit_ ? std::max(edit_->GetPageCount(), 1) : Layout.Last;
    request.fromPage = Layout.First;
    request.toPage = Layout.Last;
    const PrintDialogResult result = ShowPrintDialog(this, request);
    if (!result.accepted) return;
    Settings = result.settings;
    // The returned range is pulled into 1 to maxPage with to at least from: from 5 and to 3 with
    // 10 pages become 5 to 5.
    const int from = std::clamp(result.fromPage, request.minPage, request.maxPage);
    Layout.SetPages(Layout.PageWidth, Layout.PageHeight, from, std::clamp(result.toPage, from, request.maxPage));
    // Refits for the new settings; the current scale stays when it still lies within the new
    // bounds.
    PrinterGeometry();
}

bool TPrintTextDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edScale && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ScaleEnter();
            return true;  // Enter sets the scale, it does not print
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::string TPrintTextDlg::HeaderText(int sheet) const {
    // The file name without its directory, in upper case, then the 1-based sheet and the count,
    // e.g. "NOTES.TXT 2/3".
    const QString name = QString::fromStdString(std::filesystem::path(FileName).filename().string()).toUpper();
    return name.toStdString() + " " + std::to_string(sheet) + "/" + std::to_string(Layout.SheetCount);
}

std::string TPrintTextDlg::FooterText() {
    // The current date and time, formatted with the system's default locale.
    return FormatDateTimeStr("ddddd hh:nn", NowDateTime(), GetLocaleData(SystemDefaultLocaleId()));
}

void TPrintTextDlg::PageBitmap(Bitmap& bitmap, int page) {
    const int depth = GetSignPixelFormat();
    // Depth from the sign's pixel format, with the sign palette at 8 bits; page is 1-based, the
    // editor's index 0-based.
    bitmap.Create(1, 1, depth, depth == 8 ? SignPalette() : Palette());
    edit_->DrawPageToBitmap(bitmap, page - 1);
}

void TPrintTextDlg::PaintPreview(DeviceContext& dc, const Rect& client) {
    dc.FillRect(client, Brush::SolidColor(0xFFFFFF));
    const TPrintLayout& L = Layout;
    if (!edit_ || L.PaperWidth <= 0 || L.PaperHeight <= 0 || L.Scale <= 0) return;
    // The paper: the largest rectangle of its proportions within the box less 8 pixels.
    const double fit = std::min((client.Width() - 8.0) / L.PaperWidth, (client.Height() - 8.0) / L.PaperHeight);
    if (fit <= 0) return;
    // Example: box 320 x 400 and paper 794 x 1123 give fit min(312/794, 392/1123), about 0.349, a
    // sheet of about 277 x 392 centred in the box.
    const int sheetWidth = static_cast<int>(L.PaperWidth * fit), sheetHeight = static_cast<int>(L.PaperHeight * fit);
    const int sx = (client.Width() - sheetWidth) / 2, sy = (client.Height() - sheetHeight) / 2;
    const double k = L.Scale * fit;  // unscaled paper pixels to the box
    // Scales a rectangle by factor, rounding each edge, and shifts it to the sheet's corner in the
    // box.
    auto place = [&](const Rect& r, double factor) {
        return Rect{sx + static_cast<int>(std::lround(r.left * factor)), sy + static_cast<int>(std::lround(r.top * factor)),
                    sx + static_cast<int>(std::lround(r.right * factor)),
                    sy + static_cast<int>(std::lround(r.bottom * factor))};
    };
    const Brush black = Brush::SolidColor(0);
    const std::shared_ptr<Font> small = ScreenFont(8, false);
    Bitmap page;
    const int first = L.FirstPageOfSheet(L.CurrentSheet);
    // Only the pages of the current sheet; the last sheet stops at Last.
    const int last = std::min(L.Last, first + L.PagesPerSheet() - 1);
    for (int p = first; p <= last; ++p) {
        const Rect unscaled = L.PagePlace(p);
        const Rect r = place(unscaled, k);
        dc.FrameRect({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, black);
        // A page too large for a bitmap stays blank here; printing it says why.
        try {
            PageBitmap(page, p);
            dc.StretchBlt(r.left, r.top, r.Width(), r.Height(), page, 0, 0, page.Width(), page.Height());
            const Bitmap number = TextStrip(std::to_string(p), L.PageWidth, 0, small);
            // The number strip, as wide as a page, sits 4 unscaled pixels above the page's top,
            // inside the gap PagePlace leaves, and shrinks with the pages through k.
            const Rect n = place({unscaled.left, unscaled.top - 4 - number.Height(), unscaled.right, unscaled.top - 4}, k);
            dc.StretchBlt(n.left, n.top, n.Width(), n.Height(), number, 0, 0, number.Width(), number.Height());
        } catch (const EBitmapError&) {
        }
    }
    const Bitmap header = TextStrip(HeaderText(L.CurrentSheet + 1), L.PaperWidth, TPrintLayout::kMargin, ScreenFont(12, true));
    // Header and footer scale by fit, not k: they keep their paper size, 8 paper pixels from the
    // top and bottom edges, whatever the page scale.
    const Rect h = place({0, 8, L.PaperWidth, 8 + header.Height()}, fit);
    dc.StretchBlt(h.left, h.top, h.Width(), h.Height(), header, 0, 0, header.Width(), header.Height());
    const Bitmap footer = TextStrip(FooterText(), L.PaperWidth, TPrintLayout::kMargin, small);
    const Rect f = place({0, L.PaperHeight - 8 - footer.Height(), L.PaperWidth, L.PaperHeight - 8}, fit);
    dc.StretchBlt(f.left, f.top, f.Width(), f.Height(), footer, 0, 0, footer.Width(), footer.Height());
    dc.FrameRect({sx - 1, sy - 1, sx + sheetWidth + 1, sy + sheetHeight + 1}, black);
}

void TPrintTextDlg::PrintSheetTexts(PrintJob& job, int sheet) {
    const double rx = Layout.RatioX, ry = Layout.RatioY;
    // Paper pixels times the ratio are printer dots: at ratio 6.25 the header starts 200 dots from
    // the left and 50 from the top.
    const int x = CeilToInt(TPrintLayout::kMargin * rx);
    job.TextOut(x, CeilToInt(8 * ry), HeaderText(sheet), {kFaceName, 12, true});
    const PrinterFont footerFont{kFaceName, 8, false};
    // The footer's top lies its text height plus 8 paper pixels above the bottom of the printable
    // page.
    const int footerY = job.PageHeight() - job.TextExtent("H", footerFont).cy - CeilToInt(8 * ry);
    job.TextOut(x, footerY, FooterText(), footerFont);
}

void TPrintTextDlg::Print() {
    if (!edit_) return;
    Settings.documentName = FileName;
    PrintJob job(Settings);
    const double rx = Layout.RatioX, ry = Layout.RatioY, s = Layout.Scale;
    // Page numbers grow with the scale: at scale 1.5 they are 12 points.
    const PrinterFont numberFont{kFaceName, static_cast<double>(CeilToInt(8 * s)), false};
    const int halfX = CeilToInt(rx) / 2, halfY = CeilToInt(ry) / 2;
    // The pen width is the mean of the half ratios, at least 1: at ratio 6.25 on both axes, 7
    // halved is 3, a 3-dot frame drawn 3 dots outside the page.
    const Pen framePen{PenStyle::Solid, std::max((halfX + halfY) / 2, 1), 0};
    Bitmap page;
    int sheet = 1, onSheet = 0;
    DeviceContext* dc = &job.StartPage();
    for (int p = Layout.First; p <= Layout.Last; ++p) {
        // A full sheet gets its header and footer before the next printer page starts; counting
        // pages from First matches PagePlace's (page - First) modulo PagesPerSheet.
        if (onSheet == Layout.PagesPerSheet()) {
            PrintSheetTexts(job, sheet);
            dc = &job.StartPage();
            ++sheet;
            onSheet = 0;
        }
        ++onSheet;
        const Rect place = Layout.PagePlace(p);
        // PagePlace is in unscaled paper pixels; times scale and ratio, rounded up, it becomes
        // printer dots.
        const Rect r{CeilToInt(place.left * rx * s), CeilToInt(place.top * ry * s), CeilToInt(place.right * rx * s),
                     CeilToInt(place.bottom * ry * s)};
        PageBitmap(page, p);
        dc->StretchBlt(r.left, r.top, r.Width(), r.Height(), page, 0, 0, page.Width(), page.Height());
        // The old pen is put back once the frame is drawn.
        const Pen old = dc->SelectPen(framePen);
        const Rect frame{r.left - halfX, r.top - halfY, r.right + halfX, r.bottom + halfY};
        dc->MoveTo(frame.left, frame.top);
        dc->LineTo(frame.right, frame.top);
        dc->LineTo(frame.right, frame.bottom);
        dc->LineTo(frame.left, frame.bottom);
        dc->LineTo(frame.left, frame.top);
        dc->SelectPen(old);
        const std::string number = std::to_string(p);
        // The number's bottom lies 4 scaled paper pixels above the page, as in the preview.
        const int bottom = r.top - CeilToInt(4 * ry * s);
        job.TextOut(r.left, bottom - job.TextExtent(number, numberFont).cy, number, numberFont);
    }
    // The last sheet, full or not, gets its texts here, since the loop adds them only when it
    // starts a new sheet.
    PrintSheetTexts(job, sheet);
    job.EndDoc();
}
