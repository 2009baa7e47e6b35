/*
 * Holds the cells of a text message in a gap buffer whose gap is the caret, and keeps the
 * attribute cells (font, colour, outline, outline colour parts) consistent while content is
 * inserted, deleted or restyled. Every attribute in force at a cell comes from walking back to the
 * last cell of its kind, so edits capture the look of the following content first and put it back
 * afterwards through PutAttributeCell and Normalize. Selections are found again after an edit by
 * counting content cells, because attribute cells around them may come and go. Custom colour pairs
 * are cached by index into TextColors and looked up again whenever the cache no longer matches.
 */
#include "signsoft/text/qv_edit_model.h"

#include <algorithm>

#include "signsoft/text/qvt_file.h"

using namespace qvcell;

TQVEditModel::TQVEditModel() {
    for (TQVObjectList* list : {static_cast<TQVObjectList*>(&Fonts), static_cast<TQVObjectList*>(&Pictures),
                                static_cast<TQVObjectList*>(&TimeFormats), static_cast<TQVObjectList*>(&TempFormats),
                                static_cast<TQVObjectList*>(&Counters), static_cast<TQVObjectList*>(&ParaFormats),
                                static_cast<TQVObjectList*>(&TextColors)})
        list->Version = 1;
    // The paragraph format list gets its first item only here; Clear keeps it and rebuilds only
    // the font list.
    ParaFormats.NewItem();
    Clear();
}

void TQVEditModel::Clear() {
    anchor_ = 0;
    buffer_.Clear();
    Fonts.Clear();
    Fonts.NewItem();
}

// ---- walks

uint32_t TQVEditModel::FindAttribute(int pos, uint32_t kind) const {
    // Attribute and paragraph kinds use the buffer's backward search; for any other kind the loop
    // steps back one cell at a time until the sentinel, giving 0 when none is found.
    if (IsAttribute(kind) || kind == kParagraph) {
        const int p = buffer_.LastOfKindBefore(pos, kind);
        return p < 0 ? 0 : Value(buffer_.At(p));
    }
    for (;;) {
        const uint32_t cell = buffer_.PrevCell(pos);
        if (cell == kSentinel) return 0;
        if (Kind(cell) == kind) return Value(cell);
    }
}

TCellAttributes TQVEditModel::AttributesInForce(int pos) const {
    TCellAttributes a;
    a.Font = FindAttribute(pos, kFont);
    a.Color = FindAttribute(pos, kColor);
    a.Outline = static_cast<uint8_t>(FindAttribute(pos, kOutline));
    // The outline colour is split over two cells: a low part 0x3456 and a high part 0x12 give
    // 0x123456; only 8 bits of the high part count.
    a.OutlineColor = FindAttribute(pos, kOutlineColorLow) | (FindAttribute(pos, kOutlineColorHigh) & 0xFF) << 16;
    return a;
}

TAttributesAt TQVEditModel::GetAttributesAt(int pos) const {
    TAttributesAt at;
    // The gap holds no cells, so a position at the gap start means the first cell after the gap.
    at.Position = pos == buffer_.GapStart() ? buffer_.GapEnd() : pos;
    // From an inner position it moves on past attribute cells to the next content cell, and the
    // attributes are taken at that cell.
    if (at.Position > 0 && at.Position < buffer_.Capacity() - 1) at.Position = buffer_.FirstContentFrom(at.Position);
    at.Cell = at.Position < 0 || at.Position >= buffer_.Capacity() ? kSentinel : buffer_.At(at.Position);
    at.Attributes = AttributesInForce(at.Position);
    return at;
}

TCellAttributes TQVEditModel::GetAttributesBefore(int pos) const {
    const int p = buffer_.LastContentBefore(pos);
    // With no content cell before pos the result is the default attributes, all zero.
    return p < 0 ? TCellAttributes{} : AttributesInForce(p);
}

void TQVEditModel::MoveCaret(int logical) {
    logical = std::clamp(logical, 1, EndPosition());
    buffer_.MoveGap(buffer_.ToPhysical(logical));
    const int p = buffer_.FirstContentFrom(buffer_.GapEnd());
    // Skips the attribute cells in front of the next content cell; at the end of the text,
    // trailing cells stay after the caret.
    if (buffer_.At(p) != kSentinel) buffer_.MoveGap(p);
}

int TQVEditModel::StepContentCells(int pos, int n) const {
    // A zero step, or a position at or before the start sentinel, leaves pos as it is.
    if (n == 0 || pos <= 0) return pos;
    const int before = buffer_.ContentBefore(pos);
    if (n > 0) return buffer_.AfterContent(before + n);
    // Back onto the content cell that many cells before, or to the start.
    const int target = before + n + 1;
    // Example: with 5 content cells before pos and n = -2, target is 4, and AfterContent(4) - 1 is
    // the 4th content cell itself, so 3 stand before the result.
    return target < 1 ? 1 : buffer_.AfterContent(target) - 1;
}

int TQVEditModel::ContentCellsBetween(int fromLogical, int toLogical) const {
    if (fromLogical >= toLogical) return 0;
    return buffer_.ContentBefore(buffer_.ToPhysical(toLogical)) - buffer_.ContentBefore(buffer_.ToPhysical(fromLogical));
}

int TQVEditModel::CountContentCells(int a, int b) const {
    // The sign tells the direction: a before b gives the negated count from a to b.
    return a >= b ? ContentCellsBetween(b, a) : -ContentCellsBetween(a, b);
}

int TQVEditModel::PositionAfterContentCells(int count) const {
    if (count <= 0) return 1;
    return buffer_.ToLogical(buffer_.AfterContent(count));
}

// ---- edit steps

void TQVEditModel::PutAttributeCell(uint32_t cell) {
    const uint32_t kind = Kind(cell);
    if (kind == kFont || kind == kColor) {
        // Every cell of the kind leaves the run of non-content cells before the caret, and
        // every cell equal to the new one the run after it.
        const int runStart = std::max(0, buffer_.LastContentBefore(buffer_.GapStart()));
        // The search stops at the last content cell before the caret (or position 0), so only the
        // non-content run between that cell and the caret is emptied of this kind.
        for (int p; (p = buffer_.LastOfKindBefore(buffer_.GapStart(), kind)) > runStart;) buffer_.RemoveAt(p);
        const int runEnd = buffer_.FirstContentFrom(buffer_.GapEnd());
        // After the caret only exact duplicates of the new cell go; a different cell of the kind
        // there still overrides it.
        for (int p = buffer_.FirstOfKindFrom(buffer_.GapEnd(), kind); p >= 0 && p < runEnd;
             p = buffer_.FirstOfKindFrom(p + 1, kind))
            if (buffer_.At(p) == cell) buffer_.RemoveAt(p);
    }
    // Kinds other than font and colour, such as pictures and paragraph marks, are stored at the
    // caret with no tidying.
    buffer_.Store(cell);
}

bool TQVEditModel::RestatesAttribute(uint32_t cell, const TCellAttributes& a) const {
    const uint32_t v = Value(cell);
    switch (Kind(cell)) {
        case kFont: return v == a.Font;
        case kColor: return v == a.Color;
        case kOutline: return v == a.Outline;
        // The low part is compared with the low 16 bits and the high part with bits 16 to 23 of
        // the outline colour in force.
        case kOutlineColorLow: return v == (a.OutlineColor & 0xFFFF);
        case kOutlineColorHigh: return v == ((a.OutlineColor >> 16) & 0xFF);
        default: return false;
    }
}

bool TQVEditModel::Normalize() {
    const int cpos = buffer_.GapStart() - 1;
    const uint32_t c = buffer_.At(cpos);
    const bool isAttribute = IsAttribute(c);
    if (isAttribute) {
        const uint32_t kind = Kind(c);
        // A cell that only repeats the value already in force is dropped.
        if (Value(c) == FindAttribute(cpos, kind)) {
            buffer_.RemoveAt(cpos);
        } else {
            // Only c speaks for its kind in the run before the caret.
            int here = cpos;
            const int runStart = std::max(0, buffer_.LastContentBefore(cpos));
            // Each removal before c shifts c down one place, which is why here is decremented with
            // it.
            for (int p; (p = buffer_.LastOfKindBefore(here, kind)) > runStart; --here) buffer_.RemoveAt(p);
            const int next = buffer_.FirstContentFrom(buffer_.GapEnd());
            const int later = buffer_.FirstOfKindFrom(buffer_.GapEnd(), kind);
            if (later >= 0 && later < next)
                buffer_.RemoveAt(here);  // a later cell overrides c
            else if (buffer_.At(next) != kSentinel)
                buffer_.MoveGap(next);  // c joins the attribute run of that cell; the caret goes before it
            // At the end of the text c stays.
        }
    }
    // In the run after the caret only the last cell of a kind counts, and it is not needed
    // when it restates what the cells before the caret already put in force.
    const TCellAttributes before = AttributesInForce(buffer_.GapStart());
    const int runEnd = buffer_.FirstContentFrom(buffer_.GapEnd());
    for (uint32_t kind : {kFont, kColor, kOutline, kOutlineColorLow, kOutlineColorHigh}) {
        for (int p; (p = buffer_.FirstOfKindFrom(buffer_.GapEnd(), kind)) >= 0 && p < runEnd;) {
            const int later = buffer_.FirstOfKindFrom(p + 1, kind);
            if (later >= 0 && later < runEnd) {
                buffer_.RemoveAt(p);
                continue;
            }
            if (RestatesAttribute(buffer_.At(p), before)) buffer_.RemoveAt(p);
            break;
        }
    }
    return isAttribute;
}

void TQVEditModel::SetCustomColors(uint32_t fore, uint32_t back) {
    customFore_ = fore;
    customBack_ = back;
    // Forgets the cached pair so that CustomPairIndex looks the new colours up.
    customPair_ = -1;
}

int TQVEditModel::CustomPairIndex() {
    // The cached index is reused only while it is in range and still names the same fore and back
    // colours; otherwise the pair is searched and added when missing.
    if (customPair_ < 0 || customPair_ >= static_cast<int>(TextColors.Count()) ||
        TextColors.Items(static_cast<size_t>(customPair_)).ForeColor != customFore_ ||
        TextColors.Items(static_cast<size_t>(customPair_)).BackColor != customBack_) {
        TQVTextColor pair;
        pair.ForeColor = customFore_;
        pair.BackColor = customBack_;
        customPair_ = TextColors.IndexOf(pair);
        if (customPair_ < 0) customPair_ = static_cast<int>(TextColors.Add(pair));
    }
    return customPair_;
}

void TQVEditModel::ApplySignSettings() {
    SelectedColor = -1;
    SelectedOutline = 0;
    SelectedOutlineColor = 255;
    qvt::RefreshTypingAttributes(*this);
    // A colour still at -1 after the refresh means the caret gave none, and 0 is used.
    if (SelectedColor < 0) SelectedColor = 0;
}

uint32_t TQVEditModel::TypingColorCell() {
    if (SelectedColor == kCustomColorIndex)
        return Make(kColor, kCustomColor + static_cast<uint32_t>(CustomPairIndex()));
    return Make(kColor, static_cast<uint32_t>(SelectedColor));
}

void TQVEditModel::PutTypingAttributes() {
    int font = Fonts.IndexOf(SelectedFont);
    // A typed font is added to the font list when it is not there, so the font cell always names a
    // list index.
    if (font < 0) font = static_cast<int>(Fonts.Add(SelectedFont));
    PutAttributeCell(Make(kFont, static_cast<uint32_t>(font)));
    PutAttributeCell(TypingColorCell());
    PutAttributeCell(Make(kOutline, SelectedOutline));
    PutAttributeCell(Make(kOutlineColorLow, SelectedOutlineColor & 0xFFFF));
    PutAttributeCell(Make(kOutlineColorHigh, (SelectedOutlineColor >> 16) & 0xFF));
}

void TQVEditModel::RestoreAttributes(const TCellAttributes& a) {
    PutAttributeCell(Make(kFont, a.Font));
    // Normalize looks only at the cell right before the caret, so each attribute is tidied as soon
    // as it is put; the two outline colour parts are put together and tidied once.
    Normalize();
    PutAttributeCell(Make(kColor, a.Color));
    Normalize();
    PutAttributeCell(Make(kOutline, a.Outline));
    Normalize();
    PutAttributeCell(Make(kOutlineColorLow, a.OutlineColor & 0xFFFF));
    PutAttributeCell(Make(kOutlineColorHigh, (a.OutlineColor >> 16) & 0xFF));
    Normalize();
}

void TQVEditModel::InsertTyped(const std::u16string& text) {
    if (text.empty()) return;
    // Taken before the typing attributes go in, so the text after the inserted characters keeps
    // its look; empty text puts no cells at all.
    const TCellAttributes following = GetAttributesAt(buffer_.GapEnd()).Attributes;
    PutTypingAttributes();
    // Each UTF-16 code unit becomes one cell whose value is that unit.
    std::vector<uint32_t> cells(text.begin(), text.end());
    buffer_.Store(cells.data(), static_cast<int>(cells.size()));
    RestoreAttributes(following);
}

void TQVEditModel::InsertContentCell(uint32_t cell) {
    if (Kind(cell) == kPicture || Kind(cell) == kParagraph) {
        PutAttributeCell(cell);
        return;
    }
    const TCellAttributes following = GetAttributesAt(buffer_.GapEnd()).Attributes;
    PutTypingAttributes();
    buffer_.Store(cell);
    RestoreAttributes(following);
}

void TQVEditModel::SetParagraphCell(uint32_t cell) {
    // The nearer of the previous break (or the start) and the previous paragraph mark.
    const int caretAt = buffer_.GapStart();
    // When the caret's paragraph has no mark, p is its break (or the start), and the new mark goes
    // right after it.
    const int p = std::max(buffer_.LastBreakBefore(caretAt), buffer_.LastOfKindBefore(caretAt, kParagraph));
    if (Kind(buffer_.At(p)) == kParagraph) {
        buffer_.Set(p, cell);
        return;
    }
    const int caret = Caret();
    buffer_.MoveGap(p + 1);
    buffer_.Store(cell);
    // One cell now stands before the caret, so its logical position moves on by one.
    buffer_.MoveGap(buffer_.ToPhysical(caret + 1));
}

void TQVEditModel::DeleteSelection() {
    if (!HasSelection()) return;
    const int end = EndPosition();
    const int a = std::clamp(anchor_, 1, end);
    const int from = std::min(a, Caret());
    const int to = std::max(a, Caret());
    // The look of the content at the selection's end is taken before the cells go, and put back in
    // front of it after the deletion.
    const TCellAttributes following = GetAttributesAt(buffer_.ToPhysical(to)).Attributes;
    buffer_.MoveGap(buffer_.ToPhysical(from));
    buffer_.DropAfterGap(buffer_.ToPhysical(to));
    anchor_ = 0;
    RestoreAttributes(following);
}

void TQVEditModel::ApplyAttribute(uint32_t cell) {
    const uint32_t kind = Kind(cell);
    if (kind == kColor && Value(cell) == kCustomColorIndex)
        cell = Make(kColor, kCustomColor + static_cast<uint32_t>(CustomPairIndex()));
    if (!HasSelection()) {
        PutAttributeCell(cell);
        anchor_ = 0;
        return;
    }
    const int end = EndPosition();
    const int a = std::clamp(anchor_, 1, end);
    const bool caretAtEnd = Caret() > a;
    const int s = std::min(a, Caret());
    const int e = std::max(a, Caret());
    // Content-cell counts survive the removals and insertions below, unlike positions, and are
    // used to select the same cells again.
    const int startCount = ContentCellsBetween(1, s);
    const int endCount = startCount + ContentCellsBetween(s, e);

    // Take the cells of the kind out of the selection; the last one is its closing value.
    buffer_.MoveGap(buffer_.ToPhysical(e));
    // The number of cells after the gap, which stays fixed while cells before it change, so the
    // end of the selection can be found again.
    const int tail = buffer_.Capacity() - 1 - buffer_.GapEnd();
    bool closed = false;
    uint32_t closing = 0;
    while (buffer_.GapStart() > s) {
        const uint32_t x = buffer_.At(buffer_.GapStart() - 1);
        if (Kind(x) == kind) {
            // Walking backwards, the first cell of the kind met is the last in the selection,
            // whose value must hold again after the selection.
            if (!closed) closing = Value(x), closed = true;
            buffer_.RemoveAt(buffer_.GapStart() - 1);
        } else {
            buffer_.MoveGap(buffer_.GapStart() - 1);
        }
    }
    const uint32_t atStart = FindAttribute(buffer_.GapStart(), kind);
    if (atStart != Value(cell)) {
        PutAttributeCell(cell);
        Normalize();
    }
    buffer_.MoveGap(buffer_.Capacity() - 1 - tail);
    // The text after the selection gets back the value it had: the closing value, or, when the
    // selection held no cell of the kind, the value in force at its start.
    PutAttributeCell(Make(kind, closed ? closing : atStart));
    Normalize();

    const int newStart = PositionAfterContentCells(startCount);
    const int newEnd = PositionAfterContentCells(endCount);
    // The caret returns to the end it was on, with the anchor at the other one.
    buffer_.MoveGap(buffer_.ToPhysical(caretAtEnd ? newEnd : newStart));
    anchor_ = caretAtEnd ? newStart : newEnd;
}

std::u16string TQVEditModel::SelectionText() const {
    std::u16string text;
    if (!HasSelection()) return text;
    const int a = std::clamp(anchor_, 1, EndPosition());
    const int from = std::min(a, Caret()), to = std::max(a, Caret());
    int p = buffer_.ToPhysical(from);
    while (buffer_.ToLogical(p) < to) {
        const uint32_t cell = buffer_.NextCell(p);
        // The walk stops at the sentinel; cells other than characters and breaks add nothing.
        if (cell == kSentinel) break;
        if (IsCharacter(cell))
            text += static_cast<char16_t>(cell & 0xFFFF);
        else if (cell == kLineBreak || cell == kPageBreak)
            text += u"\r\n";
    }
    return text;
}
