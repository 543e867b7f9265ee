#ifndef VELK_TIME_H
#define VELK_TIME_H

#include "velk/double.h"

#include <cstddef>
#include <functional>
#include <iosfwd>

namespace velk {

// A point or span of time: a whole number of microseconds in an unbounded integer, so times
// are exact, compare exactly and add without loss. An instant counts from Julian date -0.5
// (Julian date = count / 86400000000 - 0.5) on the system's one time scale.
//
// Besides the count a time carries a tag, 1 in every time built from a value and 0 in a
// default-constructed time; it is copied along (sums and differences keep the left operand's)
// and never decides anything. Ordering, equality and hashing use the count only, so a Time is
// a key of std::map and std::unordered_map and sorts in lists.
class Time {
public:
    // Tag 0, count 0: the instant Julian date -0.5, or an empty span.
    Time();
    // days d + hours H + minutes M + seconds S + microseconds us, exactly; no part needs to be
    // in its usual range and any may be negative. Tag 1.
    Time(const Z& d, const Z& H, const Z& M, const Z& S, const Z& us);

    // A time of the given count of microseconds, tag 1.
    static Time fromMicroseconds(const Z& us);

    // The count of microseconds.
    const Z& getZ() const { return count_; }
    const Z& getCount() const { return count_; }
    int getTag() const { return tag_; }

    // The time in the current time unit (seconds with the default units).
    // Returned:  Double  count x (microsecond scale / current time scale), default precision
    // Notes:     creates the unit system on first use.
    Double get_d() const;

    Time& operator+=(const Time& other);
    Time& operator-=(const Time& other);

private:
    int tag_;
    Z count_;
};

Time operator+(const Time& a, const Time& b);
Time operator-(const Time& a, const Time& b);
bool operator<(const Time& a, const Time& b);
bool operator<=(const Time& a, const Time& b);
bool operator>(const Time& a, const Time& b);
bool operator>=(const Time& a, const Time& b);
bool operator==(const Time& a, const Time& b);
bool operator!=(const Time& a, const Time& b);

// Prints the count, e.g. "86400000000us" (for test failure messages and logs of the library).
std::ostream& operator<<(std::ostream& out, const Time& t);

}  // namespace velk

namespace std {

// Hash of the count only, consistent with equality.
template <>
struct hash<velk::Time> {
    std::size_t operator()(const velk::Time& t) const;
};

}  // namespace std

#endif
