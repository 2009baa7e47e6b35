#pragma once
#include <cstdint>

#include "signsoft/sign/glyph_metrics.h"

// What page layout asks about the size of a cell.
class TCellMetricsSource {
public:
    virtual ~TCellMetricsSource() = default;
    // The metrics of a cell drawn in a font of the message's font list with an outline byte:
    // content cells, the sentinel and the breaks (their marks); anything else measures 0.
    virtual TGlyphMetrics GetCellMetrics(uint32_t cell, uint32_t font, uint8_t outline) = 0;
};

// The device side of measuring: glyphs in a font of the message and the items of its
// lists (pictures and live fields, with the page's character spacing).
class TGlyphSource {
public:
    virtual ~TGlyphSource() = default;
    virtual TGlyphMetrics GlyphMetrics(char16_t ch, uint32_t font, uint8_t outline) = 0;
    // The character turned a quarter turn, for signs mounted turned.
    virtual TGlyphMetrics RotatedGlyphMetrics(char16_t ch, uint32_t font, uint8_t outline) = 0;
    virtual TGlyphMetrics ItemMetrics(uint32_t cell, uint32_t font, uint8_t outline) = 0;
};

// The cell measures of the editing control: a tab measures as the letter "H", the sentinel
// and the line break as the line-break mark, the page break as the page-break mark,
// characters by their glyphs (turned when the sign is mounted turned), pictures and live
// fields by their items.
class TEditCellMetrics : public TCellMetricsSource {
public:
    // The line-break and page-break marks.
    static constexpr TGlyphMetrics kBreakMark{8, 0, 8, 0, 8, 7, 1};

    TEditCellMetrics(TGlyphSource& glyphs, bool signRotate) : glyphs_(glyphs), signRotate_(signRotate) {}
    TGlyphMetrics GetCellMetrics(uint32_t cell, uint32_t font, uint8_t outline) override;
    // After the sign's mounting changed (the text must be laid out again).
    void SetSignRotate(bool on) { signRotate_ = on; }

private:
    TGlyphSource& glyphs_;
    bool signRotate_;
};
