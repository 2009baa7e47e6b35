/*
 * Tests the parameter INI reader and writers: standard, extend and pro records and the raw image
 * round trip across protocols, the key order is checked through a Python configparser helper, and
 * the verify and version header decides whether and how a file is read. It also covers older
 * format-version rules, the gamma key form and the per-key report from ReadINIFieldValues. The
 * IniFilesTest fixture gives each test a temporary directory, runs the Python tool through popen,
 * and builds sample records whose fields hold differing values. Tests that need the tool skip when
 * /usr/bin/python3 is absent. Each ParamProtocol comes from At, so its iniFormatVersion follows
 * the version.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cardcontrol/params/param_codec.h"
#include "cardcontrol/params/param_ini_file.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/core/text.h"
#include "record_fields.h"

using namespace cardparams;
namespace fs = std::filesystem;

namespace {

// The key order of a parameter INI file, written out as a list independent of the code; the four
// OutputWidth keys follow when the protocol is above 4.2.0.
const char* const kDocumentedKeyOrder = R"(
SignWidth, SignHeight, SamplingWidth, SamplingHeight, SamplingPosX, SamplingPosY, BrightnessRed,
BrightnessGreen, BrightnessBlue, Alternate, Reverse, BlackScreen, Locked, VirtualPixel, MirrorHorz,
MirrorVert, Clockwise90Degree, Zoom, ReceiveScanning, DoubleSidedCopying, MonitorEnvironment,
DetectPerPixel, AdjustBrightnessPerPixel, VoiceAvailable, VoiceValueLeft, VoiceValueRight,
LineSignalReverse, LineSignalAdjustHorz, LineSignalAdjustValue, FieldSignalReverse,
FieldSignalAdjustVert, FieldSignalAdjustValue, SamplingPointClockReverse, SamplingPointClockDelay,
Sampling4to1, SamplingTriColor, KVTGrayeMode, TestingSpeed, TestingRed, TestingGreen, TestingBlue,
RealtimeTesting, GridUnit, GrayscaleBar, OffStateBlackScreen, ScanningRange, ScanningAsynchronous,
ScanCounting, ScanningMode, ScanningPixelMode, ScanningGrayMode, ScanLineDirection,
ScanningBrightness, ConstantCurrentStyle, 16PixelReverse, 8PixelReverse, 4PixelReverse,
2PixelReverse, 16RowReverse, 8RowReverse, 4RowReverse, 2RowReverse, 16KouReverse, 8KouReverse,
4KouReverse, 2KouReverse, DataOutputRow, ReturnPixel, ReturnDirection, DataReverse,
DotClockFrequency, DotClockDutyCycle, BrightnessManual, HeaterManual, AirCondManual, FanManual,
PowerManual, TemperatureAlarmNA, SmokeAlarmNA, HumidityAlarmNA, ManualCloseDisplay,
ManualCloseHeater, ManualCloseFanA, ManualCloseFanB, ManualCloseAirCondA, ManualCloseAirCondB,
ManualCloseAirCondC, ManualCloseAirCondD, ManualClosePowerA to ManualClosePowerH,
ManualBrightnessValue, AutoBrightnessMinValue, AutoBrightnessMaxValue, AutoBrightnessEmptyValue,
AutoBrightnessFullValue, SamplingSpeed, ScanningBoardTotalNum, ScanningRangeMultiple,
DisplayPositionMultiple, TransDataSourceGrayLevel, LineCountingSelection, EnableLineAvailable,
CurrentValueBrightnessRed, CurrentValueBrightnessGreen, CurrentValueBrightnessBlue,
ThresholdVoltageBrightnessRed, ThresholdVoltageBrightnessGreen, ThresholdVoltageBrightnessBlue,
GCLKFrequecyMultiple, CleanupShadowTime, CleanupShadowDelay, TransmittingCardHeartBeatTime,
ScanningBoardHeartBeatTime, UnRegularPixelTable_1 to _24, OrderNumber, MaxBrightnessValue,
MaxPixelCurrentRed, MaxPixelCurrentGreen, MaxPixelCurrentBlue, ModuleWidth, ModuleHeight,
CabinetTotalRow, CabinetTotalColumn, RatingVoltageRightBottom_1 to _8, RatingVoltageRightTop_1 to
_8, RatingVoltageLeftBottom_1 to _8, RatingVoltageLeftTop_1 to _8, RatingFanSpeedRightBottom_1 to
_8, RatingFanSpeedRightTop_1 to _8, RatingFanSpeedLeftBottom_1 to _8, RatingFanSpeedLeftTop_1 to _8,
CabinetTempSensorTotal, CabinetBrightSensorTotal, then CabinetPosX_n and CabinetPosY_n for n = 1 to
256 (X before Y for each n), MultiBoardScanningBoardMode, SignalInputDirection,
BrightColorTemperature, NetCompatibility, MaxFactoryBrightnessRed, MaxFactoryBrightnessGreen,
MaxBrightness31Value, MaxFactoryBrightness31Red, MaxFactoryBrightness31Green, MaxBrightness0Value,
MaxFactoryBrightness0Red, MaxFactoryBrightness0Green, MaxBrightness32Value,
MaxFactoryBrightness32Red, MaxFactoryBrightness32Green, ScanningBoardTotalRow,
ScanningBoardTotalColumn, ChecksumForAdjustBrightPerPixel, ChecksumForParameterLoading,
SDRAMClockDelay, LineScanningIncrease, AdjustBrightnessWidth, AdjustBrightnessHeight, MappingRed,
MappingGreen, MappingBlue, FirstScanningBordNumber, Scanning32RowReverse, Scanning32OutputRow,
LanPortBOutputX, LanPortBOutputY, GammaTableStatus, GammaTableStyle, AntidustAlarmValue,
SyncSpreadLevel, EmcStyle, EmcColumnEnableSpreadLevel, EmcLineDischargeTime,
BadDetectionCurrentLevel, LowBrightCompensationRed, LowBrightCompensationGreen,
LowBrightCompensationBlue, ScanningPortChangeable, ScanningBoardMirrorHorz,
ScanningBoardClockwise90Degree, DM5958RowControl, then ScanningPortOffsetVert_n and
ScanningPortOffsetHorz_n for n = 1 to 20, ScanningPortHorzMutiple, CabinetWidth, CabinetHeight,
AdustBrightSetDataSource, AdjustBrightThresholdDataSource, FirstScanningBordNumber_LanPortC,
LanPortCOutputX, LanPortCOutputY, FirstScanningBordNumber_LanPortD, LanPortDOutputX,
LanPortDOutputY, DisplayAjustBrightData, UseRawGammaTable, UsePhotocellCascade,
TransmittingCardAddr, Data39_b2tob5, Data63, Data115to116_1, Data115to116_2, Data126_b4,
Data248to249_1, Data248to249_2, Data255_b6tob7, Data111_b6tob7, ScanType, DisplayUnitWidth,
DisplayUnitHeight, RedundancyUnitLength, ProtocolVersionNumber.)";

// Expands the prose list into the flat key sequence a written file should hold: one key per plain
// item, ranges and paired series unrolled, and the four OutputWidth keys last when above420 is
// set.
std::vector<std::string> ExpandKeyOrder(bool above420) {
    // Collapses every run of whitespace, newlines included, into one space, so an item broken
    // across lines such as "RatingVoltageRightTop_1 to\n_8" becomes one string the patterns below
    // can match.
    std::string text = std::regex_replace(kDocumentedKeyOrder, std::regex("\\s+"), " ");
    std::vector<std::string> keys;
    std::smatch m;
    std::istringstream items(text);
    std::string item;
    // Items are split on commas only, so the parenthetical in the CabinetPos item stays inside
    // that item.
    while (std::getline(items, item, ',')) {
        // Trims the spaces left around each item and the final period, which only the last item,
        // ProtocolVersionNumber, carries.
        item = std::regex_replace(item, std::regex("^ +| +$|\\.$"), "");
        // "UnRegularPixelTable_1 to _24" gives UnRegularPixelTable_1 through
        // UnRegularPixelTable_24, twenty-four keys.
        if (std::regex_match(item, m, std::regex(R"((\w+)_1 to _(\d+))"))) {
            for (int n = 1; n <= std::stoi(m[2]); ++n) keys.push_back(m[1].str() + "_" + std::to_string(n));
        } else if (std::regex_match(item, m, std::regex(R"((\w+)A to \w+H)"))) {
            for (char c = 'A'; c <= 'H'; ++c) keys.push_back(m[1].str() + c);
        } else if (std::regex_match(item, m, std::regex(R"(then (\w+)_n and (\w+)_n for n = 1 to (\d+).*)"))) {
            for (int n = 1; n <= std::stoi(m[3]); ++n) {
                keys.push_back(m[1].str() + "_" + std::to_string(n));
                keys.push_back(m[2].str() + "_" + std::to_string(n));
            }
        } else {
            // Any item no pattern matches is taken as one key exactly as written, including keys
            // that start with a digit such as 16PixelReverse.
            keys.push_back(item);
        }
    }
    // The OutputWidth keys come after ProtocolVersionNumber; this is why the key counts differ by
    // four between 4.2.0 and 4.2.2.
    if (above420)
        for (const char* k : {"OutputWidth_LanA", "OutputWidth_LanB", "OutputWidth_LanC", "OutputWidth_LanD"})
            keys.push_back(k);
    return keys;
}

// Builds a protocol through Learn, so iniFormatVersion matches the version, as
// LearnsTheFormatVersionOfKnownProtocols checks: 17 at 4.2.0, 18 at 4.2.1, 19 at 4.2.2, and
// unchanged for a version Learn does not know.
ParamProtocol At(ProtocolVersion version) {
    ParamProtocol p;
    p.Learn(version);
    return p;
}

// One entry of the tool's dump: the section, the key as configparser holds it, and the raw value
// text.
struct Entry {
    std::string section, key, value;
};

// Each test gets its own TempDir, so a file name reused by two tests never sees the other's file.
class IniFilesTest : public ::testing::Test {
protected:
    // Builds the full path of a file inside the test's directory; the filesystem path converts to
    // the returned string.
    std::string Path(const char* name) const { return dir_ / name; }

    static bool HavePython() { return fs::exists("/usr/bin/python3"); }

    // Runs a shell command and returns all it printed on stdout; if popen fails the result is
    // empty, and a nonzero exit status fails the test through EXPECT_EQ but still returns what was
    // read.
    static std::string Run(const std::string& command) {
        std::string out;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return out;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << command;
        return out;
    }

    // Command prefix for the Python helper; LEDSUITE_TEST_DATA names the directory holding
    // ini_tool.py, and the trailing space separates the subcommand that callers append.
    static std::string Tool() { return std::string("/usr/bin/python3 ") + LEDSUITE_TEST_DATA + "/ini_tool.py "; }

    // The file as configparser reads it, in file order.
    std::vector<Entry> Dump(const std::string& path) const {
        // Entries arrive in file order, so VerifyHead and VersionNumber come first when the writer
        // put them first.
        std::vector<Entry> entries;
        // Paths are wrapped in single quotes so a path with spaces reaches the tool as one
        // argument.
        std::istringstream lines(Run(Tool() + "dump '" + path + "'"));
        std::string line;
        while (std::getline(lines, line)) {
            // a is the first tab and b the second; a value holding further tabs is kept whole
            // because the value is everything after b.
            const auto a = line.find('\t'), b = line.find('\t', a + 1);
            entries.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
        }
        return entries;
    }

    // Writes a file with configparser: arguments are section names and key=value pairs.
    void PythonWrite(const std::string& path, const std::vector<std::string>& args) const {
        // Arguments go to the tool in the order given;
        // ConfigparserFileWithKeysMissingAndReorderedReadsWithDefaults relies on this to place the
        // sections in an order other than the writer's.
        std::string command = Tool() + "write '" + path + "'";
        for (const auto& a : args) command += " '" + a + "'";
        Run(command);
    }

    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the next call reads it.
    static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    // A record with a distinct value in every field, as a card would hold it.
    static SystemConfigureParam SampleRecord(ProtocolVersion protocol) {
        // Fills a raw block with varying bytes, unpacks it into a record at the given protocol,
        // then sets the text, version and OutputWidth fields that the other tests check by value.
        RawParamBlock block;
        // Byte i is i*151 + 7 + i/256, cut to 8 bits: i=0 gives 7, i=1 gives 158, i=2 gives 309,
        // which is 53. Since 151*256 is a multiple of 256, the i/256 term is what keeps blocks 256
        // apart from repeating: i=256 gives 8, not 7.
        for (int i = 0; i < kRawParamBlockSize; ++i) block[i] = static_cast<uint8_t>(i * 151 + 7 + i / 256);
        SystemConfigureParam p{};
        UnpackRawParamBlock(&p, block.data(), protocol);
        // Clears the whole field before copying 12 characters, so the bytes after the text are
        // zero and the value read back as "ordernumber" is exactly this text.
        std::memset(p.OrderNumber, 0, sizeof p.OrderNumber);
        std::memcpy(p.OrderNumber, "SN-2024 0815", 12);
        // The version bytes follow the protocol, so the file carries "420" or "422" under
        // ProtocolVersionNumber, as ConfigparserReadsTheKeysInTheDocumentedOrder expects.
        const uint8_t version[4] = {protocol.major, protocol.minor, protocol.build, 0};
        std::memcpy(p.ProtocolVersionNumber, version, 4);
        p.Data111_b6tob7 = 2;
        // The four widths get differing nonzero values so a width that is dropped or swapped shows
        // up; RecordRoundTripsAtEveryProtocol expects all four to be zero again below 4.2.1.
        p.OutputWidth_LanA = 1;
        p.OutputWidth_LanB = 2;
        p.OutputWidth_LanC = 3;
        p.OutputWidth_LanD = 4;
        return p;
    }

    // A whole configuration image with varying bytes, an order text at 128 and protocol bytes at
    // 234.
    static std::vector<uint8_t> SampleImage() {
        std::vector<uint8_t> image(kConfigImageSize);
        // Byte i is i*73 + 11 + i/256 cut to 8 bits: i=0 gives 11, i=1 gives 84, i=256 gives 12.
        for (int i = 0; i < kConfigImageSize; ++i) image[i] = static_cast<uint8_t>(i * 73 + 11 + i / 256);
        // Zeroes 15 bytes from 128 before writing the 8-character text, so the rest of the text
        // area reads back as zeros.
        std::memset(&image[128], 0, 15);
        std::memcpy(&image[128], "ORDER 77", 8);
        // The protocol bytes: three digits.
        image[234] = 4, image[235] = 2, image[236] = 1, image[237] = 0;
        return image;
    }

    TempDir dir_;
};

}  // namespace

TEST_F(IniFilesTest, RecordRoundTripsAtEveryProtocol) {
    for (const ProtocolVersion protocol : {k420, k421, k422, ProtocolVersion{4, 1, 0}}) {
        // The file name carries the protocol value, e.g. record420.ini, so each pass writes a new
        // file rather than updating the previous one, whose order the writer would keep.
        const std::string path = Path(("record" + std::to_string(protocol.Value()) + ".ini").c_str());
        const SystemConfigureParam written = SampleRecord(protocol);
        ASSERT_EQ(TransferStandardToINI(&written, path.c_str(), At(protocol)), kStatusDone);

        SystemConfigureParam read{};
        ASSERT_EQ(TransferINIToStandard(path.c_str(), &read, At(protocol)), kStatusDone);
        // Starts from what was written and clears only the fields the reader does not restore, so
        // every other field must come back unchanged.
        SystemConfigureParam expected = written;
        expected.Data117 = 0;  // no key
        expected.Data115to116[0] = expected.Data115to116[1] = 0;  // written, never read
        // Below 4.2.1 the widths are neither written nor read, so the zero-initialised read record
        // keeps them at 0.
        if (!protocol.Above420())
            expected.OutputWidth_LanA = expected.OutputWidth_LanB = expected.OutputWidth_LanC =
                expected.OutputWidth_LanD = 0;
        // On failure DifferentFields names the fields that differ between the two records.
        EXPECT_TRUE(read == expected) << protocol.Value() << ": " << DifferentFields(read, expected);
    }
}

TEST_F(IniFilesTest, ConfigparserReadsTheKeysInTheDocumentedOrder) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    for (const ProtocolVersion protocol : {k420, k422}) {
        const std::string path = Path("order.ini");
        // Removed first because the writer keeps an existing file's order and extra lines, which
        // would change the order under test on the second pass.
        fs::remove(path);
        const SystemConfigureParam record = SampleRecord(protocol);
        ASSERT_EQ(TransferStandardToINI(&record, path.c_str(), At(protocol)), kStatusDone);

        const std::vector<Entry> entries = Dump(path);
        // At least the two header entries must be present before indexing entries[0] and
        // entries[1].
        ASSERT_GE(entries.size(), 2u);
        EXPECT_EQ(entries[0].section, "VerifyHead");
        EXPECT_EQ(entries[0].key, "verify");
        EXPECT_EQ(entries[0].value, "CORVALINDER");
        EXPECT_EQ(entries[1].section, "VersionNumber");
        // The version written is the protocol's iniFormatVersion: 19 at 4.2.2 and 17 at 4.2.0.
        EXPECT_EQ(entries[1].value, protocol.Above420() ? "19" : "17");

        std::vector<std::string> keys;
        std::map<std::string, std::string> values;
        // Every entry after the two header entries must belong to SystemConfigParam.
        for (size_t i = 2; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].section, "SystemConfigParam");
            keys.push_back(entries[i].key);
            values[entries[i].key] = entries[i].value;
        }
        std::vector<std::string> expected;
        // configparser stores option names in lowercase by default, so the expected keys are
        // lowercased before comparing.
        for (const auto& k : ExpandKeyOrder(protocol.Above420())) expected.push_back(platform::ToAsciiLower(k));
        EXPECT_EQ(keys, expected);
        // 845 keys at 4.2.0; the four OutputWidth keys make 849 at 4.2.2.
        EXPECT_EQ(keys.size(), protocol.Above420() ? 849u : 845u);

        EXPECT_EQ(values["signwidth"], std::to_string(record.SignWidth));
        // Keys are numbered from 1 and arrays from 0, so cabinetposy_256 holds CabinetPosY[255].
        EXPECT_EQ(values["cabinetposy_256"], std::to_string(record.CabinetPosY[255]));
        // The key 16PixelReverse maps to the field _16PixelReverse.
        EXPECT_EQ(values["16pixelreverse"], std::to_string(record._16PixelReverse));
        EXPECT_EQ(values["ordernumber"], "SN-2024 0815");
        EXPECT_EQ(values["protocolversionnumber"], protocol.Above420() ? "422" : "420");
    }
}

TEST_F(IniFilesTest, FileRewrittenByConfigparserReadsBackTheSameRecord) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    const std::string ours = Path("ours.ini"), theirs = Path("theirs.ini");
    const SystemConfigureParam written = SampleRecord(k422);
    ASSERT_EQ(TransferStandardToINI(&written, ours.c_str(), At(k422)), kStatusDone);
    // The tool reads ours and writes it back through configparser as theirs; both must read to the
    // same record at the same protocol.
    Run(Tool() + "rewrite '" + ours + "' '" + theirs + "'");
    SystemConfigureParam a{}, b{};
    ASSERT_EQ(TransferINIToStandard(ours.c_str(), &a, At(k422)), kStatusDone);
    ASSERT_EQ(TransferINIToStandard(theirs.c_str(), &b, At(k422)), kStatusDone);
    EXPECT_TRUE(a == b) << DifferentFields(a, b);
    // Guards against both reads failing the same way, by checking one value against what was
    // written.
    EXPECT_EQ(a.SignWidth, written.SignWidth);
}

TEST_F(IniFilesTest, ConfigparserFileWithKeysMissingAndReorderedReadsWithDefaults) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    const std::string path = Path("python.ini");
    // The sections come in reverse order, keys mix cases, the order text is longer than its field,
    // and the verify value has text around it; the reader is still expected to accept the file.
    PythonWrite(path, {"SystemConfigParam", "cabinetposx_3=100", "scanningrange=64", "SignHeight=48",
                       "ProtocolVersionNumber=421", "OrderNumber=ABCDEFGHIJKLMNOPQRS", "ScanningBoardTotalRow=0",
                       "VersionNumber", "version=19", "VerifyHead", "verify=xxCORVALINDERyy"});

    SystemConfigureParam p{};
    // Data117 has no key, so the 9 set here must survive the read.
    p.Data117 = 9;
    ASSERT_EQ(TransferINIToStandard(path.c_str(), &p, At(k422)), kStatusDone);
    EXPECT_EQ(p.CabinetPosX[2], 100);
    EXPECT_EQ(p.ScanningRange, 64);
    EXPECT_EQ(p.SignHeight, 48);
    // The 19-character order text is cut to the 15 bytes checked here.
    EXPECT_EQ(0, std::memcmp(p.OrderNumber, "ABCDEFGHIJKLMNO", 15));
    const uint8_t version[4] = {4, 2, 1, 0};
    // The text 421 is read into the four version bytes 4, 2, 1, 0.
    EXPECT_EQ(0, std::memcmp(p.ProtocolVersionNumber, version, 4));
    EXPECT_EQ(p.ScanningBoardTotalRow, 1);  // 0 becomes 1

    // Defaults of the missing keys.
    EXPECT_EQ(p.SignWidth, 320);
    // Keys absent from the file are not left as the zero-initialised values; the reader gives them
    // the defaults checked here.
    EXPECT_EQ(p.SamplingWidth, 320u);
    EXPECT_EQ(p.SamplingPosY, 320);
    EXPECT_EQ(p.BrightnessRed, 64);  // 320 in 8 bits
    EXPECT_EQ(p.BrightnessBlue, 64);
    // These fields default to 1 when their key is absent, and TransmittingCardAddr and
    // OutputWidth_LanA to 0.
    EXPECT_EQ(p.ScanningBoardTotalNum, 1);
    EXPECT_EQ(p.NetCompatibility, 1);
    EXPECT_EQ(p.AdjustBrightnessWidth, 1);
    EXPECT_EQ(p.AdjustBrightnessHeight, 1);
    EXPECT_EQ(p.Scanning32RowReverse, 1);
    EXPECT_EQ(p.EmcLineDischargeTime, 1);
    EXPECT_EQ(p.ScanningBoardTotalColumn, 1);
    EXPECT_EQ(p.TransmittingCardAddr, 0);
    EXPECT_EQ(p.OutputWidth_LanA, 0);
    EXPECT_EQ(p.Data117, 9);
}

TEST_F(IniFilesTest, VerifyTextDecidesWhetherAFileIsRead) {
    const std::string noVerify = Path("noverify.ini");
    // One file has no VerifyHead section; the next has the verify text in lowercase, which must
    // not count as a match.
    WriteText(noVerify, "[SystemConfigParam]\nSignWidth=99\n");
    const std::string lower = Path("lower.ini");
    WriteText(lower, "[VerifyHead]\nverify=corvalinder\n[SystemConfigParam]\nSignWidth=99\n");
    // Every output starts with a marker value, so the checks after the loop prove that a rejected
    // file leaves all four outputs untouched.
    SystemConfigureParam p{};
    p.SignWidth = 7;
    SystemConfigureParamExtend e{};
    e.Data[2000] = 5;
    SystemConfigureParamPro pro{};
    pro.LanPortTotalNumber = 3;
    std::vector<uint8_t> image(kConfigImageSize, 0xEE);
    uint16_t length = 0;
    // The third path does not exist; all three inputs must be rejected by all four readers with
    // kStatusBadFile.
    for (const std::string& path : {noVerify, lower, Path("missing.ini")}) {
        EXPECT_EQ(TransferINIToStandard(path.c_str(), &p, At(k422)), kStatusBadFile);
        EXPECT_EQ(TransferINIToStandardExtend(path.c_str(), &e, At(k422)), kStatusBadFile);
        EXPECT_EQ(TransferINIToStandardPro(path.c_str(), &pro, At(k422)), kStatusBadFile);
        EXPECT_EQ(TransferINIToRaw(path.c_str(), image.data(), &length, At(k422)), kStatusBadFile);
    }
    EXPECT_EQ(p.SignWidth, 7);
    EXPECT_EQ(e.Data[2000], 5);
    EXPECT_EQ(pro.LanPortTotalNumber, 3);
    EXPECT_EQ(image, std::vector<uint8_t>(kConfigImageSize, 0xEE));
    EXPECT_EQ(length, 0);
}

TEST_F(IniFilesTest, OlderFormatVersionsFollowTheirRules) {
    const std::string path = Path("old.ini");
    // Writes a file with a valid verify head, the given format version and the given
    // SystemConfigParam lines, replacing the previous file.
    auto file = [&](int version, const std::string& keys) {
        WriteText(path, "[VerifyHead]\nverify=CORVALINDER\n[VersionNumber]\nversion=" + std::to_string(version) +
                            "\n[SystemConfigParam]\n" + keys);
    };
    // Nonzero markers in fields the older versions do not read, so each check shows whether a
    // version reads or keeps a field.
    SystemConfigureParam kept{};
    kept.ManualCloseFanB = 1;
    kept.AutoBrightnessMaxValue = 200;
    kept.ScanningPortOffsetVert[18] = 7;
    kept.ScanningPortOffsetHorz[19] = 6;
    kept.OutputWidth_LanB = 5;

    // Version 1: the old single fan and air-conditioner keys, fixed heart beats.
    file(1, "ManualCloseFan=1\nManualCloseAirCond=1\nManualCloseFanB=0\nEnableLineAvailable=1\n"
            "CabinetTotalNum=6\nCabinetTotalRow=3\nCabinetTotalColumn=2\nBrightColorTemperature=1\n");
    // Each version starts from the markers; where p is not reset, the next file is read over the
    // previous result.
    SystemConfigureParam p = kept;
    ASSERT_EQ(TransferINIToStandard(path.c_str(), &p, At(k420)), kStatusDone);
    // At version 1 the single keys ManualCloseFan and ManualCloseAirCond feed the A fields, while
    // the ManualCloseFanB key in the same file is ignored.
    EXPECT_EQ(p.ManualCloseFanA, 1);
    EXPECT_EQ(p.ManualCloseAirCondA, 1);
    EXPECT_EQ(p.ManualCloseFanB, 1);  // kept
    EXPECT_EQ(p.AutoBrightnessMaxValue, 200);
    // The file gives EnableLineAvailable=1, yet version 1 yields 0, and the heart beats are set to
    // 15 without keys.
    EXPECT_EQ(p.EnableLineAvailable, 0);
    EXPECT_EQ(p.TransmittingCardHeartBeatTime, 15);
    EXPECT_EQ(p.ScanningBoardHeartBeatTime, 15);
    // The old cabinet count, row and column keys fill the scanning board fields: 6, 3 and 2.
    EXPECT_EQ(p.ScanningBoardTotalNum, 6);
    EXPECT_EQ(p.ScanningBoardTotalRow, 3);
    EXPECT_EQ(p.ScanningBoardTotalColumn, 2);
    // BrightColorTemperature=1 in a version 1 file reads back as 3.
    EXPECT_EQ(p.BrightColorTemperature, 3);
    EXPECT_EQ(p.NetCompatibility, 1);
    EXPECT_EQ(p.AdjustBrightnessWidth, 1);
    EXPECT_EQ(p.Scanning32RowReverse, 1);
    EXPECT_EQ(p.EmcLineDischargeTime, 1);
    EXPECT_EQ(p.CabinetWidth, 1);
    EXPECT_EQ(p.ScanningPortOffsetVert[18], 7);  // ports 17-20 kept below 14
    EXPECT_EQ(p.OutputWidth_LanB, 5);            // 4.2.0: not touched

    // Version 2 still takes the board count from the old key; version 3 on from its own.
    file(2, "CabinetTotalNum=4\nScanningBoardTotalNum=9\nManualCloseFanA=1\n");
    p = kept;
    ASSERT_EQ(TransferINIToStandard(path.c_str(), &p, At(k420)), kStatusDone);
    EXPECT_EQ(p.ScanningBoardTotalNum, 4);
    EXPECT_EQ(p.ManualCloseFanA, 1);
    EXPECT_EQ(p.ManualCloseFanB, 0);  // read from version 2 on
    // Not reset, so p still holds version 2's result; ScanningBoardTotalNum moving from 4 to 9
    // shows version 3 takes its own key over CabinetTotalNum.
    file(3, "CabinetTotalNum=4\nScanningBoardTotalNum=9\n");
    ASSERT_EQ(TransferINIToStandard(path.c_str(), &p, At(k420)), kStatusDone);
    EXPECT_EQ(p.ScanningBoardTotalNum, 9);

    // Version 14: ports 17-20 cleared; version 15 reads them.
    file(14, "ScanningPortOffsetVert_19=3\nScanningPortOffsetVert_2=4\nTransmittingCardAddr=5\n");
    p = kept;
    ASSERT_EQ(TransferINIToStandard(path.c_str(), &p, At(k420)), kStatusDone);
    // Indices 18 and 19 were set in kept, so zero here shows version 14 clears them rather than
    // keeping them, while port 2 is still read.
    EXPECT_EQ(p.ScanningPortOffsetVert[18], 0);
    EXPECT_EQ(p.ScanningPortOffsetHorz[19], 0);
    EXPECT_EQ(p.ScanningPortOffsetVert[1], 4);
    EXPECT_EQ(p.TransmittingCardAddr, 0);
    // Read over the version 14 result; ScanType and ProtocolVersionNumber keys are present but
    // ignored at version 15, so they stay 0.
    file(15, "ScanningPortOffsetVert_19=3\nTransmittingCardAddr=5\nScanType=9\nProtocolVersionNumber=422\n");
    ASSERT_EQ(TransferINIToStandard(path.c_str(), &p, At(k420)), kStatusDone);
    EXPECT_EQ(p.ScanningPortOffsetVert[18], 3);
    EXPECT_EQ(p.TransmittingCardAddr, 5);
    EXPECT_EQ(p.ScanType, 0);
    EXPECT_EQ(p.ProtocolVersionNumber[0], 0);

    // OutputWidth above 4.2.0: 0 before version 18, read from it on.
    file(17, "OutputWidth_LanB=9\nScanType=9\n");
    p = kept;
    // Read at 4.2.1, where widths are carried; version 17 clears the kept width of 5, while
    // ScanType is read from this version on.
    ASSERT_EQ(TransferINIToStandard(path.c_str(), &p, At(k421)), kStatusDone);
    EXPECT_EQ(p.OutputWidth_LanB, 0);
    EXPECT_EQ(p.ScanType, 9);
    file(18, "OutputWidth_LanB=9\n");
    ASSERT_EQ(TransferINIToStandard(path.c_str(), &p, At(k421)), kStatusDone);
    EXPECT_EQ(p.OutputWidth_LanB, 9);

    // A file without a version counts as version 1.
    WriteText(path, "[VerifyHead]\nverify=CORVALINDER\n[SystemConfigParam]\nManualCloseFan=1\n");
    p = kept;
    ASSERT_EQ(TransferINIToStandard(path.c_str(), &p, At(k420)), kStatusDone);
    EXPECT_EQ(p.ManualCloseFanA, 1);
}

TEST_F(IniFilesTest, GammaKeyFormFollowsTheFormatVersionWritten) {
    SystemConfigureParamExtend e{};
    // Fills only the gamma range 1536 to 3071: k=1536 gives 10758, cut to 6, and k=1537 gives 7,
    // so the two-byte form of key 1536 is 6<<8|7 = 1543.
    for (int k = 1536; k < 3072; ++k) e.Data[k] = static_cast<uint8_t>(k * 7 + k / 256);
    struct {
        ProtocolVersion protocol;
        bool words;
    } const cases[] = {{k420, false}, {k421, true}, {k422, true}, {{4, 1, 0}, false}, {{4, 3, 0}, false}};
    for (const auto& c : cases) {
        const std::string path = Path("gamma.ini");
        fs::remove(path);
        const ParamProtocol protocol = At(c.protocol);
        // The header with the protocol's format version is written first, so the extend writer
        // adds its keys to a file that already states the version.
        WriteText(path, "[VerifyHead]\nverify=CORVALINDER\n[VersionNumber]\nversion=" +
                            std::to_string(protocol.iniFormatVersion) + "\n");
        ASSERT_EQ(TransferStandardExtendToINI(&e, path.c_str(), protocol), kStatusDone);
        std::ifstream in(path);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // In pair form the even key holds the high byte first and the odd key is absent, which the
        // next check asserts.
        const std::string entry = "GammaCorrectRed_1536=" + std::to_string(c.words ? e.Data[1536] << 8 | e.Data[1537]
                                                                                   : e.Data[1536]);
        EXPECT_NE(text.find(entry), std::string::npos) << c.protocol.Value();
        EXPECT_EQ(text.find("GammaCorrectRed_1537=") == std::string::npos, c.words) << c.protocol.Value();

        // Whatever protocol the reader has, the table comes back.
        for (const ProtocolVersion reader : {k420, k422}) {
            SystemConfigureParamExtend back{};
            ASSERT_EQ(TransferINIToStandardExtend(path.c_str(), &back, At(reader)), kStatusDone);
            EXPECT_EQ(0, std::memcmp(back.Data + 1536, e.Data + 1536, 1536))
                << c.protocol.Value() << " read at " << reader.Value();
        }
    }
}

TEST_F(IniFilesTest, RawImageRoundTrips) {
    const std::vector<uint8_t> image = SampleImage();
    struct {
        ProtocolVersion protocol;
        // Image ranges that do not come back as they were (not carried at this protocol).
        std::vector<std::pair<int, int>> lost;
    } const cases[] = {
        {k420, {}},
        {k421, {{3074, 3079}, {3088, 3112}, {3368, 4096}}},
        {k422, {{1031, 1248}, {3074, 3079}, {3088, 3112}, {3368, 4096}}},
        {{4, 1, 0}, {}},
    };
    for (const auto& c : cases) {
        const std::string path = Path("raw.ini");
        fs::remove(path);
        const ParamProtocol protocol = At(c.protocol);
        ASSERT_EQ(TransferRawToINI(image.data(), kConfigImageSize, path.c_str(), protocol), kStatusDone);

        // Filled with 0xEE so any byte the reader skips would differ from every expected value,
        // all of which come from the image or are zero.
        std::vector<uint8_t> back(kConfigImageSize, 0xEE);
        uint16_t length = 0;
        ASSERT_EQ(TransferINIToRaw(path.c_str(), back.data(), &length, protocol), kStatusDone);
        EXPECT_EQ(length, 4096);

        std::vector<uint8_t> expected = image;
        // Only the low six bits of byte 111 come back; the top two bits are cleared.
        expected[111] &= 0x3F;  // Data111_b6tob7 is not packed
        expected[127] = 0;
        expected[250] = expected[251] = expected[252] = 0;
        expected[117] = 0;  // Data117 has no key
        // This covers 4.1.0 as well as 4.2.0, since Above420 is false for both.
        if (!c.protocol.Above420()) expected[115] = expected[116] = 0;  // Data115to116 is never read
        for (const auto& [begin, end] : c.lost)
            for (int i = begin; i < end; ++i) expected[i] = 0;
        // Above 4.2.1 only the high nibble of byte 1030 returns; above 4.2.0 the high nibble of
        // 3073 and the low nibble of 3079.
        if (c.protocol.Above421()) expected[1030] &= 0xF0;
        if (c.protocol.Above420()) {
            expected[3073] &= 0xF0;
            expected[3079] &= 0x0F;
        }
        for (int i = 0; i < kConfigImageSize; ++i)
            ASSERT_EQ(back[i], expected[i]) << "protocol " << c.protocol.Value() << " byte " << i;
    }
    // One byte short of a full image is refused as a null argument, and no file is created.
    EXPECT_EQ(TransferRawToINI(image.data(), 4095, Path("short.ini").c_str(), At(k420)), kStatusNullArgument);
    EXPECT_FALSE(fs::exists(Path("short.ini")));
}

TEST_F(IniFilesTest, ExtendAndProRecordsRoundTrip) {
    // Not value-initialised, but the loop sets every one of the kConfigImageSize bytes.
    SystemConfigureParamExtend e;
    for (int i = 0; i < kConfigImageSize; ++i) e.Data[i] = static_cast<uint8_t>(i * 29 + 3);
    SystemConfigureParamPro pro{};
    pro.CompensateRed = 1000;
    pro.CompensateBlue = 65535;
    pro.GrayDepth = 12;
    pro.SignalInputDirection_LanD = 2;
    pro.LanPortTotalNumber = 4;
    pro.ScanningBoardRow_LanPort[3] = 8;
    pro.ScanningBoardColumn_LanPort[0] = 9;
    pro.ScanningBoardOrderCumstom[200] = 201;

    for (const ProtocolVersion v : {k420, k421, k422}) {
        const std::string path = Path("records.ini");
        fs::remove(path);
        const ParamProtocol protocol = At(v);
        WriteText(path, "[VerifyHead]\nverify=CORVALINDER\n[VersionNumber]\nversion=" +
                            std::to_string(protocol.iniFormatVersion) + "\n");
        // Both writers update the same file in turn, so the pro writer must keep the extend keys
        // already there for the extend read below to succeed.
        ASSERT_EQ(TransferStandardExtendToINI(&e, path.c_str(), protocol), kStatusDone);
        ASSERT_EQ(TransferStandardProToINI(&pro, path.c_str(), protocol), kStatusDone);

        SystemConfigureParamExtend eBack{};
        ASSERT_EQ(TransferINIToStandardExtend(path.c_str(), &eBack, protocol), kStatusDone);
        // The bytes carried: 1024 to 4095 at 4.2.0, 1024 to 3071 at 4.2.1, 1248 to 3071 at 4.2.2;
        // all others must read as zero.
        const int begin = v.Above421() ? 1248 : 1024, end = v.Above420() ? 3072 : 4096;
        for (int i = 0; i < kConfigImageSize; ++i)
            ASSERT_EQ(eBack.Data[i], i >= begin && i < end ? e.Data[i] : 0) << v.Value() << " at " << i;

        SystemConfigureParamPro proBack{};
        ASSERT_EQ(TransferINIToStandardPro(path.c_str(), &proBack, protocol), kStatusDone);
        // Below 4.2.2 the compensation and gray depth keys do not come back, and at 4.2.0 neither
        // do the per-port rows, columns and custom order.
        EXPECT_EQ(proBack.CompensateBlue, v.Above421() ? 65535 : 0);
        EXPECT_EQ(proBack.GrayDepth, v.Above421() ? 12 : 0);
        EXPECT_EQ(proBack.ScanningBoardRow_LanPort[3], v.Above420() ? 8 : 0);
        EXPECT_EQ(proBack.ScanningBoardColumn_LanPort[0], v.Above420() ? 9 : 0);
        EXPECT_EQ(proBack.ScanningBoardOrderCumstom[200], v.Above420() ? 201 : 0);
    }
}

TEST_F(IniFilesTest, ExistingFileKeepsItsOrderAndOtherLines) {
    const std::string path = Path("existing.ini");
    // A comment line, the two keys in the opposite of the writer's order, and a section the writer
    // does not know.
    WriteText(path, "; saved by hand\n[SystemConfigParam]\nSignHeight=5\nSignWidth=6\n[Notes]\nwho=me\n");
    SystemConfigureParam p{};
    p.SignWidth = 100;
    p.SignHeight = 50;
    ASSERT_EQ(TransferStandardToINI(&p, path.c_str(), At(k420)), kStatusDone);
    std::ifstream in(path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // rfind from position 0 matches only at the start, so this checks the hand comment is still
    // the first line.
    EXPECT_EQ(text.rfind("; saved by hand", 0), 0u);
    // The writer updates values where the keys already are, so SignHeight stays before SignWidth.
    EXPECT_LT(text.find("SignHeight=50"), text.find("SignWidth=100"));
    EXPECT_NE(text.find("who=me"), std::string::npos);
    SystemConfigureParam back{};
    ASSERT_EQ(TransferINIToStandard(path.c_str(), &back, At(k420)), kStatusDone);
    EXPECT_EQ(back.SignWidth, 100);
}

TEST_F(IniFilesTest, WritersReportFilesTheyCouldNotWrite) {
    const SystemConfigureParam p{};
    const SystemConfigureParamExtend e{};
    const SystemConfigureParamPro pro{};
    const std::vector<uint8_t> image(kConfigImageSize);
    const std::string folder = Path("folder.ini");
    fs::create_directory(folder);
    // One path lies in a directory that does not exist and the other is a directory; all four
    // writers must report them as not opened.
    for (const std::string& path : {Path("no/such/folder.ini"), folder}) {
        EXPECT_EQ(TransferStandardToINI(&p, path.c_str(), At(k422)), kStatusFileNotOpened) << path;
        EXPECT_EQ(TransferStandardExtendToINI(&e, path.c_str(), At(k422)), kStatusFileNotOpened) << path;
        EXPECT_EQ(TransferStandardProToINI(&pro, path.c_str(), At(k422)), kStatusFileNotOpened) << path;
        EXPECT_EQ(TransferRawToINI(image.data(), kConfigImageSize, path.c_str(), At(k422)), kStatusFileNotOpened)
            << path;
    }
    EXPECT_EQ(TransferStandardToINI(nullptr, Path("x.ini").c_str(), At(k420)), kStatusNullArgument);
    EXPECT_EQ(TransferINIToStandard(Path("x.ini").c_str(), nullptr, At(k420)), kStatusNullArgument);
    // The raw reader rejects null arguments with kStatusNullArgument, the same status as a null
    // record passed to the standard writer or reader.
    EXPECT_EQ(TransferINIToRaw(nullptr, nullptr, nullptr, At(k420)), kStatusNullArgument);
}

TEST(ParamProtocol, LearnsTheFormatVersionOfKnownProtocols) {
    // A default ParamProtocol is 4.2.0 with format version 17.
    ParamProtocol p;
    EXPECT_EQ(p.version.Value(), 420);
    EXPECT_EQ(p.iniFormatVersion, 17);
    p.Learn({4, 2, 1});
    EXPECT_EQ(p.iniFormatVersion, 18);
    p.Learn({4, 2, 2});
    EXPECT_EQ(p.iniFormatVersion, 19);
    p.Learn({4, 3, 0});  // unknown: the format version stays
    EXPECT_EQ(p.version.Value(), 430);
    EXPECT_EQ(p.iniFormatVersion, 19);
    // Going back to a known version sets its format version again, here from 19 to 17.
    p.Learn({4, 2, 0});
    EXPECT_EQ(p.iniFormatVersion, 17);
}

TEST_F(IniFilesTest, ValueTooWideForItsFieldStaysInItsBits) {
    const std::string path = Path("wide.ini");
    // Values wider than their fields, a negative address and a maximum range, each next to a
    // neighbour that shares its bytes.
    WriteText(path, "[VerifyHead]\nverify=CORVALINDER\n[VersionNumber]\nversion=19\n[SystemConfigParam]\n"
                    "Alternate=255\nReverse=0\nMirrorVert=0\nCabinetPosX_1=65535\nCabinetPosY_1=0\n"
                    "TransmittingCardAddr=-1\nScanningRange=65535\n");
    // Starts at zero, so any bit a field does not own must still be zero after the write.
    std::vector<uint8_t> image(kConfigImageSize, 0);
    // A null length pointer is accepted by the raw reader.
    ASSERT_EQ(TransferINIToRaw(path.c_str(), image.data(), nullptr, At(k422)), kStatusDone);
    EXPECT_EQ(image[14], 0xC0);        // Alternate is 14.7-6 only
    EXPECT_EQ(image[256], 0xFF);       // CabinetPosX_1: 12 bits ...
    EXPECT_EQ(image[257], 0xF0);       // ... and CabinetPosY_1 keeps its nibble
    EXPECT_EQ(image[258], 0x00);
    EXPECT_EQ(image[126] & 0xF0, 0);   // TransmittingCardAddr 255 - 1 in four bits
    EXPECT_EQ(image[126] & 0x0F, 0xE);
    EXPECT_EQ(image[25], 0xFF);        // (65535 - 1) / 16 masked to eight bits
}

// What the file holds for each key the reader reads, for a caller that judges the file:
// every number as the file gives it, under the key it came from, the texts, the values that
// are no number, and the keys the file lacks; the record still gets each number cut to its
// field's type.
TEST_F(IniFilesTest, FieldValuesAreTheFilesOwnWhereTheReaderTakesThem) {
    // One file to read, the protocol to read it at, and the entries ReadINIFieldValues must
    // report, Missing ones left out.
    struct Case {
        const char* name;
        std::string text;
        ProtocolVersion protocol;
        std::vector<std::string> values;  // key/field/index=value(text), key/field/index:kind(text)
    };
    const std::string head = "[VerifyHead]\nverify=CORVALINDER\n[VersionNumber]\nversion=";
    const Case cases[] = {
        {"numbers past their types",
         head + "19\n[SystemConfigParam]\nSignWidth=99999\nBrightnessRed=300\nMaxBrightnessValue=-5\n"
                "16PixelReverse=2\nCabinetPosY_3=5000\nSamplingWidth=4294967297\nOrderNumber=RT1\n",
         k420,
         {"SignWidth/SignWidth/0=99999(99999)", "BrightnessRed/BrightnessRed/0=300(300)",
          "16PixelReverse/_16PixelReverse/0=2(2)", "MaxBrightnessValue/MaxBrightnessValue/0=-5(-5)",
          "CabinetPosY_3/CabinetPosY/2=5000(5000)", "SamplingWidth/SamplingWidth/0=2147483647(4294967297)",
          "OrderNumber/OrderNumber/0:text(RT1)"}},
        {"a word, an empty value and a version text",
         head + "19\n[SystemConfigParam]\nSignHeight=tall\nZoom=1\nReverse=\nProtocolVersionNumber=4201\n", k420,
         {"SignHeight/SignHeight/0:not a number(tall)", "Zoom/Zoom/0=1(1)", "Reverse/Reverse/0:not a number()",
          "ProtocolVersionNumber/ProtocolVersionNumber/0:text(4201)"}},
        {"an old file's key for a newer field; keys its version lacks are not read",
         head + "1\n[SystemConfigParam]\nManualCloseFan=7\nManualCloseFanB=9\nScanType=70\n", k420,
         {"ManualCloseFan/ManualCloseFanA/0=7(7)"}},
        {"output widths only above 4.2.0", head + "19\n[SystemConfigParam]\nOutputWidth_LanA=16\n", k420, {}},
        {"output widths above 4.2.0", head + "19\n[SystemConfigParam]\nOutputWidth_LanA=16\n", k421,
         {"OutputWidth_LanA/OutputWidth_LanA/0=16(16)"}},
    };
    const auto kindText = [](IniValueKind kind) {
        return kind == IniValueKind::Text ? "text" : kind == IniValueKind::NotNumber ? "not a number" : "?";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("numbers.ini");
        WriteText(path, c.text);
        std::vector<IniFieldValue> values;
        ASSERT_EQ(ReadINIFieldValues(path.c_str(), At(c.protocol), &values), kStatusDone);
        std::vector<std::string> got;
        // Missing entries are left out of this comparison and checked by the missing helper below.
        for (const IniFieldValue& v : values) {
            const std::string name = v.key + "/" + v.field + "/" + std::to_string(v.index);
            if (v.kind == IniValueKind::Number) got.push_back(name + "=" + std::to_string(v.value) + "(" + v.text + ")");
            else if (v.kind != IniValueKind::Missing) got.push_back(name + ":" + kindText(v.kind) + "(" + v.text + ")");
        }
        // Both lists are sorted, so the order of the report is not part of the check.
        std::sort(got.begin(), got.end());
        std::vector<std::string> expected = c.values;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
    // The keys the file lacks are those the reader reads at the file's version and the
    // protocol: never a key it only writes, an old file's newer keys or, at 4.2.0, the widths.
    const auto missing = [&](const std::string& text, ProtocolVersion protocol) {
        WriteText(Path("numbers.ini"), text);
        std::vector<IniFieldValue> values;
        EXPECT_EQ(ReadINIFieldValues(Path("numbers.ini").c_str(), At(protocol), &values), kStatusDone);
        std::vector<std::string> keys;
        for (const IniFieldValue& v : values)
            if (v.kind == IniValueKind::Missing) keys.push_back(v.key);
        return keys;
    };
    const auto has = [](const std::vector<std::string>& keys, const char* key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    // A new-format file at 4.2.0 with only Zoom present: the other read keys are missing, while
    // keys the reader never reads are not reported.
    const std::vector<std::string> new420 = missing(head + "19\n[SystemConfigParam]\nZoom=1\n", k420);
    for (const char* key : {"SignWidth", "OrderNumber", "ProtocolVersionNumber", "CabinetPosY_256", "ScanType"})
        EXPECT_TRUE(has(new420, key)) << key;
    for (const char* key : {"Zoom", "Data115to116_1", "OutputWidth_LanA", "Data117"}) EXPECT_FALSE(has(new420, key)) << key;
    EXPECT_TRUE(has(missing(head + "19\n[SystemConfigParam]\nZoom=1\n", k421), "OutputWidth_LanA"));
    // At version 1 the old keys are reported missing and the newer ones are not, except
    // OrderNumber, which is still expected among the missing.
    const std::vector<std::string> old = missing(head + "1\n[SystemConfigParam]\nZoom=1\n", k420);
    for (const char* key : {"ManualCloseFan", "CabinetTotalNum", "SignWidth"}) EXPECT_TRUE(has(old, key)) << key;
    for (const char* key : {"ManualCloseFanA", "ScanType", "ProtocolVersionNumber", "OrderNumber"})
        EXPECT_EQ(has(old, key), std::string(key) == "OrderNumber") << key;
    // A file the writer made lacks none, at any protocol.
    for (const ProtocolVersion protocol : {k420, k421, k422, ProtocolVersion{4, 1, 0}}) {
        // A zero record is enough: the writer emits every key whatever the values.
        const SystemConfigureParam written{};
        ASSERT_EQ(TransferStandardToINI(&written, Path("whole.ini").c_str(), At(protocol)), kStatusDone);
        EXPECT_TRUE(missing(ReadText(Path("whole.ini")), protocol).empty()) << protocol.Value();
        // Removed so the next protocol writes a fresh file rather than updating this one.
        fs::remove(Path("whole.ini"));
    }
    // The reader's storage rule stays: the record holds the numbers cut to their types.
    WriteText(Path("numbers.ini"), head + "19\n[SystemConfigParam]\nSignWidth=99999\nMaxBrightnessValue=-5\n");
    SystemConfigureParam record{};
    ASSERT_EQ(TransferINIToStandard(Path("numbers.ini").c_str(), &record, At(k420)), kStatusDone);
    // The record still holds the value cut to its type: 99999 as uint16_t is 34463.
    EXPECT_EQ(record.SignWidth, static_cast<uint16_t>(99999));
    // -5 kept in 16 bits is 65536 - 5 = 65531.
    EXPECT_EQ(record.MaxBrightnessValue, 65531);
    // Not a parameter file: nothing.
    WriteText(Path("numbers.ini"), "[SystemConfigParam]\nSignWidth=5\n");
    std::vector<IniFieldValue> values;
    // Without a VerifyHead the file is rejected, and values stays empty rather than receiving
    // partial entries.
    EXPECT_EQ(ReadINIFieldValues(Path("numbers.ini").c_str(), At(k420), &values), kStatusBadFile);
    EXPECT_TRUE(values.empty());
}
