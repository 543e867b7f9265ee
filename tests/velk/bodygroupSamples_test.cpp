/*
 * Tests how a BodyGroup answers queries over recorded samples: nearest and exact sample lookup for
 * one body, the closest time that the dynamic members share, and their common and global spans.
 * Recorded bodies get samples whose x coordinate equals the sample time, so each result shows
 * which sample was picked. Static bodies carry an analytic motion and take no part in the
 * group-wide queries. The ordering of TimeWithReference, by distance from a reference time, is
 * tested first, including its tie and mismatched-reference cases.
 */
#include "bodyTestSupport.h"
#include "support/captureStderr.h"
#include "support/text.h"
#include "velk/bodygroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::countOf;
using velk::Body;
using velk::BodyGroup;
using velk::Double;
using velk::IBPS;
using velk::Time;
using velk::TimeWithReference;
using velk::Vector;
using velk_test::AnalyticMotion;
using velk_test::RecordedMotion;
using velk_test::seconds;

// A recorded state at t whose position carries t in x, so that a test can tell which sample
// it got.
IBPS sample(long t_s) {
    IBPS s;
    s.time.set(seconds(t_s));
    // x is t_s metres with zero velocity; RecordedMotion has type DYNAMIC.
    s.translational = new RecordedMotion(Vector(Double(t_s), 0, 0), Vector(0, 0, 0));
    return s;
}

// A dynamic body recorded at the given times (the first is its initial state), added to g.
osg::ref_ptr<Body> recordedBody(BodyGroup* g, const std::string& name,
                                const std::vector<long>& times_s, const Double& mass_KG = 1) {
    osg::ref_ptr<Body> b = new Body;
    b->setName(name);
    b->setMass(mass_KG);
    // The first time becomes the initial state; the others are inserted as further samples.
    b->initialConditions.set(sample(times_s.front()));
    EXPECT_TRUE(g->addBody(b.get()));
    for (std::size_t k = 1; k < times_s.size(); ++k) {
        // EXPECT rather than ASSERT, since gtest allows ASSERT only in functions returning void.
        EXPECT_TRUE(g->insertIBPS(sample(times_s[k]), b.get(), false));
    }
    return b;
}

// A static body moving uniformly from x = 5 m at 1 m/s.
osg::ref_ptr<Body> staticBody(BodyGroup* g, const std::string& name) {
    osg::ref_ptr<Body> b = new Body;
    b->setName(name);
    b->setMass(1);
    IBPS initial;
    initial.time.set(seconds(0));
    // AnalyticMotion is precomputed, unlike RecordedMotion.
    initial.translational = new AnalyticMotion(Vector(5, 0, 0), Vector(1, 0, 0), Vector(0, 0, 0));
    b->initialConditions.set(initial);
    EXPECT_TRUE(g->addBody(b.get()));
    return b;
}

TEST(BodyGroupSamplesTest, TimeWithReferenceOrdersByDistanceFromTheReference) {
    const Time ref = seconds(100);
    struct Case {
        std::string name;
        TimeWithReference a, b;
        bool less;
    };
    const std::vector<Case> cases = {
        {"nearerBefore",           {seconds(99), ref},     {seconds(102), ref}, true },
        {"fartherAfter",           {seconds(105), ref},    {seconds(97), ref},  false},
        {"equalDistanceIsNotLess", {seconds(98), ref},     {seconds(102), ref}, false},
        {"equalDistanceOtherWay",  {seconds(102), ref},    {seconds(98), ref},  false},
        {"oneMicrosecondCounts",
         {seconds(100) + velk_test::microseconds(1), ref},
         {seconds(100) - velk_test::microseconds(2), ref},
         true                                                                        },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a < c.b, c.less);
    }
}

TEST(BodyGroupSamplesTest, TimeWithReferenceReportsDifferentReferences) {
    bool less = false;
    const std::string log = captureStderr([&] {
        // Times with different references are still compared, each against its own, and the
        // mismatch is logged as an error.
        less =
            TimeWithReference{seconds(1), seconds(0)} < TimeWithReference{seconds(5), seconds(3)};
    });
    EXPECT_TRUE(less);  // 1 s against 2 s, each from its own reference
    EXPECT_NE(log.find("error:"), std::string::npos) << log;
    EXPECT_NE(log.find("inconsistent reference time"), std::string::npos) << log;
}

TEST(BodyGroupSamplesTest, ClosestIBPSTakesTheNearerSampleAndTheLaterOnATie) {
    osg::ref_ptr<BodyGroup> g = new BodyGroup;
    osg::ref_ptr<Body> b = recordedBody(g.get(), "b", {0, 100, 200});
    struct Case {
        std::string name;
        Time t;
        long want_s;
    };
    // Samples at 0, 100 and 200 s: 50 s is 50 s from both 0 and 100 and the later wins, while 25 s
    // is nearer 0.
    const std::vector<Case> cases = {
        {"halfWayGoesLater",       seconds(50),                               100},
        {"quarterWayGoesEarlier",  seconds(25),                               0  },
        {"threeQuartersGoesLater", seconds(175),                              200},
        {"justBeforeHalfWay",      seconds(150) - velk_test::microseconds(1), 100},
        {"atASample",              seconds(100),                              100},
        {"atTheEnd",               seconds(200),                              200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IBPS out;
        ASSERT_TRUE(g->getClosestIBPS(out, b.get(), c.t));
        EXPECT_EQ(out.time.get(), seconds(c.want_s));
        // x equals the sample time, so the whole state, not only its time, came from that sample.
        EXPECT_EQ(out.translational->position().x, Double(c.want_s));
    }
}

TEST(BodyGroupSamplesTest, IBPSOnlyAtASampleTime) {
    osg::ref_ptr<BodyGroup> g = new BodyGroup;
    osg::ref_ptr<Body> b = recordedBody(g.get(), "b", {0, 100, 200});
    struct Case {
        std::string name;
        Time t;
        bool found;
        long sample_s;  // the sample found
    };
    const std::vector<Case> cases = {
        {"first",               seconds(0),                                true,  0  },
        {"middle",              seconds(100),                              true,  100},
        {"last",                seconds(200),                              true,  200},
        {"between",             seconds(150),                              false, 0  },
        {"oneMicrosecondAfter", seconds(100) + velk_test::microseconds(1), false, 0  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IBPS out;
        ASSERT_EQ(g->getIBPS(out, b.get(), c.t), c.found);
        // The output's time is set to the requested time even when no sample matches.
        EXPECT_EQ(out.time.get(), c.t);
        if (c.found) {
            EXPECT_EQ(out.translational->position().x, Double(c.sample_s));
        }
    }
}

TEST(BodyGroupSamplesTest, SampleQueriesOutsideTheRecordedSpanFail) {
    osg::ref_ptr<BodyGroup> g = new BodyGroup;
    osg::ref_ptr<Body> b = recordedBody(g.get(), "b", {0, 100});
    struct Case {
        std::string name;
        Time t;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"before", seconds(-1),  "value requested is below minimum"},
        {"after",  seconds(101), "value requested is above maximum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IBPS closest, exact;
        bool foundClosest = true, foundExact = true;
        // Both lookups fail outside 0 to 100 s with the same message, so it is counted twice, once
        // per call.
        const std::string log = captureStderr([&] {
            foundClosest = g->getClosestIBPS(closest, b.get(), c.t);
            foundExact = g->getIBPS(exact, b.get(), c.t);
        });
        EXPECT_FALSE(foundClosest);
        EXPECT_FALSE(foundExact);
        // Even on failure, getClosestIBPS writes the requested time into its output.
        EXPECT_EQ(closest.time.get(), c.t);
        EXPECT_EQ(countOf(log, c.message), 2) << log;
    }
}

TEST(BodyGroupSamplesTest, StaticBodyGivesItsInitialState) {
    osg::ref_ptr<BodyGroup> g = new BodyGroup;
    osg::ref_ptr<Body> b = staticBody(g.get(), "s");
    IBPS closest, exact;
    ASSERT_TRUE(g->getClosestIBPS(closest, b.get(), seconds(10)));
    // A static body answers an exact query at any time, not only at a sample time.
    ASSERT_TRUE(g->getIBPS(exact, b.get(), seconds(10)));
    // Both keep the initial state's time; only the closest state is brought to t.
    EXPECT_EQ(closest.time.get(), seconds(0));
    EXPECT_EQ(exact.time.get(), seconds(0));
    // x = 5 m + 1 m/s t; t in seconds through the unit system (a rounding or two).
    EXPECT_LT(velk::abs(closest.translational->position().x - 15), 10 * velk::epsilon());
    EXPECT_EQ(exact.translational->position(), Vector(5, 0, 0));
}

TEST(BodyGroupSamplesTest, ClosestCommonTime) {
    struct Case {
        std::string name;
        std::vector<long> pivot, other;
        long reference_s;
        bool found;
        long want_s;
    };
    const std::vector<Case> cases = {
        {"tieGoesEarlier",             {0, 90, 110, 200}, {0, 90, 110, 200}, 100, true,  90 },
        {"nearest",                    {0, 90, 104, 200}, {0, 90, 104, 200}, 100, true,  104},
        {"nearestMissingOnOther",      {0, 90, 104, 200}, {0, 90, 200},      100, true,  90 },
        {"onlyFarShared",              {0, 90, 104, 200}, {0, 200},          120, true,  200},
        {"referenceOutsideTheSamples", {0, 10, 20},       {0, 10, 20},       -50, true,  0  },
        {"nothingShared",              {0, 10},           {5, 15},           0,   false, 0  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<BodyGroup> g = new BodyGroup;
        staticBody(g.get(), "static");  // takes no part
        recordedBody(g.get(), "pivot", c.pivot);
        recordedBody(g.get(), "other", c.other);
        // Seeded with -999 s to show that a failed search leaves the output untouched.
        Time out = seconds(-999);
        bool found = false;
        // The log is discarded; only the result and the output time are checked.
        captureStderr([&] { found = g->getClosestCommonTime(out, seconds(c.reference_s), false); });
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(out, c.found ? seconds(c.want_s) : seconds(-999));
    }
}

TEST(BodyGroupSamplesTest, OnlyMassiveLeavesMasslessMembersOut) {
    osg::ref_ptr<BodyGroup> g = new BodyGroup;
    // The massless dust is recorded only at 0 and 50 s.
    recordedBody(g.get(), "dust", {0, 50}, Double(0));
    recordedBody(g.get(), "planet", {0, 90, 110}, Double("1e24"));
    Time out;
    // With the massless dust taking part (and pivot), the two share only time 0.
    ASSERT_TRUE(g->getClosestCommonTime(out, seconds(100), false));
    EXPECT_EQ(out, seconds(0));
    // With true the dust drops out, and of the planet's 90 and 110, equally far from 100, the
    // earlier is chosen.
    ASSERT_TRUE(g->getClosestCommonTime(out, seconds(100), true));
    EXPECT_EQ(out, seconds(90));
    Time start, stop;
    // Massive members only: the span is the planet's own 0 to 110 s.
    ASSERT_TRUE(g->getCommonInterval(start, stop, true));
    EXPECT_EQ(start, seconds(0));
    EXPECT_EQ(stop, seconds(110));
    ASSERT_TRUE(g->getCommonInterval(start, stop, false));
    // Including the dust cuts the common span's end to its last sample, 50 s.
    EXPECT_EQ(stop, seconds(50));
}

TEST(BodyGroupSamplesTest, CommonAndGlobalSpans) {
    struct Case {
        std::string name;
        std::vector<std::vector<long>> spans;
        bool common;
        long commonStart, commonStop;
        long globalStart, globalStop;
    };
    const std::vector<Case> cases = {
        {"overlapping", {{0, 10}, {5, 20}},                   true,  5,  10, 0,  20},
        {"disjoint",    {{0, 4}, {5, 20}},                    false, 0,  0,  0,  20},
        {"touching",    {{0, 5}, {5, 20}},                    true,  5,  5,  0,  20},
        {"nested",      {{0, 3, 30}, {10, 20}, {-5, 15, 40}}, true,  10, 20, -5, 40},
        {"single",      {{7, 9}},                             true,  7,  9,  7,  9 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<BodyGroup> g = new BodyGroup;
        // The static body's initial state at 0 s narrows no span, as the single case, 7 to 9 s,
        // shows.
        staticBody(g.get(), "static");
        for (std::size_t k = 0; k < c.spans.size(); ++k) {
            recordedBody(g.get(), "b" + std::to_string(k), c.spans[k]);
        }
        Time start = seconds(-999), stop = seconds(-999);
        bool common = false;
        const std::string log =
            captureStderr([&] { common = g->getCommonInterval(start, stop, false); });
        EXPECT_EQ(common, c.common);
        if (c.common) {
            EXPECT_EQ(start, seconds(c.commonStart));
            EXPECT_EQ(stop, seconds(c.commonStop));
            // A successful search logs a closing line.
            EXPECT_NE(log.find("common--------> done."), std::string::npos) << log;
        } else {
            // On failure, start and stop keep their seeded values.
            EXPECT_EQ(start, seconds(-999));
            EXPECT_EQ(stop, seconds(-999));
            EXPECT_NE(log.find("no common interval found"), std::string::npos) << log;
        }
        ASSERT_TRUE(g->getGlobalInterval(start, stop, false));
        EXPECT_EQ(start, seconds(c.globalStart));
        EXPECT_EQ(stop, seconds(c.globalStop));
    }
}

TEST(BodyGroupSamplesTest, OnlyStaticMembersGiveNothing) {
    osg::ref_ptr<BodyGroup> g = new BodyGroup;
    staticBody(g.get(), "a");
    staticBody(g.get(), "b");
    // Outputs seeded with 3 s and 4 s to show that none of the three failing calls writes to them.
    Time out = seconds(3), start = seconds(3), stop = seconds(4);
    bool closest = true, common = true, global = true;
    const std::string log = captureStderr([&] {
        closest = g->getClosestCommonTime(out, seconds(0), false);
        common = g->getCommonInterval(start, stop, false);
        global = g->getGlobalInterval(start, stop, false);
    });
    EXPECT_FALSE(closest);
    EXPECT_FALSE(common);
    EXPECT_FALSE(global);
    EXPECT_EQ(out, seconds(3));
    EXPECT_EQ(start, seconds(3));
    EXPECT_EQ(stop, seconds(4));
    // The log must hold the closing line, a warning and the unset message; which call writes which
    // is not checked.
    EXPECT_NE(log.find("common--------> done."), std::string::npos) << log;
    EXPECT_NE(log.find("warning:"), std::string::npos) << log;
    EXPECT_NE(log.find("start and stop are unset..."), std::string::npos) << log;
}

}  // namespace
