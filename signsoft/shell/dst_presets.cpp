#include "signsoft/shell/dst_presets.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/core/exception.h"
#include "platform/core/file_time.h"

namespace {

const char* const kNames[kDstPresetCount] = {
    "0 - Start: Last Sunday in Mar,  End: Last Sunday in Sep",
    "1 - Start: First Sunday in Apr,  End: Last Sunday in Oct",
    "2 - Start: First Sunday in Apr,  End: First Sunday in Nov",
    "3 - Start: Last Sunday in Oct,  End: Last Sunday in Mar",
    "4 - Start: First Sunday in Oct,  End: Third Sunday in Mar",
    "5 - Start: First Sunday in Oct,  End: First Sunday in Apr",
    "6 - Start: 1st May,                    End: 30th Sep",
    "7 - Start: Last Sunday in Mar,  End: Last Sunday in Oct",
    "8 - Start: Last Sunday in Sep,  End: First Sunday in Apr",
    "9 - Start: Second Sunday in Mar,  End: First Sunday in Nov",
};

// A day of a preset: the n-th Sunday of a month (0: the last), or a fixed day when day > 0.
struct TPresetDay {
    int month;
    int sunday;
    int nextYear;  // 1 when it falls in the year after
    int day = 0;
};

struct TPreset {
    TPresetDay start, end;
};

constexpr int kLast = 0;

const TPreset kPresets[kDstPresetCount] = {
    {{3, kLast, 0}, {9, kLast, 0}},
    {{4, 1, 0}, {10, kLast, 0}},
    {{4, 1, 0}, {11, 1, 0}},
    {{10, kLast, 0}, {3, kLast, 1}},
    {{10, 1, 0}, {3, 3, 1}},
    {{10, 1, 0}, {4, 1, 1}},
    {{5, 0, 0, 1}, {9, 0, 0, 30}},
    {{3, kLast, 0}, {10, kLast, 0}},
    {{9, kLast, 0}, {4, 1, 1}},
    {{3, 2, 0}, {11, 1, 0}},
};

double DayOf(const TPresetDay& d, int year) {
    return d.day > 0 ? platform::EncodeDate(year + d.nextYear, d.month, d.day)
                     : NthSunday(year + d.nextYear, d.month, d.sunday);
}

// The offset from UTC, in seconds, of the local time at a moment.
long OffsetAt(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

}  // namespace

const char* DstPresetName(int preset) { return preset >= 0 && preset < kDstPresetCount ? kNames[preset] : ""; }

double NthSunday(int year, int month, int n) {
    const double first = platform::EncodeDate(year, month, 1);
    // DayOfWeek: 1 Sunday ... 7 Saturday.
    const int toSunday = (8 - platform::DayOfWeek(first)) % 7;
    const int days = platform::DaysInMonth(year, month);
    if (n == kLast) return first + toSunday + (days - 1 - toSunday) / 7 * 7;
    const int offset = toSunday + (n - 1) * 7;
    if (n < 1 || offset >= days) throw platform::EConvertError("Invalid argument to date encode");
    return first + offset;
}

TDstDates DstPresetDates(int preset, int year, int utcOffsetHours) {
    if (preset < 0 || preset >= kDstPresetCount) throw platform::EConvertError("Invalid DST schedule");
    const TPreset& p = kPresets[preset];
    int startHour = 2;
    int endHour = preset == 6 ? 2 : 1;
    if (preset == 7 && utcOffsetHours >= 0 && utcOffsetHours <= 2) startHour = endHour = utcOffsetHours;
    return {DayOf(p.start, year) + platform::EncodeTime(startHour, 0, 0, 0),
            DayOf(p.end, year) + platform::EncodeTime(endHour, 0, 0, 0)};
}

int CurrentUtcYear() {
    using namespace std::chrono;
    const year_month_day date{floor<days>(platform::CurrentClock().Now())};
    return static_cast<int>(date.year());
}

int LocalUtcOffsetHours() {
    // Summer time only ever adds to the offset, so the standard offset is the smaller of
    // those in January and July (on either half of the globe).
    const int year = CurrentUtcYear();
    std::tm january{};
    january.tm_year = year - 1900;
    january.tm_mday = 1;
    january.tm_hour = 12;
    std::tm july = january;
    july.tm_mon = 6;
    const long standard = std::min(OffsetAt(timegm(&january)), OffsetAt(timegm(&july)));
    return static_cast<int>(standard / 3600);
}
