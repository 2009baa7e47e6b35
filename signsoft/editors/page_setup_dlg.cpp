/*
 * Builds the page setup dialog, fills its controls from PageProp and, on OK, reads and checks them
 * back into PageProp. Execute calls LoadControls and then runs the dialog modally. An OK press
 * goes through done, which calls CloseQuery and keeps the dialog open when CloseQuery refuses the
 * page size. Alignment combo positions map to TPageProperties values through two tables, and an
 * unknown value or position falls back to the first entry. The background box paints PaintBox1's
 * colour and the picture it points at, which is Background itself; the image buttons replace or
 * empty Background.
 */
#include "signsoft/editors/page_setup_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <string>

#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/color_pickers.h"
#include "signsoft/editors/dialog_parts.h"
#include "signsoft/editors/picture_picker.h"
#include "signsoft/pages/page_compiler.h"
#include "signsoft/sign/sign_colors.h"

namespace {

// The order matches ComboBox7's items, so a combo index is a position in this table.
constexpr int kHorzAligns[] = {TPageProperties::haAuto, TPageProperties::haLeft, TPageProperties::haCenter,
                               TPageProperties::haRight, TPageProperties::haScatter};
// The order matches ComboBox8's items, in the same way as kHorzAligns.
constexpr int kVertAligns[] = {TPageProperties::vaAuto, TPageProperties::vaTop, TPageProperties::vaMiddle,
                               TPageProperties::vaBottom};

template <size_t N>
int PositionOf(const int (&table)[N], int value) {
    const auto it = std::find(std::begin(table), std::end(table), value);
    // The index of the first equal entry, or 0 when none matches; for example, vaMiddle in
    // kVertAligns gives 2.
    return it == std::end(table) ? 0 : static_cast<int>(it - std::begin(table));
}

template <size_t N>
int ValueAt(const int (&table)[N], int position) {
    // Any out-of-range position gives table[0], including -1, which a combo with no current item
    // reports.
    return position >= 0 && position < static_cast<int>(N) ? table[position] : table[0];
}

QComboBox* SizeCombo(const QStringList& items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    // Editable, so any size can be typed and not only the listed ones; CloseQuery parses the text.
    combo->setEditable(true);
    combo->addItems(items);
    return combo;
}

QSpinBox* Spin(int min, int max, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    // The spin box keeps its value inside this range, so values loaded from PageProp that fall
    // outside it are clamped.
    spin->setRange(min, max);
    return spin;
}

// A group of labelled controls in a two-column grid.
QGroupBox* Group(const char* title, std::initializer_list<std::pair<const char*, QWidget*>> rows, QWidget* parent) {
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    auto* grid = new QGridLayout(group);
    int row = 0;
    // Each pair gives one grid row, in the order given, with its label in column 0 and its control
    // in column 1.
    for (const auto& [label, control] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), group), row, 0);
        grid->addWidget(control, row, 1);
        ++row;
    }
    return group;
}

// A trimmed decimal integer; false when the text is none. A number too large for an int
// gives the largest int, so that it is refused as too large rather than as no number.
bool TextToInt(const QString& text, int& value) {
    bool ok = false;
    // The text is parsed in base 10 after trimming, so "12px" fails and value is left untouched.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    // For example, "5000000000" becomes INT_MAX, and a hugely negative number becomes INT_MIN,
    // which is then refused as too small.
    if (ok) value = static_cast<int>(std::clamp<qlonglong>(v, INT_MIN, INT_MAX));
    return ok;
}

// Produces, for example, "The page width must be a whole number from 8 to <most>."
std::string SizeRange(const char* side, int most) {
    return std::string("The page ") + side + " must be a whole number from " + std::to_string(TPageSetupDlg::kMinSide) +
           " to " + std::to_string(most) + ".";
}

}  // namespace

// ---- TPageBackgroundBox

TPageBackgroundBox::TPageBackgroundBox(QWidget* parent) : CustomDrawnWidget(parent) {}

void TPageBackgroundBox::SetColor(platform::COLORREF color) {
    color_ = color;
    // Invalidate makes the box repaint with the new colour.
    Invalidate();
}

void TPageBackgroundBox::SetPicture(const platform::Bitmap* picture) {
    picture_ = picture;
    Invalidate();
}

void TPageBackgroundBox::Paint(platform::DeviceContext& dc, const platform::Rect&) {
    dc.FillRect(ClientRect(), platform::Brush::SolidColor(ColorToRGB(color_)));
    // The picture is not scaled: it is drawn from the top-left corner, and anything beyond the 160
    // x 64 box is cut off. A zero-sized bitmap draws nothing.
    if (picture_ && picture_->Width() > 0 && picture_->Height() > 0)
        dc.BitBlt(0, 0, picture_->Width(), picture_->Height(), *picture_, 0, 0);
}

// ---- TPageSetupDlg

TPageSetupDlg::TPageSetupDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Page Setup"));
    // These are only suggestions, since the combo is editable.
    ComboBox1 = SizeCombo({"8", "64", "80", "96", "128", "160", "192", "240", "512", "1024", "2048", "4096"}, this);
    ComboBox2 = SizeCombo({"8", "16", "24", "32", "64", "96", "128", "256", "512"}, this);
    // The four margins each take 0 to 16 pixels.
    SpinEdit1 = Spin(0, 16, this);
    SpinEdit2 = Spin(0, 16, this);
    SpinEdit3 = Spin(0, 16, this);
    SpinEdit4 = Spin(0, 16, this);
    ComboBox7 = new QComboBox(this);
    ComboBox7->addItems({"Auto", "Left", "Center", "Right", "Scatter"});
    ComboBox8 = new QComboBox(this);
    ComboBox8->addItems({"Auto", "Top", "Middle", "Bottom"});
    // Character and line spacing and the two offsets each take -8 to 8 pixels.
    SpinEdit5 = Spin(-8, 8, this);
    SpinEdit6 = Spin(-8, 8, this);
    SpinEdit7 = Spin(-8, 8, this);
    SpinEdit8 = Spin(-8, 8, this);
    PaintBox1 = new TPageBackgroundBox(this);
    PaintBox1->setFixedSize(160, 64);
    // The box holds a pointer to Background, so anything later assigned to Background shows once
    // the box repaints.
    PaintBox1->SetPicture(&Background);
    ClearImageButton = new QPushButton(QStringLiteral("Clear Image"), this);
    SetImageButton = new QPushButton(QStringLiteral("Set Image"), this);
    SetColorButton = new QPushButton(QStringLiteral("Set Color"), this);
    const TOkCancel buttons = MakeOkCancel(this);
    OKButton = buttons.ok;
    CancelButton = buttons.cancel;
    connect(ClearImageButton, &QPushButton::clicked, this, [this] { ClearImageClick(); });
    connect(SetImageButton, &QPushButton::clicked, this, [this] { SetImageClick(); });
    connect(SetColorButton, &QPushButton::clicked, this, [this] { SetColorClick(); });

    auto* alignment = new QGridLayout;
    alignment->addWidget(new QLabel(QStringLiteral("Horizontal Alignment"), this), 0, 0);
    alignment->addWidget(ComboBox7, 0, 1);
    alignment->addWidget(new QLabel(QStringLiteral("Vertical Alignment"), this), 1, 0);
    alignment->addWidget(ComboBox8, 1, 1);

    auto* background = new QGroupBox(QStringLiteral("Page Background Color"), this);
    auto* backgroundButtons = new QVBoxLayout;
    backgroundButtons->addWidget(ClearImageButton);
    backgroundButtons->addWidget(SetImageButton);
    backgroundButtons->addWidget(SetColorButton);
    auto* backgroundLayout = new QGridLayout(background);
    backgroundLayout->addWidget(new QLabel(QStringLiteral("BackGround Color"), background), 0, 0);
    backgroundLayout->addWidget(PaintBox1, 1, 0);
    backgroundLayout->addLayout(backgroundButtons, 0, 1, 2, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(Group("Page Size (pixels)", {{"Width", ComboBox1}, {"Height", ComboBox2}}, this));
    left->addWidget(Group("Margin (pixels)",
                          {{"Left", SpinEdit1}, {"Right", SpinEdit2}, {"Top", SpinEdit3}, {"Bottom", SpinEdit4}}, this));
    left->addLayout(alignment);
    auto* right = new QVBoxLayout;
    right->addWidget(Group("Extra Spacing (pixels)", {{"Char", SpinEdit5}, {"Line", SpinEdit6}}, this));
    right->addWidget(Group("Base Offset (pixels)", {{"Offset X", SpinEdit7}, {"Offset Y", SpinEdit8}}, this));
    right->addWidget(background);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons.row);
    // The dialog takes the fixed size its layout asks for and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int TPageSetupDlg::HorzAlignPosition(int align) { return PositionOf(kHorzAligns, align); }
int TPageSetupDlg::VertAlignPosition(int align) { return PositionOf(kVertAligns, align); }
int TPageSetupDlg::HorzAlignOfPosition(int position) { return ValueAt(kHorzAligns, position); }
int TPageSetupDlg::VertAlignOfPosition(int position) { return ValueAt(kVertAligns, position); }

void TPageSetupDlg::LoadControls() {
    // The size is set as edit text, so a value that is not in the list still shows.
    ComboBox1->setEditText(QString::number(PageProp.Width));
    ComboBox2->setEditText(QString::number(PageProp.Height));
    SpinEdit1->setValue(PageProp.LeftMargin);
    SpinEdit2->setValue(PageProp.RightMargin);
    SpinEdit3->setValue(PageProp.TopMargin);
    SpinEdit4->setValue(PageProp.BottomMargin);
    // An alignment value not found in the table shows as "Auto".
    ComboBox7->setCurrentIndex(HorzAlignPosition(PageProp.HorzAlignment));
    ComboBox8->setCurrentIndex(VertAlignPosition(PageProp.VertAlignment));
    SpinEdit5->setValue(PageProp.CharSpacing);
    SpinEdit6->setValue(PageProp.LineSpacing);
    SpinEdit7->setValue(PageProp.OffsetX);
    SpinEdit8->setValue(PageProp.OffsetY);
    PaintBox1->SetColor(PageProp.BackColor);
}

bool TPageSetupDlg::Execute() {
    LoadControls();
    // Re-pointing triggers Invalidate, so the box shows whatever the caller has put into
    // Background.
    PaintBox1->SetPicture(&Background);
    // exec returns 1 (QDialog::Accepted) only when done was called with 1 and CloseQuery agreed.
    return exec() == 1;
}

bool TPageSetupDlg::CloseQuery() {
    TPageProperties& p = PageProp;
    // The colour is taken whatever the size checks decide.
    p.BackColor = PaintBox1->Color();
    // These fields are reset so that a failed read leaves known zeros. The alignments are not
    // reset, so they keep their old values when a size fails to parse.
    p.Width = p.Height = 0;
    p.LeftMargin = p.RightMargin = p.TopMargin = p.BottomMargin = 0;
    p.CharSpacing = p.LineSpacing = p.OffsetX = p.OffsetY = 0;
    // Read in order; a size that is no number leaves it and everything after it at 0.
    int width = 0, height = 0;
    // If the width text is not a number, Width stays 0 and the first check below refuses it, with
    // the focus on the width combo.
    if (TextToInt(ComboBox1->currentText(), width)) {
        p.Width = width;
        if (TextToInt(ComboBox2->currentText(), height)) {
            p.Height = height;
            p.LeftMargin = SpinEdit1->value();
            p.RightMargin = SpinEdit2->value();
            p.TopMargin = SpinEdit3->value();
            p.BottomMargin = SpinEdit4->value();
            p.HorzAlignment = static_cast<uint8_t>(HorzAlignOfPosition(ComboBox7->currentIndex()));
            p.VertAlignment = static_cast<uint8_t>(VertAlignOfPosition(ComboBox8->currentIndex()));
            p.CharSpacing = SpinEdit5->value();
            p.LineSpacing = SpinEdit6->value();
            p.OffsetX = SpinEdit7->value();
            p.OffsetY = SpinEdit8->value();
        }
    }
    // The first failing check wins; it moves the focus to the offending combo and returns false,
    // which keeps the dialog open through done. PageProp has already been written at that point.
    if (p.Width < 8) {
        platform::MessageBox(this, "Invalid page width. Minimum size 8 is required.", "Invalid input", platform::MB_OK);
        ComboBox1->setFocus();
        return false;
    }
    // The page compiler takes no larger page: each side is a u16 field of the page stream,
    // and the page is drawn into one bitmap of bounded area.
    if (p.Width > kMaxPageSide) {
        platform::MessageBox(this, SizeRange("width", kMaxPageSide), "Invalid input", platform::MB_OK);
        ComboBox1->setFocus();
        return false;
    }
    if (p.Height < 8) {
        platform::MessageBox(this, "Invalid page height. Minimum size 8 is required.", "Invalid input", platform::MB_OK);
        ComboBox2->setFocus();
        return false;
    }
    // The area bound divided by the width, capped at kMaxPageSide. The width is at least 8 here,
    // so the division is defined, and the 64-bit min avoids narrowing before the comparison.
    const int maxHeight = static_cast<int>(std::min<int64_t>(kMaxPageSide, kMaxPageArea / p.Width));
    if (p.Height > maxHeight) {
        std::string text = SizeRange("height", maxHeight);
        // The note is added only when the area limit, rather than the side limit, is the one that
        // binds. It is inserted before the final period, so the text ends "... to N for a page
        // width of W."
        if (maxHeight < kMaxPageSide)
            text.insert(text.size() - 1, " for a page width of " + std::to_string(p.Width));
        platform::MessageBox(this, text, "Invalid input", platform::MB_OK);
        ComboBox2->setFocus();
        return false;
    }
    return true;
}

void TPageSetupDlg::done(int result) {
    // Only an OK result is checked. Cancel or closing the window closes the dialog without
    // validation.
    if (result == 1 && !CloseQuery()) return;
    QDialog::done(result);
}

void TPageSetupDlg::SetColorClick() {
    platform::COLORREF color = PaintBox1->Color();
    // The picker edits a local copy, and the box changes only when the picker returns true.
    if (ExecuteColorPicker(SignColorType, this, color)) PaintBox1->SetColor(color);
}

void TPageSetupDlg::SetImageClick() {
    // On failure Background is left as it was, per PickSignPicture, so the box needs no update.
    if (PickSignPicture(this, Background)) PaintBox1->SetPicture(&Background);
}

void TPageSetupDlg::ClearImageClick() {
    // A default Bitmap has no size, so Paint draws only the colour.
    Background = platform::Bitmap();
    PaintBox1->SetPicture(&Background);
}
