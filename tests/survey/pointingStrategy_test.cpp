// What both pointing strategies share: the sky test of a candidate direction with its overlap
// rule.
#include "survey/pointingStrategy.h"

#include "support/captureStderr.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/telescopeFixtures.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using survey_test::deviate;
using survey_test::makeOpposition;
using survey_test::microseconds;
using survey_test::seconds;
using test_support::captureStderr;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;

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
    ScratchWorkingDirectory scratch;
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
    ScratchWorkingDirectory scratch;
    const auto make = [](const char* zenith_DEG, const char* moon_DEG, const char* name) {
        return survey_test::opened(new OppositionTelescope(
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
    ScratchWorkingDirectory scratch;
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
    ScratchWorkingDirectory scratch;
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

// The direction at angle beta from the unit vector a, towards the unit vector b (b not along a).
velk::Vector turned(const velk::Vector& a, const velk::Vector& b, const velk::Double& beta) {
    const velk::Vector n = (b - (a * b) * a).normalized();
    return (velk::cos(beta) * a + velk::sin(beta) * n).normalized();
}

// The sky test made once for many candidates passes exactly what passesSkyTest passes, for
// candidates at and within a hair of each of its limits (the zenith, the Moon and past fields
// of a blocking and of a much shallower telescope); its test of a candidate in C doubles never
// contradicts it.
TEST(PointingStrategyTest, SkyTestForManyCandidatesAgreesWithTheSkyTest) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<OppositionTelescope> self = makeOpposition("Self");
    osg::ref_ptr<OppositionTelescope> deeper = makeOpposition("Deeper", "22.0");
    osg::ref_ptr<OppositionTelescope> shallow = makeOpposition("Shallow", "18.5");
    const TelescopeList list{deeper, self, shallow};
    const velk::Vector Z = velk::Vector(1, 2, 3).normalized();
    const velk::Vector m = velk::Vector(-1, 2, 1).normalized();
    const velk::Vector sideways = velk::Vector(3, -1, 2).normalized();
    // Past fields around the zenith, of the deeper and of the shallow telescope.
    for (int k = 0; k < 6; ++k) {
        TP past;
        past.u = turned(Z, k % 2 ? sideways : m, velk::Double(0.02 * (k + 1)));
        (k < 4 ? deeper : shallow)->tpHistory.push_back(past);
    }
    // Each limit as a cone about an axis: a candidate at the cone's angle plus an offset.
    struct Cone {
        const char* what;
        velk::Vector axis;
        velk::Double angle;
    };
    std::vector<Cone> cones = {
        {"zenith limit", Z, velk::acos(self->cosMaxZenithDistanceAngle)},
        {"Moon limit",   m, velk::acos(self->cosMinMoonDistanceAngle)  },
    };
    for (const TP& past : deeper->tpHistory) {
        cones.push_back({"past field of the deeper telescope", past.u, self->fieldRadius_RAD});
    }
    for (const TP& past : shallow->tpHistory) {
        cones.push_back({"past field of the shallow telescope", past.u, self->fieldRadius_RAD});
    }
    const pointing::SkyTest skyTest(*self, list, Z, m);
    int passed = 0, failed = 0;
    for (const Cone& cone : cones) {
        for (const char* offset : {"-1e-3", "-1e-10", "-1e-16", "0", "1e-16", "1e-10", "1e-3"}) {
            for (const velk::Vector& towards : {Z, m, sideways}) {
                if (cone.axis == towards) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << cone.what << ", offset " << offset);
                const velk::Vector c =
                    turned(cone.axis, towards, cone.angle + velk::Double(offset));
                const bool exact = pointing::passesSkyTest(*self, list, c, Z, m);
                EXPECT_EQ(skyTest.passes(c), exact);
                const Decision d = skyTest.decide(c.toVec3d(), 1e-15);
                if (d != Decision::Unsure) {
                    EXPECT_EQ(d == Decision::True, exact);
                }
                (exact ? passed : failed) += 1;
            }
        }
    }
    EXPECT_GT(passed, 10);  // the cases hold passing and failing candidates
    EXPECT_GT(failed, 10);
}

// Geometry with the anti-solar point A = +x at the zenith and the Moon behind the observer.
SiteSky oppositionSky() {
    SiteSky sky;
    sky.observer = velk::Vector(velk::zero(), velk::zero(), velk::zero());
    sky.sun = velk::Vector(velk::Double("-1.5e11"), velk::zero(), velk::zero());
    sky.moon = velk::Vector(velk::Double("-3.8e8"), velk::zero(), velk::zero());
    sky.zenith = velk::Vector(velk::one(), velk::zero(), velk::zero());
    return sky;
}

TEST(PointingStrategyTest, RefusedAdmissionDrawsNothingAndRecordsNothing) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<OppositionTelescope> telescope = makeOpposition("T", "20.5", 5);
    telescope->setLastObservationTime(seconds(2000));
    const TelescopeList list{telescope};
    TP tp;
    EXPECT_EQ(telescope->sampleTP(tp, seconds(2119), list, NEOList(), velk::Double("0.5"),
                                  oppositionSky(), true),
              Sampling::NotAdmitted);
    EXPECT_TRUE(telescope->tpHistory.empty());
    EXPECT_EQ(telescope->lastObservationTime.get(), seconds(2000));
    EXPECT_EQ(readFile("tp.568.T.log"), "");
    EXPECT_EQ(gsl_rng_uniform(telescope->rng->getRNG()), deviate(5, 1));
}

TEST(PointingStrategyTest, DepthMarginIsTheDecimal105AtTheDefaultPrecision) {
    EXPECT_EQ(pointing::depthMargin_MAG(), velk::Double("1.05"));
    EXPECT_NE(pointing::depthMargin_MAG(), velk::Double(1.05));  // not the C double 1.05
}

}  // namespace
