/*
 * Encodes bytes as base64 text, from a buffer or from all that remains of a stream, which is read
 * whole and then written to the destination in one write.
 */
#include "signsoft/base/base64.h"

#include <cstdint>

std::string EncodeBase64(const void* data, size_t size) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        // Each pass packs up to three bytes into a 24-bit group; a last group of one or two bytes
        // ends in two or one '='.
        const size_t n = size - i < 3 ? size - i : 3;
        uint32_t group = uint32_t(p[i]) << 16;
        if (n > 1) group |= uint32_t(p[i + 1]) << 8;
        if (n > 2) group |= p[i + 2];
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += n > 1 ? kAlphabet[group >> 6 & 63] : '=';
        out += n > 2 ? kAlphabet[group & 63] : '=';
    }
    return out;
}

void EncodeBase64(platform::Stream& source, platform::Stream& dest) {
    const std::vector<uint8_t> bytes = source.ReadBytes(source.Remaining());
    const std::string text = EncodeBase64(bytes.data(), bytes.size());
    dest.Write(text.data(), text.size());
}
