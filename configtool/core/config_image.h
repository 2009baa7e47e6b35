#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace configtool {

// The card's 4,096-byte parameter memory as the tool holds it.
constexpr size_t kConfigImageSize = 4096;
using ConfigMemoryImage = std::array<uint8_t, kConfigImageSize>;
// The base parameter block: the shortest image a .bin file may hold.
constexpr size_t kBaseBlockSize = 1024;
// The image bytes that every base send puts back as they were read (1152-1247).
constexpr size_t kPreservedImageStart = 1152;
constexpr size_t kPreservedImageSize = 96;
// Where the image holds the card's protocol version (major, minor, build, 0).
constexpr size_t kProtocolVersionStart = 234;

// Whether the path names a .bin image by its extension, in any letter case.
bool HasBinExtension(const std::string& path);

// Reads a .bin file to import: a regular file of exactly 1,024 bytes (the base block; the
// image is zero after it) or 4,096 bytes (the whole image). Returns why it is refused,
// naming the file and its size or why it cannot be read; empty when it was read. The image
// is zero when the file is refused.
std::string ReadImportedBinFile(const std::string& path, ConfigMemoryImage& image);

// Writes the image as a 4,096-byte .bin file through a temporary file beside it and a
// rename, so that a failure leaves an existing file whole. Returns why the file could not be
// written (naming it), empty when it was.
std::string WriteConfigBinFile(const std::string& path, const ConfigMemoryImage& image);

}  // namespace configtool
