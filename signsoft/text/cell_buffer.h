#pragma once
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
class TCellBuffer {
public:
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
    // Adds kGrowStep cells to the gap.
    void Grow();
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
    void Touch(int logical, int suffix);

    std::vector<uint32_t> cells_;
    Changes changes_;
    int gapStart_ = 1;
    int gapEnd_ = 0;
};
