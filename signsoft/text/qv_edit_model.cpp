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
    for (;;) {
        const uint32_t cell = buffer_.PrevCell(pos);
        if (cell == kSentinel) return 0;
        if (Kind(cell) == kind) return Value(cell);
    }
}

TCellAttributes TQVEditModel::AttributesInForce(int pos) const {
    // One walk back that takes the first cell met of each kind.
    TCellAttributes a;
    enum { kFontBit = 1, kColorBit = 2, kOutlineBit = 4, kLowBit = 8, kHighBit = 16, kAll = 31 };
    int found = 0;
    while (found != kAll) {
        const uint32_t cell = buffer_.PrevCell(pos);
        if (cell == kSentinel) break;
        auto take = [&](int bit, auto apply) {
            if (!(found & bit)) {
                apply(Value(cell));
                found |= bit;
            }
        };
        switch (Kind(cell)) {
            case kFont: take(kFontBit, [&](uint32_t v) { a.Font = v; }); break;
            case kColor: take(kColorBit, [&](uint32_t v) { a.Color = v; }); break;
            case kOutline: take(kOutlineBit, [&](uint32_t v) { a.Outline = static_cast<uint8_t>(v); }); break;
            case kOutlineColorLow: take(kLowBit, [&](uint32_t v) { a.OutlineColor |= v; }); break;
            case kOutlineColorHigh: take(kHighBit, [&](uint32_t v) { a.OutlineColor |= (v & 0xFF) << 16; }); break;
            default: break;
        }
    }
    return a;
}

TAttributesAt TQVEditModel::GetAttributesAt(int pos) const {
    TAttributesAt at;
    for (;;) {
        const int here = pos == buffer_.GapStart() ? buffer_.GapEnd() : pos;
        const uint32_t cell = buffer_.NextCell(pos);
        if (cell == kSentinel || IsContent(cell)) {
            at.Cell = cell;
            at.Position = here;
            break;
        }
    }
    at.Attributes = AttributesInForce(at.Position);
    return at;
}

TCellAttributes TQVEditModel::GetAttributesBefore(int pos) const {
    for (;;) {
        const uint32_t cell = buffer_.PrevCell(pos);
        if (cell == kSentinel) return {};
        if (IsContent(cell)) return AttributesInForce(pos);
    }
}

void TQVEditModel::MoveCaret(int logical) {
    logical = std::clamp(logical, 1, EndPosition());
    buffer_.MoveGap(buffer_.ToPhysical(logical));
    int p = buffer_.GapEnd();
    while (buffer_.At(p) != kSentinel && !IsContent(buffer_.At(p))) ++p;
    if (buffer_.At(p) != kSentinel) buffer_.MoveGap(p);
}

int TQVEditModel::StepContentCells(int pos, int n) const {
    if (n > 0) {
        while (n > 0) {
            const uint32_t cell = buffer_.NextCell(pos);
            if (cell == kSentinel) break;
            if (IsContent(cell)) --n;
        }
    } else {
        while (n < 0) {
            const uint32_t cell = buffer_.PrevCell(pos);
            if (cell == kSentinel) break;
            if (IsContent(cell)) ++n;
        }
    }
    return pos;
}

int TQVEditModel::ContentCellsBetween(int fromLogical, int toLogical) const {
    int count = 0;
    int p = buffer_.ToPhysical(fromLogical);
    while (buffer_.ToLogical(p) < toLogical) {
        const uint32_t cell = buffer_.NextCell(p);
        if (cell == kSentinel) break;
        if (IsContent(cell)) ++count;
    }
    return count;
}

int TQVEditModel::CountContentCells(int a, int b) const {
    return a >= b ? ContentCellsBetween(b, a) : -ContentCellsBetween(a, b);
}

int TQVEditModel::PositionAfterContentCells(int count) const {
    if (count <= 0) return 1;
    return buffer_.ToLogical(StepContentCells(buffer_.ToPhysical(1), count));
}

// ---- edit steps

void TQVEditModel::PutAttributeCell(uint32_t cell) {
    const uint32_t kind = Kind(cell);
    if (kind == kFont || kind == kColor) {
        for (int p = buffer_.GapStart() - 1; p >= 1; --p) {
            const uint32_t c = buffer_.At(p);
            if (c == kSentinel || IsContent(c)) break;
            if (Kind(c) == kind) buffer_.RemoveAt(p);
        }
        for (int p = buffer_.GapEnd();; ++p) {
            const uint32_t c = buffer_.At(p);
            if (c == kSentinel || IsContent(c)) break;
            if (c == cell) buffer_.RemoveAt(p);
        }
    }
    buffer_.Store(cell);
}

bool TQVEditModel::RestatesAttribute(uint32_t cell, const TCellAttributes& a) const {
    const uint32_t v = Value(cell);
    switch (Kind(cell)) {
        case kFont: return v == a.Font;
        case kColor: return v == a.Color;
        case kOutline: return v == a.Outline;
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
        if (Value(c) == FindAttribute(cpos, kind)) {
            buffer_.RemoveAt(cpos);
        } else {
            // Only c speaks for its kind in the run before the caret.
            int here = cpos;
            for (int p = cpos - 1; p >= 1; --p) {
                const uint32_t x = buffer_.At(p);
                if (x == kSentinel || IsContent(x)) break;
                if (Kind(x) == kind) {
                    buffer_.RemoveAt(p);
                    --here;
                }
            }
            for (int p = buffer_.GapEnd();; ++p) {
                const uint32_t x = buffer_.At(p);
                if (x == kSentinel) break;  // c stays at the end of the text
                if (IsContent(x)) {
                    // c joins the attribute run of that cell; the caret goes before the cell.
                    buffer_.MoveGap(p);
                    break;
                }
                if (Kind(x) == kind) {  // a later cell overrides c
                    buffer_.RemoveAt(here);
                    break;
                }
            }
        }
    }
    // In the run after the caret only the last cell of a kind counts, and it is not needed
    // when it restates what the cells before the caret already put in force.
    const TCellAttributes before = AttributesInForce(buffer_.GapStart());
    for (int p = buffer_.GapEnd();; ++p) {
        const uint32_t x = buffer_.At(p);
        if (x == kSentinel || IsContent(x)) break;
        if (!IsAttribute(x)) continue;
        bool overridden = false;
        for (int q = p + 1; buffer_.At(q) != kSentinel && !IsContent(buffer_.At(q)); ++q)
            if (Kind(buffer_.At(q)) == Kind(x)) overridden = true;
        if (overridden || RestatesAttribute(x, before)) buffer_.RemoveAt(p);
    }
    return isAttribute;
}

void TQVEditModel::SetCustomColors(uint32_t fore, uint32_t back) {
    customFore_ = fore;
    customBack_ = back;
    customPair_ = -1;
}

int TQVEditModel::CustomPairIndex() {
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
    if (SelectedColor < 0) SelectedColor = 0;
}

uint32_t TQVEditModel::TypingColorCell() {
    if (SelectedColor == kCustomColorIndex)
        return Make(kColor, kCustomColor + static_cast<uint32_t>(CustomPairIndex()));
    return Make(kColor, static_cast<uint32_t>(SelectedColor));
}

void TQVEditModel::PutTypingAttributes() {
    int font = Fonts.IndexOf(SelectedFont);
    if (font < 0) font = static_cast<int>(Fonts.Add(SelectedFont));
    PutAttributeCell(Make(kFont, static_cast<uint32_t>(font)));
    PutAttributeCell(TypingColorCell());
    PutAttributeCell(Make(kOutline, SelectedOutline));
    PutAttributeCell(Make(kOutlineColorLow, SelectedOutlineColor & 0xFFFF));
    PutAttributeCell(Make(kOutlineColorHigh, (SelectedOutlineColor >> 16) & 0xFF));
}

void TQVEditModel::RestoreAttributes(const TCellAttributes& a) {
    PutAttributeCell(Make(kFont, a.Font));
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
    const TCellAttributes following = GetAttributesAt(buffer_.GapEnd()).Attributes;
    PutTypingAttributes();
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
    int p = buffer_.GapStart() - 1;
    while (p > 0 && !IsBreak(buffer_.At(p)) && Kind(buffer_.At(p)) != kParagraph) --p;
    if (Kind(buffer_.At(p)) == kParagraph) {
        buffer_.Set(p, cell);
        return;
    }
    const int caret = Caret();
    buffer_.MoveGap(p + 1);
    buffer_.Store(cell);
    buffer_.MoveGap(buffer_.ToPhysical(caret + 1));
}

void TQVEditModel::DeleteSelection() {
    if (!HasSelection()) return;
    const int end = EndPosition();
    const int a = std::clamp(anchor_, 1, end);
    const int from = std::min(a, Caret());
    const int to = std::max(a, Caret());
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
    const int startCount = ContentCellsBetween(1, s);
    const int endCount = startCount + ContentCellsBetween(s, e);

    // Take the cells of the kind out of the selection; the last one is its closing value.
    buffer_.MoveGap(buffer_.ToPhysical(e));
    const int tail = buffer_.Capacity() - 1 - buffer_.GapEnd();
    bool closed = false;
    uint32_t closing = 0;
    while (buffer_.GapStart() > s) {
        const uint32_t x = buffer_.At(buffer_.GapStart() - 1);
        if (Kind(x) == kind) {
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
    PutAttributeCell(Make(kind, closed ? closing : atStart));
    Normalize();

    const int newStart = PositionAfterContentCells(startCount);
    const int newEnd = PositionAfterContentCells(endCount);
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
        if (cell == kSentinel) break;
        if (IsCharacter(cell))
            text += static_cast<char16_t>(cell & 0xFFFF);
        else if (cell == kLineBreak || cell == kPageBreak)
            text += u"\r\n";
    }
    return text;
}
