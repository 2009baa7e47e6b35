#include "signsoft/pictures/png_chunks.h"

#include <algorithm>

#include "signsoft/base/crc.h"

uint32_t ChunkCode(std::string_view text) {
    uint32_t code = 0;
    for (size_t i = 0; i < 4 && i < text.size(); ++i) code |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    return code;
}

namespace {

void TypeBytes(uint32_t typeCode, uint8_t (&bytes)[4]) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(typeCode >> (8 * i));
}

}  // namespace

uint32_t PngChunkCrc(uint32_t typeCode, const void* data, uint32_t length) {
    uint8_t type[4];
    TypeBytes(typeCode, type);
    TCRC32 crc;
    crc.Update(type, 4);
    // Fed in pieces so that lengths past the int range are covered too.
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint32_t done = 0; done < length;) {
        const uint32_t piece = std::min<uint32_t>(length - done, 1u << 30);
        crc.Update(p + done, static_cast<int>(piece));
        done += piece;
    }
    return crc.Value();
}

void WritePngChunk(platform::Stream& stream, uint32_t length, uint32_t typeCode, const void* data) {
    uint8_t type[4];
    TypeBytes(typeCode, type);
    stream.WriteU32BE(length);
    stream.Write(type, 4);
    if (length > 0) stream.Write(data, length);
    stream.WriteU32BE(PngChunkCrc(typeCode, data, length));
}

void UpdateAdler32(uint32_t& value, const void* data, int count) {
    // The modulo is taken once per 5552 bytes, the most that cannot overflow; sixteen bytes
    // at a time, where the second sum gains 16 times the first plus each byte weighted by how
    // many of the sixteen it is from the end.
    constexpr uint32_t kBase = 65521;
    uint32_t a = value & 0xFFFF, b = value >> 16;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = count > 0 ? static_cast<size_t>(count) : 0;
    while (left > 0) {
        size_t n = std::min<size_t>(left, 5552);
        left -= n;
        for (; n >= 16; n -= 16, p += 16) {
            uint32_t sum = 0, weighted = 0;
            for (uint32_t k = 0; k < 16; ++k) {
                sum += p[k];
                weighted += (16 - k) * p[k];
            }
            b += 16 * a + weighted;
            a += sum;
        }
        for (; n > 0; --n) {
            a += *p++;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    value = (b << 16) | a;
}
