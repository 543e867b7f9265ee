/*
 * Tests the calendar and time functions of velkSolarSystem against fixed tables, exhaustive walks
 * and independent formulas. Dates become Julian day numbers and back, Gregorian fields become a
 * Time with carry and borrow, and a Time becomes fields again, a Julian date or a fraction of a
 * day. The last group checks mean sidereal time and obliquity against published values. Small
 * helpers build an expected Time from a day number or a microsecond count and compare times
 * exactly. The last test changes the process-wide GMP default precision and sets it back before it
 * ends.
 */
#include "solarSystem/calendar.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iomanip>
#include <string>
#include <vector>

namespace {

using velk::Double;
using velk::Time;
using velk::Z;

// A time from its microsecond count since Julian date -0.5.
Time fromCount(const Z& microseconds) {
    // Only the last constructor argument is set, so the whole instant is a microsecond count;
    // fromCount(Z(0)) is Julian date -0.5, the midnight that starts day number 0.
    return Time(Z(0), Z(0), Z(0), Z(0), microseconds);
}

// Expected values in the tables are given as a day number plus microseconds into that day. Day
// number 0 stands for an invalid date whose time of day is still kept.
Time fromDayNumber(std::int64_t dayNumber, std::int64_t microsecondOfDay) {
    return Time(Z(static_cast<long>(dayNumber)), Z(0), Z(0), Z(0),
                Z(static_cast<long>(microsecondOfDay)));
}

// Exact equality of two times, printing both in seconds on failure.
::testing::AssertionResult sameTime(const Time& a, const Time& b) {
    if (a == b) {
        return ::testing::AssertionSuccess();
    }
    // a.get_d() gives the time in seconds as a Double, and the second get_d() turns it into a C
    // double for printing.
    return ::testing::AssertionFailure()
           << std::setprecision(19) << a.get_d().get_d() << " s vs " << b.get_d().get_d() << " s";
}

// --- day numbers -------------------------------------------------------------------------

struct DayNumberCase {
    std::string name;
    int year, month, day;
    std::int64_t dayNumber;
};

// Lets gtest print only the case name in failure messages, not the raw bytes of the struct.
void PrintTo(const DayNumberCase& c, std::ostream* os) {
    *os << c.name;
}

class DayNumberTest : public ::testing::TestWithParam<DayNumberCase> {};

TEST_P(DayNumberTest, DateGivesItsJulianDayNumber) {
    const DayNumberCase& c = GetParam();
    // The case name in the table below becomes the test name through the lambda passed to
    // INSTANTIATE_TEST_SUITE_P.
    EXPECT_EQ(velkSolarSystem::dayNumberFromDate(c.year, c.month, c.day), c.dayNumber);
}

// Julian day numbers of the proleptic Gregorian calendar (Explanatory Supplement to the
// Astronomical Almanac, 1992, section 12.92); 0 marks an invalid date.
INSTANTIATE_TEST_SUITE_P(CalendarTest, DayNumberTest,
                         ::testing::ValuesIn(std::vector<DayNumberCase>{
                             {"J2000Date",               2000,  1,  1,  2451545},
                             {"FirstDay",                -4714, 11, 25, 1      },
                             {"YearOneStart",            1,     1,  1,  1721426},
                             {"YearMinusOneEnd",         -1,    12, 31, 1721425},
                             {"GregorianReformDay",      1582,  10, 15, 2299161},
                             {"LeapDay2000",             2000,  2,  29, 2451604},
                             {"DayPastMonthEndCountsOn", 2000,  2,  30, 2451605},
                             {"YearZeroInvalid",         0,     6,  1,  0      },
                             {"BeforeFirstDay",          -4714, 11, 24, 0      },
                             {"BeforeFirstYear",         -4715, 12, 31, 0      },
                             {"MonthZero",               2000,  0,  1,  0      },
                             {"MonthThirteen",           2000,  13, 1,  0      },
                             {"DayZero",                 2000,  1,  0,  0      },
                             {"DayThirtyTwo",            2000,  1,  32, 0      },
}),
                         [](const auto& info) { return info.param.name; });

// Proleptic Gregorian leap rule with historical year numbering (year -1 is the astronomers'
// year 0): an oracle independent of the day-number formulas.
bool isLeap(int year) {
    // Moves negative historical years up by one before the rule is applied. Year -1 becomes 0,
    // which is a leap year, while -4714 becomes -4713, whose remainder mod 4 is -1 in C++, so it
    // is common.
    const long y = year < 0 ? long(year) + 1 : long(year);
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Indexed by month - 1, so month must be 1 to 12; the walk below only passes valid months.
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

TEST(CalendarTest, EveryDateFromFirstDayToYear9999CountsByOneAndRoundTrips) {
    int year = -4714;
    int month = 11;
    int day = 25;
    std::int64_t expected = 1;
    int failures = 0;
    // Stops after ten failures, so a broken formula cannot flood the output with millions of
    // reports.
    while (year < 10000 && failures < 10) {
        const std::int64_t dayNumber = velkSolarSystem::dayNumberFromDate(year, month, day);
        int y = 0, m = 0, d = 0;
        // Each date is checked both ways: its day number must equal the running count, and
        // dateFromDayNumber must give back the same year, month and day.
        velkSolarSystem::dateFromDayNumber(dayNumber, y, m, d);
        if (dayNumber != expected || y != year || m != month || d != day) {
            ++failures;
            ADD_FAILURE() << year << "-" << month << "-" << day << ": day number " << dayNumber
                          << " (want " << expected << "), back " << y << "-" << m << "-" << d;
        }
        ++expected;
        if (++day > daysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                // Historical numbering has no year 0, so year -1 is followed by year 1.
                year = year == -1 ? 1 : year + 1;
            }
        }
    }
    // expected ends one past the last day checked, 9999-12-31. 2451545 + 365 * 8000 + (2424 - 484)
    // leap days = 5373485.
    EXPECT_EQ(expected, 5373485);  // day number of 10000-01-01
}

TEST(CalendarTest, DistantYearsKeepExactDayNumbers) {
    // Day number of 1 January of year y counted from 2000-01-01 by whole years and leap days.
    auto leapYearsUpTo = [](std::int64_t y) { return y / 4 - y / 100 + y / 400; };
    for (const int year : {2001, 10000, 1000000, 1500000, 2000000, 100000000, INT_MAX}) {
        SCOPED_TRACE(year);
        // Widened before the arithmetic: for INT_MAX, 365 * (y - 2000) is about 7.8e11, which
        // overflows int but fits int64.
        const std::int64_t y = year;
        const std::int64_t expected =
            2451545 + 365 * (y - 2000) + (leapYearsUpTo(y - 1) - leapYearsUpTo(1999));
        const std::int64_t dayNumber = velkSolarSystem::dayNumberFromDate(year, 1, 1);
        EXPECT_EQ(dayNumber, expected);
        int back = 0, m = 0, d = 0;
        velkSolarSystem::dateFromDayNumber(dayNumber, back, m, d);
        EXPECT_EQ(back, year);
        EXPECT_EQ(m, 1);
        EXPECT_EQ(d, 1);
    }
}

TEST(CalendarTest, DayNumbersOfZeroOrLessGiveZeroDate) {
    for (const std::int64_t dayNumber : {std::int64_t(0), std::int64_t(-1), INT64_MIN}) {
        SCOPED_TRACE(dayNumber);
        // Preset to 9, so the test sees that all three fields are overwritten with 0 rather than
        // left alone.
        int y = 9, m = 9, d = 9;
        velkSolarSystem::dateFromDayNumber(dayNumber, y, m, d);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(m, 0);
        EXPECT_EQ(d, 0);
    }
}

// The last date whose year an int holds is 31 December of year INT_MAX (not a leap year:
// INT_MAX % 4 = 3), 364 days after 1 January; the day numbers after it have no date.
TEST(CalendarTest, DayNumbersAfterYearIntMaxGiveZeroDateWithReport) {
    const std::int64_t last = velkSolarSystem::dayNumberFromDate(INT_MAX, 1, 1) + 364;
    int y = 0, m = 0, d = 0;
    // The last valid day must produce its date and write nothing to stderr.
    testing::internal::CaptureStderr();
    velkSolarSystem::dateFromDayNumber(last, y, m, d);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(y, INT_MAX);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 31);

    for (const std::int64_t dayNumber :
         {last + 1, std::int64_t(1000000000000000), INT64_MAX / 4 + 1, INT64_MAX}) {
        SCOPED_TRACE(dayNumber);
        y = 9, m = 9, d = 9;
        testing::internal::CaptureStderr();
        velkSolarSystem::dateFromDayNumber(dayNumber, y, m, d);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(y, 0);
        EXPECT_EQ(m, 0);
        EXPECT_EQ(d, 0);
        // The match starts at "] error:", so only the tail of the report line is fixed.
        EXPECT_NE(out.find("] error: day number " + std::to_string(dayNumber)
                           + " is after the last day of year 2147483647: no date\n"),
                  std::string::npos)
            << out;
    }
}

TEST(CalendarTest, GregorianDayAfterYearIntMaxGivesZeroDateWithReport) {
    const Z perDay("86400000000");
    const Z lastDay(static_cast<long>(velkSolarSystem::dayNumberFromDate(INT_MAX, 12, 31)));
    struct Case {
        std::string name;
        Z count;
    };
    const std::vector<Case> cases = {
        {"NextDay",      (lastDay + 1) * perDay + 5         },
        {"Beyond64Bits", Z("100000000000000000000") * perDay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int g[7] = {9, 9, 9, 9, 9, 9, 9};
        testing::internal::CaptureStderr();
        velkSolarSystem::gregorianDay(fromCount(c.count), g[0], g[1], g[2], g[3], g[4], g[5], g[6]);
        const std::string out = testing::internal::GetCapturedStderr();
        // Only year, month and day are asserted; the time-of-day fields are not checked here.
        EXPECT_EQ(g[0], 0);
        EXPECT_EQ(g[1], 0);
        EXPECT_EQ(g[2], 0);
        EXPECT_NE(out.find("is after the last day of year 2147483647: no date"), std::string::npos)
            << out;
    }
}

// --- calendar times ----------------------------------------------------------------------

TEST(CalendarTest, J2000IsNoonOfDay2451545) {
    // 2451545 days * 86400000000 µs plus half a day (43200000000 µs) gives 211813531200000000.
    EXPECT_TRUE(sameTime(velkSolarSystem::J2000(), fromCount(Z("211813531200000000"))));
}

struct GregorianTimeCase {
    std::string name;
    // Year, month, day, hour, minute, second and millisecond, in the order gregorianTime takes
    // them.
    int fields[7];
    std::int64_t dayNumber;
    std::int64_t microsecondOfDay;
};

void PrintTo(const GregorianTimeCase& c, std::ostream* os) {
    *os << c.name;
}

class GregorianTimeTest : public ::testing::TestWithParam<GregorianTimeCase> {};

TEST_P(GregorianTimeTest, TimeOfDayCarriesIntoTheDay) {
    const GregorianTimeCase& c = GetParam();
    const int* f = c.fields;
    const Time t = velkSolarSystem::gregorianTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
    // Fields outside their range are carried into or borrowed from the day. A date that is invalid
    // after the carry gives day number 0 but keeps the time of day.
    EXPECT_TRUE(sameTime(t, fromDayNumber(c.dayNumber, c.microsecondOfDay)));
}

// Any day up to 31 counts on past the month end, so February 30 is March 1, but day 32 is invalid.
// 2000-01-02 01:00 minus 61 min and 1 s is 2000-01-01 23:58:59, which is 86339 s into day 2451545.
// In LargestSecondWithCarry, INT_MAX s plus 1000 ms is 2147483648 s; the 24855 days carried past
// January give day number 0, and 3 h 14 min 8 s is kept as 11648000000 µs.
INSTANTIATE_TEST_SUITE_P(
    CalendarTest, GregorianTimeTest,
    ::testing::ValuesIn(std::vector<GregorianTimeCase>{
        {"J2000",                     {2000, 1, 1, 12, 0, 0, 0},         2451545, 43200000000},
        {"MillisecondBorrowsFromDay", {2000, 1, 2, 0, 0, 0, -1},         2451545, 86399999000},
        {"BorrowToDayZeroIsInvalid",  {2000, 1, 1, 0, 0, 0, -1},         0,       86399999000},
        {"OneDayOfMilliseconds",      {2000, 1, 1, 12, 0, 0, 86400000},  2451546, 43200000000},
        {"CarryToDay32IsInvalid",     {2000, 1, 31, 24, 0, 0, 0},        0,       0          },
        {"February30IsMarch1",        {2000, 2, 30, 0, 0, 0, 0},         2451605, 0          },
        {"YearZeroIsInvalid",         {0, 1, 1, 6, 0, 0, 0},             0,       21600000000},
        {"FirstDay",                  {-4714, 11, 25, 0, 0, 0, 0},       1,       0          },
        {"BeforeFirstDay",            {-4714, 11, 24, 23, 59, 59, 999},  0,       86399999000},
        {"NegativeMinutesAndSeconds", {2000, 1, 2, 1, -61, -1, 0},       2451545, 86339000000},
 // 2147483647 ms = 24 d 20 h 31 min 23.647 s.
        {"LargestMillisecond",        {2000, 1, 1, 0, 0, 0, INT_MAX},    2451569, 73883647000},
 // 2147483648 s = 24855 d 3 h 14 min 8 s: the day is carried past the month.
        {"LargestSecondWithCarry",    {2000, 1, 1, 0, 0, INT_MAX, 1000}, 0,       11648000000},
 // -2147483648 h = -89478486 d + 16 h.
        {"SmallestHour",              {2000, 1, 1, INT_MIN, 0, 0, 0},    0,       57600000000},
}),
    [](const auto& info) { return info.param.name; });

TEST(CalendarTest, GregorianDayGivesBackTheFields) {
    struct Case {
        std::string name;
        int fields[7];
    };
    const std::vector<Case> cases = {
        {"J2000",                    {2000, 1, 1, 12, 0, 0, 0}      },
        {"LastMillisecondOfCentury", {2000, 12, 31, 23, 59, 59, 999}},
        {"LeapDay",                  {2024, 2, 29, 6, 30, 15, 250}  },
        {"FirstDay",                 {-4714, 11, 25, 0, 0, 0, 1}    },
        {"YearMinusOne",             {-1, 12, 31, 18, 45, 1, 2}     },
        {"YearOne",                  {1, 1, 1, 0, 0, 0, 0}          },
        {"GregorianReform",          {1582, 10, 15, 11, 11, 11, 111}},
        {"FarFuture",                {9999, 12, 31, 23, 0, 0, 500}  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int* f = c.fields;
        // Each case must come back from gregorianDay as the same seven fields that built it.
        const Time t = velkSolarSystem::gregorianTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
        // Microseconds below the millisecond are dropped.
        for (const long extra : {0L, 999L}) {
            // Zeroed for each pass, so values left from the previous extra cannot pass the check.
            int g[7] = {};
            velkSolarSystem::gregorianDay(t + fromCount(Z(extra)), g[0], g[1], g[2], g[3], g[4],
                                          g[5], g[6]);
            for (int i = 0; i < 7; ++i) {
                EXPECT_EQ(g[i], f[i]) << "field " << i << ", extra " << extra;
            }
        }
    }
}

TEST(CalendarTest, GregorianDayBeforeFirstDayGivesZeroDate) {
    int g[7] = {};
    // 3600000000 µs is one hour into day number 0, before the first valid day. The date fields
    // become 0, but the hour is still reported as 1.
    velkSolarSystem::gregorianDay(fromCount(Z("3600000000")), g[0], g[1], g[2], g[3], g[4], g[5],
                                  g[6]);
    const int expected[7] = {0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(g[i], expected[i]) << "field " << i;
    }
}

TEST(CalendarTest, FractionalDayGivesTimeOfDayToTheMillisecond) {
    struct Case {
        std::string name;
        int year, month;
        const char* day;
        std::int64_t dayNumber;
        std::int64_t microsecondOfDay;
    };
    // The whole part of day is floored and the rest is truncated to the millisecond. For -0.25,
    // the floor is -1, which is invalid, leaving 0.75 day = 18 h. 0.99999999 day is 86399.999136
    // s, cut to 86399.999 s. 1e-10 day is 8.64 µs, which is dropped.
    const std::vector<Case> cases = {
        {"Noon",                  2000, 1, "1.5",          2451545, 43200000000},
        {"QuarterBeforeDayZero",  2000, 1, "-0.25",        0,       64800000000},
        {"SubMillisecondDropped", 2000, 1, "1.0000000001", 2451545, 0          },
        {"LastMillisecond",       2000, 1, "1.99999999",   2451545, 86399999000},
        {"BeyondAnyMonth",        2000, 1, "1e30",         0,       0          },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameTime(velkSolarSystem::gregorianTime(c.year, c.month, Double(c.day)),
                             fromDayNumber(c.dayNumber, c.microsecondOfDay)));
    }
}

TEST(CalendarTest, NowIsAfter2025InWholeSeconds) {
    // Depends on the system clock, so only the lower bound is checked. The test also requires the
    // millisecond field to be 0, so now() gives whole seconds.
    const Time t = velkSolarSystem::now();
    EXPECT_GT(t, velkSolarSystem::gregorianTime(2025, 1, 1, 0, 0, 0, 0));
    int g[7] = {};
    velkSolarSystem::gregorianDay(t, g[0], g[1], g[2], g[3], g[4], g[5], g[6]);
    EXPECT_EQ(g[6], 0);
}

// --- Julian dates and fractions of a day ---------------------------------------------------

TEST(CalendarTest, JulianDateOfJ2000) {
    // A Julian date of 2.5e6 days carries about 1e-13 days of rounding at 64 bits.
    const Double jd = velkSolarSystem::timeToJulian(velkSolarSystem::J2000());
    EXPECT_LE(velk::abs(jd - Double("2451545.0")), Double("1e-12")) << jd.get_d();
}

TEST(CalendarTest, JulianDateRoundTripWithinOneMicrosecond) {
    // One microsecond is 1.16e-11 days.
    const Double microsecond_DAY = Double(1) / Double("86400000000");
    const std::vector<std::string> dates = {"2451545.0",         "0.0",  "-0.5",     "2299160.5",
                                            "2460000.123456789", "1.25", "5373484.5"};
    for (const std::string& text : dates) {
        SCOPED_TRACE(text);
        const Double jd(text);
        const Time t = velkSolarSystem::julianToTime(jd);
        // The count is truncated toward zero: never more than a microsecond off.
        const Double back = velkSolarSystem::timeToJulian(t);
        EXPECT_LE(velk::abs(back - jd), microsecond_DAY) << Double(back - jd).get_d();
    }
    const Time j2000 = velkSolarSystem::julianToTime(Double("2451545.0"));
    // The difference is taken in seconds, so 1e-6 is one microsecond.
    EXPECT_LE(velk::abs((j2000 - velkSolarSystem::J2000()).get_d()), Double("1e-6"));
}

TEST(CalendarTest, FractionOfDay) {
    struct Case {
        std::string name;
        Time t;
        Double fraction;
    };
    const Z microsecondsPerDay("86400000000");
    const std::vector<Case> cases = {
        {"J2000IsNoon", velkSolarSystem::J2000(),            Double("0.5")},
        {"Midnight",    velkSolarSystem::gregorianTime(2000, 1,             1, 0, 0, 0, 0), Double(0)},
        {"SixPm",            velkSolarSystem::gregorianTime(1999,                                              7,                                                          14, 18, 0, 0, 0), Double("0.75")},
        {"LastMicrosecond",    fromCount(microsecondsPerDay * 5 - 1),
         Double(1) - Double(1) / Double(microsecondsPerDay)                                             },
        {"BeforeEpochIsNegative",            fromCount(Z("-21600000000")),Double("-0.25")},
    };
    // A few roundings of numbers below one at 64 bits.
    const Double tolerance("1e-18");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Double f = velkSolarSystem::fractionOfDay(c.t);
        EXPECT_LE(velk::abs(f - c.fraction), tolerance) << f.get_d();
        // The range [0, 1) is checked only where a non-negative fraction is expected.
        if (c.fraction >= 0) {
            EXPECT_GE(f, 0);
            EXPECT_LT(f, 1);
        }
    }
}

// --- sidereal time and obliquity -----------------------------------------------------------

// 180 / pi and 2 pi to 21 digits, independent of the library's constants.
const Double& degreesPerRadian() {
    static const Double value("57.2957795130823208768");
    return value;
}
const Double& twoPi() {
    static const Double value("6.28318530717958647693");
    return value;
}

Double reducedToOneTurn(const Double& angle) {
    // Uses floor, so negative angles also land in [0, 2π).
    return angle - floor(angle / twoPi()) * twoPi();
}

TEST(CalendarTest, GmstAtJ2000) {
    // 15 (43200 s + 24110.54841 s) / 3600 degrees. The decimal constants enter as C doubles
    // (relative error 1e-16 of 67310 s of time), so 1e-12 degrees is ample.
    const Double gmst_DEG = velkSolarSystem::gmst(velkSolarSystem::J2000()) * degreesPerRadian();
    EXPECT_LE(velk::abs(gmst_DEG - Double("280.460618375")), Double("1e-12")) << gmst_DEG.get_d();
}

TEST(CalendarTest, GmstMatchesErfaReferenceValue) {
    // ERFA t_erfa_c.c, t_gmst82: eraGmst82(2400000.5, 53736.0) = 1.754174981860675096 rad,
    // checked there to 1e-12; that is UT1 2006-01-01 00:00.
    const Time t = velkSolarSystem::gregorianTime(2006, 1, 1, 0, 0, 0, 0);
    // Reduced so the comparison does not depend on how many whole turns gmst returns.
    const Double gmst = reducedToOneTurn(velkSolarSystem::gmst(t));
    EXPECT_LE(velk::abs(gmst - Double("1.754174981860675096")), Double("1e-12")) << gmst.get_d();
}

TEST(CalendarTest, GmstAdvancesAtTheSiderealRate) {
    // One hour of mean solar time is 1.002737909350795 hours of sidereal time at J2000
    // (Aoki et al. 1982); the quadratic term changes that by less than 1e-15.
    const Time start = velkSolarSystem::J2000();
    // One unit in the second Time field, which this test treats as one hour; the change in gmst is
    // divided by 2π/24, one hour of angle.
    const Time hourLater = start + Time(Z(0), Z(1), Z(0), Z(0), Z(0));
    const Double hourAngle_RAD = twoPi() / 24;
    const Double ratio =
        (velkSolarSystem::gmst(hourLater) - velkSolarSystem::gmst(start)) / hourAngle_RAD;
    EXPECT_LE(velk::abs(ratio - Double("1.002737909350795")), Double("1e-12")) << ratio.get_d();
}

TEST(CalendarTest, ObliquityAtJ2000) {
    // 23 deg 26' 21.448" (IAU 1980); 21.448 enters as a C double.
    const Double obliquity_DEG =
        velkSolarSystem::obleq(velkSolarSystem::J2000()) * degreesPerRadian();
    EXPECT_LE(velk::abs(obliquity_DEG - Double("23.4392911111111111")), Double("1e-12"))
        << obliquity_DEG.get_d();
    // Both must be exactly equal, not just within tolerance.
    EXPECT_EQ(velkSolarSystem::obleqJ2000(), velkSolarSystem::obleq(velkSolarSystem::J2000()));
}

TEST(CalendarTest, ObliquityMatchesErfaReferenceValue) {
    // ERFA t_erfa_c.c, t_obl80: eraObl80(2400000.5, 54388.0) = 0.4090751347643816218 rad,
    // checked there to 1e-14.
    const Time t = velkSolarSystem::julianToTime(Double("2454388.5"));
    const Double obliquity = velkSolarSystem::obleq(t);
    EXPECT_LE(velk::abs(obliquity - Double("0.4090751347643816218")), Double("1e-14"))
        << obliquity.get_d();
}

// The kept obliquity follows the default precision: at 256 bits it is obleq(J2000()) computed
// at 256 bits, whole; back at the first precision it is the value kept before, unchanged.
TEST(CalendarTest, ObliquityAtJ2000FollowsTheDefaultPrecision) {
    // The GMP default precision is process-wide, so it is saved here and restored before any
    // assertion can end the test early.
    const mp_bitcnt_t saved = mpf_get_default_prec();
    const Double first = velkSolarSystem::obleqJ2000();
    const Double atSavedPrecision = velkSolarSystem::obleq(velkSolarSystem::J2000());
    mpf_set_default_prec(256);
    // Read after the precision change, so obleqJ2000 is expected to give a value computed at 256
    // bits.
    const Double atHigherPrecision = velkSolarSystem::obleqJ2000();
    const Double exact = velkSolarSystem::obleq(velkSolarSystem::J2000());
    mpf_set_default_prec(saved);
    const Double again = velkSolarSystem::obleqJ2000();
    // Cut to the first precision, the 256-bit value differs in its last bits from the value
    // computed at that precision, so a value that was not recomputed would show.
    Double cut(0, first.get_prec());
    // Assigning to a Double built with first's precision rounds the 256-bit value to that
    // precision.
    cut = exact;
    ASSERT_NE(cut, atSavedPrecision);
    EXPECT_EQ(first, atSavedPrecision);
    EXPECT_EQ(atHigherPrecision, exact);
    // The value must carry the full 256 bits, not just agree with exact to the lower precision.
    EXPECT_EQ(atHigherPrecision.get_prec(), 256u);
    EXPECT_LE(velk::abs(atHigherPrecision - first), Double("1e-18"));
    // After the precision is restored, the kept value must be the earlier one again.
    EXPECT_EQ(again, atSavedPrecision);
}

}  // namespace
