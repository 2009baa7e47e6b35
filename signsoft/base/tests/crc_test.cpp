#include "signsoft/base/crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

TEST(Crc, CheckValuesFreshObjectsAndPieces) {
    const char digits[] = "123456789";
    EXPECT_EQ(TCRC16().Value(), 0);
    EXPECT_EQ(TCRC32().Value(), 0u);
    EXPECT_EQ(TCRC16().Update(digits, 9).Value(), 0x906E);
    EXPECT_EQ(TCRC32().Update(digits, 9).Value(), 0xCBF43926u);

    TCRC16 c16;
    TCRC32 c32;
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
        uLong expected = crc32(0L, buf.data(), static_cast<uInt>(buf.size()));
        EXPECT_EQ(TCRC32().Update(buf.data(), size).Value(), expected) << "size " << size;
    }
}

// The plain bitwise definition, written here apart from the class.
static uint16_t BitwiseX25(const std::vector<uint8_t>& data) {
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
