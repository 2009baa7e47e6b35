// The ranges a parameter file's values must keep: the field widths of the card's image,
// narrowed where the pages offer fewer choices.

#include <gtest/gtest.h>

#include "configtool/core/param_ranges.h"

using namespace configtool;

namespace {

TEST(ParamFieldRange, IsTheFieldsWidthNarrowedToThePagesChoices) {
    struct Case {
        const char* field;
        int index;
        long long low, high;
    };
    const Case cases[] = {
        {"SignWidth", 0, 1, 4096},           // 12 bits, value - 1
        {"SamplingWidth", 0, 1, 65536},      // 16 bits, value - 1
        {"SamplingPosX", 0, 0, 65535},       // 16 bits
        {"BrightnessRed", 0, 0, 255},        // a byte
        {"Alternate", 0, 0, 3},              // two bits
        {"_16PixelReverse", 0, 0, 1},        // a negated bit
        {"ScanningRange", 0, 1, 4096},       // (value - 1) / 16 in a byte
        {"TransmittingCardAddr", 0, 1, 16},  // four bits, value - 1
        {"ModuleWidth", 0, 1, 256},          // a byte, value - 1
        {"CabinetPosX", 255, 0, 4095},       // 12 bits, every element
        {"MaxBrightnessValue", 0, 0, 65535},
        {"OutputWidth_LanD", 0, 0, 15},      // a nibble of a shared byte
        {"Data63", 0, 0, 255},
        {"ScanningMode", 0, 0, 6},           // three bits; 1/32 scanning is 6
        {"ConstantCurrentStyle", 0, 0, 6},   // six bits; seven driver chips
        {"MappingBlue", 0, 0, 2},            // two bits; three colours
        {"AdustBrightSetDataSource", 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const auto range = ParamFieldRange(c.field, c.index);
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->low, c.low);
        EXPECT_EQ(range->high, c.high);
    }
    EXPECT_FALSE(ParamFieldRange("NoSuchField", 0).has_value());
    EXPECT_FALSE(ParamFieldRange("CabinetPosX", 256).has_value());
}

TEST(CardImageProblems, ABlankCardsImageWithItsMarkerHasNone) {
    ConfigMemoryImage image{};
    EXPECT_EQ(CardImageProblems(image),
              (std::vector<std::string>{"It is not a card parameter image: bytes 128-129 do not hold \"RT\"."}));
    image[128] = 'R';
    image[129] = 'T';
    EXPECT_TRUE(CardImageProblems(image).empty());
    image[26] = 0x30;  // ScanningMode bits 1-0 ...
    image[44] = 0x80;  // ... and bit 2: 7
    EXPECT_EQ(CardImageProblems(image), (std::vector<std::string>{"ScanningMode=7 is not within 0..6"}));
}

TEST(ProblemLines, ShowsTheFirstEightAndCountsTheRest) {
    std::vector<std::string> problems;
    for (int i = 1; i <= 10; ++i) problems.push_back("p" + std::to_string(i));
    EXPECT_EQ(ProblemLines(problems), "p1\np2\np3\np4\np5\np6\np7\np8\n(and 2 more)");
    EXPECT_EQ(ProblemLines({"one"}), "one");
}

}  // namespace
