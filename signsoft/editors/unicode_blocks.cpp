/*
 * Supplies the default block table of the insert symbol dialog and maps the dialog's grid cells to
 * blocks and character codes. Rebuild walks the blocks in table order and records a run for each
 * enabled block that has codes to show: its index and the cell where it starts. Because the cell
 * count grows as it goes, the runs are contiguous and ascend by first cell. BlockOfCell,
 * CodeOfCell and FirstCellOfBlock only read those runs, so Rebuild must run again after any
 * Enabled flag changes. The layout keeps a reference to the caller's block vector, which must
 * outlive it.
 */
#include "signsoft/editors/unicode_blocks.h"

// Last is inclusive: Basic Latin, 0x0020 to 0x007F, gives 0x7F - 0x20 + 1 = 96 cells, four full
// rows of 24. Entries whose codes are both 0 still take an index, and BlockOfCell returns indexes
// into this table, but Shown() is false for them, so they get no cells even when enabled.
std::vector<TUnicodeBlock> DefaultUnicodeBlocks() {
    return {
        {"Basic Latin", 0x0020, 0x007F, true},
        {"Latin-1 Supplement", 0x00A1, 0x00FF, true},
        {"Latin Extended-A", 0x0100, 0x017F, true},
        {"Latin Extended-B", 0x0180, 0x0236, true},
        {"IPA Extensions", 0x0250, 0x02AF, true},
        {"Spacing Modifier Letters", 0x02B0, 0x02FF, true},
        {"Combining Diacritical Marks", 0x0300, 0x036F, true},
        {"Greek and Coptic", 0x0374, 0x03FB, true},
        {"Cyrillic", 0x0400, 0x04F9, true},
        {"Cyrillic Supplementary", 0x0500, 0x050F, false},
        {"Armenian", 0x0531, 0x058A, false},
        {"Hebrew", 0x0591, 0x05F4, true},
        {"Arabic", 0x0600, 0x06FF, true},
        {"Syriac", 0x0700, 0x074F, false},
        {"Thaana", 0x0780, 0x07B1, false},
        {"Devanagari", 0x0901, 0x0970, false},
        {"Bengali", 0x0981, 0x09FA, false},
        {"Gurmukhi", 0x0A01, 0x0A74, false},
        {"Gujarati", 0x0A81, 0x0AF1, false},
        {"Oriya", 0x0B01, 0x0B71, false},
        {"Tamil", 0x0B82, 0x0BFA, false},
        {"Telugu", 0x0C01, 0x0C6F, false},
        {"Kannada", 0x0C82, 0x0CEF, false},
        {"Malayalam", 0x0D02, 0x0D6F, false},
        {"Sinhala", 0x0D82, 0x0DF4, false},
        {"Thai", 0x0E01, 0x0E5B, false},
        {"Lao", 0x0E81, 0x0EDD, false},
        {"Tibetan", 0x0F00, 0x0FCF, false},
        {"Myanmar", 0x1000, 0x1059, false},
        {"Georgian", 0x10A0, 0x10FB, false},
        {"Hangul Jamo", 0x1100, 0x11F9, false},
        {"Ethiopic", 0x1200, 0x137C, false},
        {"Cherokee", 0x13A0, 0x13F4, false},
        {"Unified Canadian Aboriginal Syllabics", 0x1401, 0x1676, false},
        {"Ogham", 0x1680, 0x169C, false},
        {"Runic", 0x16A0, 0x16F0, false},
        {"Tagalog", 0x1700, 0x1714, false},
        {"Hanunoo", 0x1720, 0x1736, false},
        {"Buhid", 0x1740, 0x1753, false},
        {"Tagbanwa", 0x1760, 0x1773, false},
        {"Khmer", 0x1780, 0x17F9, false},
        {"Mongolian", 0x1800, 0x18A9, false},
        {"Limbu", 0x1900, 0x194F, false},
        {"Tai Le", 0x1950, 0x1974, false},
        {"Khmer Symbols", 0x19E0, 0x19FF, false},
        {"Phonetic Extensions", 0x1D00, 0x1D6B, false},
        {"Latin Extended Additional", 0x1E00, 0x1EF9, true},
        {"Greek Extended", 0x1F00, 0x1FFE, false},
        {"General Punctuation", 0x2010, 0x2057, true},
        {"Superscripts and Subscripts", 0x2070, 0x208E, true},
        {"Currency Symbols", 0x20A0, 0x20B1, true},
        {"Combining Diacritical Marks for Symbols", 0x20D0, 0x20EA, false},
        {"Letterlike Symbols", 0x2100, 0x214B, true},
        {"Number Forms", 0x2153, 0x2183, true},
        {"Arrows", 0x2190, 0x21FF, true},
        {"Mathematical Operators", 0x2200, 0x22FF, true},
        {"Miscellaneous Technical", 0x2300, 0x23D0, true},
        {"Control Pictures", 0x2400, 0x2426, false},
        {"Optical Character Recognition", 0x2440, 0x244A, false},
        {"Enclosed Alphanumerics", 0x2460, 0x24FF, false},
        {"Box Drawing", 0x2500, 0x257F, true},
        {"Block Elements", 0x2580, 0x259F, true},
        {"Geometric Shapes", 0x25A0, 0x25FF, true},
        {"Miscellaneous Symbols", 0x2600, 0x26A1, true},
        {"Dingbats", 0x2701, 0x27BE, false},
        {"Miscellaneous Mathematical Symbols-A", 0x27D0, 0x27EB, false},
        {"Supplemental Arrows-A", 0x27F0, 0x27FF, false},
        {"Braille Patterns", 0x2800, 0x28FF, false},
        {"Supplemental Arrows-B", 0x2900, 0x297F, false},
        {"Miscellaneous Mathematical Symbols-B", 0x2980, 0x29FF, false},
        {"Supplemental Mathematical Operators", 0x2A00, 0x2AFF, false},
        {"Miscellaneous Symbols and Arrows", 0x2B00, 0x2B0D, false},
        {"CJK Radicals Supplement", 0x2E80, 0x2EF3, false},
        {"Kangxi Radicals", 0x2F00, 0x2FD5, false},
        {"Ideographic Description Characters", 0x2FF0, 0x2FFB, false},
        {"CJK Symbols and Punctuation", 0x3000, 0x303F, false},
        {"Hiragana", 0x3041, 0x309F, false},
        {"Katakana", 0x30A0, 0x30FF, false},
        {"Bopomofo", 0x3105, 0x312C, false},
        {"Hangul Compatibility Jamo", 0x3131, 0x318E, false},
        {"Kanbun", 0x3190, 0x319F, false},
        {"Bopomofo Extended", 0x31A0, 0x31B7, false},
        {"Katakana Phonetic Extensions", 0x31F0, 0x31FF, false},
        {"Enclosed CJK Letters and Months", 0x3200, 0x32FE, false},
        {"CJK Compatibility", 0x3300, 0x33FF, false},
        {"CJK Unified Ideographs Extension A", 0x3400, 0x4DB5, false},
        {"Yijing Hexagram Symbols", 0x4DC0, 0x4DFF, false},
        {"CJK Unified Ideographs", 0x4E00, 0x9FA5, false},
        {"Yi Syllables", 0xA000, 0xA48C, false},
        {"Yi Radicals", 0xA490, 0xA4C6, false},
        {"Hangul Syllables", 0xAC00, 0xD7A3, false},
        {"High Surrogate Area", 0x0000, 0x0000, false},
        {"Low Surrogate Area", 0x0000, 0x0000, false},
        {"Private Use Area", 0xE000, 0xF8FF, true},
        {"CJK Compatibility Ideographs", 0xF900, 0xFA6A, false},
        {"Alphabetic Presentation Forms", 0xFB00, 0xFB4F, true},
        {"Arabic Presentation Forms-A", 0xFB50, 0xFDFD, true},
        {"Variation Selectors", 0x0000, 0x0000, false},
        {"Combining Half Marks", 0xFE20, 0xFE23, false},
        {"CJK Compatibility Forms", 0xFE30, 0xFE4F, false},
        {"Small Form Variants", 0xFE50, 0xFE6B, false},
        {"Arabic Presentation Forms-B", 0xFE70, 0xFEFC, true},
        {"Halfwidth and Fullwidth Forms", 0xFF01, 0xFFEE, false},
        {"Specials", 0xFFFC, 0xFFFD, true},
    };
}

// Example: with only Basic Latin (96 cells) and Latin-1 Supplement (0xFF - 0xA1 + 1 = 95 cells)
// enabled, the runs are {0, 0} and {1, 96}, cellCount_ is 191, and RowCount gives (191 + 23) / 24
// = 8 rows.
void TSymbolLayout::Rebuild() {
    runs_.clear();
    // Both are reset because Rebuild is called again after flags change; without the reset, runs
    // would be appended to the old ones and the count would keep growing.
    cellCount_ = 0;
    for (size_t i = 0; i < blocks_.size(); ++i) {
        const TUnicodeBlock& block = blocks_[i];
        // A block that is enabled but has codes 0 to 0 would add a run with no cells, so both
        // tests are needed.
        if (!block.Enabled || !block.Shown()) continue;
        // The first cell is recorded before the block's cells are added, so it is the block's own
        // start cell.
        runs_.push_back({static_cast<int>(i), cellCount_});
        cellCount_ += block.CellCount();
    }
}

int TSymbolLayout::BlockOfCell(int cell) const {
    // With nothing enabled, cellCount_ is 0, so every cell gives -1 here.
    if (cell < 0 || cell >= cellCount_) return -1;
    int block = -1;
    // The runs ascend, so the last run starting at or before the cell holds it. For cell 100 in
    // the example above, run {0, 0} sets block 0, then run {1, 96} sets block 1, and the loop
    // stops at the first run that starts beyond 100.
    for (const Run& run : runs_) {
        if (run.firstCell > cell) break;
        block = run.block;
    }
    return block;
}

int TSymbolLayout::CodeOfCell(int cell) const {
    const int block = BlockOfCell(cell);
    if (block < 0) return -1;
    // The code is the block's first code plus the cell's offset within the block: cell 100 gives
    // 0x00A1 + (100 - 96) = 0x00A5.
    return blocks_[block].First + (cell - FirstCellOfBlock(block));
}

int TSymbolLayout::FirstCellOfBlock(int block) const {
    // Linear search. A block that is off, has nothing to show or is out of range has no run, so it
    // gets -1.
    for (const Run& run : runs_)
        if (run.block == block) return run.firstCell;
    return -1;
}
