#include "survey/neoGeometry.h"

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/neoFactory.h"
#include "velk/unit.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using test_support::ScratchWorkingDirectory;

velk::Double au(double x) {
    return velk::FromUnits(velk::Double(x), velk::Unit::AU, 1);
}
velk::Time days(double d) {
    return velk::Time::fromMicroseconds(velk::Z(static_cast<long>(d * 86400e6)));
}

std::vector<osg::ref_ptr<NEO>> population(int seed, int count) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<RealNEO::NEOFactory> f =
        new RealNEO::NEOFactory(velk::Double(0.5), velk::Double(3), velk::Double(0),
                                velk::Double(0.9), velk::Double(0), velk::Double(40), seed);
    std::vector<osg::ref_ptr<NEO>> neos;
    for (int n = 0; n < count; ++n) {
        neos.push_back(f->sampleRealNEO(days(0), velk::Double(22), velk::Double(1.5)));
    }
    return neos;
}

struct Outputs {
    velk::Vector u, neo2obs, neo2sun;
    velk::Double V, phaseAngle;
};

const velk::Vector kSun(0, 0, 0);

// The phase term at 90 degrees for G = 0.15 (PhaseFunctionHG.ReferenceValues).
constexpr double kPhaseTermAt90Deg = 3.17824956260539138616;

velk::Vector observer() {
    return velk::Vector(au(1), velk::Double(0), velk::Double(0));
}

// The fast reject never rejects a NEO that a full evaluation puts in the field, and the cache
// never changes a magnitude; the mean anomaly is restored after every call.
TEST(ComputeNEOGeometry, CacheOnAndOffFindTheSameNEOs) {
    std::vector<osg::ref_ptr<NEO>> cached = population(5, 25), plain = population(5, 25);
    gsl_rng* r = gsl_rng_alloc(gsl_rng_gfsr4);
    gsl_rng_set(r, 1);
    double t = 0;
    int inField = 0, fastRejects = 0;
    const velk::Double threshold(0.5);
    for (int k = 0; k < 120; ++k) {
        t += 0.02 + 3 * gsl_rng_uniform(r);
        const double z = 2 * gsl_rng_uniform(r) - 1, phi = 2 * M_PI * gsl_rng_uniform(r);
        const velk::Vector centre(std::sqrt(1 - z * z) * std::cos(phi),
                                  std::sqrt(1 - z * z) * std::sin(phi), z);
        const velk::Double radius(0.05 + 0.6 * gsl_rng_uniform(r));
        const velk::Double cosRadius = velk::cos(radius);
        for (std::size_t n = 0; n < cached.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "pointing " << k << " NEO " << n);
            Outputs a, b;
            const velk::Double M0 = cached[n]->orbit.M;
            computeNEOGeometry(a.u, a.V, a.neo2obs, a.neo2sun, a.phaseAngle, *cached[n], days(t),
                               kSun, observer(), centre, radius, cosRadius, threshold, true);
            computeNEOGeometry(b.u, b.V, b.neo2obs, b.neo2sun, b.phaseAngle, *plain[n], days(t),
                               kSun, observer(), centre, radius, cosRadius, threshold, false);
            EXPECT_EQ(cached[n]->orbit.M, M0);
            EXPECT_EQ(plain[n]->orbit.M, M0);
            EXPECT_FALSE(plain[n]->positionCache.isSet());
            ASSERT_TRUE(cached[n]->positionCache.isSet());
            if (cached[n]->positionCache.getRef().time.getRef() != days(t)) {
                ++fastRejects;
            }
            EXPECT_EQ(a.V, b.V);
            if (b.V != velk::Double(100)) {
                ++inField;
                EXPECT_EQ(a.u, b.u);
                EXPECT_EQ(a.phaseAngle, b.phaseAngle);
            }
        }
    }
    gsl_rng_free(r);
    EXPECT_GT(inField, 20);       // the comparison covers NEOs in the field...
    EXPECT_GT(fastRejects, 200);  // ...and fast rejects
}

// The NEO seen by an observer placed at a right angle to the Sun, 0.5 AU from the NEO: the
// phase angle is 90 degrees, where tan(alpha / 2) = 1 and the phase term is
// -2.5 log10(0.85 exp(-3.33) + 0.15 exp(-1.87)) = kPhaseTermAt90Deg (see PhaseFunctionHG), so
// V = H + that + 5 log10(r 0.5), r the Sun-NEO distance in AU.
TEST(ComputeNEOGeometry, InFieldMagnitudeAtAPhaseAngleOf90Degrees) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<RealNEO> neo = new RealNEO(0, 1);
    neo->setH(velk::Double(20));
    neo->orbit.a = au(1.5);
    neo->orbit.e = 0.2;
    neo->orbit.i = 0.1;
    neo->orbit.node = 0.3;
    neo->orbit.pericenter = 0.4;
    neo->orbit.M = 0.5;
    velk::Unit* units = velk::Unit::obj();
    neo->orbit.mu = units->G * units->getMassScale(velk::Unit::MSUN) / units->getMassScale();
    neo->epoch = days(0);
    // Position at epoch + one period equals the position at epoch.
    const velk::Time t =
        days(0) + velk::Time::fromMicroseconds(velk::Z(velk::Double(neo->orbit.period() * 1e6)));
    velk::Vector p, v;
    neo->orbit.relativePosVel(p, v);
    // n is at a right angle to the Sun-NEO line.
    const velk::Vector n = velk::crossProduct(p, velk::Vector(0, 0, 1)).normalized();
    const velk::Vector obs = p + au(0.5) * n;
    Outputs o;
    computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, *neo, t, kSun, obs, -n,
                       velk::Double(0.1), velk::cos(velk::Double(0.1)), velk::Double(0.5), false);
    const double r_AU = p.length().get_d() / units->AU_SI.get_d();
    // A period is a whole number of microseconds only to 0.5 us: positions agree to ~1e-10, the
    // phase angle to ~1e-10 rad, which moves the phase term by ~1e-10 mag.
    EXPECT_NEAR(o.phaseAngle.get_d(), M_PI / 2, 1e-9);
    EXPECT_NEAR(o.V.get_d(), 20 + kPhaseTermAt90Deg + 5 * std::log10(r_AU * 0.5), 1e-8);
}

TEST(ComputeNEOGeometry, OutsideGivesV100AndLeavesTheInFieldOutputs) {
    std::vector<osg::ref_ptr<NEO>> neos = population(8, 1);
    NEO& neo = *neos[0];
    Outputs o;
    computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, neo, days(1), kSun, observer(),
                       velk::Vector(1, 0, 0), velk::Double(0.1), velk::cos(velk::Double(0.1)),
                       velk::Double(0.5), true);
    const velk::Vector u = o.u;
    // The field centre opposite the NEO: outside, first evaluation fills the cache.
    const velk::Vector away = -u;
    const velk::Vector sentinel(7, 8, 9);
    o.neo2obs = sentinel;
    o.neo2sun = sentinel;
    o.phaseAngle = 42;
    for (bool useCache : {false, true}) {
        SCOPED_TRACE(useCache);
        o.V = 0;
        computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, neo, days(1), kSun,
                           observer(), away, velk::Double(0.1), velk::cos(velk::Double(0.1)),
                           velk::Double(0.5), useCache);
        EXPECT_EQ(o.V, velk::Double(100));
        EXPECT_EQ(o.u, u);
        EXPECT_EQ(o.neo2obs, sentinel);
        EXPECT_EQ(o.neo2sun, sentinel);
        EXPECT_EQ(o.phaseAngle, velk::Double(42));
    }
}

TEST(ComputeNEOGeometry, FieldTestIsStrict) {
    std::vector<osg::ref_ptr<NEO>> neos = population(9, 1);
    NEO& neo = *neos[0];
    Outputs o;
    computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, neo, days(2), kSun, observer(),
                       velk::Vector(1, 0, 0), velk::Double(0.1), velk::Double(2), velk::Double(0.5),
                       false);
    const velk::Vector centre = o.u;
    const velk::Double bound = o.u * centre;
    struct Case {
        const char* name;
        velk::Double cosBound;
        bool inside;
    };
    for (const Case& c : std::vector<Case>{
             {"EqualIsOutside",    bound,         false},
             {"JustBelowIsInside", bound - 1e-15, true }
    }) {
        SCOPED_TRACE(c.name);
        computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, neo, days(2), kSun,
                           observer(), centre, velk::Double(0.1), c.cosBound, velk::Double(0.5),
                           false);
        EXPECT_EQ(o.V != velk::Double(100), c.inside);
    }
}

TEST(ComputeNEOGeometry, FirstCachedEvaluationFillsTheCacheAndAFastRejectUsesIt) {
    std::vector<osg::ref_ptr<NEO>> neos = population(10, 1);
    NEO& neo = *neos[0];
    Outputs o;
    computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, neo, days(3), kSun, observer(),
                       velk::Vector(0, 0, 1), velk::Double(0.01), velk::cos(velk::Double(0.01)),
                       velk::Double(0.5), true);
    ASSERT_TRUE(neo.positionCache.isSet());
    const r_Cache& c = neo.positionCache.getRef();
    EXPECT_EQ(c.time.getRef(), days(3));
    const velk::Double expectedSpeed = velk::sqrt(
        velk::Double((neo.orbit.mu / neo.orbit.a) * (1 + neo.orbit.e) / (1 - neo.orbit.e)));
    EXPECT_EQ(c.maxSpeed.getRef(), expectedSpeed);
    const velk::Vector cachedDirection = (c.position.getRef() - observer()).normalized();
    EXPECT_EQ(o.u, cachedDirection);
    // One second later, the field opposite: fast reject, u from the cached position, cache kept.
    const velk::Time later = days(3) + velk::Time::fromMicroseconds(velk::Z(1000000));
    computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, neo, later, kSun, observer(),
                       -cachedDirection, velk::Double(0.01), velk::cos(velk::Double(0.01)),
                       velk::Double(0.5), true);
    EXPECT_EQ(o.V, velk::Double(100));
    EXPECT_EQ(o.u, cachedDirection);
    EXPECT_EQ(neo.positionCache.getRef().time.getRef(), days(3));
}

// A random unit vector and a random field radius of 0.05 to 0.65 rad.
velk::Vector randomDirection(gsl_rng* r) {
    const double z = 2 * gsl_rng_uniform(r) - 1, phi = 2 * M_PI * gsl_rng_uniform(r);
    return velk::Vector(std::sqrt(1 - z * z) * std::cos(phi), std::sqrt(1 - z * z) * std::sin(phi),
                        z);
}

// The pre-filter passes over a NEO only when the fast reject in Doubles then rejects it (the
// cache keeps its time, V is 100), over random fields and times; and it passes over nearly
// every NEO that the fast reject rejects.
TEST(FastRejectedInDoubles, PassesOverOnlyWhatTheFastRejectRejects) {
    std::vector<osg::ref_ptr<NEO>> neos = population(11, 25);
    gsl_rng* r = gsl_rng_alloc(gsl_rng_gfsr4);
    gsl_rng_set(r, 3);
    double t = 0;
    int passedOver = 0, fastRejects = 0;
    for (int k = 0; k < 120; ++k) {
        t += 0.02 + 3 * gsl_rng_uniform(r);
        const velk::Vector centre = randomDirection(r);
        const velk::Double radius(0.05 + 0.6 * gsl_rng_uniform(r));
        const FieldInDoubles field = fieldInDoubles(days(t), observer(), centre, radius, true);
        for (std::size_t n = 0; n < neos.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "pointing " << k << " NEO " << n);
            NEO& neo = *neos[n];
            const bool passOver = fastRejectedInDoubles(neo, field);
            const bool hadCache = neo.positionCache.isSet();
            const velk::Time before =
                hadCache ? neo.positionCache.getRef().time.getRef() : days(-1);
            Outputs o;
            computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, neo, days(t), kSun,
                               observer(), centre, radius, velk::cos(radius), velk::Double(0.5),
                               true);
            const bool rejected = hadCache && neo.positionCache.getRef().time.getRef() == before;
            if (passOver) {
                ++passedOver;
                EXPECT_TRUE(rejected);
                EXPECT_EQ(o.V, velk::Double(100));
            }
            fastRejects += rejected ? 1 : 0;
        }
    }
    gsl_rng_free(r);
    EXPECT_GT(passedOver, 200);
    EXPECT_GE(passedOver * 100, fastRejects * 99);
}

// Where the cached direction lies within a hair of the fast reject's bound, C doubles cannot
// tell and the pre-filter leaves the NEO to the Doubles; clearly beyond it, it passes over.
TEST(FastRejectedInDoubles, LeavesTheEdgeOfTheBoundToTheDoubles) {
    std::vector<osg::ref_ptr<NEO>> neos = population(12, 1);
    NEO& neo = *neos[0];
    Outputs o;
    computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, neo, days(3), kSun, observer(),
                       velk::Vector(0, 0, 1), velk::Double(0.01), velk::cos(velk::Double(0.01)),
                       velk::Double(0.5), true);
    const r_Cache cache = neo.positionCache.get();
    const velk::Time later = days(3) + velk::Time::fromMicroseconds(velk::Z(600000000));
    const velk::Double radius(0.01);
    // The fast reject's bound at the later time: theta = 1.1 q + radius from the cached
    // direction w; a field centre at the angle acos(1 - theta^2 / 2) + offset from w.
    const velk::Vector toCached = cache.position.getRef() - observer();
    const velk::Double q =
        abs(cache.maxSpeed.getRef() * (later - cache.time.getRef()).get_d()) / toCached.length();
    const velk::Double theta = 1.1 * q + radius;
    const velk::Double edge = velk::acos(velk::Double(1 - theta * theta / 2));
    const velk::Vector w = toCached.normalized();
    const velk::Vector n = velk::crossProduct(w, velk::Vector(0, 0, 1)).normalized();
    struct Case {
        const char* offset;
        bool passOver;
    };
    for (const Case& c : std::vector<Case>{
             {"-1e-3",  false},
             {"-1e-12", false},
             {"0",      false},
             {"1e-12",  false},
             {"1e-3",   true }
    }) {
        SCOPED_TRACE(c.offset);
        const velk::Double beta = edge + velk::Double(c.offset);
        const velk::Vector centre = velk::cos(beta) * w + velk::sin(beta) * n;
        EXPECT_EQ(
            fastRejectedInDoubles(neo, fieldInDoubles(later, observer(), centre, radius, true)),
            c.passOver);
    }
}

// At the fast reject's displacement bound: observers placed so that the largest possible motion
// since the cached time, s, is 0.68 of the cached distance d to within a relative 3e-10 either
// way, in eight directions. The cached distance is about 1e-5 of the barycentric positions, so
// that the C double copies of those positions leave q = s / d uncertain by some 1e-11 in the
// pre-filter, which cannot tell q from the bound there. With the field centre opposite the
// cached direction, the fast reject in Doubles rejects the NEO exactly when q <= 0.68; the
// pre-filter passes over it only when the fast reject rejects it.
TEST(FastRejectedInDoubles, PassesOverOnlyWhatTheFastRejectRejectsAtTheDisplacementBound) {
    std::vector<osg::ref_ptr<NEO>> neos = population(15, 1);
    NEO& neo = *neos[0];
    Outputs o;
    computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, neo, days(3), kSun, observer(),
                       velk::Vector(0, 0, 1), velk::Double(0.01), velk::cos(velk::Double(0.01)),
                       velk::Double(0.5), true);
    const r_Cache cache = neo.positionCache.get();
    const velk::Vector& P = cache.position.getRef();
    // The time at which the NEO may have moved by 0.68e-5 |P|.
    const double timeUnitPerMicrosecond = velk::Time::fromMicroseconds(velk::Z(1)).get_d().get_d();
    const double dt = 0.68e-5 * P.length().get_d() / cache.maxSpeed.getRef().get_d();
    const velk::Time later =
        days(3)
        + velk::Time::fromMicroseconds(velk::Z(static_cast<long>(dt / timeUnitPerMicrosecond)));
    const velk::Double s = abs(cache.maxSpeed.getRef() * (later - cache.time.getRef()).get_d());
    const velk::Double bound(0.68);
    const velk::Double radius(0.01);
    gsl_rng* r = gsl_rng_alloc(gsl_rng_gfsr4);
    gsl_rng_set(r, 7);
    int rejected = 0, propagated = 0;
    for (int direction = 0; direction < 8; ++direction) {
        const velk::Vector w = randomDirection(r);
        for (int k = -150; k <= 150; ++k) {
            SCOPED_TRACE(testing::Message()
                         << "direction " << direction << ", q = 0.68 (1 + " << 2 * k << "e-12)");
            const velk::Double q = bound * (1 + velk::Double(k) * velk::Double("2e-12"));
            const velk::Vector O = P - (s / q) * w;
            const bool passOver =
                fastRejectedInDoubles(neo, fieldInDoubles(later, O, -w, radius, true));
            velk::Vector u, position;
            const bool placed = placeNEO(u, position, neo, later, kSun, O, -w, radius, true);
            neo.positionCache = cache;
            (placed ? propagated : rejected)++;
            if (passOver) {
                EXPECT_FALSE(placed);
            }
        }
    }
    gsl_rng_free(r);
    // the observers lie on both sides of the bound
    EXPECT_GT(rejected, 1000);
    EXPECT_GT(propagated, 1000);
}

// Without the cache switch, without a cached record or with a record made without its double
// copy, the pre-filter never passes over a NEO, even one far outside the field.
TEST(FastRejectedInDoubles, NeedsTheCacheSwitchAndACachedRecordWithItsCopy) {
    std::vector<osg::ref_ptr<NEO>> neos = population(14, 3);
    Outputs o;
    for (const osg::ref_ptr<NEO>& neo : {neos[0], neos[1]}) {
        computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, *neo, days(3), kSun,
                           observer(), velk::Vector(0, 0, 1), velk::Double(0.01),
                           velk::cos(velk::Double(0.01)), velk::Double(0.5), true);
    }
    r_Cache madeElsewhere = neos[1]->positionCache.get();
    madeElsewhere.inDoubles = r_Cache::InDoubles();
    neos[1]->positionCache = madeElsewhere;
    const velk::Time later = days(3) + velk::Time::fromMicroseconds(velk::Z(1000000));
    const auto awayFrom = [&](const NEO& neo) {
        return -(neo.positionCache.isSet() ? neo.positionCache.getRef().position.getRef()
                                           : velk::Vector(1, 0, 0))
                    .normalized();
    };
    struct Case {
        const char* what;
        const NEO& neo;
        bool useCache;
        bool passOver;
    };
    for (const Case& c : std::vector<Case>{
             {"cached record, cache switch on",  *neos[0], true,  true },
             {"cached record, cache switch off", *neos[0], false, false},
             {"record without its double copy",  *neos[1], true,  false},
             {"no cached record",                *neos[2], true,  false},
    }) {
        SCOPED_TRACE(c.what);
        const FieldInDoubles field =
            fieldInDoubles(later, observer(), awayFrom(c.neo), velk::Double(0.01), c.useCache);
        EXPECT_EQ(fastRejectedInDoubles(c.neo, field), c.passOver);
    }
}

// The magnitude bounds in C doubles hold the magnitude that computeNEOGeometry gives, within
// 1e-5 mag of each other (1e-4 at a phase angle of zero), at random phase angles and at zero; at phase
// angles beyond 172 degrees there are no bounds.
TEST(ApparentMagnitudeBounds, HoldTheMagnitudeOfComputeNEOGeometry) {
    std::vector<osg::ref_ptr<NEO>> neos = population(13, 25);
    gsl_rng* r = gsl_rng_alloc(gsl_rng_gfsr4);
    gsl_rng_set(r, 4);
    const velk::Double everywhere(-2);  // cosine bound below -1: every NEO is in the field
    const velk::Double threshold(0.5);
    for (int k = 0; k < 8; ++k) {
        const velk::Time t = days(40 * gsl_rng_uniform(r));
        for (const osg::ref_ptr<NEO>& neo : neos) {
            velk::Vector u, position;
            ASSERT_TRUE(placeNEO(u, position, *neo, t, kSun, observer(), velk::Vector(1, 0, 0),
                                 velk::Double(1), false));
            // Observers 0.3 AU from the NEO at phase angles of 0 (between the NEO and the Sun)
            // and 175 degrees (beyond the bounds' largest angle), and the usual one.
            const velk::Vector toSun = -position.normalized();
            const velk::Vector n = velk::crossProduct(toSun, velk::Vector(0, 0, 1)).normalized();
            const auto at = [&](double alpha_DEG) {
                const velk::Double alpha = velk::Double(alpha_DEG) * velk::degToRad();
                return position + au(0.3) * (velk::cos(alpha) * toSun + velk::sin(alpha) * n);
            };
            struct Case {
                const char* what;
                velk::Vector observer;
                bool bounded;
                double width;  // the phase term grows as alpha^0.63 from 0: wider there
            };
            for (const Case& c : std::vector<Case>{
                     {"phase angle 0",   at(0),      true,  1e-4},
                     {"phase angle 175", at(175),    false, 0   },
                     {"the observer",    observer(), true,  1e-5},
            }) {
                SCOPED_TRACE(c.what);
                Outputs o;
                computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, *neo, t, kSun,
                                   c.observer, toSun, velk::Double(1), everywhere, threshold,
                                   false);
                const MagnitudeBounds b =
                    apparentMagnitudeBounds(position, kSun, c.observer, neo->getH(t, threshold));
                ASSERT_EQ(b.isValid, c.bounded);
                if (b.isValid) {
                    EXPECT_LE(velk::Double(b.lower), o.V);
                    EXPECT_GE(velk::Double(b.upper), o.V);
                    EXPECT_LT(b.upper - b.lower, c.width);
                }
            }
        }
    }
    gsl_rng_free(r);
}

}  // namespace
