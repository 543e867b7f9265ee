#include "survey/neoGeometry.h"

#include "survey/doubleDecision.h"
#include "survey/neoMagnitude.h"
#include "velk/unit.h"

#include <algorithm>
#include <cmath>

namespace {

const velk::Double& outsideMagnitude() {
    static const velk::Double value(100.0);
    return value;
}

// Limits of the fast reject: the largest displacement ratio s / d and the factor that turns it
// into an angle (1.1 q >= asin q for q <= 0.68). The comparisons in Doubles and in C doubles
// use these same C double values.
constexpr double kMaxDisplacementRatio = 0.68;
constexpr double kAngleFactor = 1.1;

// Tests in C doubles in front of the exact ones.
//
// Let e = 2^-52. A Double copied into a C double (velk::Vector::toVec3d, get_d) is within a
// relative e of it; each C double operation adds at most a relative e / 2; the Doubles of the
// exact tests carry at least 64 bits, so their own rounding (below 1e-17 here) is negligible.
//
// Fast reject (fastRejectedInDoubles). Let L = |P| + |O| for the cached position P and the
// observer O (barycentric, length unit), and D = P - O, d = |D|. Each component of D in C
// doubles is off by at most 3 e L (two copies and the subtraction), so d is off by at most
// 6 e L + 2 e d and the direction D / d by an angle of at most 6 e L / d + 4 e. The pre-filter
// works only where d > 1e-6 L (every NEO not practically inside the Earth), so these relative
// errors stay below 1.4e-9. Then:
//   s = |v dt|: v, the microsecond count difference (exact up to 2^53) and the time unit per
//     microsecond are copies, so s is off by a relative 4 e;
//   q = s / d: off by a relative 1.4e-9, at most 1e-9 for q <= 0.68;
//   theta = 1.1 q + r: off by at most 1.2e-9; c = 1 - theta^2 / 2 by at most
//     theta 1.2e-9 + 2 e <= 5e-9 (theta <= 0.75 + pi);
//   w = D . f / d (f the field centre, |f| < 1.5): off by at most 4e-9.
// So the C double c - w is within 1e-8 of the Double one. The pre-filter rejects only when
// q <= 0.68 (1 - 1e-7), which makes the exact q at most 0.68 and s < d, and when
// w < c - 1e-7, ten times the error bound, which makes the exact u . f < c: exactly the cases
// in which the fast reject in Doubles rejects.
//
// Apparent magnitude (apparentMagnitudeBounds). With the same floor on the distances, r and
// Delta in C doubles are within a relative 1.4e-9, so 5 log10(r Delta) is within 1e-8 mag.
// The phase angle from atan2(|a x b|, a . b), accurate at every angle, is within 5e-9 rad of
// the true one; the Doubles take it as the acos of a scalar product of unit vectors, whose
// rounding (1e-18) moves the angle by at most sqrt(2e-18) < 2e-9 rad near 0 and pi. The phase
// term grows with the angle on [0, pi), so its values at the angle -+ 1e-7 rad (twenty times
// the two errors) bracket the Doubles' phase term; the C double library's tan, pow, exp and
// log10 (a few units in the last place) and the copy of H add less than 1e-10 mag. The bounds
// are widened by 1e-6 mag on each side.
constexpr double kMinRelativeDistance = 1e-6;
constexpr double kPreFilterMargin = 1e-7;
constexpr double kPhaseAngleMargin_RAD = 1e-7;
constexpr double kMagnitudeMargin = 1e-6;
// Bounds are given only below this phase angle (172 degrees), where the phase term is finite
// and smooth; a NEO that far behind the Sun's line is left to the Doubles.
constexpr double kLargestPhaseAngle_RAD = 3.0;

// The count of microseconds of t as a C integer, when it is within +-2^62 (so that the
// difference of two such counts cannot overflow).
bool microsecondsInRange(const velk::Time& t, long long& count_us) {
    const mpz_srcptr z = t.getZ().get_mpz_t();
    if (mpz_sizeinbase(z, 2) > 62) {
        return false;
    }
    count_us = mpz_get_si(z);
    return true;
}

// Fills the double copy of a record whose three fields are set.
void copyInDoubles(r_Cache& record) {
    r_Cache::InDoubles& copy = record.inDoubles;
    const osg::Vec3d position = record.position.getRef().toVec3d();
    copy.position[0] = position.x();
    copy.position[1] = position.y();
    copy.position[2] = position.z();
    copy.positionLength = position.length();
    copy.maxSpeed = record.maxSpeed.getRef().get_d();
    copy.isSet = microsecondsInRange(record.time.getRef(), copy.time_us)
                 && std::isfinite(copy.positionLength) && std::isfinite(copy.maxSpeed);
}

// One astronomical unit in the current length unit.
double astronomicalUnit() {
    return velk::FromUnits(velk::Double(1), velk::Unit::AU, 1).get_d();
}

// phaseFunctionHG with G = 0.15, in C doubles.
double phaseFunctionHGInDoubles(double alpha) {
    const double G = 0.15;
    const double x = std::tan(alpha / 2);
    const double phi1 = std::exp(-3.33 * std::pow(x, 0.63));
    const double phi2 = std::exp(-1.87 * std::pow(x, 1.22));
    return -2.5 * std::log10((1 - G) * phi1 + G * phi2);
}

}  // namespace

bool placeNEO(velk::Vector& u, velk::Vector& position, NEO& neo, const velk::Time& t,
              const velk::Vector& sunPosition, const velk::Vector& observerPosition,
              const velk::Vector& fieldCentre, const velk::Double& fieldRadius, bool useCache) {
    // 1. Fast reject from the cached position and the largest possible motion since.
    if (useCache && neo.positionCache.isSet()) {
        const r_Cache& cache = neo.positionCache.getRef();
        const velk::Double dt = (t - cache.time.getRef()).get_d();
        const velk::Double s = abs(cache.maxSpeed.getRef() * dt);
        const velk::Vector toCached = cache.position.getRef() - observerPosition;
        const velk::Double& d = toCached.length();
        if (s < d) {
            const velk::Double q = s / d;
            if (q <= kMaxDisplacementRatio) {
                const velk::Double theta = kAngleFactor * q + fieldRadius;
                const velk::Double c = 1 - theta * theta / 2;
                u = toCached.normalized();
                if (u * fieldCentre < c) {
                    return false;
                }
            }
        }
    }

    // 2. Position at t: propagate the mean anomaly from the epoch, then restore it.
    velk::Orbit& orbit = neo.orbit;
    const velk::Double period = orbit.period();
    const velk::Double deltaM =
        velk::fmod(velk::twopi() * (t - neo.epoch).get_d() / period, velk::twopi());
    const velk::Double savedM = orbit.M;
    orbit.M = savedM + deltaM;
    orbit.relativePosition(position);
    orbit.M = savedM;
    position += sunPosition;

    // 3. Direction from the observer.
    u = (position - observerPosition).normalized();

    // 4. Cache refresh, in the field or not.
    if (useCache) {
        const bool hadSpeed =
            neo.positionCache.isSet() && neo.positionCache.getRef().maxSpeed.isSet();
        r_Cache record;
        if (hadSpeed) {
            record.maxSpeed = neo.positionCache.getRef().maxSpeed.getRef();
        } else {
            record.maxSpeed =
                velk::sqrt(velk::Double((orbit.mu / orbit.a) * (1 + orbit.e) / (1 - orbit.e)));
        }
        record.time = t;
        record.position = position;
        copyInDoubles(record);
        neo.positionCache = record;
    }
    return true;
}

velk::Double apparentMagnitude(velk::Vector& neo2obs, velk::Vector& neo2sun,
                               velk::Double& phaseAngle, const velk::Double& H,
                               const velk::Vector& position, const velk::Vector& sunPosition,
                               const velk::Vector& observerPosition) {
    neo2obs = observerPosition - position;
    neo2sun = sunPosition - position;
    phaseAngle = velk::acos(neo2obs.normalized() * neo2sun.normalized());
    const velk::Double r = velk::FromUnits(neo2sun.length(), velk::Unit::AU, -1);
    const velk::Double delta = velk::FromUnits(neo2obs.length(), velk::Unit::AU, -1);
    static const velk::Double G(0.15);
    velk::Double V;
    V = H + phaseFunctionHG(phaseAngle, G) + 5 * velk::log10(r * delta);
    return V;
}

void computeNEOGeometry(velk::Vector& u, velk::Double& V, velk::Vector& neo2obs,
                        velk::Vector& neo2sun, velk::Double& phaseAngle, NEO& neo,
                        const velk::Time& t, const velk::Vector& sunPosition,
                        const velk::Vector& observerPosition, const velk::Vector& fieldCentre,
                        const velk::Double& fieldRadius, const velk::Double& cosFieldRadius,
                        const velk::Double& threshold, bool useCache) {
    velk::Vector position;
    if (!placeNEO(u, position, neo, t, sunPosition, observerPosition, fieldCentre, fieldRadius,
                  useCache)) {
        V = outsideMagnitude();
        return;
    }

    // 5. Strict field test.
    if (!(u * fieldCentre > cosFieldRadius)) {
        V = outsideMagnitude();
        return;
    }

    // 6. In the field.
    const velk::Double H = neo.getH(t, threshold);
    V = apparentMagnitude(neo2obs, neo2sun, phaseAngle, H, position, sunPosition, observerPosition);
}

FieldInDoubles fieldInDoubles(const velk::Time& t, const velk::Vector& observerPosition,
                              const velk::Vector& fieldCentre, const velk::Double& fieldRadius,
                              bool useCache) {
    FieldInDoubles field;
    field.observer = observerPosition.toVec3d();
    field.observerLength = field.observer.length();
    field.centre = fieldCentre.toVec3d();
    field.radius = fieldRadius.get_d();
    field.timeUnitPerMicrosecond = velk::Time::fromMicroseconds(velk::Z(1)).get_d().get_d();
    const double centreLength = field.centre.length();
    field.isUsable = useCache && microsecondsInRange(t, field.t_us) && centreLength > 0.5
                     && centreLength < 1.5 && std::isfinite(field.observerLength)
                     && std::isfinite(field.radius) && field.timeUnitPerMicrosecond > 0;
    return field;
}

bool fastRejectedInDoubles(const NEO& neo, const FieldInDoubles& field) {
    if (!field.isUsable || !neo.positionCache.isSet()) {
        return false;
    }
    const r_Cache::InDoubles& cached = neo.positionCache.getRef().inDoubles;
    if (!cached.isSet) {
        return false;
    }
    // The fast reject of placeNEO step by step; every comparison that would go on to the
    // position at t (or is too close to call) ends the pre-filter with false.
    const double dt =
        static_cast<double>(field.t_us - cached.time_us) * field.timeUnitPerMicrosecond;
    const double s = std::fabs(cached.maxSpeed * dt);
    const osg::Vec3d toCached =
        osg::Vec3d(cached.position[0], cached.position[1], cached.position[2]) - field.observer;
    const double d = toCached.length();
    if (!(d > kMinRelativeDistance * (cached.positionLength + field.observerLength))) {
        return false;
    }
    const double q = s / d;
    if (!(q <= kMaxDisplacementRatio * (1 - kPreFilterMargin))) {
        return false;
    }
    const double theta = kAngleFactor * q + field.radius;
    const double c = 1 - theta * theta / 2;
    return greaterThan(c, (toCached * field.centre) / d, kPreFilterMargin) == Decision::True;
}

MagnitudeBounds apparentMagnitudeBounds(const velk::Vector& position,
                                        const velk::Vector& sunPosition,
                                        const velk::Vector& observerPosition,
                                        const velk::Double& H) {
    MagnitudeBounds bounds;
    const osg::Vec3d P = position.toVec3d();
    const osg::Vec3d S = sunPosition.toVec3d();
    const osg::Vec3d O = observerPosition.toVec3d();
    const osg::Vec3d toObserver = O - P;
    const osg::Vec3d toSun = S - P;
    const double delta = toObserver.length();
    const double r = toSun.length();
    if (!(delta > kMinRelativeDistance * (O.length() + P.length()))
        || !(r > kMinRelativeDistance * (S.length() + P.length()))) {
        return bounds;
    }
    const double alpha = std::atan2((toObserver ^ toSun).length(), toObserver * toSun);
    const double alphaLow = std::max(0.0, alpha - kPhaseAngleMargin_RAD);
    const double alphaHigh = alpha + kPhaseAngleMargin_RAD;
    if (!(alphaHigh < kLargestPhaseAngle_RAD)) {
        return bounds;
    }
    const double au = astronomicalUnit();
    const double base = H.get_d() + 5 * std::log10((r / au) * (delta / au));
    bounds.lower = base + phaseFunctionHGInDoubles(alphaLow) - kMagnitudeMargin;
    bounds.upper = base + phaseFunctionHGInDoubles(alphaHigh) + kMagnitudeMargin;
    bounds.isValid = std::isfinite(bounds.lower) && std::isfinite(bounds.upper);
    return bounds;
}
