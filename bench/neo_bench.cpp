/*
 * Times computeNEOGeometry for a real or synthetic NEO in four cases: rejected by its cached
 * position alone, pre-filtered in C doubles, outside the field with full evaluation, and inside
 * the field. It also times a synthetic NEO's magnitude over its sightings and a batch from the
 * real population factory. A hand-written C double version of the outside-field evaluation gives a
 * reference cost, and it is checked against the Doubles' direction before it is timed. Every
 * geometry benchmark builds its NEO with makeNEO and places the field relative to a Scene, whose
 * observer sits 1 AU from the Sun along x.
 */
#include "survey/neo.h"
#include "survey/neoFactory.h"
#include "survey/neoGeometry.h"
#include "velk/unit.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <osg/Vec3d>
#include <string>

namespace {

// A plain double in AU is converted to the library's length unit (power 1).
velk::Double au(double x) {
    return velk::FromUnits(velk::Double(x), velk::Unit::AU, 1);
}
velk::Time days(double d) {
    // One day is 86400e6 microseconds, so days(10) gives 864,000,000,000; the cast to long drops
    // any fraction of a microsecond.
    return velk::Time::fromMicroseconds(velk::Z(static_cast<long>(d * 86400e6)));
}

// A NEO on a moderately eccentric orbit about the Sun at the origin, epoch J2000-like day 0.
template <class T>
osg::ref_ptr<T> makeNEO() {
    osg::ref_ptr<T> neo = new T(0, -1);
    neo->orbit.a = au(1.4);
    neo->orbit.e = 0.35;
    neo->orbit.i = 0.2;
    neo->orbit.node = 1.1;
    neo->orbit.pericenter = 2.3;
    neo->orbit.M = 0.7;
    velk::Unit* units = velk::Unit::obj();
    // G times the ratio of the MSUN mass scale to the current mass scale, so mu is in the units
    // used by the rest of the orbit.
    neo->orbit.mu = units->G * units->getMassScale(velk::Unit::MSUN) / units->getMassScale();
    neo->epoch = days(0);
    return neo;
}

// Sightings placed straight into the in-memory log (no file is written).
void addSightings(SyntheticNEO& neo, int count) {
    for (int k = 0; k < count; ++k) {
        osg::ref_ptr<SyntheticNEO::LogEntry> e = new SyntheticNEO::LogEntry;
        // Every quantity grows with k so that no two entries are alike; names cycle T0, T1, T2.
        e->neo2obs = au(0.1 + 0.01 * k);
        e->neo2sun = au(1.0 + 0.005 * k);
        e->phaseAngle = velk::Double(0.3 + 0.01 * k);
        e->limitingMagnitude = velk::Double(21 + 0.01 * (k % 7));
        e->telescopeName = std::string("T") + std::to_string(k % 3);
        // The key pairs day k with the name, so each k gives its own key; assignment would
        // overwrite an entry whose key repeats.
        neo.logEntries[NEOLogKey(days(k), e->telescopeName.get())] = e;
    }
}

// The geometry shared by the benchmarks: the Sun at the origin, the observer at 1 AU on x, day 10,
// a field radius of 0.03 with its cosine, and a threshold of 0.5; the remaining members receive
// computeNEOGeometry's outputs.
struct Scene {
    velk::Vector sun{0, 0, 0};
    velk::Vector observer{au(1), velk::Double(0), velk::Double(0)};
    velk::Time t = days(10);
    velk::Double radius{0.03};
    velk::Double cosRadius = velk::cos(velk::Double(0.03));
    velk::Double threshold{0.5};
    velk::Vector u, neo2obs, neo2sun;
    velk::Double V, phaseAngle;
    // Unit vector from the observer to the NEO at t.
    velk::Vector towards(NEO& neo) {
        // Called without the cache (last argument false) and with a fixed centre along x; only the
        // direction u is kept.
        computeNEOGeometry(u, V, neo2obs, neo2sun, phaseAngle, neo, t, sun, observer,
                           velk::Vector(1, 0, 0), radius, velk::Double(2), threshold, false);
        return u;
    }
};

// The fast reject's case: a NEO whose cache holds its position at s.t, a field opposite its
// direction, and a time a minute later, when the cache alone rejects it.
struct FastRejectScene {
    Scene s;
    osg::ref_ptr<RealNEO> neo = makeNEO<RealNEO>();
    velk::Vector away;
    // 60,000,000 microseconds, one minute after s.t.
    velk::Time later = s.t + velk::Time::fromMicroseconds(velk::Z(60000000));
    FastRejectScene() {
        neo->setH(velk::Double(20));
        // setH must come before the first evaluation, and away must be set before evaluate reads
        // it.
        away = -s.towards(*neo);
        // The evaluation at s.t, with the cache on, fills the cache that the timed calls at later
        // rely on.
        evaluate(s.t);
    }
    // computeNEOGeometry at t, with the cache.
    void evaluate(const velk::Time& t) {
        computeNEOGeometry(s.u, s.V, s.neo2obs, s.neo2sun, s.phaseAngle, *neo, t, s.sun, s.observer,
                           away, s.radius, s.cosRadius, s.threshold, true);
    }
};

void BM_GeometryFastReject(benchmark::State& state) {
    FastRejectScene f;
    for (auto _ : state) {
        // Each pass uses the same later time, so only the cached reject path is measured.
        f.evaluate(f.later);
        benchmark::DoNotOptimize(f.s.V);
    }
}
BENCHMARK(BM_GeometryFastReject);

// The fast reject as the survey's passes make it: the pre-filter in C doubles first
// (fastRejectedInDoubles), the fast reject in Doubles only where the pre-filter cannot tell.
void BM_GeometryFastRejectPreFiltered(benchmark::State& state) {
    FastRejectScene f;
    // The field in C doubles is built once, outside the timing.
    const FieldInDoubles field = fieldInDoubles(f.later, f.s.observer, f.away, f.s.radius, true);
    // Without a reject here the loop would time the full evaluation instead, so the run is
    // skipped.
    if (!fastRejectedInDoubles(*f.neo, field)) {
        state.SkipWithError("the pre-filter does not reject the NEO of the benchmark");
        return;
    }
    for (auto _ : state) {
        // The loop mirrors a survey pass; ClobberMemory keeps the pre-filter call from being
        // dropped.
        if (!fastRejectedInDoubles(*f.neo, field)) {
            f.evaluate(f.later);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GeometryFastRejectPreFiltered);

// The same work as BM_GeometryOutsideFull in C doubles, the reference of its cost: the period,
// the mean anomaly at t, Kepler's equation by Newton's method to the last bit, the position
// from the elements, the direction from the observer and the field test.
struct OrbitInDoubles {
    double a, e, i, node, pericenter, M, mu, epoch_s;
};

bool inFieldInDoubles(const OrbitInDoubles& o, double t_s, const double sun[3],
                      const double observer[3], const double centre[3], double cosRadius,
                      double u[3]) {
    const double twoPi = 2 * M_PI;
    // The period is 2π·sqrt(a³/mu); the elapsed phase is reduced by fmod, which keeps the sign of
    // the elapsed time, before M0 is added.
    const double period = twoPi * std::sqrt(o.a * o.a * o.a / o.mu);
    const double M = o.M + std::fmod(twoPi * (t_s - o.epoch_s) / period, twoPi);
    // Newton's method starts at M below eccentricity 0.8 and at π above; it runs at most 50 steps,
    // stopping once a step is under 1e-15.
    double E = o.e < 0.8 ? M : M_PI;
    for (int k = 0; k < 50; ++k) {
        const double step = (E - o.e * std::sin(E) - M) / (1 - o.e * std::cos(E));
        E -= step;
        if (std::fabs(step) < 1e-15) {
            break;
        }
    }
    const double sw = std::sin(o.pericenter), cw = std::cos(o.pericenter);
    const double sn = std::sin(o.node), cn = std::cos(o.node);
    const double si = std::sin(o.i), ci = std::cos(o.i);
    // P and Q are the orbital-plane axes rotated by pericenter, inclination and node; x and y are
    // the position along them.
    const double P[3] = {cw * cn - sw * ci * sn, cw * sn + sw * ci * cn, sw * si};
    const double Q[3] = {-sw * cn - cw * ci * sn, cw * ci * cn - sw * sn, cw * si};
    const double x = o.a * (std::cos(E) - o.e);
    const double y = o.a * std::sqrt(1 - o.e * o.e) * std::sin(E);
    double d[3], length2 = 0;
    for (int k = 0; k < 3; ++k) {
        // The NEO's position relative to the observer: its heliocentric position plus the Sun,
        // minus the observer.
        d[k] = x * P[k] + y * Q[k] + sun[k] - observer[k];
        length2 += d[k] * d[k];
    }
    const double length = std::sqrt(length2);
    double dot = 0;
    for (int k = 0; k < 3; ++k) {
        u[k] = d[k] / length;
        dot += u[k] * centre[k];
    }
    // Inside when the unit direction's dot product with the centre exceeds cosRadius; centre is
    // the negation of a unit vector, so the test measures the angle.
    return dot > cosRadius;
}

void BM_GeometryOutsideInDoubles(benchmark::State& state) {
    Scene s;
    osg::ref_ptr<RealNEO> neo = makeNEO<RealNEO>();
    const velk::Vector exact = s.towards(*neo);
    const velk::Vector away = -exact;
    const velk::Orbit& e = neo->orbit;
    const OrbitInDoubles o{
        e.a.get_d(),          e.e.get_d(), e.i.get_d(),  e.node.get_d(),
        e.pericenter.get_d(), e.M.get_d(), e.mu.get_d(), neo->epoch.get_d().get_d()};
    // Time to Double to double, as the epoch above.
    const double t_s = s.t.get_d().get_d();
    const osg::Vec3d sun = s.sun.toVec3d(), observer = s.observer.toVec3d();
    const osg::Vec3d centre = away.toVec3d();
    const double sunA[3] = {sun.x(), sun.y(), sun.z()};
    const double observerA[3] = {observer.x(), observer.y(), observer.z()};
    const double centreA[3] = {centre.x(), centre.y(), centre.z()};
    const double cosRadius = s.cosRadius.get_d();
    double u[3];
    // The same direction as the Doubles give, to the precision of C doubles.
    inFieldInDoubles(o, t_s, sunA, observerA, centreA, cosRadius, u);
    const osg::Vec3d difference = osg::Vec3d(u[0], u[1], u[2]) - exact.toVec3d();
    // Directions that differ by more than 1e-12 would make the two timings incomparable.
    if (difference.length() > 1e-12) {
        state.SkipWithError("the C double direction differs from the Doubles' direction");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(inFieldInDoubles(o, t_s, sunA, observerA, centreA, cosRadius, u));
    }
}
BENCHMARK(BM_GeometryOutsideInDoubles);

void BM_GeometryOutsideFull(benchmark::State& state) {
    Scene s;
    osg::ref_ptr<RealNEO> neo = makeNEO<RealNEO>();
    neo->setH(velk::Double(20));
    // The field faces away from the NEO, and with the cache off every call does the whole
    // evaluation that inFieldInDoubles reproduces.
    const velk::Vector away = -s.towards(*neo);
    for (auto _ : state) {
        computeNEOGeometry(s.u, s.V, s.neo2obs, s.neo2sun, s.phaseAngle, *neo, s.t, s.sun,
                           s.observer, away, s.radius, s.cosRadius, s.threshold, false);
        benchmark::DoNotOptimize(s.V);
    }
}
BENCHMARK(BM_GeometryOutsideFull);

void BM_GeometryInFieldReal(benchmark::State& state) {
    Scene s;
    osg::ref_ptr<RealNEO> neo = makeNEO<RealNEO>();
    neo->setH(velk::Double(20));
    // The field is centred on the NEO's own direction, so it lies inside.
    const velk::Vector centre = s.towards(*neo);
    for (auto _ : state) {
        computeNEOGeometry(s.u, s.V, s.neo2obs, s.neo2sun, s.phaseAngle, *neo, s.t, s.sun,
                           s.observer, centre, s.radius, s.cosRadius, s.threshold, false);
        benchmark::DoNotOptimize(s.V);
    }
}
BENCHMARK(BM_GeometryInFieldReal);

void BM_GeometryInFieldSynthetic(benchmark::State& state) {
    Scene s;
    // Day 200 is after every sighting, whose days run from 0 to at most 99.
    s.t = days(200);
    osg::ref_ptr<SyntheticNEO> neo = makeNEO<SyntheticNEO>();
    // state.range(0) is 1, 10 or 100 sightings.
    addSightings(*neo, static_cast<int>(state.range(0)));
    const velk::Vector centre = s.towards(*neo);
    for (auto _ : state) {
        computeNEOGeometry(s.u, s.V, s.neo2obs, s.neo2sun, s.phaseAngle, *neo, s.t, s.sun,
                           s.observer, centre, s.radius, s.cosRadius, s.threshold, false);
        benchmark::DoNotOptimize(s.V);
    }
}
BENCHMARK(BM_GeometryInFieldSynthetic)->Arg(1)->Arg(10)->Arg(100);

void BM_SyntheticGetH(benchmark::State& state) {
    osg::ref_ptr<SyntheticNEO> neo = makeNEO<SyntheticNEO>();
    addSightings(*neo, static_cast<int>(state.range(0)));
    const velk::Double threshold(0.5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(neo->getH(days(200), threshold));
    }
}
BENCHMARK(BM_SyntheticGetH)->Arg(1)->Arg(10)->Arg(100);

// One real population request of 10,000 NEOs (rejected candidates included).
void BM_RealFactory10000(benchmark::State& state) {
    for (auto _ : state) {
        // The factory is built inside the timing, so its construction is counted with the 10,000
        // samples.
        osg::ref_ptr<RealNEO::NEOFactory> f =
            new RealNEO::NEOFactory(velk::Double(0.5), velk::Double(3), velk::Double(0),
                                    velk::Double(0.9), velk::Double(0), velk::Double(40), -7);
        for (int n = 0; n < 10000; ++n) {
            benchmark::DoNotOptimize(
                f->sampleRealNEO(days(0), velk::Double(22), velk::Double(1.5)));
        }
    }
}
// Reported in milliseconds.
BENCHMARK(BM_RealFactory10000)->Unit(benchmark::kMillisecond);

}  // namespace
