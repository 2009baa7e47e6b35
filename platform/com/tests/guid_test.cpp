/*
 * Checks Guid: compile-time literals, parsing of braced text in either letter case, upper-case
 * formatting, the null value, rejection of malformed text, and comparison and hashing by value.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include <unordered_set>

using platform::com::Guid;

namespace {

constexpr Guid kSample = Guid::Literal("{00020400-0000-0000-C000-000000000046}");
// Compiling at all proves Literal is constexpr. data1 holds the first group and data4 the eight
// bytes of the last two groups.
static_assert(kSample.data1 == 0x00020400 && kSample.data4[0] == 0xC0 && kSample.data4[7] == 0x46);

}  // namespace

TEST(GuidTest, ParsesEitherCaseAndFormatsUpperCase) {
    std::optional<Guid> g = Guid::Parse("{6f0c2d31-8a54-4e2b-9b7d-1c3e5a7f90ab}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->data1, 0x6F0C2D31u);
    EXPECT_EQ(g->data2, 0x8A54);
    EXPECT_EQ(g->data3, 0x4E2B);
    EXPECT_EQ(g->data4[0], 0x9B);
    EXPECT_EQ(g->data4[1], 0x7D);
    EXPECT_EQ(g->data4[7], 0xAB);
    EXPECT_EQ(g->ToString(), "{6F0C2D31-8A54-4E2B-9B7D-1C3E5A7F90AB}");
    // Formatting then parsing returns the same value.
    EXPECT_EQ(Guid::Parse(g->ToString()), g);
    EXPECT_EQ(Guid().ToString(), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_TRUE(Guid().IsNull());
    EXPECT_FALSE(g->IsNull());
}

TEST(GuidTest, RefusesMalformedText) {
    const char* bad[] = {
        "",
        "6F0C2D31-8A54-4E2B-9B7D-1C3E5A7F90AB",      // no braces
        "{6F0C2D31-8A54-4E2B-9B7D-1C3E5A7F90AB",     // no closing brace
        "{6F0C2D31-8A54-4E2B-9B7D-1C3E5A7F90AB}x",   // trailing text
        "{6F0C2D31-8A54-4E2B-9B7D-1C3E5A7F90A}",     // one digit short
        "{6F0C2D318A54-4E2B-9B7D-1C3E5A7F90AB0}",    // dash moved
        "{6F0C2D31-8A54-4E2B-9B7D-1C3E5A7F90AG}",    // not hex
        "{6F0C2D31-8A54-4E2B-9B7D 1C3E5A7F90AB}",    // blank for a dash
        "{+F0C2D31-8A54-4E2B-9B7D-1C3E5A7F90AB}",    // sign
    };
    // Each malformed text must yield an empty optional.
    for (const char* text : bad) EXPECT_FALSE(Guid::Parse(text)) << text;
}

TEST(GuidTest, ComparesAndHashesByValue) {
    Guid a = Guid::Literal("{6F0C2D31-8A54-4E2B-9B7D-1C3E5A7F9021}");
    Guid b = Guid::Literal("{6F0C2D31-8A54-4E2B-9B7D-1C3E5A7F9022}");
    Guid c = Guid::Literal("{6F0C2D32-8A54-4E2B-9B7D-1C3E5A7F9021}");
    EXPECT_NE(a, b);
    EXPECT_LT(a, b);
    // b's last byte is larger but c's data1 is larger, so data1 is compared before data4.
    EXPECT_LT(b, c);
    EXPECT_EQ(a, *Guid::Parse("{6f0c2d31-8a54-4e2b-9b7d-1c3e5a7f9021}"));
    // The repeated a collapses, leaving three elements; this needs a std::hash<Guid>
    // specialisation.
    std::unordered_set<Guid> set{a, b, c, a};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.count(*Guid::Parse(b.ToString())));
}
