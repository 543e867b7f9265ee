#include "survey/neoGeometry.h"

#include "velk/unit.h"

namespace {

const velk::Double& outsideMagnitude() {
    static const velk::Double value(100.0);
    return value;
}

}  // namespace

void computeNEOGeometry(velk::Vector& u, velk::Double& V, velk::Vector& neo2obs,
                        velk::Vector& neo2sun, velk::Double& phaseAngle, NEO& neo,
                        const velk::Time& t, const velk::Vector& sunPosition,
                        const velk::Vector& observerPosition, const velk::Vector& fieldCentre,
                        const velk::Double& fieldRadius, const velk::Double& cosFieldRadius,
                        const velk::Double& threshold, bool useCache) {
    // 1. Fast reject from the cached position and the largest possible motion since.
    if (useCache && neo.positionCache.isSet()) {
        const r_Cache& cache = neo.positionCache.getRef();
        const velk::Double dt = (t - cache.time.getRef()).get_d();
        const velk::Double s = abs(cache.maxSpeed.getRef() * dt);
        const velk::Vector toCached = cache.position.getRef() - observerPosition;
        const velk::Double& d = toCached.length();
        if (s < d) {
            const velk::Double q = s / d;
            if (q <= 0.68) {
                const velk::Double theta = 1.1 * q + fieldRadius;
                const velk::Double c = 1 - theta * theta / 2;
                u = toCached.normalized();
                if (u * fieldCentre < c) {
                    V = outsideMagnitude();
                    return;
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
    velk::Vector position;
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
        neo.positionCache = record;
    }

    // 5. Strict field test.
    if (!(u * fieldCentre > cosFieldRadius)) {
        V = outsideMagnitude();
        return;
    }

    // 6. In the field.
    neo2obs = observerPosition - position;
    neo2sun = sunPosition - position;
    phaseAngle = velk::acos(neo2obs.normalized() * neo2sun.normalized());
    const velk::Double r = velk::FromUnits(neo2sun.length(), velk::Unit::AU, -1);
    const velk::Double delta = velk::FromUnits(neo2obs.length(), velk::Unit::AU, -1);
    static const velk::Double G(0.15);
    V = neo.getH(t, threshold) + phaseFunctionHG(phaseAngle, G) + 5 * velk::log10(r * delta);
}

velk::Double phaseFunctionHG(const velk::Double& alpha, const velk::Double& G) {
    static const velk::Double a1(0.63), b1(3.33), a2(1.22), b2(1.87), factor(-2.5);
    const velk::Double x = velk::tan(alpha / 2);
    const velk::Double phi1 = velk::exp(-b1 * velk::pow(x, a1));
    const velk::Double phi2 = velk::exp(-b2 * velk::pow(x, a2));
    return factor * velk::log10((1 - G) * phi1 + G * phi2);
}

velk::Double detectionProbability(const velk::Double& V, const velk::Double& limitingMagnitude) {
    static const velk::Double slope(0.45), offset(0.5);
    velk::Double p = offset + slope * (limitingMagnitude - V);
    if (p > 1) {
        p = 1;
    }
    if (p < 0) {
        p = 0;
    }
    return p;
}
