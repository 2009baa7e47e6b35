/*
 * Converts between three time forms: a clock time point, a 64-bit file time counted in 100 ns
 * units, and a floating-point date whose whole part counts days and whose fraction is the time of
 * day. Date conversions go through Split and Join and the civil-calendar helpers, and those that
 * meet the clock pass through the local time zone via localtime_r and mktime. The current time
 * comes from an installable Clock, falling back to the system clock. The file functions read or
 * set a file's modification time through stat and utimensat.
 */
#include "platform/core/file_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ctime>

#include "platform/core/exception.h"

namespace platform {

namespace {

using namespace std::chrono;

constexpr int64_t kUnixEpochAsFileTime = 116444736000000000;  // 1970-01-01 in 100 ns units
constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kUnixEpochAsDays = 25569;  // 1970-01-01 as a floating-point date

SystemClock systemClock;
// The clock is not owned: one passed to SetCurrentClock must outlive its installation, and passing
// null restores the system clock.
std::atomic<const Clock*> installedClock{nullptr};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so the leap day falls last. For example, 1970-01-01 gives y
    // 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    // The era is floored for negative day counts, so doe stays in 0..146096; the steps below undo
    // DaysFromCivil.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

// Splits a floating-point date into its day and the milliseconds into that day, rounding
// to the nearest millisecond.
void Split(double dateTime, int64_t& days, int64_t& ms) {
    // A damaged stored value (not a number, or past the calendar's 1 Jan 1 to 31 Dec 9999)
    // reads as the nearest day that exists, never as an integer conversion out of range.
    constexpr double kFirstDay = -693593, kLastDay = 2958465;
    if (std::isnan(dateTime)) dateTime = 0;
    dateTime = std::clamp(dateTime, kFirstDay, kLastDay);
    // The whole part is the day and the fraction's magnitude is the time, for negative dates as
    // well: -1.25 gives day -1 at 6:00 (21600000 ms).
    double whole = std::trunc(dateTime);
    days = static_cast<int64_t>(whole);
    ms = std::llround(std::fabs(dateTime - whole) * kMsPerDay);
    // Rounding can reach a full day: a fraction just under 1 rounds to 86400000 ms, which carries
    // into the next day, away from zero.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += dateTime < 0 ? -1 : 1;
    }
}

double Join(int64_t days, int64_t ms) {
    double fraction = static_cast<double>(ms) / kMsPerDay;
    // This is the inverse of Split: for negative days the time is subtracted, so day -1 with
    // 21600000 ms gives -1.25.
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

TimePoint FromTimespec(const timespec& ts) {
    return TimePoint(duration_cast<TimePoint::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

}  // namespace

FileTime FileTime::FromTimePoint(TimePoint t) {
    int64_t ticks = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    // Round toward minus infinity so times before 1970 keep their order.
    int64_t hundreds = ticks >= 0 ? ticks / 100 : -((-ticks + 99) / 100);
    // With that rounding, -150 ns becomes -2 units. Adding the offset counts from file-time zero
    // instead of 1970, and any time before that zero clamps to 0, since the result is unsigned.
    int64_t v = hundreds + kUnixEpochAsFileTime;
    return FileTime{v < 0 ? 0 : static_cast<uint64_t>(v)};
}

TimePoint FileTime::ToTimePoint() const {
    // The clock's range (1678 to 2262 in nanoseconds) is narrower than a file time's.
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 100;
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Values past the signed maximum are capped before the subtraction, and the clamp keeps
    // hundreds * 100 from overflowing the nanosecond count.
    int64_t hundreds = static_cast<int64_t>(std::min(value, kMax)) - kUnixEpochAsFileTime;
    hundreds = std::clamp(hundreds, -kLimit, kLimit);
    return TimePoint(duration_cast<TimePoint::duration>(nanoseconds(hundreds * 100)));
}

const Clock& CurrentClock() {
    const Clock* clock = installedClock.load();
    return clock ? *clock : systemClock;
}

void SetCurrentClock(const Clock* clock) { installedClock = clock; }

double DateTimeFromTimePoint(TimePoint t) {
    int64_t msTotal = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Floor division keeps ms in 0..999: -1500 ms becomes second -2 plus 500 ms.
    int64_t secs = msTotal >= 0 ? msTotal / 1000 : -((-msTotal + 999) / 1000);
    int64_t ms = msTotal - secs * 1000;
    time_t tt = static_cast<time_t>(secs);
    tm local {};
    localtime_r(&tt, &local);
    // The local civil date, not the UTC one, becomes the day number, so the result reads in the
    // local time zone.
    int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + kUnixEpochAsDays;
    return Join(days, ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + ms);
}

TimePoint TimePointFromDateTime(double dateTime) {
    int64_t days, ms;
    Split(dateTime, days, ms);
    int year, month, day;
    CivilFromDays(days - kUnixEpochAsDays, year, month, day);
    tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = static_cast<int>(ms / 3600000);
    local.tm_min = static_cast<int>(ms / 60000 % 60);
    local.tm_sec = static_cast<int>(ms / 1000 % 60);
    // The value -1 lets mktime decide whether daylight saving applies at that local time. The
    // milliseconds are added back afterwards, since tm has no field for them.
    local.tm_isdst = -1;
    time_t tt = mktime(&local);
    return TimePoint(duration_cast<TimePoint::duration>(seconds(tt) + milliseconds(ms % 1000)));
}

double NowDateTime() { return DateTimeFromTimePoint(CurrentClock().Now()); }

// Truncation drops the time of day; for a negative date the whole part is still its day, matching
// Split.
double TodayDate() { return std::trunc(NowDateTime()); }

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, double& dateTime) {
    // The day is checked against its month, so 1900-02-29 is refused because 1900 is no leap year;
    // any year outside 1 to 9999 is refused too.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    dateTime = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochAsDays);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, double& dateTime) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return false;
    // A time alone is a fraction of day 0: 12:00:00.000 gives 0.5.
    dateTime = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
    return true;
}

double EncodeDate(int year, int month, int day) {
    double d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

double EncodeTime(int hour, int minute, int second, int millisecond) {
    double t;
    if (!TryEncodeTime(hour, minute, second, millisecond, t)) throw EConvertError("Invalid argument to time encode");
    return t;
}

void DecodeDate(double dateTime, int& year, int& month, int& day) {
    int64_t days, ms;
    Split(dateTime, days, ms);
    CivilFromDays(days - kUnixEpochAsDays, year, month, day);
}

void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& millisecond) {
    int64_t days, ms;
    Split(dateTime, days, ms);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    millisecond = static_cast<int>(ms % 1000);
}

int DayOfWeek(double dateTime) {
    int64_t days, ms;
    // The result runs from 1 (Sunday) to 7 (Saturday): day 0 gives 6 % 7 + 1 = 7, and the extra +
    // 7 keeps negative days in range, so day -1 gives 6.
    Split(dateTime, days, ms);
    // Day 0, 1899-12-30, was a Saturday.
    return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

bool GetFileWriteTime(const std::string& path, FileTime& time) {
    // Not opened: opening a FIFO waits for a writer, and opening a device can act on it.
    struct stat st {};
    // stat follows a symbolic link, so the time is the target's; the result is false for a missing
    // or unreachable path.
    if (::stat(path.c_str(), &st) != 0) return false;
    time = FileTime::FromTimePoint(FromTimespec(st.st_mtim));
    return true;
}

bool SetFileWriteTime(const std::string& path, FileTime time) {
    int64_t ns = duration_cast<nanoseconds>(time.ToTimePoint().time_since_epoch()).count();
    // Floor division keeps tv_nsec in 0..999999999 for times before 1970, as utimensat requires.
    int64_t secs = ns >= 0 ? ns / 1000000000 : -((-ns + 999999999) / 1000000000);
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // access time unchanged
    times[1].tv_sec = static_cast<time_t>(secs);
    times[1].tv_nsec = static_cast<long>(ns - secs * 1000000000);
    // Flags 0 follows a symbolic link and sets its target's time.
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

int CompareFileWriteTimes(const std::string& a, const std::string& b) {
    FileTime ta, tb;
    // A missing a sorts first even when b is missing too; a missing b alone sorts a after it.
    if (!GetFileWriteTime(a, ta)) return -1;
    if (!GetFileWriteTime(b, tb)) return 1;
    return ta < tb ? -1 : (ta == tb ? 0 : 1);
}

}  // namespace platform
