// The sieve strategy: the field of synthetic NEOs with the largest summed detection probability.
#include "survey/sieveTelescope.h"

#include "support/captureStderr.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/neoFixtures.h"
#include "survey/neoGeometry.h"
#include "survey/pointingStrategy.h"
#include "survey/telescopeFixtures.h"
#include "velk/unit.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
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

// A synthetic NEO 0.2 AU from the observer along the unit direction d at t, with one sighting
// an hour before t from obs_AU: the nearer that sighting, the fainter the NEO (the larger H),
// so that its detection probability now spreads over [0, 1] as obs_AU goes from 0.02 to 0.6.
osg::ref_ptr<SyntheticNEO> neoAlong(const SieveSky& sky, int id, const velk::Vector& d,
                                    double obs_AU) {
    osg::ref_ptr<SyntheticNEO> neo = new SyntheticNEO(id, 78);
    const velk::Vector relative = sky.O + velk::Double("0.2") * sky.AU * d - sky.S;
    const velk::Double mu("1.32712440018e20");
    const velk::Double speed = velk::sqrt(velk::Double(mu / relative.length()));
    neo->orbit.compute(relative, velk::Vector(velk::zero(), speed, velk::zero()), mu);
    neo->orbit.mu = mu;
    neo->epoch = sky.t;
    neo->logEntries[NEOLogKey(sky.t - seconds(3600), "Earlier")] =
        survey_test::syntheticEntry(velk::Double(obs_AU), velk::Double("1.1"), velk::Double("60"),
                                    velk::Double("20.5"), "Earlier");
    return neo;
}

// The sieve search wholly in Doubles, as an oracle: computeNEOGeometry and
// detectionProbability for every NEO, pointing::passesSkyTest and the sums in Doubles for
// every candidate. Returned: the chosen direction, or the zero vector.
velk::Vector sieveInDoubles(const SieveTelescope& t, const TelescopeList& list, const NEOList& neos,
                            const SieveSky& sky, const velk::Time& at) {
    const velk::Vector zen = sky.Z.normalized();
    std::vector<std::pair<velk::Vector, velk::Double>> candidates;
    for (const osg::ref_ptr<NEO>& neo : neos) {
        velk::Vector u, neo2obs, neo2sun;
        velk::Double V, phaseAngle;
        computeNEOGeometry(u, V, neo2obs, neo2sun, phaseAngle, *neo, at, sky.S, sky.O, zen,
                           t.maxZenithDistanceAngle_RAD, t.cosMaxZenithDistanceAngle,
                           velk::Double("0.5"), true);
        const velk::Double p = detectionProbability(V, t.limitingMagnitude);
        if (p > 0) {
            candidates.push_back({u, p});
        }
    }
    const velk::Vector moon = (sky.L - sky.O).normalized();
    velk::Vector chosen;
    velk::Double best = velk::zero();
    for (const auto& candidate : candidates) {
        const velk::Vector& c = candidate.first;
        if (!pointing::passesSkyTest(t, list, c, sky.Z, moon)) {
            continue;
        }
        velk::Double score = velk::zero();
        for (const auto& e : candidates) {
            if (e.first * c > t.cosFieldRadius) {
                score += e.second;
            }
        }
        if (score > best) {
            best = score;
            chosen = c;
        }
    }
    return chosen;
}

// Forty NEOs crowded within a few degrees, with detection probabilities spread over [0, 1]
// and fields that share their NEOs (ties among them), a past field blocking some of them:
// at each of eight steps, every one blocking more fields, the sieve takes exactly the field of
// the search in Doubles, or none when the search in Doubles finds none.
TEST(SieveTelescopeTest, CrowdedSkyTakesTheFieldOfTheSearchInDoubles) {
    const SieveSky sky;
    gsl_rng* r = gsl_rng_alloc(gsl_rng_gfsr4);
    for (unsigned long seed : {1ul, 2ul, 3ul}) {
        SCOPED_TRACE(seed);
        ScratchWorkingDirectory scratch;
        gsl_rng_set(r, seed);
        NEOList neos, sameNEOs;
        for (int id = 0; id < 40; ++id) {
            const double theta = (20 + 3 * gsl_rng_uniform(r)) * M_PI / 180;
            const double phi = 8 * gsl_rng_uniform(r) * M_PI / 180;
            const velk::Vector d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                 std::cos(theta));
            const double obs_AU = 0.02 + 0.58 * gsl_rng_uniform(r);
            neos.push_back(neoAlong(sky, id, d, obs_AU));
            sameNEOs.push_back(neoAlong(sky, id, d, obs_AU));
        }
        osg::ref_ptr<SieveTelescope> telescope = makeSieve("Sieve");
        TP past;
        past.u = sky.direction("23");
        past.t = sky.t - seconds(100);
        telescope->tpHistory.push_back(past);
        const TelescopeList list{telescope};
        int found = 0;
        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE(step);
            const velk::Time at = sky.t + seconds(120 * step);
            const velk::Vector expected = sieveInDoubles(*telescope, list, sameNEOs, sky, at);
            const bool none = expected == velk::Vector();
            TP tp;
            ASSERT_EQ(
                telescope->sampleTP(tp, at, list, neos, velk::Double("0.5"), sky.siteSky(), true),
                none ? Sampling::NoneFound : Sampling::Found);
            if (!none) {
                EXPECT_EQ(tp.u, expected);
            }
            found += none ? 0 : 1;
        }
        EXPECT_GT(found, 2);
    }
    gsl_rng_free(r);
}

}  // namespace
