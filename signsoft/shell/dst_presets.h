#pragma once
#include <string>

// The daylight-saving schedules the sign configuration offers: each fills the start and
// end of summer time for a year (floating-point dates, local wall-clock time).

constexpr int kDstPresetCount = 10;

// The list texts, in list order (the position is the stored "DSTSchedule").
const char* DstPresetName(int preset);

struct TDstDates {
    double Start = 0;
    double End = 0;
};

// The dates preset gives for year. utcOffsetHours is the computer's offset from UTC in
// whole hours (preset 7 moves both times to it when it is 0, 1 or 2). Raises
// platform::EConvertError for a preset outside 0-9.
TDstDates DstPresetDates(int preset, int year, int utcOffsetHours);

// The date of the n-th (1-5) Sunday of a month; the last one for n = 0. Raises
// platform::EConvertError when the month has no such Sunday.
double NthSunday(int year, int month, int n);

// The year of the current clock's UTC date.
int CurrentUtcYear();
// The computer's standard offset from UTC in whole hours towards the east, the fraction
// cut off (summer time not counted).
int LocalUtcOffsetHours();
