#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/core/locale_table.h"
#include "signsoft/text/qv_objects.h"

// The formats of the live fields of a text message: time and date, temperature and other
// sensor readings, and count-downs. Their texts are UTF-8.

// The texts of the formats (patterns, unit words) are kept in byte-length records of the
// ANSI code page: at most this many bytes.
constexpr size_t kAnsiRecordBytes = 255;
// Why such a record cannot keep a text as it is (too long, or a character the code page
// lacks), naming the field: "The day word holds a character ..."; empty when it can.
std::string AnsiRecordRefusal(const std::string& field, const std::string& utf8);

// A time or date pattern for FormatDateTimeStr. Every assignment of the pattern is passed
// through NormalizeTimeFormat.
class TQVTimeFormat : public TQVObject {
public:
    static constexpr const char* kDefaultFormat = "yyyy/m/d h:nn";
    static constexpr uint32_t kSystemLocale = 1;  // Flags bit 0: the system's default locale

    TQVTimeFormat();
    void WriteToStream(platform::Stream& stream) const override;
    void ReadFromStream(platform::Stream& stream) override;
    void Assign(const TQVTimeFormat& other) { *this = other; }
    bool operator==(const TQVTimeFormat& other) const {
        return Flags == other.Flags && format_ == other.format_;
    }

    const std::string& Format() const { return format_; }
    void SetFormat(const std::string& pattern);

    // The locale the field is shown in: the system's default one when Flags bit 0 is set,
    // else the user's.
    const platform::LocaleData& Locale(const platform::LocaleData& systemLocale,
                                       const platform::LocaleData& userLocale) const {
        return (Flags & kSystemLocale) ? systemLocale : userLocale;
    }
    // The field's text at dateTime (days since 1899-12-30).
    std::string Text(double dateTime, const platform::LocaleData& systemLocale,
                     const platform::LocaleData& userLocale) const;

    uint32_t Flags = kSystemLocale;

private:
    std::string format_;
};

// A sensor reading: SensorType 0 temperature, 1 humidity, 2 dew point, 3 A temperature,
// 4 B temperature, 5 speed; Unit 0 Celsius, 1 Fahrenheit, 2 Kelvin.
class TQVTempFormat : public TQVObject {
public:
    static constexpr uint8_t kShowUnit = 1;  // Flags bit 0
    static constexpr uint8_t kKelvin = 2;

    void WriteToStream(platform::Stream& stream) const override;
    void ReadFromStream(platform::Stream& stream) override;
    void Assign(const TQVTempFormat& other) { *this = other; }
    bool operator==(const TQVTempFormat& other) const {
        return SensorType == other.SensorType && Flags == other.Flags && Unit == other.Unit &&
               Digits == other.Digits && Decimals == other.Decimals;
    }

    // The text of a reading given as a real value or as an integer in hundredths.
    std::string TextFromReal(double value) const;
    std::string TextFromHundredths(int32_t hundredths) const;
    // The unit shown after the digits ("%", "°C", "K"...), empty unless Flags bit 0 is set.
    std::string UnitSuffix() const;
    // The reading a field is shown with before a sign reads its sensor: 60 % humidity, else
    // a room's 20 °C in the field's unit (68 °F, 293 K).
    double SampleReading() const;

    uint8_t SensorType = 0;
    uint8_t Flags = kShowUnit;
    uint8_t Unit = 0;
    uint32_t Digits = 3;    // integer digits
    uint32_t Decimals = 0;

private:
    std::string Unknown() const;  // the "???.?" form of a reading out of range
};

// A count-down (or count-up) to a reference time, or a custom counter.
class TQVDecounter : public TQVObject {
public:
    enum Flag : uint8_t {
        dfUnitWord = 1,      // append the unit word
        dfCustomWords = 2,   // the custom unit words instead of the built-in ones
        dfPartialUnit = 4,   // a started unit counts as a whole one
        dfLeadingZeros = 8,  // pad with "0" to Digits
        dfCountUp = 16,      // time since the reference instead of time until it
    };
    enum Mode : uint8_t {
        dmDays = 0, dmHours, dmMinutes, dmSeconds, dmHMS, dmHM, dmMS, dmCustom, dmAuto, dmDHM, dmDHMS
    };
    static constexpr uint32_t kDefaultInterval = 10;

    // ReferenceTime starts at 1 January of the year after the current clock's date.
    TQVDecounter();
    void WriteToStream(platform::Stream& stream) const override;
    // An Interval of 0 in the record is replaced by the default, 10 seconds.
    void ReadFromStream(platform::Stream& stream) override;
    void Assign(const TQVDecounter& other) { *this = other; }
    bool operator==(const TQVDecounter& other) const;

    // The whole number of days, hours, minutes or seconds (unit 0-3) between ReferenceTime
    // and t in the counting direction; 0 once the count has run out.
    int64_t Count(int unit, double t) const;
    // The unit mode dmAuto counts in at t.
    int AutoUnit(double t) const;
    // The text shown at t.
    std::string Text(double t) const;

    uint8_t Flags = dfUnitWord | dfPartialUnit | dfLeadingZeros;
    uint8_t Mode = dmAuto;
    uint32_t Digits = 3;
    double ReferenceTime = 0;
    std::array<std::string, 8> SingularWords;  // slots 0 day, 1 hour, 2 minute, 3 second
    std::array<std::string, 8> PluralWords;
    int64_t Origin = 10000000;
    uint32_t Step = 1;
    uint32_t Interval = kDefaultInterval;  // seconds

private:
    int64_t DirectedMilliseconds(double t) const;
    std::string CountText(int64_t count, int unit, bool withUnitWord) const;

public:
    // The unit word of unit 0-3 (built-in or custom), empty for other units.
    std::string UnitWord(int unit, bool plural) const;
};

// Live-field lists measure the widest text their format can show, so a field keeps its
// place as its text changes; A, B and C come from the text at the sample value. They draw
// the text at the sample value centred in that width, character by character in Color.

class TQVTimeFormats : public TQVObjectListOf<TQVTimeFormat> {
public:
    TGlyphMetrics GetItemMetrics(int flags, TTextMeasurer& dc, bool outline, size_t index) const override;
    void DrawItem(platform::DeviceContext& dc, int x, int y, platform::COLORREF outlineColor, bool outline,
                  const TGlyphMetrics& metrics, size_t index) const override;
    std::string SampleText(size_t index) const;

    double SampleDateTime = 0;  // the moment the editor shows the fields at
    // The locales of Flags bit 0 (system default) and of the user; en-US when not set.
    const platform::LocaleData* SystemLocale = nullptr;
    const platform::LocaleData* UserLocale = nullptr;

protected:
    size_t MinRecordSize() const override { return 5; }
};

class TQVTempFormats : public TQVObjectListOf<TQVTempFormat> {
public:
    TGlyphMetrics GetItemMetrics(int flags, TTextMeasurer& dc, bool outline, size_t index) const override;
    void DrawItem(platform::DeviceContext& dc, int x, int y, platform::COLORREF outlineColor, bool outline,
                  const TGlyphMetrics& metrics, size_t index) const override;
    // The field's text at its sample reading.
    std::string SampleText(size_t index) const;

protected:
    size_t MinRecordSize() const override { return 7; }
};

class TQVDecounterList : public TQVObjectListOf<TQVDecounter> {
public:
    TGlyphMetrics GetItemMetrics(int flags, TTextMeasurer& dc, bool outline, size_t index) const override;
    void DrawItem(platform::DeviceContext& dc, int x, int y, platform::COLORREF outlineColor, bool outline,
                  const TGlyphMetrics& metrics, size_t index) const override;
    std::string SampleText(size_t index) const;

    double SampleDateTime = 0;

protected:
    size_t MinRecordSize() const override { return 14; }
};
