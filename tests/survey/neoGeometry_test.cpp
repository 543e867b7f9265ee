#include "survey/neoGeometry.h"

#include "survey/neoFactory.h"
#include "survey/scratch.h"
#include "velk/unit.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using survey_test::ScratchDirectory;

velk::Double au(double x) {
    return velk::FromUnits(velk::Double(x), velk::Unit::AU, 1);
}
velk::Time days(double d) {
    return velk::Time::fromMicroseconds(velk::Z(static_cast<long>(d * 86400e6)));
}

std::vector<osg::ref_ptr<NEO>> population(int seed, int count) {
    ScratchDirectory dir;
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

TEST(ComputeNEOGeometry, InFieldMagnitudeMatchesAnIndependentEvaluation) {
    ScratchDirectory dir;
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
    const velk::Vector obs = observer();
    const velk::Vector centre = (p - obs).normalized();
    Outputs o;
    computeNEOGeometry(o.u, o.V, o.neo2obs, o.neo2sun, o.phaseAngle, *neo, t, kSun, obs, centre,
                       velk::Double(0.1), velk::cos(velk::Double(0.1)), velk::Double(0.5), false);
    const double AU = units->AU_SI.get_d();
    const double px = p.x.get_d() / AU, py = p.y.get_d() / AU, pz = p.z.get_d() / AU;
    const double ox = 1 - px, oy = -py, oz = -pz;  // NEO -> observer
    const double r = std::sqrt(px * px + py * py + pz * pz);
    const double delta = std::sqrt(ox * ox + oy * oy + oz * oz);
    const double alpha = std::acos((ox * -px + oy * -py + oz * -pz) / (r * delta));
    const double x = std::tan(alpha / 2);
    const double phase = -2.5
                         * std::log10(0.85 * std::exp(-3.33 * std::pow(x, 0.63))
                                      + 0.15 * std::exp(-1.87 * std::pow(x, 1.22)));
    // A period is a whole number of microseconds only to 0.5 us: positions agree to ~1e-10.
    EXPECT_NEAR(o.V.get_d(), 20 + phase + 5 * std::log10(r * delta), 1e-8);
    EXPECT_NEAR(o.phaseAngle.get_d(), alpha, 1e-9);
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

TEST(PhaseFunctionHG, ZeroAtZeroPhaseWithoutReport) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(phaseFunctionHG(velk::Double(0), velk::Double(0.15)), velk::Double(0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PhaseFunctionHG, ReferenceAngles) {
    for (double deg : {1.0, 10.0, 30.0, 60.0, 90.0, 120.0, 150.0}) {
        for (double G : {0.0, 0.15, 0.5}) {
            SCOPED_TRACE(testing::Message() << deg << " deg, G = " << G);
            const double x = std::tan(deg * M_PI / 360);
            const double expected = -2.5
                                    * std::log10((1 - G) * std::exp(-3.33 * std::pow(x, 0.63))
                                                 + G * std::exp(-1.87 * std::pow(x, 1.22)));
            const velk::Double alpha = velk::Double(deg) * velk::degToRad();
            // C doubles: ~1e-15 relative on terms of a few magnitudes.
            EXPECT_NEAR(phaseFunctionHG(alpha, velk::Double(G)).get_d(), expected, 1e-12);
        }
    }
    // At 90 degrees x = 1: -2.5 log10(0.85 e^-3.33 + 0.15 e^-1.87).
    EXPECT_NEAR(phaseFunctionHG(velk::halfpi(), velk::Double(0.15)).get_d(),
                -2.5 * std::log10(0.85 * std::exp(-3.33) + 0.15 * std::exp(-1.87)), 1e-12);
}

TEST(DetectionProbability, LinearRampClampedToZeroOne) {
    struct Case {
        double V, m, p;
    };
    for (const Case& c : std::vector<Case>{
             {20,  20, 0.5 },
             {100, 20, 0   },
             {100, 98, 0   },
             {18,  20, 1   },
             {22,  20, 0   },
             {19,  20, 0.95},
             {21,  20, 0.05}
    }) {
        SCOPED_TRACE(testing::Message() << "V " << c.V << " m " << c.m);
        const velk::Double p = detectionProbability(velk::Double(c.V), velk::Double(c.m));
        EXPECT_NEAR(p.get_d(), c.p, 1e-15);
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 1);
    }
    EXPECT_EQ(detectionProbability(velk::Double(20), velk::Double(20)), velk::Double(0.5));
}

}  // namespace
