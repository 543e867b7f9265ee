#include "velk/spline.h"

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
using velk::Vector;
using velk_test::maxDifference;
using velk_test::microseconds;
using velk_test::seconds;
using velk_test::vec;

typedef velk::PhysicalSpline<Vector> Spline;

// Motion with a constant jerk, x(t) = x0 + v0 t + a t^2 / 2 + j t^3 / 6, is a polynomial of
// degree three (two for j = 0), so the cubic through its ends reproduces it everywhere; the
// only error is rounding at the working precision (64 bits, about 1e-19 relative). Positions
// reach 1e7 m, so 1e-9 m (and 1e-9 m/s) leaves a margin of several orders of magnitude above
// rounding. The cases of degree three are the ones that see the cubic term of the spline.
struct MotionCase {
    std::string name;
    Vector x0, v0, a, j;
    long t0_s, t1_s;
};

// Failures name the case.
void PrintTo(const MotionCase& c, std::ostream* os) {
    *os << c.name;
}

Vector positionAt(const MotionCase& c, const Double& t) {
    return c.x0 + t * c.v0 + (t * t / Double(2)) * c.a + (t * t * t / Double(6)) * c.j;
}
Vector velocityAt(const MotionCase& c, const Double& t) {
    return c.v0 + t * c.a + (t * t / Double(2)) * c.j;
}

class SplineMotionTest : public testing::TestWithParam<MotionCase> {};

TEST_P(SplineMotionTest, ReproducesPolynomialMotionOfDegreeThreeInsideTheSpan) {
    const MotionCase& c = GetParam();
    const velk::Time t0 = seconds(c.t0_s);
    const velk::Time t1 = seconds(c.t1_s);
    osg::ref_ptr<Spline> spline = new Spline;
    ASSERT_TRUE(spline->set(positionAt(c, t0.get_d()), velocityAt(c, t0.get_d()), t0,
                            positionAt(c, t1.get_d()), velocityAt(c, t1.get_d()), t1));
    const Double tolerance("1e-9");
    // Both ends, the middle, and points at uneven fractions of the span (in microseconds).
    const long span_us = (c.t1_s - c.t0_s) * 1000000;
    for (long step_us :
         {0L, 1L, span_us / 7, span_us / 4, span_us / 2, span_us * 3 / 5, span_us - 1, span_us}) {
        SCOPED_TRACE(step_us);
        const velk::Time t = t0 + microseconds(step_us);
        Vector x;
        Vector v;
        ASSERT_TRUE(spline->get(x, v, t));
        EXPECT_LT(maxDifference(x, positionAt(c, t.get_d())), tolerance);
        EXPECT_LT(maxDifference(v, velocityAt(c, t.get_d())), tolerance);
    }
}

std::vector<MotionCase> motionCases() {
    const Vector none = vec("0", "0", "0");
    std::vector<MotionCase> cases;
    cases.push_back({"UniformAlongX", none, vec("1", "0", "0"), none, none, 0, 10});
    cases.push_back({"UniformOblique", vec("1e6", "-2e5", "3"), vec("-30", "12.5", "7"), none, none,
                     100, 3700});
    cases.push_back({"AcceleratedFromRest", none, none, vec("0", "0", "-9.81"), none, 0, 60});
    cases.push_back({"AcceleratedOblique", vec("1.5e5", "2.5e5", "-4e5"), vec("30", "-29", "1"),
                     vec("0.006", "-0.002", "0.0001"), none, -500, 1300});
    cases.push_back({"JerkFromRest", none, none, none, vec("0.5", "0", "0"), 0, 60});
    cases.push_back({"JerkOblique", vec("1.5e5", "2.5e5", "-4e5"), vec("30", "-29", "1"),
                     vec("0.006", "-0.002", "0.0001"), vec("2e-6", "-3e-6", "1e-7"), -500, 1300});
    cases.push_back({"JerkAgainstAcceleration", vec("-7e6", "1e6", "2e3"), vec("-12", "40", "0.5"),
                     vec("0.02", "0", "-0.001"), vec("-4e-5", "1e-5", "0"), 2000, 2600});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Motions, SplineMotionTest, testing::ValuesIn(motionCases()),
                         [](const auto& info) { return info.param.name; });

TEST(SplineTest, UniformMotionHasValueFiveAtTheMiddle) {
    osg::ref_ptr<Spline> spline = new Spline;
    ASSERT_TRUE(spline->set(vec("0", "0", "0"), vec("1", "0", "0"), seconds(0), vec("10", "0", "0"),
                            vec("1", "0", "0"), seconds(10)));
    Vector x;
    Vector v;
    ASSERT_TRUE(spline->get(x, v, seconds(5)));
    // a = b = 0 exactly; the value carries only the rounding of the time conversion.
    EXPECT_LT(maxDifference(x, vec("5", "0", "0")), Double("1e-17"));
    EXPECT_TRUE(v == vec("1", "0", "0"));
}

TEST(SplineTest, EndsAreReproducedExactly) {
    const Vector x0 = vec("1.25", "-3", "7");
    const Vector d0 = vec("0.5", "2", "-1");
    const Vector x1 = vec("4", "0.75", "6");
    const Vector d1 = vec("-1", "3", "0.25");
    osg::ref_ptr<Spline> spline = new Spline;
    ASSERT_TRUE(spline->set(x0, d0, seconds(2), x1, d1, seconds(6)));
    Vector x;
    Vector v;
    ASSERT_TRUE(spline->get(x, v, seconds(2)));
    EXPECT_TRUE(x == x0);
    EXPECT_TRUE(v == d0);
    // At the end the cubic sums to x1 through rounded coefficients: within rounding of the
    // largest term (about 10 here), so 1e-17 is a few units of the last place.
    ASSERT_TRUE(spline->get(x, v, seconds(6)));
    EXPECT_LT(maxDifference(x, x1), Double("1e-17"));
    EXPECT_LT(maxDifference(v, d1), Double("1e-17"));
}

struct OutsideCase {
    std::string name;
    velk::Time t;
    std::string error;
    bool atEnd;  // true: the end values are given, false: the start values
};

// Failures name the case.
void PrintTo(const OutsideCase& c, std::ostream* os) {
    *os << c.name;
}

class SplineOutsideTest : public testing::TestWithParam<OutsideCase> {};

TEST_P(SplineOutsideTest, GivesTheNearerEndAndReports) {
    const OutsideCase& c = GetParam();
    const Vector x0 = vec("1", "2", "3");
    const Vector d0 = vec("4", "5", "6");
    const Vector x1 = vec("7", "8", "9");
    const Vector d1 = vec("10", "11", "12");
    osg::ref_ptr<Spline> spline = new Spline;
    ASSERT_TRUE(spline->set(x0, d0, seconds(10), x1, d1, seconds(20)));
    Vector x;
    Vector v;
    bool result = true;
    const std::string err = captureStderr([&] { result = spline->get(x, v, c.t); });
    EXPECT_FALSE(result);
    EXPECT_TRUE(x == (c.atEnd ? x1 : x0));
    EXPECT_TRUE(v == (c.atEnd ? d1 : d0));
    EXPECT_EQ(countOf(err, "error: " + c.error), 1) << err;
    EXPECT_EQ(countOf(err, "debug: t.: "), 1) << err;
    EXPECT_EQ(countOf(err, "debug: t0: 10.000000"), 1) << err;
    EXPECT_EQ(countOf(err, "debug: t1: 20.000000"), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Outside, SplineOutsideTest,
    testing::ValuesIn(std::vector<OutsideCase>{
        {"OneMicrosecondBeforeStart", seconds(10) - microseconds(1), "t < t0", false},
        {"LongBeforeStart",           seconds(-1000),                "t < t0", false},
        {"OneMicrosecondAfterEnd",    seconds(20) + microseconds(1), "t > t1", true },
}),
    [](const auto& info) { return info.param.name; });

TEST(SplineTest, GetBeforeSetFailsSilentlyAndLeavesOutputs) {
    osg::ref_ptr<Spline> spline = new Spline;
    Vector x = vec("1", "1", "1");
    Vector v = vec("2", "2", "2");
    bool result = true;
    const std::string err = captureStderr([&] { result = spline->get(x, v, seconds(0)); });
    EXPECT_FALSE(result);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(x == vec("1", "1", "1"));
    EXPECT_TRUE(v == vec("2", "2", "2"));
}

TEST(SplineTest, EqualEndTimesRefuseSetAndGet) {
    osg::ref_ptr<Spline> spline = new Spline;
    EXPECT_FALSE(spline->set(vec("0", "0", "0"), vec("1", "0", "0"), seconds(3), vec("1", "0", "0"),
                             vec("1", "0", "0"), seconds(3)));
    Vector x = vec("1", "1", "1");
    Vector v = vec("2", "2", "2");
    bool result = true;
    const std::string err = captureStderr([&] { result = spline->get(x, v, seconds(3)); });
    EXPECT_FALSE(result);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(x == vec("1", "1", "1"));
    EXPECT_TRUE(v == vec("2", "2", "2"));
}

}  // namespace
