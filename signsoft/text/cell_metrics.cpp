/*
 * Measures one cell: breaks take the fixed mark, a tab measures as "H", characters (turned when
 * signRotate_ is set) and pictures or live fields ask the glyph source, and anything else measures
 * zero.
 */
#include "signsoft/text/cell_metrics.h"

#include "signsoft/text/text_cell.h"

using namespace qvcell;

TGlyphMetrics TEditCellMetrics::GetCellMetrics(uint32_t cell, uint32_t font, uint8_t outline) {
    if (IsBreak(cell)) return kBreakMark;
    if (cell == kTab) cell = 'H';
    if (IsCharacter(cell)) {
        const char16_t ch = static_cast<char16_t>(cell & 0xFFFF);
        return signRotate_ ? glyphs_.RotatedGlyphMetrics(ch, font, outline)
                           : glyphs_.GlyphMetrics(ch, font, outline);
    }
    if (Kind(cell) == kPicture || IsLiveField(cell)) return glyphs_.ItemMetrics(cell, font, outline);
    return {};
}
