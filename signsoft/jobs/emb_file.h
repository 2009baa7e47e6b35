#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/stream.h"

// The sign's page file (".emb"), little-endian: magic, version, page width and height
// (u16 each), sign colour type, background flag (u32 each), then the page stream
// deflated (zlib level 9 without the two zlib header bytes, Adler-32 trailer kept).
inline constexpr std::array<uint8_t, 8> kEmbMagic = {0x8B, 'E', 'M', 'B', 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr uint32_t kEmbVersion = 0x01330000;
inline constexpr size_t kEmbHeaderSize = 24;

// The page file of one compiled page stream.
std::vector<uint8_t> MakeEmbFile(int width, int height, int colorType, bool hasBackground,
                                 platform::MemoryStream& pageStream);
