/*
 * Tests velk::Slerp, which takes two attitude quaternions with their times through set and returns
 * through get the attitude at a time between them. Each test builds a Slerp, calls set once and
 * then get at chosen times. The results are checked against quaternions built here and against an
 * inner product, norm and rotation angle computed locally. The cases cover a known quarter turn,
 * unit length and a constant turning rate along the shorter arc, ends given with opposite signs,
 * equal attitudes, times outside the span with their stderr reports, and get before set or with
 * equal end times.
 */
#include "velk/slerp.h"

#include "bodyTestSupport.h"
#include "support/captureStderr.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::countOf;
using velk::Double;
using velk::Quaternion;
using velk_test::maxDifference;
using velk_test::microseconds;
using velk_test::quaternion;
using velk_test::seconds;
using velk_test::zRotation;

// Four-component inner product and norm, computed here independently of the slerp.
Double dot(const Quaternion& p, const Quaternion& q) {
    // For unit quaternions this is the cosine of half the rotation between the two attitudes,
    // which rotationAngle relies on.
    return p.s * q.s + p.v.x * q.v.x + p.v.y * q.v.y + p.v.z * q.v.z;
}
Double norm(const Quaternion& q) {
    return velk::sqrt(dot(q, q));
}

// The angle of the rotation that takes attitude p to attitude q, radian, in [0, pi]: twice
// the angle between the two unit quaternions taken on the shorter arc.
Double rotationAngle(const Quaternion& p, const Quaternion& q) {
    // The abs folds q and −q, which are the same attitude, onto one angle: a dot of cos 0.5 gives
    // 1 radian, and so does a dot of −cos 0.5.
    return Double(2) * velk::acos(velk::abs(dot(p, q)));
}

// Working precision is 64 bits (about 1e-19); the series functions and one normalisation add
// a few units of the last place, so 1e-17 is a tight but safe bound on components.
const Double kComponentTolerance("1e-17");
// Angles recovered through acos near 1 lose half the digits (acos(1 - e) ~ sqrt(2e)), so
// linearity of the angle is checked to 1e-8 radian.
const Double kAngleTolerance("1e-8");

TEST(SlerpTest, QuarterAndMiddleOfAQuarterTurnAboutZ) {
    // Degrees to radians, so 22.5 degrees becomes pi/8.
    const Double deg = velk::pi() / Double(180);
    osg::ref_ptr<velk::Slerp> slerp = new velk::Slerp;
    // A 90 degree turn over 100 seconds turns at a constant rate, so 25 s expects 22.5 degrees and
    // 50 s expects 45.
    slerp->set(zRotation(velk::zero()), seconds(0), zRotation(Double(90) * deg), seconds(100));
    struct Case {
        std::string name;
        velk::Time t;
        Double angleDeg;
    };
    for (const Case& c : std::vector<Case>{
             {"Start",   seconds(0),   Double(0)     },
             {"Quarter", seconds(25),  Double("22.5")},
             {"Middle",  seconds(50),  Double(45)    },
             {"End",     seconds(100), Double(90)    }
    }) {
        SCOPED_TRACE(c.name);
        Quaternion q;
        // Both ends of the span count as inside, so get must succeed at 0 s and at 100 s.
        ASSERT_TRUE(slerp->get(q, c.t));
        EXPECT_LT(maxDifference(q, zRotation(c.angleDeg * deg)), kComponentTolerance);
    }
}

struct ArcCase {
    std::string name;
    Quaternion q0;
    Quaternion q1;
};

// Failures name the case.
void PrintTo(const ArcCase& c, std::ostream* os) {
    *os << c.name;
}

// The angle and axis come in as strings so that Double parses them at working precision. The axis
// is normalised so that its length does not scale the vector part, which is sin(angle/2) times the
// unit axis.
Quaternion axisRotation(const char* angle, const char* x, const char* y, const char* z) {
    velk::Vector axis = velk_test::vec(x, y, z);
    axis.normalize();
    const Double half = Double(angle) / Double(2);
    const Double s = velk::sin(half);
    return quaternion(velk::cos(half), s * axis.x, s * axis.y, s * axis.z);
}

// Gives the same attitude with the opposite sign; the table uses it to hand set an end whose inner
// product with the start is negative.
Quaternion negated(const Quaternion& q) {
    return quaternion(Double(-q.s), Double(-q.v.x), Double(-q.v.y), Double(-q.v.z));
}

class SlerpArcTest : public testing::TestWithParam<ArcCase> {};

TEST_P(SlerpArcTest, KeepsUnitLengthAndTurnsAtAConstantRateAlongTheShorterArc) {
    const ArcCase& c = GetParam();
    const velk::Time t0 = seconds(1000);
    const velk::Time t1 = seconds(1800);
    osg::ref_ptr<velk::Slerp> slerp = new velk::Slerp;
    slerp->set(c.q0, t0, c.q1, t1);
    const Double total = rotationAngle(c.q0, c.q1);
    // The span is 800 s, so a step of 267 s is a fraction of 267/800 = 0.33375 of the total turn.
    const Double span = (t1 - t0).get_d();
    // The steps include both ends, one second after the start and one second before the end.
    for (long step_s : {0L, 1L, 100L, 267L, 400L, 555L, 799L, 800L}) {
        SCOPED_TRACE(step_s);
        const velk::Time t = t0 + seconds(step_s);
        Quaternion q;
        ASSERT_TRUE(slerp->get(q, t));
        EXPECT_LT(velk::abs(norm(q) - velk::one()), kComponentTolerance);
        // The body turns by the fraction of the span elapsed, of the total turn, and never
        // by more than half a turn overall (the shorter arc).
        const Double fraction = Double(step_s) / span;
        // Checking the distance to both ends places the attitude on the arc between them, not
        // merely at the right angle from q0 in some other direction.
        EXPECT_LT(velk::abs(rotationAngle(c.q0, q) - fraction * total), kAngleTolerance);
        EXPECT_LT(velk::abs(rotationAngle(q, c.q1) - (velk::one() - fraction) * total),
                  kAngleTolerance);
        // The attitude stays on the short arc: its inner product with q0 never turns negative
        // (for arcs of this table, below half a turn of the body).
        EXPECT_GT(dot(q, c.q0), Double(0));
    }
}

// The table covers a turn from the identity, an oblique turn from a tilted start, ends whose inner
// product is negative, a turn of 3 radians given with the opposite sign, and a turn of 1e-7 radian
// where the two ends nearly coincide.
INSTANTIATE_TEST_SUITE_P(
    Arcs, SlerpArcTest,
    testing::ValuesIn(std::vector<ArcCase>{
        {"QuarterTurnAboutZ",                   axisRotation("0",   "0", "0", "1"),
         axisRotation("1.5707963267948966192",                                                                "0",   "0", "1")   },
        {"ObliqueAxisFromTiltedStart",          axisRotation("0.3", "1", "0", "0"),
         axisRotation("2.1",                                                                                  "1",   "2", "-1")  },
        {"SecondGivenWithNegativeInnerProduct", axisRotation("0.2", "0", "1", "0"),
         negated(axisRotation("1.7",                                                                          "0",   "1", "0"))  },
        {"NearlyHalfTurnGivenAsOppositeSign",   axisRotation("0",   "0", "0", "1"),
         negated(axisRotation("3.0",                                                                          "0.6", "0", "0.8"))},
        {"TinyTurn",                            axisRotation("0.1", "0", "0", "1"), axisRotation("0.1000001", "0",   "0", "1")   },
}),
    [](const auto& info) { return info.param.name; });

// Flipping the sign of q1 must not change any attitude between the ends, only possibly the sign of
// the quaternion returned.
TEST(SlerpTest, NegatedEndGivesTheSameAttitudesAsTheEndItself) {
    const Quaternion q0 = axisRotation("0.4", "0", "0", "1");
    const Quaternion q1 = axisRotation("2.5", "0", "1", "1");
    osg::ref_ptr<velk::Slerp> plain = new velk::Slerp;
    osg::ref_ptr<velk::Slerp> flipped = new velk::Slerp;
    plain->set(q0, seconds(0), q1, seconds(10));
    flipped->set(q0, seconds(0), negated(q1), seconds(10));
    for (long s : {1L, 3L, 5L, 9L}) {
        SCOPED_TRACE(s);
        Quaternion a;
        Quaternion b;
        ASSERT_TRUE(plain->get(a, seconds(s)));
        ASSERT_TRUE(flipped->get(b, seconds(s)));
        // An absolute inner product of 1 means a and b are the same attitude up to sign, so the
        // check accepts either sign.
        EXPECT_LT(velk::abs(velk::abs(dot(a, b)) - velk::one()), kComponentTolerance);
    }
}

// These cases include q1 = −q0, which is the same attitude, so every time must give q0 with
// success and nothing written to stderr.
TEST(SlerpTest, EqualAttitudesGiveTheFirstAttitude) {
    struct Case {
        std::string name;
        Quaternion q0;
        Quaternion q1;
    };
    const Quaternion q = axisRotation("1.1", "1", "1", "0");
    for (const Case& c : std::vector<Case>{
             {"Identity",     quaternion(velk::one(), velk::zero(), velk::zero(), velk::zero()),
              quaternion(velk::one(),                                                                         velk::zero(),            velk::zero(),           velk::zero())            },
             {"SameRotation", q,                      q           },
             {"OppositeSign",  quaternion(velk::one(),            velk::zero(),           velk::zero(),             velk::zero()),
              quaternion(Double(-1), velk::zero(), velk::zero(), velk::zero())}
    }) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<velk::Slerp> slerp = new velk::Slerp;
        // A span of 4 s is sampled at both ends and at two points inside it.
        slerp->set(c.q0, seconds(0), c.q1, seconds(4));
        for (long s : {0L, 1L, 2L, 4L}) {
            Quaternion out;
            bool result = false;
            const std::string err = captureStderr([&] { result = slerp->get(out, seconds(s)); });
            EXPECT_TRUE(result);
            EXPECT_EQ(err, "");
            EXPECT_LT(maxDifference(out, c.q0), kComponentTolerance);
        }
    }
}

TEST(SlerpTest, OneMicrosecondAfterTheEndGivesTheEndAndReports) {
    const Quaternion q0 = zRotation(velk::zero());
    const Quaternion q1 = zRotation(velk::halfpi());
    osg::ref_ptr<velk::Slerp> slerp = new velk::Slerp;
    slerp->set(q0, seconds(0), q1, seconds(8));
    Quaternion q;
    bool result = true;
    // One microsecond past t1 makes get return false, give q1 and report the time and both ends
    // with six decimals.
    std::string err = captureStderr([&] { result = slerp->get(q, seconds(8) + microseconds(1)); });
    EXPECT_FALSE(result);
    EXPECT_LT(maxDifference(q, q1), kComponentTolerance);
    EXPECT_EQ(countOf(err, "error: t > t1"), 1) << err;
    EXPECT_EQ(countOf(err, "debug: t.: 8.000001"), 1) << err;
    EXPECT_EQ(countOf(err, "debug: t0: 0.000000"), 1) << err;
    EXPECT_EQ(countOf(err, "debug: t1: 8.000000"), 1) << err;

    // A time before t0 also returns false, but gives q0 and reports t < t0 instead.
    err = captureStderr([&] { result = slerp->get(q, seconds(-1)); });
    EXPECT_FALSE(result);
    EXPECT_LT(maxDifference(q, q0), kComponentTolerance);
    EXPECT_EQ(countOf(err, "error: t < t0"), 1) << err;
    EXPECT_EQ(countOf(err, "debug: t.: -1.000000"), 1) << err;
}

TEST(SlerpTest, GetBeforeSetOrWithEqualTimesFailsSilently) {
    // An output of all sevens is not a rotation, so any write to q would show up in the
    // comparison.
    const Quaternion untouched = quaternion(Double(7), Double(7), Double(7), Double(7));
    osg::ref_ptr<velk::Slerp> slerp = new velk::Slerp;
    Quaternion q = untouched;
    bool result = true;
    // Before any set, get returns false, prints nothing and leaves its output as it was.
    std::string err = captureStderr([&] { result = slerp->get(q, seconds(0)); });
    EXPECT_FALSE(result);
    EXPECT_EQ(err, "");
    EXPECT_LT(maxDifference(q, untouched), kComponentTolerance);

    // With t0 equal to t1, get fails the same silent way even at the shared time 2 s, where it is
    // at both ends at once.
    slerp->set(zRotation(velk::zero()), seconds(2), zRotation(velk::halfpi()), seconds(2));
    err = captureStderr([&] { result = slerp->get(q, seconds(2)); });
    EXPECT_FALSE(result);
    EXPECT_EQ(err, "");
    EXPECT_LT(maxDifference(q, untouched), kComponentTolerance);
}

}  // namespace
