/*
 * Builds the key=value texts, and the one-line scan-board command, from the settings under the
 * registry root's \Config key. Each builder makes its own ConfigValues, which opens that key
 * read-only once. Every read goes through Read, which turns a closed key, a missing value or a
 * read that throws into nothing, so the caller's fallback applies. Lines collects the pairs,
 * refuses any value holding CR or LF, and Finish adds the closing empty line.
 * ScanBrightnessCommand builds its text directly, with no line ends.
 */
#include "signsoft/jobs/config_texts.h"

#include <cstdio>
#include <optional>

#include "platform/core/exception.h"
#include "platform/core/file_time.h"
#include "platform/core/registry.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/sign_colors.h"

namespace {

// The values of \Config, each read on its own.
class ConfigValues {
public:
    // A failing open is caught and leaves open_ false, so every later read gives its fallback
    // instead of throwing.
    ConfigValues() {
        try {
            open_ = registry_.OpenKeyReadOnly(std::string(RegistryRoot) + "\\Config");
        } catch (const std::exception&) {
            open_ = false;
        }
    }

    // Nothing when the key is closed, the value is absent or the read throws. The fallback
    // overload and the brightness lambdas rely on this to tell a stored value from a missing one.
    std::optional<int> Int(const char* name) const {
        return Read<int>(name, [&] { return registry_.ReadInteger(name); });
    }
    int Int(const char* name, int fallback) const { return Int(name).value_or(fallback); }
    bool Bool(const char* name, bool fallback) const {
        return Read<bool>(name, [&] { return registry_.ReadBool(name); }).value_or(fallback);
    }
    // A missing value gives the empty string, so a line such as "runonpowerup=" is still sent,
    // with nothing after the equals sign.
    std::string String(const char* name) const {
        return Read<std::string>(name, [&] { return registry_.ReadString(name); }).value_or("");
    }
    // A stored date-time; nothing when missing.
    std::optional<double> DateTime(const char* name) const {
        return Read<double>(name, [&] { return registry_.ReadDateTime(name); });
    }

private:
    // ValueExists is checked before read is called, so an absent value never reaches the
    // registry's typed readers. Any std::exception from either call is swallowed and gives
    // nothing.
    template <typename T, typename F>
    std::optional<T> Read(const char* name, F read) const {
        if (!open_) return std::nullopt;
        try {
            if (registry_.ValueExists(name)) return read();
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    platform::Registry registry_;
    bool open_ = false;
};

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
};

// A missing date-time gives midnight (0:00:00). The milliseconds are decoded and then dropped.
TimeOfDay TimeOf(const std::optional<double>& dateTime) {
    TimeOfDay t;
    if (!dateTime) return t;
    int ms = 0;
    platform::DecodeTime(*dateTime, t.hour, t.minute, t.second, ms);
    return t;
}

class Lines {
public:
    // Ints and bools both land here. A bool converts to 0 or 1, so a true setting sends
    // "nosysbeep=1".
    void Add(const std::string& key, long long value) { Add(key, std::to_string(value)); }
    void Add(const std::string& key, const std::string& value) {
        // A line break would end the line early and let the rest pass for lines of its own.
        if (value.find_first_of("\r\n") != std::string::npos)
            throw platform::Exception("The value of \"" + key +
                                      "\" holds a line break: the configuration was not sent.");
        // Each pair ends in CR LF, so the value was checked above for line breaks of its own.
        text_ += key + "=" + value + "\r\n";
    }
    // The extra CR LF leaves an empty line that closes the text. With no pairs, the result is CR
    // LF alone.
    std::string Finish() const { return text_ + "\r\n"; }

private:
    std::string text_;
};

// DST dates: month x 0x1000000 + day x 0x10000 + hour x 0x100 + minute.
long long DstValue(double dateTime) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    platform::DecodeDate(dateTime, year, month, day);
    platform::DecodeTime(dateTime, hour, minute, second, ms);
    // Year, seconds and milliseconds are dropped. Example: month 6, day 15 at 14:30 gives 6 x
    // 0x1000000 + 15 x 0x10000 + 14 x 0x100 + 30 = 0x060F0E1E.
    return static_cast<long long>(month) * 0x1000000 + day * 0x10000 + hour * 0x100 + minute;
}

}  // namespace

// Integer division truncates. Example: 40 gives 40 x 1275 / 100 = 510. A stored 0 is mapped to 2
// rather than computed.
int BrightnessLevel(int stored) { return stored == 0 ? 2 : stored * 1275 / 100; }

// The result truncates. Example: 50 gives 12750 / 100 = 127, and 100 gives 255.
int PercentToByte(int percent) { return percent * 255 / 100; }

std::string ConfigurationText(int productLevel, int configColourType) {
    const ConfigValues v;
    Lines lines;
    // Product level 0 skips every sign-hardware line, and the text starts at enableautoon.
    if (productLevel != 0) {
        // A configColourType of 0 or more wins. Otherwise the stored ColorType, 5 if absent, goes
        // through NormalizeColorType.
        const int colorType =
            configColourType >= 0 ? configColourType : NormalizeColorType(v.Int("ColorType", 5));
        lines.Add("colortype", colorType);
        lines.Add("address", v.Int("Address", 1));
        lines.Add("group", v.Int("Group", 1));
        lines.Add("width", v.Int("Width", 128));
        lines.Add("height", v.Int("Height", 32));
        // brightvalue is sent only when ChangeBrightValue is set. Otherwise the line is left out
        // rather than sent as 0.
        if (v.Bool("ChangeBrightValue", false)) lines.Add("brightvalue", v.Int("BrightValue", 0));
        lines.Add("showonstartup", v.Int("ShowOnStartup", 3));
        lines.Add("textasize", v.Int("TextASize", 256));
        lines.Add("varasize", v.Int("VarASize", 0));
        lines.Add("timeout", v.Int("Timeout", 0));
        lines.Add("runonpowerup", v.String("RunOnPowerUp"));
        lines.Add("checksum", v.Int("Checksum", 0));
        lines.Add("checksummode", v.Int("ChecksumMode", 0));
        lines.Add("nosysbeep", v.Bool("DisSysBeep", false));
        lines.Add("edvtradition", v.Bool("EDVTradition", true));
        if (v.Bool("ChangeBoardSettings", false)) {
            // All four board keys get the same value: 1 when DisplayConfiguration is nonzero, else
            // 0. They are sent only when ChangeBoardSettings is set.
            const int board = v.Int("DisplayConfiguration", 0) != 0 ? 1 : 0;
            for (const char* key : {"outdoor", "enablelen", "di40fulllines", "maxcompatibility"}) lines.Add(key, board);
        }
        lines.Add("nosavecontent", v.Bool("NoSaveContent", false));
        lines.Add("mcsnoresponse", v.Bool("MCSQuickMode", false));
        lines.Add("ennocommswarning", v.Bool("ENNoCommsWarning", false));
        lines.Add("enmodeminitstring", v.Bool("ENModeminitstring", false));
        lines.Add("enpowerondelay", v.Bool("ENPoweronDelay", false));
    }
    // Both lines always go as 0, whatever the registry holds.
    lines.Add("enableautoon", 0);
    lines.Add("enableautooff", 0);
    const bool autoOn = v.Bool("ScheduleEnableAutoOn", false);
    lines.Add("enablescheduleautoon", autoOn);
    // Times go as seconds since midnight with the seconds dropped, so 07:30 gives 27000. A missing
    // time counts as midnight.
    if (autoOn) {
        const TimeOfDay start = TimeOf(v.DateTime("ScheduleAutoOnStartTime"));
        const TimeOfDay stop = TimeOf(v.DateTime("ScheduleAutoOnStopTime"));
        lines.Add("schedulestarttime", start.hour * 3600 + start.minute * 60);
        lines.Add("schedulestoptime", stop.hour * 3600 + stop.minute * 60);
        lines.Add("scheduleautoweek", v.Int("ScheduleAutoOnWeek", -1));
    }
    const bool dst = v.Bool("EnableDST", false);
    lines.Add("enabledst", dst);
    if (dst) {
        // A missing DST start or end falls back to a fixed date at 02:00, which is 2.0 / 24 of a
        // day.
        const double start = v.DateTime("DSTStart").value_or(platform::EncodeDate(2009, 3, 29) + 2.0 / 24);
        const double end = v.DateTime("DSTEnd").value_or(platform::EncodeDate(2009, 10, 25) + 2.0 / 24);
        lines.Add("dststart", DstValue(start));
        lines.Add("dstend", DstValue(end));
        lines.Add("dstschedule", v.Int("DSTSchedule", -1));
    }
    return lines.Finish();
}

std::string BrightnessText() {
    const ConfigValues v;
    Lines lines;
    // A stored level goes through BrightnessLevel. A missing one sends 255.
    auto level = [&](const char* name) {
        const std::optional<int> stored = v.Int(name);
        return stored ? BrightnessLevel(*stored) : 255;
    };
    // These times keep their seconds, unlike the schedule times in ConfigurationText. Example:
    // 01:02:03 gives 3723.
    auto seconds = [&](const char* name) {
        const TimeOfDay t = TimeOf(v.DateTime(name));
        return t.hour * 3600 + t.minute * 60 + t.second;
    };
    // Only the low byte of the stored percentage is scaled. Example: 300 becomes 44, then 44 x 255
    // / 100 = 112.
    auto percentByte = [&](const char* name, int fallback) { return PercentToByte(v.Int(name, fallback) & 0xFF); };
    // Any mode outside 0 to 3 sends only the brightmode line.
    const int mode = v.Int("BrightnessMode", 0);
    lines.Add("brightmode", mode);
    switch (mode) {
    case 0:
        lines.Add("brightness", level("ManualBrightness"));
        break;
    case 1:
        lines.Add("sensitivity", v.Int("Sensitivity", 0));
        // Unlike percentByte, these values are scaled without first being masked to a byte.
        lines.Add("minbrightness", PercentToByte(v.Int("KVTAutoMinBrightness", 0)));
        lines.Add("maxbrightness", PercentToByte(v.Int("KVTAutoMaxBrightness", 100)));
        break;
    case 2:
        // Each of the four schedules sends its enable line. Start, end and level follow only for
        // an enabled schedule.
        for (int n = 1; n <= 4; ++n) {
            const std::string s = std::to_string(n);
            const bool enabled = v.Bool(("Schedule" + s + "BrightnessEnabled").c_str(), false);
            lines.Add("Schedule" + s + "brightEnable", enabled);
            if (!enabled) continue;
            lines.Add("Schedule" + s + "brightStart", seconds(("Schedule" + s + "StartTime").c_str()));
            lines.Add("Schedule" + s + "brightEnd", seconds(("Schedule" + s + "EndTime").c_str()));
            lines.Add("Schedule" + s + "brightness", level(("Schedule" + s + "Birghtness").c_str()));
        }
        break;
    case 3:
        lines.Add("sensitivity", v.Int("Sensitivity", 0));
        lines.Add("auto1start", seconds("KVTAuto1StartTime"));
        lines.Add("auto1end", seconds("KVTAuto1EndTime"));
        lines.Add("auto1minbrightness", percentByte("KVTAuto1MinBrightness", 0));
        lines.Add("auto1maxbrightness", percentByte("KVTAuto1MaxBrightness", 0));
        lines.Add("auto2minbrightness", percentByte("KVTAuto2MinBrightness", 0));
        lines.Add("auto2maxbrightness", percentByte("KVTAuto2MaxBirghtness", 0));
        break;
    default:
        break;
    }
    return lines.Finish();
}

std::string TemperatureOffsetText(int position) {
    Lines lines;
    // Only a position below 0 reads the stored TemperatureOffset, which defaults to 50. Only in
    // that case does the ternary construct ConfigValues and open the registry.
    lines.Add("temperatureoffset", position >= 0 ? position : ConfigValues().Int("TemperatureOffset", 50));
    return lines.Finish();
}

std::string PowerText(bool off) {
    Lines lines;
    lines.Add("poweroff", off ? 1 : 0);
    return lines.Finish();
}

std::string ScanBrightnessCommand() {
    const ConfigValues v;
    // Every setting read through byte is masked to its low byte. The times from minutes are not
    // masked.
    auto byte = [&](const char* name, int fallback) { return v.Int(name, fallback) & 0xFF; };
    // Minutes since midnight, with the seconds dropped. Example: 07:30 gives 450.
    auto minutes = [&](const char* name) {
        const TimeOfDay t = TimeOf(v.DateTime(name));
        return t.hour * 60 + t.minute;
    };
    int mode = byte("ScanBrightMode", 0);
    // A stored mode 2 is sent as 3. Every other mode goes unchanged.
    if (mode == 2) mode = 3;
    char head[32];
    // The brightness follows the mode with no space, padded to three digits. Example: mode 3 with
    // brightness 128 gives "brightness 3128". Both values are at most 255, so the text fits the
    // 32-byte buffer.
    std::snprintf(head, sizeof head, "brightness %d%03d", mode, byte("ScanBrightness", 128));
    std::string text = head;
    // Eight values follow in this fixed order, each after one space.
    for (int value : {byte("AutoMinBrightness", 0), byte("AutoMaxBrightness", 0), minutes("Auto1StartTime"),
                      minutes("Auto1EndTime"), byte("Auto1MinBrightness", 0), byte("Auto1MaxBrightness", 0),
                      byte("Auto2MinBrightness", 0), byte("Auto2MaxBirghtness", 0)})
        text += " " + std::to_string(value);
    return text;
}
