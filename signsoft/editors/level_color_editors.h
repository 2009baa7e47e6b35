#pragma once
#include "signsoft/editors/color_editor_form.h"
#include "signsoft/editors/color_grid.h"

class QGridLayout;
class QLineEdit;
class QSlider;
class QSpinBox;

// The base of the pickers for signs with grey levels: a palette grid, a result panel,
// per-channel level controls (laid out by each picker) and OK / Cancel. A click on the
// grid takes that cell's colour; the level controls compose the colour from their values.
class TLevelColorEditor : public TColorEditorForm {
public:
    TColorGrid* ColorPane = nullptr;
    TColorPanel* pnResult = nullptr;  // the result panel

protected:
    TLevelColorEditor(QWidget* owner, int columns, int rows, TColorGrid::CellColor cellColor,
                      TColorGrid::Mark mark = TColorGrid::Mark::Frame);
    // Where the pickers put their level controls.
    QGridLayout* LevelControls() const { return levels_; }
    // A vertical track bar, upside down: position 0 (the top) is the brightest level.
    QSlider* AddTrackBar(const char* name, const char* caption, int column);
    // An edit that shows a channel's byte below its track bar.
    QLineEdit* AddByteEdit(const char* name, int column);

private:
    QGridLayout* levels_;
};

// Type 6: 256 red levels; a 16 x 16 grid (cell at column c, row r: red r * 16 + c) and a
// spin edit.
class TSingleColorEditor : public TLevelColorEditor {
public:
    explicit TSingleColorEditor(QWidget* owner = nullptr);

    void SetColor(platform::COLORREF color, bool updateControls) override;
    platform::COLORREF GetColor() const override;

    QSpinBox* seRed = nullptr;
};

// Red and green: type 4 with 8 levels each (8 x 8 grid, row = red level, column = green
// level, read-only edits) or type 7 with 256 (256 x 256 grid, column = red byte, row =
// green byte, editable edits, the current cell ringed).
class TBiColorEditor : public TLevelColorEditor {
public:
    explicit TBiColorEditor(int colorType, QWidget* owner = nullptr);

    void SetColor(platform::COLORREF color, bool updateControls) override;
    platform::COLORREF GetColor() const override;

    QSlider* tbRed = nullptr;
    QSlider* tbGreen = nullptr;
    QLineEdit* edRed = nullptr;
    QLineEdit* edGreen = nullptr;

private:
    void TrackBarChanged();
    void EditChanged();

    const bool fine_;  // type 7: 256 levels
};

// Type 5: red, green and blue with 8 levels each; 16 columns x 32 rows, cell = the 9-bit
// colour row * 16 + column.
class TTriColorEditor : public TLevelColorEditor {
public:
    explicit TTriColorEditor(QWidget* owner = nullptr);

    void SetColor(platform::COLORREF color, bool updateControls) override;
    platform::COLORREF GetColor() const override;

    QSlider* tbRed = nullptr;
    QSlider* tbGreen = nullptr;
    QSlider* tbBlue = nullptr;
    QLineEdit* edRed = nullptr;
    QLineEdit* edGreen = nullptr;
    QLineEdit* edBlue = nullptr;

private:
    void TrackBarChanged();
};

// The colour of a 9-bit value (3 bits a channel) as these pickers show it: each non-zero
// level n becomes the byte n * 32 + 31.
platform::COLORREF LevelColor(int rgb9);
