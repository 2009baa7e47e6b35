/*
 * Checks TCRC16 and TCRC32 against fixed check values, zlib's crc32 and bitwise reference loops
 * written in the tests. Random buffers, every start offset from 0 to 7, lengths up to 220 and
 * two-piece splits must all agree, so chained Update calls have to give the same register as one
 * call over the whole buffer.
 */
#include "signsoft/base/crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

// The digits 1 to 9 are the usual check input for these CRCs, and a fresh object reads 0 before
// anything is fed.
TEST(Crc, CheckValuesFreshObjectsAndPieces) {
    const char digits[] = "123456789";
    EXPECT_EQ(TCRC16().Value(), 0);
    EXPECT_EQ(TCRC32().Value(), 0u);
    EXPECT_EQ(TCRC16().Update(digits, 9).Value(), 0x906E);
    EXPECT_EQ(TCRC32().Update(digits, 9).Value(), 0xCBF43926u);

    TCRC16 c16;
    TCRC32 c32;
    // Feeding 4 bytes and then 5 must equal feeding all 9, so the register carries over between
    // Update calls, which return the object for chaining.
    c16.Update(digits, 4).Update(digits + 4, 5);
    c32.Update(digits, 4).Update(digits + 4, 5);
    EXPECT_EQ(c16.Value(), 0x906E);
    EXPECT_EQ(c16.Value(), 0x906E);  // reading does not change the register
    EXPECT_EQ(c32.Value(), 0xCBF43926u);

    c32.Update(digits, 0).Update(digits, -5);  // nothing fed
    EXPECT_EQ(c32.Value(), 0xCBF43926u);
    c32.Reset();
    EXPECT_EQ(c32.Value(), 0u);
}

TEST(Crc, Crc32AgreesWithZlib) {
    std::mt19937 rng(42);
    for (int size : {1, 2, 7, 64, 1000, 4097}) {
        std::vector<uint8_t> buf(size);
        for (auto& b : buf) b = static_cast<uint8_t>(rng());
        // zlib's crc32 started from 0 gives the CRC-32 of the buffer alone.
        uLong expected = crc32(0L, buf.data(), static_cast<uInt>(buf.size()));
        EXPECT_EQ(TCRC32().Update(buf.data(), size).Value(), expected) << "size " << size;
    }
}

// The plain bitwise definition, written here apart from the class.
static uint16_t BitwiseX25(const std::vector<uint8_t>& data) {
    // Starts at all ones and shifts each byte in low bit first; when the bit leaving the register
    // differs from the data bit, 0x8408 is XORed in, and the result is inverted at the end.
    uint16_t reg = 0xFFFF;
    for (uint8_t byte : data)
        for (int bit = 0; bit < 8; ++bit, byte >>= 1) reg = ((reg ^ byte) & 1) ? (reg >> 1) ^ 0x8408 : reg >> 1;
    return reg ^ 0xFFFF;
}

TEST(Crc, Crc16AgreesWithTheBitwiseDefinition) {
    std::mt19937 rng(7);
    for (int size : {1, 3, 100, 4096}) {
        std::vector<uint8_t> buf(size);
        for (auto& b : buf) b = static_cast<uint8_t>(rng());
        EXPECT_EQ(TCRC16().Update(buf.data(), size).Value(), BitwiseX25(buf)) << "size " << size;
    }
}

// Bytes are taken eight at a time, and long buffers in interleaved blocks of forty: every
// length, start address and split into two pieces gives what the bitwise definition gives.
TEST(Crc, EveryLengthOffsetAndSplitAgreesWithTheBitwiseForm) {
    std::mt19937 rng(11);
    std::vector<uint8_t> data(230);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    auto bitwise32 = [](const uint8_t* p, int n) {
        uint32_t reg = 0xFFFFFFFFu;
        for (int i = 0; i < n; ++i)
            for (int bit = 0, byte = p[i]; bit < 8; ++bit, byte >>= 1)
                reg = ((reg ^ static_cast<uint32_t>(byte)) & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
        return reg ^ 0xFFFFFFFFu;
    };
    // Offsets 0 to 7 cover every alignment, and offset 7 plus length 220 still fits in the 230
    // bytes. For length 100 the splits are 0+100, 33+67 and 100+0.
    for (int offset = 0; offset < 8; ++offset)
        for (int length = 0; length <= 220; ++length)
            for (int split : {0, length / 3, length}) {
                const uint8_t* p = data.data() + offset;
                const std::vector<uint8_t> bytes(p, p + length);
                EXPECT_EQ(TCRC32().Update(p, split).Update(p + split, length - split).Value(), bitwise32(p, length))
                    << offset << " " << length << " " << split;
                EXPECT_EQ(TCRC16().Update(p, split).Update(p + split, length - split).Value(), BitwiseX25(bytes))
                    << offset << " " << length << " " << split;
            }
}
