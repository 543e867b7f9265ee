#include "survey/pointingStrategy.h"

#include "survey/neo.h"
#include "survey/scratch.h"
#include "survey/telescope.h"
#include "velk/debug.h"
#include "velk/unit.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using survey_test::countOf;
using survey_test::readFile;
using survey_test::ScratchDirectory;

velk::Time seconds(long s) {
    return velk::Time(0, 0, 0, s, 0);
}
velk::Time microseconds(long us) {
    return velk::Time(0, 0, 0, 0, us);
}

// An opposition telescope: field 2 degrees, zenith limit 60, Moon distance 30, Moon phase 90
// degrees, duty-cycle step 30 s x 4 = 120 s.
osg::ref_ptr<OppositionTelescope> makeOpposition(const std::string& name,
                                                 const char* limitingMagnitude = "20.5",
                                                 int randomSeed = 1) {
    return new OppositionTelescope(seconds(1000), seconds(100000), velk::Double(limitingMagnitude),
                                   velk::Double("2"), velk::Double("60"), velk::Double("30"),
                                   velk::Double("90"), 1, 30, 4, "568", name, randomSeed);
}

// --- admission -----------------------------------------------------------------------------

struct AdmissionCase {
    const char* what;
    bool observedBefore;  // last observing step at 5000 s
    velk::Time t;
    bool admitted;
};

TEST(PointingStrategyTest, AdmissionIncludesTheWindowEndsAndOneFullStepAfterTheLast) {
    ScratchDirectory scratch;
    const std::vector<AdmissionCase> cases = {
        {"t at tStart, never observed",        false, seconds(1000),                     true },
        {"t at tStop, never observed",         false, seconds(100000),                   true },
        {"one microsecond before tStart",      false, seconds(1000) - microseconds(1),   false},
        {"one microsecond after tStop",        false, seconds(100000) + microseconds(1), false},
        {"inside the window, never observed",  false, seconds(5001),                     true },
        {"exactly one step after the last",    true,  seconds(5120),                     true },
        {"one microsecond less than one step", true,  seconds(5120) - microseconds(1),   false},
        {"at the last step itself",            true,  seconds(5000),                     false},
        {"long after the last",                true,  seconds(9000),                     true },
    };
    for (const AdmissionCase& c : cases) {
        SCOPED_TRACE(c.what);
        osg::ref_ptr<OppositionTelescope> telescope = makeOpposition("T");
        if (c.observedBefore) {
            telescope->setLastObservationTime(seconds(5000));
        }
        EXPECT_EQ(pointing::admitted(*telescope, c.t), c.admitted);
    }
}

// --- the sky test --------------------------------------------------------------------------

// Fixtures on the x axis: the candidate c = (1, 0, 0), so Z . c and m . c are the first
// components of the zenith Z and the Moon direction m.
struct SkyCase {
    const char* what;
    int zenithOffset;  // -1: Z . c just below the limit cosine, +1: above
    int moonOffset;    // -1: m . c just below the Moon limit cosine, +1: above
    bool passes;
};

TEST(PointingStrategyTest, SkyTestKeepsCandidatesInsideBothLimits) {
    ScratchDirectory scratch;
    osg::ref_ptr<OppositionTelescope> telescope = makeOpposition("T");
    const TelescopeList list{telescope};
    const velk::Vector c(velk::one(), velk::zero(), velk::zero());
    const velk::Double tiny("1e-12");
    const std::vector<SkyCase> cases = {
        {"inside both limits",                +1, -1, true },
        {"beyond the zenith limit",           -1, -1, false},
        {"closer to the Moon than its limit", +1, +1, false},
    };
    for (const SkyCase& k : cases) {
        SCOPED_TRACE(k.what);
        const velk::Double zx = telescope->cosMaxZenithDistanceAngle + k.zenithOffset * tiny;
        const velk::Double mx = telescope->cosMinMoonDistanceAngle + k.moonOffset * tiny;
        const velk::Vector Z(zx, velk::sqrt(velk::one() - zx * zx), velk::zero());
        const velk::Vector m(mx, velk::zero(), velk::sqrt(velk::one() - mx * mx));
        EXPECT_EQ(pointing::passesSkyTest(*telescope, list, c, Z, m), k.passes);
    }
}

TEST(PointingStrategyTest, SkyTestLimitsAreStrict) {
    // A limit of 0 degrees has the exact cosine 1, and a unit axis vector has the exact dot
    // product 1 with itself: the candidate lies exactly on that limit.
    ScratchDirectory scratch;
    const auto make = [](const char* zenith_DEG, const char* moon_DEG, const char* name) {
        return osg::ref_ptr<OppositionTelescope>(new OppositionTelescope(
            seconds(1000), seconds(100000), velk::Double("20.5"), velk::Double("2"),
            velk::Double(zenith_DEG), velk::Double(moon_DEG), velk::Double("90"), 1, 30, 4, "568",
            name, 1));
    };
    const velk::Vector c(velk::one(), velk::zero(), velk::zero());
    const velk::Vector behind = -c;
    {
        SCOPED_TRACE("exactly at the zenith limit, Moon behind the observer");
        osg::ref_ptr<OppositionTelescope> t = make("0", "30", "Zenith");
        ASSERT_EQ(t->cosMaxZenithDistanceAngle, velk::one());
        EXPECT_FALSE(pointing::passesSkyTest(*t, TelescopeList{t}, c, c, behind));
    }
    {
        SCOPED_TRACE("exactly at the Moon limit, candidate at the zenith");
        osg::ref_ptr<OppositionTelescope> t = make("60", "0", "Moon");
        ASSERT_EQ(t->cosMinMoonDistanceAngle, velk::one());
        EXPECT_FALSE(pointing::passesSkyTest(*t, TelescopeList{t}, c, c, c));
        // The same telescope takes the candidate with the Moon elsewhere.
        EXPECT_TRUE(pointing::passesSkyTest(*t, TelescopeList{t}, c, c, behind));
    }
}

struct OverlapCase {
    const char* what;
    const char* otherMagnitude;  // limiting magnitude of the telescope with the past field
    bool ownField;               // the past field is the choosing telescope's own
    bool blocks;
};

TEST(PointingStrategyTest, OverlapRuleIgnoresOnlyMuchShallowerTelescopes) {
    ScratchDirectory scratch;
    const std::vector<OverlapCase> cases = {
        {"own past field",           "20.5", true,  true },
        {"equal depth",              "20.5", false, true },
        {"deeper",                   "22.0", false, true },
        {"one magnitude shallower",  "19.5", false, true },
        {"two magnitudes shallower", "18.5", false, false},
    };
    const velk::Vector c(velk::one(), velk::zero(), velk::zero());
    const velk::Vector Z = c;
    const velk::Vector m(velk::zero(), velk::zero(), velk::one());
    for (const OverlapCase& k : cases) {
        SCOPED_TRACE(k.what);
        osg::ref_ptr<OppositionTelescope> self = makeOpposition("Self");
        osg::ref_ptr<OppositionTelescope> other = makeOpposition("Other", k.otherMagnitude);
        const TelescopeList list{other, self};
        // A past field half a field radius from the candidate: inside its field.
        const velk::Double offset = self->fieldRadius_RAD / velk::two();
        TP past;
        past.u = velk::Vector(velk::cos(offset), velk::sin(offset), velk::zero());
        past.t = seconds(2000);
        (k.ownField ? self : other)->tpHistory.push_back(past);
        EXPECT_EQ(!pointing::passesSkyTest(*self, list, c, Z, m), k.blocks);
    }
}

TEST(PointingStrategyTest, AFieldJustOutsideTheFieldRadiusDoesNotBlock) {
    ScratchDirectory scratch;
    osg::ref_ptr<OppositionTelescope> self = makeOpposition("Self");
    const TelescopeList list{self};
    const velk::Vector c(velk::one(), velk::zero(), velk::zero());
    const velk::Vector m(velk::zero(), velk::zero(), velk::one());
    TP past;
    const velk::Double offset = self->fieldRadius_RAD * velk::Double("1.001");
    past.u = velk::Vector(velk::cos(offset), velk::sin(offset), velk::zero());
    self->tpHistory.push_back(past);
    EXPECT_TRUE(pointing::passesSkyTest(*self, list, c, c, m));
}

// --- the opposition search -----------------------------------------------------------------

// Geometry with the anti-solar point A = +x at the zenith and the Moon behind the observer.
struct OppositionSky {
    velk::Vector O{velk::zero(), velk::zero(), velk::zero()};
    velk::Vector S{velk::Double("-1.5e11"), velk::zero(), velk::zero()};
    velk::Vector L{velk::Double("-3.8e8"), velk::zero(), velk::zero()};
    velk::Vector A{velk::one(), velk::zero(), velk::zero()};
};

// The k-th uniform deviate (1-based) of a fresh gfsr4 generator with the given seed.
double deviate(int seed, int k) {
    osg::ref_ptr<velk::RNG> reference = new velk::RNG(seed);
    double value = 0;
    for (int i = 0; i < k; ++i) {
        value = gsl_rng_uniform(reference->getRNG());
    }
    return value;
}

TEST(PointingStrategyTest, OppositionFirstTryIsTheAntiSolarPointAfterTwoDraws) {
    ScratchDirectory scratch;
    osg::ref_ptr<OppositionTelescope> telescope = makeOpposition("T", "20.5", 7);
    const TelescopeList list{telescope};
    const OppositionSky sky;
    TP tp;
    ASSERT_TRUE(telescope->sampleTP(tp, seconds(2000), list, SyntheticNEOList(),
                                    velk::Double("0.5"), sky.S, sky.L, sky.O, sky.A, 1));
    // A rotation by the angle zero is the identity up to the rounding of P + (I - P), a few
    // units of the 64-bit mantissa.
    EXPECT_NEAR((tp.u - sky.A).length().get_d(), 0.0, 1e-17);
    EXPECT_EQ(tp.t, seconds(2000));
    ASSERT_EQ(telescope->tpHistory.size(), 1u);
    EXPECT_EQ(telescope->tpHistory.back().t, seconds(2000));
    ASSERT_TRUE(telescope->lastObservationTime.isSet());
    EXPECT_EQ(telescope->lastObservationTime.get(), seconds(2000));
    EXPECT_EQ(countOf(readFile("tp.568.T.log"), "\r\n"), 1);
    // Exactly two draws were taken: the next one is the third of the stream.
    EXPECT_EQ(gsl_rng_uniform(telescope->rng->getRNG()), deviate(7, 3));
}

TEST(PointingStrategyTest, FailedOppositionSearchUses8192DrawsAndRecordsNothing) {
    ScratchDirectory scratch;
    osg::ref_ptr<OppositionTelescope> telescope = makeOpposition("T", "20.5", 11);
    const TelescopeList list{telescope};
    const OppositionSky sky;
    // A zero zenith vector gives Z . c = 0, below the limit cosine 0.5 for every candidate.
    const velk::Vector noZenith(velk::zero(), velk::zero(), velk::zero());
    TP tp;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(telescope->sampleTP(tp, seconds(2000), list, SyntheticNEOList(),
                                     velk::Double("0.5"), sky.S, sky.L, sky.O, noZenith, 1));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "debug: telescope [T] did not find any good TP..."), 1) << err;
    EXPECT_TRUE(telescope->tpHistory.empty());
    EXPECT_FALSE(telescope->lastObservationTime.isSet());
    EXPECT_EQ(readFile("tp.568.T.log"), "");
    EXPECT_EQ(gsl_rng_uniform(telescope->rng->getRNG()), deviate(11, 8193));
}

TEST(PointingStrategyTest, RefusedAdmissionDrawsNothingAndRecordsNothing) {
    ScratchDirectory scratch;
    osg::ref_ptr<OppositionTelescope> telescope = makeOpposition("T", "20.5", 5);
    telescope->setLastObservationTime(seconds(2000));
    const TelescopeList list{telescope};
    const OppositionSky sky;
    TP tp;
    EXPECT_FALSE(telescope->sampleTP(tp, seconds(2119), list, SyntheticNEOList(),
                                     velk::Double("0.5"), sky.S, sky.L, sky.O, sky.A, 1));
    EXPECT_TRUE(telescope->tpHistory.empty());
    EXPECT_EQ(telescope->lastObservationTime.get(), seconds(2000));
    EXPECT_EQ(gsl_rng_uniform(telescope->rng->getRNG()), deviate(5, 1));
}

TEST(PointingStrategyTest, EarlierTelescopesPointingsAtTheSameTimeBlockTheAntiSolarPoint) {
    ScratchDirectory scratch;
    osg::ref_ptr<OppositionTelescope> first = makeOpposition("First", "20.5", 3);
    osg::ref_ptr<OppositionTelescope> second = makeOpposition("Second", "20.5", 4);
    const TelescopeList list{first, second};
    const OppositionSky sky;
    TP a, b;
    ASSERT_TRUE(first->sampleTP(a, seconds(2000), list, SyntheticNEOList(), velk::Double("0.5"),
                                sky.S, sky.L, sky.O, sky.A, 1));
    ASSERT_TRUE(second->sampleTP(b, seconds(2000), list, SyntheticNEOList(), velk::Double("0.5"),
                                 sky.S, sky.L, sky.O, sky.A, 1));
    // The second field may not contain the centre of the first.
    EXPECT_LE((a.u * b.u).get_d(), second->cosFieldRadius.get_d());
    // Both fields stay within the zenith limit.
    EXPECT_GT((b.u * sky.A).get_d(), second->cosMaxZenithDistanceAngle.get_d());
}

}  // namespace

namespace {

// --- the sieve -----------------------------------------------------------------------------

// The sky of the sieve tests: observer at the origin with the zenith along +z, the Sun 1 AU
// away along -x, the Moon below the horizon.
struct SieveSky {
    velk::Double AU = velk::FromUnits(velk::one(), velk::Unit::AU, velk::Z(1));
    velk::Vector O{velk::zero(), velk::zero(), velk::zero()};
    velk::Vector S{-AU, velk::zero(), velk::zero()};
    velk::Vector L{velk::zero(), velk::zero(), velk::Double("-3.8e8")};
    velk::Vector Z{velk::zero(), velk::zero(), velk::one()};
    velk::Time t = seconds(2000);

    // The unit direction at angle theta from the zenith towards +x.
    velk::Vector direction(const char* theta_DEG) const {
        const velk::Double theta = velk::Double(theta_DEG) * velk::degToRad();
        return velk::Vector(velk::sin(theta), velk::zero(), velk::cos(theta));
    }

    // A synthetic NEO 0.2 AU from the observer in the given direction at t (its orbit's epoch).
    // Without sightings its absolute magnitude is -100, so every telescope detects it (p = 1).
    osg::ref_ptr<SyntheticNEO> neoAt(int id, const char* theta_DEG) const {
        osg::ref_ptr<SyntheticNEO> neo = new SyntheticNEO(id, 77);
        const velk::Vector relative = O + velk::Double("0.2") * AU * direction(theta_DEG) - S;
        const velk::Double mu("1.32712440018e20");
        const velk::Double speed = velk::sqrt(velk::Double(mu / relative.length()));
        neo->orbit.compute(relative, velk::Vector(velk::zero(), speed, velk::zero()), mu);
        neo->orbit.mu = mu;
        neo->epoch = t;
        return neo;
    }
};

osg::ref_ptr<SieveTelescope> makeSieve(const std::string& name, int randomSeed = 1) {
    return new SieveTelescope(seconds(1000), seconds(100000), velk::Double("20.5"),
                              velk::Double("2"), velk::Double("60"), velk::Double("30"),
                              velk::Double("90"), 1, 30, 4, "568", name, randomSeed);
}

struct SieveCase {
    const char* what;
    std::vector<const char*> neoAngles_DEG;  // synthetic NEOs, in list order
    const char* chosen_DEG;                  // direction of the chosen field
};

TEST(PointingStrategyTest, SieveTakesTheFieldWithTheLargestSumAndKeepsTheEarlierOfATie) {
    const std::vector<SieveCase> cases = {
        {"tie, first in the list",                           {"10", "-10"},          "10" },
        {"tie, list reversed",                               {"-10", "10"},          "-10"},
        {"two NEOs in one field beat an earlier single one", {"10", "-10", "-10.5"}, "-10"},
        {"a NEO beyond the zenith limit is no candidate",    {"70", "20"},           "20" },
    };
    const SieveSky sky;
    for (const SieveCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory scratch;
        osg::ref_ptr<SieveTelescope> telescope = makeSieve("Sieve");
        const TelescopeList list{telescope};
        SyntheticNEOList neos;
        int id = 0;
        for (const char* angle : c.neoAngles_DEG) {
            neos.push_back(sky.neoAt(id++, angle));
        }
        TP tp;
        ASSERT_TRUE(telescope->sampleTP(tp, sky.t, list, neos, velk::Double("0.5"), sky.S, sky.L,
                                        sky.O, sky.Z, 1));
        // The NEO's position comes from its orbit (a Kepler solution at 64 bits): its
        // direction agrees with the constructed one to far better than 1e-9 rad.
        EXPECT_NEAR((tp.u - sky.direction(c.chosen_DEG)).length().get_d(), 0.0, 1e-9);
        EXPECT_EQ(telescope->tpHistory.size(), 1u);
        EXPECT_EQ(telescope->lastObservationTime.get(), sky.t);
    }
}

TEST(PointingStrategyTest, SieveWithoutUsableSyntheticNEOsFailsAndRecordsNothing) {
    const SieveSky sky;
    const std::vector<std::pair<const char*, std::vector<const char*>>> cases = {
        {"no synthetic NEO",            {}           },
        {"none above the zenith limit", {"70", "-80"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ScratchDirectory scratch;
        osg::ref_ptr<SieveTelescope> telescope = makeSieve("Sieve", 9);
        const TelescopeList list{telescope};
        SyntheticNEOList neos;
        int id = 0;
        for (const char* angle : c.second) {
            neos.push_back(sky.neoAt(id++, angle));
        }
        TP tp;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(telescope->sampleTP(tp, sky.t, list, neos, velk::Double("0.5"), sky.S, sky.L,
                                         sky.O, sky.Z, 1));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(countOf(err, "debug: telescope [Sieve] did not find any good TP..."), 1) << err;
        EXPECT_EQ(countOf(err, "better field"), 0) << err;
        EXPECT_TRUE(telescope->tpHistory.empty());
        EXPECT_FALSE(telescope->lastObservationTime.isSet());
        EXPECT_EQ(readFile("tp.568.Sieve.log"), "");
        EXPECT_EQ(gsl_rng_uniform(telescope->rng->getRNG()), deviate(9, 1));
    }
}

}  // namespace
