/*
 * Holds the bit-level tables that place each SystemConfigureParam and SystemConfigureParamPro
 * field in a byte buffer, plus the code that moves values through them. Each FieldLayout entry
 * pairs a field name and array index with the record accessors, a coding and one or more bit
 * pieces. Encode and Decode translate between the record's value and the stored bits, while
 * ReadFieldBits and WriteFieldBits gather or scatter those bits across the pieces through a
 * caller's offset mapping. Both tables are built once, on first use, and returned by reference.
 * ExtensionArea picks the span of the image left for extension bytes under a given protocol.
 */
#include "cardcontrol/params/param_layout.h"

#include "cardcontrol/params/field_access.h"

#include <initializer_list>
#include <type_traits>

namespace cardparams {

// Sums the pieces, so a field split across bytes counts every part: SignWidth's pieces {0,7,0} and
// {1,7,4} give 8 + 4 = 12 bits.
template <typename Record>
int FieldLayout<Record>::Width() const {
    int width = 0;
    for (int i = 0; i < pieceCount; ++i) width += pieces[i].Width();
    return width;
}

// Turns a record value into the bits that go into the buffer. Plain and MinusOne keep only what
// the field's mask allows. Negated keeps just the low bit and inverts it, so 1 is stored as 0 and
// 0 as 1.
template <typename Record>
uint32_t FieldLayout<Record>::Encode(uint32_t value) const {
    switch (coding) {
    case FieldCoding::Plain: return value & Mask();
    case FieldCoding::MinusOne: return (value - 1) & Mask();  // 0 wraps to all ones
    case FieldCoding::Negated: return (value & 1) ^ 1;
    // ScanRange stores the value in steps of 16: 20 gives (20 - 1) / 16 = 1, 16 gives 0, and 0 is
    // stored as 0.
    case FieldCoding::ScanRange: return (value == 0 ? 0 : (value - 1) / 16) & Mask();
    }
    // Reached only when coding holds a value outside the four enumerators.
    return 0;
}

// Reverses Encode without masking the result. A round trip is not always exact: ScanRange 0 is
// stored as 0 but decodes to 16, and 20 comes back as 32. MinusOne stored 255 decodes to 256.
template <typename Record>
uint32_t FieldLayout<Record>::Decode(uint32_t stored) const {
    switch (coding) {
    case FieldCoding::Plain: return stored;
    case FieldCoding::MinusOne: return stored + 1;
    case FieldCoding::Negated: return stored ^ 1;
    case FieldCoding::ScanRange: return (stored + 1) * 16;
    }
    return 0;
}

template <typename Record>
uint32_t ReadFieldBits(const FieldLayout<Record>& field, const uint8_t* buffer, int (*offsetOf)(int)) {
    uint32_t bits = 0;
    for (int i = 0; i < field.pieceCount; ++i) {
        const BitRange& piece = field.pieces[i];
        const uint32_t byte = buffer[offsetOf(piece.byte)];
        // Makes room for the piece by shifting the collected bits up by its width. Then it appends
        // the piece's bits, shifted down from their low bit and masked to the width.
        bits = (bits << piece.Width()) | ((byte >> piece.low) & ((1u << piece.Width()) - 1));
    }
    return bits;
}

// Mirrors ReadFieldBits, so a value written and then read back through the same layout keeps its
// low Width() bits, and bits above the field's total width are never written. When clearFirst is
// false the piece's bits are ORed into the byte, so any 1 bits already there stay set.
template <typename Record>
void WriteFieldBits(const FieldLayout<Record>& field, uint8_t* buffer, int (*offsetOf)(int), uint32_t bits,
                    bool clearFirst) {
    // The last piece takes the least significant value bits.
    for (int i = field.pieceCount - 1; i >= 0; --i) {
        const BitRange& piece = field.pieces[i];
        const uint32_t mask = (1u << piece.Width()) - 1;
        uint8_t& byte = buffer[offsetOf(piece.byte)];
        // Only the piece's own bits are cleared, which keeps neighbours that share the byte
        // intact. Byte 1, for instance, holds SignWidth's low nibble in bits 7..4 and SignHeight's
        // high nibble in bits 3..0.
        if (clearFirst) byte = static_cast<uint8_t>(byte & ~(mask << piece.low));
        byte = static_cast<uint8_t>(byte | ((bits & mask) << piece.low));
        // Drops the bits just placed, so the next earlier piece gets the next higher bits of the
        // value.
        bits >>= piece.Width();
    }
}

// The templates are defined in this file, so these explicit instantiations are what other files
// link against for the two record types. Another record type would need its own lines here.
template struct FieldLayout<SystemConfigureParam>;
template struct FieldLayout<SystemConfigureParamPro>;
template uint32_t ReadFieldBits(const BaseFieldLayout&, const uint8_t*, int (*)(int));
template uint32_t ReadFieldBits(const ProFieldLayout&, const uint8_t*, int (*)(int));
template void WriteFieldBits(const BaseFieldLayout&, uint8_t*, int (*)(int), uint32_t, bool);
template void WriteFieldBits(const ProFieldLayout&, uint8_t*, int (*)(int), uint32_t, bool);

namespace {

using P = SystemConfigureParam;
using Pro = SystemConfigureParamPro;

// Builds one table entry from an accessor pair and a list of pieces. minProtocol defaults to 0,
// which the base table relies on because its entries never pass one.
template <typename Record>
FieldLayout<Record> MakeField(const char* name, int index, uint32_t (*get)(const Record&, int),
                              void (*set)(Record&, int, uint32_t), FieldCoding coding,
                              std::initializer_list<BitRange> pieces, int minProtocol = 0) {
    // The aggregate order must follow FieldLayout's member order. The pieces start empty with a
    // count of 0 and are filled by the loop below.
    FieldLayout<Record> field{name, index, get, set, coding, {}, 0, minProtocol};
    // Copies the pieces in their given order, which fixes their significance. The longest list in
    // these tables has three pieces (DotClockFrequency).
    for (const BitRange& piece : pieces) field.pieces[field.pieceCount++] = piece;
    return field;
}

// Stringizes the member as the entry's name, uses index 0 for a scalar, and lets CARDPARAMS_SCALAR
// supply the get and set arguments.
#define FIELD(member, coding, ...) MakeField<P>(#member, 0, CARDPARAMS_SCALAR(P, member), FieldCoding::coding, __VA_ARGS__)

// The scalar list is not in byte order, and many bytes are shared by several entries in disjoint
// bit ranges. Byte 21 carries eight one-bit fields scattered through the list. Byte 44 holds
// ScanningMode's top bit, Scanning32RowReverse, Scanning32OutputRow, SyncSpreadLevel and
// GammaTableStatus. Before moving a field, check every entry naming the same byte. The array
// elements are appended after the scalars.
std::vector<BaseFieldLayout> MakeBaseLayouts() {
    std::vector<BaseFieldLayout> fields = {
        FIELD(SignWidth, MinusOne, {{0, 7, 0}, {1, 7, 4}}),
        FIELD(SignHeight, MinusOne, {{1, 3, 0}, {2, 7, 0}}),
        FIELD(SamplingWidth, MinusOne, {{3, 7, 0}, {4, 7, 0}}),
        FIELD(SamplingHeight, MinusOne, {{5, 7, 0}, {6, 7, 0}}),
        FIELD(SamplingPosX, Plain, {{7, 7, 0}, {8, 7, 0}}),
        FIELD(SamplingPosY, Plain, {{9, 7, 0}, {10, 7, 0}}),
        FIELD(BrightnessRed, Plain, {{11, 7, 0}}),
        FIELD(BrightnessGreen, Plain, {{12, 7, 0}}),
        FIELD(BrightnessBlue, Plain, {{13, 7, 0}}),
        FIELD(Alternate, Plain, {{14, 7, 6}}),
        FIELD(Reverse, Plain, {{14, 5, 5}}),
        FIELD(BlackScreen, Plain, {{14, 4, 4}}),
        FIELD(Locked, Plain, {{14, 3, 3}}),
        FIELD(VirtualPixel, Plain, {{14, 2, 2}}),
        FIELD(MirrorHorz, Plain, {{14, 1, 1}}),
        FIELD(MirrorVert, Plain, {{14, 0, 0}}),
        FIELD(Clockwise90Degree, Plain, {{15, 7, 7}}),
        FIELD(Zoom, Plain, {{15, 6, 6}}),
        FIELD(ReceiveScanning, Plain, {{15, 5, 5}}),
        FIELD(DoubleSidedCopying, Plain, {{15, 4, 4}}),
        FIELD(MonitorEnvironment, Plain, {{15, 3, 3}}),
        FIELD(DetectPerPixel, Plain, {{15, 2, 2}}),
        FIELD(AdjustBrightnessPerPixel, Plain, {{15, 1, 1}}),
        FIELD(VoiceAvailable, Plain, {{15, 0, 0}}),
        FIELD(VoiceValueLeft, Plain, {{16, 7, 0}}),
        FIELD(VoiceValueRight, Plain, {{17, 7, 0}}),
        FIELD(LineSignalReverse, Plain, {{18, 7, 7}}),
        FIELD(LineSignalAdjustHorz, Plain, {{18, 6, 6}}),
        FIELD(LineSignalAdjustValue, Plain, {{18, 5, 4}}),
        FIELD(FieldSignalReverse, Plain, {{18, 3, 3}}),
        FIELD(FieldSignalAdjustVert, Plain, {{18, 2, 2}}),
        FIELD(FieldSignalAdjustValue, Plain, {{18, 1, 0}}),
        FIELD(SamplingPointClockReverse, Plain, {{19, 7, 7}}),
        FIELD(SamplingPointClockDelay, Plain, {{19, 6, 4}}),
        FIELD(Sampling4to1, Plain, {{19, 3, 3}}),
        FIELD(SamplingTriColor, Plain, {{19, 2, 2}}),
        FIELD(KVTGrayeMode, Plain, {{19, 1, 0}}),
        FIELD(TestingSpeed, Plain, {{20, 7, 4}}),
        FIELD(TestingRed, Plain, {{20, 3, 3}}),
        FIELD(TestingGreen, Plain, {{20, 2, 2}}),
        FIELD(TestingBlue, Plain, {{20, 1, 1}}),
        FIELD(RealtimeTesting, Plain, {{20, 0, 0}}),
        FIELD(GridUnit, Plain, {{21, 7, 7}}),
        FIELD(GrayscaleBar, Plain, {{21, 6, 6}}),
        FIELD(OffStateBlackScreen, Plain, {{21, 1, 1}}),
        FIELD(ScanningRange, ScanRange, {{25, 7, 0}}),
        FIELD(ScanningAsynchronous, Plain, {{26, 7, 7}}),
        FIELD(ScanCounting, Plain, {{26, 6, 6}}),
        FIELD(ScanningMode, Plain, {{44, 7, 7}, {26, 5, 4}}),
        FIELD(ScanningPixelMode, Plain, {{26, 3, 2}}),
        FIELD(ScanningGrayMode, Plain, {{26, 1, 0}}),
        FIELD(ScanLineDirection, Plain, {{27, 7, 7}}),
        FIELD(ScanningBrightness, Plain, {{27, 6, 6}}),
        FIELD(ConstantCurrentStyle, Plain, {{27, 5, 0}}),
        FIELD(_16PixelReverse, Negated, {{28, 7, 7}}),
        FIELD(_8PixelReverse, Negated, {{28, 6, 6}}),
        FIELD(_4PixelReverse, Negated, {{28, 5, 5}}),
        FIELD(_2PixelReverse, Negated, {{28, 4, 4}}),
        FIELD(_16RowReverse, Negated, {{28, 3, 3}}),
        FIELD(_8RowReverse, Negated, {{28, 2, 2}}),
        FIELD(_4RowReverse, Negated, {{28, 1, 1}}),
        FIELD(_2RowReverse, Negated, {{28, 0, 0}}),
        FIELD(_16KouReverse, Negated, {{29, 7, 7}}),
        FIELD(_8KouReverse, Negated, {{29, 6, 6}}),
        FIELD(_4KouReverse, Negated, {{29, 5, 5}}),
        FIELD(_2KouReverse, Negated, {{29, 4, 4}}),
        FIELD(DataOutputRow, Plain, {{29, 3, 2}}),
        FIELD(ReturnPixel, Plain, {{29, 1, 0}}),
        FIELD(ReturnDirection, Plain, {{30, 7, 7}}),
        FIELD(DataReverse, Negated, {{30, 6, 6}}),
        FIELD(DotClockFrequency, Plain, {{30, 5, 5}, {30, 4, 4}, {30, 0, 0}}),
        FIELD(DotClockDutyCycle, Plain, {{30, 3, 1}}),
        FIELD(BrightnessManual, Plain, {{31, 7, 7}}),
        FIELD(HeaterManual, Plain, {{31, 6, 6}}),
        FIELD(AirCondManual, Plain, {{31, 5, 5}}),
        FIELD(FanManual, Plain, {{31, 4, 4}}),
        FIELD(PowerManual, Plain, {{31, 3, 3}}),
        FIELD(TemperatureAlarmNA, Plain, {{31, 2, 2}}),
        FIELD(SmokeAlarmNA, Plain, {{31, 1, 1}}),
        FIELD(HumidityAlarmNA, Plain, {{31, 0, 0}}),
        FIELD(ManualCloseDisplay, Plain, {{32, 7, 7}}),
        FIELD(ManualCloseHeater, Plain, {{32, 6, 6}}),
        FIELD(ManualCloseFanA, Plain, {{32, 5, 5}}),
        FIELD(ManualCloseFanB, Plain, {{32, 4, 4}}),
        FIELD(ManualCloseAirCondA, Plain, {{32, 3, 3}}),
        FIELD(ManualCloseAirCondB, Plain, {{32, 2, 2}}),
        FIELD(ManualCloseAirCondC, Plain, {{32, 1, 1}}),
        FIELD(ManualCloseAirCondD, Plain, {{32, 0, 0}}),
        FIELD(ManualClosePowerA, Plain, {{33, 7, 7}}),
        FIELD(ManualClosePowerB, Plain, {{33, 6, 6}}),
        FIELD(ManualClosePowerC, Plain, {{33, 5, 5}}),
        FIELD(ManualClosePowerD, Plain, {{33, 4, 4}}),
        FIELD(ManualClosePowerE, Plain, {{33, 3, 3}}),
        FIELD(ManualClosePowerF, Plain, {{33, 2, 2}}),
        FIELD(ManualClosePowerG, Plain, {{33, 1, 1}}),
        FIELD(ManualClosePowerH, Plain, {{33, 0, 0}}),
        FIELD(ManualBrightnessValue, Plain, {{36, 7, 0}}),
        FIELD(AutoBrightnessMinValue, Plain, {{48, 7, 0}}),
        FIELD(AutoBrightnessMaxValue, Plain, {{49, 7, 0}}),
        FIELD(AutoBrightnessEmptyValue, Plain, {{50, 7, 0}, {51, 7, 4}}),
        FIELD(AutoBrightnessFullValue, Plain, {{51, 3, 0}, {52, 7, 0}}),
        FIELD(SamplingSpeed, Plain, {{53, 7, 0}}),
        FIELD(ScanningBoardTotalNum, MinusOne, {{54, 7, 0}}),
        FIELD(ScanningRangeMultiple, Plain, {{56, 7, 6}}),
        FIELD(DisplayPositionMultiple, Plain, {{56, 5, 4}}),
        FIELD(TransDataSourceGrayLevel, Plain, {{56, 3, 2}}),
        FIELD(EnableLineAvailable, Negated, {{56, 1, 1}}),
        FIELD(LineCountingSelection, Plain, {{56, 0, 0}}),
        FIELD(CurrentValueBrightnessRed, Plain, {{57, 7, 0}}),
        FIELD(CurrentValueBrightnessGreen, Plain, {{58, 7, 0}}),
        FIELD(CurrentValueBrightnessBlue, Plain, {{59, 7, 0}}),
        FIELD(ThresholdVoltageBrightnessRed, Plain, {{60, 7, 6}}),
        FIELD(ThresholdVoltageBrightnessGreen, Plain, {{60, 5, 4}}),
        FIELD(ThresholdVoltageBrightnessBlue, Plain, {{60, 3, 2}}),
        FIELD(GCLKFrequecyMultiple, Plain, {{60, 1, 1}}),
        FIELD(CleanupShadowTime, Plain, {{61, 7, 3}}),
        FIELD(CleanupShadowDelay, Plain, {{61, 2, 0}}),
        FIELD(TransmittingCardHeartBeatTime, Plain, {{62, 7, 4}}),
        FIELD(ScanningBoardHeartBeatTime, Plain, {{62, 3, 0}}),
        FIELD(MaxBrightnessValue, Plain, {{144, 7, 0}, {145, 7, 0}}),
        FIELD(MaxPixelCurrentRed, Plain, {{146, 7, 0}, {147, 7, 0}}),
        FIELD(MaxPixelCurrentGreen, Plain, {{148, 7, 0}, {149, 7, 0}}),
        FIELD(MaxPixelCurrentBlue, Plain, {{150, 7, 0}, {151, 7, 0}}),
        FIELD(ModuleWidth, MinusOne, {{152, 7, 0}}),
        FIELD(ModuleHeight, MinusOne, {{153, 7, 0}}),
        FIELD(CabinetTotalRow, MinusOne, {{154, 7, 0}}),
        FIELD(CabinetTotalColumn, MinusOne, {{155, 7, 0}}),
        FIELD(CabinetTempSensorTotal, Plain, {{220, 7, 0}}),
        FIELD(CabinetBrightSensorTotal, Plain, {{221, 7, 0}}),
        FIELD(MultiBoardScanningBoardMode, Plain, {{21, 0, 0}}),
        FIELD(SignalInputDirection, Plain, {{255, 3, 0}}),
        FIELD(ScanningBoardTotalRow, MinusOne, {{253, 7, 0}}),
        FIELD(ScanningBoardTotalColumn, MinusOne, {{254, 7, 0}}),
        FIELD(BrightColorTemperature, Plain, {{255, 5, 4}}),
        FIELD(NetCompatibility, Plain, {{60, 0, 0}}),
        FIELD(MaxFactoryBrightnessRed, Plain, {{238, 7, 0}, {239, 7, 0}}),
        FIELD(MaxFactoryBrightnessGreen, Plain, {{240, 7, 0}, {241, 7, 0}}),
        FIELD(MaxBrightness31Value, Plain, {{242, 7, 0}, {243, 7, 0}}),
        FIELD(MaxFactoryBrightness31Red, Plain, {{244, 7, 0}, {245, 7, 0}}),
        FIELD(MaxFactoryBrightness31Green, Plain, {{246, 7, 0}, {247, 7, 0}}),
        FIELD(MaxBrightness0Value, Plain, {{222, 7, 0}, {223, 7, 0}}),
        FIELD(MaxFactoryBrightness0Red, Plain, {{224, 7, 0}, {225, 7, 0}}),
        FIELD(MaxFactoryBrightness0Green, Plain, {{226, 7, 0}, {227, 7, 0}}),
        FIELD(MaxBrightness32Value, Plain, {{228, 7, 0}, {229, 7, 0}}),
        FIELD(MaxFactoryBrightness32Red, Plain, {{230, 7, 0}, {231, 7, 0}}),
        FIELD(MaxFactoryBrightness32Green, Plain, {{232, 7, 0}, {233, 7, 0}}),
        FIELD(ChecksumForAdjustBrightPerPixel, Plain, {{35, 7, 0}}),
        FIELD(SDRAMClockDelay, Plain, {{34, 7, 7}}),
        FIELD(LineScanningIncrease, Plain, {{34, 6, 6}}),
        FIELD(AdjustBrightnessWidth, MinusOne, {{45, 7, 0}}),
        FIELD(AdjustBrightnessHeight, MinusOne, {{46, 7, 0}}),
        FIELD(MappingRed, Plain, {{34, 5, 4}}),
        FIELD(MappingGreen, Plain, {{34, 3, 2}}),
        FIELD(MappingBlue, Plain, {{34, 1, 0}}),
        FIELD(FirstScanningBordNumber, Plain, {{43, 7, 0}}),
        FIELD(Scanning32RowReverse, Negated, {{44, 6, 6}}),
        FIELD(Scanning32OutputRow, Plain, {{44, 5, 5}}),
        FIELD(LanPortBOutputX, Plain, {{40, 7, 0}, {41, 7, 4}}),
        FIELD(LanPortBOutputY, Plain, {{41, 3, 0}, {42, 7, 0}}),
        FIELD(GammaTableStatus, Plain, {{44, 0, 0}}),
        FIELD(GammaTableStyle, Plain, {{143, 0, 0}}),
        FIELD(AntidustAlarmValue, Plain, {{143, 7, 1}}),
        FIELD(SyncSpreadLevel, Plain, {{44, 4, 1}}),
        FIELD(EmcStyle, Plain, {{55, 7, 6}}),
        FIELD(EmcColumnEnableSpreadLevel, Plain, {{55, 5, 4}}),
        FIELD(EmcLineDischargeTime, MinusOne, {{55, 3, 0}}),
        FIELD(BadDetectionCurrentLevel, Plain, {{39, 7, 6}}),
        FIELD(LowBrightCompensationRed, Plain, {{37, 7, 3}}),
        FIELD(LowBrightCompensationGreen, Plain, {{37, 2, 0}, {38, 7, 5}}),
        FIELD(LowBrightCompensationBlue, Plain, {{38, 4, 0}}),
        FIELD(ScanningPortChangeable, Plain, {{21, 5, 5}}),
        FIELD(ScanningPortHorzMutiple, Plain, {{104, 7, 4}}),
        FIELD(ScanningBoardMirrorHorz, Plain, {{21, 4, 4}}),
        FIELD(ScanningBoardClockwise90Degree, Plain, {{21, 3, 3}}),
        FIELD(CabinetWidth, MinusOne, {{22, 7, 0}, {23, 7, 4}}),
        FIELD(CabinetHeight, MinusOne, {{23, 3, 0}, {24, 7, 0}}),
        FIELD(DM5958RowControl, Plain, {{21, 2, 2}}),
        FIELD(AdustBrightSetDataSource, Plain, {{39, 1, 0}}),
        FIELD(AdjustBrightThresholdDataSource, Plain, {{47, 7, 0}}),
        FIELD(FirstScanningBordNumber_LanPortC, Plain, {{121, 7, 0}}),
        FIELD(LanPortCOutputX, Plain, {{118, 7, 0}, {119, 7, 4}}),
        FIELD(LanPortCOutputY, Plain, {{119, 3, 0}, {120, 7, 0}}),
        FIELD(FirstScanningBordNumber_LanPortD, Plain, {{125, 7, 0}}),
        FIELD(LanPortDOutputX, Plain, {{122, 7, 0}, {123, 7, 4}}),
        FIELD(LanPortDOutputY, Plain, {{123, 3, 0}, {124, 7, 0}}),
        FIELD(DisplayAjustBrightData, Plain, {{126, 7, 7}}),
        FIELD(UseRawGammaTable, Plain, {{126, 6, 6}}),
        FIELD(UsePhotocellCascade, Plain, {{126, 5, 5}}),
        FIELD(TransmittingCardAddr, MinusOne, {{126, 3, 0}}),
        FIELD(Data39_b2tob5, Plain, {{39, 5, 2}}),
        FIELD(Data126_b4, Plain, {{126, 4, 4}}),
        FIELD(Data255_b6tob7, Plain, {{255, 7, 6}}),
        FIELD(Data117, Plain, {{117, 7, 0}}),
        FIELD(ScanType, Plain, {{111, 5, 0}}),
        FIELD(DisplayUnitWidth, Plain, {{112, 7, 0}}),
        FIELD(DisplayUnitHeight, Plain, {{113, 7, 0}}),
        FIELD(RedundancyUnitLength, Plain, {{114, 7, 0}}),
    };

    // Each array element fills one whole byte with Plain coding. get and set are auto so that
    // whatever CARDPARAMS_ELEMENT yields passes straight to MakeField.
    auto element = [&](const char* name, int index, auto get, auto set, int byte) {
        fields.push_back(MakeField<P>(name, index, get, set, FieldCoding::Plain, {{byte, 7, 0}}));
    };
    // Elements 0..23 fill bytes 64..87, right before the scanning port bytes that start at 88.
    for (int i = 0; i < 24; ++i) element("UnRegularPixelTable", i, CARDPARAMS_ELEMENT(P, UnRegularPixelTable), 64 + i);
    // Fills bytes 128..142, leaving byte 143 to GammaTableStyle and AntidustAlarmValue.
    for (int i = 0; i < 15; ++i) element("OrderNumber", i, CARDPARAMS_ELEMENT(P, OrderNumber), 128 + i);
    // The eight arrays are filled in the same loop, but each keeps its own 8-byte run starting at
    // 156, 164, … 212. The last run ends at 219, just before the sensor totals at 220 and 221.
    for (int i = 0; i < 8; ++i) {
        element("RatingVoltageRightBottom", i, CARDPARAMS_ELEMENT(P, RatingVoltageRightBottom), 156 + i);
        element("RatingVoltageRightTop", i, CARDPARAMS_ELEMENT(P, RatingVoltageRightTop), 164 + i);
        element("RatingVoltageLeftBottom", i, CARDPARAMS_ELEMENT(P, RatingVoltageLeftBottom), 172 + i);
        element("RatingVoltageLeftTop", i, CARDPARAMS_ELEMENT(P, RatingVoltageLeftTop), 180 + i);
        element("RatingFanSpeedRightBottom", i, CARDPARAMS_ELEMENT(P, RatingFanSpeedRightBottom), 188 + i);
        element("RatingFanSpeedRightTop", i, CARDPARAMS_ELEMENT(P, RatingFanSpeedRightTop), 196 + i);
        element("RatingFanSpeedLeftBottom", i, CARDPARAMS_ELEMENT(P, RatingFanSpeedLeftBottom), 204 + i);
        element("RatingFanSpeedLeftTop", i, CARDPARAMS_ELEMENT(P, RatingFanSpeedLeftTop), 212 + i);
    }
    for (int i = 0; i < 2; ++i) element("Data248to249", i, CARDPARAMS_ELEMENT(P, Data248to249), 248 + i);

    // Two 12-bit positions share three bytes per cabinet.
    for (int i = 0; i < kCabinetCount; ++i) {
        // Cabinet 2, for example, starts at 262: X takes byte 262 and the high nibble of 263, and
        // Y takes the low nibble of 263 and byte 264.
        const int at = 256 + 3 * i;
        fields.push_back(MakeField<P>("CabinetPosX", i, CARDPARAMS_ELEMENT(P, CabinetPosX), FieldCoding::Plain,
                                      {{at, 7, 0}, {at + 1, 7, 4}}));
        fields.push_back(MakeField<P>("CabinetPosY", i, CARDPARAMS_ELEMENT(P, CabinetPosY), FieldCoding::Plain,
                                      {{at + 1, 3, 0}, {at + 2, 7, 0}}));
    }

    // The scanning port offsets: the low nibble of a byte per port for the horizontal one,
    // the high nibble plus a fifth bit gathered in bytes 109-110 (ports 1-16) or 104 (17-20)
    // for the vertical one.
    for (int i = 0; i < 20; ++i) {
        // Ports 0..15 use bytes 88..103, and ports 16..19 use 105..108, skipping byte 104.
        const int nibbleByte = i < 16 ? 88 + i : 89 + i;
        // Port 10 takes byte 110 bit 2, and port 17 takes byte 104 bit 1. Byte 104's high nibble
        // belongs to ScanningPortHorzMutiple. Listing highBit first makes it bit 4 of the 5-bit
        // vertical value.
        const BitRange highBit = i < 16 ? BitRange{109 + i / 8, i % 8, i % 8} : BitRange{104, i - 16, i - 16};
        fields.push_back(MakeField<P>("ScanningPortOffsetVert", i, CARDPARAMS_ELEMENT(P, ScanningPortOffsetVert),
                                      FieldCoding::Plain, {highBit, {nibbleByte, 7, 4}}));
        fields.push_back(MakeField<P>("ScanningPortOffsetHorz", i, CARDPARAMS_ELEMENT(P, ScanningPortOffsetHorz),
                                      FieldCoding::Plain, {{nibbleByte, 3, 0}}));
    }
    return fields;
}

#undef FIELD

// Every Pro entry is Plain. The macro moves minProtocol to MakeField's last parameter, after the
// pieces.
#define PRO_FIELD(member, minProtocol, ...) \
    MakeField<Pro>(#member, 0, CARDPARAMS_SCALAR(Pro, member), FieldCoding::Plain, __VA_ARGS__, minProtocol)

// Byte numbers here reach past the base block, from 1024 up to 3367, and each entry carries the
// minimum protocol value it is stored with.
std::vector<ProFieldLayout> MakeProLayouts() {
    std::vector<ProFieldLayout> fields = {
        PRO_FIELD(CompensateRed, 422, {{1024, 7, 0}, {1025, 7, 0}}),
        PRO_FIELD(CompensateGreen, 422, {{1026, 7, 0}, {1027, 7, 0}}),
        PRO_FIELD(CompensateBlue, 422, {{1028, 7, 0}, {1029, 7, 0}}),
        PRO_FIELD(GrayDepth, 422, {{1030, 7, 4}}),
        PRO_FIELD(SignalInputDirection_LanB, 421, {{3072, 7, 4}}),
        PRO_FIELD(SignalInputDirection_LanC, 421, {{3072, 3, 0}}),
        PRO_FIELD(SignalInputDirection_LanD, 421, {{3073, 7, 4}}),
        PRO_FIELD(LanPortTotalNumber, 421, {{3079, 3, 0}}),
    };
    // Only the first four lan ports have a place in the image.
    for (int i = 0; i < 4; ++i) {
        // Row and column bytes alternate per port: port 0 uses 3080 and 3081, and port 3 uses 3086
        // and 3087.
        fields.push_back(MakeField<Pro>("ScanningBoardRow_LanPort", i, CARDPARAMS_ELEMENT(Pro, ScanningBoardRow_LanPort),
                                        FieldCoding::Plain, {{3080 + 2 * i, 7, 0}}, 421));
        fields.push_back(MakeField<Pro>("ScanningBoardColumn_LanPort", i,
                                        CARDPARAMS_ELEMENT(Pro, ScanningBoardColumn_LanPort), FieldCoding::Plain,
                                        {{3081 + 2 * i, 7, 0}}, 421));
    }
    // One byte per entry, filling bytes 3112 through 3367.
    for (int i = 0; i < 256; ++i)
        fields.push_back(MakeField<Pro>("ScanningBoardOrderCumstom", i, CARDPARAMS_ELEMENT(Pro, ScanningBoardOrderCumstom),
                                        FieldCoding::Plain, {{3112 + i, 7, 0}}, 421));
    return fields;
}

#undef PRO_FIELD

}  // namespace

// The area runs from its first offset up to its second. Above421 is tested first, so a protocol
// passing both tests gets the span between the two Pro parts. One passing only Above420 gets the
// span from Pro part 1 to Pro part 2, and any other protocol gets everything from Pro part 1 to
// the image end.
ImageArea ExtensionArea(ProtocolVersion protocol) {
    if (protocol.Above421()) return {kProPart1Offset + kProPart1Size, kProPart2Offset};
    if (protocol.Above420()) return {kProPart1Offset, kProPart2Offset};
    return {kProPart1Offset, kConfigImageSize};
}

// Built on the first call and shared by later ones. The returned reference stays valid for the
// rest of the program, and the entry order is the same on every call.
const std::vector<BaseFieldLayout>& BaseFieldLayouts() {
    static const std::vector<BaseFieldLayout> fields = MakeBaseLayouts();
    return fields;
}

// Built once, like BaseFieldLayouts, and returned in the order MakeProLayouts appends.
const std::vector<ProFieldLayout>& ProFieldLayouts() {
    static const std::vector<ProFieldLayout> fields = MakeProLayouts();
    return fields;
}

}  // namespace cardparams
