/*
 * Holds the card's parameter memory as fixed-size byte arrays and as three records:
 * SystemConfigureParam for the base block, SystemConfigureParamPro for the newer-protocol parts,
 * and SystemConfigureParamExtend, which mirrors the whole image byte for byte. The records carry
 * no positions. The layout tables in param_layout.h map each field to bits of the image, and the
 * conversions pack or unpack the fields for a given ProtocolVersion. Every member defaults to
 * zero, so a freshly made record is all zero and compares equal to another fresh one.
 */
#pragma once
#include <array>
#include <cstdint>

// The transmitting card's parameter memory and the records that name its fields.
// The records are plain data shared by the card control and the configuration tool;
// where each field lives in the memory image is fixed by the codec's layout tables
// (param_layout.h). Field names follow the card's parameter names, which are also the
// keys of the parameter INI file; names that begin with a digit get a leading "_".
namespace cardparams {

// The whole image is the 1,024-byte base block at offsets 0-1023 followed by 3,072 further bytes,
// so 4,096 = 1,024 + 3,072.
constexpr int kConfigImageSize = 4096;   // ConfigMemoryImage
constexpr int kRawParamBlockSize = 1024; // RawParamBlock: the base parameter block
// 224 + 1,024: the first Pro part fills buffer 0-223 and the second fills 224-1247. So image
// offset 3079 sits at buffer index 224 + (3079 - 3072) = 231.
constexpr int kProParamImageSize = 1248; // ProParamImage: image 1024-1247, then 3072-4095
constexpr int kProPart1Offset = 1024;    // first Pro part in the image
// kProPart1Offset + kProPart1Size = 1248, where the extension area begins above 4.2.1.
constexpr int kProPart1Size = 224;
constexpr int kProPart2Offset = 3072;    // second Pro part in the image
// kProPart2Offset + kProPart2Size = 4096, the end of the image.
constexpr int kProPart2Size = 1024;
// Equals the bounds of CabinetPosX and CabinetPosY, which are written as the literal 256.
constexpr int kCabinetCount = 256;

using ConfigMemoryImage = std::array<uint8_t, kConfigImageSize>;
using RawParamBlock = std::array<uint8_t, kRawParamBlockSize>;
using ProParamImage = std::array<uint8_t, kProParamImageSize>;

// The base block's fields and the ones later protocol versions added to it.
struct SystemConfigureParam {
    // Each field's type fixes its range. FieldLayout::set truncates to that type, so a value wider
    // than its field loses its high bits before it reaches the image.
    uint16_t SignWidth = {};
    uint16_t SignHeight = {};
    uint32_t SamplingWidth = {};
    uint32_t SamplingHeight = {};
    uint16_t SamplingPosX = {};
    uint16_t SamplingPosY = {};
    uint8_t BrightnessRed = {};
    uint8_t BrightnessGreen = {};
    uint8_t BrightnessBlue = {};
    uint8_t Alternate = {};
    uint8_t Reverse = {};
    uint8_t BlackScreen = {};
    uint8_t Locked = {};
    uint8_t VirtualPixel = {};
    uint8_t MirrorHorz = {};
    uint8_t MirrorVert = {};
    uint8_t Clockwise90Degree = {};
    uint8_t Zoom = {};
    uint8_t ReceiveScanning = {};
    uint8_t DoubleSidedCopying = {};
    uint8_t MonitorEnvironment = {};
    uint8_t DetectPerPixel = {};
    uint8_t AdjustBrightnessPerPixel = {};
    uint8_t VoiceAvailable = {};
    uint8_t VoiceValueLeft = {};
    uint8_t VoiceValueRight = {};
    uint8_t LineSignalReverse = {};
    uint8_t LineSignalAdjustHorz = {};
    uint8_t LineSignalAdjustValue = {};
    uint8_t FieldSignalReverse = {};
    uint8_t FieldSignalAdjustVert = {};
    uint8_t FieldSignalAdjustValue = {};
    uint8_t SamplingPointClockReverse = {};
    uint8_t SamplingPointClockDelay = {};
    uint8_t Sampling4to1 = {};
    uint8_t SamplingTriColor = {};
    uint8_t KVTGrayeMode = {};
    uint8_t TestingSpeed = {};
    uint8_t TestingRed = {};
    uint8_t TestingGreen = {};
    uint8_t TestingBlue = {};
    uint8_t RealtimeTesting = {};
    uint8_t GridUnit = {};
    uint8_t GrayscaleBar = {};
    uint8_t OffStateBlackScreen = {};
    uint16_t ScanningRange = {};
    uint8_t ScanningAsynchronous = {};
    uint8_t ScanCounting = {};
    uint8_t ScanningMode = {};
    uint8_t ScanningPixelMode = {};
    uint8_t ScanningGrayMode = {};
    uint8_t ScanLineDirection = {};
    uint8_t ScanningBrightness = {};
    uint8_t ConstantCurrentStyle = {};
    uint8_t _16PixelReverse = {};
    uint8_t _8PixelReverse = {};
    uint8_t _4PixelReverse = {};
    uint8_t _2PixelReverse = {};
    uint8_t _16RowReverse = {};
    uint8_t _8RowReverse = {};
    uint8_t _4RowReverse = {};
    uint8_t _2RowReverse = {};
    uint8_t _16KouReverse = {};
    uint8_t _8KouReverse = {};
    uint8_t _4KouReverse = {};
    uint8_t _2KouReverse = {};
    uint8_t DataOutputRow = {};
    uint8_t ReturnPixel = {};
    uint8_t ReturnDirection = {};
    uint8_t DataReverse = {};
    uint8_t DotClockFrequency = {};
    uint8_t DotClockDutyCycle = {};
    uint8_t BrightnessManual = {};
    uint8_t HeaterManual = {};
    uint8_t AirCondManual = {};
    uint8_t FanManual = {};
    uint8_t PowerManual = {};
    uint8_t TemperatureAlarmNA = {};
    uint8_t SmokeAlarmNA = {};
    uint8_t HumidityAlarmNA = {};
    uint8_t ManualCloseDisplay = {};
    uint8_t ManualCloseHeater = {};
    uint8_t ManualCloseFanA = {};
    uint8_t ManualCloseFanB = {};
    uint8_t ManualCloseAirCondA = {};
    uint8_t ManualCloseAirCondB = {};
    uint8_t ManualCloseAirCondC = {};
    uint8_t ManualCloseAirCondD = {};
    uint8_t ManualClosePowerA = {};
    uint8_t ManualClosePowerB = {};
    uint8_t ManualClosePowerC = {};
    uint8_t ManualClosePowerD = {};
    uint8_t ManualClosePowerE = {};
    uint8_t ManualClosePowerF = {};
    uint8_t ManualClosePowerG = {};
    uint8_t ManualClosePowerH = {};
    uint8_t ManualBrightnessValue = {};
    uint8_t AutoBrightnessMinValue = {};
    uint8_t AutoBrightnessMaxValue = {};
    uint16_t AutoBrightnessEmptyValue = {};
    uint16_t AutoBrightnessFullValue = {};
    uint8_t SamplingSpeed = {};
    uint16_t ScanningBoardTotalNum = {};
    uint8_t ScanningRangeMultiple = {};
    uint8_t DisplayPositionMultiple = {};
    uint8_t TransDataSourceGrayLevel = {};
    uint8_t EnableLineAvailable = {};
    uint8_t LineCountingSelection = {};
    uint8_t CurrentValueBrightnessRed = {};
    uint8_t CurrentValueBrightnessGreen = {};
    uint8_t CurrentValueBrightnessBlue = {};
    uint8_t ThresholdVoltageBrightnessRed = {};
    uint8_t ThresholdVoltageBrightnessGreen = {};
    uint8_t ThresholdVoltageBrightnessBlue = {};
    uint8_t GCLKFrequecyMultiple = {};
    uint8_t CleanupShadowTime = {};
    uint8_t CleanupShadowDelay = {};
    uint8_t TransmittingCardHeartBeatTime = {};
    uint8_t ScanningBoardHeartBeatTime = {};
    // Array members are read and written one element at a time, with FieldLayout::index naming the
    // element.
    uint8_t UnRegularPixelTable[24] = {};
    // Fifteen characters with no room kept for a terminator. A shorter string copied in with
    // memcpy stays terminated only because the rest of the array starts zeroed.
    char OrderNumber[15] = {};
    uint16_t MaxBrightnessValue = {};
    uint16_t MaxPixelCurrentRed = {};
    uint16_t MaxPixelCurrentGreen = {};
    uint16_t MaxPixelCurrentBlue = {};
    uint16_t ModuleWidth = {};
    uint16_t ModuleHeight = {};
    uint16_t CabinetTotalRow = {};
    uint16_t CabinetTotalColumn = {};
    uint8_t RatingVoltageRightBottom[8] = {};
    uint8_t RatingVoltageRightTop[8] = {};
    uint8_t RatingVoltageLeftBottom[8] = {};
    uint8_t RatingVoltageLeftTop[8] = {};
    uint8_t RatingFanSpeedRightBottom[8] = {};
    uint8_t RatingFanSpeedRightTop[8] = {};
    uint8_t RatingFanSpeedLeftBottom[8] = {};
    uint8_t RatingFanSpeedLeftTop[8] = {};
    uint8_t CabinetTempSensorTotal = {};
    uint8_t CabinetBrightSensorTotal = {};
    // The entries are 16 bits wide: the tests put 0xABC, which needs 12 bits, into
    // CabinetPosY[255].
    uint16_t CabinetPosX[256] = {};
    uint16_t CabinetPosY[256] = {};
    uint8_t MultiBoardScanningBoardMode = {};
    uint8_t SignalInputDirection = {};
    uint16_t ScanningBoardTotalRow = {};
    uint16_t ScanningBoardTotalColumn = {};
    uint8_t BrightColorTemperature = {};
    uint8_t NetCompatibility = {};
    uint16_t MaxFactoryBrightnessRed = {};
    uint16_t MaxFactoryBrightnessGreen = {};
    uint16_t MaxBrightness31Value = {};
    uint16_t MaxFactoryBrightness31Red = {};
    uint16_t MaxFactoryBrightness31Green = {};
    uint16_t MaxBrightness0Value = {};
    uint16_t MaxFactoryBrightness0Red = {};
    uint16_t MaxFactoryBrightness0Green = {};
    uint16_t MaxBrightness32Value = {};
    uint16_t MaxFactoryBrightness32Red = {};
    uint16_t MaxFactoryBrightness32Green = {};
    uint8_t ChecksumForAdjustBrightPerPixel = {};
    // Shares image byte 63 with Data63, so the packers write these two in a fixed order instead of
    // through the generic layout loop.
    uint8_t ChecksumForParameterLoading = {};
    uint8_t SDRAMClockDelay = {};
    uint8_t LineScanningIncrease = {};
    uint16_t AdjustBrightnessWidth = {};
    uint16_t AdjustBrightnessHeight = {};
    uint8_t MappingRed = {};
    uint8_t MappingGreen = {};
    uint8_t MappingBlue = {};
    uint8_t FirstScanningBordNumber = {};
    uint8_t Scanning32RowReverse = {};
    uint8_t Scanning32OutputRow = {};
    uint16_t LanPortBOutputX = {};
    uint16_t LanPortBOutputY = {};
    uint8_t GammaTableStatus = {};
    uint8_t GammaTableStyle = {};
    uint8_t AntidustAlarmValue = {};
    uint8_t SyncSpreadLevel = {};
    uint8_t EmcStyle = {};
    uint8_t EmcColumnEnableSpreadLevel = {};
    uint8_t EmcLineDischargeTime = {};
    uint8_t BadDetectionCurrentLevel = {};
    uint8_t LowBrightCompensationRed = {};
    uint8_t LowBrightCompensationGreen = {};
    uint8_t LowBrightCompensationBlue = {};
    uint8_t ScanningPortChangeable = {};
    uint8_t ScanningPortHorzMutiple = {};
    uint8_t ScanningBoardMirrorHorz = {};
    uint8_t ScanningBoardClockwise90Degree = {};
    uint16_t CabinetWidth = {};
    uint16_t CabinetHeight = {};
    uint8_t DM5958RowControl = {};
    uint8_t AdustBrightSetDataSource = {};
    uint8_t AdjustBrightThresholdDataSource = {};
    uint8_t ScanningPortOffsetVert[20] = {};
    uint8_t ScanningPortOffsetHorz[20] = {};
    uint8_t FirstScanningBordNumber_LanPortC = {};
    uint16_t LanPortCOutputX = {};
    uint16_t LanPortCOutputY = {};
    uint8_t FirstScanningBordNumber_LanPortD = {};
    uint16_t LanPortDOutputX = {};
    uint16_t LanPortDOutputY = {};
    uint8_t DisplayAjustBrightData = {};
    uint8_t UseRawGammaTable = {};
    uint8_t UsePhotocellCascade = {};
    uint8_t TransmittingCardAddr = {};
    uint8_t Data39_b2tob5 = {};
    uint8_t Data63 = {};
    uint8_t Data126_b4 = {};
    uint8_t Data248to249[2] = {};
    uint8_t Data255_b6tob7 = {};
    uint8_t Data117 = {};
    // No packer writes this field, so its value never reaches the image from the record.
    uint8_t Data111_b6tob7 = {};
    uint8_t ScanType = {};
    uint8_t DisplayUnitWidth = {};
    uint8_t DisplayUnitHeight = {};
    uint8_t RedundancyUnitLength = {};
    // Image bytes 115-116, which it shares with OutputWidth_LanA through OutputWidth_LanD; these
    // are packed outside the layout tables.
    uint8_t Data115to116[2] = {};
    // Image bytes 234-237 hold major, minor, build, 0. ProtocolVersion::FromBytes reads the first
    // three, and the fourth plays no part in the version value.
    uint8_t ProtocolVersionNumber[4] = {};
    uint8_t OutputWidth_LanA = {};
    uint8_t OutputWidth_LanB = {};
    uint8_t OutputWidth_LanC = {};
    uint8_t OutputWidth_LanD = {};

    // Field by field: the padding between fields holds no value.
    bool operator==(const SystemConfigureParam&) const = default;
};

// The newer-protocol parts (image 1024-1030 above 4.2.1; 3072-3367 above 4.2.0).
struct SystemConfigureParamPro {
    // Stored big-endian at image 1024-1025: 0x1234 becomes 0x12 then 0x34. A read at 4.2.1 leaves
    // it at 0, as the tests check.
    uint16_t CompensateRed = {};
    uint16_t CompensateGreen = {};
    uint16_t CompensateBlue = {};
    // The tests write GrayDepth 0xA and expect the high four bits of image byte 1030 to hold it,
    // so the byte reads 0xA0.
    uint8_t GrayDepth = {};
    uint8_t SignalInputDirection_LanB = {};
    uint8_t SignalInputDirection_LanC = {};
    uint8_t SignalInputDirection_LanD = {};
    // Sits at image 3079, in the second part, which protocols above 4.2.0 carry.
    uint8_t LanPortTotalNumber = {};
    uint8_t ScanningBoardRow_LanPort[16] = {};
    uint8_t ScanningBoardColumn_LanPort[16] = {};
    // Its 256 bytes end at image 3367, the last byte of the second Pro part's range (3072-3367);
    // ScanningBoardOrderCumstom[255] lands on 3367.
    uint8_t ScanningBoardOrderCumstom[256] = {};

    // The defaulted comparison walks every member, array elements included, so the tests can
    // compare whole records after a failed read.
    bool operator==(const SystemConfigureParamPro&) const = default;
};

// The extended areas, indexed by image offset: byte k is byte k of ConfigMemoryImage.
struct SystemConfigureParamExtend {
    // Only the protocol's ExtensionArea moves between this record and a file. That area stays
    // clear of the Pro parts: 1024-1247 above 4.2.1, and 3072 upward above 4.2.0.
    uint8_t Data[kConfigImageSize] = {};

    bool operator==(const SystemConfigureParamExtend&) const = default;
};

}  // namespace cardparams
