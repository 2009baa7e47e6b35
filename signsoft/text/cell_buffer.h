#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "signsoft/text/text_cell.h"

// The cells of a text message in a gap buffer. cells[0] and cells[capacity - 1] hold the
// sentinel; the text is cells[1 .. gap start - 1] followed by cells[gap end .. capacity - 2].
// The gap start is the caret.
//
// A physical position is an array index outside the gap. A logical position is the index a
// cell would have if the gap were empty (1 = the first cell); it stays valid while the gap
// moves.
//
// Edits happen at the gap, so the buffer keeps where the content cells, the attribute cells
// of each kind, the paragraph marks and the breaks stand, in two stacks per kind that meet
// at the gap and change only by the cells that cross it. Finding the attribute in force or a content
// cell by its number then costs the distance from the gap (or from an end), not the length
// of the message.
class TCellBuffer {
public:
    // The capacity is a multiple of this; growing at least doubles it.
    static constexpr int kGrowStep = 1024;

    TCellBuffer();

    int Capacity() const { return static_cast<int>(cells_.size()); }
    int GapStart() const { return gapStart_; }
    int GapEnd() const { return gapEnd_; }
    // The number of cells of the text (the sentinels not counted).
    int Length() const { return Capacity() - 2 - (gapEnd_ - gapStart_); }
    uint32_t At(int physical) const { return cells_[static_cast<size_t>(physical)]; }
    void Set(int physical, uint32_t cell);

    // A position inside the gap counts as the gap start.
    int ToLogical(int physical) const;
    int ToPhysical(int logical) const;

    // Returns the cell at pos and steps past it, jumping the gap first; stays on the sentinel.
    uint32_t NextCell(int& pos) const;
    // Returns the cell before pos and steps back over it, jumping the gap first; stays on
    // the sentinel.
    uint32_t PrevCell(int& pos) const;

    // Moves the gap start to pos (physical); returns the number of cells moved.
    int MoveGap(int pos);
    // Makes the gap hold at least count cells: the capacity at least doubles each time.
    void Grow(int count = 1);
    // Stores cells at the gap start, growing the buffer as needed; the caret moves past them.
    void Store(uint32_t cell) { Store(&cell, 1); }
    void Store(const uint32_t* cells, int count);
    // Removes the cell at a physical position outside the gap (not a sentinel).
    void RemoveAt(int physical);
    // Drops the cells from the gap end up to physical position end by widening the gap.
    void DropAfterGap(int end);
    // Empties the text; the capacity is kept.
    void Clear();

    // The text's cells in order (for dumps and tests).
    std::vector<uint32_t> Cells() const;

    // ---- what the buffer keeps about its cells
    // The number of content cells of the text.
    int ContentCount() const { return static_cast<int>(before_[kContentSlot].size() + after_[kContentSlot].size()); }
    // The number of content cells before a physical position.
    int ContentBefore(int physical) const;
    // The physical position right after the count-th content cell (count >= 1); the end
    // sentinel when the text holds fewer. The same as stepping count content cells from the
    // start.
    int AfterContent(int count) const;
    // The last content cell before a physical position; -1 when there is none.
    int LastContentBefore(int physical) const { return LastInSlotBefore(physical, kContentSlot); }
    // The first content cell at or after a physical position (the gap start counts as the
    // gap end); the end sentinel when there is none.
    int FirstContentFrom(int physical) const;
    // The physical position of the last cell of an attribute kind (font, colour, outline,
    // outline colour low or high) or of the last paragraph mark before a physical position;
    // -1 when there is none.
    int LastOfKindBefore(int physical, uint32_t kind) const;
    // The first such cell at or after a physical position; -1 when there is none.
    int FirstOfKindFrom(int physical, uint32_t kind) const;
    // The physical position of the last line or page break before a physical position; 0
    // (the start sentinel) when there is none.
    int LastBreakBefore(int physical) const;

    // What changed since the last TakeChanges: every cell before ChangedFrom (logical) and
    // the last UnchangedSuffix cells of the text are as they were; the cells between may
    // differ in number and content.
    struct Changes {
        bool any = false;
        int ChangedFrom = 0;
        int UnchangedSuffix = 0;
    };
    Changes TakeChanges();

private:
    // Stacks: the five attribute kinds, paragraph marks, line and page breaks, content cells.
    static constexpr int kKinds = 8;
    static constexpr int kParagraphSlot = 5;
    static constexpr int kBreakSlot = 6;
    static constexpr int kContentSlot = 7;
    // The stack of an attribute kind or of paragraph marks, or -1.
    static int KindSlot(uint32_t kind);
    // The stacks a cell belongs to (at most two); returns their number.
    static int Slots(uint32_t cell, int (&slots)[2]);
    int LastInSlotBefore(int physical, int slot) const;
    int FirstInSlotFrom(int physical, int slot) const;

    void Touch(int logical, int suffix);
    // Books a cell that enters or leaves the text at a physical position.
    void Book(uint32_t cell, int physical, bool enters);

    std::vector<uint32_t> cells_;
    Changes changes_;
    int gapStart_ = 1;
    int gapEnd_ = 0;
    // Per stack: positions before the gap, ascending; and positions after the gap as their
    // distance from the end of the array (which growing does not change), ascending, so
    // that the cells nearest the gap are at the back of both.
    std::array<std::vector<int>, kKinds> before_;
    std::array<std::vector<int>, kKinds> after_;
};
