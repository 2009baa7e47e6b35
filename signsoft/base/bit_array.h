#pragma once
#include <cstdint>

// Bit arrays over byte buffers: bit n is bit (n mod 8) of byte (n div 8), bit 0 the least
// significant.

bool GetBit(int index, const uint8_t* bits);
void SetBit(int index, uint8_t* bits, bool value);
// Reverses the order of the first count bits (1 to 256) in place: bit i moves to bit
// count-1-i. The bits above count up to the end of its 32-bit word become 0, so bits
// must hold whole 32-bit words. Other counts change nothing.
void ReverseBits(int count, uint8_t* bits);
