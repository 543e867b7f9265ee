#ifndef VELKSOLARSYSTEM_CALENDAR_H
#define VELKSOLARSYSTEM_CALENDAR_H

#include "velk/double.h"
#include "velk/time.h"

#include <cstdint>

// Calendar dates, Julian dates and the Earth's orientation for velk::Time, the count of
// microseconds since Julian date -0.5 on the system's one time scale.
// The calendar is the proleptic Gregorian calendar (no switch to the Julian calendar in 1582)
// with historical year numbering: there is no year 0, year -1 precedes year 1.
namespace velkSolarSystem {

// Julian day number of a calendar date: the day that begins at that date's midnight.
// Given:     year    int     calendar year, not 0; -4714 or later
//            month   int     1 to 12
//            day     int     1 to 31; a day past the month's end counts on into the next month
// Returned:  int64_t day number; 1 for -4714-11-25, 2451545 for 2000-01-01; 0 for an invalid
//            date (year 0, before -4714-11-25, month or day out of range)
// Reference: Fliegel and van Flandern, Comm. ACM 11 (1968) 657, for the proleptic Gregorian
//            calendar.
std::int64_t dayNumberFromDate(int year, int month, int day);

// Calendar date of a Julian day number, the inverse of dayNumberFromDate.
// Given:     dayNumber  int64_t  Julian day number
// Returned:  year, month, day (out)  int  the date; all three 0 for a day number of 0 or less,
//                                    and for one after 31 December of year INT_MAX, whose
//                                    year an int cannot hold
// Notes:     a day number after 31 December of year INT_MAX is reported at error level.
void dateFromDayNumber(std::int64_t dayNumber, int& year, int& month, int& day);

// Time of a calendar date and time of day.
// Given:     year, month, day          int  calendar date (see dayNumberFromDate)
//            hour, minute, second, millisecond  int  time of day; values beyond their range
//                                      or negative carry into the day (not into the month)
// Returned:  velk::Time               the instant
// Notes:     a date that is invalid after the carry (for example a day carried to 32 or 0)
//            gives day number 0, so the result is the time of day after Julian date -0.5.
velk::Time gregorianTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond);

// Time of a calendar date with a fractional day (1.5 is noon of the first).
// Given:     year, month  int          calendar year and month
//            day          velk::Double day of the month with its fraction
// Returned:  velk::Time   the instant, to whole milliseconds (truncated)
// Notes:     a day that falls outside the month's range gives day number 0, as above.
velk::Time gregorianTime(int year, int month, const velk::Double& day);

// The current clock time (UTC), to the whole second.
velk::Time now();

// The epoch J2000, 2000-01-01 12:00:00, Julian date 2451545.0.
velk::Time J2000();

// Days since the preceding midnight.
// Given:     t       velk::Time   an instant
// Returned:  velk::Double  in [0, 1) for instants after Julian date -0.5; negative before it
velk::Double fractionOfDay(const velk::Time& t);

// Time of a Julian date.
// Given:     jd      velk::Double  Julian date, days
// Returned:  velk::Time   microseconds truncated toward zero
velk::Time julianToTime(const velk::Double& jd);

// Julian date of a time.
// Given:     t       velk::Time   an instant
// Returned:  velk::Double  Julian date, days
velk::Double timeToJulian(const velk::Time& t);

// Calendar date and time of day of a time.
// Given:     t       velk::Time   an instant
// Returned:  year, month, day (out)  int  the date; all three 0 before Julian date 0.5, and
//                                    after year INT_MAX (reported, see dateFromDayNumber)
//            hour, minute, second, millisecond (out)  int  the time of day; microseconds
//            below the millisecond are dropped
void gregorianDay(const velk::Time& t, int& year, int& month, int& day, int& hour, int& minute,
                  int& second, int& millisecond);

// Greenwich mean sidereal time.
// Given:     t       velk::Time   an instant (the system's one time scale taken as UT1)
// Returned:  velk::Double  GMST as an angle, radians, not reduced to one turn
// Reference: Aoki et al., Astron. Astrophys. 105 (1982) 359 (IAU 1982 expression);
//            as in ERFA's eraGmst82.
velk::Double gmst(const velk::Time& t);

// Mean obliquity of the ecliptic.
// Given:     t       velk::Time   an instant
// Returned:  velk::Double  obliquity, radians
// Reference: Lieske et al., Astron. Astrophys. 58 (1977) 1 (IAU 1980); Explanatory Supplement
//            to the Astronomical Almanac (1992), 3.222-1; as in ERFA's eraObl80.
velk::Double obleq(const velk::Time& t);

// Mean obliquity of the ecliptic at J2000, 84381.448 arcseconds, radians; obleq(J2000()) at the
// default precision, computed once for each default precision it is asked at (safely from
// several threads) and kept.
velk::Double obleqJ2000();

}  // namespace velkSolarSystem

#endif
