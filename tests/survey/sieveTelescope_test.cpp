// The sieve strategy: the field of synthetic NEOs with the largest summed detection probability.
#include "survey/sieveTelescope.h"

#include "support/captureStderr.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/neoFixtures.h"
#include "survey/neoGeometry.h"
#include "survey/neoMagnitude.h"
#include "survey/pointingStrategy.h"
#include "survey/telescopeFixtures.h"
#include "velk/unit.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
        return brightNEOAlong(id, direction(theta_DEG));
    }

    // The same along the unit direction d.
    osg::ref_ptr<SyntheticNEO> brightNEOAlong(int id, const velk::Vector& d) const {
        osg::ref_ptr<SyntheticNEO> neo = new SyntheticNEO(id, 77);
        const velk::Vector relative = O + velk::Double("0.2") * AU * d - S;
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

// A synthetic NEO distance_AU (0.2 AU unless given) from the observer along the unit direction
// d at t, with one sighting an hour before t from obs_AU: the nearer that sighting, the fainter
// the NEO (the larger H), so that at 0.2 AU its detection probability now spreads over [0, 1]
// as obs_AU goes from 0.02 to 0.6.
osg::ref_ptr<SyntheticNEO> neoAlong(const SieveSky& sky, int id, const velk::Vector& d,
                                    double obs_AU,
                                    const velk::Double& distance_AU = velk::Double("0.2")) {
    osg::ref_ptr<SyntheticNEO> neo = new SyntheticNEO(id, 78);
    const velk::Vector relative = sky.O + distance_AU * sky.AU * d - sky.S;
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

// --- the scoring rule and the shortcuts of the search, at their edges ----------------------

// Two fields, {0, 1, 2} and {3, 4, 5}, whose exact scores 1 + 0.6 u and 1 + 0.8 u (u = 2^-52,
// the unit in the last place of 1 in a C double) are in the reverse order of their sums in C
// doubles, 1 + u and 1. Every value is a C double that the Doubles hold exactly.
constexpr double kUlp = 0x1p-52;
const std::vector<double> kReversedByRounding = {0.5, 0.5, 0.6 * kUlp, 1, 0.4 * kUlp, 0.4 * kUlp};

struct ScoreCase {
    const char* name;
    std::vector<double> p;   // the candidates' exact probabilities
    double halfWidth;        // each candidate's bounds: p -+ halfWidth
    std::vector<int> field;  // the members of the candidate field
    std::vector<int> best;   // the members of the best field so far
    bool more;               // the field's exact score is the larger
};

// sieve::scoresMore against the comparison of the exact scores, the sums in Doubles: with bounds
// apart, with the same members, with equal sums of other members, and with exact bounds whose
// sums in C doubles are in the reverse order of the exact sums (the search has exact bounds for
// p = 1; with bounds that tight, only the widening for the rounding of the sums keeps the C
// doubles from deciding).
TEST(SieveScoringTest, DecidesAsTheExactSumsDo) {
    const std::vector<ScoreCase> cases = {
        {"no best field yet",                {0.3},                  1e-9, {0},       {},        true },
        {"bounds apart, above",              {0.9, 0.2, 0.3},        1e-6, {0},       {1, 2},    true },
        {"bounds apart, below",              {0.9, 0.2, 0.3},        1e-6, {1, 2},    {0},       false},
        {"the same members",                 {0.3, 0.4},             1e-6, {0, 1},    {0, 1},    false},
        {"equal sums of other members",      {0.25, 0.75, 0.5, 0.5}, 0,    {0, 1},    {2, 3},    false},
        {"bounds overlap, exact sums apart", {0.3, 0.3 + 1e-7},      1e-6, {1},       {0},       true },
        {"within the rounding, sums above",  kReversedByRounding,    0,    {0, 1, 2}, {3, 4, 5}, false},
        {"within the rounding, sums below",  kReversedByRounding,    0,    {3, 4, 5}, {0, 1, 2}, true },
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sieve::ExactScore exactScore = [&](const std::vector<int>& members) {
            velk::Double sum = velk::zero();
            for (int j : members) {
                sum += velk::Double(c.p[j]);
            }
            return sum;
        };
        // the sums of the search, in C doubles in member order
        const auto score = [&](const std::vector<int>& members) {
            sieve::FieldScore f;
            f.members = members;
            for (int j : members) {
                f.lowerSum += c.p[j] - c.halfWidth;
                f.upperSum += c.p[j] + c.halfWidth;
            }
            return f;
        };
        const sieve::FieldScore field = score(c.field), best = score(c.best);
        ASSERT_EQ(exactScore(c.field) > exactScore(c.best), c.more) << "the case is as named";
        EXPECT_EQ(sieve::scoresMore(field, best, exactScore), c.more);
    }
}

// Each candidate a field of its own: B at the field radius plus an offset from A decides
// whether A's field, {A, A2} and B inside it or not, scores 3 and beats the earlier field
// {C1, C2} (score 2), or ties with it. Every p is 1 (no sightings), so membership alone
// decides. With A at several angles from the zenith and offsets of -4e-15 to 4e-15 rad in
// steps of 1e-16, where the C double scalar products cannot tell inside from outside, and of
// -+1e-13 rad, the sieve takes the field of the search in Doubles.
TEST(SieveTelescopeTest, CandidateAtTheFieldRadiusIsInsideAsInDoubles) {
    const SieveSky sky;
    ScratchWorkingDirectory scratch;
    const velk::Vector C1 = sky.direction("-20");
    const velk::Vector y(velk::zero(), velk::one(), velk::zero());
    const velk::Double tenth = velk::Double("0.1") * velk::degToRad();
    const velk::Vector C2 = velk::cos(tenth) * C1 + velk::sin(tenth) * y;
    std::vector<int> offsets_1e16 = {-1000, 1000};
    for (int k = -40; k <= 40; ++k) {
        offsets_1e16.push_back(k);
    }
    int inside = 0, outside = 0, n = 0;
    for (const char* theta_DEG : {"15", "20", "25", "30", "35", "40"}) {
        const velk::Vector A = sky.direction(theta_DEG);
        const velk::Vector A2 = velk::cos(tenth) * A - velk::sin(tenth) * y;
        const auto fieldOf = [&](const velk::Vector& u) {
            return (u - A).length() < velk::Double("1e-9")    ? "A"
                   : (u - C1).length() < velk::Double("1e-9") ? "C1"
                                                              : "another";
        };
        for (int k : offsets_1e16) {
            SCOPED_TRACE(testing::Message()
                         << "A at " << theta_DEG << " deg, offset " << k << "e-16 rad");
            osg::ref_ptr<SieveTelescope> telescope = makeSieve("Sieve" + std::to_string(n++));
            const TelescopeList list{telescope};
            const velk::Double angle =
                telescope->fieldRadius_RAD + velk::Double(k) * velk::Double("1e-16");
            const velk::Vector B = velk::cos(angle) * A + velk::sin(angle) * y;
            NEOList neos, sameNEOs;
            int id = 0;
            for (const velk::Vector* d : {&C1, &C2, &A, &A2, &B}) {
                neos.push_back(sky.brightNEOAlong(id, *d));
                sameNEOs.push_back(sky.brightNEOAlong(id++, *d));
            }
            const velk::Vector expected = sieveInDoubles(*telescope, list, sameNEOs, sky, sky.t);
            TP tp;
            ASSERT_EQ(telescope->sampleTP(tp, sky.t, list, neos, velk::Double("0.5"), sky.siteSky(),
                                          true),
                      Sampling::Found);
            EXPECT_STREQ(fieldOf(tp.u), fieldOf(expected));
            EXPECT_TRUE(tp.u == expected);
            (std::string(fieldOf(tp.u)) == "A" ? inside : outside)++;
        }
    }
    // the offsets reach both sides of the radius
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 100);
}

struct FaintCase {
    const char* name;
    const char* p;     // the detection probability the NEO is placed for
    bool isCandidate;  // p > 0: the NEO is a candidate, and its own field is taken
};

// A single NEO so faint that its detection probability is about 1e-8 (or 0, a hair fainter):
// its magnitude bounds in C doubles put the probability's lower bound below 0 and its upper
// bound above, so only the Doubles can tell whether it is a candidate. The sieve takes its
// field exactly when the search in Doubles does.
TEST(SieveTelescopeTest, CandidateOfProbabilityNearZeroIsKeptAsInDoubles) {
    const SieveSky sky;
    const velk::Double threshold("0.5");
    const velk::Vector d = sky.direction("20");
    for (const FaintCase& c : std::vector<FaintCase>{
             {"p = 1e-8",  "1e-8",  true },
             {"p = 3e-9",  "3e-9",  true },
             {"p = -1e-8", "-1e-8", false},
    }) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        osg::ref_ptr<SieveTelescope> telescope = makeSieve("Sieve");
        const TelescopeList list{telescope};
        // The distance at which V = m + (0.5 - p) / 0.45, by bisection in Doubles: V grows with
        // the distance along d.
        const velk::Double H = neoAlong(sky, 0, d, 0.3)->getH(sky.t, threshold);
        const velk::Double targetV =
            telescope->limitingMagnitude
            + (velk::Double("0.5") - velk::Double(c.p)) / velk::Double("0.45");
        const auto magnitudeAt = [&](const velk::Double& distance_AU) {
            velk::Vector neo2obs, neo2sun;
            velk::Double phaseAngle;
            return apparentMagnitude(neo2obs, neo2sun, phaseAngle, H,
                                     sky.O + distance_AU * sky.AU * d, sky.S, sky.O);
        };
        velk::Double near("0.01"), far("2");
        ASSERT_LT(magnitudeAt(near), targetV);
        ASSERT_GT(magnitudeAt(far), targetV);
        for (int i = 0; i < 80; ++i) {
            const velk::Double middle = (near + far) / 2;
            (magnitudeAt(middle) < targetV ? near : far) = middle;
        }
        NEOList neos{neoAlong(sky, 0, d, 0.3, near)}, sameNEOs{neoAlong(sky, 0, d, 0.3, near)};

        // The case is as named: the NEO's probability, and its bounds on either side of 0.
        velk::Vector u, neo2obs, neo2sun;
        velk::Double V, phaseAngle;
        const osg::ref_ptr<SyntheticNEO> copy = neoAlong(sky, 0, d, 0.3, near);
        computeNEOGeometry(u, V, neo2obs, neo2sun, phaseAngle, *copy, sky.t, sky.S, sky.O, sky.Z,
                           telescope->maxZenithDistanceAngle_RAD,
                           telescope->cosMaxZenithDistanceAngle, threshold, true);
        const velk::Double unclamped =
            velk::Double("0.5") + velk::Double("0.45") * (telescope->limitingMagnitude - V);
        const double p = unclamped.get_d();
        EXPECT_NEAR(p, std::atof(c.p), 1e-12);
        const MagnitudeBounds bounds = apparentMagnitudeBounds(
            copy->positionCache.getRef().position.getRef(), sky.S, sky.O, H);
        ASSERT_TRUE(bounds.isValid);
        const double m = telescope->limitingMagnitude.get_d();
        EXPECT_LT(0.5 + 0.45 * (m - bounds.upper), 0.0);
        EXPECT_GT(0.5 + 0.45 * (m - bounds.lower), 0.0);

        const velk::Vector expected = sieveInDoubles(*telescope, list, sameNEOs, sky, sky.t);
        EXPECT_EQ(expected != velk::Vector(), c.isCandidate);
        TP tp;
        ASSERT_EQ(telescope->sampleTP(tp, sky.t, list, neos, threshold, sky.siteSky(), true),
                  c.isCandidate ? Sampling::Found : Sampling::NoneFound);
        if (c.isCandidate) {
            EXPECT_EQ(tp.u, expected);
        }
    }
}

}  // namespace
