/*
 * Unit tests check DiscreteDistributionUtility and the real and synthetic NEO factories against an
 * independent inverse-CDF oracle. The oracle runs on a second gfsr4 stream seeded like the code
 * under test. Each test draws uniform deviates from that stream by hand, so any change in the
 * value a draw gives, in how many deviates it uses, or in their order shows up as a mismatch.
 * Stderr is captured around each call to check that a report appears exactly once, or that nothing
 * is printed. Factory tests open a ScratchWorkingDirectory before building a factory.
 */
#include "survey/neoFactory.h"

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "velk/unit.h"

#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::countOf;
using test_support::ScratchWorkingDirectory;
// Each entry pairs a value (first) with the weight of the bin starting there (second); the last
// entry only closes the final bin, as inverseCDF reads it.
typedef DiscreteDistributionUtility::List List;

// Deleter that lets RawRng release the generator with gsl_rng_free when it goes out of scope.
struct RngFree {
    void operator()(gsl_rng* r) const { gsl_rng_free(r); }
};
typedef std::unique_ptr<gsl_rng, RngFree> RawRng;

// The raw gfsr4 stream a factory or a test generator draws from.
RawRng rawStream(int seed) {
    RawRng r(gsl_rng_alloc(gsl_rng_gfsr4));
    // The int seed goes through long to unsigned long, so a negative seed wraps to a large
    // unsigned value rather than failing.
    gsl_rng_set(r.get(), static_cast<unsigned long>(static_cast<long>(seed)));
    return r;
}

// Independent oracle: inverse of the piecewise-linear cumulative distribution of a histogram
// table, from the running sums of its weights.
double inverseCDF(const List& table, double U) {
    // The last entry's weight is left out of the total because it starts no bin.
    double total = 0;
    for (std::size_t k = 0; k + 1 < table.size(); ++k)
        total += table[k].second;
    // Example with {{0,1},{1,1},{2,2},{4,0}} and U = 0.6: total is 4, so target is 2.4, which
    // falls in the third bin and gives 2 + 2·(2.4 − 2)/2 = 2.4.
    const double target = U * total;
    double below = 0;
    for (std::size_t k = 0; k + 1 < table.size(); ++k) {
        const double w = table[k].second;
        // Zero-weight bins are skipped, which avoids a division by zero and moves a target sitting
        // at their start on to the next bin with weight.
        if (w > 0 && target < below + w) {
            return table[k].first + (table[k + 1].first - table[k].first) * (target - below) / w;
        }
        below += w;
    }
    // Reached only when the target is not below the total, which for U in [0,1) means every weight
    // is zero or the table has fewer than two entries.
    return -1;
}

// Converts a length in AU into the internal units that orbit.a uses; the same call with -1
// converts back, as the tests below do.
velk::Double au(double x) {
    return velk::FromUnits(velk::Double(x), velk::Unit::AU, 1);
}

const double kTol = 1e-12;  // a few ulps of values up to 70 after a handful of operations

// ---------------------------------------------------------------------------------------------
// DiscreteDistributionUtility

struct ConstructionCase {
    const char* name;
    List list;
    // Messages that must each appear exactly once in the captured stderr; when both lists are
    // empty, stderr must be empty.
    std::vector<std::string> errors;
    std::vector<std::string> debugs;
    // In every case this is the sum of all weights except the last one. For example,
    // NegativeWeight gives -1 + 2 = 1, showing that a bad list is reported but still built.
    double totalWeight;
};

TEST(DiscreteDistributionUtility, ConstructionReportsBadListsAndGoesOn) {
    const std::vector<ConstructionCase> cases = {
        {"Good",              {{0, 1}, {1, 2}, {2, 0}}, {},                                          {},                                  3},
        {"Unsorted",          {{0, 1}, {2, 1}, {1, 0}}, {"using unsorted list"},                     {},                                  2},
        {"NegativeWeight",
         {{0, -1}, {1, 2}, {2, 0}},
         {"list should contain only positive values or zero"},
         {},
         1                                                                                                                                 },
        {"LastWeightNotZero", {{0, 1}, {1, 5}},         {"the last value of the list must be zero"}, {},                                  1},
        {"Singular",          {{1, 0}, {1, 0}},         {},                                          {"dubiously singular distribution"}, 0},
        {"Empty",             {},                       {},                                          {"problems..."},                     0},
    };
    for (const ConstructionCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        // Only construction is wrapped in the capture, so the counts hold messages from the
        // constructor alone.
        osg::ref_ptr<DiscreteDistributionUtility> d = new DiscreteDistributionUtility(c.list);
        const std::string err = testing::internal::GetCapturedStderr();
        for (const std::string& e : c.errors)
            EXPECT_EQ(countOf(err, e), 1) << err;
        for (const std::string& e : c.debugs)
            EXPECT_EQ(countOf(err, e), 1) << err;
        if (c.errors.empty() && c.debugs.empty()) {
            EXPECT_EQ(err, "");
        }
        // Exact equality is used because the weights are small integers, whose sums are exact in
        // doubles.
        EXPECT_EQ(d->getTotalWeight(), c.totalWeight);
    }
}

struct RestrictedCase {
    const char* name;
    double min, max;
    List equivalent;  // a table whose whole distribution the restricted draw must follow
};

// Each restricted draw takes one uniform deviate; the oracle works it through the table that
// the restriction should amount to.
TEST(DiscreteDistributionUtility, RestrictedDrawsFollowTheRestrictedTable) {
    const List table = {
        {0, 1},
        {1, 1},
        {2, 2},
        {4, 0}
    };
    // Each equivalent table cuts the bins at the limits and keeps their density. MinInsideABin
    // keeps half of [0,1), giving weights 0.5, 1, 2, which are doubled here. Scaling does not
    // change the oracle, since it divides by the total. MaxInsideABin keeps half of [2,4), which
    // has weight 2, so 1 is left.
    const std::vector<RestrictedCase> cases = {
        {"FullRange",          0,   4,   table                             },
        {"MinInsideABin",      0.5, 4,   {{0.5, 1}, {1, 2}, {2, 4}, {4, 0}}}, // per unit width
        {"MaxInsideABin",      0,   3,   {{0, 1}, {1, 1}, {2, 1}, {3, 0}}  },
        {"LimitOnATableValue", 1,   2,   {{1, 1}, {2, 0}}                  },
        {"InsideOneBin",       2.5, 3.5, {{2.5, 1}, {3.5, 0}}              },
    };
    for (const RestrictedCase& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<DiscreteDistributionUtility> d = new DiscreteDistributionUtility(table);
        // The two streams stay in step only while each sample call uses exactly one uniform; a
        // draw that used two would throw off every later comparison.
        RawRng drawn = rawStream(11), oracle = rawStream(11);
        for (int n = 0; n < 200; ++n) {
            const double x = d->sample(drawn.get(), c.min, c.max);
            const double expected = inverseCDF(c.equivalent, gsl_rng_uniform(oracle.get()));
            EXPECT_NEAR(x, expected, kTol);
            EXPECT_GE(x, c.min);
            // The upper limit is exclusive, matching the oracle, which never reaches the end of
            // the last bin for U < 1.
            EXPECT_LT(x, c.max);
        }
    }
}

TEST(DiscreteDistributionUtility, MinAboveMaxDrawsAsTheOrderedPair) {
    const List table = {
        {0, 1},
        {1, 1},
        {2, 2},
        {4, 0}
    };
    osg::ref_ptr<DiscreteDistributionUtility> a = new DiscreteDistributionUtility(table);
    osg::ref_ptr<DiscreteDistributionUtility> b = new DiscreteDistributionUtility(table);
    RawRng ra = rawStream(3), rb = rawStream(3);
    testing::internal::CaptureStderr();
    // Limits given in reverse order must be reported once and then drawn as if swapped.
    const double inverted = a->sample(ra.get(), 3.5, 0.5);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "inverting arguments..."), 1) << err;
    // Both streams start from seed 3, so equal results also show that the swap uses the same
    // deviate as an ordered call.
    EXPECT_EQ(inverted, b->sample(rb.get(), 0.5, 3.5));
    // The memo is for the ordered pair: a second ordered draw reuses it and stays in step.
    testing::internal::CaptureStderr();
    EXPECT_EQ(a->sample(ra.get(), 0.5, 3.5), b->sample(rb.get(), 0.5, 3.5));
    // The second ordered call must print nothing; only the reversed call reports.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(DiscreteDistributionUtility, OutOfBoundsAndEqualLimitsDrawNoDeviate) {
    const List table = {
        {0, 1},
        {1, 1},
        {2, 0}
    };
    osg::ref_ptr<DiscreteDistributionUtility> d = new DiscreteDistributionUtility(table);
    struct Case {
        const char* name;
        double min, max, expected;
        const char* error;
    };
    // BelowTable starts under the first table value 0, and AboveTable ends past the last value 2.
    // Both return 0 with a report. EqualLimits returns the limit itself and reports nothing.
    const std::vector<Case> cases = {
        {"BelowTable",  -0.5, 1,    0,    "problem: out of boundaries"},
        {"AboveTable",  0.5,  2.5,  0,    "problem: out of boundaries"},
        {"EqualLimits", 1.25, 1.25, 1.25, nullptr                     }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawRng drawn = rawStream(5), oracle = rawStream(5);
        testing::internal::CaptureStderr();
        EXPECT_EQ(d->sample(drawn.get(), c.min, c.max), c.expected);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.error) {
            EXPECT_EQ(countOf(err, c.error), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        // Equal next deviates from the two streams show that sample took nothing from the stream
        // in any of these cases.
        EXPECT_EQ(gsl_rng_uniform(drawn.get()), gsl_rng_uniform(oracle.get()));
    }
}

TEST(DiscreteDistributionUtility, NoWeightGivesNothingFound) {
    osg::ref_ptr<DiscreteDistributionUtility> d = new DiscreteDistributionUtility({
        {0, 0},
        {1, 0},
        {2, 0}
    });
    RawRng r = rawStream(1);
    testing::internal::CaptureStderr();
    // The call without limits uses the whole table; with no weight anywhere it returns 0 and
    // reports once.
    EXPECT_EQ(d->sample(r.get()), 0);
    EXPECT_EQ(countOf(testing::internal::GetCapturedStderr(), "nothing found..."), 1);
}

// ---------------------------------------------------------------------------------------------
// Factories

struct Limits {
    // a is in AU, e has no unit and i is in degrees, as the checkLimits messages and the radToDeg
    // comparisons below show. The fields follow the order of the factory constructor arguments.
    double aMin, aMax, eMin, eMax, iMin, iMax;
};

osg::ref_ptr<RealNEO::NEOFactory> realFactory(const Limits& l, int seed) {
    return new RealNEO::NEOFactory(velk::Double(l.aMin), velk::Double(l.aMax), velk::Double(l.eMin),
                                   velk::Double(l.eMax), velk::Double(l.iMin), velk::Double(l.iMax),
                                   seed);
}
osg::ref_ptr<SyntheticNEO::NEOFactory> syntheticFactory(const Limits& l, int seed) {
    return new SyntheticNEO::NEOFactory(velk::Double(l.aMin), velk::Double(l.aMax),
                                        velk::Double(l.eMin), velk::Double(l.eMax),
                                        velk::Double(l.iMin), velk::Double(l.iMax), seed);
}

// The widest box; checkLimits accepts it, while an a of 5 or an i of 80 is rejected.
const Limits kFull = {0, 4.4, 0, 1, 0, 70};

TEST(NEOFactory, SameSeedAndLimitsGiveTheSameNEOs) {
    ScratchWorkingDirectory dir;
    const Limits l = {0.5, 3, 0, 0.9, 0, 40};
    osg::ref_ptr<RealNEO::NEOFactory> f1 = realFactory(l, 77), f2 = realFactory(l, 77);
    for (int n = 0; n < 50; ++n) {
        SCOPED_TRACE(n);
        osg::ref_ptr<NEO> a = f1->sampleRealNEO(velk::Time(), velk::Double(22), velk::Double(1.5));
        osg::ref_ptr<NEO> b = f2->sampleRealNEO(velk::Time(), velk::Double(22), velk::Double(1.5));
        ASSERT_TRUE(a.valid() && b.valid());
        EXPECT_EQ(a->id, b->id);
        // Each NEO records the seed of the factory that made it.
        EXPECT_EQ(a->randomSeed, 77);
        EXPECT_EQ(a->orbit.a, b->orbit.a);
        EXPECT_EQ(a->orbit.e, b->orbit.e);
        EXPECT_EQ(a->orbit.i, b->orbit.i);
        EXPECT_EQ(a->orbit.node, b->orbit.node);
        EXPECT_EQ(a->orbit.pericenter, b->orbit.pericenter);
        EXPECT_EQ(a->orbit.M, b->orbit.M);
        EXPECT_EQ(a->getH(velk::Time(), 0), b->getH(velk::Time(), 0));
    }
    osg::ref_ptr<SyntheticNEO::NEOFactory> s = syntheticFactory(l, 77);
    // The qualified call picks the base-class sampleNEO without virtual dispatch. The first NEO of
    // a new factory gets id 0.
    EXPECT_EQ(s->::NEOFactory::sampleNEO(velk::Time())->id, 0);
}

// H = Hmax - |L| takes only the size of the Laplace deviate L, and a width of either sign gives
// the same size: the factory draws with |Ha|, so Ha and -Ha give the same NEOs.
TEST(NEOFactory, TheSignOfHaIsNotUsed) {
    ScratchWorkingDirectory dir;
    const Limits l = {0.5, 3, 0, 0.9, 0, 40};
    for (const char* width : {"0.5", "1.5", "160"}) {
        SCOPED_TRACE(width);
        // Widths are parsed from decimal text, as limits are elsewhere.
        const velk::Double Ha(width);
        const velk::Double minusHa = -Ha;
        osg::ref_ptr<RealNEO::NEOFactory> f1 = realFactory(l, 78), f2 = realFactory(l, 78);
        int spread = 0;  // NEOs whose H is below Hmax
        for (int n = 0; n < 50; ++n) {
            SCOPED_TRACE(n);
            osg::ref_ptr<NEO> a = f1->sampleRealNEO(velk::Time(), velk::Double(22), Ha);
            osg::ref_ptr<NEO> b = f2->sampleRealNEO(velk::Time(), velk::Double(22), minusHa);
            ASSERT_TRUE(a.valid() && b.valid());
            EXPECT_EQ(a->id, b->id);
            EXPECT_EQ(a->orbit.a, b->orbit.a);
            EXPECT_EQ(a->orbit.M, b->orbit.M);
            EXPECT_EQ(a->getH(velk::Time(), 0), b->getH(velk::Time(), 0));
            // H can never exceed Hmax, since only |L| is subtracted.
            EXPECT_LE(b->getH(velk::Time(), 0), velk::Double(22));
            spread += b->getH(velk::Time(), 0) < velk::Double(22) ? 1 : 0;
        }
        // All 50 NEOs at each width are expected to lie strictly below Hmax.
        EXPECT_EQ(spread, 50);
    }
}

// The six deviates of a candidate, in the order a, e, i, node, pericentre, mean anomaly.
TEST(NEOFactory, DrawOrderFollowsTheRawStream) {
    ScratchWorkingDirectory dir;
    // A non-zero epoch shows that the epoch is copied into the NEO rather than set to a default.
    const velk::Time epoch = velk::Time::fromMicroseconds(velk::Z(123456789));
    osg::ref_ptr<SyntheticNEO::NEOFactory> f = syntheticFactory(kFull, 2024);
    RawRng raw = rawStream(2024);
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE(n);
        osg::ref_ptr<NEO> neo = f->::NEOFactory::sampleNEO(epoch);
        // Reading exactly six deviates per call and expecting id n ties each base-class call to
        // one candidate.
        double U[6];
        for (double& u : U)
            u = gsl_rng_uniform(raw.get());
        EXPECT_EQ(neo->id, n);
        EXPECT_NEAR(velk::Double(velk::FromUnits(neo->orbit.a, velk::Unit::AU, -1)).get_d(),
                    inverseCDF(NEOFactory::aTable(), U[0]), kTol);
        EXPECT_NEAR(neo->orbit.e.get_d(), inverseCDF(NEOFactory::eTable(), U[1]), kTol);
        EXPECT_NEAR(velk::Double(neo->orbit.i * velk::radToDeg()).get_d(),
                    inverseCDF(NEOFactory::iTable(), U[2]), kTol);
        // Angles come straight from 2π·U with no table, so they are compared exactly rather than
        // within kTol.
        EXPECT_EQ(neo->orbit.node, velk::Double(velk::twopi() * U[3]));
        EXPECT_EQ(neo->orbit.pericenter, velk::Double(velk::twopi() * U[4]));
        EXPECT_EQ(neo->orbit.M, velk::Double(velk::twopi() * U[5]));
        EXPECT_EQ(neo->epoch, epoch);
        velk::Unit* units = velk::Unit::obj();
        // mu is G times the solar mass scale over the unit system's own mass scale.
        EXPECT_EQ(neo->orbit.mu, velk::Double(units->G * units->getMassScale(velk::Unit::MSUN)
                                              / units->getMassScale()));
    }
}

// With e_min = e_max no deviate goes to e: i takes the second deviate of the candidate.
TEST(NEOFactory, EqualEccentricityLimitsShiftTheInclinationDeviate) {
    ScratchWorkingDirectory dir;
    const Limits l = {0, 4.4, 0.3, 0.3, 0, 70};
    osg::ref_ptr<SyntheticNEO::NEOFactory> f = syntheticFactory(l, 9);
    RawRng raw = rawStream(9);
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        testing::internal::CaptureStderr();
        osg::ref_ptr<NEO> neo = f->::NEOFactory::sampleNEO(velk::Time());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Five deviates per candidate here, because e takes none.
        double U[5];
        for (double& u : U)
            u = gsl_rng_uniform(raw.get());
        EXPECT_NEAR(velk::Double(velk::FromUnits(neo->orbit.a, velk::Unit::AU, -1)).get_d(),
                    inverseCDF(NEOFactory::aTable(), U[0]), kTol);
        EXPECT_EQ(neo->orbit.e, velk::Double(0.3));
        EXPECT_NEAR(velk::Double(neo->orbit.i * velk::radToDeg()).get_d(),
                    inverseCDF(NEOFactory::iTable(), U[1]), kTol);
        EXPECT_EQ(neo->orbit.node, velk::Double(velk::twopi() * U[2]));
        // U[3] goes to the pericentre, which this test does not check, so M takes U[4].
        EXPECT_EQ(neo->orbit.M, velk::Double(velk::twopi() * U[4]));
    }
}

// Limits parsed from decimal text, as "param.conf" gives them, reach the distribution as C
// doubles: a one-point window draws that double every time, which is the limit as the
// distribution has it, and no report is made of it.
TEST(NEOFactory, OnePointWindowDrawsItsPointWithoutAReport) {
    ScratchWorkingDirectory dir;
    const velk::Double a("1.6");
    osg::ref_ptr<SyntheticNEO::NEOFactory> f = new SyntheticNEO::NEOFactory(
        a, a, velk::Double("0.1"), velk::Double("0.5"), velk::Double("0"), velk::Double("40"), 9);
    ASSERT_NE(velk::Double(a.get_d()), a);  // the point as a C double is not the decimal's value
    testing::internal::CaptureStderr();
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE(n);
        osg::ref_ptr<NEO> neo = f->sampleNEO(velk::Time());
        // The expected a is the C double of the decimal, converted to internal units and back to
        // AU, so both sides go through the same rounding.
        EXPECT_EQ(velk::FromUnits(neo->orbit.a, velk::Unit::AU, -1),
                  velk::FromUnits(velk::FromUnits(velk::Double(a.get_d()), velk::Unit::AU, 1),
                                  velk::Unit::AU, -1));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // No message containing "problems" may appear for a window of a single point.
    EXPECT_EQ(countOf(err, "problems"), 0) << err;
}

// A real candidate draws its Laplace deviate after its six orbit deviates, accepted or not.
TEST(NEOFactory, RejectedRealCandidateHasDrawnItsLaplaceDeviate) {
    ScratchWorkingDirectory dir;
    const double Hmax = 22, Ha = 1.5;
    int checked = 0;
    for (int seed = 1; seed < 200 && checked < 3; ++seed) {
        // Work the stream through by hand until the first accepted candidate.
        RawRng raw = rawStream(seed);
        // Index of the first candidate that clearly passes; -1 while none has.
        int firstAccepted = -1;
        double a = 0, e = 0, H = 0;
        for (int n = 0; n < 100 && firstAccepted < 0; ++n) {
            double U[6];
            for (double& u : U)
                u = gsl_rng_uniform(raw.get());
            // The Laplace deviate follows the six uniforms of the same candidate, whether or not
            // that candidate is accepted.
            const double L = gsl_ran_laplace(raw.get(), Ha);
            a = inverseCDF(NEOFactory::aTable(), U[0]);
            e = inverseCDF(NEOFactory::eTable(), U[1]);
            H = Hmax - std::fabs(L);
            // Accepted only with a 1e-9 margin inside both bounds: perihelion below 1.3 AU and
            // aphelion above 0.983 AU.
            if (a * (1 - e) < 1.3 - 1e-9 && a * (1 + e) > 0.983 + 1e-9)
                firstAccepted = n;
            // A candidate clearly outside a bound is rejected and the hand loop moves on to the
            // next one.
            if (a * (1 - e) > 1.3 + 1e-9 || a * (1 + e) < 0.983 - 1e-9)
                continue;
            // Reached only when a candidate is within 1e-9 of a bound. firstAccepted then stays -1
            // and the seed is skipped.
            if (firstAccepted < 0)
                break;  // too close to a bound to decide in doubles
        }
        // Skips seeds with no decidable acceptance (-1) and seeds whose very first candidate
        // passed (0).
        if (firstAccepted < 1)
            continue;  // want at least one rejected candidate first
        SCOPED_TRACE(seed);
        osg::ref_ptr<RealNEO::NEOFactory> f = realFactory(kFull, seed);
        osg::ref_ptr<NEO> neo =
            f->sampleRealNEO(velk::Time(), velk::Double(Hmax), velk::Double(Ha));
        ASSERT_TRUE(neo.valid());
        EXPECT_EQ(neo->id, firstAccepted);
        // nextId is one past the accepted id, so rejected candidates used up ids too.
        EXPECT_EQ(f->nextId, firstAccepted + 1);
        EXPECT_NEAR(velk::Double(velk::FromUnits(neo->orbit.a, velk::Unit::AU, -1)).get_d(), a,
                    kTol);
        EXPECT_NEAR(neo->orbit.e.get_d(), e, kTol);
        // H uses the accepted candidate's own Laplace deviate, showing that earlier rejected
        // candidates each drew one.
        EXPECT_NEAR(neo->getH(velk::Time(), 0).get_d(), H, kTol);
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST(NEOFactory, AcceptedOrbitsLieStrictlyInsideTheAcceptanceBounds) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<SyntheticNEO::NEOFactory> s = syntheticFactory(kFull, 31);
    osg::ref_ptr<RealNEO::NEOFactory> r = realFactory(kFull, 32);
    int lastId = -1;
    for (int n = 0; n < 1000; ++n) {
        // Each pass draws one NEO from each factory, so both kinds are checked against the same
        // bounds.
        for (osg::ref_ptr<NEO> neo :
             {s->sampleNEO(velk::Time()),
              r->sampleRealNEO(velk::Time(), velk::Double(22), velk::Double(1))}) {
            ASSERT_TRUE(neo.valid());
            // Bounds are converted to internal units with au and compared strictly, matching the
            // acceptance rule above.
            EXPECT_LT(velk::Double(neo->orbit.a * (1 - neo->orbit.e)), au(1.3));
            EXPECT_GT(velk::Double(neo->orbit.a * (1 + neo->orbit.e)), au(0.983));
        }
        // nextId − 1 is the last id given out; it must rise with every call.
        EXPECT_GT(s->nextId - 1, lastId);
        lastId = s->nextId - 1;
    }
}

TEST(NEOFactory, CheckLimits) {
    struct Case {
        const char* name;
        Limits l;
        bool ok;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"Full",             kFull,                      true,  nullptr                },
        {"Survey",           {0.5, 1.3, 0, 0.9, 0, 30},  true,  nullptr                },
        {"AAboveTable",      {0.5, 5, 0, 0.9, 0, 30},    false, "orbit_a_AU limit"     },
        {"ENegative",        {0.5, 3, -0.1, 0.9, 0, 30}, false, "orbit_e limit"        },
        {"IAboveTable",      {0.5, 3, 0, 0.9, 0, 80},    false, "orbit_i_DEG limit"    },
        {"PerihelionTooFar", {3, 4, 0, 0.5, 0, 30},      false, "is not below 1.3 AU"  },
        {"AphelionTooNear",  {0.4, 0.5, 0, 0.5, 0, 30},  false, "is not above 0.983 AU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        // checkLimits is called without any factory. Its result and its stderr message are checked
        // per case.
        EXPECT_EQ(NEOFactory::checkLimits(velk::Double(c.l.aMin), velk::Double(c.l.aMax),
                                          velk::Double(c.l.eMin), velk::Double(c.l.eMax),
                                          velk::Double(c.l.iMin), velk::Double(c.l.iMax)),
                  c.ok);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.message) {
            EXPECT_EQ(countOf(err, c.message), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

// Limits under which nothing passes stop the loop with an error instead of looping forever.
TEST(NEOFactory, SamplingGivesUpAfterTheRejectionLimit) {
    ScratchWorkingDirectory dir;
    EXPECT_EQ(NEOFactory::defaultRejectionLimit, 1000000);
    // a ≥ 3 with e ≤ 0.1 gives perihelion at least 2.7 AU, so no candidate can pass; the factories
    // are still built.
    const Limits hopeless = {3, 4, 0, 0.1, 0, 10};
    osg::ref_ptr<SyntheticNEO::NEOFactory> s = syntheticFactory(hopeless, 1);
    osg::ref_ptr<RealNEO::NEOFactory> r = realFactory(hopeless, 1);
    EXPECT_EQ(s->rejectionLimit, 1000000);
    // Lowering the limit keeps the test short. The field can be changed after construction.
    s->rejectionLimit = 500;
    r->rejectionLimit = 500;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s->sampleNEO(velk::Time()).valid());
    EXPECT_FALSE(r->sampleRealNEO(velk::Time(), velk::Double(22), velk::Double(1)).valid());
    const std::string err = testing::internal::GetCapturedStderr();
    // Each factory reports once, naming the limit it gave up at.
    EXPECT_EQ(countOf(err, "500 candidates in a row failed"), 2) << err;
    // Each of the 500 rejected candidates took an id, so ids 0 to 499 are used up.
    EXPECT_EQ(s->nextId, 500);
    EXPECT_EQ(r->nextId, 500);
}

}  // namespace
