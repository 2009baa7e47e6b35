// The tool's one-pass conversion between its parameter record and the 4,096-byte image,
// checked against the card control's own packer where the two must agree.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cardcontrol/params/param_codec.h"
#include "configtool/core/tool_param_codec.h"

using namespace configtool;
using cardparams::ConfigMemoryImage;
using cardparams::ProtocolVersion;

namespace {

// Each byte comes from a Mersenne Twister seeded with seed, so a seed always yields the same image
// and a failing seed can be rerun.
ConfigMemoryImage RandomConfigImage(unsigned seed) {
    std::mt19937 random(seed);
    ConfigMemoryImage image;
    for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
    return image;
}

// A uniform fill lets a test see which bytes or bits the pack overwrote.
ConfigMemoryImage Filled(uint8_t value) {
    ConfigMemoryImage image;
    image.fill(value);
    return image;
}

// A pack scenario. The image starts filled with fill, and a default record is changed by setRecord
// and packed over the image. check then inspects the image.
struct Case {
    std::string name;
    uint8_t fill;                                       // the image before the pack
    std::function<void(ConfigRecord&)> setRecord;       // the record packed (from zero)
    std::function<void(const ConfigMemoryImage&)> check;  // the image after the pack
};

TEST(PackSystemConfigureParam, EdgeCases) {
    const std::vector<Case> cases = {
        {"bits of no field keep their value", 0xFF, [](ConfigRecord&) {},
         [](const ConfigMemoryImage& image) {
             // An empty record is packed over 0xFF, so any stray write would show as a cleared bit
             // in a byte or bit group that belongs to no field.
             EXPECT_EQ(image[127], 0xFF);
             for (int i = 248; i <= 252; ++i) EXPECT_EQ(image[i], 0xFF) << i;
             // Everything from 3369 to the image's end lies past the check byte at 3368. ASSERT
             // stops at the first failure instead of reporting hundreds.
             for (int i = 3369; i < 4096; ++i) ASSERT_EQ(image[i], 0xFF) << i;
             EXPECT_EQ(image[39] & 0x3C, 0x3C);  // 39.5-2
             EXPECT_EQ(image[126] & 0x10, 0x10);  // 126.4
             EXPECT_EQ(image[1030] & 0x0F, 0x0F);
             EXPECT_EQ(image[3073] & 0x0F, 0x0F);
             EXPECT_EQ(image[3079] & 0xF0, 0xF0);
             for (int i : {1031, 1100, 1247, 1248, 2047, 3071, 3074, 3078, 3088, 3111}) EXPECT_EQ(image[i], 0xFF) << i;
             // Fields are written: a zero value, a negated bit, a value stored minus one.
             EXPECT_EQ(image[11], 0x00);        // BrightnessRed 0
             EXPECT_EQ(image[28], 0xFF);        // the reverse bits of value 0
             EXPECT_EQ(image[0], 0xFF);         // SignWidth 0 stored as 0 - 1
             EXPECT_EQ(image[3112], 0x00);      // ScanningBoardOrderCumstom
             // Bytes 111 and 255 get their top two bits set by every pack and their other bits
             // cleared by the record's zero fields, giving 0xC0.
             EXPECT_EQ(image[111], 0xC0);
             EXPECT_EQ(image[255], 0xC0);
         }},
        {"check byte of an order table of ones", 0x00,
         [](ConfigRecord& record) {
             // All 256 entries of the order table, at 3112 through 3367, are set to one. They sum
             // to 256, which wraps to 0 in the one-byte check.
             for (uint8_t& order : record.pro.ScanningBoardOrderCumstom) order = 1;
         },
         [](const ConfigMemoryImage& image) {
             EXPECT_EQ(image[3112], 1);
             EXPECT_EQ(image[3367], 1);
             EXPECT_EQ(image[3368], 0);  // 256 modulo 256
         }},
        {"no protocol test on the newer fields", 0x00,
         [](ConfigRecord& record) {
             // The record's version is 4.2.0, yet the pack still writes each of these fields at
             // its byte without looking at the version.
             record.param.OutputWidth_LanA = 0xA;
             record.param.OutputWidth_LanD = 0x3;
             record.param.ProtocolVersionNumber[0] = 4;
             record.param.ProtocolVersionNumber[1] = 2;  // 4.2.0, which carries none of them
             record.param.ChecksumForParameterLoading = 0x5A;
             record.pro.CompensateRed = 0x1234;
             record.pro.GrayDepth = 0x9;
             record.pro.SignalInputDirection_LanB = 0x7;
             record.pro.LanPortTotalNumber = 0xF;
             record.pro.ScanningBoardColumn_LanPort[3] = 0x42;
         },
         [](const ConfigMemoryImage& image) {
             // OutputWidth_LanA is the high nibble of 115, so 0xA gives 0xA0. OutputWidth_LanD is
             // the low nibble of 116, so 0x3 gives 0x03.
             EXPECT_EQ(image[115], 0xA0);
             EXPECT_EQ(image[116], 0x03);
             EXPECT_EQ(image[234], 4);
             EXPECT_EQ(image[235], 2);
             EXPECT_EQ(image[63], 0x5A);
             // CompensateRed is stored high byte first: 0x1234 gives 0x12 then 0x34.
             EXPECT_EQ(image[1024], 0x12);
             EXPECT_EQ(image[1025], 0x34);
             EXPECT_EQ(image[1030], 0x90);
             EXPECT_EQ(image[3072], 0x70);
             EXPECT_EQ(image[3079], 0x0F);
             EXPECT_EQ(image[3087], 0x42);
             // The check byte is expected to equal the sum of the three nonzero bytes at 3072,
             // 3079 and 3087: 0x70 + 0x0F + 0x42 = 0xC1.
             EXPECT_EQ(image[3368], 0x70 + 0x0F + 0x42);
         }},
    };
    // Each case starts from a fresh record and a freshly filled image, so no case sees another's
    // changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigRecord record;
        c.setRecord(record);
        ConfigMemoryImage image = Filled(c.fill);
        PackSystemConfigureParam(&record, image.data());
        c.check(image);
    }
}

// Unpack reads every field even when the image's version, 4.2.0 at bytes 234-236, predates the
// field.
TEST(UnpackSystemConfigureParam, TakesEveryFieldWhateverTheProtocol) {
    ConfigMemoryImage image = Filled(0);
    image[234] = 4;
    image[235] = 2;
    image[236] = 0;  // 4.2.0
    image[115] = 0x5C;
    image[116] = 0x1E;
    image[63] = 0x77;
    image[1026] = 0xAB;
    image[1027] = 0xCD;
    // The high nibble 0xD of 3073 is SignalInputDirection_LanD.
    image[3073] = 0xD0;
    image[3080] = 9;
    image[3367] = 200;
    // The low bits of 0xC5 give ScanType 5. Its top two bits, 3, are not copied into
    // Data111_b6tob7, which stays 2.
    image[111] = 0xC5;
    ConfigRecord record;
    record.param.Data63 = 0x11;
    record.param.Data111_b6tob7 = 2;
    UnpackSystemConfigureParam(image.data(), &record);
    EXPECT_EQ(record.param.OutputWidth_LanA, 0x5);
    EXPECT_EQ(record.param.OutputWidth_LanB, 0xC);
    EXPECT_EQ(record.param.OutputWidth_LanC, 0x1);
    EXPECT_EQ(record.param.OutputWidth_LanD, 0xE);
    EXPECT_EQ(record.param.ChecksumForParameterLoading, 0x77);
    EXPECT_EQ(record.param.ScanType, 5);
    EXPECT_EQ(record.param.ProtocolVersionNumber[1], 2);
    EXPECT_EQ(record.pro.CompensateGreen, 0xABCD);
    EXPECT_EQ(record.pro.SignalInputDirection_LanD, 0xD);
    EXPECT_EQ(record.pro.ScanningBoardRow_LanPort[0], 9);
    EXPECT_EQ(record.pro.ScanningBoardOrderCumstom[255], 200);
    // Fields the tool does not carry keep their values.
    EXPECT_EQ(record.param.Data63, 0x11);
    EXPECT_EQ(record.param.Data111_b6tob7, 2);
}

// On random images, unpack then pack must give back every byte except three. Bytes 111 and 255 get
// their top bits forced, and the check byte is recomputed.
TEST(UnpackSystemConfigureParam, FollowedByPackChangesOnlyTheFixedBitsAndTheCheckByte) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        const ConfigMemoryImage before = RandomConfigImage(seed);
        ConfigRecord record;
        UnpackSystemConfigureParam(before.data(), &record);
        ConfigMemoryImage after = before;
        PackSystemConfigureParam(&record, after.data());
        for (int i = 0; i < 4096; ++i) {
            uint8_t expected = before[i];
            if (i == 111 || i == 255) expected |= 0xC0;
            // The expected check can be computed from before because every other byte comes back
            // unchanged.
            if (i == kPositionTableCheckByte) expected = PositionTableCheck(before.data());
            ASSERT_EQ(after[i], expected) << "byte " << i;
        }
    }
}

// At 4.2.2 the card control packs the same base block, apart from the bits whose fields
// the tool leaves alone and the ones it always sets.
TEST(PackSystemConfigureParam, BaseBlockMatchesTheCardControlsAt422) {
    // Bits of one byte that the two packers may set differently, masked out of the comparison.
    struct Mask {
        int byte;
        uint8_t bits;
    };
    // These are 39.5-2 and 126.4, which the tool leaves alone, the top bits of 111 and 255, which
    // it always sets, and 63, the loading checksum. Bytes 248-249 are ones the tool does not
    // write; they kept 0xFF in the first edge case.
    const Mask differing[] = {{39, 0x3C}, {63, 0xFF}, {111, 0xC0}, {126, 0x10}, {248, 0xFF}, {249, 0xFF}, {255, 0xC0}};
    for (unsigned seed = 11; seed <= 14; ++seed) {
        SCOPED_TRACE(seed);
        ConfigMemoryImage source = RandomConfigImage(seed);
        // Forcing 4.2.2 into the source makes the card control's unpack and pack work at the same
        // protocol as the comparison.
        source[234] = 4;
        source[235] = 2;
        source[236] = 2;
        ConfigRecord record;
        UnpackSystemConfigureParam(source.data(), &record);
        // The card control's unpack fills the record fields the tool's unpack leaves alone, so
        // both packers start from the same whole record.
        cardparams::UnpackRawParamBlock(&record.param, source.data(), ProtocolVersion{4, 2, 2});
        // Data63 is made the checksum's complement, so the two can never be equal and the final
        // checks can tell them apart in byte 63.
        record.param.Data63 = static_cast<uint8_t>(~record.param.ChecksumForParameterLoading);

        ConfigMemoryImage tool = Filled(0);
        PackSystemConfigureParam(&record, tool.data());
        cardparams::RawParamBlock control{};
        cardparams::PackRawParamBlock(control.data(), &record.param, ProtocolVersion{4, 2, 2});
        for (int i = 0; i < cardparams::kRawParamBlockSize; ++i) {
            // All bits are compared except those listed for this byte.
            uint8_t mask = 0xFF;
            for (const Mask& m : differing)
                if (m.byte == i) mask = static_cast<uint8_t>(~m.bits);
            ASSERT_EQ(tool[i] & mask, control[i] & mask) << "byte " << i;
        }
        EXPECT_EQ(tool[63], record.param.ChecksumForParameterLoading);
        EXPECT_NE(control[63], tool[63]);
    }
}

// Each null pointer makes pack or unpack do nothing: the image keeps its 0x33 fill and the record
// its zero SignWidth.
TEST(PackSystemConfigureParam, NullPointersDoNothing) {
    ConfigRecord record;
    ConfigMemoryImage image = Filled(0x33);
    PackSystemConfigureParam(nullptr, image.data());
    PackSystemConfigureParam(&record, nullptr);
    UnpackSystemConfigureParam(nullptr, &record);
    UnpackSystemConfigureParam(image.data(), nullptr);
    EXPECT_EQ(image, Filled(0x33));
    EXPECT_EQ(record.param.SignWidth, 0);
}

}  // namespace
