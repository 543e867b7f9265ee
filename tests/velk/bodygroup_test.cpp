/*
 * Tests velk::BodyGroup: adding members (refusing a body already added or one without a
 * translational state), finding a member by name, and computing a body's state at a given time. A
 * static member, whose initial state holds an AnalyticMotion, is evaluated in closed form at any
 * time without storing samples. A dynamic member holds samples recorded with insertIBPS, is
 * interpolated between them, and fails outside its sampled span or its existence window. The
 * helpers build every sample from one uniformly accelerated, constant-spin trajectory, so each
 * result can be checked against exact values. Other tests cover clear(), the global and common
 * intervals, the lifetime of bodies kept by recorded histories, two-body energy and angular
 * momentum, and counts of messages captured from stderr.
 */
#include "velk/bodygroup.h"

#include "bodyTestSupport.h"
#include "support/captureStderr.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <osg/observer_ptr>
#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::countOf;
using velk::Double;
using velk::IBPS;
using velk::Quaternion;
using velk::Vector;
using velk_test::AnalyticMotion;
using velk_test::maxDifference;
using velk_test::microseconds;
using velk_test::RecordedAttitude;
using velk_test::RecordedMotion;
using velk_test::seconds;
using velk_test::vec;
using velk_test::zRotation;

// A body whose state comes from a closed-form motion (a static member).
osg::ref_ptr<velk::Body> staticBody(const std::string& name, const Vector& x0, const Vector& v0,
                                    const Vector& a) {
    // Only the initial conditions are set, at time 0, with no recorded samples, so the group
    // treats the body as a static member.
    osg::ref_ptr<velk::Body> body = new velk::Body;
    body->setName(name);
    IBPS initial;
    initial.time.set(seconds(0));
    // The AnalyticMotion gives x(t) = x0 + v0 t + a t^2 / 2, which the test of static members
    // checks at several times.
    initial.translational = new AnalyticMotion(x0, v0, a);
    body->initialConditions.set(initial);
    return body;
}

// A recorded state: position and velocity, optionally attitude and angular velocity.
IBPS recorded(const velk::Time& t, const Vector& x, const Vector& v) {
    // The rotational part stays unset, which the test of neighbouring samples uses to make two
    // samples differ in their properties.
    IBPS s;
    s.time.set(t);
    s.translational = new RecordedMotion(x, v);
    return s;
}

IBPS recorded(const velk::Time& t, const Vector& x, const Vector& v, const Quaternion& q,
              const Vector& omega) {
    // Reuses the translational overload, so both overloads set the time and position in the same
    // way.
    IBPS s = recorded(t, x, v);
    s.rotational = new RecordedAttitude(q, omega);
    return s;
}

// A body recorded along uniformly accelerated motion x(t) = x0 + v0 t + a t^2 / 2, turning
// about z at a constant rate, sampled at 0, 100 and 400 seconds (the first sample is its
// initial state).
const Vector kX0 = vec("1.5e8", "-2e7", "3e5");
// Positions of about 1.5e8 m set the scale that the position tolerance in the interpolation test
// is based on.
const Vector kV0 = vec("-1200", "350", "15");
const Vector kA = vec("0.02", "-0.004", "0.001");
const Double kSpinRate("1e-3");  // radian per second about z

Vector positionAt(const Double& t) {
    // For example, at t = 100 the x component is 1.5e8 + 100 * (-1200) + 5000 * 0.02 = 149880100.
    return kX0 + t * kV0 + (t * t / Double(2)) * kA;
}
Vector velocityAt(const Double& t) {
    // At t = 100 the x component is -1200 + 100 * 0.02 = -1198.
    return kV0 + t * kA;
}
Quaternion attitudeAt(const Double& t) {
    // At t = 100 the body has turned 0.1 radian about z.
    return zRotation(kSpinRate * t);
}

IBPS sampleAt(long t_s) {
    const velk::Time t = seconds(t_s);
    // The time as a Double, passed to the closed-form helpers so that each recorded sample lies
    // exactly on the trajectory.
    const Double s = t.get_d();
    // The recorded angular velocity carries its time in x, so that a test can tell which
    // sample an interpolated state took it from.
    return recorded(t, positionAt(s), velocityAt(s), attitudeAt(s),
                    Vector(Double(t_s), Double(0), kSpinRate));
}

osg::ref_ptr<velk::Body> dynamicBody(const std::string& name) {
    osg::ref_ptr<velk::Body> body = new velk::Body;
    body->setName(name);
    // The initial state is the sample at 0 s; addBody records it as the body's first sample.
    body->initialConditions.set(sampleAt(0));
    return body;
}

TEST(BodyGroupTest, AddingTheSameBodyTwiceIsRefused) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    const auto sun = staticBody("Sun", vec("0", "0", "0"), vec("0", "0", "0"), vec("0", "0", "0"));
    // The first add succeeds and takes a reference to the body.
    EXPECT_TRUE(group->addBody(sun.get()));
    bool result = true;
    // The second add of the same address is refused and reports the error exactly once.
    const std::string err = captureStderr([&] { result = group->addBody(sun.get()); });
    EXPECT_FALSE(result);
    EXPECT_EQ(countOf(err, "error: Body already included in BodyGroup."), 1) << err;
    // The refused add leaves the membership unchanged.
    EXPECT_EQ(group->bodies().size(), 1u);
    // The group holds one reference to its member.
    EXPECT_EQ(sun->referenceCount(), 2);
}

// Both cases lack a translational property: one has an empty initial state, the other has none set
// at all.
TEST(BodyGroupTest, BodyWithoutTranslationalPropertyIsRefused) {
    struct Case {
        std::string name;
        bool initialSet;
        int unsetReports;
    };
    for (const Case& c : std::vector<Case>{
             {"EmptyInitialState", true,  0},
             {"UnsetInitialState", false, 1}
    }) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
        osg::ref_ptr<velk::Body> body = new velk::Body;
        // Only the EmptyInitialState case sets a default IBPS; in the other case, reading the
        // unset value reports "returning unset value" once.
        if (c.initialSet)
            body->initialConditions.set(IBPS());
        bool result = true;
        const std::string err = captureStderr([&] { result = group->addBody(body.get()); });
        EXPECT_FALSE(result);
        // Both cases must give the addBody error exactly once and leave the group empty.
        EXPECT_EQ(countOf(err, "|addBody] error: ...\n"), 1) << err;
        EXPECT_EQ(countOf(err, "returning unset value"), c.unsetReports) << err;
        EXPECT_TRUE(group->bodies().empty());
    }
}

TEST(BodyGroupTest, GetBodyFindsTheFirstMemberOfThatName) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    const Vector zero = vec("0", "0", "0");
    const auto first = staticBody("Earth", zero, zero, zero);
    const auto second = staticBody("Earth", zero, zero, zero);
    const auto moon = staticBody("Moon", zero, zero, zero);
    // Two bodies with the same name are both accepted, because duplicates are detected by address,
    // not by name.
    for (const auto& b : {first, second, moon})
        ASSERT_TRUE(group->addBody(b.get()));
    struct Case {
        std::string name;
        const velk::Body* expected;
    };
    // Lookup matches whole names only: the first of the two Earths is returned, and a prefix
    // ("Eart") or an empty name finds nothing.
    for (const Case& c : std::vector<Case>{
             {"Earth", first.get()},
             {"Moon",  moon.get() },
             {"Mars",  nullptr    },
             {"Eart",  nullptr    },
             {"",      nullptr    }
    }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(group->getBody(c.name), c.expected);
    }
}

TEST(BodyGroupTest, StaticMemberIsUpdatedToEachTimeWithoutStoringAnything) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    const auto earth = staticBody("Earth", vec("1.5e11", "0", "0"), vec("0", "29780", "0"),
                                  vec("-0.006", "0", "0"));
    ASSERT_TRUE(group->addBody(earth.get()));
    // Covers zero, one second, a day, a negative time and a year, all evaluated from the same
    // analytic motion.
    for (long t_s : {0L, 1L, 86400L, -3600L, 31557600L}) {
        SCOPED_TRACE(t_s);
        const velk::Time t = seconds(t_s);
        const Double s = t.get_d();
        Vector x;
        Vector v;
        ASSERT_TRUE(group->getInterpolatedPosVel(x, v, earth.get(), t));
        const Vector expectedX = vec("1.5e11", "0", "0") + s * vec("0", "29780", "0")
                                 + (s * s / Double(2)) * vec("-0.006", "0", "0");
        // Compared with ==, with no tolerance, against the same closed-form expression.
        EXPECT_TRUE(x == expectedX);
        EXPECT_TRUE(v == vec("0", "29780", "0") + s * vec("-0.006", "0", "0"));
        IBPS state;
        ASSERT_TRUE(group->getInterpolatedIBPS(state, earth.get(), t));
        // The state keeps the initial state's time; the body's own initial state is untouched.
        EXPECT_EQ(state.time.getRef(), seconds(0));
        const IBPS& initial = earth->initialConditions.getRef();
        EXPECT_TRUE(initial.translational->position() == vec("1.5e11", "0", "0"));
        // The updates count stays 0, showing that the queries never advanced the body's own motion
        // object.
        EXPECT_EQ(static_cast<const AnalyticMotion*>(initial.translational.get())->updates, 0);
    }
    // The const lookup finds no interval for a static member and reports this once, so evaluating
    // the member recorded no history.
    const std::string err = captureStderr([&] {
        EXPECT_EQ(static_cast<const velk::BodyGroup&>(*group).getBodyInterval(earth.get()),
                  nullptr);
    });
    EXPECT_EQ(countOf(err, "error: cannot use const version of getBodyInterval"), 1) << err;
}

TEST(BodyGroupTest, DynamicMemberIsExactAtItsSamples) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    const auto probe = dynamicBody("probe");
    ASSERT_TRUE(group->addBody(probe.get()));
    // addBody recorded the initial state; two more samples follow.
    EXPECT_TRUE(group->insertIBPS(sampleAt(400), probe.get(), false));
    EXPECT_TRUE(group->insertIBPS(sampleAt(100), probe.get(), false));
    const velk::BodyGroup::BodyInterval* interval =
        static_cast<const velk::BodyGroup&>(*group).getBodyInterval(probe.get());
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->data().size(), 3u);
    for (long t_s : {0L, 100L, 400L}) {
        SCOPED_TRACE(t_s);
        IBPS state;
        ASSERT_TRUE(group->getInterpolatedIBPS(state, probe.get(), seconds(t_s)));
        const IBPS expected = sampleAt(t_s);
        EXPECT_EQ(state.time.getRef(), seconds(t_s));
        EXPECT_TRUE(state.translational->position() == expected.translational->position());
        EXPECT_TRUE(state.translational->velocity() == expected.translational->velocity());
        // At a sample time the angular velocity is that sample's own; its x component equals the
        // sample's time in seconds.
        EXPECT_TRUE(state.rotational->angularVelocity() == expected.rotational->angularVelocity());
        // The attitude is checked with a tiny tolerance instead of ==.
        EXPECT_LT(maxDifference(state.rotational->attitude(), expected.rotational->attitude()),
                  Double("1e-30"));
    }
}

TEST(BodyGroupTest, DynamicMemberIsInterpolatedBetweenSamples) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    const auto probe = dynamicBody("probe");
    ASSERT_TRUE(group->addBody(probe.get()));
    ASSERT_TRUE(group->insertIBPS(sampleAt(100), probe.get(), false));
    ASSERT_TRUE(group->insertIBPS(sampleAt(400), probe.get(), false));
    struct Case {
        std::string name;
        velk::Time t;
        // The time of the sample whose angular velocity the interpolated state should carry.
        long lowerSample_s;
    };
    // Uniformly accelerated motion is reproduced by the cubic; positions are about 1.5e8 m,
    // so 1e-9 m is ten orders above 64-bit rounding and far below any modelling error.
    // The attitude turns at a constant rate, which the slerp reproduces to rounding.
    const Double positionTolerance("1e-9");
    const Double velocityTolerance("1e-12");
    const Double attitudeTolerance("1e-17");
    for (const Case& c : std::vector<Case>{
             {"JustAfterFirst",   microseconds(1),                0  },
             {"InsideFirstGap",   seconds(37),                    0  },
             {"JustBeforeSecond", seconds(100) - microseconds(1), 0  },
             {"JustAfterSecond",  seconds(100) + microseconds(1), 100},
             {"InsideSecondGap",  seconds(250),                   100},
             {"JustBeforeLast",   seconds(400) - microseconds(1), 100}
    }) {
        SCOPED_TRACE(c.name);
        IBPS state;
        ASSERT_TRUE(group->getInterpolatedIBPS(state, probe.get(), c.t));
        const Double s = c.t.get_d();
        EXPECT_EQ(state.time.getRef(), c.t);
        EXPECT_LT(maxDifference(state.translational->position(), positionAt(s)), positionTolerance);
        EXPECT_LT(maxDifference(state.translational->velocity(), velocityAt(s)), velocityTolerance);
        EXPECT_LT(maxDifference(state.rotational->attitude(), attitudeAt(s)), attitudeTolerance);
        // The angular velocity is the earlier sample's.
        EXPECT_TRUE(state.rotational->angularVelocity()
                    == Vector(Double(c.lowerSample_s), Double(0), kSpinRate));

        // Prefilled with 7s so that a value the query fails to write would be noticed.
        Vector x = vec("7", "7", "7");
        Vector v = vec("7", "7", "7");
        ASSERT_TRUE(group->getInterpolatedPosVel(x, v, probe.get(), c.t));
        EXPECT_TRUE(x == state.translational->position());
        EXPECT_TRUE(v == state.translational->velocity());
        Vector xOnly;
        Vector vOnly;
        // The position-only and velocity-only queries must agree exactly with the combined one.
        ASSERT_TRUE(group->getInterpolatedPosition(xOnly, probe.get(), c.t));
        ASSERT_TRUE(group->getInterpolatedVelocity(vOnly, probe.get(), c.t));
        EXPECT_TRUE(xOnly == x);
        EXPECT_TRUE(vOnly == v);
    }
}

struct OutsideCase {
    std::string name;
    velk::Time t;
    // The message the interval is expected to report for a time outside its samples.
    std::string intervalError;
};

// Failures name the case.
void PrintTo(const OutsideCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the same out-of-span checks for each OutsideCase value.
class BodyGroupOutsideSpanTest : public testing::TestWithParam<OutsideCase> {};

TEST_P(BodyGroupOutsideSpanTest, FailsWithTheIntervalsAndTheGroupsReports) {
    const OutsideCase& c = GetParam();
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    const auto probe = dynamicBody("probe");
    ASSERT_TRUE(group->addBody(probe.get()));
    // The samples span 0 to 100 s only.
    ASSERT_TRUE(group->insertIBPS(sampleAt(100), probe.get(), false));
    IBPS state;
    // Distinct prefilled values show that the failed query writes neither x nor v.
    Vector x = vec("7", "7", "7");
    Vector v = vec("8", "8", "8");
    bool result = true;
    bool posVel = true;
    const std::string err = captureStderr([&] {
        result = group->getInterpolatedIBPS(state, probe.get(), c.t);
        posVel = group->getInterpolatedPosVel(x, v, probe.get(), c.t);
    });
    EXPECT_FALSE(result);
    EXPECT_FALSE(posVel);
    // Each of the two queries reports once, giving two reports.
    EXPECT_EQ(countOf(err, "error: " + c.intervalError), 2) << err;
    // The group adds its own debug line naming the body and its dynamic flag for each failed
    // query.
    EXPECT_EQ(countOf(err, "debug: problems... body: [probe] dynamic: 1"), 2) << err;
    EXPECT_TRUE(x == vec("7", "7", "7"));
    EXPECT_TRUE(v == vec("8", "8", "8"));
}

// One microsecond before the first sample and one microsecond after the last.
INSTANTIATE_TEST_SUITE_P(
    Outside, BodyGroupOutsideSpanTest,
    testing::ValuesIn(std::vector<OutsideCase>{
        {"BeforeFirstSample", seconds(0) - microseconds(1),   "value requested is below minimum"},
        {"AfterLastSample",   seconds(100) + microseconds(1), "value requested is above maximum"},
}),
    [](const auto& info) { return info.param.name; });

TEST(BodyGroupTest, OutsideTheExistenceWindowFailsSilently) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    const Vector zero = vec("0", "0", "0");
    // The comet is static and limited to the window from 10 s to 20 s.
    const auto comet = staticBody("comet", vec("1", "2", "3"), zero, zero);
    comet->existenceStart.set(seconds(10));
    comet->existenceEnd.set(seconds(20));
    const auto probe = dynamicBody("probe");
    // The probe's existence ends at 50 s, while its samples run to 100 s.
    probe->existenceEnd.set(seconds(50));
    ASSERT_TRUE(group->addBody(comet.get()));
    ASSERT_TRUE(group->addBody(probe.get()));
    ASSERT_TRUE(group->insertIBPS(sampleAt(100), probe.get(), false));
    struct Case {
        std::string name;
        const velk::Body* body;
        velk::Time t;
        bool expected;
    };
    for (const Case& c : std::vector<Case>{
             {"StaticBeforeStart",            comet.get(), seconds(10) - microseconds(1), false},
             {"StaticAtStart",                comet.get(), seconds(10),                   true },
             {"StaticAtEnd",                  comet.get(), seconds(20),                   true },
             {"StaticAfterEnd",               comet.get(), seconds(20) + microseconds(1), false},
             {"DynamicAtEnd",                 probe.get(), seconds(50),                   true },
             {"DynamicAfterEndInsideSamples", probe.get(), seconds(60),                   false}
    }) {
        SCOPED_TRACE(c.name);
        Vector x = vec("7", "7", "7");
        // Starts as the opposite of the expected result, so a query that never assigns it fails
        // the check.
        bool result = !c.expected;
        const std::string err =
            captureStderr([&] { result = group->getInterpolatedPosition(x, c.body, c.t); });
        EXPECT_EQ(result, c.expected);
        // Outside the existence window the query fails without writing anything to stderr.
        EXPECT_EQ(err, "");
        if (!c.expected) {
            EXPECT_TRUE(x == vec("7", "7", "7"));
        }
    }
}

TEST(BodyGroupTest, DynamicBodyWithoutRecordedStatesReports) {
    // A dynamic body that is not a member has no interval until a state is recorded.
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    // Never added to the group, so it has no recorded states.
    const auto stranger = dynamicBody("stranger");
    IBPS state;
    bool result = true;
    const std::string err = captureStderr(
        [&] { result = group->getInterpolatedIBPS(state, stranger.get(), seconds(0)); });
    EXPECT_FALSE(result);
    // The const lookup reports once, and the debug line ends right after the name, with no dynamic
    // field.
    EXPECT_EQ(countOf(err, "error: cannot use const version of getBodyInterval"), 1) << err;
    EXPECT_EQ(countOf(err, "debug: problems... body: [stranger]\n"), 1) << err;
}

TEST(BodyGroupTest, InsertIBPSReportsDuplicatesUnlessReplacing) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    const auto probe = dynamicBody("probe");
    ASSERT_TRUE(group->addBody(probe.get()));
    bool result = true;
    // Inserting a second sample at 0 s without replace is refused and reported as a duplicate.
    const std::string err =
        captureStderr([&] { result = group->insertIBPS(sampleAt(0), probe.get(), false); });
    EXPECT_FALSE(result);
    EXPECT_EQ(countOf(err, "debug: called Interval<T>::insert() with duplicate entry"), 1);
    IBPS moved = recorded(seconds(0), vec("1", "1", "1"), vec("0", "0", "0"));
    // With replace set, the same time is overwritten, and the next query returns the new position
    // (1, 1, 1).
    EXPECT_TRUE(group->insertIBPS(moved, probe.get(), true));
    Vector x;
    ASSERT_TRUE(group->getInterpolatedPosition(x, probe.get(), seconds(0)));
    EXPECT_TRUE(x == vec("1", "1", "1"));
}

TEST(BodyGroupTest, NeighbouringSamplesWithoutTheSamePropertiesAreRefused) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    const auto probe = dynamicBody("probe");
    ASSERT_TRUE(group->addBody(probe.get()));
    // The later sample lacks the attitude that the earlier one carries.
    ASSERT_TRUE(
        group->insertIBPS(recorded(seconds(100), positionAt(Double(100)), velocityAt(Double(100))),
                          probe.get(), false));
    IBPS state;
    bool result = true;
    const std::string err = captureStderr(
        [&] { result = group->getInterpolatedIBPS(state, probe.get(), seconds(50)); });
    EXPECT_FALSE(result);
    EXPECT_EQ(countOf(err, "error: samples of body [probe] differ in their properties"), 1) << err;
}

TEST(BodyGroupTest, ClearEmptiesNameMembersAndHistories) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    EXPECT_TRUE(group->setName("solar system"));
    EXPECT_EQ(group->getName(), "solar system");
    const auto probe = dynamicBody("probe");
    ASSERT_TRUE(group->addBody(probe.get()));
    // Held as a member and beside its recorded states.
    EXPECT_EQ(probe->referenceCount(), 3);
    // clear resets the name, the members and the recorded histories together.
    group->clear();
    EXPECT_EQ(group->getName(), "");
    EXPECT_TRUE(group->bodies().empty());
    // Only the test's own reference is left after clear.
    EXPECT_EQ(probe->referenceCount(), 1);
    const std::string err = captureStderr([&] {
        EXPECT_EQ(static_cast<const velk::BodyGroup&>(*group).getBodyInterval(probe.get()),
                  nullptr);
    });
    // The probe's history is gone as well.
    EXPECT_EQ(countOf(err, "cannot use const version of getBodyInterval"), 1);
    // The body can be added again.
    EXPECT_TRUE(group->addBody(probe.get()));
}

TEST(BodyGroupTest, CreatingGetBodyIntervalMakesAnEmptyStoringInterval) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    const Vector zero = vec("0", "0", "0");
    const auto sun = staticBody("Sun", zero, zero, zero);
    // The non-const lookup creates an interval even for a body that is not a member.
    velk::BodyGroup::BodyInterval* interval = group->getBodyInterval(sun.get());
    ASSERT_NE(interval, nullptr);
    // The created interval stores all states and starts empty.
    EXPECT_TRUE(interval->storeAll());
    EXPECT_TRUE(interval->data().empty());
    // A second call returns the same interval instead of creating another.
    EXPECT_EQ(group->getBodyInterval(sun.get()), interval);
}

// The recorded-state table is keyed by the body's address. A body whose states are recorded
// (here a non-member) stays alive while the group keeps them, so the span queries never read
// a freed body.
TEST(BodyGroupTest, RecordedStatesKeepTheirBodyAlive) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    osg::ref_ptr<velk::Body> visitor = dynamicBody("visitor");
    for (const long t_s : {0L, 100L, 400L}) {
        // insertIBPS accepts states for a body that was never added as a member.
        ASSERT_TRUE(group->insertIBPS(sampleAt(t_s), visitor.get(), false));
    }
    const osg::observer_ptr<velk::Body> watch(visitor.get());
    // Drops the test's own reference; the body stays valid only because the group still holds one.
    visitor = nullptr;
    ASSERT_TRUE(watch.valid());

    velk::Time start, stop;
    // With one history, both the global and the common interval span 0 to 400 s.
    ASSERT_TRUE(group->getGlobalInterval(start, stop, false));
    EXPECT_EQ(start, seconds(0));
    EXPECT_EQ(stop, seconds(400));
    ASSERT_TRUE(group->getCommonInterval(start, stop, false));
    EXPECT_EQ(start, seconds(0));
    EXPECT_EQ(stop, seconds(400));

    // Released with the group's states.
    group->clear();
    // Clearing the group releases its last reference, so the body is destroyed.
    EXPECT_FALSE(watch.valid());
}

// A body made after another one with recorded states was released (the allocator likes to
// put it at the freed address) starts with its own history only.
TEST(BodyGroupTest, NewBodyStartsWithItsOwnHistory) {
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    osg::ref_ptr<velk::Body> visitor = dynamicBody("visitor");
    for (const long t_s : {0L, 100L, 400L}) {
        ASSERT_TRUE(group->insertIBPS(sampleAt(t_s), visitor.get(), false));
    }
    // The visitor's history stays in the group after the test's reference is dropped.
    visitor = nullptr;

    osg::ref_ptr<velk::Body> newcomer = new velk::Body;
    newcomer->setName("newcomer");
    newcomer->initialConditions.set(sampleAt(100));
    ASSERT_TRUE(group->addBody(newcomer.get()));
    const velk::BodyGroup::BodyInterval* own =
        static_cast<const velk::BodyGroup&>(*group).getBodyInterval(newcomer.get());
    ASSERT_NE(own, nullptr);
    // The newcomer's interval holds only the initial sample recorded by addBody, at 100 s.
    ASSERT_EQ(own->data().size(), 1u);
    EXPECT_EQ(own->data().front().time.get(), seconds(100));
}

// Two point masses: the totals about the centre of mass depend on the relative motion alone.
// With the reduced mass mr = m1 m2 / (m1 + m2), r and v the second body's position and
// velocity relative to the first, the energy is mr v^2 / 2 - G m1 m2 / |r| and the angular
// momentum mr r x v. (This binary links the velk library alone; the totals are part of it.)
TEST(BodyGroupTest, TotalsOfTwoPointMassesFollowTheirRelativeMotion) {
    const Vector x1 = vec("1.5e8", "-2e7", "3e5");
    const Vector v1 = vec("-1200", "350", "15");
    const Vector x2 = vec("-4e7", "6e7", "-1e6");
    const Vector v2 = vec("800", "-90", "40");
    // Zero acceleration keeps both velocities constant, so their positions change linearly, as the
    // relative position below assumes.
    const osg::ref_ptr<velk::Body> first = staticBody("first", x1, v1, Vector());
    const osg::ref_ptr<velk::Body> second = staticBody("second", x2, v2, Vector());
    ASSERT_TRUE(first->setMu(Double("3.986004418e14")));
    ASSERT_TRUE(second->setMu(Double("4.9048695e12")));
    const osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    ASSERT_TRUE(group->addBody(first.get()));
    ASSERT_TRUE(group->addBody(second.get()));
    const velk::Time t = seconds(1000);

    Double E;
    Vector L;
    // Point masses read the stand-in moment's unset centre of mass (reported, zero used).
    captureStderr([&] {
        E = group->totalEnergy(t);
        L = group->totalAngularMomentum(t);
    });
    const Double m1 = first->getMass();
    const Double m2 = second->getMass();
    const Double mr = m1 * m2 / (m1 + m2);
    // At t = 1000 the x component is (-4e7 - 1.5e8) + 1000 * (800 + 1200) = -1.88e8.
    const Vector r = (x2 - x1) + t.get_d() * (v2 - v1);
    const Vector v = v2 - v1;
    const Double kinetic = mr * (v * v) / 2;
    // The first body's mu times the second body's mass gives the G m1 m2 of the potential.
    const Double potential = -(first->getMu() * m2) / velk::sqrt(r * r);
    // The tolerance is relative to the size of the two terms, since they partly cancel in the sum.
    EXPECT_LE(velk::abs(E - (kinetic + potential)),
              Double("1e-15") * (velk::abs(kinetic) + velk::abs(potential)));
    const Vector wantL = mr * velk::crossProduct(r, v);
    // The tolerance on the angular momentum is relative to the length of the expected vector.
    EXPECT_LE(maxDifference(L, wantL), Double("1e-15") * velk::sqrt(wantL * wantL));
}

}  // namespace
