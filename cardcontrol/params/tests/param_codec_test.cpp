/*
 * These tests check the codec that packs the card's parameter record into its raw byte block, and
 * the pro record into the pro image, then reads them back. They compare its output with field
 * positions parsed here from a table in the card's bit notation. Each table row, plus array
 * elements built from position formulas, becomes an ExpectedField. Accessor pairs each one with
 * the codec's FieldLayout getter and setter. PutBits writes the field's encoded bits into a copy
 * of a baseline image, and the whole image is compared, so a stray bit anywhere fails the test.
 * The protocol versions k420, k421 and k422 decide which shared bytes are written or read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardcontrol/params/param_codec.h"
#include "cardcontrol/params/param_layout.h"
#include "record_fields.h"

using namespace cardparams;

namespace {

// Where the card keeps each field, written in the card's own bit notation
// ("byte.high-low", "a-b (16 bits, big-endian)", value bits named where they are split).
// Parsed here on its own, so that a slip in the codec's tables does not hide itself.
const char* const kBaseFieldTable = R"(
    SignWidth | 0.7-0, 1.7-4 (12 bits) | value - 1
    SignHeight | 1.3-0, 2.7-0 (12 bits) | value - 1
    SamplingWidth | 3-4 (16 bits, big-endian) | value - 1
    SamplingHeight | 5-6 (16 bits, big-endian) | value - 1
    SamplingPosX | 7-8 (16 bits, big-endian) | 
    SamplingPosY | 9-10 (16 bits, big-endian) | 
    BrightnessRed | 11 | 
    BrightnessGreen | 12 | 
    BrightnessBlue | 13 | 
    Alternate | 14.7-6 | 
    Reverse | 14.5 | 
    BlackScreen | 14.4 | 
    Locked | 14.3 | 
    VirtualPixel | 14.2 | 
    MirrorHorz | 14.1 | 
    MirrorVert | 14.0 | 
    Clockwise90Degree | 15.7 | 
    Zoom | 15.6 | 
    ReceiveScanning | 15.5 | 
    DoubleSidedCopying | 15.4 | 
    MonitorEnvironment | 15.3 | 
    DetectPerPixel | 15.2 | 
    AdjustBrightnessPerPixel | 15.1 | 
    VoiceAvailable | 15.0 | 
    VoiceValueLeft | 16 | 
    VoiceValueRight | 17 | 
    LineSignalReverse | 18.7 | 
    LineSignalAdjustHorz | 18.6 | 
    LineSignalAdjustValue | 18.5-4 | 
    FieldSignalReverse | 18.3 | 
    FieldSignalAdjustVert | 18.2 | 
    FieldSignalAdjustValue | 18.1-0 | 
    SamplingPointClockReverse | 19.7 | 
    SamplingPointClockDelay | 19.6-4 | 
    Sampling4to1 | 19.3 | 
    SamplingTriColor | 19.2 | 
    KVTGrayeMode | 19.1-0 | 
    TestingSpeed | 20.7-4 | 
    TestingRed | 20.3 | 
    TestingGreen | 20.2 | 
    TestingBlue | 20.1 | 
    RealtimeTesting | 20.0 | 
    GridUnit | 21.7 | 
    GrayscaleBar | 21.6 | 
    OffStateBlackScreen | 21.1 | 
    ScanningRange | 25 | (value - 1) / 16, rounded toward zero; read back as (byte + 1) x 16
    ScanningAsynchronous | 26.7 | 
    ScanCounting | 26.6 | 
    ScanningMode | 26.5-4 (value bits 1-0), 44.7 (value bit 2) | 
    ScanningPixelMode | 26.3-2 | 
    ScanningGrayMode | 26.1-0 | 
    ScanLineDirection | 27.7 | 
    ScanningBrightness | 27.6 | 
    ConstantCurrentStyle | 27.5-0 | 
    16PixelReverse | 28.7 | negated bit
    8PixelReverse | 28.6 | negated bit
    4PixelReverse | 28.5 | negated bit
    2PixelReverse | 28.4 | negated bit
    16RowReverse | 28.3 | negated bit
    8RowReverse | 28.2 | negated bit
    4RowReverse | 28.1 | negated bit
    2RowReverse | 28.0 | negated bit
    16KouReverse | 29.7 | negated bit
    8KouReverse | 29.6 | negated bit
    4KouReverse | 29.5 | negated bit
    2KouReverse | 29.4 | negated bit
    DataOutputRow | 29.3-2 | 
    ReturnPixel | 29.1-0 | 
    ReturnDirection | 30.7 | 
    DataReverse | 30.6 | negated bit
    DotClockFrequency | 30.5 (value bit 2), 30.4 (bit 1), 30.0 (bit 0) | 
    DotClockDutyCycle | 30.3-1 | 
    BrightnessManual | 31.7 | 
    HeaterManual | 31.6 | 
    AirCondManual | 31.5 | 
    FanManual | 31.4 | 
    PowerManual | 31.3 | 
    TemperatureAlarmNA | 31.2 | 
    SmokeAlarmNA | 31.1 | 
    HumidityAlarmNA | 31.0 | 
    ManualCloseDisplay | 32.7 | 
    ManualCloseHeater | 32.6 | 
    ManualCloseFanA | 32.5 | 
    ManualCloseFanB | 32.4 | 
    ManualCloseAirCondA | 32.3 | 
    ManualCloseAirCondB | 32.2 | 
    ManualCloseAirCondC | 32.1 | 
    ManualCloseAirCondD | 32.0 | 
    ManualClosePowerA | 33.7 | 
    ManualClosePowerB | 33.6 | 
    ManualClosePowerC | 33.5 | 
    ManualClosePowerD | 33.4 | 
    ManualClosePowerE | 33.3 | 
    ManualClosePowerF | 33.2 | 
    ManualClosePowerG | 33.1 | 
    ManualClosePowerH | 33.0 | 
    ManualBrightnessValue | 36 | 
    AutoBrightnessMinValue | 48 | 
    AutoBrightnessMaxValue | 49 | 
    AutoBrightnessEmptyValue | 50.7-0, 51.7-4 (12 bits) | 
    AutoBrightnessFullValue | 51.3-0, 52.7-0 (12 bits) | 
    SamplingSpeed | 53 | 
    ScanningBoardTotalNum | 54 | value - 1
    ScanningRangeMultiple | 56.7-6 | 
    DisplayPositionMultiple | 56.5-4 | 
    TransDataSourceGrayLevel | 56.3-2 | 
    EnableLineAvailable | 56.1 | negated bit
    LineCountingSelection | 56.0 | 
    CurrentValueBrightnessRed | 57 | 
    CurrentValueBrightnessGreen | 58 | 
    CurrentValueBrightnessBlue | 59 | 
    ThresholdVoltageBrightnessRed | 60.7-6 | 
    ThresholdVoltageBrightnessGreen | 60.5-4 | 
    ThresholdVoltageBrightnessBlue | 60.3-2 | 
    GCLKFrequecyMultiple | 60.1 | 
    CleanupShadowTime | 61.7-3 | 
    CleanupShadowDelay | 61.2-0 | 
    TransmittingCardHeartBeatTime | 62.7-4 | 
    ScanningBoardHeartBeatTime | 62.3-0 | 
    MaxBrightnessValue | 144-145 (16 bits, big-endian) | 
    MaxPixelCurrentRed | 146-147 (16 bits, big-endian) | 
    MaxPixelCurrentGreen | 148-149 (16 bits, big-endian) | 
    MaxPixelCurrentBlue | 150-151 (16 bits, big-endian) | 
    ModuleWidth | 152 | value - 1
    ModuleHeight | 153 | value - 1
    CabinetTotalRow | 154 | value - 1
    CabinetTotalColumn | 155 | value - 1
    CabinetTempSensorTotal | 220 | 
    CabinetBrightSensorTotal | 221 | 
    MultiBoardScanningBoardMode | 21.0 | 
    SignalInputDirection | 255.3-0 | 
    ScanningBoardTotalRow | 253 | value - 1
    ScanningBoardTotalColumn | 254 | value - 1
    BrightColorTemperature | 255.5-4 | 
    NetCompatibility | 60.0 | 
    MaxFactoryBrightnessRed | 238-239 (16 bits, big-endian) | 
    MaxFactoryBrightnessGreen | 240-241 (16 bits, big-endian) | 
    MaxBrightness31Value | 242-243 (16 bits, big-endian) | 
    MaxFactoryBrightness31Red | 244-245 (16 bits, big-endian) | 
    MaxFactoryBrightness31Green | 246-247 (16 bits, big-endian) | 
    MaxBrightness0Value | 222-223 (16 bits, big-endian) | 
    MaxFactoryBrightness0Red | 224-225 (16 bits, big-endian) | 
    MaxFactoryBrightness0Green | 226-227 (16 bits, big-endian) | 
    MaxBrightness32Value | 228-229 (16 bits, big-endian) | 
    MaxFactoryBrightness32Red | 230-231 (16 bits, big-endian) | 
    MaxFactoryBrightness32Green | 232-233 (16 bits, big-endian) | 
    ChecksumForAdjustBrightPerPixel | 35 | 
    SDRAMClockDelay | 34.7 | 
    LineScanningIncrease | 34.6 | 
    AdjustBrightnessWidth | 45 | value - 1
    AdjustBrightnessHeight | 46 | value - 1
    MappingRed | 34.5-4 | 
    MappingGreen | 34.3-2 | 
    MappingBlue | 34.1-0 | 
    FirstScanningBordNumber | 43 | 
    Scanning32RowReverse | 44.6 | negated bit
    Scanning32OutputRow | 44.5 | 
    LanPortBOutputX | 40.7-0, 41.7-4 (12 bits) | 
    LanPortBOutputY | 41.3-0, 42.7-0 (12 bits) | 
    GammaTableStatus | 44.0 | 
    GammaTableStyle | 143.0 | 
    AntidustAlarmValue | 143.7-1 | 
    SyncSpreadLevel | 44.4-1 | 
    EmcStyle | 55.7-6 | 
    EmcColumnEnableSpreadLevel | 55.5-4 | 
    EmcLineDischargeTime | 55.3-0 | value - 1
    BadDetectionCurrentLevel | 39.7-6 | 
    LowBrightCompensationRed | 37.7-3 | 
    LowBrightCompensationGreen | 37.2-0 (value bits 5-3), 38.7-5 (value bits 2-0) | 
    LowBrightCompensationBlue | 38.4-0 | 
    ScanningPortChangeable | 21.5 | 
    ScanningPortHorzMutiple | 104.7-4 | 
    ScanningBoardMirrorHorz | 21.4 | 
    ScanningBoardClockwise90Degree | 21.3 | 
    CabinetWidth | 22.7-0, 23.7-4 (12 bits) | value - 1
    CabinetHeight | 23.3-0, 24.7-0 (12 bits) | value - 1
    DM5958RowControl | 21.2 | 
    AdustBrightSetDataSource | 39.1-0 | 
    AdjustBrightThresholdDataSource | 47 | 
    FirstScanningBordNumber_LanPortC | 121 | 
    LanPortCOutputX | 118.7-0, 119.7-4 (12 bits) | 
    LanPortCOutputY | 119.3-0, 120.7-0 (12 bits) | 
    FirstScanningBordNumber_LanPortD | 125 | 
    LanPortDOutputX | 122.7-0, 123.7-4 (12 bits) | 
    LanPortDOutputY | 123.3-0, 124.7-0 (12 bits) | 
    DisplayAjustBrightData | 126.7 | 
    UseRawGammaTable | 126.6 | 
    UsePhotocellCascade | 126.5 | 
    TransmittingCardAddr | 126.3-0 | value - 1
    Data39_b2tob5 | 39.5-2 | 
    Data126_b4 | 126.4 | 
    Data255_b6tob7 | 255.7-6 | 
    Data117 | 117 | 
    ScanType | 111.5-0 | 
    DisplayUnitWidth | 112 | 
    DisplayUnitHeight | 113 | 
    RedundancyUnitLength | 114 | 
)";

// Byte numbers here are in the pro numbering, and ProImageIndex maps them into the pro image. The
// tests below show 1024 landing at image index 0, 3072 at 224 and 3112 at 264.
const char* const kProFieldTable = R"(
    CompensateRed | 1024-1025 (16 bits, big-endian) | 
    CompensateGreen | 1026-1027 (16 bits, big-endian) | 
    CompensateBlue | 1028-1029 (16 bits, big-endian) | 
    GrayDepth | 1030.7-4 | 
    SignalInputDirection_LanB | 3072.7-4 | 
    SignalInputDirection_LanC | 3072.3-0 | 
    SignalInputDirection_LanD | 3073.7-4 | 
    LanPortTotalNumber | 3079.3-0 | 
)";

// One run of bits inside one byte, from bit high down to bit low inclusive. A whole byte is {byte,
// 7, 0}, and a single bit has high equal to low.
struct Piece {
    int byte, high, low;
};

// One scalar field, or one element of an array field, as the table describes it. Scalars keep
// index 0, which is how Accessor and the coverage test match them to the codec's layouts.
struct ExpectedField {
    std::string name;
    int index = 0;
    std::vector<Piece> pieces;  // most significant value bits first
    // Stays Plain unless the table's third column names an encoding.
    FieldCoding coding = FieldCoding::Plain;
    // Total bit count over all pieces. For example, SignWidth is 0.7-0 (8 bits) plus 1.7-4 (4
    // bits), which gives 12.
    int Width() const {
        int w = 0;
        for (const Piece& p : pieces) w += p.high - p.low + 1;
        return w;
    }
};

// Strips spaces only. An empty or all-space line yields "", which ParseTable uses to skip blank
// rows.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Turns a position column into pieces, most significant value bits first. It handles two forms: a
// 16-bit big-endian byte pair, and a comma list of byte or byte.bit pieces that may name which
// value bits each piece carries.
std::vector<Piece> ParsePositions(const std::string& text) {
    std::smatch m;
    // "3-4 (16 bits, big-endian)" gives {3,7,0} then {4,7,0}, so byte 3 carries the high eight
    // value bits.
    if (std::regex_match(text, m, std::regex(R"((\d+)-(\d+) \(16 bits, big-endian\))")))
        return {{std::stoi(m[1]), 7, 0}, {std::stoi(m[2]), 7, 0}};
    // The "(12 bits)" note is dropped, because such fields already list their pieces high part
    // first.
    const std::string body = std::regex_replace(text, std::regex(R"( \(12 bits\))"), "");
    struct Placed {
        Piece piece;
        int valueLow;  // -1: in the order written
    };
    std::vector<Placed> placed;
    // Groups: 1 is the byte, 2 the high bit, 3 the low bit, 4 and 5 the value bits named in
    // brackets. Both "(value bits 1-0)" and the shorter "(bit 1)" match. Text between pieces, such
    // as ", ", is skipped by the iterator.
    const std::regex part(R"((\d+)(?:\.(\d)(?:-(\d))?)?(?: \((?:value )?bits? (\d)(?:-(\d))?\))?)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), part); it != std::sregex_iterator(); ++it) {
        const std::smatch& p = *it;
        // A bare byte number means the whole byte.
        Piece piece{std::stoi(p[1]), 7, 0};
        // "14.5" sets high and low to 5; a following "-4" then lowers low.
        if (p[2].matched) piece.high = piece.low = std::stoi(p[2]);
        if (p[3].matched) piece.low = std::stoi(p[3]);
        int valueLow = -1;
        // valueLow is the lowest value bit the piece holds, 0 for "bits 1-0" and 2 for "bit 2".
        if (p[4].matched) valueLow = p[5].matched ? std::stoi(p[5]) : std::stoi(p[4]);
        placed.push_back({piece, valueLow});
    }
    // Reorders only when the first piece names its value bits, so that higher value bits come
    // first. ScanningMode is written 26.5-4 (bits 1-0) then 44.7 (bit 2), and ends up as 44.7
    // followed by 26.5-4. Pieces without such a note stay in written order.
    if (placed.size() > 1 && placed.front().valueLow >= 0)
        std::stable_sort(placed.begin(), placed.end(),
                         [](const Placed& a, const Placed& b) { return a.valueLow > b.valueLow; });
    std::vector<Piece> pieces;
    for (const Placed& p : placed) pieces.push_back(p.piece);
    return pieces;
}

// Reads one field per non-blank line in the form "name | positions | stored as". Every such line
// must hold two '|' separators.
std::vector<ExpectedField> ParseTable(const char* text) {
    std::vector<ExpectedField> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (Trim(line).empty()) continue;
        const auto a = line.find('|');
        const auto b = line.find('|', a + 1);
        ExpectedField f;
        f.name = Trim(line.substr(0, a));
        // Member names cannot start with a digit, so "16PixelReverse" is matched against the
        // member _16PixelReverse.
        if (std::isdigit(static_cast<unsigned char>(f.name[0]))) f.name = "_" + f.name;
        f.pieces = ParsePositions(Trim(line.substr(a + 1, b - a - 1)));
        const std::string stored = Trim(line.substr(b + 1));
        // rfind(..., 0) == 0 is a prefix test. "(value - 1) / 16" starts with "(" and so never
        // matches the "value - 1" branch. An empty third column leaves the field Plain.
        if (stored.rfind("value - 1", 0) == 0) f.coding = FieldCoding::MinusOne;
        else if (stored.rfind("negated", 0) == 0) f.coding = FieldCoding::Negated;
        else if (stored.rfind("(value - 1) / 16", 0) == 0) f.coding = FieldCoding::ScanRange;
        fields.push_back(f);
    }
    return fields;
}

// The array fields, element by element, from their position formulas.
std::vector<ExpectedField> BaseArrayFields() {
    std::vector<ExpectedField> fields;
    // Element i of a byte array sits at byte first + i and fills it whole.
    auto bytes = [&](const char* name, int count, int first) {
        for (int i = 0; i < count; ++i) fields.push_back({name, i, {{first + i, 7, 0}}});
    };
    bytes("UnRegularPixelTable", 24, 64);
    bytes("OrderNumber", 15, 128);
    bytes("RatingVoltageRightBottom", 8, 156);
    bytes("RatingVoltageRightTop", 8, 164);
    bytes("RatingVoltageLeftBottom", 8, 172);
    bytes("RatingVoltageLeftTop", 8, 180);
    bytes("RatingFanSpeedRightBottom", 8, 188);
    bytes("RatingFanSpeedRightTop", 8, 196);
    bytes("RatingFanSpeedLeftBottom", 8, 204);
    bytes("RatingFanSpeedLeftTop", 8, 212);
    bytes("Data248to249", 2, 248);
    // Each element i packs X and Y as two 12-bit values in the three bytes starting at 256 + 3i. X
    // takes the first byte and the high nibble of the second, and Y takes the low nibble of the
    // second and the whole third. So element 1 uses bytes 259 to 261, and element 255 ends at byte
    // 1023.
    for (int i = 0; i < 256; ++i) {
        fields.push_back({"CabinetPosX", i, {{256 + 3 * i, 7, 0}, {257 + 3 * i, 7, 4}}});
        fields.push_back({"CabinetPosY", i, {{257 + 3 * i, 3, 0}, {258 + 3 * i, 7, 0}}});
    }
    // Each vertical offset is 5 bits. Its top bit comes from a shared flag byte and its low four
    // bits from the high nibble of a per-port byte, whose low nibble is the horizontal offset. For
    // i = 9 the top bit is 110.1 and the nibbles are in byte 97.
    for (int i = 0; i < 20; ++i) {
        if (i < 16) {
            fields.push_back({"ScanningPortOffsetVert", i, {{109 + i / 8, i % 8, i % 8}, {88 + i, 7, 4}}});
            fields.push_back({"ScanningPortOffsetHorz", i, {{88 + i, 3, 0}}});
        } else {
            fields.push_back({"ScanningPortOffsetVert", i, {{104, i - 16, i - 16}, {89 + i, 7, 4}}});
            fields.push_back({"ScanningPortOffsetHorz", i, {{89 + i, 3, 0}}});
        }
    }
    return fields;
}

std::vector<ExpectedField> ProArrayFields() {
    std::vector<ExpectedField> fields;
    for (int i = 0; i < 4; ++i) {
        // Rows and columns alternate from 3080: element i has its row at 3080 + 2i and its column
        // at 3081 + 2i.
        fields.push_back({"ScanningBoardRow_LanPort", i, {{3080 + 2 * i, 7, 0}}});
        fields.push_back({"ScanningBoardColumn_LanPort", i, {{3081 + 2 * i, 7, 0}}});
    }
    for (int i = 0; i < 256; ++i) fields.push_back({"ScanningBoardOrderCumstom", i, {{3112 + i, 7, 0}}});
    return fields;
}

// Table fields come first, then array elements. Order matters only to the tests that loop over
// every field; the coverage test compares them as multisets.
std::vector<ExpectedField> AllBaseFields() {
    auto fields = ParseTable(kBaseFieldTable);
    auto arrays = BaseArrayFields();
    fields.insert(fields.end(), arrays.begin(), arrays.end());
    return fields;
}

std::vector<ExpectedField> AllProFields() {
    auto fields = ParseTable(kProFieldTable);
    auto arrays = ProArrayFields();
    fields.insert(fields.end(), arrays.begin(), arrays.end());
    return fields;
}

template <typename Record>
const FieldLayout<Record>& Accessor(const std::vector<FieldLayout<Record>>& layouts, const ExpectedField& f) {
    for (const auto& l : layouts)
        if (f.name == l.name && f.index == l.index) return l;
    throw std::runtime_error("no accessor for " + f.name);
}

// The image bits a field value is stored as.
uint32_t ExpectedBits(const ExpectedField& f, uint32_t value) {
    // Width 32 or more is guarded because shifting 1u by 32 is undefined.
    const uint32_t mask = f.Width() >= 32 ? ~0u : (1u << f.Width()) - 1;
    switch (f.coding) {
    case FieldCoding::Plain: return value & mask;
    // Zero wraps to all ones in the field's width; a 12-bit field holding 0 stores 0xFFF.
    case FieldCoding::MinusOne: return (value - 1) & mask;
    // Only the lowest value bit counts, and it is stored inverted.
    case FieldCoding::Negated: return value & 1 ? 0 : 1;
    // Zero is stored as 0, otherwise (value - 1) / 16: 20 stores 1, 17 stores 1 and 4096 stores
    // 255.
    case FieldCoding::ScanRange: return (value == 0 ? 0 : (value - 1) / 16) & mask;
    }
    return 0;
}

// Writes bits into a copy of an image at a field's positions.
template <size_t N>
void PutBits(std::array<uint8_t, N>& image, const ExpectedField& f, uint32_t bits, int (*offset)(int)) {
    for (auto it = f.pieces.rbegin(); it != f.pieces.rend(); ++it) {
        const int width = it->high - it->low + 1;
        // A piece lies within one byte, so width is at most 8 and the shift is defined.
        const uint32_t mask = (1u << width) - 1;
        uint8_t& byte = image[offset(it->byte)];
        byte = static_cast<uint8_t>((byte & ~(mask << it->low)) | ((bits & mask) << it->low));
        bits >>= width;
    }
}

// Raw-block field positions are already block indices.
int Same(int offset) { return offset; }

// The block is filled with 0xAA before packing, so any byte the packer leaves unwritten shows up
// against an expected block built from zeros.
RawParamBlock Pack(const SystemConfigureParam& p, ProtocolVersion protocol = {}) {
    RawParamBlock block;
    block.fill(0xAA);
    PackRawParamBlock(block.data(), &p, protocol);
    return block;
}

// Same 0xAA fill as Pack, for the pro image.
ProParamImage PackPro(const SystemConfigureParamPro& p, ProtocolVersion protocol) {
    ProParamImage image;
    image.fill(0xAA);
    PackSystemConfigureParamPro(image.data(), &p, protocol);
    return image;
}

// The field value whose image bits are `stored`.
uint32_t ValueStoredAs(const ExpectedField& f, uint32_t stored) {
    switch (f.coding) {
    case FieldCoding::Plain: return stored;
    case FieldCoding::MinusOne: return stored + 1;
    case FieldCoding::Negated: return stored ^ 1;
    case FieldCoding::ScanRange: return (stored + 1) * 16;
    }
    return 0;
}

// All ones (the largest value) and two alternating patterns, which also catch pieces that
// are swapped or bits taken in the wrong order.
std::vector<uint32_t> StoredPatterns(const ExpectedField& f) {
    // For a 1-bit field the three patterns are 1, 1 and 0.
    const uint32_t mask = (1u << f.Width()) - 1;
    return {mask, 0x55555555u & mask, 0xAAAAAAAAu & mask};
}

}  // namespace

TEST(ParamLayout, CoversEveryDocumentedFieldExactlyOnce) {
    // Multisets compare (name, index) pairs only, so a duplicated or missing layout entry on
    // either side shows up as a difference.
    std::multiset<std::pair<std::string, int>> documented, coded;
    for (const auto& f : AllBaseFields()) documented.insert({f.name, f.index});
    for (const auto& l : BaseFieldLayouts()) coded.insert({l.name, l.index});
    EXPECT_EQ(documented, coded);

    documented.clear();
    coded.clear();
    for (const auto& f : AllProFields()) documented.insert({f.name, f.index});
    for (const auto& l : ProFieldLayouts()) coded.insert({l.name, l.index});
    EXPECT_EQ(documented, coded);
}

TEST(ParamLayout, DocumentedFieldsDoNotOverlap) {
    // Only the base fields are checked here. Inserting into an already taken (byte, bit) key
    // fails, and the message names both owners.
    std::map<std::pair<int, int>, std::string> owner;  // (byte, bit) -> field
    for (const auto& f : AllBaseFields())
        for (const Piece& p : f.pieces)
            for (int bit = p.low; bit <= p.high; ++bit) {
                auto [it, fresh] = owner.insert({{p.byte, bit}, f.name});
                EXPECT_TRUE(fresh) << f.name << " and " << it->second << " share " << p.byte << "." << bit;
            }
}

TEST(RawParamBlockCodec, EachFieldAlonePacksToExactlyItsOwnBitsAndBack) {
    // Baseline is the zero record's block. It is not all zeros, because negated and minus-one
    // fields pack to ones.
    const RawParamBlock baseline = Pack(SystemConfigureParam{}, k422);
    for (const auto& f : AllBaseFields()) {
        const auto& access = Accessor(BaseFieldLayouts(), f);
        for (const uint32_t stored : StoredPatterns(f)) {
            // Only this one field is set, so every other byte of the packed block must equal the
            // baseline.
            SystemConfigureParam p{};
            const uint32_t value = ValueStoredAs(f, stored);
            access.set(p, f.index, value);
            // ASSERT stops this test when the member is too narrow to hold the value, since the
            // later checks would be meaningless.
            ASSERT_EQ(access.get(p, f.index), value) << f.name << " does not hold " << value;

            RawParamBlock expected = baseline;
            PutBits(expected, f, stored, Same);
            EXPECT_EQ(Pack(p, k422), expected) << f.name << "[" << f.index << "] = " << value;

            SystemConfigureParam back{};
            // Decoding the expected block, not the packed one, checks unpacking independently of
            // packing.
            UnpackRawParamBlock(&back, expected.data(), k422);
            EXPECT_EQ(access.get(back, f.index), value) << f.name << "[" << f.index << "] = " << value;
        }
    }
}

TEST(RawParamBlockCodec, ValueWiderThanItsFieldIsMaskedAndSparesTheNeighbours) {
    const RawParamBlock baseline = Pack(SystemConfigureParam{}, k422);
    for (const auto& f : AllBaseFields()) {
        const auto& access = Accessor(BaseFieldLayouts(), f);
        SystemConfigureParam p{};
        // Whatever the member type can hold is kept, and the getter reports it. ExpectedBits then
        // masks and encodes that to the field's width: a minus-one field whose member keeps 0xFF
        // would store 0xFE in 8 bits.
        access.set(p, f.index, 0xFFFFFFFFu);  // every bit the member type holds
        const uint32_t value = access.get(p, f.index);
        RawParamBlock expected = baseline;
        PutBits(expected, f, ExpectedBits(f, value), Same);
        EXPECT_EQ(Pack(p, k422), expected) << f.name << "[" << f.index << "]";
    }
}

TEST(ProParamImageCodec, EachFieldAlonePacksToExactlyItsOwnBitsAndBack) {
    for (const auto& f : AllProFields()) {
        const auto& access = Accessor(ProFieldLayouts(), f);
        for (const uint32_t stored : StoredPatterns(f)) {
            SystemConfigureParamPro p{};
            const uint32_t value = ValueStoredAs(f, stored);
            access.set(p, f.index, value);
            // No baseline is needed here, because the expectation is that the zero pro record
            // packs to an all-zero image apart from this field.
            ProParamImage expected{};
            PutBits(expected, f, stored, ProImageIndex);
            EXPECT_EQ(PackPro(p, k422), expected) << f.name << "[" << f.index << "] = " << value;

            SystemConfigureParamPro back{};
            UnpackSystemConfigureParamPro(&back, expected.data(), k422);
            EXPECT_EQ(access.get(back, f.index), value) << f.name << "[" << f.index << "] = " << value;
        }
        // Too wide for the field: masked, the neighbours untouched.
        SystemConfigureParamPro wide{};
        access.set(wide, f.index, 0xFFFFFFFFu);
        ProParamImage expected{};
        // This expectation holds only if all ones in the field's width is what the field stores,
        // as it is for plain fields whose member is at least that wide.
        PutBits(expected, f, (1u << f.Width()) - 1, ProImageIndex);
        EXPECT_EQ(PackPro(wide, k422), expected) << f.name << "[" << f.index << "]";
    }
}

TEST(RawParamBlockCodec, AllZeroAndAllOnesRecordsPackAsDocumented) {
    for (const bool ones : {false, true}) {
        SystemConfigureParam p{};
        // Sets every byte of the record, including any that the layouts do not describe.
        if (ones) std::memset(static_cast<void*>(&p), 0xFF, sizeof p);
        RawParamBlock expected{};
        for (const auto& f : AllBaseFields())
            PutBits(expected, f, ExpectedBits(f, Accessor(BaseFieldLayouts(), f).get(p, f.index)), Same);
        const uint8_t fill = ones ? 0xFF : 0x00;
        // These bytes have no row in the table, but are packed as raw copies of record bytes at
        // k422, so they follow the record's fill.
        expected[63] = fill;  // Data63
        expected[115] = expected[116] = fill;  // the four OutputWidth nibbles
        for (int i = 234; i < 238; ++i) expected[i] = fill;
        const RawParamBlock packed = Pack(p, k422);
        EXPECT_EQ(packed, expected) << (ones ? "ones" : "zeros");
        if (ones) {
            // Byte 111's top two bits stay clear even when the record is all ones, and bytes 127
            // and 250 are written as zero.
            EXPECT_EQ(packed[111], 0x3F);  // ScanType alone: Data111_b6tob7 is not packed
            EXPECT_EQ(packed[127], 0);
            EXPECT_EQ(packed[250], 0);
        }

        // Unpacking gives the values in their widths, which pack to the same block.
        SystemConfigureParam back{};
        UnpackRawParamBlock(&back, packed.data(), k422);
        // The record read back may differ from the all-ones record in bits that no field holds, so
        // only its packed form is compared.
        EXPECT_EQ(Pack(back, k422), packed);
    }
}

TEST(RawParamBlockCodec, DocumentedExamples) {
    SystemConfigureParam p{};
    p.SignWidth = 4096;
    // Default protocol. 4096 is stored as 4095, which is 0xFFF: byte 0 becomes 0xFF and byte 1's
    // high nibble 0xF.
    RawParamBlock b = Pack(p);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1] >> 4, 0xF);
    p.SignWidth = 1;
    b = Pack(p);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1] >> 4, 0);

    struct {
        uint16_t range;
        uint8_t stored;
        uint16_t readBack;
    } const ranges[] = {{16, 0, 16}, {4096, 255, 4096}, {20, 1, 32}, {0, 0, 16}, {17, 1, 32}, {32, 1, 32}};
    for (const auto& c : ranges) {
        p.ScanningRange = c.range;
        b = Pack(p);
        EXPECT_EQ(b[25], c.stored) << c.range;
        SystemConfigureParam back{};
        UnpackRawParamBlock(&back, b.data(), {});
        EXPECT_EQ(back.ScanningRange, c.readBack) << c.range;
    }

    p._16PixelReverse = 1;
    // The bit is negated, so value 1 clears bit 7 of byte 28.
    EXPECT_EQ(Pack(p)[28] & 0x80, 0);

    struct {
        uint8_t addr, nibble;
    } const addresses[] = {{1, 0}, {16, 15}, {0, 15}};
    for (const auto& c : addresses) {
        p.TransmittingCardAddr = c.addr;
        EXPECT_EQ(Pack(p)[126] & 0x0F, c.nibble) << int(c.addr);
    }
}

TEST(RawParamBlockCodec, ZeroRecordSetsNegatedBitsAndMinusOneFields) {
    const RawParamBlock b = Pack(SystemConfigureParam{});
    // These are the negated bits: all of byte 28, the high nibble of 29, 30.6, 44.6 and 56.1.
    // Value 0 sets each of them.
    EXPECT_EQ(b[28], 0xFF);
    EXPECT_EQ(b[29] & 0xF0, 0xF0);
    EXPECT_EQ(b[30] & 0x40, 0x40);
    EXPECT_EQ(b[44] & 0x40, 0x40);
    EXPECT_EQ(b[56] & 0x02, 0x02);
    // value - 1 fields: all ones in their width.
    EXPECT_EQ(b[0], 0xFF);
    // Bytes 0 to 2 hold SignWidth and SignHeight, 12 bits each, both zero minus one.
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(b[2], 0xFF);
    // Byte 3 is the high byte of SamplingWidth and byte 6 the low byte of SamplingHeight, both
    // 0xFFFF after the wrap.
    EXPECT_EQ(b[3], 0xFF);
    EXPECT_EQ(b[6], 0xFF);
    for (int i : {54, 152, 153, 154, 155, 45, 46, 253, 254, 22, 23, 24}) EXPECT_EQ(b[i], 0xFF) << i;
    EXPECT_EQ(b[55] & 0x0F, 0x0F);
    EXPECT_EQ(b[126] & 0x0F, 0x0F);
    // ScanningRange is the one encoded field where zero stays zero.
    EXPECT_EQ(b[25], 0);
}

TEST(RawParamBlockCodec, BlockToRecordToBlockKeepsEveryByteButTheUnownedOnes) {
    for (const ProtocolVersion protocol : {k420, k421, k422}) {
        RawParamBlock patterned, ones;
        // Arithmetic wraps to a byte. Neighbouring bytes get different values, so a field read
        // from or written to the wrong byte changes the result.
        for (int i = 0; i < kRawParamBlockSize; ++i) patterned[i] = static_cast<uint8_t>(i * 151 + 7);
        ones.fill(0xFF);
        for (const RawParamBlock& source : {patterned, ones}) {
            SystemConfigureParam p{};
            UnpackRawParamBlock(&p, source.data(), protocol);
            RawParamBlock expected = source;
            // These are the bits the packer does not carry over: the top two bits of 111, byte 127
            // and bytes 250 to 252 always come out zero.
            expected[111] &= 0x3F;
            expected[127] = 0;
            expected[250] = expected[251] = expected[252] = 0;
            EXPECT_EQ(Pack(p, protocol), expected) << protocol.Value();
        }
        RawParamBlock zeros{};
        SystemConfigureParam p{};
        UnpackRawParamBlock(&p, zeros.data(), protocol);
        // An all-zero block must survive the round trip unchanged, including the negated and
        // minus-one fields.
        EXPECT_EQ(Pack(p, protocol), zeros);
    }
}

TEST(RawParamBlockCodec, SharedBytesFollowTheProtocol) {
    SystemConfigureParam p{};
    p.Data115to116[0] = 0x12;
    p.Data115to116[1] = 0x34;
    p.OutputWidth_LanA = 0xA;
    p.OutputWidth_LanB = 0xB;
    p.OutputWidth_LanC = 0xC;
    // 0x1D has bits above the nibble; at k421 only 0xD reaches byte 116.
    p.OutputWidth_LanD = 0x1D;  // too wide: only the nibble counts
    p.ChecksumForParameterLoading = 0x0F;
    p.Data63 = 0x60;
    p.Data111_b6tob7 = 3;
    p.ScanType = 5;
    const uint8_t version[4] = {4, 2, 1, 0};
    std::memcpy(p.ProtocolVersionNumber, version, 4);

    // At 4.2.0 the shared bytes carry raw record data. Bytes 115 and 116 come from Data115to116,
    // byte 63 from Data63 (0x60, not the checksum's 0x0F), byte 111 from ScanType alone, and bytes
    // 234 to 237 from ProtocolVersionNumber.
    RawParamBlock b = Pack(p, k420);
    EXPECT_EQ(b[115], 0x12);
    EXPECT_EQ(b[116], 0x34);
    EXPECT_EQ(b[63], 0x60);
    EXPECT_EQ(b[111], 5);
    EXPECT_EQ(0, std::memcmp(&b[234], version, 4));
    b = Pack(p, k421);
    // At 4.2.1 the nibbles pack high first: LanA and LanB make 0xAB, LanC and LanD make 0xCD.
    EXPECT_EQ(b[115], 0xAB);
    EXPECT_EQ(b[116], 0xCD);

    // At 4.2.0 unpacking leaves the OutputWidth fields alone; above it reads them.
    SystemConfigureParam back = p;
    // b is now the 4.2.1 block, with byte 63 changed so the next checks can tell which members
    // read it.
    b[63] = 0x77;
    UnpackRawParamBlock(&back, b.data(), k420);
    EXPECT_EQ(back.OutputWidth_LanA, 0xA);
    EXPECT_EQ(back.OutputWidth_LanD, 0x1D);
    // The raw byte is still read into Data115to116 at 4.2.0, while the OutputWidth members keep
    // their values.
    EXPECT_EQ(back.Data115to116[0], 0xAB);
    EXPECT_EQ(back.ChecksumForParameterLoading, 0x77);
    // Both members read byte 63.
    EXPECT_EQ(back.Data63, 0x77);
    // b[111] has its top bits clear, yet the member keeps 3, so unpacking does not read those
    // bits.
    EXPECT_EQ(back.Data111_b6tob7, 3);
    UnpackRawParamBlock(&back, b.data(), k421);
    EXPECT_EQ(back.OutputWidth_LanD, 0xD);
}

TEST(ProParamImageCodec, CompensationsOnlyAbove421AndNothingAt420) {
    SystemConfigureParamPro p{};
    p.CompensateRed = 0x1234;
    p.CompensateGreen = 0x5678;
    p.CompensateBlue = 0x9ABC;
    p.GrayDepth = 0xF;
    p.SignalInputDirection_LanB = 3;
    p.ScanningBoardOrderCumstom[0] = 9;

    ProParamImage at421 = PackPro(p, k421);
    // At 4.2.1 the first seven image bytes, holding the three compensations and GrayDepth, stay
    // zero.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(at421[i], 0) << i;
    // LanB's 3 sits in the high nibble of image byte 224.
    EXPECT_EQ(at421[224], 0x30);
    EXPECT_EQ(at421[264], 9);
    EXPECT_EQ(at421[520], 0);  // the configuration tool's check byte is not ours to write

    ProParamImage at422 = PackPro(p, k422);
    const uint8_t compensations[7] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xF0};
    // At 4.2.2 the compensations are big-endian at bytes 0 to 5, and GrayDepth is in the high
    // nibble of byte 6.
    EXPECT_EQ(0, std::memcmp(at422.data(), compensations, 7));

    // At 4.2.0 nothing at all is packed.
    EXPECT_EQ(PackPro(p, k420), ProParamImage{});

    SystemConfigureParamPro kept = p;
    ProParamImage zeros{};
    UnpackSystemConfigureParamPro(&kept, zeros.data(), k420);
    // DifferentFields supplies the failure message, naming the members that changed.
    EXPECT_TRUE(kept == p) << DifferentFields(kept, p);
    UnpackSystemConfigureParamPro(&kept, zeros.data(), k421);
    EXPECT_EQ(kept.CompensateRed, 0x1234);
    // At 4.2.1 the compensations are left alone while the other fields are read from the zero
    // image.
    EXPECT_EQ(kept.SignalInputDirection_LanB, 0);
}

// Each null-pointer call must return without changing anything the test can observe.
TEST(ParamCodec, NullPointersDoNothing) {
    SystemConfigureParam p{};
    p.SignWidth = 77;
    UnpackRawParamBlock(&p, nullptr, {});
    EXPECT_EQ(p.SignWidth, 77);
    PackRawParamBlock(nullptr, &p, {});
    RawParamBlock b;
    b.fill(0x5A);
    PackRawParamBlock(b.data(), nullptr, {});
    EXPECT_EQ(b[0], 0x5A);
    UnpackSystemConfigureParamPro(nullptr, b.data(), k422);
    PackSystemConfigureParamPro(nullptr, nullptr, k422);
}
