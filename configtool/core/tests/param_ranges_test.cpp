// The ranges a parameter file's values must keep: the field widths of the card's image,
// narrowed where the pages offer fewer choices.

#include <gtest/gtest.h>

#include "cardcontrol/params/param_codec.h"
#include "cardcontrol/params/param_ini_file.h"
#include "configtool/core/param_ranges.h"
#include "platform/core/profile_ini.h"
#include "platform/core/tests/temp_dir.h"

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

// A parameter INI file initialises a card only when it gives every key the card control
// reads: a missing key, a value that is no number, a text longer than its field or a number
// outside its field would give the card the reader's default or a cut value.
TEST(IniFileProblems, NameEveryKeyThatWouldNotGiveTheCardTheFilesOwnValue) {
    TempDir dir;
    const std::string path = dir / "card.ini";
    cardparams::ParamProtocol protocol;
    protocol.Learn({4, 2, 2});
    // A whole file, as the card control writes it from a blank card's block.
    const auto writeWhole = [&] {
        std::filesystem::remove(path);
        const std::array<uint8_t, 1024> blank{};
        cardparams::SystemConfigureParam record{};
        cardparams::UnpackRawParamBlock(&record, blank.data(), protocol.version);
        ASSERT_EQ(cardparams::TransferStandardToINI(&record, path.c_str(), protocol), cardparams::kStatusDone);
    };
    writeWhole();
    EXPECT_EQ(IniFileProblems(path, protocol.version), std::vector<std::string>{});
    std::vector<cardparams::IniFieldValue> values;
    ASSERT_EQ(cardparams::ReadINIFieldValues(path.c_str(), protocol, &values), cardparams::kStatusDone);
    const size_t keys = values.size();

    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> set;  // key, value
        std::vector<std::string> removed;
        std::vector<std::string> problems;
    };
    const std::string hundred = "RT" + std::string(98, 'Y');
    const Case cases[] = {
        {"one key missing", {}, {"CabinetPosY_200"}, {"The file lacks 1 key: CabinetPosY_200"}},
        {"two missing, a word", {{"SignHeight", "tall"}}, {"OrderNumber", "OutputWidth_LanD"},
         {"The file lacks 2 keys: OrderNumber, OutputWidth_LanD", "SignHeight=\"tall\" is not a number"}},
        {"an empty value", {{"Locked", ""}}, {}, {"Locked=\"\" is not a number"}},
        {"texts longer than their fields", {{"OrderNumber", hundred}, {"ProtocolVersionNumber", "4201"}}, {},
         {"OrderNumber is 100 characters long; its field holds 15",
          "ProtocolVersionNumber is 4 characters long; its field holds 3"}},
        {"a version that is no three digits", {{"ProtocolVersionNumber", "42"}}, {},
         {"ProtocolVersionNumber=\"42\" is not three digits"}},
        {"a version with a letter", {{"ProtocolVersionNumber", "4a2"}}, {},
         {"ProtocolVersionNumber=\"4a2\" is not three digits"}},
        {"texts at their limits", {{"OrderNumber", "RT3456789012345"}, {"ProtocolVersionNumber", "422"}}, {}, {}},
        {"a number outside its field", {{"ModuleWidth", "0"}, {"ScanningBoardTotalRow", "0"}}, {},
         {"ModuleWidth=0 is not within 1..256"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeWhole();
        platform::IniFile ini(path);
        for (const auto& [key, value] : c.set) ASSERT_TRUE(ini.WriteString("SystemConfigParam", key, value));
        for (const std::string& key : c.removed) ASSERT_TRUE(ini.DeleteKey("SystemConfigParam", key));
        EXPECT_EQ(IniFileProblems(path, protocol.version), c.problems);
    }
    // The file of a few lines: the first keys it lacks by name, then how many more.
    WriteText(path, "[VerifyHead]\nverify=CORVALINDER\n[VersionNumber]\nversion=19\n[SystemConfigParam]\nSignWidth=96\n"
                    "SignHeight=32\nSamplingW");
    EXPECT_EQ(IniFileProblems(path, protocol.version),
              std::vector<std::string>{"The file lacks " + std::to_string(keys - 2) +
                                       " keys: SamplingWidth, SamplingHeight, SamplingPosX, SamplingPosY, "
                                       "BrightnessRed, BrightnessGreen, BrightnessBlue, Alternate and " +
                                       std::to_string(keys - 10) + " more"});
    // No parameter file: its reader refuses it by itself.
    WriteText(path, "[SystemConfigParam]\nSignWidth=96\n");
    EXPECT_TRUE(IniFileProblems(path, protocol.version).empty());
}

TEST(ProblemLines, ShowsTheFirstEightAndCountsTheRest) {
    std::vector<std::string> problems;
    for (int i = 1; i <= 10; ++i) problems.push_back("p" + std::to_string(i));
    EXPECT_EQ(ProblemLines(problems), "p1\np2\np3\np4\np5\np6\np7\np8\n(and 2 more)");
    EXPECT_EQ(ProblemLines({"one"}), "one");
}

}  // namespace
