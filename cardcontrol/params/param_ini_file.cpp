/*
 * Reads and writes the card parameter INI files: a verify header, a format version and one section
 * whose keys carry the SystemConfigureParam fields, the configuration image's extension bytes and
 * the Pro fields. A key table built once gives each record key its accessors, default and first
 * format version, so ReadRecord handles files of any version and WriteRecord writes every key in
 * table order. Readers verify the header and read under one batch; writers gather every write in
 * an IniWriter whose Finish yields the status. The protocol picks which extension ranges or Pro
 * key groups appear, and the file's version picks how wide gamma keys are.
 */
#include "cardcontrol/params/param_ini_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardcontrol/params/field_access.h"
#include "cardcontrol/params/param_codec.h"
#include "cardcontrol/params/param_layout.h"
#include "platform/core/profile_ini.h"

namespace cardparams {

namespace {

using P = SystemConfigureParam;
using Pro = SystemConfigureParamPro;

// Every reader below checks this key through Verified and returns kStatusBadFile without it;
// WriteHeader writes it.
const char* const kVerifySection = "VerifyHead";
const char* const kVerifyKey = "verify";
const char* const kVerifyText = "CORVALINDER";
// FormatVersion reads this key and falls back to 1; WriteHeader stores
// ParamProtocol::iniFormatVersion here.
const char* const kVersionSection = "VersionNumber";
const char* const kVersionKey = "version";
// Record, extension and Pro keys all share this one section, so their names must stay distinct.
const char* const kParamSection = "SystemConfigParam";

constexpr int kFirstExtensionVersion = 17;  // files from here on carry the extension keys
constexpr int kFirstWordGammaVersion = 18;  // ... and the gamma tables as 16-bit entries

// ---------------------------------------------------------------------------------------
// Keys of SystemConfigureParam

enum class KeyKind { Number, OrderText, ProtocolText };

// What a file older than a key's first version does with the key's field.
enum class Older { Keep, Set, OtherKey };

// One record key: how to reach its field, how the file renders it, and what a file too old to
// carry it does to the field. ReadRecord and WriteRecord both walk the table of these in order.
struct IniKey {
    std::string key;
    std::string field;  // the record member, as the layout names it
    // Array element for keys made by ElementKey, 0 for scalars; it is passed to get and set
    // unchanged.
    int index = 0;
    // TextKey leaves both accessors null, so the text kinds must never reach a call through get or
    // set.
    uint32_t (*get)(const P&, int) = nullptr;
    void (*set)(P&, int, uint32_t) = nullptr;
    KeyKind kind = KeyKind::Number;
    // Used when a file of version since or later lacks the key; older files follow the older rule
    // instead.
    uint32_t defaultValue = 0;
    int since = 1;  // first format version that carries the key
    Older older = Older::Keep;
    uint32_t olderValue = 0;    // Older::Set: the value; Older::OtherKey: its default
    std::string olderKey;       // Older::OtherKey
    bool writeOnly = false;     // written for the card's sake, never read back
    bool above420Only = false;  // carried only when the protocol is above 4.2.0
};

using Getter = uint32_t (*)(const P&, int);
using Setter = void (*)(P&, int, uint32_t);

// Registers a scalar key whose file name is also the member name.
void Key(std::vector<IniKey>& keys, const char* name, Getter get, Setter set) {
    IniKey k;
    k.key = name;
    // A member name cannot start with a digit: "16PixelReverse" is _16PixelReverse.
    k.field = name[0] >= '0' && name[0] <= '9' ? std::string("_") + name : std::string(name);
    k.get = get;
    k.set = set;
    keys.push_back(k);
}

void ElementKey(std::vector<IniKey>& keys, const char* name, int index, Getter get, Setter set) {
    IniKey k;
    // File names are 1-based: index 0 of UnRegularPixelTable is the key UnRegularPixelTable_1.
    k.key = std::string(name) + "_" + std::to_string(index + 1);
    k.field = name;
    k.index = index;
    k.get = get;
    k.set = set;
    keys.push_back(k);
}

// Registers count consecutive elements, keyed name_1 to name_count.
void ArrayKeys(std::vector<IniKey>& keys, const char* name, int count, Getter get, Setter set) {
    for (int i = 0; i < count; ++i) ElementKey(keys, name, i, get, set);
}

// Text keys carry no accessors; ReadRecord and WriteRecord handle OrderNumber and
// ProtocolVersionNumber by their kind.
void TextKey(std::vector<IniKey>& keys, const char* name, KeyKind kind) {
    IniKey k;
    k.key = name;
    k.field = name;
    k.kind = kind;
    keys.push_back(k);
}

// Linear search by file key name, so element keys are found by their suffixed names such as
// Data248to249_1; nullptr when no key matches.
IniKey* Find(std::vector<IniKey>& keys, const std::string& name) {
    for (IniKey& k : keys)
        if (k.key == name) return &k;
    return nullptr;
}

// Keys that a file older than `since` does not carry: the field keeps its value, or is set.
void Since(std::vector<IniKey>& keys, int since, std::initializer_list<const char*> names, Older older = Older::Keep,
           uint32_t value = 0) {
    // Each name must already be registered, because Find's result is used without a check; a later
    // call on the same key replaces all three fields.
    for (const char* name : names) {
        IniKey* k = Find(keys, name);
        k->since = since;
        k->older = older;
        k->olderValue = value;
    }
}

// Same rule: the key must already exist. A default only applies to a key missing from a file of
// version since or later.
void Default(std::vector<IniKey>& keys, std::initializer_list<const char*> names, uint32_t value) {
    for (const char* name : names) Find(keys, name)->defaultValue = value;
}

// Table order is the order in which WriteRecord writes the keys and ReadRecord reads and logs
// them. Every Since, Default or flag change must come after the key it names is registered.
std::vector<IniKey> MakeIniKeys() {
    std::vector<IniKey> keys;
    Key(keys, "SignWidth", CARDPARAMS_SCALAR(P, SignWidth));
    Key(keys, "SignHeight", CARDPARAMS_SCALAR(P, SignHeight));
    Key(keys, "SamplingWidth", CARDPARAMS_SCALAR(P, SamplingWidth));
    Key(keys, "SamplingHeight", CARDPARAMS_SCALAR(P, SamplingHeight));
    Key(keys, "SamplingPosX", CARDPARAMS_SCALAR(P, SamplingPosX));
    Key(keys, "SamplingPosY", CARDPARAMS_SCALAR(P, SamplingPosY));
    Key(keys, "BrightnessRed", CARDPARAMS_SCALAR(P, BrightnessRed));
    Key(keys, "BrightnessGreen", CARDPARAMS_SCALAR(P, BrightnessGreen));
    Key(keys, "BrightnessBlue", CARDPARAMS_SCALAR(P, BrightnessBlue));
    Key(keys, "Alternate", CARDPARAMS_SCALAR(P, Alternate));
    Key(keys, "Reverse", CARDPARAMS_SCALAR(P, Reverse));
    Key(keys, "BlackScreen", CARDPARAMS_SCALAR(P, BlackScreen));
    Key(keys, "Locked", CARDPARAMS_SCALAR(P, Locked));
    Key(keys, "VirtualPixel", CARDPARAMS_SCALAR(P, VirtualPixel));
    Key(keys, "MirrorHorz", CARDPARAMS_SCALAR(P, MirrorHorz));
    Key(keys, "MirrorVert", CARDPARAMS_SCALAR(P, MirrorVert));
    Key(keys, "Clockwise90Degree", CARDPARAMS_SCALAR(P, Clockwise90Degree));
    Key(keys, "Zoom", CARDPARAMS_SCALAR(P, Zoom));
    Key(keys, "ReceiveScanning", CARDPARAMS_SCALAR(P, ReceiveScanning));
    Key(keys, "DoubleSidedCopying", CARDPARAMS_SCALAR(P, DoubleSidedCopying));
    Key(keys, "MonitorEnvironment", CARDPARAMS_SCALAR(P, MonitorEnvironment));
    Key(keys, "DetectPerPixel", CARDPARAMS_SCALAR(P, DetectPerPixel));
    Key(keys, "AdjustBrightnessPerPixel", CARDPARAMS_SCALAR(P, AdjustBrightnessPerPixel));
    Key(keys, "VoiceAvailable", CARDPARAMS_SCALAR(P, VoiceAvailable));
    Key(keys, "VoiceValueLeft", CARDPARAMS_SCALAR(P, VoiceValueLeft));
    Key(keys, "VoiceValueRight", CARDPARAMS_SCALAR(P, VoiceValueRight));
    Key(keys, "LineSignalReverse", CARDPARAMS_SCALAR(P, LineSignalReverse));
    Key(keys, "LineSignalAdjustHorz", CARDPARAMS_SCALAR(P, LineSignalAdjustHorz));
    Key(keys, "LineSignalAdjustValue", CARDPARAMS_SCALAR(P, LineSignalAdjustValue));
    Key(keys, "FieldSignalReverse", CARDPARAMS_SCALAR(P, FieldSignalReverse));
    Key(keys, "FieldSignalAdjustVert", CARDPARAMS_SCALAR(P, FieldSignalAdjustVert));
    Key(keys, "FieldSignalAdjustValue", CARDPARAMS_SCALAR(P, FieldSignalAdjustValue));
    Key(keys, "SamplingPointClockReverse", CARDPARAMS_SCALAR(P, SamplingPointClockReverse));
    Key(keys, "SamplingPointClockDelay", CARDPARAMS_SCALAR(P, SamplingPointClockDelay));
    Key(keys, "Sampling4to1", CARDPARAMS_SCALAR(P, Sampling4to1));
    Key(keys, "SamplingTriColor", CARDPARAMS_SCALAR(P, SamplingTriColor));
    Key(keys, "KVTGrayeMode", CARDPARAMS_SCALAR(P, KVTGrayeMode));
    Key(keys, "TestingSpeed", CARDPARAMS_SCALAR(P, TestingSpeed));
    Key(keys, "TestingRed", CARDPARAMS_SCALAR(P, TestingRed));
    Key(keys, "TestingGreen", CARDPARAMS_SCALAR(P, TestingGreen));
    Key(keys, "TestingBlue", CARDPARAMS_SCALAR(P, TestingBlue));
    Key(keys, "RealtimeTesting", CARDPARAMS_SCALAR(P, RealtimeTesting));
    Key(keys, "GridUnit", CARDPARAMS_SCALAR(P, GridUnit));
    Key(keys, "GrayscaleBar", CARDPARAMS_SCALAR(P, GrayscaleBar));
    Key(keys, "OffStateBlackScreen", CARDPARAMS_SCALAR(P, OffStateBlackScreen));
    Key(keys, "ScanningRange", CARDPARAMS_SCALAR(P, ScanningRange));
    Key(keys, "ScanningAsynchronous", CARDPARAMS_SCALAR(P, ScanningAsynchronous));
    Key(keys, "ScanCounting", CARDPARAMS_SCALAR(P, ScanCounting));
    Key(keys, "ScanningMode", CARDPARAMS_SCALAR(P, ScanningMode));
    Key(keys, "ScanningPixelMode", CARDPARAMS_SCALAR(P, ScanningPixelMode));
    Key(keys, "ScanningGrayMode", CARDPARAMS_SCALAR(P, ScanningGrayMode));
    Key(keys, "ScanLineDirection", CARDPARAMS_SCALAR(P, ScanLineDirection));
    Key(keys, "ScanningBrightness", CARDPARAMS_SCALAR(P, ScanningBrightness));
    Key(keys, "ConstantCurrentStyle", CARDPARAMS_SCALAR(P, ConstantCurrentStyle));
    Key(keys, "16PixelReverse", CARDPARAMS_SCALAR(P, _16PixelReverse));
    Key(keys, "8PixelReverse", CARDPARAMS_SCALAR(P, _8PixelReverse));
    Key(keys, "4PixelReverse", CARDPARAMS_SCALAR(P, _4PixelReverse));
    Key(keys, "2PixelReverse", CARDPARAMS_SCALAR(P, _2PixelReverse));
    Key(keys, "16RowReverse", CARDPARAMS_SCALAR(P, _16RowReverse));
    Key(keys, "8RowReverse", CARDPARAMS_SCALAR(P, _8RowReverse));
    Key(keys, "4RowReverse", CARDPARAMS_SCALAR(P, _4RowReverse));
    Key(keys, "2RowReverse", CARDPARAMS_SCALAR(P, _2RowReverse));
    Key(keys, "16KouReverse", CARDPARAMS_SCALAR(P, _16KouReverse));
    Key(keys, "8KouReverse", CARDPARAMS_SCALAR(P, _8KouReverse));
    Key(keys, "4KouReverse", CARDPARAMS_SCALAR(P, _4KouReverse));
    Key(keys, "2KouReverse", CARDPARAMS_SCALAR(P, _2KouReverse));
    Key(keys, "DataOutputRow", CARDPARAMS_SCALAR(P, DataOutputRow));
    Key(keys, "ReturnPixel", CARDPARAMS_SCALAR(P, ReturnPixel));
    Key(keys, "ReturnDirection", CARDPARAMS_SCALAR(P, ReturnDirection));
    Key(keys, "DataReverse", CARDPARAMS_SCALAR(P, DataReverse));
    Key(keys, "DotClockFrequency", CARDPARAMS_SCALAR(P, DotClockFrequency));
    Key(keys, "DotClockDutyCycle", CARDPARAMS_SCALAR(P, DotClockDutyCycle));
    Key(keys, "BrightnessManual", CARDPARAMS_SCALAR(P, BrightnessManual));
    Key(keys, "HeaterManual", CARDPARAMS_SCALAR(P, HeaterManual));
    Key(keys, "AirCondManual", CARDPARAMS_SCALAR(P, AirCondManual));
    Key(keys, "FanManual", CARDPARAMS_SCALAR(P, FanManual));
    Key(keys, "PowerManual", CARDPARAMS_SCALAR(P, PowerManual));
    Key(keys, "TemperatureAlarmNA", CARDPARAMS_SCALAR(P, TemperatureAlarmNA));
    Key(keys, "SmokeAlarmNA", CARDPARAMS_SCALAR(P, SmokeAlarmNA));
    Key(keys, "HumidityAlarmNA", CARDPARAMS_SCALAR(P, HumidityAlarmNA));
    Key(keys, "ManualCloseDisplay", CARDPARAMS_SCALAR(P, ManualCloseDisplay));
    Key(keys, "ManualCloseHeater", CARDPARAMS_SCALAR(P, ManualCloseHeater));
    Key(keys, "ManualCloseFanA", CARDPARAMS_SCALAR(P, ManualCloseFanA));
    Key(keys, "ManualCloseFanB", CARDPARAMS_SCALAR(P, ManualCloseFanB));
    Key(keys, "ManualCloseAirCondA", CARDPARAMS_SCALAR(P, ManualCloseAirCondA));
    Key(keys, "ManualCloseAirCondB", CARDPARAMS_SCALAR(P, ManualCloseAirCondB));
    Key(keys, "ManualCloseAirCondC", CARDPARAMS_SCALAR(P, ManualCloseAirCondC));
    Key(keys, "ManualCloseAirCondD", CARDPARAMS_SCALAR(P, ManualCloseAirCondD));
    Key(keys, "ManualClosePowerA", CARDPARAMS_SCALAR(P, ManualClosePowerA));
    Key(keys, "ManualClosePowerB", CARDPARAMS_SCALAR(P, ManualClosePowerB));
    Key(keys, "ManualClosePowerC", CARDPARAMS_SCALAR(P, ManualClosePowerC));
    Key(keys, "ManualClosePowerD", CARDPARAMS_SCALAR(P, ManualClosePowerD));
    Key(keys, "ManualClosePowerE", CARDPARAMS_SCALAR(P, ManualClosePowerE));
    Key(keys, "ManualClosePowerF", CARDPARAMS_SCALAR(P, ManualClosePowerF));
    Key(keys, "ManualClosePowerG", CARDPARAMS_SCALAR(P, ManualClosePowerG));
    Key(keys, "ManualClosePowerH", CARDPARAMS_SCALAR(P, ManualClosePowerH));
    Key(keys, "ManualBrightnessValue", CARDPARAMS_SCALAR(P, ManualBrightnessValue));
    Key(keys, "AutoBrightnessMinValue", CARDPARAMS_SCALAR(P, AutoBrightnessMinValue));
    Key(keys, "AutoBrightnessMaxValue", CARDPARAMS_SCALAR(P, AutoBrightnessMaxValue));
    Key(keys, "AutoBrightnessEmptyValue", CARDPARAMS_SCALAR(P, AutoBrightnessEmptyValue));
    Key(keys, "AutoBrightnessFullValue", CARDPARAMS_SCALAR(P, AutoBrightnessFullValue));
    Key(keys, "SamplingSpeed", CARDPARAMS_SCALAR(P, SamplingSpeed));
    Key(keys, "ScanningBoardTotalNum", CARDPARAMS_SCALAR(P, ScanningBoardTotalNum));
    Key(keys, "ScanningRangeMultiple", CARDPARAMS_SCALAR(P, ScanningRangeMultiple));
    Key(keys, "DisplayPositionMultiple", CARDPARAMS_SCALAR(P, DisplayPositionMultiple));
    Key(keys, "TransDataSourceGrayLevel", CARDPARAMS_SCALAR(P, TransDataSourceGrayLevel));
    Key(keys, "LineCountingSelection", CARDPARAMS_SCALAR(P, LineCountingSelection));
    Key(keys, "EnableLineAvailable", CARDPARAMS_SCALAR(P, EnableLineAvailable));
    Key(keys, "CurrentValueBrightnessRed", CARDPARAMS_SCALAR(P, CurrentValueBrightnessRed));
    Key(keys, "CurrentValueBrightnessGreen", CARDPARAMS_SCALAR(P, CurrentValueBrightnessGreen));
    Key(keys, "CurrentValueBrightnessBlue", CARDPARAMS_SCALAR(P, CurrentValueBrightnessBlue));
    Key(keys, "ThresholdVoltageBrightnessRed", CARDPARAMS_SCALAR(P, ThresholdVoltageBrightnessRed));
    Key(keys, "ThresholdVoltageBrightnessGreen", CARDPARAMS_SCALAR(P, ThresholdVoltageBrightnessGreen));
    Key(keys, "ThresholdVoltageBrightnessBlue", CARDPARAMS_SCALAR(P, ThresholdVoltageBrightnessBlue));
    Key(keys, "GCLKFrequecyMultiple", CARDPARAMS_SCALAR(P, GCLKFrequecyMultiple));
    Key(keys, "CleanupShadowTime", CARDPARAMS_SCALAR(P, CleanupShadowTime));
    Key(keys, "CleanupShadowDelay", CARDPARAMS_SCALAR(P, CleanupShadowDelay));
    Key(keys, "TransmittingCardHeartBeatTime", CARDPARAMS_SCALAR(P, TransmittingCardHeartBeatTime));
    Key(keys, "ScanningBoardHeartBeatTime", CARDPARAMS_SCALAR(P, ScanningBoardHeartBeatTime));
    // 24 elements, keyed UnRegularPixelTable_1 to UnRegularPixelTable_24.
    ArrayKeys(keys, "UnRegularPixelTable", 24, CARDPARAMS_ELEMENT(P, UnRegularPixelTable));
    TextKey(keys, "OrderNumber", KeyKind::OrderText);
    Key(keys, "MaxBrightnessValue", CARDPARAMS_SCALAR(P, MaxBrightnessValue));
    Key(keys, "MaxPixelCurrentRed", CARDPARAMS_SCALAR(P, MaxPixelCurrentRed));
    Key(keys, "MaxPixelCurrentGreen", CARDPARAMS_SCALAR(P, MaxPixelCurrentGreen));
    Key(keys, "MaxPixelCurrentBlue", CARDPARAMS_SCALAR(P, MaxPixelCurrentBlue));
    Key(keys, "ModuleWidth", CARDPARAMS_SCALAR(P, ModuleWidth));
    Key(keys, "ModuleHeight", CARDPARAMS_SCALAR(P, ModuleHeight));
    Key(keys, "CabinetTotalRow", CARDPARAMS_SCALAR(P, CabinetTotalRow));
    Key(keys, "CabinetTotalColumn", CARDPARAMS_SCALAR(P, CabinetTotalColumn));
    ArrayKeys(keys, "RatingVoltageRightBottom", 8, CARDPARAMS_ELEMENT(P, RatingVoltageRightBottom));
    ArrayKeys(keys, "RatingVoltageRightTop", 8, CARDPARAMS_ELEMENT(P, RatingVoltageRightTop));
    ArrayKeys(keys, "RatingVoltageLeftBottom", 8, CARDPARAMS_ELEMENT(P, RatingVoltageLeftBottom));
    ArrayKeys(keys, "RatingVoltageLeftTop", 8, CARDPARAMS_ELEMENT(P, RatingVoltageLeftTop));
    ArrayKeys(keys, "RatingFanSpeedRightBottom", 8, CARDPARAMS_ELEMENT(P, RatingFanSpeedRightBottom));
    ArrayKeys(keys, "RatingFanSpeedRightTop", 8, CARDPARAMS_ELEMENT(P, RatingFanSpeedRightTop));
    ArrayKeys(keys, "RatingFanSpeedLeftBottom", 8, CARDPARAMS_ELEMENT(P, RatingFanSpeedLeftBottom));
    ArrayKeys(keys, "RatingFanSpeedLeftTop", 8, CARDPARAMS_ELEMENT(P, RatingFanSpeedLeftTop));
    Key(keys, "CabinetTempSensorTotal", CARDPARAMS_SCALAR(P, CabinetTempSensorTotal));
    Key(keys, "CabinetBrightSensorTotal", CARDPARAMS_SCALAR(P, CabinetBrightSensorTotal));
    // X and Y alternate per cabinet in the file: CabinetPosX_1, CabinetPosY_1, CabinetPosX_2 and
    // so on for kCabinetCount cabinets.
    for (int i = 0; i < kCabinetCount; ++i) {
        ElementKey(keys, "CabinetPosX", i, CARDPARAMS_ELEMENT(P, CabinetPosX));
        ElementKey(keys, "CabinetPosY", i, CARDPARAMS_ELEMENT(P, CabinetPosY));
    }
    Key(keys, "MultiBoardScanningBoardMode", CARDPARAMS_SCALAR(P, MultiBoardScanningBoardMode));
    Key(keys, "SignalInputDirection", CARDPARAMS_SCALAR(P, SignalInputDirection));
    Key(keys, "BrightColorTemperature", CARDPARAMS_SCALAR(P, BrightColorTemperature));
    Key(keys, "NetCompatibility", CARDPARAMS_SCALAR(P, NetCompatibility));
    Key(keys, "MaxFactoryBrightnessRed", CARDPARAMS_SCALAR(P, MaxFactoryBrightnessRed));
    Key(keys, "MaxFactoryBrightnessGreen", CARDPARAMS_SCALAR(P, MaxFactoryBrightnessGreen));
    Key(keys, "MaxBrightness31Value", CARDPARAMS_SCALAR(P, MaxBrightness31Value));
    Key(keys, "MaxFactoryBrightness31Red", CARDPARAMS_SCALAR(P, MaxFactoryBrightness31Red));
    Key(keys, "MaxFactoryBrightness31Green", CARDPARAMS_SCALAR(P, MaxFactoryBrightness31Green));
    Key(keys, "MaxBrightness0Value", CARDPARAMS_SCALAR(P, MaxBrightness0Value));
    Key(keys, "MaxFactoryBrightness0Red", CARDPARAMS_SCALAR(P, MaxFactoryBrightness0Red));
    Key(keys, "MaxFactoryBrightness0Green", CARDPARAMS_SCALAR(P, MaxFactoryBrightness0Green));
    Key(keys, "MaxBrightness32Value", CARDPARAMS_SCALAR(P, MaxBrightness32Value));
    Key(keys, "MaxFactoryBrightness32Red", CARDPARAMS_SCALAR(P, MaxFactoryBrightness32Red));
    Key(keys, "MaxFactoryBrightness32Green", CARDPARAMS_SCALAR(P, MaxFactoryBrightness32Green));
    Key(keys, "ScanningBoardTotalRow", CARDPARAMS_SCALAR(P, ScanningBoardTotalRow));
    Key(keys, "ScanningBoardTotalColumn", CARDPARAMS_SCALAR(P, ScanningBoardTotalColumn));
    Key(keys, "ChecksumForAdjustBrightPerPixel", CARDPARAMS_SCALAR(P, ChecksumForAdjustBrightPerPixel));
    Key(keys, "ChecksumForParameterLoading", CARDPARAMS_SCALAR(P, ChecksumForParameterLoading));
    Key(keys, "SDRAMClockDelay", CARDPARAMS_SCALAR(P, SDRAMClockDelay));
    Key(keys, "LineScanningIncrease", CARDPARAMS_SCALAR(P, LineScanningIncrease));
    Key(keys, "AdjustBrightnessWidth", CARDPARAMS_SCALAR(P, AdjustBrightnessWidth));
    Key(keys, "AdjustBrightnessHeight", CARDPARAMS_SCALAR(P, AdjustBrightnessHeight));
    Key(keys, "MappingRed", CARDPARAMS_SCALAR(P, MappingRed));
    Key(keys, "MappingGreen", CARDPARAMS_SCALAR(P, MappingGreen));
    Key(keys, "MappingBlue", CARDPARAMS_SCALAR(P, MappingBlue));
    Key(keys, "FirstScanningBordNumber", CARDPARAMS_SCALAR(P, FirstScanningBordNumber));
    Key(keys, "Scanning32RowReverse", CARDPARAMS_SCALAR(P, Scanning32RowReverse));
    Key(keys, "Scanning32OutputRow", CARDPARAMS_SCALAR(P, Scanning32OutputRow));
    Key(keys, "LanPortBOutputX", CARDPARAMS_SCALAR(P, LanPortBOutputX));
    Key(keys, "LanPortBOutputY", CARDPARAMS_SCALAR(P, LanPortBOutputY));
    Key(keys, "GammaTableStatus", CARDPARAMS_SCALAR(P, GammaTableStatus));
    Key(keys, "GammaTableStyle", CARDPARAMS_SCALAR(P, GammaTableStyle));
    Key(keys, "AntidustAlarmValue", CARDPARAMS_SCALAR(P, AntidustAlarmValue));
    Key(keys, "SyncSpreadLevel", CARDPARAMS_SCALAR(P, SyncSpreadLevel));
    Key(keys, "EmcStyle", CARDPARAMS_SCALAR(P, EmcStyle));
    Key(keys, "EmcColumnEnableSpreadLevel", CARDPARAMS_SCALAR(P, EmcColumnEnableSpreadLevel));
    Key(keys, "EmcLineDischargeTime", CARDPARAMS_SCALAR(P, EmcLineDischargeTime));
    Key(keys, "BadDetectionCurrentLevel", CARDPARAMS_SCALAR(P, BadDetectionCurrentLevel));
    Key(keys, "LowBrightCompensationRed", CARDPARAMS_SCALAR(P, LowBrightCompensationRed));
    Key(keys, "LowBrightCompensationGreen", CARDPARAMS_SCALAR(P, LowBrightCompensationGreen));
    Key(keys, "LowBrightCompensationBlue", CARDPARAMS_SCALAR(P, LowBrightCompensationBlue));
    Key(keys, "ScanningPortChangeable", CARDPARAMS_SCALAR(P, ScanningPortChangeable));
    Key(keys, "ScanningBoardMirrorHorz", CARDPARAMS_SCALAR(P, ScanningBoardMirrorHorz));
    Key(keys, "ScanningBoardClockwise90Degree", CARDPARAMS_SCALAR(P, ScanningBoardClockwise90Degree));
    Key(keys, "DM5958RowControl", CARDPARAMS_SCALAR(P, DM5958RowControl));
    // The vertical and horizontal offsets of the 20 ports alternate in the same way, from _1 to
    // _20.
    for (int i = 0; i < 20; ++i) {
        ElementKey(keys, "ScanningPortOffsetVert", i, CARDPARAMS_ELEMENT(P, ScanningPortOffsetVert));
        ElementKey(keys, "ScanningPortOffsetHorz", i, CARDPARAMS_ELEMENT(P, ScanningPortOffsetHorz));
    }
    Key(keys, "ScanningPortHorzMutiple", CARDPARAMS_SCALAR(P, ScanningPortHorzMutiple));
    Key(keys, "CabinetWidth", CARDPARAMS_SCALAR(P, CabinetWidth));
    Key(keys, "CabinetHeight", CARDPARAMS_SCALAR(P, CabinetHeight));
    Key(keys, "AdustBrightSetDataSource", CARDPARAMS_SCALAR(P, AdustBrightSetDataSource));
    Key(keys, "AdjustBrightThresholdDataSource", CARDPARAMS_SCALAR(P, AdjustBrightThresholdDataSource));
    Key(keys, "FirstScanningBordNumber_LanPortC", CARDPARAMS_SCALAR(P, FirstScanningBordNumber_LanPortC));
    Key(keys, "LanPortCOutputX", CARDPARAMS_SCALAR(P, LanPortCOutputX));
    Key(keys, "LanPortCOutputY", CARDPARAMS_SCALAR(P, LanPortCOutputY));
    Key(keys, "FirstScanningBordNumber_LanPortD", CARDPARAMS_SCALAR(P, FirstScanningBordNumber_LanPortD));
    Key(keys, "LanPortDOutputX", CARDPARAMS_SCALAR(P, LanPortDOutputX));
    Key(keys, "LanPortDOutputY", CARDPARAMS_SCALAR(P, LanPortDOutputY));
    Key(keys, "DisplayAjustBrightData", CARDPARAMS_SCALAR(P, DisplayAjustBrightData));
    Key(keys, "UseRawGammaTable", CARDPARAMS_SCALAR(P, UseRawGammaTable));
    Key(keys, "UsePhotocellCascade", CARDPARAMS_SCALAR(P, UsePhotocellCascade));
    Key(keys, "TransmittingCardAddr", CARDPARAMS_SCALAR(P, TransmittingCardAddr));
    Key(keys, "Data39_b2tob5", CARDPARAMS_SCALAR(P, Data39_b2tob5));
    Key(keys, "Data63", CARDPARAMS_SCALAR(P, Data63));
    // Both elements are marked writeOnly below, so files carry them but ReadRecord skips them.
    ElementKey(keys, "Data115to116", 0, CARDPARAMS_ELEMENT(P, Data115to116));
    ElementKey(keys, "Data115to116", 1, CARDPARAMS_ELEMENT(P, Data115to116));
    Key(keys, "Data126_b4", CARDPARAMS_SCALAR(P, Data126_b4));
    ElementKey(keys, "Data248to249", 0, CARDPARAMS_ELEMENT(P, Data248to249));
    ElementKey(keys, "Data248to249", 1, CARDPARAMS_ELEMENT(P, Data248to249));
    Key(keys, "Data255_b6tob7", CARDPARAMS_SCALAR(P, Data255_b6tob7));
    Key(keys, "Data111_b6tob7", CARDPARAMS_SCALAR(P, Data111_b6tob7));
    Key(keys, "ScanType", CARDPARAMS_SCALAR(P, ScanType));
    Key(keys, "DisplayUnitWidth", CARDPARAMS_SCALAR(P, DisplayUnitWidth));
    Key(keys, "DisplayUnitHeight", CARDPARAMS_SCALAR(P, DisplayUnitHeight));
    Key(keys, "RedundancyUnitLength", CARDPARAMS_SCALAR(P, RedundancyUnitLength));
    // Stored as three digit characters rather than as a number.
    TextKey(keys, "ProtocolVersionNumber", KeyKind::ProtocolText);
    Key(keys, "OutputWidth_LanA", CARDPARAMS_SCALAR(P, OutputWidth_LanA));
    Key(keys, "OutputWidth_LanB", CARDPARAMS_SCALAR(P, OutputWidth_LanB));
    Key(keys, "OutputWidth_LanC", CARDPARAMS_SCALAR(P, OutputWidth_LanC));
    Key(keys, "OutputWidth_LanD", CARDPARAMS_SCALAR(P, OutputWidth_LanD));

    // A file at or above a key's since version that lacks the key gets these values; a version-20
    // file without SignHeight reads 160, and without ScanningBoardTotalNum reads 1.
    Default(keys, {"SignWidth", "SamplingWidth", "SamplingHeight", "SamplingPosX", "SamplingPosY", "BrightnessRed",
                   "BrightnessGreen", "BrightnessBlue"},
            320);
    Default(keys, {"SignHeight"}, 160);
    Default(keys, {"ScanningBoardTotalNum", "NetCompatibility", "AdjustBrightnessWidth", "AdjustBrightnessHeight",
                   "Scanning32RowReverse", "EmcLineDischargeTime"},
            1);

    // What files of older format versions carry.
    Since(keys, 2, {"ManualCloseFanB", "ManualCloseAirCondB", "ManualCloseAirCondC", "ManualCloseAirCondD",
                    "ManualClosePowerE", "ManualClosePowerF", "ManualClosePowerG", "ManualClosePowerH",
                    "AutoBrightnessMinValue", "AutoBrightnessMaxValue", "GCLKFrequecyMultiple"});
    // Set: a version-1 file gets EnableLineAvailable 0, whatever the record held.
    Since(keys, 2, {"EnableLineAvailable"}, Older::Set, 0);
    // Files before version 2 get a heartbeat time of 15 for both the transmitting card and the
    // scanning board.
    Since(keys, 2, {"TransmittingCardHeartBeatTime", "ScanningBoardHeartBeatTime"}, Older::Set, 15);
    // OtherKey: a version-1 file reads ManualCloseFanA from ManualCloseFan, 0 when that key is
    // absent; ManualCloseAirCondA below does the same from ManualCloseAirCond.
    Since(keys, 2, {"ManualCloseFanA"}, Older::OtherKey, 0);
    Find(keys, "ManualCloseFanA")->olderKey = "ManualCloseFan";
    Since(keys, 2, {"ManualCloseAirCondA"}, Older::OtherKey, 0);
    Find(keys, "ManualCloseAirCondA")->olderKey = "ManualCloseAirCond";
    // Versions 1 and 2 read the board count from CabinetTotalNum with 1 as its default; from
    // version 3 on the file's own key is read, also defaulting to 1.
    Since(keys, 3, {"ScanningBoardTotalNum"}, Older::OtherKey, 1);
    Find(keys, "ScanningBoardTotalNum")->olderKey = "CabinetTotalNum";
    Since(keys, 3, {"MultiBoardScanningBoardMode", "SignalInputDirection"}, Older::Set, 0);
    Since(keys, 4, {"ScanningBoardTotalRow", "ScanningBoardTotalColumn"});  // see ReadRecord
    // Files before version 5 get colour temperature 3 and net compatibility 1.
    Since(keys, 5, {"BrightColorTemperature"}, Older::Set, 3);
    Since(keys, 5, {"NetCompatibility"}, Older::Set, 1);
    Since(keys, 5, {"MaxFactoryBrightnessRed", "MaxFactoryBrightnessGreen", "MaxBrightness31Value",
                    "MaxFactoryBrightness31Red", "MaxFactoryBrightness31Green", "MaxBrightness0Value",
                    "MaxFactoryBrightness0Red", "MaxFactoryBrightness0Green", "MaxBrightness32Value",
                    "MaxFactoryBrightness32Red", "MaxFactoryBrightness32Green"},
          Older::Set, 0);
    Since(keys, 6, {"ChecksumForAdjustBrightPerPixel", "ChecksumForParameterLoading", "SDRAMClockDelay",
                    "LineScanningIncrease"},
          Older::Set, 0);
    Since(keys, 7, {"AdjustBrightnessWidth", "AdjustBrightnessHeight"}, Older::Set, 1);
    Since(keys, 8, {"MappingRed", "MappingGreen", "MappingBlue", "FirstScanningBordNumber", "Scanning32OutputRow",
                    "LanPortBOutputX", "LanPortBOutputY"},
          Older::Set, 0);
    Since(keys, 8, {"Scanning32RowReverse"}, Older::Set, 1);
    Since(keys, 9, {"GammaTableStatus", "GammaTableStyle", "AntidustAlarmValue"}, Older::Set, 0);
    Since(keys, 10, {"SyncSpreadLevel", "EmcStyle", "EmcColumnEnableSpreadLevel"}, Older::Set, 0);
    Since(keys, 10, {"EmcLineDischargeTime"}, Older::Set, 1);
    Since(keys, 11, {"BadDetectionCurrentLevel"}, Older::Set, 0);
    Since(keys, 13, {"LowBrightCompensationRed", "LowBrightCompensationGreen", "LowBrightCompensationBlue"},
          Older::Set, 0);
    Since(keys, 14, {"ScanningPortChangeable", "ScanningBoardMirrorHorz", "ScanningBoardClockwise90Degree",
                     "DM5958RowControl", "ScanningPortHorzMutiple", "AdustBrightSetDataSource",
                     "AdjustBrightThresholdDataSource"},
          Older::Set, 0);
    Since(keys, 14, {"CabinetWidth", "CabinetHeight"}, Older::Set, 1);
    // Files before version 14 set ports 1-16 to 0 but leave ports 17-20 as the record held them.
    for (int n = 1; n <= 20; ++n) {
        // The strings must outlive the Since call, whose initializer list holds their c_str
        // pointers.
        const std::string vert = "ScanningPortOffsetVert_" + std::to_string(n);
        const std::string horz = "ScanningPortOffsetHorz_" + std::to_string(n);
        // Ports 1-16 came with version 14, ports 17-20 with 15 (see ReadRecord for 14).
        Since(keys, n <= 16 ? 14 : 15, {vert.c_str(), horz.c_str()}, n <= 16 ? Older::Set : Older::Keep, 0);
    }
    // Version 15 brought LAN ports C and D and the raw data keys; older files set all of them to
    // 0.
    Since(keys, 15, {"FirstScanningBordNumber_LanPortC", "LanPortCOutputX", "LanPortCOutputY",
                     "FirstScanningBordNumber_LanPortD", "LanPortDOutputX", "LanPortDOutputY",
                     "DisplayAjustBrightData", "UseRawGammaTable", "UsePhotocellCascade", "TransmittingCardAddr",
                     "Data39_b2tob5", "Data63", "Data126_b4", "Data248to249_1", "Data248to249_2", "Data255_b6tob7"},
          Older::Set, 0);
    // For ProtocolVersionNumber the Set rule is carried out by ReadRecord clearing all four bytes,
    // since the text key has no setter.
    Since(keys, 17, {"Data111_b6tob7", "ScanType", "DisplayUnitWidth", "DisplayUnitHeight", "RedundancyUnitLength",
                     "ProtocolVersionNumber"},
          Older::Set, 0);
    // The output widths are read only above protocol 4.2.0 and only from version-18 files; older
    // files get 0, the olderValue left at its initial value.
    for (const char* name : {"OutputWidth_LanA", "OutputWidth_LanB", "OutputWidth_LanC", "OutputWidth_LanD"}) {
        IniKey* k = Find(keys, name);
        k->above420Only = true;
        k->since = kFirstWordGammaVersion;
        k->older = Older::Set;
    }
    // Written from the record but never read: a record read from a file keeps its Data115to116,
    // and above 4.2.0 PackRawParamBlock rebuilds bytes 115-116 from OutputWidth_LanA-D regardless.
    Find(keys, "Data115to116_1")->writeOnly = true;
    Find(keys, "Data115to116_2")->writeOnly = true;
    return keys;
}

// Built on first use and shared by every later call; a function-local static is initialised once
// even with concurrent first callers.
const std::vector<IniKey>& IniKeys() {
    static const std::vector<IniKey> keys = MakeIniKeys();
    return keys;
}

// ---------------------------------------------------------------------------------------
// Reading and writing one file

int ReadNumber(const platform::IniFile& ini, const std::string& key, uint32_t defaultValue) {
    // Every record, extension and Pro number lives in kParamSection; the default passes through
    // int, the type ReadInteger takes.
    return ini.ReadInteger(kParamSection, key, static_cast<int>(defaultValue));
}

// What the file holds for a key the reader reads, for a log.
IniFieldValue LoggedValue(const platform::IniFile& ini, const IniKey& k, const std::string& key) {
    // Starts as Missing with value 0 and empty text, which is exactly what a key absent from the
    // file is logged as.
    IniFieldValue logged{key, k.field, k.index, IniValueKind::Missing, 0, {}};
    if (!ini.ValueExists(kParamSection, key)) return logged;
    logged.text = ini.ReadString(kParamSection, key, "");
    // Text keys log only their raw text and no value.
    if (k.kind != KeyKind::Number) {
        logged.kind = IniValueKind::Text;
    } else if (ReadNumber(ini, key, 0) == ReadNumber(ini, key, 1)) {  // two defaults, one answer: a number
        logged.kind = IniValueKind::Number;
        logged.value = ReadNumber(ini, key, 0);
    } else {
        logged.kind = IniValueKind::NotNumber;
    }
    return logged;
}

// Reads a field's number; when a log is given, what the file holds for the key goes there.
int ReadFieldNumber(const platform::IniFile& ini, const IniKey& k, const std::string& key, uint32_t defaultValue,
                    std::vector<IniFieldValue>* log) {
    // The entry is appended before the read, one per key actually read; an OtherKey read is logged
    // under the older key name but with the newer key's field and index.
    if (log) log->push_back(LoggedValue(ini, k, key));
    return ReadNumber(ini, key, defaultValue);
}

// The file's verify text is present.
bool Verified(const platform::IniFile& ini) {
    // A substring match, so any value containing kVerifyText passes; a file without the key reads
    // as empty and fails.
    return ini.ReadString(kVerifySection, kVerifyKey, "").find(kVerifyText) != std::string::npos;
}

// A file without a VersionNumber counts as version 1, so every since rule in the key table applies
// to it.
int FormatVersion(const platform::IniFile& ini) { return ini.ReadInteger(kVersionSection, kVersionKey, 1); }

// Collects the writes of one file into one replacement of it.
class IniWriter {
public:
    // BeginUpdate's result seeds ok_; a failed start turns each Write into a no-op and makes
    // Finish report failure.
    explicit IniWriter(const char* path) : ini_(path) { ok_ = ini_.BeginUpdate(); }
    // Ends an update that Finish never ended, so an early exit still closes it; the result of that
    // EndUpdate is dropped.
    ~IniWriter() {
        if (!finished_) ini_.EndUpdate();
    }
    void Write(const char* section, const std::string& key, const std::string& value) {
        // The first failed write clears ok_, and every later write is then skipped.
        if (ok_ && !ini_.WriteString(section, key, value)) ok_ = false;
    }
    // Numbers go into kParamSection as decimal text.
    void Write(const std::string& key, uint32_t value) { Write(kParamSection, key, std::to_string(value)); }
    // Must be the last call: it ends the update once and gives kStatusDone only if the update
    // began, every write succeeded and the final store succeeded; otherwise the status
    // FileNotOpened builds from the file's last error.
    ParamStatus Finish() {
        finished_ = true;
        const bool stored = ini_.EndUpdate();
        return ok_ && stored ? kStatusDone : FileNotOpened(ini_.LastError());
    }

private:
    platform::IniFile ini_;
    bool ok_ = false;
    bool finished_ = false;
};

// Fills record from the key table for a file of the given format version. Keys the file's version
// predates follow their Older rule, so under Keep the caller's values survive; other keys are read
// from the file with their defaults. When log is given, one entry is appended for each key
// actually read.
void ReadRecord(const platform::IniFile& ini, int version, ProtocolVersion protocol, P& record,
                std::vector<IniFieldValue>* log = nullptr) {
    for (const IniKey& k : IniKeys()) {
        // These are the two Data115to116 keys; see MakeIniKeys.
        if (k.writeOnly) continue;
        // At protocol 4.2.0 and below the output widths keep the record's values whatever the file
        // holds.
        if (k.above420Only && !protocol.Above420()) continue;
        if (version < k.since) {
            if (k.older == Older::Set) {
                // ProtocolText has no setter, so its Set case clears the four bytes directly.
                if (k.kind == KeyKind::ProtocolText) std::memset(record.ProtocolVersionNumber, 0, 4);
                else k.set(record, k.index, k.olderValue);
            } else if (k.older == Older::OtherKey) {
                // The older key's default is olderValue; a version-2 file reads
                // ScanningBoardTotalNum from CabinetTotalNum, or gets 1 if that key is absent too.
                k.set(record, k.index, ReadFieldNumber(ini, k, k.olderKey, k.olderValue, log));
            }
            // Keep leaves the field untouched and reads nothing from the file.
            continue;
        }
        switch (k.kind) {
        // A missing key reads its default: a missing BrightnessRed reads 320, a missing key
        // without a Default reads 0.
        case KeyKind::Number: k.set(record, k.index, ReadFieldNumber(ini, k, k.key, k.defaultValue, log)); break;
        case KeyKind::OrderText: {
            if (log) log->push_back(LoggedValue(ini, k, k.key));
            const std::string text = ini.ReadString(kParamSection, k.key, "");
            // Cleared first so a short text leaves no stale bytes; a text of sizeof OrderNumber
            // characters or more fills the array with no terminator, and any excess is cut off.
            std::memset(record.OrderNumber, 0, sizeof record.OrderNumber);
            std::memcpy(record.OrderNumber, text.data(), std::min(text.size(), sizeof record.OrderNumber));
            break;
        }
        case KeyKind::ProtocolText: {
            // Three digits: major, minor, build. Missing characters count as 0.
            if (log) log->push_back(LoggedValue(ini, k, k.key));
            const std::string text = ini.ReadString(kParamSection, k.key, "");
            // Each character becomes its digit value: "421" gives {4, 2, 1, 0}.
            for (int i = 0; i < 3; ++i)
                record.ProtocolVersionNumber[i] =
                    i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i] - '0') : 0;
            // The fourth byte is cleared whatever the text holds.
            record.ProtocolVersionNumber[3] = 0;
            break;
        }
        }
    }

    // Before version 4 the board grid copies the cabinet grid; the Keep rule left these two fields
    // alone so they can be set here after the cabinet keys were read.
    if (version < 4) {
        record.ScanningBoardTotalRow = record.CabinetTotalRow;
        record.ScanningBoardTotalColumn = record.CabinetTotalColumn;
    } else {
        // From version 4 on, a missing or zero count becomes 1; both keys have default 0, so a
        // missing key ends up 1.
        if (record.ScanningBoardTotalRow == 0) record.ScanningBoardTotalRow = 1;
        if (record.ScanningBoardTotalColumn == 0) record.ScanningBoardTotalColumn = 1;
    }
    // A version-14 file carries only ports 1-16, so ports 17-20, which the table's Keep rule left
    // alone, are zeroed here.
    if (version == 14)
        for (int i = 16; i < 20; ++i) record.ScanningPortOffsetVert[i] = record.ScanningPortOffsetHorz[i] = 0;
}

// Writes every key in table order, the writeOnly pair and keys newer than older readers' files
// included; only the output widths depend on the protocol, written above 4.2.0.
void WriteRecord(IniWriter& writer, const P& record, ProtocolVersion protocol) {
    for (const IniKey& k : IniKeys()) {
        if (k.above420Only && !protocol.Above420()) continue;
        switch (k.kind) {
        case KeyKind::Number: writer.Write(k.key, k.get(record, k.index)); break;
        case KeyKind::OrderText:
            writer.Write(kParamSection, k.key,
                         std::string(record.OrderNumber, strnlen(record.OrderNumber, sizeof record.OrderNumber)));
            break;
        case KeyKind::ProtocolText: {
            std::string digits;
            // The inverse of ReadRecord: {4, 2, 1} writes "421"; the fourth byte is never written.
            for (int i = 0; i < 3; ++i) digits += static_cast<char>('0' + record.ProtocolVersionNumber[i]);
            writer.Write(kParamSection, k.key, digits);
            break;
        }
        }
    }
}

void WriteHeader(IniWriter& writer, const ParamProtocol& protocol) {
    // Readers reject a file without this text, so every writer that builds a whole file writes it
    // first.
    writer.Write(kVerifySection, kVerifyKey, kVerifyText);
    // The stored format version later decides, for any reader of this file, which since rules
    // apply and how wide the gamma keys are.
    writer.Write(kVersionSection, kVersionKey, std::to_string(protocol.iniFormatVersion));
}

// ---------------------------------------------------------------------------------------
// Extension keys: one per image byte, named after its offset; the gamma tables from format
// version 18 on as one key per 16-bit entry at the entry's even offset.

struct ExtensionKeys {
    // printf format with one %d that receives the image offset of the key's byte or word.
    const char* format;
    // Half-open image range: begin is the first key's offset, and end is excluded.
    ImageArea area;
    // Marks the three gamma tables, which switch to 16-bit keys at kFirstWordGammaVersion.
    bool gamma;
};

// 224 bytes, keys DataExtend_1024 to DataExtend_1247.
const ExtensionKeys kDataExtendLow{"DataExtend_%d", {1024, 1248}, false};
const ExtensionKeys kRedundancy{"RedundayData_%d", {1248, 1280}, false};
const ExtensionKeys kDepictMapping{"DepictMappingData_%d", {1280, 1536}, false};
// 512 bytes each: 512 byte keys before version 18, then 256 word keys such as GammaCorrectRed_1536
// and GammaCorrectRed_1538.
const ExtensionKeys kGammaRed{"GammaCorrectRed_%d", {1536, 2048}, true};
const ExtensionKeys kGammaGreen{"GammaCorrectGreen_%d", {2048, 2560}, true};
const ExtensionKeys kGammaBlue{"GammaCorrectBlue_%d", {2560, 3072}, true};
// Shares its format with kDataExtendLow; the offsets do not overlap, so the key names stay
// distinct.
const ExtensionKeys kDataExtendHigh{"DataExtend_%d", {3072, 4096}, false};

// The groups present at a protocol, in file order.
std::vector<ExtensionKeys> ExtensionGroups(ProtocolVersion protocol) {
    std::vector<ExtensionKeys> groups;
    // Above 4.2.1 the compensation keys stand where DataExtend 1024-1247 would be, and above 4.2.0
    // the lan port keys where DataExtend 3072-4095 would be, matching the order TransferRawToINI
    // writes.
    if (!protocol.Above421()) groups.push_back(kDataExtendLow);
    for (const ExtensionKeys& g : {kRedundancy, kDepictMapping, kGammaRed, kGammaGreen, kGammaBlue})
        groups.push_back(g);
    if (!protocol.Above420()) groups.push_back(kDataExtendHigh);
    return groups;
}

std::string ExtensionKey(const ExtensionKeys& group, int offset) {
    // The longest format, DepictMappingData_, plus a four-digit offset fits well within 64 bytes.
    char key[64];
    std::snprintf(key, sizeof key, group.format, offset);
    return key;
}

void WriteExtension(IniWriter& writer, const ExtensionKeys& group, const uint8_t* image, int formatVersion) {
    // The width follows the version being written, which WriteHeader also stores, so a reader of
    // that file picks the same width.
    const bool words = group.gamma && formatVersion >= kFirstWordGammaVersion;
    // Word keys take two bytes, high byte first: bytes 0x12 and 0x34 at 1536 and 1537 give
    // GammaCorrectRed_1536 = 4660.
    for (int k = group.area.begin; k < group.area.end; k += words ? 2 : 1)
        writer.Write(ExtensionKey(group, k), words ? (image[k] << 8 | image[k + 1]) : image[k]);
}

void ReadExtension(const platform::IniFile& ini, const ExtensionKeys& group, uint8_t* image, int fileVersion) {
    // The width follows the file's own version, so older files with byte gamma keys still read
    // correctly.
    const bool words = group.gamma && fileVersion >= kFirstWordGammaVersion;
    for (int k = group.area.begin; k < group.area.end; k += words ? 2 : 1) {
        // A missing key reads 0 and still overwrites its byte; a value too wide for its slot keeps
        // only its low bits, so 300 stores 44 in a byte key.
        const uint32_t value = static_cast<uint32_t>(ReadNumber(ini, ExtensionKey(group, k), 0));
        if (words) {
            // High byte first, matching WriteExtension: 4660 splits into 0x12 then 0x34.
            image[k] = static_cast<uint8_t>(value >> 8);
            image[k + 1] = static_cast<uint8_t>(value);
        } else {
            image[k] = static_cast<uint8_t>(value);
        }
    }
}

void ReadExtensions(const platform::IniFile& ini, uint8_t* image, int fileVersion, ProtocolVersion protocol) {
    // Files before version 17 carry no extension keys and leave the image as it was.
    if (fileVersion < kFirstExtensionVersion) return;
    // Only the ranges the protocol leaves to extension keys are read, so the ranges the Pro keys
    // fill are never touched here.
    for (const ExtensionKeys& group : ExtensionGroups(protocol)) ReadExtension(ini, group, image, fileVersion);
}

// ---------------------------------------------------------------------------------------
// Pro keys: the compensations above 4.2.1, the lan port layout above 4.2.0.

struct ProKey {
    // Pro keys have no version rules: every key of a group the protocol carries is read and
    // written.
    std::string key;
    int index;
    uint32_t (*get)(const Pro&, int);
    void (*set)(Pro&, int, uint32_t);
};

std::vector<ProKey> MakeCompensationKeys() {
    return {{"CompensateRed", 0, CARDPARAMS_SCALAR(Pro, CompensateRed)},
            {"CompensateGreen", 0, CARDPARAMS_SCALAR(Pro, CompensateGreen)},
            {"CompensateBlue", 0, CARDPARAMS_SCALAR(Pro, CompensateBlue)},
            {"GrayDepth", 0, CARDPARAMS_SCALAR(Pro, GrayDepth)}};
}

// File order: three input directions, the port count, rows and columns alternating per port from
// _1 to _4, then 256 custom order entries keyed _1 to _256.
std::vector<ProKey> MakeLanPortKeys() {
    std::vector<ProKey> keys = {
        {"SignalInputDirection_LanB", 0, CARDPARAMS_SCALAR(Pro, SignalInputDirection_LanB)},
        {"SignalInputDirection_LanC", 0, CARDPARAMS_SCALAR(Pro, SignalInputDirection_LanC)},
        {"SignalInputDirection_LanD", 0, CARDPARAMS_SCALAR(Pro, SignalInputDirection_LanD)},
        {"LanPortTotalNumber", 0, CARDPARAMS_SCALAR(Pro, LanPortTotalNumber)}};
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i + 1);
        keys.push_back({"ScanningBoardRow_LanPort_" + n, i, CARDPARAMS_ELEMENT(Pro, ScanningBoardRow_LanPort)});
        keys.push_back({"ScanningBoardColumn_LanPort_" + n, i, CARDPARAMS_ELEMENT(Pro, ScanningBoardColumn_LanPort)});
    }
    for (int i = 0; i < 256; ++i)
        keys.push_back({"ScanningBoardOrderCumstom_" + std::to_string(i + 1), i,
                        CARDPARAMS_ELEMENT(Pro, ScanningBoardOrderCumstom)});
    return keys;
}

// Each Pro key table is built once on first use and shared afterwards.
const std::vector<ProKey>& CompensationKeys() {
    static const std::vector<ProKey> keys = MakeCompensationKeys();
    return keys;
}

const std::vector<ProKey>& LanPortKeys() {
    static const std::vector<ProKey> keys = MakeLanPortKeys();
    return keys;
}

void WriteProKeys(IniWriter& writer, const std::vector<ProKey>& keys, const Pro& record) {
    // Writes each key of the group in table order as a decimal number.
    for (const ProKey& k : keys) writer.Write(k.key, k.get(record, k.index));
}

void ReadProKeys(const platform::IniFile& ini, const std::vector<ProKey>& keys, Pro& record) {
    // A missing key sets its field to 0 rather than leaving it alone.
    for (const ProKey& k : keys) k.set(record, k.index, ReadNumber(ini, k.key, 0));
}

// Compensations need a protocol above 4.2.1 and the lan port layout one above 4.2.0; groups the
// protocol does not carry keep the record's values.
void ReadPro(const platform::IniFile& ini, ProtocolVersion protocol, Pro& record) {
    if (protocol.Above421()) ReadProKeys(ini, CompensationKeys(), record);
    if (protocol.Above420()) ReadProKeys(ini, LanPortKeys(), record);
}

}  // namespace

// ---------------------------------------------------------------------------------------

ParamStatus TransferINIToStandard(const char* iniFilePath, SystemConfigureParam* record,
                                  const ParamProtocol& protocol) {
    // On a null argument or a failed verify, the record is not touched.
    if (!iniFilePath || !record) return kStatusNullArgument;
    const platform::IniFile ini(iniFilePath);
    const platform::IniFile::ReadBatch batch(ini);  // thousands of keys: one read of the file
    if (!Verified(ini)) return kStatusBadFile;
    // Fields whose keys the file's version predates under a Keep rule keep the caller's values, so
    // the record's prior contents still matter.
    ReadRecord(ini, FormatVersion(ini), protocol.version, *record);
    return kStatusDone;
}

ParamStatus ReadINIFieldValues(const char* iniFilePath, const ParamProtocol& protocol,
                               std::vector<IniFieldValue>* values) {
    // A null path or null output vector returns kStatusNullArgument before the file is touched.
    if (!iniFilePath || !values) return kStatusNullArgument;
    const platform::IniFile ini(iniFilePath);
    const platform::IniFile::ReadBatch batch(ini);
    if (!Verified(ini)) return kStatusBadFile;
    // A zeroed scratch record absorbs the fields; only the log is returned.
    SystemConfigureParam scratch{};
    // Cleared only after the verify passes, so a bad file leaves values as they were.
    values->clear();
    ReadRecord(ini, FormatVersion(ini), protocol.version, scratch, values);
    return kStatusDone;
}

ParamStatus TransferStandardToINI(const SystemConfigureParam* record, const char* iniFilePath,
                                  const ParamProtocol& protocol) {
    if (!record || !iniFilePath) return kStatusNullArgument;
    IniWriter writer(iniFilePath);
    // Header first, then the record keys; no extension or Pro keys are written here.
    WriteHeader(writer, protocol);
    WriteRecord(writer, *record, protocol.version);
    // kStatusDone only if the update began, every write went through and the file was stored.
    return writer.Finish();
}

ParamStatus TransferINIToRaw(const char* iniFilePath, uint8_t* image, uint16_t* length, const ParamProtocol& protocol) {
    // length may be null; image must hold kConfigImageSize bytes.
    if (!iniFilePath || !image) return kStatusNullArgument;
    const platform::IniFile ini(iniFilePath);
    const platform::IniFile::ReadBatch batch(ini);  // thousands of keys: one read of the file
    if (!Verified(ini)) return kStatusBadFile;
    const int version = FormatVersion(ini);
    const ProtocolVersion v = protocol.version;

    // A zeroed record, so Keep fields of an old file pack as 0 rather than as leftovers.
    SystemConfigureParam record{};
    ReadRecord(ini, version, v, record);
    PackRawParamBlock(image, &record, v);

    SystemConfigureParamPro pro{};
    // A zeroed Pro record, so groups the protocol does not carry pack as 0.
    ReadPro(ini, v, pro);
    ProParamImage proImage{};
    // Packs into a separate buffer, then copies only the parts the protocol carries to their image
    // offsets.
    PackSystemConfigureParamPro(proImage.data(), &pro, v);
    if (v.Above421()) std::memcpy(image + kProPart1Offset, proImage.data(), kProPart1Size);
    if (v.Above420()) std::memcpy(image + kProPart2Offset, proImage.data() + kProPart1Size, kProPart2Size);

    // Runs after the Pro copies; ExtensionGroups omits the ranges those copies filled, so nothing
    // is overwritten. Bytes no step writes, such as every extension range of a file before version
    // 17, keep what the caller's buffer held.
    ReadExtensions(ini, image, version, v);
    // Always the full image size, whatever the file's version or protocol.
    if (length) *length = kConfigImageSize;
    return kStatusDone;
}

ParamStatus TransferRawToINI(const uint8_t* image, int length, const char* iniFilePath, const ParamProtocol& protocol) {
    // A buffer shorter than kConfigImageSize is refused with the same status as a null argument.
    if (!image || !iniFilePath || length < kConfigImageSize) return kStatusNullArgument;
    const ProtocolVersion v = protocol.version;

    SystemConfigureParam record{};
    UnpackRawParamBlock(&record, image, v);
    ProParamImage proImage{};
    // Gathers both Pro ranges into one buffer so the unpacker sees the ProParamImage layout it
    // expects.
    std::memcpy(proImage.data(), image + kProPart1Offset, kProPart1Size);
    std::memcpy(proImage.data() + kProPart1Size, image + kProPart2Offset, kProPart2Size);
    SystemConfigureParamPro pro{};
    // Fields the protocol does not carry stay 0 here, and their keys are not written below.
    UnpackSystemConfigureParamPro(&pro, proImage.data(), v);

    IniWriter writer(iniFilePath);
    WriteHeader(writer, protocol);
    WriteRecord(writer, record, v);
    // Keys follow image order: the base record, then the 1024 range as compensation keys or bytes,
    // the five middle groups, then the 3072 range as lan port keys or bytes.
    if (v.Above421()) WriteProKeys(writer, CompensationKeys(), pro);
    else WriteExtension(writer, kDataExtendLow, image, protocol.iniFormatVersion);
    for (const ExtensionKeys& g : {kRedundancy, kDepictMapping, kGammaRed, kGammaGreen, kGammaBlue})
        WriteExtension(writer, g, image, protocol.iniFormatVersion);
    if (v.Above420()) WriteProKeys(writer, LanPortKeys(), pro);
    else WriteExtension(writer, kDataExtendHigh, image, protocol.iniFormatVersion);
    // Nothing reaches the file unless every write and the final store succeed.
    return writer.Finish();
}

ParamStatus TransferINIToStandardExtend(const char* iniFilePath, SystemConfigureParamExtend* record,
                                        const ParamProtocol& protocol) {
    if (!iniFilePath || !record) return kStatusNullArgument;
    const platform::IniFile ini(iniFilePath);
    const platform::IniFile::ReadBatch batch(ini);  // thousands of keys: one read of the file
    if (!Verified(ini)) return kStatusBadFile;
    // Fills only the ranges ExtensionGroups lists for the protocol; a file before version 17
    // leaves Data untouched yet still returns kStatusDone.
    ReadExtensions(ini, record->Data, FormatVersion(ini), protocol.version);
    return kStatusDone;
}

ParamStatus TransferStandardExtendToINI(const SystemConfigureParamExtend* record, const char* iniFilePath,
                                        const ParamProtocol& protocol) {
    if (!record || !iniFilePath) return kStatusNullArgument;
    IniWriter writer(iniFilePath);
    // Uses the same groups as the reader, so each key written here is one
    // TransferINIToStandardExtend reads at the same protocol; no header keys are written.
    for (const ExtensionKeys& group : ExtensionGroups(protocol.version))
        WriteExtension(writer, group, record->Data, protocol.iniFormatVersion);
    return writer.Finish();
}

ParamStatus TransferINIToStandardPro(const char* iniFilePath, SystemConfigureParamPro* record,
                                     const ParamProtocol& protocol) {
    if (!iniFilePath || !record) return kStatusNullArgument;
    const platform::IniFile ini(iniFilePath);
    const platform::IniFile::ReadBatch batch(ini);  // thousands of keys: one read of the file
    if (!Verified(ini)) return kStatusBadFile;
    // Pro fields have no file-version rules; only the protocol gates them.
    ReadPro(ini, protocol.version, *record);
    return kStatusDone;
}

ParamStatus TransferStandardProToINI(const SystemConfigureParamPro* record, const char* iniFilePath,
                                     const ParamProtocol& protocol) {
    if (!record || !iniFilePath) return kStatusNullArgument;
    IniWriter writer(iniFilePath);
    // Same gates as ReadPro, so each key written here is read back at the same protocol.
    if (protocol.version.Above421()) WriteProKeys(writer, CompensationKeys(), *record);
    if (protocol.version.Above420()) WriteProKeys(writer, LanPortKeys(), *record);
    return writer.Finish();
}

}  // namespace cardparams
