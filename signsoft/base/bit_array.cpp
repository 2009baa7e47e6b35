/*
 * Reads, sets and reverses single bits of a byte buffer, low bit first within each byte.
 */
#include "signsoft/base/bit_array.h"

#include <cstring>

bool GetBit(int index, const uint8_t* bits) { return (bits[index / 8] >> (index % 8)) & 1; }

void SetBit(int index, uint8_t* bits, bool value) {
    const uint8_t mask = static_cast<uint8_t>(1u << (index % 8));
    if (value)
        bits[index / 8] |= mask;
    else
        bits[index / 8] &= static_cast<uint8_t>(~mask);
}

void ReverseBits(int count, uint8_t* bits) {
    if (count < 1 || count > 256) return;
    const int words = (count + 31) / 32;
    // Reversal goes through a zeroed 32-byte scratch buffer; count 10, for example, copies back 4
    // bytes, so bits 10 to 31 end up 0.
    uint8_t reversed[32] = {};
    for (int i = 0; i < count; ++i)
        if (GetBit(i, bits)) SetBit(count - 1 - i, reversed, true);
    std::memcpy(bits, reversed, static_cast<size_t>(words) * 4);
}
