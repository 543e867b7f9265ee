#include "velk/time.h"

#include "velk/builtOnce.h"
#include "velk/unit.h"

#include <ostream>
#include <string>

namespace velk {

Time::Time() : tag_(0), count_(0) {}

Time::Time(const Z& d, const Z& H, const Z& M, const Z& S, const Z& us)
    : tag_(1), count_(us + Z("1000000") * (S + Z("60") * (M + Z("60") * (H + Z("24") * d)))) {}

Time Time::fromMicroseconds(const Z& us) {
    return Time(0, 0, 0, 0, us);
}

namespace {

// The ratio microsecond scale / current time scale at the larger precision of the two, as
// get_d multiplies by it.
Double microsecondRatio(const Unit& units) {
    const Double microsecondScale = units.getTimeScale(Unit::MICROSECOND);
    const Double currentScale = units.getTimeScale();
    const mp_bitcnt_t precision = microsecondScale.get_prec() > currentScale.get_prec()
                                      ? microsecondScale.get_prec()
                                      : currentScale.get_prec();
    return Double(microsecondScale / currentScale, precision);
}

// The ratio depends only on the current time unit and on the default precision (at which the
// scales are parsed), so it is kept for each pair of the two.
struct RatioKey {
    Unit::TimeUnit unit;
    mp_bitcnt_t precision;
    bool operator==(const RatioKey& other) const {
        return unit == other.unit && precision == other.precision;
    }
};

}  // namespace

Double Time::get_d() const {
    const Unit& units = *Unit::obj();
    if (units.timeUnit < Unit::YEAR || units.timeUnit > Unit::MICROSECOND) {
        // An invalid unit code is not kept: its error line is reported at every call.
        return Double(Double(count_) * microsecondRatio(units));
    }
    static BuiltOnce<RatioKey, Double> ratios;
    const Double& ratio = ratios.get(
        RatioKey{units.timeUnit, mpf_get_default_prec()},
        [&units](const RatioKey& key) { return Double(microsecondRatio(units), key.precision); });
    return Double(Double(count_) * ratio);
}

Time& Time::operator+=(const Time& other) {
    count_ += other.count_;
    return *this;
}

Time& Time::operator-=(const Time& other) {
    count_ -= other.count_;
    return *this;
}

Time operator+(const Time& a, const Time& b) {
    Time result(a);
    result += b;
    return result;
}

Time operator-(const Time& a, const Time& b) {
    Time result(a);
    result -= b;
    return result;
}

bool operator<(const Time& a, const Time& b) {
    return a.getZ() < b.getZ();
}
bool operator<=(const Time& a, const Time& b) {
    return a.getZ() <= b.getZ();
}
bool operator>(const Time& a, const Time& b) {
    return a.getZ() > b.getZ();
}
bool operator>=(const Time& a, const Time& b) {
    return a.getZ() >= b.getZ();
}
bool operator==(const Time& a, const Time& b) {
    return a.getZ() == b.getZ();
}
bool operator!=(const Time& a, const Time& b) {
    return a.getZ() != b.getZ();
}

std::ostream& operator<<(std::ostream& out, const Time& t) {
    return out << t.getZ().get_str() << "us";
}

}  // namespace velk

std::size_t std::hash<velk::Time>::operator()(const velk::Time& t) const {
    // The low limb and the sign suffice for a hash; equal counts give equal hashes.
    const mpz_srcptr z = t.getZ().get_mpz_t();
    const std::size_t low = mpz_size(z) > 0 ? static_cast<std::size_t>(mpz_getlimbn(z, 0)) : 0;
    return std::hash<std::size_t>()(low) ^ static_cast<std::size_t>(mpz_sgn(z) < 0);
}
