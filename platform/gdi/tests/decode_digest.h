#pragma once
// What the picture reference tests share: a 64-bit FNV-1a digest of decoded results, and
// damaged copies of a picture file made by a fixed generator, so that the same copies are
// decoded on every machine and the digests can be stored.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace decode_digest {

class Digest {
public:
    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 0x100000001B3ull;
    }
    void Add(std::string_view text) {
        Add(text.data(), text.size());
        AddNumber(text.size());
    }
    void AddNumber(uint64_t n) { Add(&n, sizeof n); }
    // Size, depth, palette and every pixel byte of each row (the row padding left out).
    void Add(const platform::Bitmap& bitmap) {
        AddNumber(static_cast<uint64_t>(bitmap.Width()));
        AddNumber(static_cast<uint64_t>(bitmap.Height()));
        AddNumber(static_cast<uint64_t>(bitmap.BitsPerPixel()));
        const size_t rowBytes = (static_cast<size_t>(bitmap.Width()) * bitmap.BitsPerPixel() + 7) / 8;
        for (int y = 0; y < bitmap.Height(); ++y) Add(bitmap.Row(y), rowBytes);
    }
    uint64_t Value() const { return value_; }
    std::string Hex() const {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(value_));
        return buf;
    }

private:
    uint64_t value_ = 0xCBF29CE484222325ull;
};

// A small fixed generator (the same numbers under every compiler and library).
class Lcg {
public:
    explicit Lcg(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    size_t Below(size_t n) { return n == 0 ? 0 : Next() % n; }

private:
    uint64_t state_;
};

inline uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// Sets the CRC of every whole PNG chunk after the signature, so that damage inside a chunk
// reaches the decoder instead of stopping at the chunk check.
inline void FixPngCrcs(std::vector<uint8_t>& f) {
    size_t pos = 8;
    while (pos + 12 <= f.size()) {
        const uint32_t length = (uint32_t{f[pos]} << 24) | (uint32_t{f[pos + 1]} << 16) | (uint32_t{f[pos + 2]} << 8) | f[pos + 3];
        if (length > f.size() - pos - 12) break;
        const uint32_t crc = Crc32(&f[pos + 4], length + 4);
        for (int i = 0; i < 4; ++i) f[pos + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        pos += 12 + length;
    }
}

// Copy number `variant` of a file, damaged in one of several ways: a flipped bit, a changed
// byte, a cut, a run of changed or removed bytes past the first `keep` bytes (with the PNG
// chunk checks mended when png is set).
inline std::vector<uint8_t> Damaged(const std::vector<uint8_t>& original, uint64_t variant, size_t keep, bool png) {
    std::vector<uint8_t> f = original;
    if (f.size() <= keep + 1) return f;
    Lcg rng(variant * 7919 + f.size());
    const size_t span = f.size() - keep;
    switch (variant % 6) {
        case 0: f[keep + rng.Below(span)] ^= static_cast<uint8_t>(1u << rng.Below(8)); break;
        case 1: f[keep + rng.Below(span)] = static_cast<uint8_t>(rng.Next()); break;
        case 2: f.resize(keep + rng.Below(span)); break;
        case 3:
        case 4: {
            const size_t changes = variant % 6 == 3 ? 1 + rng.Below(3) : 4 + rng.Below(8);
            for (size_t i = 0; i < changes; ++i) f[keep + rng.Below(span)] = static_cast<uint8_t>(rng.Next());
            if (png) FixPngCrcs(f);
            break;
        }
        default: {
            const size_t at = keep + rng.Below(span);
            const size_t n = std::min<size_t>(1 + rng.Below(16), f.size() - at);
            f.erase(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + n));
            if (png) FixPngCrcs(f);
            break;
        }
    }
    return f;
}

// The stored digests: "name digest" per line.
inline std::map<std::string, std::string> ReadReference(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string name, digest;
    while (in >> name >> digest) out[name] = digest;
    return out;
}

// With LEDSUITE_WRITE_DECODE_REFERENCE set, the digests just computed are written to the
// reference file instead of being compared (run once on the decoders as they stand).
inline bool WriteReferenceRequested() { return std::getenv("LEDSUITE_WRITE_DECODE_REFERENCE") != nullptr; }

inline void WriteReference(const std::string& path, const std::map<std::string, std::string>& digests) {
    std::ofstream out(path);
    for (const auto& [name, digest] : digests) out << name << ' ' << digest << '\n';
}

}  // namespace decode_digest
