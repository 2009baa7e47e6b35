/*
 * Implements three colour pickers for grey-level signs on one base, which lays out a fixed-size
 * palette grid and a grid of level controls. In each picker, SetColor is the one path a colour
 * takes. A grid click calls it with updateControls true, so the sliders or spin box follow. The
 * level controls call it with false, so they are not reset under the user's hand. SetColor stores
 * the masked colour in the result panel, refreshes the byte edits and marks the grid cell, and
 * GetColor reads the panel back with the same mask.
 */
#include "signsoft/editors/level_color_editors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "signsoft/sign/sign_colors.h"

using platform::COLORREF;

namespace {

// Side in pixels of every picker's grid, whatever its cell count.
constexpr int kPaneSide = 256;

// A channel byte from an edit: the trimmed text as an integer (0 when it is none), kept
// within 0..255 so that it cannot spill into the next channel.
int ByteFromEdit(const QLineEdit* edit) {
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    // For example, "300" gives 255, while "abc" and "-5" give 0.
    return ok ? std::clamp(value, 0, 255) : 0;
}

// Shift 0 gives red, 8 green and 16 blue, the byte order the edits use.
QString ByteText(COLORREF color, int shift) { return QString::number((color >> shift) & 0xFF); }

}  // namespace

COLORREF LevelColor(int rgb9) {
    COLORREF color = Rgb9ToColor(rgb9);
    for (int shift : {0, 8, 16})
        if ((color >> shift) & 0xFF) color |= COLORREF{0x1F} << shift;
    return color;
}

// ---- TLevelColorEditor

TLevelColorEditor::TLevelColorEditor(QWidget* owner, int columns, int rows, TColorGrid::CellColor cellColor,
                                     TColorGrid::Mark mark)
    : TColorEditorForm(owner, "Color Editor", "pnResult"), pnResult(ResultPanel) {
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    ColorPane = new TColorGrid(this, columns, rows, std::move(cellColor), mark);
    ColorPane->setObjectName(QStringLiteral("ColorPane"));
    ColorPane->setFixedSize(kPaneSide, kPaneSide);
    // A grid pick updates the level controls as well.
    ColorPane->OnPick = [this](COLORREF color) { SetColor(color, true); };
    Choices()->insertWidget(0, ColorPane);
    levels_ = new QGridLayout;
    Controls()->addLayout(levels_);
}

QSlider* TLevelColorEditor::AddTrackBar(const char* name, const char* caption, int column) {
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    levels_->addWidget(label, 0, column, Qt::AlignHCenter);
    auto* bar = new QSlider(Qt::Vertical, this);
    bar->setObjectName(QString::fromUtf8(name));
    bar->setInvertedAppearance(true);
    bar->setInvertedControls(true);
    bar->setTickPosition(QSlider::TicksBothSides);
    levels_->addWidget(bar, 1, column, Qt::AlignHCenter);
    return bar;
}

QLineEdit* TLevelColorEditor::AddByteEdit(const char* name, int column) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setFixedWidth(40);
    levels_->addWidget(edit, 2, column, Qt::AlignHCenter);
    return edit;
}

// ---- TSingleColorEditor

TSingleColorEditor::TSingleColorEditor(QWidget* owner)
    : TLevelColorEditor(owner, 16, 16, [](int column, int row) { return static_cast<COLORREF>(row * 16 + column); }) {
    // The 16 x 16 grid has one cell per red byte: column 5 of row 2 is red 37.
    LevelControls()->addWidget(new QLabel(QStringLiteral("Red"), this), 0, 0);
    seRed = new QSpinBox(this);
    seRed->setObjectName(QStringLiteral("seRed"));
    seRed->setRange(0, 255);
    LevelControls()->addWidget(seRed, 1, 0);
    // The spin box passes false so that it is not set back while the user types.
    connect(seRed, &QSpinBox::valueChanged, this, [this](int red) { SetColor(static_cast<COLORREF>(red), false); });
    SetColor(255, true);
}

void TSingleColorEditor::SetColor(COLORREF color, bool updateControls) {
    // Only the red byte is kept; green and blue are dropped.
    pnResult->SetColor(color & 0xFF);
    if (updateControls) {
        const QSignalBlocker block(seRed);
        seRed->setValue(static_cast<int>(color & 0xFF));
    }
    // Marks the cell of the masked colour, not of the input.
    ColorPane->SetCurrent(pnResult->Color());
}

COLORREF TSingleColorEditor::GetColor() const { return pnResult->Color() & 0xFF; }

// ---- TBiColorEditor

TBiColorEditor::TBiColorEditor(int colorType, QWidget* owner)
    : TLevelColorEditor(
          owner, colorType == 7 ? 256 : 8, colorType == 7 ? 256 : 8,
          colorType == 7 ? TColorGrid::CellColor([](int column, int row) { return platform::RGB(column, row, 0); })
                         : TColorGrid::CellColor([](int column, int row) { return LevelColor(row << 6 | column << 3); }),
          colorType == 7 ? TColorGrid::Mark::Ring : TColorGrid::Mark::Frame),
      fine_(colorType == 7) {
    // Type 7 builds a 256 x 256 ringed grid whose cell at column c, row r is red c and green r.
    // Other types get an 8 x 8 grid whose row sets the red level and column the green level
    // through LevelColor.
    tbRed = AddTrackBar("tbRed", "Red", 0);
    tbGreen = AddTrackBar("tbGreen", "Green", 1);
    edRed = AddByteEdit("edRed", 0);
    edGreen = AddByteEdit("edGreen", 1);
    for (QSlider* bar : {tbRed, tbGreen}) {
        // Fine bars step through bytes and coarse ones through levels 0..7, with ticks and page
        // steps scaled to match.
        bar->setRange(0, fine_ ? 255 : 7);
        bar->setTickInterval(fine_ ? 16 : 1);
        bar->setPageStep(fine_ ? 16 : 2);
        connect(bar, &QSlider::valueChanged, this, [this] { TrackBarChanged(); });
    }
    for (QLineEdit* edit : {edRed, edGreen}) {
        // textEdited fires only for typing, so the setText calls in SetColor do not loop back
        // here.
        edit->setReadOnly(!fine_);
        connect(edit, &QLineEdit::textEdited, this, [this] { EditChanged(); });
    }
    SetColor(255, true);
}

void TBiColorEditor::SetColor(COLORREF color, bool updateControls) {
    // Blue is masked away, so every path keeps only red and green.
    const COLORREF result = color & 0xFFFF;
    pnResult->SetColor(result);
    edRed->setText(ByteText(result, 0));
    edGreen->setText(ByteText(result, 8));
    if (updateControls) {
        const QSignalBlocker blockRed(tbRed);
        const QSignalBlocker blockGreen(tbGreen);
        if (fine_) {
            // The bars are upside down: red 200 puts tbRed at 55.
            tbRed->setValue(255 - static_cast<int>(result & 0xFF));
            tbGreen->setValue(255 - static_cast<int>(result >> 8));
        } else {
            // Coarse bars show the 3-bit levels: red level 5 sits at position 2.
            const int rgb9 = ColorToRgb9(color);
            tbRed->setValue(7 - (rgb9 >> 6 & 7));
            tbGreen->setValue(7 - (rgb9 >> 3 & 7));
        }
    }
    ColorPane->SetCurrent(result);
    // The ring sits at column red, row green, matching the fine grid's cells.
    ColorPane->SetRingCell(static_cast<int>(result & 0xFF), static_cast<int>(result >> 8));
}

COLORREF TBiColorEditor::GetColor() const { return pnResult->Color() & 0xFFFF; }

void TBiColorEditor::TrackBarChanged() {
    if (fine_)
        SetColor(platform::RGB(static_cast<uint8_t>(255 - tbRed->value()), static_cast<uint8_t>(255 - tbGreen->value()), 0),
                 false);
    else
        SetColor(LevelColor((7 - tbRed->value()) << 6 | (7 - tbGreen->value()) << 3), false);
}

void TBiColorEditor::EditChanged() {
    // Red plus green times 256: red 10 and green 2 give 522, which is 0x020A.
    SetColor(static_cast<COLORREF>(ByteFromEdit(edRed) + ByteFromEdit(edGreen) * 256), false);
}

// ---- TTriColorEditor

TTriColorEditor::TTriColorEditor(QWidget* owner)
    : TLevelColorEditor(owner, 16, 32, [](int column, int row) { return LevelColor(row * 16 + column); }) {
    // 16 columns x 32 rows give 512 cells, one per 9-bit value.
    tbRed = AddTrackBar("tbRed", "Red", 0);
    tbGreen = AddTrackBar("tbGreen", "Green", 1);
    tbBlue = AddTrackBar("tbBlue", "Blue", 2);
    edRed = AddByteEdit("edRed", 0);
    edGreen = AddByteEdit("edGreen", 1);
    edBlue = AddByteEdit("edBlue", 2);
    for (QSlider* bar : {tbRed, tbGreen, tbBlue}) {
        bar->setRange(0, 7);
        bar->setTickInterval(1);
        bar->setPageStep(2);
        connect(bar, &QSlider::valueChanged, this, [this] { TrackBarChanged(); });
    }
    // The edits only show bytes here; colours come from the grid or the bars.
    for (QLineEdit* edit : {edRed, edGreen, edBlue}) edit->setReadOnly(true);
    SetColor(255, true);
}

void TTriColorEditor::SetColor(COLORREF color, bool updateControls) {
    pnResult->SetColor(color);
    edRed->setText(ByteText(color, 0));
    edGreen->setText(ByteText(color, 8));
    edBlue->setText(ByteText(color, 16));
    if (updateControls) {
        const QSignalBlocker blockRed(tbRed);
        const QSignalBlocker blockGreen(tbGreen);
        const QSignalBlocker blockBlue(tbBlue);
        const int rgb9 = ColorToRgb9(color);
        tbRed->setValue(7 - (rgb9 >> 6 & 7));
        tbGreen->setValue(7 - (rgb9 >> 3 & 7));
        tbBlue->setValue(7 - (rgb9 & 7));
    }
    ColorPane->SetCurrent(color);
}

COLORREF TTriColorEditor::GetColor() const { return pnResult->Color(); }

void TTriColorEditor::TrackBarChanged() {
    // Sliders at red 0, green 7 and blue 3 give levels 7, 0 and 4, so rgb9 = 448 + 0 + 4 = 452.
    SetColor(LevelColor((7 - tbRed->value()) << 6 | (7 - tbGreen->value()) << 3 | (7 - tbBlue->value())), false);
}
