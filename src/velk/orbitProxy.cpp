/*
 * Gives the osculating orbit of one body at any time from a time-ordered series of stored samples.
 * getOrbit copies a sample, interpolates or extrapolates between two neighbouring samples through
 * interpolateOrbit, or calls computeOrbitSample, which takes the parent from simpleParentBody and
 * inserts the new sample. Whether two samples may be blended depends on orbitDistance and on the
 * time between them.
 */
#include "velk/orbitProxy.h"

#include "velk/debug.h"
#include "velk/parentBody.h"

#include <iterator>

namespace velk {

namespace {

// x brought into [0, 2 pi).
Double reduceAngle(const Double& x) {
    // Adding 2 pi makes a remainder in (-2 pi, 2 pi) positive, and the outer fmod brings back one
    // that reached 2 pi or more, so x = -1 and x = 2 pi - 1 both give about 5.283.
    return fmod(twopi() + fmod(x, twopi()), twopi());
}

// x brought into (-pi, pi] by whole turns.
Double reduceDifference(const Double& x) {
    // ceil counts the turns to remove: x = 4 gives ceil(0.137) = 1 and 4 - 2 pi = -2.283. x = pi
    // gives 0 turns and stays pi, while x = -pi gives -1 turn and becomes pi.
    return x - twopi() * ceil((x - pi()) / twopi());
}

// The difference x2 - x1 of two angles taken along the shorter arc (one turn each way).
Double shorterArc(const Double& x1, const Double& x2) {
    // Of d, d + 2 pi and d - 2 pi, the one smallest in size is kept: x1 = 6.0 and x2 = 0.2 give d
    // = -5.8, replaced by 0.483, the way across 0.
    Double d = x2 - x1;
    if (abs(d + twopi()) < abs(d)) {
        d = (x2 - x1) + twopi();
    }
    if (abs((x2 - x1) - twopi()) < abs(d)) {
        d = (x2 - x1) - twopi();
    }
    return d;
}

// The relative change |(x2 - x1) / (|x1| + epsilon)|.
Double relativeChange(const Double& x1, const Double& x2) {
    // The epsilon keeps an element that is 0, such as e of a circular orbit, from dividing by
    // zero; its change is then measured against epsilon.
    return abs((x2 - x1) / (abs(x1) + epsilon()));
}

}  // namespace

OrbitProxy::OrbitProxy(const Body* body, BodyGroup* bodyGroup, const Double& maxOrbitDistance,
                       const Time& maxSampleSpan)
    : interval_(new OrbitInterval(true)),
      body_(body),
      bodyGroup_(bodyGroup),
      maxOrbitDistance_(maxOrbitDistance),
      maxSampleSpan_(maxSampleSpan) {}

OrbitProxy::~OrbitProxy() {}

Double OrbitProxy::orbitDistance(const OrbitSample& s1, const OrbitSample& s2) {
    // A distance of 1 keeps samples about different central bodies apart whenever maxOrbitDistance
    // is below 1.
    if (s1.referenceBody != s2.referenceBody) {
        return one();
    }
    const Orbit& o1 = s1.orbit;
    const Orbit& o2 = s2.orbit;
    Double d = relativeChange(o1.a, o2.a);
    d += relativeChange(o1.e, o2.e);
    d += relativeChange(o1.i, o2.i);
    d += relativeChange(o1.node, o2.node);
    d += relativeChange(o1.pericenter, o2.pericenter);
    return d;
}

bool OrbitProxy::computeOrbitSample(OrbitSample& sample, const Time& t) {
    if (!body_.valid() || !bodyGroup_.valid()) {
        VELK_ERROR("invalid pointer...");
        return false;
    }
    sample.time = t;
    // The reference body and time are filled in before the orbit is computed, so a failed call
    // leaves them set but stores nothing.
    sample.referenceBody = simpleParentBody(body_.get(), bodyGroup_.get(), t);
    if (!sample.referenceBody.valid()) {
        return false;
    }
    if (!sample.orbit.compute(body_.get(), sample.referenceBody.get(), bodyGroup_.get(), t)) {
        VELK_ERROR("orbit computation failed, b: [%s] reference: [%s]", body_->getName().c_str(),
                   sample.referenceBody->getName().c_str());
        return false;
    }
    interval_->insert(sample, false);
    return true;
}

bool OrbitProxy::interpolateOrbit(OrbitSample& sample, const OrbitSample& s1, const OrbitSample& s2,
                                  const Time& t) const {
    if (s1.referenceBody != s2.referenceBody || !s1.referenceBody.valid()) {
        return false;
    }
    if (s1.time == s2.time) {
        // No span to take a fraction of.
        VELK_ERROR("cannot interpolate between two samples of one time (%Zius)",
                   s1.time.getCount().get_mpz_t());
        return false;
    }
    sample.referenceBody = s1.referenceBody;
    sample.time = t;

    const Orbit& o1 = s1.orbit;
    const Orbit& o2 = s2.orbit;
    Orbit& o = sample.orbit;
    // Fraction of the way from s1 to s2 (outside [0, 1] when extrapolating).
    const Double sinceFirst = (t - s1.time).get_d();
    const Double sinceSecond = (t - s2.time).get_d();
    // Samples at 0 and 100 time units with t at 25 give f = 0.25 and sinceSecond = -75; t at 150
    // gives f = 1.5.
    const Double f = sinceFirst / (s2.time - s1.time).get_d();

    o.a = (one() - f) * o1.a + f * o2.a;
    o.e = (one() - f) * o1.e + f * o2.e;
    o.i = (one() - f) * o1.i + f * o2.i;
    o.mu = (one() - f) * o1.mu + f * o2.mu;
    // The angle moves from o1's value along the shorter arc: halfway between node 6.0 and 0.2
    // gives 6.0 + 0.24 = 6.24, not 3.1.
    o.node = reduceAngle(o1.node + f * shorterArc(o1.node, o2.node));
    o.pericenter = reduceAngle(o1.pericenter + f * shorterArc(o1.pericenter, o2.pericenter));

    // Each sample's mean anomaly carried to t at its own mean motion 2 pi / P.
    const Double P1 = o1.period();
    const Double P2 = o2.period();
    const Double carried1 = o1.M + (twopi() * sinceFirst) / P1;
    const Double carried2 = o2.M + (twopi() * sinceSecond) / P2;
    const bool elliptic = o1.e < one() && o2.e < one();
    Double dM = carried2 - carried1;
    if (elliptic) {
        // The two agree modulo whole turns: take the difference nearest zero, however many
        // periods lie between the samples.
        dM = reduceDifference(dM);
    }
    // At f = 0 this is s1's anomaly. At f = 1 it is carried2, which is s2's own M at s2's time, up
    // to whole turns when elliptic.
    o.M = carried1 + f * dM;
    if (elliptic) {
        o.M = reduceAngle(o.M);
    }
    return true;
}

bool OrbitProxy::getOrbit(Orbit& orbit, const Time& t) {
    OrbitSample s;
    s.time = t;
    const std::size_t n = interval_->data().size();

    // A new sample computed at t, given back on success.
    const auto computeAndGive = [&]() {
        if (!computeOrbitSample(s, t)) {
            return false;
        }
        orbit = s.orbit;
        return true;
    };
    // Extrapolation from the two samples nearest one end of the stored span.
    const auto extrapolate = [&](const OrbitSample& s1, const OrbitSample& s2, const Time& nearer) {
        // k is the reach beyond the nearer end in units of the sample spacing. Samples 10 apart
        // with t 5 before the first give k = 0.5, so a distance of 0.02 counts as 0.01.
        const Double k = abs((t - nearer).get_d() / (s2.time - s1.time).get_d());
        const Double D = orbitDistance(s1, s2);
        // A refused interpolation falls back to computing a sample, not to false.
        if (D * k < maxOrbitDistance_ && interpolateOrbit(s, s1, s2, t)) {
            orbit = s.orbit;
            return true;
        }
        return computeAndGive();
    };

    if (n <= 1) {
        return computeAndGive();
    }
    const std::list<OrbitSample>& data = interval_->data();
    if (t < interval_->min().getRef().time) {
        const OrbitSample s1 = data.front();
        const OrbitSample s2 = *std::next(data.begin());
        return extrapolate(s1, s2, s1.time);
    }
    if (t > interval_->max().getRef().time) {
        const OrbitSample s1 = *std::prev(data.end(), 2);
        const OrbitSample s2 = data.back();
        return extrapolate(s1, s2, s2.time);
    }

    OrbitSample lower, upper;
    if (!interval_->getSubInterval(s, lower, upper)) {
        VELK_ERROR("problems, b: [%s] size: %i", body_->getName().c_str(), static_cast<int>(n));
        return false;
    }
    // A new sample at t splits the long span, so later calls near t can interpolate.
    if (upper.time - lower.time > maxSampleSpan_) {
        return computeAndGive();
    }
    // Equal times would make interpolateOrbit refuse, so the stored orbit is given as it is.
    if (upper.time == lower.time) {
        orbit = lower.orbit;
        return true;
    }
    // Unlike extrapolation, a refused interpolation inside the span gives false. With
    // maxOrbitDistance_ of 1 or more, samples about different central bodies reach this branch.
    if (orbitDistance(lower, upper) <= maxOrbitDistance_) {
        if (!interpolateOrbit(s, lower, upper, t)) {
            return false;
        }
        orbit = s.orbit;
        return true;
    }
    return computeAndGive();
}

}  // namespace velk
