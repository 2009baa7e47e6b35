#pragma once
#include <cstdint>
#include <string>

#include "signsoft/text/cell_buffer.h"
#include "signsoft/text/page_properties.h"
#include "signsoft/text/qv_live_fields.h"
#include "signsoft/text/qv_objects.h"

// The attributes in force at a content cell: the values of the last font, colour and
// outline cells before it, and the outline colour from the last low and high part cells.
struct TCellAttributes {
    uint32_t Font = 0;
    uint32_t Color = 0;
    uint8_t Outline = 0;
    uint32_t OutlineColor = 0;  // 24 bits

    bool operator==(const TCellAttributes&) const = default;
};

// The next content cell (or the sentinel) from a position, where it is and what is in force.
struct TAttributesAt {
    uint32_t Cell = qvcell::kSentinel;
    int Position = 0;  // physical
    TCellAttributes Attributes;
};

// A text message without a window: the cells, the object lists they refer to, the typing
// attributes, the selection anchor and the page properties, with the primitive edit steps
// that keep the attribute cells consistent. The on-screen editing control wraps it.
class TQVEditModel {
public:
    static constexpr int kCustomColorIndex = 26;  // SelectedColor of the custom pair

    TQVEditModel();

    // Empties the text and the selection; the font list goes back to one default font,
    // the other lists are kept.
    void Clear();

    TCellBuffer& Buffer() { return buffer_; }
    const TCellBuffer& Buffer() const { return buffer_; }
    // The caret as a logical position (it is the gap start).
    int Caret() const { return buffer_.GapStart(); }
    // The logical position of the end sentinel.
    int EndPosition() const { return buffer_.Length() + 1; }
    int Anchor() const { return anchor_; }
    void SetAnchor(int logical) { anchor_ = logical; }
    bool HasSelection() const { return anchor_ != 0 && anchor_ != Caret(); }

    // ---- primitive steps (physical positions unless said otherwise)
    // The value of the last cell of kind before pos; 0 when there is none.
    uint32_t FindAttribute(int pos, uint32_t kind) const;
    // The attributes in force at the cell at pos, from the cells before it.
    TCellAttributes AttributesInForce(int pos) const;
    TAttributesAt GetAttributesAt(int pos) const;
    TCellAttributes GetAttributesBefore(int pos) const;
    // Moves the caret to a logical position, then past a run of non-content cells that
    // leads to a content cell.
    void MoveCaret(int logical);
    // The position n content cells after (n > 0) or before (n < 0) pos.
    int StepContentCells(int pos, int n) const;
    // The content cells between b and a (logical), negative when a < b.
    int CountContentCells(int a, int b) const;

    void PutAttributeCell(uint32_t cell);
    // Tidies the attribute cells round the caret after an attribute cell was put before
    // it; true when the cell before the caret was an attribute cell.
    bool Normalize();
    // Characters with the typing attributes.
    void InsertTyped(const std::u16string& text);
    // A tab, break or live field with the typing attributes; a picture or paragraph mark bare.
    void InsertContentCell(uint32_t cell);
    // Sets the paragraph mark of the caret's paragraph.
    void SetParagraphCell(uint32_t cell);
    void DeleteSelection();
    // Font, colour, outline or outline-colour part to the selection, or at the caret.
    void ApplyAttribute(uint32_t cell);
    // The selected characters, each line and page break as CR LF.
    std::u16string SelectionText() const;

    // ---- typing attributes
    TQVFont SelectedFont;
    int SelectedColor = 0;       // colour index 0..32; kCustomColorIndex = the custom pair
    uint8_t SelectedOutline = 0;
    uint32_t SelectedOutlineColor = 255;
    // The custom pair of kCustomColorIndex, registered in the text-colour list.
    void SetCustomColors(uint32_t fore, uint32_t back);
    uint32_t CustomForeColor() const { return customFore_; }
    uint32_t CustomBackColor() const { return customBack_; }
    int CustomPairIndex();
    // After the sign's colour type changed: the typing colour goes to -1 (none), the
    // outline to 0 and the outline colour to 255, then all are taken again from the caret.
    // A colour the caret cannot give (a custom pair that is not in the list) falls back to 0
    // so that no out-of-range colour cell is ever typed.
    void ApplySignSettings();

    // ---- companions
    TQVFontList Fonts;
    TQVBitmapList Pictures;
    TQVTimeFormats TimeFormats;
    TQVTempFormats TempFormats;
    TQVDecounterList Counters;
    TQVParaFormats ParaFormats;
    TQVTextColorList TextColors;
    TQVBitmap Background;
    TPageProperties PageProperties;
    bool Modified = false;  // changed since loaded or saved

private:
    uint32_t TypingColorCell();
    void PutTypingAttributes();
    void RestoreAttributes(const TCellAttributes& a);
    bool RestatesAttribute(uint32_t cell, const TCellAttributes& a) const;
    int ContentCellsBetween(int fromLogical, int toLogical) const;
    int PositionAfterContentCells(int count) const;

    TCellBuffer buffer_;
    int anchor_ = 0;
    uint32_t customFore_ = 255;
    uint32_t customBack_ = 0;
    int customPair_ = -1;
};
