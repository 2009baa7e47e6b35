#pragma once
#include <cstddef>
#include <vector>

#include "platform/gdi/color.h"

namespace platform {

// The colour table of a bitmap of 1, 4 or 8 bits per pixel: entry i is the colour of
// pixel value i.
class Palette {
public:
    Palette() = default;
    explicit Palette(std::vector<COLORREF> entries) : entries_(std::move(entries)) {}

    // Black and white.
    static Palette Monochrome();
    // The sixteen colours of the standard 4-bit table.
    static Palette Standard16();
    // A 6 x 6 x 6 colour cube followed by 40 greys (256 entries).
    static Palette Standard256();
    // The default table of a bitmap of the given depth (empty for 24 and 32 bits).
    static Palette ForDepth(int bitsPerPixel);

    size_t Count() const { return entries_.size(); }
    bool IsEmpty() const { return entries_.empty(); }
    COLORREF operator[](size_t index) const { return entries_[index]; }
    void Set(size_t index, COLORREF color) { entries_[index] = color & 0xFFFFFF; }
    const std::vector<COLORREF>& Entries() const { return entries_; }

    // The entry nearest to color: an exact match first, else the smallest sum of squared
    // channel differences; ties go to the lower index. 0 for an empty palette.
    size_t NearestIndex(COLORREF color) const;

    bool operator==(const Palette&) const = default;

private:
    std::vector<COLORREF> entries_;
};

}  // namespace platform
