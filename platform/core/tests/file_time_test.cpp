/*
 * Checks the time conversions of file_time.h: FileTime counts 100-nanosecond ticks from 1601, the
 * floating-point date counts days from 1899-12-30 with the time of day as its fraction, and local
 * dates are converted to and from UTC time points. LocalZone pins TZ for the life of a test, so
 * local results do not depend on the machine. Utc builds a UTC time point from its parts with
 * std::chrono, including years before 1970. FileWriteTimes sets, reads and compares file
 * modification times and checks them against os.stat in python3.
 */
#include "platform/core/file_time.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/core/exception.h"
#include "platform/core/tests/temp_dir.h"
#include "testsupport/scoped_environment.h"

using namespace platform;
using namespace std::chrono;

namespace {

// Runs the test in a fixed time zone with summer time: UTC+1, UTC+2 from March to October.
struct LocalZone {
    // POSIX zone text: CET-1 is UTC+1, since the sign is reversed. CEST adds one hour from the
    // last Sunday of March (M3.5.0) to the last Sunday of October at 3:00 (M10.5.0/3).
    testsupport::ScopedEnvironment zone{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
};

TimePoint Utc(int y, int m, int d, int h, int n, int s) {
    return sys_days(year(y) / m / d) + hours(h) + minutes(n) + seconds(s);
}

}  // namespace

TEST(FileTime, CountsFrom1601InHundredsOfNanoseconds) {
    // TimePoint{} is 1970-01-01, which is 11644473600 seconds after 1601; times 10^7 ticks per
    // second this gives 116444736000000000.
    EXPECT_EQ(FileTime::FromTimePoint(TimePoint{}).value, 116444736000000000u);
    // 2000-01-01 is 946684800 s after 1970, so (11644473600 + 946684800) × 10^7.
    EXPECT_EQ(FileTime::FromTimePoint(Utc(2000, 1, 1, 0, 0, 0)).value, 125911584000000000u);
    TimePoint t = Utc(2026, 12, 12, 18, 30, 15) + nanoseconds(123456789);
    FileTime ft = FileTime::FromTimePoint(t);
    // The 89 nanoseconds below one tick are dropped, not rounded.
    EXPECT_EQ(ft.ToTimePoint(), Utc(2026, 12, 12, 18, 30, 15) + nanoseconds(123456700));
    EXPECT_LT(FileTime::FromTimePoint(Utc(1969, 12, 31, 23, 59, 59)), FileTime::FromTimePoint(TimePoint{}));
}

TEST(FileTime, DatePartsOfTheFloatingPointDate) {
    struct Case {
        int y, m, d;
        double value;
        // Counts 1 for Sunday to 7 for Saturday: 2000-01-01, a Saturday, gives 7.
        int dayOfWeek;
    } cases[] = {
        {1899, 12, 30, 0, 7}, {1899, 12, 31, 1, 1},   {1900, 3, 1, 61, 5},     {2000, 1, 1, 36526, 7},
        {2000, 2, 29, 36585, 3}, {1, 1, 1, -693593, 2}, {9999, 12, 31, 2958465, 6}, {1800, 1, 1, -36522, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        // Before day 0 the day counts back and the fraction forward, so 18:00 of day -1 is -1.75.
        DecodeDate(c.value < 0 ? c.value - 0.75 : c.value + 0.75, y, m, d);  // same day, 18:00
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
        EXPECT_EQ(DayOfWeek(c.value), c.dayOfWeek) << c.value;
    }
    EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2000, 13, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    double unused;
    // Year 0 is out of range (the earliest case is year 1); the Try form reports this with false
    // instead of throwing.
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, unused));
}

TEST(FileTime, TimeOfDayIsTheFraction) {
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    int h, n, s, ms;
    DecodeTime(EncodeDate(2026, 1, 2) + EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ(std::vector<int>({h, n, s, ms}), std::vector<int>({23, 59, 59, 999}));

    // Before 1899-12-30 the day counts back and the fraction forward.
    int y, m, d;
    // -1.25 is day -1 (1899-12-29) plus .25 counted forward, which is 6:00.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(std::vector<int>({y, m, d, h, n}), std::vector<int>({1899, 12, 29, 6, 0}));

    // A value a hair below midnight rounds to the next day at 0:00.
    double almost = EncodeDate(2026, 12, 31) + 0.9999999999;
    // 1e-10 of a day is about 8.6 microseconds, well under half a millisecond, so the value rounds
    // up.
    DecodeDate(almost, y, m, d);
    DecodeTime(almost, h, n, s, ms);
    EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, ms}), std::vector<int>({2027, 1, 1, 0, 0, 0, 0}));

    // Damaged stored values read as the nearest day that exists.
    struct Damaged {
        double value;
        std::vector<int> parts;
    };
    // NaN reads as day 0, and huge or infinite values read as the ends of the range, each at 0:00.
    for (const Damaged& c : {Damaged{std::nan(""), {1899, 12, 30, 0, 0}},
                             Damaged{1e300, {9999, 12, 31, 0, 0}},
                             Damaged{std::numeric_limits<double>::infinity(), {9999, 12, 31, 0, 0}},
                             Damaged{-1e300, {1, 1, 1, 0, 0}}}) {
        DecodeDate(c.value, y, m, d);
        DecodeTime(c.value, h, n, s, ms);
        EXPECT_EQ(std::vector<int>({y, m, d, h, n}), c.parts) << c.value;
    }
}

TEST(FileTime, LocalTimeConversion) {
    LocalZone zone;
    struct Case {
        TimePoint utc;
        double local;
    } cases[] = {
        {Utc(2026, 7, 1, 10, 0, 0), EncodeDate(2026, 7, 1) + EncodeTime(12, 0, 0, 0)},   // summer time
        {Utc(2026, 1, 15, 10, 0, 0), EncodeDate(2026, 1, 15) + EncodeTime(11, 0, 0, 0)},  // winter time
        {Utc(2026, 12, 31, 23, 30, 0) + milliseconds(250),
         EncodeDate(2027, 1, 1) + EncodeTime(0, 30, 0, 250)},                              // next day locally
        {Utc(1899, 12, 29, 23, 0, 0), 0},                                                  // the day-0 epoch
    };
    for (const auto& c : cases) {
        // Local to UTC is compared exactly, so the round trip keeps whole milliseconds; 1899-12-29
        // 23:00 UTC is 0:00 local (UTC+1), which is day 0.
        EXPECT_NEAR(DateTimeFromTimePoint(c.utc), c.local, 1e-9);
        EXPECT_EQ(TimePointFromDateTime(c.local), c.utc);
    }
    EXPECT_EQ(DateTimeFromFileTime(FileTimeFromDateTime(cases[0].local)), cases[0].local);
}

TEST(FileTime, InjectedClock) {
    LocalZone zone;
    FixedClock clock(Utc(2026, 3, 1, 8, 15, 0));
    SetCurrentClock(&clock);
    EXPECT_NEAR(NowDateTime(), EncodeDate(2026, 3, 1) + EncodeTime(9, 15, 0, 0), 1e-9);
    // 8:15 UTC + 16 h is 00:15 UTC on March 2, so 1:15 local; the local date is March 2.
    clock.Advance(hours(16));
    EXPECT_EQ(TodayDate(), EncodeDate(2026, 3, 2));
    // A null clock puts back the system clock, which must read a present-day time.
    SetCurrentClock(nullptr);
    EXPECT_GT(NowDateTime(), EncodeDate(2020, 1, 1));
}

TEST(FileTime, FileWriteTimes) {
    TempDir dir;
    WriteText(dir / "a", "a");
    WriteText(dir / "b", "b");
    // 10^9 seconds after 1970, plus 500 ns, which is five whole ticks and so survives the stored
    // value (read back as 10^18 + 500 ns).
    FileTime older = FileTime::FromTimePoint(Utc(2001, 9, 9, 1, 46, 40) + nanoseconds(500));
    FileTime newer = FileTime::FromTimePoint(Utc(2026, 6, 1, 0, 0, 0));
    ASSERT_TRUE(SetFileWriteTime(dir / "a", older));
    ASSERT_TRUE(SetFileWriteTime(dir / "b", newer));
    FileTime read;
    ASSERT_TRUE(GetFileWriteTime(dir / "a", read));
    EXPECT_EQ(read, older);

    // The operating system agrees on the stored time.
    std::string command = "/usr/bin/python3 -c 'import os,sys; print(os.stat(sys.argv[1]).st_mtime_ns)' " + (dir / "a");
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    long long mtimeNs = 0;
    EXPECT_EQ(std::fscanf(pipe, "%lld", &mtimeNs), 1);
    ::pclose(pipe);
    EXPECT_EQ(mtimeNs, 1000000000LL * 1000000000LL + 500);

    EXPECT_EQ(CompareFileWriteTimes(dir / "a", dir / "b"), -1);
    EXPECT_EQ(CompareFileWriteTimes(dir / "b", dir / "a"), 1);
    EXPECT_EQ(CompareFileWriteTimes(dir / "a", dir / "a"), 0);
    // A missing file compares as older than any existing one.
    EXPECT_EQ(CompareFileWriteTimes(dir / "missing", dir / "a"), -1);
    EXPECT_EQ(CompareFileWriteTimes(dir / "a", dir / "missing"), 1);
    EXPECT_FALSE(GetFileWriteTime(dir / "missing", read));
    EXPECT_FALSE(SetFileWriteTime(dir / "missing", newer));

    // A FIFO without a writer is not opened for its time (that would wait for a writer).
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_TRUE(SetFileWriteTime(dir / "pipe", newer));
    ASSERT_TRUE(GetFileWriteTime(dir / "pipe", read));
    EXPECT_EQ(read, newer);
    // The FIFO's 2026 time is later than a's 2001 time.
    EXPECT_EQ(CompareFileWriteTimes(dir / "pipe", dir / "a"), 1);
}
