#include "signsoft/text/qv_history.h"

#include <unistd.h>

#include <algorithm>

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "signsoft/text/qvt_file.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/base/stream_strings.h"

using namespace qvcell;
using platform::MemoryStream;
using platform::Stream;

namespace {

// Cells that are inserted wrapped in the typing attributes; their records keep them, so a
// redo gives them the attributes they had.
bool TakesTypingAttributes(uint32_t cell) {
    return IsCharacter(cell) || cell == kTab || cell == kLineBreak || cell == kPageBreak || IsLiveField(cell);
}

}  // namespace

// ---- TQVOperation

void TQVOperation::WriteToStream(Stream& s) const {
    s.WriteU8(GroupId);
    s.WriteU8(KindId);
    s.WriteU32(Position);
    s.WriteU32(Flags);
    switch (KindId) {
        case okInsert:
        case okOverwrite:
            s.WriteU32(Cell);
            if (TakesTypingAttributes(Cell)) {
                s.WriteU16(Font);
                s.WriteU16(Color);
                s.WriteU8(Outline);
                s.WriteU32(OutlineColor);
                WriteWideStr(s, Text);
            }
            break;
        case okCaret:
            s.WriteI32(CaretOffset);
            s.WriteI32(NewSelection);
            s.WriteI32(OldSelection);
            break;
        case okParagraph:
            s.WriteU16(ParagraphBefore);
            s.WriteU16(ParagraphAfter);
            break;
        case okPage:
            PropertiesBefore.WriteToStream(s);
            PropertiesAfter.WriteToStream(s);
            break;
        default:  // attribute, paste, remove
            s.WriteU32(static_cast<uint32_t>(StreamBytes.size()));
            if (!StreamBytes.empty()) s.Write(StreamBytes.data(), StreamBytes.size());
            if (KindId == okAttribute) {
                if (Flags & ofFont) s.WriteU16(Font);
                if (Flags & ofColor) s.WriteU16(Color);
                if (Flags & ofOutline) s.WriteU8(Outline);
                if (Flags & ofOutlineColor) s.WriteU32(OutlineColor);
                if (Flags & ofText) WriteWideStr(s, Text);
                if (StreamBytes.empty()) s.WriteU32(Reach);
            }
            break;
    }
}

void TQVOperation::ReadFromStream(Stream& s) {
    *this = TQVOperation{};
    GroupId = s.ReadU8();
    KindId = s.ReadU8();
    Position = s.ReadU32();
    Flags = static_cast<uint16_t>(s.ReadU32());
    switch (KindId) {
        case okInsert:
        case okOverwrite:
            Cell = s.ReadU32();
            if (TakesTypingAttributes(Cell)) {
                Font = s.ReadU16();
                Color = s.ReadU16();
                Outline = s.ReadU8();
                OutlineColor = s.ReadU32();
                ReadWideStr(s, Text);
            }
            break;
        case okCaret:
            CaretOffset = s.ReadI32();
            NewSelection = s.ReadI32();
            OldSelection = s.ReadI32();
            break;
        case okParagraph:
            ParagraphBefore = s.ReadU16();
            ParagraphAfter = s.ReadU16();
            break;
        case okPage:
            PropertiesBefore.ReadFromStream(s);
            PropertiesAfter.ReadFromStream(s);
            break;
        default: {
            const uint32_t size = s.ReadU32();
            s.RequireRemaining(size);
            StreamBytes = s.ReadBytes(size);
            if (KindId == okAttribute) {
                Font = (Flags & ofFont) ? s.ReadU16() : 0;
                Color = (Flags & ofColor) ? s.ReadU16() : 0;
                Outline = (Flags & ofOutline) ? s.ReadU8() : 0;
                OutlineColor = (Flags & ofOutlineColor) ? s.ReadU32() : 255;
                if (Flags & ofText) ReadWideStr(s, Text);
                if (StreamBytes.empty()) Reach = s.ReadU32();
            }
            break;
        }
    }
}

// ---- TQVHistory: the record file

TQVHistory::TQVHistory(TQVEditModel& model) : model_(model) {
    fileName_ = MakeTempFileName(TTempKind::Undo, ".tmp");
    file_ = std::make_unique<platform::FileStream>(fileName_, platform::FileMode::OpenReadWrite);
}

TQVHistory::~TQVHistory() {
    file_.reset();
    ::unlink(fileName_.c_str());
}

void TQVHistory::Truncate(uint64_t size) {
    // The open file: a cleaner of the temporary folder may have taken its name away, and
    // whatever lies under that name now is not the history's.
    file_->SetSize(size);
}

TQVOperation TQVHistory::ReadRecord(size_t index) {
    Flush();
    return ReadFileRecord(index);
}

TQVOperation TQVHistory::ReadFileRecord(size_t index) {
    const uint64_t start = offsets_.at(index);
    file_->SetPosition(start);
    MemoryStream record(file_->ReadBytes(static_cast<size_t>(offsets_.at(index + 1) - start)));
    TQVOperation op;
    op.ReadFromStream(record);
    return op;
}

void TQVHistory::Flush() {
    if (!open_) return;
    MemoryStream record;
    open_->WriteToStream(record);
    open_.reset();
    file_->SetPosition(offsets_.back());
    file_->Write(record.Data(), record.Size());
    offsets_.push_back(offsets_.back() + record.Size());
    Truncate(offsets_.back());
}

void TQVHistory::Add(TQVOperation op) {
    // The record on top stays in memory while records merge into it; it is written to the
    // file once the next record does not merge, or before an undo.
    if (top_ > 0) {
        bool dropped = false;
        if (open_) {
            if (open_->GroupId == op.GroupId && open_->KindId == op.KindId && Merge(*open_, op, dropped)) {
                open_.reset();
                --top_;
                if (dropped) return;
            } else {
                Flush();
            }
        } else {
            TQVOperation prev = ReadFileRecord(top_ - 1);
            if (prev.GroupId == op.GroupId && prev.KindId == op.KindId && Merge(prev, op, dropped)) {
                --top_;
                offsets_.resize(top_ + 1);
                if (dropped) {
                    Truncate(offsets_.back());
                    return;
                }
            }
        }
    }
    offsets_.resize(top_ + 1);  // the redo records are gone
    open_ = std::move(op);
    ++top_;
}

bool TQVHistory::Merge(TQVOperation& prev, TQVOperation& op, bool& dropped) const {
    switch (op.KindId) {
        case TQVOperation::okInsert:
        case TQVOperation::okOverwrite:
            if (!IsCharacter(prev.Cell) || !IsCharacter(op.Cell) || prev.Font != op.Font || prev.Color != op.Color ||
                prev.Outline != op.Outline || prev.OutlineColor != op.OutlineColor)
                return false;
            // Appended to the earlier text where it stands, so a typing run costs its length.
            prev.Text += op.Text;
            op.Text.swap(prev.Text);
            op.Position = prev.Position;
            return true;
        case TQVOperation::okAttribute: {
            // A font set at the caret undoes and redoes over its reach; one record serves both
            // changes only when they reached the same cells. A change with a selection and one
            // without stay apart too: the merged record could not undo both.
            if (prev.StreamBytes.empty() != op.StreamBytes.empty()) return false;
            if (op.StreamBytes.empty() && prev.Reach != op.Reach) return false;
            // The merged record restores the selection as it was before the first change.
            op.StreamBytes = prev.StreamBytes;
            op.Position = prev.Position;
            const uint16_t onlyPrev = prev.Flags & ~op.Flags;
            if (onlyPrev & TQVOperation::ofFont) op.Font = prev.Font;
            if (onlyPrev & TQVOperation::ofColor) op.Color = prev.Color;
            if (onlyPrev & TQVOperation::ofOutline) op.Outline = prev.Outline;
            if (onlyPrev & TQVOperation::ofOutlineColor) op.OutlineColor = prev.OutlineColor;
            if (onlyPrev & TQVOperation::ofText) op.Text = prev.Text;
            op.Flags |= prev.Flags;
            return true;
        }
        case TQVOperation::okCaret:
            op.CaretOffset += prev.CaretOffset;
            dropped = op.CaretOffset == 0 && op.NewSelection == prev.NewSelection &&
                      op.OldSelection == prev.OldSelection;
            op.OldSelection = prev.OldSelection;
            return true;
        case TQVOperation::okParagraph:
            op.ParagraphBefore = prev.ParagraphBefore;
            dropped = op.ParagraphBefore == 0 && op.ParagraphAfter == 0;
            return true;
        case TQVOperation::okPage: {
            op.PropertiesBefore = prev.PropertiesBefore;
            MemoryStream before, after;
            op.PropertiesBefore.WriteToStream(before);
            op.PropertiesAfter.WriteToStream(after);
            dropped = before.Bytes() == after.Bytes();
            return true;
        }
        default:  // pastes and removals stay apart
            return false;
    }
}

void TQVHistory::Clear() {
    open_.reset();
    file_->SetPosition(0);
    offsets_.assign(1, 0);
    top_ = 0;
    model_.Modified = false;
}

// ---- editing steps

int TQVHistory::ContentCellsBeforeCaret() const { return model_.CountContentCells(model_.Caret(), 1); }

namespace {
// A position right after a content cell moves on past the attribute cells of the next
// content cell, as the caret does; before trailing cells at the end it stays.
int BeforeNextContent(const TCellBuffer& buffer, int pos) {
    const int next = buffer.FirstContentFrom(pos);
    return buffer.At(next) == kSentinel ? pos : next;
}

// The logical position n content cells from the caret (n < 0: back).
int ContentCellsFromCaret(const TQVEditModel& model, int n) {
    const TCellBuffer& b = model.Buffer();
    if (n < 0) return b.ToLogical(model.StepContentCells(b.GapStart(), n));
    return b.ToLogical(BeforeNextContent(b, model.StepContentCells(b.GapEnd(), n)));
}
}  // namespace

namespace {
// The content cell that follows an edit keeps its look: its attributes are taken before the
// edit and put back in front of it afterwards when the edit changed them. It is found again by
// its distance from the end, which an edit before it does not change.
class FollowingLook {
public:
    FollowingLook(const TQVEditModel& model, int logical) {
        const TCellBuffer& b = model.Buffer();
        const TAttributesAt at = model.GetAttributesAt(b.ToPhysical(logical));
        any_ = at.Cell != kSentinel;
        if (!any_) return;
        attributes_ = at.Attributes;
        fromEnd_ = model.CountContentCells(model.EndPosition(), b.ToLogical(at.Position));
    }

    void Restore(TQVEditModel& model) const {
        if (!any_) return;
        TCellBuffer& b = model.Buffer();
        const int total = model.CountContentCells(model.EndPosition(), 1);
        if (fromEnd_ > total) return;
        const int before = total - fromEnd_;
        int p = before > 0 ? b.AfterContent(before) : b.ToPhysical(1);
        p = BeforeNextContent(b, p);
        if (p == b.GapStart()) p = b.GapEnd();
        const TCellAttributes now = model.AttributesInForce(p);
        std::vector<uint32_t> cells;
        if (now.Font != attributes_.Font) cells.push_back(Make(kFont, attributes_.Font));
        if (now.Color != attributes_.Color) cells.push_back(Make(kColor, attributes_.Color));
        if (now.Outline != attributes_.Outline) cells.push_back(Make(kOutline, attributes_.Outline));
        if (now.OutlineColor != attributes_.OutlineColor) {
            cells.push_back(Make(kOutlineColorLow, attributes_.OutlineColor & 0xFFFF));
            cells.push_back(Make(kOutlineColorHigh, (attributes_.OutlineColor >> 16) & 0xFF));
        }
        if (cells.empty()) return;
        const int at = b.ToLogical(p);
        const int n = static_cast<int>(cells.size());
        int caret = model.Caret();
        int anchor = model.Anchor();
        if (caret > at) caret += n;
        if (anchor > at) anchor += n;
        b.MoveGap(p);
        b.Store(cells.data(), n);
        b.MoveGap(b.ToPhysical(caret));
        model.SetAnchor(anchor);
    }

private:
    bool any_ = false;
    int fromEnd_ = 0;
    TCellAttributes attributes_;
};
}  // namespace

void TQVHistory::DeleteSelectionKeepingLook() {
    if (!model_.HasSelection()) return;
    const FollowingLook look(model_, std::max(model_.Caret(), model_.Anchor()));
    model_.DeleteSelection();
    look.Restore(model_);
}

void TQVHistory::ApplyToSelection(uint32_t cell) {
    model_.ApplyAttribute(cell);
    if (!model_.HasSelection()) return;
    // The selection's ends go back before the attribute cells of their content cells, where
    // the caret stands, so that it covers the same cells as when it was saved.
    const TCellBuffer& b = model_.Buffer();
    const int anchor = b.ToLogical(BeforeNextContent(b, b.ToPhysical(model_.Anchor())));
    model_.MoveCaret(model_.Caret());
    model_.SetAnchor(anchor);
}

void TQVHistory::SelectContentCells(int n) {
    model_.SetAnchor(model_.Caret());
    const int target = ContentCellsFromCaret(model_, n);
    model_.Buffer().MoveGap(model_.Buffer().ToPhysical(target));
}

void TQVHistory::MoveCaretByContentCells(int n) {
    if (n != 0) model_.MoveCaret(ContentCellsFromCaret(model_, n));
}

void TQVHistory::SetAnchorByContentCells(int n) { model_.SetAnchor(n == 0 ? 0 : ContentCellsFromCaret(model_, n)); }

void TQVHistory::InsertStream(const std::vector<uint8_t>& bytes) {
    const FollowingLook look(model_, model_.Caret());
    MemoryStream stream(bytes);
    qvt::LoadFromStream(model_, stream, false);
    look.Restore(model_);
}

void TQVHistory::InsertTypedKeepingLook(const std::u16string& text, bool pastLeadingMark) {
    if (pastLeadingMark) StepPastLeadingParagraphMark();
    const FollowingLook look(model_, model_.Caret());
    model_.InsertTyped(text);
    look.Restore(model_);
}

void TQVHistory::InsertCellKeepingLook(uint32_t cell) {
    if (IsContent(cell)) StepPastLeadingParagraphMark();
    const FollowingLook look(model_, model_.Caret());
    if (IsCharacter(cell))
        model_.InsertTyped(std::u16string(1, static_cast<char16_t>(cell)));
    else if (IsContent(cell) || Kind(cell) == kParagraph)
        model_.InsertContentCell(cell);
    else
        model_.Buffer().Store(cell);
    look.Restore(model_);
}

uint16_t TQVHistory::TypingColorValue() {
    if (model_.SelectedColor == TQVEditModel::kCustomColorIndex)
        return static_cast<uint16_t>(kCustomColor | static_cast<uint32_t>(model_.CustomPairIndex()));
    return static_cast<uint16_t>(model_.SelectedColor);
}

void TQVHistory::ApplyTypingAttributes(const TQVOperation& op) {
    if (op.Font < model_.Fonts.Count()) model_.SelectedFont = model_.Fonts.Items(op.Font);
    if (op.Color & kCustomColor) {
        const size_t pair = op.Color & 0x7FFF;
        if (pair < model_.TextColors.Count()) {
            model_.SelectedColor = TQVEditModel::kCustomColorIndex;
            model_.SetCustomColors(model_.TextColors.Items(pair).ForeColor, model_.TextColors.Items(pair).BackColor);
        }
    } else {
        model_.SelectedColor = op.Color;
    }
    model_.SelectedOutline = op.Outline;
    model_.SelectedOutlineColor = op.OutlineColor;
}

namespace {
// The mark of the caret's paragraph: in the paragraph before the caret, or in the run of
// cells right after the paragraph's break when the caret stands in front of that run.
// -1 when the paragraph has none.
int ParagraphMarkPosition(const TCellBuffer& b) {
    const int p = b.LastBreakBefore(b.GapStart());
    const int mark = b.LastOfKindBefore(b.GapStart(), kParagraph);
    if (mark > p) return mark;
    const int first = b.FirstOfKindFrom(p + 1, kParagraph);
    return first >= 0 && first < b.FirstContentFrom(p + 1) ? first : -1;
}
}  // namespace

uint16_t TQVHistory::ParagraphAtCaret() const {
    const TCellBuffer& b = model_.Buffer();
    const int p = ParagraphMarkPosition(b);
    return p >= 0 ? static_cast<uint16_t>(Value(b.At(p))) : TQVOperation::kNoParagraphMark;
}

void TQVHistory::PutParagraphMark(uint16_t format) {
    // The anchor is a cell position: it moves with the cells when a mark comes or goes.
    TCellBuffer& b = model_.Buffer();
    const int anchor = model_.Anchor();
    const int p = ParagraphMarkPosition(b);
    if (format == TQVOperation::kNoParagraphMark) {
        if (p < 0) return;
        const int at = b.ToLogical(p);
        b.RemoveAt(p);
        if (anchor > at) model_.SetAnchor(anchor - 1);
    } else if (p >= 0) {
        b.Set(p, Make(kParagraph, format));
    } else {
        model_.SetParagraphCell(Make(kParagraph, format));
        const int at = b.ToLogical(ParagraphMarkPosition(b));
        if (anchor != 0 && anchor >= at) model_.SetAnchor(anchor + 1);
    }
}

void TQVHistory::StepPastLeadingParagraphMark() {
    // The caret has a place on either side of the mark at a paragraph's start, and caret
    // records do not tell them apart. What is typed or pasted there goes after the mark, so
    // the paragraph keeps it at its start and a redo inserts where the edit did.
    TCellBuffer& b = model_.Buffer();
    const int p = ParagraphMarkPosition(b);
    if (p < b.GapEnd()) return;
    const int anchor = model_.Anchor();
    b.MoveGap(p + 1);
    model_.SetAnchor(anchor);
}

namespace {
// The paragraph marks a message stream holds before its first and after its last content
// cell (all of them count as both when it holds no content cell).
std::pair<int, int> StreamEdgeMarks(const std::vector<uint8_t>& bytes) {
    TQVEditModel scratch;
    MemoryStream stream(bytes);
    qvt::LoadFromStream(scratch, stream, false);
    const std::vector<uint32_t> cells = scratch.Buffer().Cells();
    int leading = 0, trailing = 0;
    for (uint32_t cell : cells) {
        if (IsContent(cell)) break;
        if (Kind(cell) == kParagraph) ++leading;
    }
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        if (IsContent(*it)) break;
        if (Kind(*it) == kParagraph) ++trailing;
    }
    return {leading, trailing};
}
}  // namespace

void TQVHistory::FitSelectionToStreamMarks(const std::vector<uint8_t>& bytes) {
    if (!model_.HasSelection()) return;
    const auto [leading, trailing] = StreamEdgeMarks(bytes);
    FitSelectionMarks(leading, trailing);
}

void TQVHistory::SelectMarksBeforeCaret(int marks) {
    TCellBuffer& b = model_.Buffer();
    model_.SetAnchor(model_.Caret());
    int p = b.GapStart();
    for (int q = p - 1; marks > 0 && q > 0 && !IsContent(b.At(q)) && b.At(q) != kSentinel; --q)
        if (Kind(b.At(q)) == kParagraph) p = q, --marks;
    b.MoveGap(p);
}

namespace {
// The paragraph marks of the caret's run of non-content cells that stand before a logical
// position in it.
int RunMarksBefore(const TCellBuffer& b, int logical) {
    const int at = b.ToPhysical(logical);
    const int runStart = std::max(0, b.LastContentBefore(at));
    int marks = 0;
    for (int p = at; (p = b.LastOfKindBefore(p, kParagraph)) > runStart;) ++marks;
    return marks;
}

// The logical position right after the marks-th paragraph mark of the caret's run (its
// first cell for 0); 0 when the run holds fewer marks.
int AfterRunMarks(const TCellBuffer& b, int marks) {
    const int runStart = std::max(0, b.LastContentBefore(b.GapStart()));
    int l = runStart > 0 ? b.ToLogical(runStart) + 1 : 1;
    const int end = b.Length() + 1;
    for (int seen = 0; seen < marks; ++l) {
        if (l >= end) return 0;
        const uint32_t cell = b.At(b.ToPhysical(l));
        if (IsContent(cell)) return 0;
        if (Kind(cell) == kParagraph) ++seen;
    }
    return l;
}
}  // namespace

void TQVHistory::SelectRunMarks(int before, int count) {
    // A selection without content cells lies inside one run; caret records count content
    // cells only, so it is found again by the marks of the run before it and in it.
    model_.SetAnchor(0);
    if (count <= 0) return;
    const TCellBuffer& b = model_.Buffer();
    const int from = AfterRunMarks(b, before);
    const int to = AfterRunMarks(b, before + count);
    if (from == 0 || to == 0) return;
    model_.Buffer().MoveGap(b.ToPhysical(to));
    model_.SetAnchor(from);
}

void TQVHistory::MoveCaretAfterRunMarks(int marks) {
    // As far on as the run goes before its next mark, as the caret stands after a removal.
    const TCellBuffer& b = model_.Buffer();
    const int runStart = std::max(0, b.LastContentBefore(b.GapStart()));
    const int end = b.Length() + 1;
    int l = runStart > 0 ? b.ToLogical(runStart) + 1 : 1;
    for (int seen = 0; l < end; ++l) {
        const uint32_t cell = b.At(b.ToPhysical(l));
        if (IsContent(cell)) break;
        if (Kind(cell) == kParagraph && seen++ == marks) break;
    }
    if (RunMarksBefore(b, l) == marks) model_.Buffer().MoveGap(b.ToPhysical(l));
}

void TQVHistory::FitSelectionMarks(int leading, int trailing) {
    if (!model_.HasSelection()) return;
    // A selection set by content cells stops short of the marks outside its content, and
    // where no content follows a mark the caret has a place on either side of it. The runs
    // of cells before the selection's first and after its last content cell are widened or
    // cut, mark by mark, until they hold as many marks as asked.
    TCellBuffer& b = model_.Buffer();
    const int caret = model_.Caret();
    const int anchor = std::clamp(model_.Anchor(), 1, model_.EndPosition());
    int from = std::min(caret, anchor), to = std::max(caret, anchor);
    auto at = [&](int logical) { return b.At(b.ToPhysical(logical)); };
    auto isMark = [&](int logical) { return Kind(at(logical)) == kParagraph; };
    int first = from;
    while (first < to && !IsContent(at(first))) ++first;
    int last = to - 1;
    while (last >= from && !IsContent(at(last))) --last;
    if (first < to) {
        int marks = 0;
        for (int l = from; l < first; ++l) marks += isMark(l);
        for (int l = from - 1; marks < leading && l >= 1 && !IsContent(at(l)) && at(l) != kSentinel; --l)
            if (isMark(l)) from = l, ++marks;
        for (int l = from; marks > leading && l < first; ++l)
            if (isMark(l)) from = l + 1, --marks;
    } else {
        last = from - 1;  // no content: the whole selection is its trailing run
    }
    int marks = 0;
    for (int l = last + 1; l < to; ++l) marks += isMark(l);
    for (int l = to; marks < trailing && l < model_.EndPosition() && !IsContent(at(l)); ++l)
        if (isMark(l)) to = l + 1, ++marks;
    for (int l = to - 1; marks > trailing && l > last; --l)
        if (isMark(l)) to = l, --marks;
    const bool backwards = caret < anchor;
    b.MoveGap(b.ToPhysical(backwards ? from : to));
    model_.SetAnchor(backwards ? to : from);
}

void TQVHistory::RemoveSelection(uint8_t group, uint8_t extraFlags) {
    TQVOperation op;
    op.GroupId = group;
    op.KindId = TQVOperation::okRemove;
    op.Flags = extraFlags;
    if (model_.Caret() < model_.Anchor()) op.Flags |= TQVOperation::ofSelectionBackwards;
    op.StreamBytes = qvt::SaveToBytes(model_, true);
    op.Position = static_cast<uint32_t>(RunMarksBefore(model_.Buffer(), std::min(model_.Caret(), model_.Anchor())));
    DeleteSelectionKeepingLook();
    Add(std::move(op));
}

// ---- recording operations

void TQVHistory::Type(uint32_t cell, bool overwrite) {
    if (model_.HasSelection()) RemoveSelection(TQVOperation::ogTyping, 0);
    model_.SetAnchor(0);
    if (overwrite && TakesTypingAttributes(cell)) {
        const TAttributesAt next = model_.GetAttributesAt(model_.Buffer().GapEnd());
        if (IsCharacter(next.Cell)) {
            TQVOperation op;
            op.KindId = TQVOperation::okOverwrite;
            op.Cell = next.Cell;
            op.Text = std::u16string(1, static_cast<char16_t>(next.Cell));
            op.Font = static_cast<uint16_t>(next.Attributes.Font);
            op.Color = static_cast<uint16_t>(next.Attributes.Color);
            op.Outline = next.Attributes.Outline;
            op.OutlineColor = next.Attributes.OutlineColor;
            op.Position = static_cast<uint32_t>(RunMarksBefore(model_.Buffer(), model_.Caret()));
            SelectContentCells(1);
            DeleteSelectionKeepingLook();
            Add(std::move(op));
        }
    }
    TQVOperation op;
    op.KindId = TQVOperation::okInsert;
    op.Cell = cell;
    if (IsCharacter(cell)) op.Text = std::u16string(1, static_cast<char16_t>(cell));
    if (IsContent(cell)) {
        StepPastLeadingParagraphMark();
        op.Position = static_cast<uint32_t>(RunMarksBefore(model_.Buffer(), model_.Caret()));
    }
    InsertCellKeepingLook(cell);
    if (TakesTypingAttributes(cell)) {
        const int font = model_.Fonts.IndexOf(model_.SelectedFont);
        op.Font = static_cast<uint16_t>(font < 0 ? 0 : font);
        op.Color = TypingColorValue();
        op.Outline = model_.SelectedOutline;
        op.OutlineColor = model_.SelectedOutlineColor;
    }
    model_.SetAnchor(0);
    Add(std::move(op));
    model_.Modified = true;
}

void TQVHistory::Delete(bool backwards) {
    uint8_t flags = 0;
    if (!model_.HasSelection()) {
        const bool none = backwards ? ContentCellsBeforeCaret() == 0
                                    : model_.GetAttributesAt(model_.Buffer().GapEnd()).Cell == kSentinel;
        if (none) return;
        SelectContentCells(backwards ? -1 : 1);
        flags = TQVOperation::ofSingleCell | (backwards ? TQVOperation::ofBackwards : 0);
    }
    RemoveSelection(TQVOperation::ogDeletion, flags);
    model_.Modified = true;
}

namespace {
// The logical position after count content cells from the start, moved on as the caret is.
int AfterContentCells(const TQVEditModel& model, int count) {
    const TCellBuffer& b = model.Buffer();
    if (count <= 0) return b.ToLogical(BeforeNextContent(b, b.ToPhysical(1)));
    return b.ToLogical(BeforeNextContent(b, b.AfterContent(count)));
}

// Where cells inserted at the caret begin, told by what inserting leaves in place: the
// content cells before the caret and the paragraph marks in the run right before it
// (attribute cells round the caret may come and go).
struct InsertionPoint {
    int content = 0;
    int marks = 0;
};

InsertionPoint InsertionPointAtCaret(const TQVEditModel& model) {
    const TCellBuffer& b = model.Buffer();
    InsertionPoint at;
    at.content = b.ContentBefore(b.GapStart());
    const int runStart = std::max(0, b.LastContentBefore(b.GapStart()));
    for (int p = b.GapStart(); (p = b.LastOfKindBefore(p, kParagraph)) > runStart;) ++at.marks;
    return at;
}

// The logical start of the cells inserted at an insertion point: past the marks that stood
// before it, and on over a run without marks as the caret moves, so that marks the inserted
// cells begin with are theirs.
int InsertedRangeStart(const TQVEditModel& model, const InsertionPoint& at) {
    const TCellBuffer& b = model.Buffer();
    int p = at.content > 0 ? b.AfterContent(at.content) : b.ToPhysical(1);
    for (int marks = at.marks, q = p; marks > 0;) {
        if (q == b.GapStart()) q = b.GapEnd();
        const uint32_t cell = b.At(q);
        if (cell == kSentinel || IsContent(cell)) break;
        ++q;
        if (Kind(cell) == kParagraph) {
            p = q;
            --marks;
        }
    }
    for (int q = p;; ++q) {
        if (q == b.GapStart()) q = b.GapEnd();
        const uint32_t cell = b.At(q);
        if (cell == kSentinel || IsContent(cell)) return b.ToLogical(BeforeNextContent(b, p));
        if (Kind(cell) == kParagraph) return b.ToLogical(p);
    }
}
}  // namespace

void TQVHistory::Paste(const TQVClipboardData& clipboard) {
    if (!clipboard.RichText && !clipboard.Text) return;
    if (clipboard.RichText) {
        // A broken stream, or one the lists cannot take, is refused before anything changes.
        MemoryStream check(*clipboard.RichText);
        qvt::CheckInsert(model_, check);
    }
    if (model_.HasSelection()) RemoveSelection(TQVOperation::ogTyping, 0);
    model_.SetAnchor(0);
    StepPastLeadingParagraphMark();
    const InsertionPoint before = InsertionPointAtCaret(model_);
    if (clipboard.RichText) {
        InsertStream(*clipboard.RichText);
    } else {
        const FollowingLook look(model_, model_.Caret());
        qvt::InsertPlainText(model_, *clipboard.Text);
        look.Restore(model_);
    }
    model_.SetAnchor(InsertedRangeStart(model_, before));
    TQVOperation op;
    op.KindId = TQVOperation::okPaste;
    op.StreamBytes = qvt::SaveToBytes(model_, true);
    model_.SetAnchor(0);
    Add(std::move(op));
    model_.Modified = true;
}

int TQVHistory::FontReachFromCaret() const {
    const TCellBuffer& b = model_.Buffer();
    const int font = b.FirstOfKindFrom(b.GapEnd(), kFont);
    return b.ContentBefore(font < 0 ? b.Capacity() - 1 : font) - b.ContentBefore(b.GapEnd());
}

void TQVHistory::ApplyFontToReach(uint16_t font, uint32_t reach) {
    model_.SetAnchor(0);
    if (reach == 0) {
        // No content cell took the font: only the cell at the caret changes.
        model_.PutAttributeCell(Make(kFont, font));
        model_.Normalize();
        return;
    }
    const int before = ContentCellsBeforeCaret();
    SelectContentCells(static_cast<int>(reach));
    ApplyToSelection(Make(kFont, font));
    model_.SetAnchor(0);
    model_.MoveCaret(AfterContentCells(model_, before));
}

void TQVHistory::SetFont(const TQVFont& font) {
    TQVOperation op;
    op.GroupId = TQVOperation::ogAttribute;
    op.KindId = TQVOperation::okAttribute;
    op.Flags = TQVOperation::ofFont;
    int index = model_.Fonts.IndexOf(font);
    if (index < 0) index = static_cast<int>(model_.Fonts.Add(font));
    op.Font = static_cast<uint16_t>(index);
    if (model_.HasSelection()) {
        if (model_.Caret() < model_.Anchor()) op.Flags |= TQVOperation::ofSelectionBackwards;
        op.StreamBytes = qvt::SaveToBytes(model_, true);
        op.Position = static_cast<uint32_t>(RunMarksBefore(model_.Buffer(), std::min(model_.Caret(), model_.Anchor())));
    } else {
        // The font the caret's content cell had; a font cell in the run after the caret
        // counts, as it does for that cell.
        op.Position = model_.GetAttributesAt(model_.Buffer().GapEnd()).Attributes.Font;
    }
    ApplyToSelection(Make(kFont, op.Font));
    if (op.StreamBytes.empty()) op.Reach = static_cast<uint32_t>(FontReachFromCaret());
    Add(std::move(op));
    model_.Modified = true;
}

namespace {
TQVOperation SelectionAttributeRecord(TQVEditModel& model, uint8_t flag) {
    TQVOperation op;
    op.GroupId = TQVOperation::ogAttribute;
    op.KindId = TQVOperation::okAttribute;
    op.Flags = flag;
    if (model.Caret() < model.Anchor()) op.Flags |= TQVOperation::ofSelectionBackwards;
    op.StreamBytes = qvt::SaveToBytes(model, true);
    op.Position = static_cast<uint32_t>(RunMarksBefore(model.Buffer(), std::min(model.Caret(), model.Anchor())));
    return op;
}
}  // namespace

void TQVHistory::SetColor(int index, uint32_t fore, uint32_t back) {
    if (!model_.HasSelection()) return;
    TQVOperation op = SelectionAttributeRecord(model_, TQVOperation::ofColor);
    if (index == TQVEditModel::kCustomColorIndex) {
        TQVTextColor pair;
        pair.ForeColor = fore;
        pair.BackColor = back;
        int p = model_.TextColors.IndexOf(pair);
        if (p < 0) p = static_cast<int>(model_.TextColors.Add(pair));
        op.Color = static_cast<uint16_t>(kCustomColor | static_cast<uint32_t>(p));
    } else {
        op.Color = static_cast<uint16_t>(index & 0x7FFF);
    }
    ApplyToSelection(Make(kColor, op.Color));
    Add(std::move(op));
    model_.Modified = true;
}

void TQVHistory::SetOutline(uint8_t outline) {
    if (!model_.HasSelection()) return;
    TQVOperation op = SelectionAttributeRecord(model_, TQVOperation::ofOutline);
    op.Outline = outline;
    ApplyToSelection(Make(kOutline, outline));
    Add(std::move(op));
    model_.Modified = true;
}

void TQVHistory::SetOutlineColor(uint32_t value) {
    if (!model_.HasSelection()) return;
    TQVOperation op = SelectionAttributeRecord(model_, TQVOperation::ofOutlineColor);
    op.OutlineColor = value & 0xFFFFFF;
    ApplyToSelection(Make(kOutlineColorLow, value & 0xFFFF));
    ApplyToSelection(Make(kOutlineColorHigh, (value >> 16) & 0xFF));
    Add(std::move(op));
    model_.Modified = true;
}

void TQVHistory::SetParagraph(const TQVParaFormat& format) {
    TQVOperation op;
    op.GroupId = TQVOperation::ogParagraph;
    op.KindId = TQVOperation::okParagraph;
    op.ParagraphBefore = ParagraphAtCaret();
    int index = model_.ParaFormats.IndexOf(format);
    if (index < 0) index = static_cast<int>(model_.ParaFormats.Add(format));
    op.ParagraphAfter = static_cast<uint16_t>(index);
    PutParagraphMark(op.ParagraphAfter);
    Add(std::move(op));
    model_.Modified = true;
}

void TQVHistory::SetPageProperties(const TPageProperties& properties) {
    TQVOperation op;
    op.GroupId = TQVOperation::ogPage;
    op.KindId = TQVOperation::okPage;
    op.PropertiesBefore = model_.PageProperties;
    op.PropertiesAfter = properties;
    model_.PageProperties = properties;
    Add(std::move(op));
    model_.Modified = true;
}

void TQVHistory::RecordCaretMove(int oldCaret, int oldAnchor) {
    TQVOperation op;
    op.GroupId = TQVOperation::ogCaret;
    op.KindId = TQVOperation::okCaret;
    op.CaretOffset = model_.CountContentCells(model_.Caret(), oldCaret);
    op.NewSelection = model_.HasSelection() ? model_.CountContentCells(model_.Anchor(), model_.Caret()) : 0;
    op.OldSelection = oldAnchor != 0 ? model_.CountContentCells(oldAnchor, oldCaret) : 0;
    Add(std::move(op));
}

// ---- undo and redo

namespace {
// Keeps the typing attributes of the model through an undo or redo step.
class TypingAttributesGuard {
public:
    explicit TypingAttributesGuard(TQVEditModel& m)
        : m_(m),
          font_(m.SelectedFont),
          color_(m.SelectedColor),
          fore_(m.CustomForeColor()),
          back_(m.CustomBackColor()),
          outline_(m.SelectedOutline),
          outlineColor_(m.SelectedOutlineColor) {}
    ~TypingAttributesGuard() {
        m_.SelectedFont = font_;
        m_.SelectedColor = color_;
        m_.SetCustomColors(fore_, back_);
        m_.SelectedOutline = outline_;
        m_.SelectedOutlineColor = outlineColor_;
    }
    TypingAttributesGuard(const TypingAttributesGuard&) = delete;
    TypingAttributesGuard& operator=(const TypingAttributesGuard&) = delete;

private:
    TQVEditModel& m_;
    TQVFont font_;
    int color_;
    uint32_t fore_, back_;
    uint8_t outline_;
    uint32_t outlineColor_;
};

// A selection without content cells cannot be selected again by counting them.
bool HoldsContent(const std::vector<uint8_t>& bytes) {
    MemoryStream stream(bytes);
    return qvt::CountContentCells(stream) > 0;
}

int InsertedCount(const TQVOperation& op) {
    if (IsCharacter(op.Cell)) return static_cast<int>(op.Text.size());
    return IsContent(op.Cell) ? 1 : 0;
}
}  // namespace

void TQVHistory::Undo() {
    Flush();
    TypingAttributesGuard guard(model_);
    std::optional<TQVOperation> later;  // the record undone last
    while (CanUndo()) {
        TQVOperation op = ReadFileRecord(top_ - 1);
        if (later && !SameStep(op, *later)) break;
        --top_;
        UndoOperation(op);
        const bool pasteDone = later && later->KindId == TQVOperation::okPaste;  // op: the selection it replaced
        later = std::move(op);
        if (pasteDone) break;
    }
    if (later) model_.Modified = true;
}

void TQVHistory::Redo() {
    Flush();
    TypingAttributesGuard guard(model_);
    std::optional<TQVOperation> earlier;  // the record redone last
    while (CanRedo()) {
        TQVOperation op = ReadFileRecord(top_);
        if (earlier && !SameStep(*earlier, op)) break;
        // The selection a paste replaced starts the paste's step.
        if (earlier && op.GroupId == TQVOperation::ogTyping && op.KindId == TQVOperation::okRemove &&
            top_ + 1 < RecordCount() && ReadFileRecord(top_ + 1).KindId == TQVOperation::okPaste)
            break;
        ++top_;
        RedoOperation(op);
        earlier = std::move(op);
    }
    if (earlier) model_.Modified = true;
}

bool TQVHistory::SameStep(const TQVOperation& earlier, const TQVOperation& later) {
    if (earlier.GroupId != later.GroupId) return false;
    // Typing and paste share a group, but a paste is a step of its own: with the selection
    // it replaced (removed just before it), and with nothing typed before or after it.
    if (earlier.KindId == TQVOperation::okPaste) return false;
    if (later.KindId == TQVOperation::okPaste) return earlier.KindId == TQVOperation::okRemove;
    return true;
}

void TQVHistory::UndoOperation(const TQVOperation& op) {
    switch (op.KindId) {
        case TQVOperation::okInsert: {
            const int n = InsertedCount(op);
            if (n > 0) {
                // Typing never inserts a paragraph mark: one after the typed cells stays.
                SelectContentCells(-n);
                FitSelectionMarks(0, 0);
                DeleteSelectionKeepingLook();
            } else if (Kind(op.Cell) == kParagraph || IsAttribute(op.Cell)) {
                // A bare mark typed at the caret: it stands right before it.
                const int p = model_.Buffer().GapStart() - 1;
                if (p > 0 && model_.Buffer().At(p) == op.Cell) model_.Buffer().RemoveAt(p);
            }
            model_.SetAnchor(0);
            break;
        }
        case TQVOperation::okOverwrite:
            // The characters go back where they stood among the marks of the caret's run.
            ApplyTypingAttributes(op);
            MoveCaretAfterRunMarks(static_cast<int>(op.Position));
            InsertTypedKeepingLook(op.Text, false);
            MoveCaretByContentCells(-static_cast<int>(op.Text.size()));
            break;
        case TQVOperation::okAttribute:
        case TQVOperation::okRemove:
            if (op.KindId == TQVOperation::okAttribute && op.StreamBytes.empty()) {
                // The cells the font reached get the font they had before.
                ApplyFontToReach(static_cast<uint16_t>(op.Position), op.Reach);
                break;
            } else if (op.KindId == TQVOperation::okAttribute && !HoldsContent(op.StreamBytes)) {
                break;  // the change reached no content cell
            } else {
                FitSelectionToStreamMarks(op.StreamBytes);
                DeleteSelectionKeepingLook();
                MoveCaretAfterRunMarks(static_cast<int>(op.Position));
                const InsertionPoint before = InsertionPointAtCaret(model_);
                InsertStream(op.StreamBytes);
                model_.SetAnchor(InsertedRangeStart(model_, before));
                if (op.Flags & TQVOperation::ofSelectionBackwards) {
                    const int caret = model_.Caret();
                    model_.Buffer().MoveGap(model_.Buffer().ToPhysical(model_.Anchor()));
                    model_.SetAnchor(caret);
                }
                if (op.Flags & TQVOperation::ofSingleCell) {
                    model_.SetAnchor(0);
                    MoveCaretByContentCells((op.Flags & TQVOperation::ofBackwards) ? 1 : -1);
                }
            }
            break;
        case TQVOperation::okCaret:
            MoveCaretByContentCells(-op.CaretOffset);
            SetAnchorByContentCells(op.OldSelection);
            break;
        case TQVOperation::okParagraph:
            PutParagraphMark(op.ParagraphBefore);
            break;
        case TQVOperation::okPage: model_.PageProperties = op.PropertiesBefore; break;
        case TQVOperation::okPaste: {
            MemoryStream stream(op.StreamBytes);
            const int n = qvt::CountContentCells(stream);
            DeleteSelectionKeepingLook();
            if (n > 0) {
                SelectContentCells(-n);
                FitSelectionToStreamMarks(op.StreamBytes);
            } else {
                SelectMarksBeforeCaret(StreamEdgeMarks(op.StreamBytes).first);
            }
            DeleteSelectionKeepingLook();
            model_.SetAnchor(0);
            break;
        }
        default: break;
    }
}

void TQVHistory::RedoOperation(const TQVOperation& op) {
    switch (op.KindId) {
        case TQVOperation::okInsert:
            if (TakesTypingAttributes(op.Cell)) ApplyTypingAttributes(op);
            if (IsContent(op.Cell)) MoveCaretAfterRunMarks(static_cast<int>(op.Position));
            if (IsCharacter(op.Cell))
                InsertTypedKeepingLook(op.Text);
            else
                InsertCellKeepingLook(op.Cell);
            model_.SetAnchor(0);
            break;
        case TQVOperation::okOverwrite:
            SelectContentCells(static_cast<int>(op.Text.size()));
            DeleteSelectionKeepingLook();
            break;
        case TQVOperation::okAttribute:
            if (!op.StreamBytes.empty() && !HoldsContent(op.StreamBytes)) break;  // reached no content cell
            if (!op.StreamBytes.empty()) {
                if (op.Flags & TQVOperation::ofFont) ApplyToSelection(Make(kFont, op.Font));
                if (op.Flags & TQVOperation::ofColor) ApplyToSelection(Make(kColor, op.Color));
                if (op.Flags & TQVOperation::ofOutline) ApplyToSelection(Make(kOutline, op.Outline));
                if (op.Flags & TQVOperation::ofOutlineColor) {
                    ApplyToSelection(Make(kOutlineColorLow, op.OutlineColor & 0xFFFF));
                    ApplyToSelection(Make(kOutlineColorHigh, (op.OutlineColor >> 16) & 0xFF));
                }
            } else {
                if (op.Flags & TQVOperation::ofFont) ApplyFontToReach(op.Font, op.Reach);
                if (op.Flags & TQVOperation::ofOutline) ApplyToSelection(Make(kOutline, op.Outline));
            }
            break;
        case TQVOperation::okCaret:
            MoveCaretByContentCells(op.CaretOffset);
            SetAnchorByContentCells(op.NewSelection);
            break;
        case TQVOperation::okParagraph: PutParagraphMark(op.ParagraphAfter); break;
        case TQVOperation::okPage: model_.PageProperties = op.PropertiesAfter; break;
        case TQVOperation::okPaste:
            DeleteSelectionKeepingLook();
            StepPastLeadingParagraphMark();
            InsertStream(op.StreamBytes);
            model_.SetAnchor(0);
            break;
        case TQVOperation::okRemove:
            if (op.Flags & TQVOperation::ofSingleCell)
                SelectContentCells((op.Flags & TQVOperation::ofBackwards) ? -1 : 1);
            else if (!HoldsContent(op.StreamBytes))
                SelectRunMarks(static_cast<int>(op.Position), StreamEdgeMarks(op.StreamBytes).first);
            FitSelectionToStreamMarks(op.StreamBytes);
            DeleteSelectionKeepingLook();
            model_.SetAnchor(0);
            break;
        default: break;
    }
}
