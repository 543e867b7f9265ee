// The opposition strategy: candidates around the anti-solar point, two draws per try.
#include "survey/oppositionTelescope.h"

#include "solarSystem/calendar.h"
#include "support/captureStderr.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/pointingStrategy.h"
#include "survey/telescopeFixtures.h"
#include "velk/matrix.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// Geometry with the anti-solar point A = +x at the zenith and the Moon behind the observer.
struct OppositionSky : SiteSky {
    OppositionSky() {
        observer = velk::Vector(velk::zero(), velk::zero(), velk::zero());
        sun = velk::Vector(velk::Double("-1.5e11"), velk::zero(), velk::zero());
        moon = velk::Vector(velk::Double("-3.8e8"), velk::zero(), velk::zero());
        zenith = A;
    }
    velk::Vector A{velk::one(), velk::zero(), velk::zero()};
};

TEST(OppositionTelescopeTest, FirstTryIsTheAntiSolarPointAfterTwoDraws) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<OppositionTelescope> telescope = makeOpposition("T", "20.5", 7);
    const TelescopeList list{telescope};
    const OppositionSky sky;
    TP tp;
    ASSERT_EQ(
        telescope->sampleTP(tp, seconds(2000), list, NEOList(), velk::Double("0.5"), sky, true),
        Sampling::Found);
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

TEST(OppositionTelescopeTest, FailedOppositionSearchUses8192DrawsAndRecordsNothing) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<OppositionTelescope> telescope = makeOpposition("T", "20.5", 11);
    const TelescopeList list{telescope};
    const OppositionSky sky;
    // A zero zenith vector gives Z . c = 0, below the limit cosine 0.5 for every candidate.
    OppositionSky noZenith;
    noZenith.zenith = velk::Vector(velk::zero(), velk::zero(), velk::zero());
    TP tp;
    Sampling sampling = Sampling::Found;
    const std::string err = captureStderr([&] {
        sampling = telescope->sampleTP(tp, seconds(2000), list, NEOList(), velk::Double("0.5"),
                                       noZenith, true);
    });
    EXPECT_EQ(sampling, Sampling::NoneFound);
    EXPECT_EQ(countOf(err, "debug: telescope [T] did not find any good TP..."), 1) << err;
    // the strategy's own line: its source file names it
    EXPECT_EQ(countOf(err, "oppositionTelescope.cpp:"), 1) << err;
    EXPECT_TRUE(telescope->tpHistory.empty());
    EXPECT_FALSE(telescope->lastObservationTime.isSet());
    EXPECT_EQ(readFile("tp.568.T.log"), "");
    EXPECT_EQ(gsl_rng_uniform(telescope->rng->getRNG()), deviate(11, 8193));
}

TEST(OppositionTelescopeTest, EarlierTelescopesPointingsAtTheSameTimeBlockTheAntiSolarPoint) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<OppositionTelescope> first = makeOpposition("First", "20.5", 3);
    osg::ref_ptr<OppositionTelescope> second = makeOpposition("Second", "20.5", 4);
    const TelescopeList list{first, second};
    const OppositionSky sky;
    TP a, b;
    ASSERT_EQ(first->sampleTP(a, seconds(2000), list, NEOList(), velk::Double("0.5"), sky, true),
              Sampling::Found);
    ASSERT_EQ(second->sampleTP(b, seconds(2000), list, NEOList(), velk::Double("0.5"), sky, true),
              Sampling::Found);
    // The second field may not contain the centre of the first.
    EXPECT_LE((a.u * b.u).get_d(), second->cosFieldRadius.get_d());
    // Both fields stay within the zenith limit.
    EXPECT_GT((b.u * sky.A).get_d(), second->cosMaxZenithDistanceAngle.get_d());
}

// The opposition search wholly in Doubles, as an oracle: the candidate of try k from its two
// draws of a fresh generator of the telescope's seed, tested by pointing::passesSkyTest.
// Returned:  the chosen direction (the zero vector when none) and the number of tries made.
std::pair<velk::Vector, int> searchInDoubles(const OppositionTelescope& t,
                                             const TelescopeList& list, const SiteSky& sky,
                                             int seed) {
    osg::ref_ptr<velk::RNG> rng = new velk::RNG(seed);
    const velk::Vector A = -((sky.sun - sky.observer).normalized());
    const velk::Vector P = (t.equatorialToEcliptic * velk::Vector(0, 0, 1)).normalized();
    const velk::Vector B = velk::crossProduct(P, A).normalized();
    const velk::Vector moonDirection = (sky.moon - sky.observer).normalized();
    for (int k = 0; k < OppositionTelescope::kTries; ++k) {
        const velk::Double r(std::sqrt(static_cast<double>(k)));
        const velk::Double u1(2.0 * gsl_rng_uniform(rng->getRNG()) - 1.0);
        velk::Vector c = velk::Matrix::axisAngle(B, t.FOV_RAD * r * u1) * A;
        const velk::Double u2(2.0 * gsl_rng_uniform(rng->getRNG()) - 1.0);
        c = velk::Matrix::axisAngle(P, velk::two() * t.FOV_RAD * r * u2) * c;
        c.normalize();
        if (pointing::passesSkyTest(t, list, c, sky.zenith, moonDirection)) {
            return {c, k + 1};
        }
    }
    return {velk::Vector(), OppositionTelescope::kTries};
}

// Thirty telescopes of the same depth take their fields around the anti-solar point in turn,
// each blocking the next ones, which then need ever more tries: every search takes exactly the
// field of the search in Doubles after the same draws.
TEST(OppositionTelescopeTest, CrowdedSkyTakesTheFieldOfTheSearchInDoubles) {
    ScratchWorkingDirectory scratch;
    std::vector<osg::ref_ptr<OppositionTelescope>> telescopes;
    TelescopeList list;
    for (int n = 0; n < 30; ++n) {
        telescopes.push_back(makeOpposition("T" + std::to_string(n), "20.5", 40 + n));
        list.push_back(telescopes.back());
    }
    const OppositionSky sky;
    int longest = 0;
    for (int n = 0; n < 30; ++n) {
        SCOPED_TRACE(n);
        OppositionTelescope& telescope = *telescopes[n];
        const std::pair<velk::Vector, int> expected = searchInDoubles(telescope, list, sky, 40 + n);
        TP tp;
        ASSERT_EQ(
            telescope.sampleTP(tp, seconds(2000), list, NEOList(), velk::Double("0.5"), sky, true),
            Sampling::Found);
        EXPECT_EQ(tp.u, expected.first);
        EXPECT_EQ(gsl_rng_uniform(telescope.rng->getRNG()),
                  deviate(40 + n, 2 * expected.second + 1));
        longest = std::max(longest, expected.second);
    }
    EXPECT_GT(longest, 5);  // the later searches passed over several candidates
}

// After the first try, try k offsets the anti-solar point A by rotations of FOV sqrt(k) u1 about
// B (along the great circle through A and the celestial pole P) and then 2 FOV sqrt(k) u2 about
// P, with u1, u2 the try's two draws mapped to [-1, 1). The chosen candidate shows both: its
// angle from P differs from A's by the first angle, and seen along P it is turned from A by
// the second. Past pointings block the earlier candidates: A first, then each chosen pointing
// in turn, so that each search goes on to a later try.
TEST(OppositionTelescopeTest, LaterTriesOffsetByTheSquareRootOfTheTryAndTwiceAsFarAboutThePole) {
    ScratchWorkingDirectory scratch;
    const int seed = 7;
    const OppositionSky sky;
    const double eps = velkSolarSystem::obleqJ2000().get_d();
    const double P[3] = {0, std::sin(eps), std::cos(eps)};  // the pole, ecliptic frame
    const double A[3] = {1, 0, 0};
    const auto dot = [](const double* a, const double* b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    // the part of a unit vector across the pole
    const auto across = [&](const double* v, double* out) {
        const double along = dot(v, P);
        for (int i = 0; i < 3; ++i) {
            out[i] = v[i] - along * P[i];
        }
    };
    double acrossA[3];
    across(A, acrossA);

    std::vector<TP> blocking = {
        TP{velk::Vector(1, 0, 0), seconds(1000)}
    };
    int lastTry = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        osg::ref_ptr<OppositionTelescope> telescope = makeOpposition("T", "20.5", seed);
        for (const TP& past : blocking) {
            telescope->tpHistory.push_back(past);
        }
        const TelescopeList list{telescope};
        TP tp;
        ASSERT_EQ(
            telescope->sampleTP(tp, seconds(2000), list, NEOList(), velk::Double("0.5"), sky, true),
            Sampling::Found);
        // the try it took: two draws each, so the next draw tells
        const double next = gsl_rng_uniform(telescope->rng->getRNG());
        int k = -1;
        for (int candidate = 1; candidate < 64 && k < 0; ++candidate) {
            if (deviate(seed, 2 * candidate + 3) == next) {
                k = candidate;
            }
        }
        ASSERT_GT(k, lastTry);
        lastTry = k;
        const double u1 = 2 * deviate(seed, 2 * k + 1) - 1;
        const double u2 = 2 * deviate(seed, 2 * k + 2) - 1;
        const double fov = telescope->FOV_RAD.get_d();

        const double c[3] = {tp.u.x.get_d(), tp.u.y.get_d(), tp.u.z.get_d()};
        EXPECT_NEAR(std::fabs(std::acos(dot(c, P)) - std::acos(dot(A, P))),
                    fov * std::sqrt(k) * std::fabs(u1), 1e-12);
        double acrossC[3];
        across(c, acrossC);
        const double cross[3] = {acrossA[1] * acrossC[2] - acrossA[2] * acrossC[1],
                                 acrossA[2] * acrossC[0] - acrossA[0] * acrossC[2],
                                 acrossA[0] * acrossC[1] - acrossA[1] * acrossC[0]};
        const double turn = std::atan2(std::sqrt(dot(cross, cross)), dot(acrossA, acrossC));
        EXPECT_NEAR(turn, 2 * fov * std::sqrt(k) * std::fabs(u2), 1e-12);
        blocking.push_back(TP{tp.u, seconds(2000)});
    }
}

}  // namespace
