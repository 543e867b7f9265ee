#include "survey/neoMagnitude.h"

#include "support/near.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/neo.h"
#include "survey/neoFixtures.h"
#include "velk/unit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using survey_test::us;
using test_support::countOf;
using test_support::ScratchWorkingDirectory;

velk::Double au(double x) {
    return velk::FromUnits(velk::Double(x), velk::Unit::AU, 1);
}

struct LoggedSighting {
    long t;
    double obsAU, sunAU, alphaDeg, m;
    const char* name;
};

osg::ref_ptr<SyntheticNEO> neoWith(const std::vector<LoggedSighting>& sightings) {
    osg::ref_ptr<SyntheticNEO> neo = new SyntheticNEO(0, 1);
    for (const LoggedSighting& s : sightings) {
        osg::ref_ptr<SyntheticNEO::LogEntry> e = new SyntheticNEO::LogEntry;
        e->neo2obs = au(s.obsAU);
        e->neo2sun = au(s.sunAU);
        e->phaseAngle = velk::Double(velk::Double(s.alphaDeg) * velk::degToRad());
        e->limitingMagnitude = velk::Double(s.m);
        e->telescopeName = std::string(s.name);
        neo->insertLogEntry(us(s.t), e.get());
    }
    return neo;
}

// Independent form: V and p of one sighting at absolute magnitude H straight from the entry.
velk::Double probabilityAt(const SyntheticNEO::LogEntry& e, const velk::Double& H) {
    const velk::Double r = velk::FromUnits(e.neo2sun.get(), velk::Unit::AU, -1);
    const velk::Double d = velk::FromUnits(e.neo2obs.get(), velk::Unit::AU, -1);
    const velk::Double V =
        (H + phaseFunctionHG(e.phaseAngle.get(), velk::Double(0.15))) + 5 * velk::log10(r * d);
    return detectionProbability(V, e.limitingMagnitude.get());
}

// The solver stops when the bracket is within 0.001 of the root's magnitude (|H| < 30 here).
const double kHTol = 0.03;

TEST(SyntheticNEOGetH, NoSightingUpToTGivesMinus100) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<SyntheticNEO> neo = neoWith({
        {1000, 0.1, 1.0, 30, 20, "T"}
    });
    EXPECT_EQ(neo->getH(us(999), velk::Double(0.5)), velk::Double(-100));
    EXPECT_NE(neo->getH(us(1000), velk::Double(0.5)), velk::Double(-100));  // at t counts
}

TEST(SyntheticNEOGetH, OneSightingThresholdHalfPutsVAtTheLimitingMagnitude) {
    ScratchWorkingDirectory dir;
    const std::vector<LoggedSighting> cases = {
        {10, 0.1,  1.0,  30, 20,   "T"},
        {10, 0.5,  1.3,  60, 21.5, "T"},
        {10, 0.02, 0.99, 5,  19,   "T"}
    };
    for (const LoggedSighting& s : cases) {
        SCOPED_TRACE(s.obsAU);
        osg::ref_ptr<SyntheticNEO> neo = neoWith({s});
        const velk::Double H = neo->getH(us(10), velk::Double(0.5));
        const SyntheticNEO::LogEntry& e = *neo->logEntries.begin()->second;
        const velk::Double expected = velk::Double(s.m)
                                      - phaseFunctionHG(e.phaseAngle.get(), velk::Double(0.15))
                                      - 5 * velk::log10(velk::Double(s.obsAU * s.sunAU));
        EXPECT_NEAR(H.get_d(), expected.get_d(), kHTol);
    }
}

TEST(SyntheticNEOGetH, TwoIdenticalSightingsThreshold075GiveHalfEach) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<SyntheticNEO> neo = neoWith({
        {10, 0.2, 1.1, 40, 20.5, "A"},
        {10, 0.2, 1.1, 40, 20.5, "B"}
    });
    ASSERT_EQ(neo->logEntries.size(), 2u);
    const velk::Double H = neo->getH(us(10), velk::Double(0.75));
    for (const auto& item : neo->logEntries) {
        EXPECT_NEAR(probabilityAt(*item.second, H).get_d(), 0.5, 0.45 * kHTol);
    }
}

TEST(SyntheticNEOGetH, ANewSightingNeverMakesHBrighter) {
    ScratchWorkingDirectory dir;
    const std::vector<LoggedSighting> all = {
        {10, 0.2,  1.1, 40, 20.5, "A"},
        {20, 0.3,  1.2, 50, 21,   "A"},
        {30, 0.1,  1.0, 70, 19,   "B"},
        {40, 0.05, 1.0, 20, 22,   "A"},
        {50, 0.4,  1.3, 10, 20,   "B"}
    };
    std::vector<LoggedSighting> some;
    double previous = -1e9;
    for (const LoggedSighting& s : all) {
        some.push_back(s);
        ScratchWorkingDirectory inner;
        osg::ref_ptr<SyntheticNEO> neo = neoWith(some);
        const double H = neo->getH(us(100), velk::Double(0.5)).get_d();
        EXPECT_GE(H, previous - kHTol) << some.size();
        previous = H;
    }
}

// getH keeps its sighting terms and its result between calls. Whatever changes the log (an
// insert, a replaced entry, a drop, a change made to the map itself) or the call (t, the
// threshold), the next call gives exactly the magnitude that a NEO asked for the first time
// with the same log gives.
TEST(SyntheticNEOGetH, KeptResultFollowsEveryChangeOfTheLogBitForBit) {
    ScratchWorkingDirectory dir;
    // Sightings of like geometry, each of which weighs in the solved magnitude.
    osg::ref_ptr<SyntheticNEO> neo = neoWith({
        {10, 0.2,  1.1, 40, 20.5, "A"},
        {20, 0.25, 1.2, 50, 20.5, "A"},
        {30, 0.22, 1.0, 45, 20.5, "B"}
    });
    const auto firstAsked = [](const SyntheticNEO& model, long t, double threshold) {
        osg::ref_ptr<SyntheticNEO> copy = new SyntheticNEO(99, 98);
        copy->logEntries = model.logEntries;
        return copy->getH(us(t), velk::Double(threshold));
    };
    const auto entry = [](double obsAU, const char* name) {
        return survey_test::syntheticEntry(velk::Double(obsAU), velk::Double(1.1), velk::Double(35),
                                           velk::Double(20.5), name);
    };
    struct Step {
        const char* what;
        std::function<void(SyntheticNEO&)> change;
        long t;
        double threshold;
        bool newMagnitude;  // the step changes what the magnitude is solved from
    };
    const auto none = [](SyntheticNEO&) {};
    const std::vector<Step> steps = {
        {"first call",                          none,                                                   100, 0.5,  true },
        {"the same call again",                 none,                                                   100, 0.5,  false},
        {"another threshold",                   none,                                                   100, 0.75, true },
        {"t before the last sighting",          none,                                                   25,  0.5,  true },
        {"t forward again",                     none,                                                   100, 0.5,  true },
        {"a later sighting inserted",
         [&](SyntheticNEO& n) { n.insertLogEntry(us(40), entry(0.23, "A").get()); },                    100, 0.5,
         true                                                                                                           },
        {"an entry replaced by insert",
         [&](SyntheticNEO& n) { n.insertLogEntry(us(20), entry(0.21, "A").get()); },                    100, 0.5,
         true                                                                                                           },
        {"an earliest sighting inserted",
         [&](SyntheticNEO& n) { n.insertLogEntry(us(5), entry(0.24, "B").get()); },                     100, 0.5,  true },
        {"sightings dropped",                   [](SyntheticNEO& n) { n.dropLogEntriesAfter(us(25)); }, 100, 0.5,
         true                                                                                                           },
        {"an entry object replaced in the map",
         [&](SyntheticNEO& n) { n.logEntries[NEOLogKey(us(10), "A")] = entry(0.26, "A"); },             100,
         0.5,                                                                                                      true },
        {"an entry erased from the map",
         [](SyntheticNEO& n) { n.logEntries.erase(NEOLogKey(us(5), "B")); },                            100, 0.5,  true },
    };
    velk::Double previous(-1000);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(*neo);
        const velk::Double H = neo->getH(us(step.t), velk::Double(step.threshold));
        EXPECT_EQ(H, firstAsked(*neo, step.t, step.threshold));
        EXPECT_EQ(H != previous, step.newMagnitude);
        previous = H;
    }
}

// The residual from the reduced record equals a direct evaluation from the log, bit for bit.
TEST(SyntheticDetectionResidual, MatchesDirectEvaluationFromTheLog) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<SyntheticNEO> neo = neoWith({
        {10, 0.2, 1.1, 40, 20.5, "A"},
        {20, 0.3, 1.2, 50, 21,   "A"}
    });
    SyntheticDetectionParameters record;
    record.threshold = 0.5;
    for (const auto& item : neo->logEntries) {
        const SyntheticNEO::LogEntry& e = *item.second;
        const velk::Double r = velk::FromUnits(e.neo2sun.get(), velk::Unit::AU, -1);
        const velk::Double d = velk::FromUnits(e.neo2obs.get(), velk::Unit::AU, -1);
        record.sightings.push_back({phaseFunctionHG(e.phaseAngle.get(), velk::Double(0.15)),
                                    velk::Double(5 * velk::log10(r * d)),
                                    e.limitingMagnitude.get()});
    }
    for (double H : {-10.0, 10.0, 15.3, 20.0, 24.7, 40.0}) {
        SCOPED_TRACE(H);
        velk::Double prod = 1;
        for (const auto& item : neo->logEntries) {
            prod = prod * (1 - probabilityAt(*item.second, velk::Double(H)));
        }
        EXPECT_EQ(syntheticDetectionResidual(H, &record),
                  velk::Double((1 - prod) - velk::Double(0.5)).get_d());
    }
}

// A threshold that the residual never crosses: no solver is set up; the bracket end on the
// residual's side is returned with an error: the bracket is [-65, 20] when the residual is
// negative everywhere (the upper search stops at once) and [10, 95] when positive everywhere.
TEST(SyntheticNEOGetH, BracketWithoutRootFallsBackToABracketEnd) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<SyntheticNEO> neo = neoWith({
        {10, 0.2, 1.1, 40, 20.5, "A"}
    });
    struct Case {
        const char* name;
        double threshold;
        double expected;
    };
    for (const Case& c : std::vector<Case>{
             {"DetectedAtNone",             1.5,       20},
             {"DetectedAtEvery",            -0.5,      10},
             {"DetectedAtNoneJustAboveOne", 1.0000001, 20}
    }) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const velk::Double H = neo->getH(us(10), velk::Double(c.threshold));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(H, velk::Double(c.expected));
        EXPECT_EQ(countOf(err, "no root of the detection residual"), 1) << err;
    }
}

TEST(PhaseFunctionHG, ZeroAtZeroPhaseWithoutReport) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(phaseFunctionHG(velk::Double(0), velk::Double(0.15)), velk::Double(0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Reference values of -2.5 log10((1 - G) exp(-3.33 x^0.63) + G exp(-1.87 x^1.22)), x =
// tan(alpha / 2), computed at 40 digits with the constants as the C doubles the code holds:
//   python3 -c "
//   from mpmath import mp, mpf, tan, exp, log10, pi
//   mp.dps = 40
//   for deg in (1, 10, 30, 60, 90, 120, 150):
//       x = tan(mpf(deg) * pi / 360)
//       row = []
//       for G in (0.0, 0.15, 0.5):
//           G = mpf(G)
//           v = -mpf(2.5) * log10((1 - G) * exp(-mpf(3.33) * x ** mpf(0.63))
//                                 + G * exp(-mpf(1.87) * x ** mpf(1.22)))
//           row.append(mp.nstr(v, 22))
//       print(deg, row)"
// The series stop at |term/sum| <= 1e-18 and the 64-bit roundings of the angle and of some
// twenty operations add a few units of 1e-19 of the terms, which reach 9 magnitudes: 1e-16
// magnitudes is a bound with a margin of ten.
struct PhaseCase {
    double alpha_DEG;
    double G;
    const char* reference;
};

const std::vector<PhaseCase> kPhaseCases = {
    {1,   0.0,  "0.1823515013513975013718" },
    {1,   0.15, "0.1540444398984649586953" },
    {1,   0.5,  "0.09073066995017979294712"},
    {10,  0.0,  "0.7791089195173179240586" },
    {10,  0.15, "0.6470291434795536609375" },
    {10,  0.5,  "0.3898613312649849999915" },
    {30,  0.0,  "1.577035967955969413918"  },
    {30,  0.15, "1.300067187286604882583"  },
    {30,  0.5,  "0.8416281619512952167998" },
    {60,  0.0,  "2.557851682587460057749"  },
    {60,  0.15, "2.148647691895098599045"  },
    {60,  0.5,  "1.551846948881663872032"  },
    {90,  0.0,  "3.615501561844571542342"  },
    {90,  0.15, "3.17824956260539138616"   },
    {90,  0.5,  "2.556166718401839423824"  },
    {120, 0.0,  "5.110480655577876043591"  },
    {120, 0.15, "4.842896180767309434194"  },
    {120, 0.5,  "4.39568607259317718356"   },
    {150, 0.0,  "8.288873436820370692091"  },
    {150, 0.15, "8.430535322503466554408"  },
    {150, 0.5,  "8.857592019610808358342"  },
};

TEST(PhaseFunctionHG, ReferenceValues) {
    for (const PhaseCase& c : kPhaseCases) {
        SCOPED_TRACE(testing::Message() << c.alpha_DEG << " deg, G = " << c.G);
        const velk::Double alpha = velk::Double(c.alpha_DEG) * velk::degToRad();
        EXPECT_TRUE(test_support::near(phaseFunctionHG(alpha, velk::Double(c.G)),
                                       velk::Double(c.reference), velk::Double("1e-16")));
    }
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
