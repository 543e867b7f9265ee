#include "solarSystem/calendar.h"

#include "velk/builtOnce.h"
#include "velk/debug.h"
#include "velk/unit.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <ctime>

namespace velkSolarSystem {

namespace {

constexpr std::int64_t kMillisecondsPerDay = 86400000;

// The day number of 31 December of year INT_MAX, the last date whose year an int holds: the
// day number of 31 December of year -1 (1721425) plus the days of the years 1 to INT_MAX.
constexpr std::int64_t kYearMax = INT_MAX;
constexpr std::int64_t kLastDayNumber =
    1721425 + 365 * kYearMax + kYearMax / 4 - kYearMax / 100 + kYearMax / 400;

// Microseconds since Julian date -0.5.
velk::Z countOf(const velk::Time& t) {
    return t.getCount();
}

// Microseconds per day, per hour, per minute, per second, and per millisecond.
const velk::Z& microsecondsPerDay() {
    static const velk::Z value("86400000000");
    return value;
}

// Quotient rounded toward minus infinity.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

std::int64_t dayNumberFromDate(int year, int month, int day) {
    if (year == 0 || year < -4714 || month < 1 || month > 12 || day < 1 || day > 31) {
        return 0;
    }
    // Shift to a year count that starts 4800 years before year 1 and has no gap at year 0,
    // so that every term below is positive.
    std::int64_t y;
    if (year == -4714) {
        if (month <= 10 || (month == 11 && day <= 24)) {
            return 0;
        }
        y = year + 4801;
    } else {
        y = year < 0 ? std::int64_t(year) + 4801 : std::int64_t(year) + 4800;
    }
    // Months counted from March, so that the leap day ends the counting year.
    std::int64_t m;
    if (month > 2) {
        m = month - 3;
    } else {
        m = month + 9;
        y = y - 1;
    }
    return day + (153 * m + 2) / 5 + (146097 * (y / 100)) / 4 + (1461 * (y % 100)) / 4 - 32045;
}

void dateFromDayNumber(std::int64_t dayNumber, int& year, int& month, int& day) {
    if (dayNumber > kLastDayNumber) {
        VELK_ERROR("day number %" PRId64 " is after the last day of year %d: no date", dayNumber,
                   INT_MAX);
    }
    if (dayNumber <= 0 || dayNumber > kLastDayNumber) {
        year = 0;
        month = 0;
        day = 0;
        return;
    }
    const std::int64_t a = 4 * dayNumber + 128179;
    // Gregorian 400-year cycles, then 4-year cycles within the century, then the day of the
    // March-based year.
    const std::int64_t c1 = a / 146097;
    const std::int64_t c = ((a - 146097 * c1) / 4) * 4 + 3;
    std::int64_t y = 100 * c1 + c / 1461;
    const std::int64_t d = (c % 1461) / 4;
    const std::int64_t e = 5 * d + 2;
    const std::int64_t m = e / 153;
    if (m > 9) {
        month = static_cast<int>(m - 9);
        y = y + 1;
    } else {
        month = static_cast<int>(m + 3);
    }
    year = static_cast<int>(y - 4800 > 0 ? y - 4800 : y - 4801);
    day = static_cast<int>((e % 153) / 5 + 1);
}

velk::Time gregorianTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
    // Carry the time of day into the day: floor division of the total milliseconds.
    const std::int64_t total =
        ((std::int64_t(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    const std::int64_t carriedDays = floorDivide(total, kMillisecondsPerDay);
    const std::int64_t millisecondOfDay = total - carriedDays * kMillisecondsPerDay;
    const std::int64_t dayOfMonth = std::int64_t(day) + carriedDays;
    const std::int64_t dayNumber =
        (dayOfMonth < INT_MIN || dayOfMonth > INT_MAX)
            ? 0
            : dayNumberFromDate(year, month, static_cast<int>(dayOfMonth));

    const velk::Z microsecondOfDay = velk::Z(static_cast<long>(millisecondOfDay)) * 1000;
    return velk::Time(velk::Z(static_cast<long>(dayNumber)), velk::Z(0), velk::Z(0), velk::Z(0),
                      microsecondOfDay);
}

velk::Time gregorianTime(int year, int month, const velk::Double& day) {
    // Whole day and fraction at the day's own precision, so that the fraction lies in [0, 1)
    // and is below one day of milliseconds for any day.
    const velk::Double whole = floor(day);
    const velk::Double fraction = day - whole;
    const velk::Double milliseconds = fraction * 86400000;
    const int millisecond = static_cast<int>(std::trunc(milliseconds.get_d()));
    // A day beyond the range of an int is no day of a month.
    const int dayOfMonth =
        (whole < INT_MIN || whole > INT_MAX) ? 0 : static_cast<int>(whole.get_si());
    return gregorianTime(year, month, dayOfMonth, 0, 0, 0, millisecond);
}

velk::Time now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return gregorianTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                         utc.tm_sec, 0);
}

velk::Time J2000() {
    return gregorianTime(2000, 1, 1, 12, 0, 0, 0);
}

velk::Double fractionOfDay(const velk::Time& t) {
    // Truncating remainder: the sign of the count.
    const velk::Z r = countOf(t) % microsecondsPerDay();
    const velk::Double inTimeUnit =
        velk::FromUnits(velk::Double(r), velk::Unit::MICROSECOND, velk::Z(1));
    return velk::FromUnits(inTimeUnit, velk::Unit::DAY, velk::Z(-1));
}

velk::Time julianToTime(const velk::Double& jd) {
    // Julian dates start at noon; the count starts at the midnight before.
    const velk::Double days = jd + velk::Double("0.5");
    const velk::Double inTimeUnit = velk::FromUnits(days, velk::Unit::DAY, velk::Z(1));
    const velk::Double microseconds =
        velk::FromUnits(inTimeUnit, velk::Unit::MICROSECOND, velk::Z(-1));
    return velk::Time(velk::Z(0), velk::Z(0), velk::Z(0), velk::Z(0), velk::Z(microseconds));
}

velk::Double timeToJulian(const velk::Time& t) {
    const velk::Double microseconds(countOf(t));
    const velk::Double inTimeUnit =
        velk::FromUnits(microseconds, velk::Unit::MICROSECOND, velk::Z(1));
    return velk::FromUnits(inTimeUnit, velk::Unit::DAY, velk::Z(-1)) - velk::Double("0.5");
}

void gregorianDay(const velk::Time& t, int& year, int& month, int& day, int& hour, int& minute,
                  int& second, int& millisecond) {
    const velk::Z count = countOf(t);
    const velk::Z dayNumber = count / microsecondsPerDay();
    // A day number beyond 64 bits is no calendar date either; a positive one is reported as
    // such by dateFromDayNumber.
    const std::int64_t beyond = dayNumber > 0 ? INT64_MAX : 0;
    dateFromDayNumber(dayNumber.fits_slong_p() ? dayNumber.get_si() : beyond, year, month, day);

    static const velk::Z perHour("3600000000");
    static const velk::Z perMinute("60000000");
    static const velk::Z perSecond("1000000");
    static const velk::Z perMillisecond("1000");
    velk::Z r = count % microsecondsPerDay();
    const velk::Z h = r / perHour;
    r -= h * perHour;
    const velk::Z min = r / perMinute;
    r -= min * perMinute;
    const velk::Z s = r / perSecond;
    r -= s * perSecond;
    const velk::Z ms = r / perMillisecond;
    hour = static_cast<int>(h.get_si());
    minute = static_cast<int>(min.get_si());
    second = static_cast<int>(s.get_si());
    millisecond = static_cast<int>(ms.get_si());
}

velk::Double gmst(const velk::Time& t) {
    using velk::Double;
    // Julian centuries since J2000 at the instant itself.
    const Double T = (timeToJulian(t) - timeToJulian(J2000())) / Double(36525.0);
    const Double F = fractionOfDay(t);
    // Seconds of sidereal time: F 86400 + 24110.54841 s written as 6 h 41 min 50.54841 s, plus
    // the secular terms; T runs through the day, which carries the sidereal rate of the time
    // of day.
    const Double S = ((F * Double(24.0) + Double(6.0)) * Double(60.0) + Double(41.0)) * Double(60.0)
                     + Double(50.54841)
                     + ((Double(-6.2e-6) * T + Double(0.093104)) * T + Double(8640184.812866)) * T;
    // 15 degrees of angle per hour of sidereal time.
    return velk::degToRad() * (Double(15.0) * S / Double(3600.0));
}

velk::Double obleq(const velk::Time& t) {
    using velk::Double;
    // Julian centuries since J2000.
    const Double years = velk::FromUnits((t - J2000()).get_d(), velk::Unit::YEAR, velk::Z(-1));
    const Double T = years / Double(100.0);
    const Double k = velk::one() / Double("60.0");
    // Seconds of arc, then minutes of arc, then degrees.
    const Double A =
        Double(21.448) + ((Double(0.001813) * T - Double(0.00059)) * T - Double(46.815)) * T;
    const Double B = 26 + k * A;
    const Double E = 23 + k * B;
    return velk::degToRad() * E;
}

velk::Double obleqJ2000() {
    // Kept for each default precision, computed at it and given its key's precision.
    static velk::BuiltOnce<mp_bitcnt_t, velk::Double> values;
    return values.get(mpf_get_default_prec(), [](mp_bitcnt_t precision) {
        return velk::Double(obleq(J2000()), precision);
    });
}

}  // namespace velkSolarSystem
