#pragma once
#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <string>

namespace platform {

using TimePoint = std::chrono::system_clock::time_point;

// A moment as the file formats store it: 100-nanosecond intervals since 1601-01-01 UTC.
struct FileTime {
    uint64_t value = 0;

    static FileTime FromTimePoint(TimePoint t);
    TimePoint ToTimePoint() const;
    auto operator<=>(const FileTime&) const = default;
};

// Where "now" comes from, so that previews, count-downs and jobs can run at a fixed time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint Now() const = 0;
};

class SystemClock : public Clock {
public:
    TimePoint Now() const override { return std::chrono::system_clock::now(); }
};

// A clock that stands still until it is set or moved on.
class FixedClock : public Clock {
public:
    explicit FixedClock(TimePoint t = {}) : ns_(ToNs(t)) {}
    TimePoint Now() const override { return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(ns_.load()))); }
    void Set(TimePoint t) { ns_ = ToNs(t); }
    void Advance(std::chrono::nanoseconds d) { ns_ += d.count(); }

private:
    static int64_t ToNs(TimePoint t) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }
    std::atomic<int64_t> ns_;
};

// The clock the programs read; the system clock unless a test installed another.
const Clock& CurrentClock();
// Installs clock (nullptr: the system clock again). The caller keeps it alive while installed.
void SetCurrentClock(const Clock* clock);

// The floating-point date: days since 1899-12-30 with the time of day as the fraction, in
// local time. For dates before 1899-12-30 the whole part counts back and the fraction still
// counts forward (-1.25 is 1899-12-29 06:00).
double DateTimeFromTimePoint(TimePoint t);
TimePoint TimePointFromDateTime(double dateTime);
inline double DateTimeFromFileTime(FileTime t) { return DateTimeFromTimePoint(t.ToTimePoint()); }
inline FileTime FileTimeFromDateTime(double dateTime) { return FileTime::FromTimePoint(TimePointFromDateTime(dateTime)); }
// Now, today at 0:00 and the time of day, from the current clock.
double NowDateTime();
double TodayDate();

// Date parts. EncodeDate and EncodeTime raise EConvertError for parts out of range;
// the Try forms return false instead.
bool TryEncodeDate(int year, int month, int day, double& dateTime);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, double& dateTime);
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int millisecond);
void DecodeDate(double dateTime, int& year, int& month, int& day);
void DecodeTime(double dateTime, int& hour, int& minute, int& second, int& millisecond);
// 1 for Sunday to 7 for Saturday.
int DayOfWeek(double dateTime);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The last-write time of a file; false when it cannot be opened for reading.
bool GetFileWriteTime(const std::string& path, FileTime& time);
// Sets the last-write time; false when the file cannot be changed.
bool SetFileWriteTime(const std::string& path, FileTime time);
// -1 when a cannot be opened, 1 when b cannot, else -1, 0 or 1 as a was written before, at
// the same time as or after b.
int CompareFileWriteTimes(const std::string& a, const std::string& b);

}  // namespace platform
