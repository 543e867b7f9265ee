#include "velk/time.h"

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
// get_d multiplies by it. It depends only on the current time unit and on the default
// precision (at which the scales are parsed), so it is kept until either changes. An invalid
// unit code is not kept: its error line is reported at every call, as before.
const Double& microsecondRatio(const Unit& units) {
    static Double ratio;
    static Unit::TimeUnit savedUnit = Unit::SECOND;
    static mp_bitcnt_t savedPrecision = 0;
    const bool validUnit = units.timeUnit >= Unit::YEAR && units.timeUnit <= Unit::MICROSECOND;
    if (!validUnit || savedPrecision != mpf_get_default_prec() || savedUnit != units.timeUnit) {
        const Double microsecondScale = units.getTimeScale(Unit::MICROSECOND);
        const Double currentScale = units.getTimeScale();
        const mp_bitcnt_t precision = microsecondScale.get_prec() > currentScale.get_prec()
                                          ? microsecondScale.get_prec()
                                          : currentScale.get_prec();
        // Swapped in, so that the kept ratio has the precision it was computed with.
        Double computed(microsecondScale / currentScale, precision);
        mpf_swap(ratio.get_mpf_t(), computed.get_mpf_t());
        savedUnit = units.timeUnit;
        savedPrecision = validUnit ? mpf_get_default_prec() : 0;
    }
    return ratio;
}

}  // namespace

Double Time::get_d() const {
    return Double(Double(count_) * microsecondRatio(*Unit::obj()));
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
