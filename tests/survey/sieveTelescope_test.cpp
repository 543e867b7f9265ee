// The sieve strategy: the field of synthetic NEOs with the largest summed detection probability.
#include "survey/sieveTelescope.h"

#include "support/captureStderr.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/telescopeFixtures.h"
#include "velk/unit.h"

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

    SiteSky siteSky() const {
        SiteSky sky;
        sky.sun = S;
        sky.moon = L;
        sky.observer = O;
        sky.zenith = Z;
        return sky;
    }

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
    return survey_test::opened(new SieveTelescope(
        seconds(1000), seconds(100000), velk::Double("20.5"), velk::Double("2"), velk::Double("60"),
        velk::Double("30"), velk::Double("90"), 1, 30, 4, "568", name, randomSeed));
}

struct SieveCase {
    const char* what;
    std::vector<const char*> neoAngles_DEG;  // synthetic NEOs, in list order
    const char* chosen_DEG;                  // direction of the chosen field
};

TEST(SieveTelescopeTest, TakesTheFieldWithTheLargestSumAndKeepsTheEarlierOfATie) {
    const std::vector<SieveCase> cases = {
        {"tie, first in the list",                           {"10", "-10"},          "10" },
        {"tie, list reversed",                               {"-10", "10"},          "-10"},
        {"two NEOs in one field beat an earlier single one", {"10", "-10", "-10.5"}, "-10"},
        {"a NEO beyond the zenith limit is no candidate",    {"70", "20"},           "20" },
    };
    const SieveSky sky;
    for (const SieveCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        osg::ref_ptr<SieveTelescope> telescope = makeSieve("Sieve");
        const TelescopeList list{telescope};
        NEOList neos;
        int id = 0;
        for (const char* angle : c.neoAngles_DEG) {
            neos.push_back(sky.neoAt(id++, angle));
        }
        TP tp;
        ASSERT_EQ(
            telescope->sampleTP(tp, sky.t, list, neos, velk::Double("0.5"), sky.siteSky(), true),
            Sampling::Found);
        // The NEO's position comes from its orbit (a Kepler solution at 64 bits): its
        // direction agrees with the constructed one to far better than 1e-9 rad.
        EXPECT_NEAR((tp.u - sky.direction(c.chosen_DEG)).length().get_d(), 0.0, 1e-9);
        EXPECT_EQ(telescope->tpHistory.size(), 1u);
        EXPECT_EQ(telescope->lastObservationTime.get(), sky.t);
    }
}

TEST(SieveTelescopeTest, WithoutUsableSyntheticNEOsFailsAndRecordsNothing) {
    const SieveSky sky;
    const std::vector<std::pair<const char*, std::vector<const char*>>> cases = {
        {"no synthetic NEO",            {}           },
        {"none above the zenith limit", {"70", "-80"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ScratchWorkingDirectory scratch;
        osg::ref_ptr<SieveTelescope> telescope = makeSieve("Sieve", 9);
        const TelescopeList list{telescope};
        NEOList neos;
        int id = 0;
        for (const char* angle : c.second) {
            neos.push_back(sky.neoAt(id++, angle));
        }
        TP tp;
        Sampling sampling = Sampling::Found;
        const std::string err = captureStderr([&] {
            sampling = telescope->sampleTP(tp, sky.t, list, neos, velk::Double("0.5"),
                                           sky.siteSky(), true);
        });
        EXPECT_EQ(sampling, Sampling::NoneFound);
        EXPECT_EQ(countOf(err, "debug: telescope [Sieve] did not find any good TP..."), 1) << err;
        // the strategy's own line: its source file names it
        EXPECT_EQ(countOf(err, "sieveTelescope.cpp:"), 1) << err;
        EXPECT_EQ(countOf(err, "better field"), 0) << err;
        EXPECT_TRUE(telescope->tpHistory.empty());
        EXPECT_FALSE(telescope->lastObservationTime.isSet());
        EXPECT_EQ(readFile("tp.568.Sieve.log"), "");
        EXPECT_EQ(gsl_rng_uniform(telescope->rng->getRNG()), deviate(9, 1));
    }
}

}  // namespace
