#pragma once
#include <cstdint>

namespace platform {

// A colour as 0x00BBGGRR: red in the low byte, green in the next, blue in the third.
using COLORREF = uint32_t;

// What GetPixel answers for a point outside the bitmap or the clip rectangle.
constexpr COLORREF kClrInvalid = 0xFFFFFFFF;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GetGValue(COLORREF c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return static_cast<uint8_t>(c >> 16); }

}  // namespace platform
