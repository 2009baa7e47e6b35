/*
 * A modal dialog that computes and previews resizing and skewing of an image or of its selected
 * area. Execute calls Prepare, which sets up the controls for mode 1 (stretch and distort) or any
 * other mode (resize) and loads the source bitmap through Provider in SetScope; the edit and
 * checkbox handlers then rewrite the linked size fields and call Refresh, which updates the size
 * labels, the blinking warning and the preview's size. The preview is built with Apply only when
 * painted and cached until Refresh or a colour change invalidates it. OK is refused while
 * InputProblem reports an error or the result fails FitsRaster.
 */
#include "signsoft/editors/image_prop_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/exception.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/centred_scroll_box.h"
#include "signsoft/editors/image_tools.h"
#include "signsoft/editors/paint_box.h"

using platform::Bitmap;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Colour of the preview's background and of the one-pixel frame around the image.
constexpr platform::COLORREF kFaceColor = 0xC8D0D4;

// Text as an integer; unreadable text gives fallback.
int TextToInt(const QLineEdit* edit, int fallback) {
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// |tan| of a skew angle in degrees.
double Slope(int degrees) { return std::fabs(std::tan(degrees * kPi / 180.0)); }

QLabel* Label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

QComboBox* UnitBox() {
    auto* box = new QComboBox;
    box->addItems({QStringLiteral("pixels"), QStringLiteral("percent")});
    return box;
}

}  // namespace

TImagePropDlg::TImagePropDlg(QWidget* parent)
    : QDialog(parent),
      cbScope(new QComboBox),
      lbOriginSize(new QLabel),
      lbFinalSize(new QLabel),
      gbStretch(new QGroupBox),
      edWidth(new QLineEdit),
      cbWidthUnit(UnitBox()),
      lbWidth(new QLabel),
      edHeight(new QLineEdit),
      cbHeightUnit(UnitBox()),
      lbHeight(new QLabel),
      cbProportional(new QCheckBox(QStringLiteral("Keep proportion"))),
      cbStretch(new QCheckBox(QStringLiteral("Stretch"))),
      gbDistort(new QGroupBox(QStringLiteral("Distort"))),
      edHorzAngle(new QLineEdit(QStringLiteral("0"))),
      edVertAngle(new QLineEdit(QStringLiteral("0"))),
      cbZoom(new QComboBox),
      ScrollBox1(new TCentredScrollBox),
      PaintBox1(new TPaintBox),
      Timer1(new QTimer(this)),
      btnOK(new QPushButton(QStringLiteral("OK"))),
      btnCancel(new QPushButton(QStringLiteral("Cancel"))) {
    setWindowTitle(QStringLiteral("Resize Image"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    cbScope->addItems({QStringLiteral("The whole image"), QStringLiteral("Selected Area")});
    cbProportional->setChecked(true);
    cbZoom->addItems({QStringLiteral("Auto"), QStringLiteral("8:1"), QStringLiteral("4:1"), QStringLiteral("2:1"),
                      QStringLiteral("1:1"), QStringLiteral("1:2"), QStringLiteral("1:4"), QStringLiteral("1:8"),
                      QStringLiteral("1:16")});
    // Index 4 is 1:1, which Refresh turns into the final size itself (shift 3: multiplied by 8,
    // divided by 8).
    cbZoom->setCurrentIndex(4);
    // Half-second blink period for the final-size warning, toggled by TimerTick.
    Timer1->setInterval(500);
    lbWidth->setMinimumWidth(50);
    lbHeight->setMinimumWidth(50);

    auto* stretch = new QGridLayout(gbStretch);
    stretch->addWidget(Label("Width:"), 0, 0);
    stretch->addWidget(edWidth, 0, 1);
    stretch->addWidget(cbWidthUnit, 0, 2);
    stretch->addWidget(lbWidth, 0, 3);
    stretch->addWidget(Label("Height:"), 1, 0);
    stretch->addWidget(edHeight, 1, 1);
    stretch->addWidget(cbHeightUnit, 1, 2);
    stretch->addWidget(lbHeight, 1, 3);
    stretch->addWidget(cbProportional, 2, 0, 1, 2);
    stretch->addWidget(cbStretch, 2, 2, 1, 2);

    auto* distort = new QGridLayout(gbDistort);
    distort->addWidget(Label("Horizontal"), 0, 0);
    distort->addWidget(edHorzAngle, 0, 1);
    distort->addWidget(Label("degree"), 0, 2);
    distort->addWidget(Label("Vertical"), 1, 0);
    distort->addWidget(edVertAngle, 1, 1);
    distort->addWidget(Label("degree"), 1, 2);

    auto* sizes = new QGridLayout;
    sizes->addWidget(Label("Apply to:"), 0, 0);
    sizes->addWidget(cbScope, 0, 1);
    sizes->addWidget(Label("Original size:"), 1, 0);
    sizes->addWidget(lbOriginSize, 1, 1);
    sizes->addWidget(Label("Final size:"), 2, 0);
    sizes->addWidget(lbFinalSize, 2, 1);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(btnOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(btnCancel, QDialogButtonBox::RejectRole);
    btnOK->setDefault(true);

    auto* left = new QVBoxLayout;
    left->addLayout(sizes);
    left->addWidget(gbStretch);
    left->addWidget(gbDistort);
    left->addStretch(1);
    left->addWidget(buttons);

    auto* zoom = new QHBoxLayout;
    zoom->addWidget(Label("Preview zoom"));
    zoom->addWidget(cbZoom, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(zoom);
    right->addWidget(ScrollBox1, 1);
    ScrollBox1->setMinimumSize(260, 220);
    ScrollBox1->SetContent(PaintBox1);
    // The preview takes no keys: Esc and Enter stay the dialog's after a click into it.
    PaintBox1->setFocusPolicy(Qt::NoFocus);
    PaintBox1->OnPaint = [this](platform::DeviceContext& dc, const platform::Rect& rect) { PaintPreview(dc, rect); };

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);

    connect(buttons, &QDialogButtonBox::accepted, this, &TImagePropDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cbScope, &QComboBox::activated, this, [this](int index) { SetScope(index); });
    // textEdited fires only for user typing, so the ShowPixels calls inside these handlers do not
    // retrigger them; the angle fields use textChanged so Prepare's reset to 0 also refreshes.
    connect(edWidth, &QLineEdit::textEdited, this, [this] { WidthEdited(); });
    connect(edHeight, &QLineEdit::textEdited, this, [this] { HeightEdited(); });
    connect(cbProportional, &QCheckBox::clicked, this, [this](bool on) { ProportionClicked(on); });
    connect(cbStretch, &QCheckBox::clicked, this, [this] { Refresh(); });
    // Each unit box passes its own field, unit variable and source dimension to UnitChanged, which
    // converts the value shown.
    connect(cbWidthUnit, &QComboBox::activated, this,
            [this] { UnitChanged(cbWidthUnit, edWidth, widthUnit_, source_.Width()); });
    connect(cbHeightUnit, &QComboBox::activated, this,
            [this] { UnitChanged(cbHeightUnit, edHeight, heightUnit_, source_.Height()); });
    connect(edHorzAngle, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(edVertAngle, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(cbZoom, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(Timer1, &QTimer::timeout, this, [this] { TimerTick(); });
}

TImagePropDlg::~TImagePropDlg() = default;

// A new fill colour invalidates the cached preview, since Transform paints uncovered areas with
// it.
void TImagePropDlg::SetBackgroundColor(platform::COLORREF color) {
    background_ = color;
    previewValid_ = false;
    PaintBox1->update();
}

bool TImagePropDlg::Execute(int mode) {
    Prepare(mode);
    return exec() == QDialog::Accepted;
}

// Mode 1 starts with percent units, proportion kept and stretching on with its checkbox hidden;
// any other mode starts in pixels with both unchecked. Units are set before SetScope so the size
// fields are filled in the chosen unit.
void TImagePropDlg::Prepare(int mode) {
    const bool distort = mode == 1;
    // F1 in the dialog asks the main window's help for this context.
    setProperty("helpContext", distort ? 401 : 400);
    setWindowTitle(distort ? QStringLiteral("Stretch and Distort") : QStringLiteral("Resize Image"));
    gbStretch->setTitle(distort ? QStringLiteral("Stretch") : QStringLiteral("New size"));
    cbStretch->setVisible(!distort);
    cbStretch->setChecked(distort);
    gbDistort->setVisible(distort);
    widthUnit_ = heightUnit_ = distort ? 1 : 0;
    cbWidthUnit->setCurrentIndex(widthUnit_);
    cbHeightUnit->setCurrentIndex(heightUnit_);
    cbProportional->setChecked(distort);
    cbScope->setEnabled(HasSelection);
    edHorzAngle->setText(QStringLiteral("0"));
    edVertAngle->setText(QStringLiteral("0"));
    // With a selection the dialog opens on the selected area.
    SetScope(HasSelection ? 1 : 0);
}

int TImagePropDlg::GetScope() const { return cbScope->currentIndex(); }

void TImagePropDlg::SetScope(int scope) {
    cbScope->setCurrentIndex(scope);
    // Resetting to 1x1 first leaves a usable source when Provider is unset or does not fill it.
    source_ = MakeSignBitmap(1, 1);
    if (Provider) Provider(scope, source_);
    // Both fields start at the source size: its pixel count, or 100 in percent.
    ShowPixels(edWidth, widthUnit_, source_.Width(), source_.Width());
    ShowPixels(edHeight, heightUnit_, source_.Height(), source_.Height());
    Refresh();
}

int TImagePropDlg::ToPixels(const QLineEdit* edit, int unit, int source) const {
    const int64_t value = TextToInt(edit, 0);
    // Percent rounds to nearest: 50% of 201 gives (10050+50)/100 = 101. Unreadable text counts as
    // 0, which InputProblem rejects.
    const int64_t pixels = unit == 1 ? (source * value + 50) / 100 : value;
    // Clamping keeps huge typed values from wrapping when narrowed to int.
    return static_cast<int>(std::clamp<int64_t>(pixels, INT32_MIN, INT32_MAX));
}

void TImagePropDlg::ShowPixels(QLineEdit* edit, int unit, int source, int pixels) {
    // A zero-sized source is treated as 1 to avoid dividing by zero; 101 px of 201 shows
    // (10100+100)/201 = 50%.
    const int64_t s = std::max(source, 1);
    edit->setText(QString::number(unit == 1 ? (pixels * int64_t{100} + s / 2) / s : pixels));
}

int TImagePropDlg::PixelWidth() const { return ToPixels(edWidth, widthUnit_, source_.Width()); }
int TImagePropDlg::PixelHeight() const { return ToPixels(edHeight, heightUnit_, source_.Height()); }

int TImagePropDlg::HorzAngle() const {
    // Unreadable or empty text falls back to 90, which is out of range, so the angle used is 0;
    // InputProblem complains only about non-empty invalid text.
    const int a = TextToInt(edHorzAngle, 90);
    return a < -89 || a > 89 ? 0 : a;
}

int TImagePropDlg::VertAngle() const {
    const int a = TextToInt(edVertAngle, 90);
    return a < -89 || a > 89 ? 0 : a;
}

std::string TImagePropDlg::InputProblem() const {
    if (PixelWidth() < 1 || PixelHeight() < 1) return "The image size must be a positive integer.";
    const std::pair<const QLineEdit*, const char*> angles[] = {{edHorzAngle, "horizontal"}, {edVertAngle, "vertical"}};
    for (const auto& [edit, name] : angles) {
        // An empty angle field is not an error; HorzAngle and VertAngle treat it as 0.
        if (edit->text().trimmed().isEmpty()) continue;
        const int a = TextToInt(edit, 90);
        if (a < -89 || a > 89) return std::string("The ") + name + " angle must be an integer from -89 to 89.";
    }
    return {};
}

int64_t TImagePropDlg::FinalWidth() const {
    const int64_t w = std::max(PixelWidth(), 1);
    const int64_t h = std::max(PixelHeight(), 1);
    // Horizontal skew widens by height times |tan a|: 100x50 at 45 degrees gives 100 + 50 = 150.
    return w + std::llround(h * Slope(HorzAngle()));
}

int64_t TImagePropDlg::FinalHeight() const {
    // The vertical skew uses the already widened width, as Transform skews the horizontally skewed
    // image: 150 wide at 45 degrees adds 150 to the height.
    return std::max(PixelHeight(), 1) + std::llround(FinalWidth() * Slope(VertAngle()));
}

bool TImagePropDlg::FinalSizeTooLarge() const { return !FitsRaster(FinalWidth(), FinalHeight()); }

bool TImagePropDlg::Blinking() const { return Timer1->isActive(); }

void TImagePropDlg::WidthEdited() {
    if (cbProportional->isChecked() && source_.Width() > 0) {
        // Integer division truncates: width 150 for a 200x100 source gives height 75, then shown
        // in the height's unit.
        const int64_t h = int64_t{PixelWidth()} * source_.Height() / source_.Width();
        ShowPixels(edHeight, heightUnit_, source_.Height(), static_cast<int>(std::clamp<int64_t>(h, 0, INT32_MAX)));
    }
    Refresh();
}

void TImagePropDlg::HeightEdited() {
    if (cbProportional->isChecked() && source_.Height() > 0) {
        const int64_t w = int64_t{PixelHeight()} * source_.Width() / source_.Height();
        ShowPixels(edWidth, widthUnit_, source_.Width(), static_cast<int>(std::clamp<int64_t>(w, 0, INT32_MAX)));
    }
    Refresh();
}

void TImagePropDlg::ProportionClicked(bool checked) {
    const int64_t w = PixelWidth();
    const int64_t h = PixelHeight();
    const int64_t sw = source_.Width();
    const int64_t sh = source_.Height();
    // Example: source 200x100 with fields 100x100: 100 < 100*200/100 = 200, so the height becomes
    // 100*100/200 = 50.
    if (checked && w > 0 && h > 0 && sw > 0 && sh > 0) {
        // The larger side shrinks to the source's proportion.
        if (w < h * sw / sh)
            ShowPixels(edHeight, heightUnit_, source_.Height(), static_cast<int>(w * sh / sw));
        else
            ShowPixels(edWidth, widthUnit_, source_.Width(), static_cast<int>(h * sw / sh));
    }
    Refresh();
}

void TImagePropDlg::UnitChanged(QComboBox* box, QLineEdit* edit, int& unit, int source) {
    // The value is read in the old unit before switching, so the pixel size is kept and only its
    // display changes.
    const int pixels = ToPixels(edit, unit, source);
    unit = box->currentIndex();
    ShowPixels(edit, unit, source, pixels);
    Refresh();
}

void TImagePropDlg::Refresh() {
    lbOriginSize->setText(QString::asprintf("%dx%d", source_.Width(), source_.Height()));
    lbWidth->setText(widthUnit_ == 1 ? QString::number(std::max(PixelWidth(), 1)) : QString());
    lbHeight->setText(heightUnit_ == 1 ? QString::number(std::max(PixelHeight(), 1)) : QString());
    const int64_t fw = FinalWidth();
    const int64_t fh = FinalHeight();
    // A size that OK would refuse is not shown as if it were the result.
    const bool usable = InputProblem().empty();
    lbFinalSize->setText(usable ? QStringLiteral("%1x%2").arg(fw).arg(fh) : QString());
    // The final size blinks red and green when either side reaches ten times the source; the timer
    // starts only once so the blink phase is not reset by each refresh, and stopping it leaves the
    // label green.
    if (usable && (fw >= 10 * int64_t{source_.Width()} || fh >= 10 * int64_t{source_.Height()})) {
        if (!Timer1->isActive()) Timer1->start();
    } else {
        Timer1->stop();
        SetFinalColor(false);
    }

    // The preview's size: fitted into the box, or the final size at the chosen scale.
    int pw = 0;
    int ph = 0;
    // A 2x2 content shows only the frame when there is nothing valid to preview.
    if (!usable || FinalSizeTooLarge()) {
        pw = ph = 2;
    } else if (cbZoom->currentIndex() == 0) {
        // The 2 pixels are left for the frame PaintPreview draws around the image; the smaller
        // ratio keeps both sides inside the view.
        const QSize view = ScrollBox1->maximumViewportSize() - QSize(2, 2);
        const double scale = std::min(view.width() / double(fw), view.height() / double(fh));
        pw = std::max(1, static_cast<int>(fw * scale));
        ph = std::max(1, static_cast<int>(fh * scale));
    } else {
        // Index 1 gives shift 0, one eighth of the final size, index 4 the final size and index 8
        // sixteen times it; 2 is added for the frame and the result is capped at Qt's widget size
        // limit.
        const int shift = cbZoom->currentIndex() - 1;
        pw = static_cast<int>(std::min<int64_t>((fw << shift) / 8 + 2, QWIDGETSIZE_MAX));
        ph = static_cast<int>(std::min<int64_t>((fh << shift) / 8 + 2, QWIDGETSIZE_MAX));
    }
    ScrollBox1->SetContentSize(pw, ph);
    previewValid_ = false;
    PaintBox1->update();
}

void TImagePropDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Only the Auto zoom depends on the viewport size.
    if (cbZoom->currentIndex() == 0) Refresh();
}

void TImagePropDlg::PaintPreview(platform::DeviceContext& dc, const platform::Rect& rect) {
    dc.FillRect(rect, platform::Brush::SolidColor(kFaceColor));
    // Only the background is drawn when the settings are invalid or too large or the source is
    // empty.
    if (!InputProblem().empty() || FinalSizeTooLarge() || source_.IsEmpty()) return;
    if (!previewValid_) {
        // The transformed preview is computed once per invalidation and reused by later repaints
        // such as scrolling.
        Apply(preview_);
        previewValid_ = true;
    }
    // The cached full-size result is scaled into the content inside its 1-pixel frame.
    dc.StretchBlt(1, 1, PaintBox1->width() - 2, PaintBox1->height() - 2, preview_, 0, 0, preview_.Width(),
                  preview_.Height());
}

void TImagePropDlg::SetFinalColor(bool red) {
    blinkRed_ = red;
    lbFinalSize->setStyleSheet(red ? QStringLiteral("color: #FF0000") : QStringLiteral("color: #008000"));
}

void TImagePropDlg::TimerTick() { SetFinalColor(!blinkRed_); }

void TImagePropDlg::accept() {
    // Input errors are reported before the size limit, so FinalSizeTooLarge is judged on valid
    // values; the dialog stays open after either message.
    if (const std::string problem = InputProblem(); !problem.empty()) {
        platform::MessageBox(this, problem, "Error", platform::MB_OK);
        return;
    }
    if (FinalSizeTooLarge()) {
        platform::MessageBox(this, RasterLimitMessage(), "Error", platform::MB_OK);
        return;
    }
    QDialog::accept();
}

void TImagePropDlg::Apply(Bitmap& bitmap) const { Apply(source_, bitmap); }

void TImagePropDlg::Apply(const Bitmap& source, Bitmap& bitmap) const {
    const int w = std::max(PixelWidth(), 1);
    const int h = std::max(PixelHeight(), 1);
    // Throws instead of allocating a raster FitsRaster rejects; accept and PaintPreview check the
    // same condition first.
    if (FinalSizeTooLarge()) throw platform::Exception(RasterLimitMessage());
    Transform(source, bitmap, w, h);
}

void TImagePropDlg::Transform(const Bitmap& source, Bitmap& bitmap, int w, int h) const {
    const auto fill = platform::Brush::SolidColor(background_);
    Bitmap sized = MakeSignBitmap(w, h);
    {
        platform::DeviceContext dc(sized);
        // Stretch scales the source to w x h; otherwise the source is copied unscaled at the top
        // left, cropped or padded with the background colour.
        if (cbStretch->isChecked()) {
            dc.StretchBlt(0, 0, w, h, source, 0, 0, source.Width(), source.Height());
        } else {
            dc.FillRect({0, 0, w, h}, fill);
            dc.BitBlt(0, 0, source.Width(), source.Height(), source, 0, 0);
        }
    }

    // Horizontal skew: row i moves right by k |tan a|, k counted from the side the
    // angle leans away from.
    const int a = HorzAngle();
    const double ta = Slope(a);
    // Widening by the largest row offset, h times |tan a|, matches FinalWidth's rounding so every
    // row fits.
    const int wide = w + static_cast<int>(std::lround(h * ta));
    Bitmap work = MakeSignBitmap(wide, h);
    {
        platform::DeviceContext dc(work);
        dc.FillRect({0, 0, wide, h}, fill);
        for (int i = 0; i < h; ++i) {
            // For a non-negative angle row 0 moves furthest (k = h) and the bottom row least; a
            // negative angle reverses this. Example: h 50 at 45 degrees shifts row 0 by 50 and row
            // 49 by 1.
            const int k = a < 0 ? i : h - i;
            dc.BitBlt(static_cast<int>(std::lround(k * ta)), i, w, 1, sized, 0, i);
        }
    }

    // Vertical skew: column i moves down by k |tan b|.
    const int b = VertAngle();
    const double tb = Slope(b);
    // Height grows by wide times |tan b|, the same formula as FinalHeight, so the result has the
    // size the dialog reported.
    const int high = h + static_cast<int>(std::lround(wide * tb));
    bitmap = MakeSignBitmap(wide, high);
    platform::DeviceContext dc(bitmap);
    dc.FillRect({0, 0, wide, high}, fill);
    for (int i = 0; i < wide; ++i) {
        // Column offsets mirror the rows: for a non-negative angle column 0 moves down furthest.
        const int k = b < 0 ? i : wide - i;
        dc.BitBlt(i, static_cast<int>(std::lround(k * tb)), 1, h, work, i, 0);
    }
}
