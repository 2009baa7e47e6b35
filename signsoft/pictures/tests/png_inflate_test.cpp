#include <gtest/gtest.h>

#include <string>

#include "signsoft/pictures/png_inflate.h"

namespace {

// Decodes one symbol from a string of '0' and '1' bits; -1 when they run out.
int DecodeBits(const THuffman& table, const std::string& bits) {
    size_t pos = 0;
    return table.Decode([&] { return pos < bits.size() ? bits[pos++] - '0' : -1; });
}

}  // namespace

TEST(THuffman, CanonicalCodesDecode) {
    // Lengths 2, 1, 3, 3 give the codes 10, 0, 110, 111.
    const uint8_t lengths[] = {2, 1, 3, 3};
    THuffman table;
    table.Build(lengths, 4);
    ASSERT_TRUE(table.Valid());
    EXPECT_EQ(DecodeBits(table, "0"), 1);
    EXPECT_EQ(DecodeBits(table, "10"), 0);
    EXPECT_EQ(DecodeBits(table, "110"), 2);
    EXPECT_EQ(DecodeBits(table, "111"), 3);
    EXPECT_EQ(DecodeBits(table, "11"), -1);
    // The look-up table agrees: stream order puts the first code bit lowest.
    EXPECT_EQ(table.Fast(0b011), (2 << 4) | 3);
    EXPECT_EQ(table.Fast(0b01), (0 << 4) | 2);
}

TEST(THuffman, IncompleteEmptyAndOverfullSets) {
    const uint8_t one[] = {0, 1};
    THuffman incomplete;
    incomplete.Build(one, 2);
    ASSERT_TRUE(incomplete.Valid());
    EXPECT_EQ(DecodeBits(incomplete, "0"), 1);
    EXPECT_THROW(DecodeBits(incomplete, "1"), platform::Exception);

    const uint8_t none[] = {0, 0, 0};
    THuffman empty;
    empty.Build(none, 3);
    EXPECT_FALSE(empty.Valid());
    EXPECT_EQ(DecodeBits(empty, "0000"), -1);

    const uint8_t overfull[] = {1, 1, 1};
    THuffman tooMany;
    tooMany.Build(overfull, 3);
    EXPECT_FALSE(tooMany.Valid());
    EXPECT_EQ(DecodeBits(tooMany, "0"), -1);
}
