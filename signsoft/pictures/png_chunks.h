#pragma once
#include <cstdint>
#include <string_view>

#include "platform/core/stream.h"

// Pieces of the PNG writer: chunk records, chunk type codes and the zlib Adler-32.

// The first four characters of text as a 32-bit value in memory order (the first
// character in the low byte); missing characters count as 0.
uint32_t ChunkCode(std::string_view text);

// CRC-32 over the four type bytes (typeCode in memory order) and length bytes of data.
uint32_t PngChunkCrc(uint32_t typeCode, const void* data, uint32_t length);

// Length (big-endian), type, data and CRC (big-endian) of one chunk.
void WritePngChunk(platform::Stream& stream, uint32_t length, uint32_t typeCode, const void* data);

// Adds count bytes to a running Adler-32 (start value 1); a count of 0 or less adds none.
void UpdateAdler32(uint32_t& value, const void* data, int count);
