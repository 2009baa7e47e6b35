"""The daylight-saving presets of the sign configuration, walked with the calendar module.

Usage: dst_presets.py FIRST_YEAR LAST_YEAR UTC_OFFSET_HOURS
Prints one line per preset and year:
    preset year start-year start-month start-day start-hour end-year end-month end-day end-hour
"""
import calendar
import sys

LAST = 0


def sunday(year, month, n):
    sundays = [week[calendar.SUNDAY] for week in calendar.monthcalendar(year, month)
               if week[calendar.SUNDAY]]
    return sundays[-1] if n == LAST else sundays[n - 1]


# (month, n-th Sunday or LAST, years on, fixed day or None) for start and end.
PRESETS = [
    ((3, LAST, 0, None), (9, LAST, 0, None)),
    ((4, 1, 0, None), (10, LAST, 0, None)),
    ((4, 1, 0, None), (11, 1, 0, None)),
    ((10, LAST, 0, None), (3, LAST, 1, None)),
    ((10, 1, 0, None), (3, 3, 1, None)),
    ((10, 1, 0, None), (4, 1, 1, None)),
    ((5, None, 0, 1), (9, None, 0, 30)),
    ((3, LAST, 0, None), (10, LAST, 0, None)),
    ((9, LAST, 0, None), (4, 1, 1, None)),
    ((3, 2, 0, None), (11, 1, 0, None)),
]


def day(spec, year):
    month, n, later, fixed = spec
    year += later
    return year, month, fixed if fixed else sunday(year, month, n)


def main():
    first, last, offset = (int(a) for a in sys.argv[1:4])
    for preset, (start, end) in enumerate(PRESETS):
        start_hour, end_hour = 2, 1
        if preset == 6:
            end_hour = 2
        if preset == 7 and 0 <= offset <= 2:
            start_hour = end_hour = offset
        for year in range(first, last + 1):
            s = day(start, year)
            e = day(end, year)
            print(preset, year, *s, start_hour, *e, end_hour)


main()
