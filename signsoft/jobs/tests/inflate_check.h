#pragma once
// zlib's view of the page data the jobs send: raw deflate data followed by its Adler-32
// (big-endian), as an .emb file holds it behind its header.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace jobtest {

// Inflates data with zlib and checks the Adler-32 trailer against what came out.
inline std::vector<uint8_t> InflateRaw(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    EXPECT_GE(data.size(), 4u);
    if (data.size() < 4) return out;
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    out.resize(1 << 22);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size() - 4);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    const size_t t = data.size() - 4;
    const uint32_t trailer = uint32_t(data[t]) << 24 | data[t + 1] << 16 | data[t + 2] << 8 | data[t + 3];
    EXPECT_EQ(trailer, adler32(adler32(0, nullptr, 0), out.data(), static_cast<uInt>(out.size())));
    return out;
}

}  // namespace jobtest
