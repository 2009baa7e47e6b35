#include "signsoft/text/cell_buffer.h"

#include <algorithm>

using qvcell::kSentinel;

TCellBuffer::TCellBuffer() : cells_(kGrowStep, 0) { Clear(); }

void TCellBuffer::Touch(int logical, int suffix) {
    if (!changes_.any) {
        changes_ = {true, logical, suffix};
        return;
    }
    changes_.ChangedFrom = std::min(changes_.ChangedFrom, logical);
    changes_.UnchangedSuffix = std::min(changes_.UnchangedSuffix, suffix);
}

TCellBuffer::Changes TCellBuffer::TakeChanges() {
    Changes c = changes_;
    changes_ = Changes{};
    return c;
}

void TCellBuffer::Set(int physical, uint32_t cell) {
    const int logical = ToLogical(physical);
    Touch(logical, Length() - logical);
    cells_[static_cast<size_t>(physical)] = cell;
}

void TCellBuffer::Clear() {
    std::fill(cells_.begin(), cells_.end(), 0);
    cells_.front() = kSentinel;
    cells_.back() = kSentinel;
    gapStart_ = 1;
    gapEnd_ = Capacity() - 1;
    changes_ = {true, 1, 0};
}

int TCellBuffer::ToLogical(int physical) const {
    if (physical < gapStart_) return physical;
    if (physical < gapEnd_) return gapStart_;
    return physical - (gapEnd_ - gapStart_);
}

int TCellBuffer::ToPhysical(int logical) const {
    return logical < gapStart_ ? logical : logical + (gapEnd_ - gapStart_);
}

uint32_t TCellBuffer::NextCell(int& pos) const {
    if (pos == gapStart_) pos = gapEnd_;
    if (pos < 0 || pos >= Capacity()) return kSentinel;
    const uint32_t cell = cells_[static_cast<size_t>(pos)];
    if (cell != kSentinel) ++pos;
    return cell;
}

uint32_t TCellBuffer::PrevCell(int& pos) const {
    if (pos == gapEnd_) pos = gapStart_;
    if (pos <= 0 || pos > Capacity()) return kSentinel;
    const uint32_t cell = cells_[static_cast<size_t>(pos - 1)];
    if (cell != kSentinel) --pos;
    return cell;
}

int TCellBuffer::MoveGap(int pos) {
    pos = std::clamp(pos, 1, Capacity() - 1);
    auto at = [this](int i) { return cells_.begin() + i; };
    if (pos < gapStart_) {
        const int n = gapStart_ - pos;
        std::copy_backward(at(pos), at(gapStart_), at(gapEnd_));
        gapStart_ = pos;
        gapEnd_ -= n;
        return n;
    }
    if (pos > gapEnd_) {
        const int n = pos - gapEnd_;
        std::copy(at(gapEnd_), at(pos), at(gapStart_));
        gapStart_ += n;
        gapEnd_ = pos;
        return n;
    }
    return 0;
}

void TCellBuffer::Grow() {
    const int oldCapacity = Capacity();
    cells_.resize(cells_.size() + kGrowStep, 0);
    std::copy_backward(cells_.begin() + gapEnd_, cells_.begin() + oldCapacity, cells_.end());
    gapEnd_ += kGrowStep;
}

void TCellBuffer::Store(const uint32_t* cells, int count) {
    Touch(gapStart_, Capacity() - 1 - gapEnd_);
    while (gapEnd_ - gapStart_ < count) Grow();
    std::copy(cells, cells + count, cells_.begin() + gapStart_);
    gapStart_ += count;
}

void TCellBuffer::RemoveAt(int physical) {
    if (physical <= 0 || physical >= Capacity() - 1) return;
    const int logical = ToLogical(physical);
    Touch(logical, Length() - logical);
    auto at = [this](int i) { return cells_.begin() + i; };
    if (physical < gapStart_) {
        std::copy(at(physical + 1), at(gapStart_), at(physical));
        --gapStart_;
    } else if (physical >= gapEnd_) {
        std::copy_backward(at(gapEnd_), at(physical), at(physical + 1));
        ++gapEnd_;
    }
}

void TCellBuffer::DropAfterGap(int end) {
    end = std::clamp(end, gapEnd_, Capacity() - 1);
    Touch(gapStart_, Capacity() - 1 - end);
    gapEnd_ = end;
}

std::vector<uint32_t> TCellBuffer::Cells() const {
    std::vector<uint32_t> out(cells_.begin() + 1, cells_.begin() + gapStart_);
    out.insert(out.end(), cells_.begin() + gapEnd_, cells_.end() - 1);
    return out;
}
