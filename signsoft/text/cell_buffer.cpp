/*
 * Implements the gap buffer with eight sorted position stacks that are kept in step with every
 * edit. Set, Store, RemoveAt and DropAfterGap call Touch to widen the pending change range, then
 * update the stacks for each cell that enters, leaves or shifts. MoveGap copies cells across the
 * gap and moves their entries between the before and after stacks, and Grow moves the tail after
 * the gap to the new end. Queries binary-search the stacks, where positions before the gap are
 * indices and positions after it are distances from the array's end.
 */
#include "signsoft/text/cell_buffer.h"

#include <algorithm>

using namespace qvcell;

// The vector starts as kGrowStep zeroed cells; Clear then places both sentinels and makes every
// cell between them gap.
TCellBuffer::TCellBuffer() : cells_(kGrowStep, 0) { Clear(); }

// Content cells, breaks and unknown kinds give -1, so LastOfKindBefore and FirstOfKindFrom return
// -1 for them.
int TCellBuffer::KindSlot(uint32_t kind) {
    switch (Kind(kind)) {
        case kFont: return 0;
        case kColor: return 1;
        case kOutline: return 2;
        case kOutlineColorLow: return 3;
        case kOutlineColorHigh: return 4;
        case kParagraph: return kParagraphSlot;
        default: return -1;
    }
}

// A line or page break is a content cell that also joins the break stack; any other cell joins at
// most the stack of its kind.
int TCellBuffer::Slots(uint32_t cell, int (&slots)[2]) {
    int n = 0;
    if (IsContent(cell)) {
        slots[n++] = kContentSlot;
        if (cell == kLineBreak || cell == kPageBreak) slots[n++] = kBreakSlot;
        return n;
    }
    const int slot = KindSlot(cell);
    if (slot >= 0) slots[n++] = slot;
    return n;
}

// Merges an edit into the pending range by taking the earliest start and the shortest untouched
// tail. For example, edits (logical 10, suffix 5) and (logical 4, suffix 8) give ChangedFrom 4 and
// UnchangedSuffix 5.
void TCellBuffer::Touch(int logical, int suffix) {
    if (!changes_.any) {
        changes_ = {true, logical, suffix};
        return;
    }
    changes_.ChangedFrom = std::min(changes_.ChangedFrom, logical);
    changes_.UnchangedSuffix = std::min(changes_.UnchangedSuffix, suffix);
}

// Hands over the pending range and resets it to "nothing changed".
TCellBuffer::Changes TCellBuffer::TakeChanges() {
    Changes c = changes_;
    changes_ = Changes{};
    return c;
}

// The key is the index itself before the gap, and the distance from the end after it (physical
// 1020 in a capacity of 1024 has key 4). Inserting at the lower bound keeps each stack sorted, and
// a leaving cell is erased only if its key is present.
void TCellBuffer::Book(uint32_t cell, int physical, bool enters) {
    const bool before = physical < gapStart_;
    const int key = before ? physical : Capacity() - physical;
    int slots[2];
    for (int i = 0, n = Slots(cell, slots); i < n; ++i) {
        std::vector<int>& stack = before ? before_[static_cast<size_t>(slots[i])] : after_[static_cast<size_t>(slots[i])];
        const auto it = std::lower_bound(stack.begin(), stack.end(), key);
        if (enters)
            stack.insert(it, key);
        else if (it != stack.end() && *it == key)
            stack.erase(it);
    }
}

// The suffix is the Length - logical cells after this one. The old cell is unbooked before the new
// one is written and booked, so a cell that changes kind moves to a different stack.
void TCellBuffer::Set(int physical, uint32_t cell) {
    const int logical = ToLogical(physical);
    Touch(logical, Length() - logical);
    Book(cells_[static_cast<size_t>(physical)], physical, false);
    cells_[static_cast<size_t>(physical)] = cell;
    Book(cell, physical, true);
}

// Keeps the capacity and records a change from logical 1 with no unchanged suffix, so the next
// TakeChanges reports the whole text.
void TCellBuffer::Clear() {
    std::fill(cells_.begin(), cells_.end(), 0);
    cells_.front() = kSentinel;
    cells_.back() = kSentinel;
    gapStart_ = 1;
    gapEnd_ = Capacity() - 1;
    for (auto& stack : before_) stack.clear();
    for (auto& stack : after_) stack.clear();
    changes_ = {true, 1, 0};
}

// With gapStart 5 and gapEnd 9, physical 3 stays 3, physical 6 (inside the gap) gives 5, and
// physical 10 gives 6.
int TCellBuffer::ToLogical(int physical) const {
    if (physical < gapStart_) return physical;
    if (physical < gapEnd_) return gapStart_;
    return physical - (gapEnd_ - gapStart_);
}

int TCellBuffer::ToPhysical(int logical) const {
    return logical < gapStart_ ? logical : logical + (gapEnd_ - gapStart_);
}

// Landing on the gap start jumps to the gap end, so a walk never reads gap cells. On a sentinel
// pos stays put, so repeated calls keep returning the sentinel.
uint32_t TCellBuffer::NextCell(int& pos) const {
    if (pos == gapStart_) pos = gapEnd_;
    if (pos < 0 || pos >= Capacity()) return kSentinel;
    const uint32_t cell = cells_[static_cast<size_t>(pos)];
    if (cell != kSentinel) ++pos;
    return cell;
}

// The mirror of NextCell: it reads pos - 1, and pos 0 or a sentinel stops the walk.
uint32_t TCellBuffer::PrevCell(int& pos) const {
    if (pos == gapEnd_) pos = gapStart_;
    if (pos <= 0 || pos > Capacity()) return kSentinel;
    const uint32_t cell = cells_[static_cast<size_t>(pos - 1)];
    if (cell != kSentinel) --pos;
    return cell;
}

// pos is clamped to 1..Capacity() - 1 so that the gap never covers a sentinel. Each crossing
// cell's stack entries move before its cell is copied.
int TCellBuffer::MoveGap(int pos) {
    pos = std::clamp(pos, 1, Capacity() - 1);
    auto at = [this](int i) { return cells_.begin() + i; };
    const int gap = gapEnd_ - gapStart_;
    int slots[2];
    if (pos < gapStart_) {
        // The cells nearest the gap cross first, so that each stack keeps them at its back.
        for (int q = gapStart_ - 1; q >= pos; --q)
            for (int i = 0, n = Slots(cells_[static_cast<size_t>(q)], slots); i < n; ++i) {
                // A cell at q before the gap lands at q + gap, so it becomes an after-gap entry
                // with key Capacity() - (q + gap).
                before_[static_cast<size_t>(slots[i])].pop_back();
                after_[static_cast<size_t>(slots[i])].push_back(Capacity() - (q + gap));
            }
        // For example, with gapStart 10, gapEnd 20 and pos 7, cells 7..9 move to 17..19, the gap
        // becomes 7..17, and 3 is returned.
        const int n = gapStart_ - pos;
        // copy_backward is used because the destination lies to the right and can overlap the
        // source.
        std::copy_backward(at(pos), at(gapStart_), at(gapEnd_));
        gapStart_ = pos;
        gapEnd_ -= n;
        return n;
    }
    if (pos > gapEnd_) {
        // Walking out from the gap end pops the back of each after-stack, which holds the cell
        // nearest the gap; that cell lands at q - gap.
        for (int q = gapEnd_; q < pos; ++q)
            for (int i = 0, n = Slots(cells_[static_cast<size_t>(q)], slots); i < n; ++i) {
                after_[static_cast<size_t>(slots[i])].pop_back();
                before_[static_cast<size_t>(slots[i])].push_back(q - gap);
            }
        const int n = pos - gapEnd_;
        // A forward copy is used because the destination lies to the left of the source.
        std::copy(at(gapEnd_), at(pos), at(gapStart_));
        gapStart_ += n;
        gapEnd_ = pos;
        return n;
    }
    // A pos from the gap start to the gap end moves nothing.
    return 0;
}

// Doubles the capacity until the gap alone can take count cells. For example, a capacity of 1024
// with a gap of 10 and count 2000 grows to 4096, because 2048 would leave only 1034 free.
void TCellBuffer::Grow(int count) {
    const int oldCapacity = Capacity();
    int capacity = oldCapacity;
    do capacity *= 2;
    while (gapEnd_ - gapStart_ + (capacity - oldCapacity) < count);
    cells_.resize(static_cast<size_t>(capacity), 0);
    // Positions after the gap are kept as distances from the end, which stay as they were.
    std::copy_backward(cells_.begin() + gapEnd_, cells_.begin() + oldCapacity, cells_.end());
    // The gap takes all of the added cells.
    gapEnd_ += capacity - oldCapacity;
}

void TCellBuffer::Store(const uint32_t* cells, int count) {
    // Touch runs before the gap changes: the edit starts at the caret, and every cell from the gap
    // end to the end sentinel stays unchanged.
    Touch(gapStart_, Capacity() - 1 - gapEnd_);
    // Growing comes first so that the copy below has room.
    if (gapEnd_ - gapStart_ < count) Grow(count);
    std::copy(cells, cells + count, cells_.begin() + gapStart_);
    int slots[2];
    for (int i = 0; i < count; ++i)
        for (int k = 0, n = Slots(cells[i], slots); k < n; ++k) before_[static_cast<size_t>(slots[k])].push_back(gapStart_ + i);
    gapStart_ += count;
}

void TCellBuffer::RemoveAt(int physical) {
    // Sentinels, positions out of range and positions in the gap are ignored and don't touch the
    // change range.
    if (physical <= 0 || physical >= Capacity() - 1) return;
    if (physical >= gapStart_ && physical < gapEnd_) return;
    const int logical = ToLogical(physical);
    Touch(logical, Length() - logical);
    auto at = [this](int i) { return cells_.begin() + i; };
    const bool before = physical < gapStart_;
    // The cells between the removed one and the gap close up: their keys move by one.
    const int key = before ? physical : Capacity() - physical;
    // Every stack is scanned, not only the cell's own. The key is erased where present, and each
    // greater key is then one too large: before the gap those cells move left, and after it they
    // move right, which shrinks their distance from the end.
    for (size_t slot = 0; slot < kKinds; ++slot) {
        std::vector<int>& stack = before ? before_[slot] : after_[slot];
        auto it = std::lower_bound(stack.begin(), stack.end(), key);
        if (it != stack.end() && *it == key) it = stack.erase(it);
        for (; it != stack.end(); ++it) --*it;
    }
    if (before) {
        std::copy(at(physical + 1), at(gapStart_), at(physical));
        --gapStart_;
    } else {
        // The cells from the gap end up to the removed one move one step right, and the gap end
        // follows them.
        std::copy_backward(at(gapEnd_), at(physical), at(physical + 1));
        ++gapEnd_;
    }
}

// The clamp means an end inside the gap drops nothing, and an end past the text stops at the end
// sentinel.
void TCellBuffer::DropAfterGap(int end) {
    end = std::clamp(end, gapEnd_, Capacity() - 1);
    Touch(gapStart_, Capacity() - 1 - end);
    int slots[2];
    for (int q = gapEnd_; q < end; ++q)
        for (int i = 0, n = Slots(cells_[static_cast<size_t>(q)], slots); i < n; ++i) after_[static_cast<size_t>(slots[i])].pop_back();
    gapEnd_ = end;
}

// The two sentinels and the gap are left out.
std::vector<uint32_t> TCellBuffer::Cells() const {
    std::vector<uint32_t> out(cells_.begin() + 1, cells_.begin() + gapStart_);
    out.insert(out.end(), cells_.begin() + gapEnd_, cells_.end() - 1);
    return out;
}

// Before the gap the result is the count of content keys below physical, and inside the gap it is
// the whole before-gap count. After the gap it also adds the after-keys larger than the position's
// own: with capacity 100 and physical 80, that is the keys above 20.
int TCellBuffer::ContentBefore(int physical) const {
    const std::vector<int>& before = before_[kContentSlot];
    if (physical < gapStart_)
        return static_cast<int>(std::lower_bound(before.begin(), before.end(), physical) - before.begin());
    const std::vector<int>& after = after_[kContentSlot];
    if (physical < gapEnd_) return static_cast<int>(before.size());
    // Content cells after the gap and before the position are further from the end.
    return static_cast<int>(before.size() + static_cast<size_t>(after.end() - std::upper_bound(after.begin(), after.end(), Capacity() - physical)));
}

// count must be at least 1. The result comes from before_ when that cell lies before the gap;
// otherwise it counts from the back of after_, so with 3 content cells before the gap, count 5
// reads after[size - 2].
int TCellBuffer::AfterContent(int count) const {
    const std::vector<int>& before = before_[kContentSlot];
    const std::vector<int>& after = after_[kContentSlot];
    if (count > ContentCount()) return Capacity() - 1;
    if (count <= static_cast<int>(before.size())) return before[static_cast<size_t>(count - 1)] + 1;
    return Capacity() - after[after.size() - static_cast<size_t>(count - static_cast<int>(before.size()))] + 1;
}

// When there is no content cell from there on, the result is the end sentinel.
int TCellBuffer::FirstContentFrom(int physical) const {
    const int p = FirstInSlotFrom(physical, kContentSlot);
    return p < 0 ? Capacity() - 1 : p;
}

int TCellBuffer::LastOfKindBefore(int physical, uint32_t kind) const {
    const int slot = KindSlot(kind);
    return slot < 0 ? -1 : LastInSlotBefore(physical, slot);
}

int TCellBuffer::FirstOfKindFrom(int physical, uint32_t kind) const {
    const int slot = KindSlot(kind);
    return slot < 0 ? -1 : FirstInSlotFrom(physical, slot);
}

// No break at all gives 0, the start sentinel.
int TCellBuffer::LastBreakBefore(int physical) const { return std::max(0, LastInSlotBefore(physical, kBreakSlot)); }

int TCellBuffer::LastInSlotBefore(int physical, int slot) const {
    const std::vector<int>& before = before_[static_cast<size_t>(slot)];
    if (physical >= gapEnd_) {
        // After the gap the nearest cell before the position has the smallest distance from
        // the end that is still greater than the position's own.
        const std::vector<int>& after = after_[static_cast<size_t>(slot)];
        const auto it = std::upper_bound(after.begin(), after.end(), Capacity() - physical);
        if (it != after.end()) return Capacity() - *it;
        // When no such cell lies after the gap, the nearest one before the gap is used.
        return before.empty() ? -1 : before.back();
    }
    // Inside the gap, the position counts as the gap start, so every before-gap cell is a
    // candidate.
    const auto it = std::lower_bound(before.begin(), before.end(), std::min(physical, gapStart_));
    return it == before.begin() ? -1 : *(it - 1);
}

int TCellBuffer::FirstInSlotFrom(int physical, int slot) const {
    const std::vector<int>& after = after_[static_cast<size_t>(slot)];
    if (physical < gapStart_) {
        const std::vector<int>& before = before_[static_cast<size_t>(slot)];
        // The first before-key at or above the position; failing that, the after-gap cell nearest
        // the gap, which is the back of after_.
        const auto it = std::lower_bound(before.begin(), before.end(), physical);
        if (it != before.end()) return *it;
        return after.empty() ? -1 : Capacity() - after.back();
    }
    // At or after the position means at most its distance from the end: the largest such.
    physical = std::max(physical, gapEnd_);
    // For example, with capacity 100 and physical 70, keys up to 30 qualify, and the largest of
    // them, say 28, gives position 72.
    const auto it = std::upper_bound(after.begin(), after.end(), Capacity() - physical);
    return it == after.begin() ? -1 : Capacity() - *(it - 1);
}
