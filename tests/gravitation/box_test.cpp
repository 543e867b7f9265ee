/*
 * Tests velk::Box, an axis-aligned box with Double bounds. It covers building a box from two
 * corners or from six values, containment with closed faces, the set flag and the stderr reports
 * that reads of an unset box give, copying, the precision a stored bound keeps, and
 * velk::randomPointInBox. The corner cases are parameterised and run with both corner orders. The
 * random-point test predicts each coordinate by replaying a second GSL generator seeded like the
 * first.
 */
#include "velk/box.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using velk::Box;
using velk::Double;
using velk::Vector;

// The coordinates go to Double as decimal strings rather than through double literals, so values
// such as "0.999999999999999999" reach Double's own string constructor.
Vector point(const char* x, const char* y, const char* z) {
    return Vector(Double(x), Double(y), Double(z));
}

// One corner-form case: the two corners, then the bounds and volume expected once each axis is
// ordered. For MixedOrderPerAxis, (1,5,-2) and (3,2,-7) give x [1,3], y [2,5], z [-7,-2] and
// volume 2*3*5 = 30.
struct CornerCase {
    std::string name;
    Vector a, b;
    Double xmin, xmax, ymin, ymax, zmin, zmax, volume;
};

class BoxFromCornersTest : public ::testing::TestWithParam<CornerCase> {};

// The corner form orders each axis on its own, so the box does not depend on which corners
// are given or in which order; its volume is the product of the three side lengths.
TEST_P(BoxFromCornersTest, OrdersEachAxisAndGivesProductOfSides) {
    const CornerCase& c = GetParam();
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "corners swapped" : "corners as given");
        // Building from (b, a) as well as from (a, b) shows that the bounds and volume do not
        // depend on which corner comes first.
        const Box box = swapped ? Box(c.b, c.a) : Box(c.a, c.b);
        ASSERT_TRUE(box.isSet());
        EXPECT_EQ(box.getXMin().getRef(), c.xmin);
        EXPECT_EQ(box.getXMax().getRef(), c.xmax);
        EXPECT_EQ(box.getYMin().getRef(), c.ymin);
        EXPECT_EQ(box.getYMax().getRef(), c.ymax);
        EXPECT_EQ(box.getZMin().getRef(), c.zmin);
        EXPECT_EQ(box.getZMax().getRef(), c.zmax);
        EXPECT_EQ(box.volume(), c.volume);
    }
}

// SharedCoordinateIsFlat shares y = 5, so the y side is 0 and the volume is 0. SameCornerIsAPoint
// has all three sides 0.
const std::vector<CornerCase> kCornerCases = {
    {"MixedOrderPerAxis",      point("1", "5", "-2"), point("3", "2", "-7"), Double(1), Double(3),
     Double(2),                                                                                               Double(5), Double(-7), Double(-2), Double(30)},
    {"SharedCoordinateIsFlat", point("1", "5", "-2"), point("3", "5", "-7"), Double(1), Double(3),
     Double(5),                                                                                               Double(5), Double(-7), Double(-2), Double(0) },
    {"SameCornerIsAPoint",     point("1", "5", "-2"), point("1", "5", "-2"), Double(1), Double(1),
     Double(5),                                                                                               Double(5), Double(-2), Double(-2), Double(0) },
    {"UnitCube",               point("0", "0", "0"),  point("1", "1", "1"),  Double(0), Double(1), Double(0),
     Double(1),                                                                                                          Double(0),  Double(1),  Double(1) },
};

// Each case's name becomes the test's suffix, so the names must stay unique and made only of
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Corners, BoxFromCornersTest, ::testing::ValuesIn(kCornerCases),
                         [](const auto& i) { return i.param.name; });

struct InsideCase {
    std::string name;
    Vector p;
    bool inside;
};

// The box [1, 3] x [2, 5] x [-7, -2] with closed faces.
TEST(BoxTest, FacesEdgesAndCornersAreInside) {
    const Box box(point("1", "5", "-2"), point("3", "2", "-7"));
    // The "just below" and "just above" points lie 1e-18 from a bound, a difference a double
    // cannot resolve near 1 or 3. Their expected false therefore relies on Double keeping that
    // difference.
    const std::vector<InsideCase> cases = {
        {"centre",                point("2",                    "3.5", "-4.5"), true },
        {"face x = xmin",         point("1",                    "3",   "-4"),   true },
        {"face x = xmax",         point("3",                    "3",   "-4"),   true },
        {"face y = ymin",         point("2",                    "2",   "-4"),   true },
        {"face y = ymax",         point("2",                    "5",   "-4"),   true },
        {"face z = zmin",         point("2",                    "3",   "-7"),   true },
        {"face z = zmax",         point("2",                    "3",   "-2"),   true },
        {"edge xmin-ymin",        point("1",                    "2",   "-4"),   true },
        {"edge xmax-zmax",        point("3",                    "3",   "-2"),   true },
        {"edge ymax-zmin",        point("2",                    "5",   "-7"),   true },
        {"corner min",            point("1",                    "2",   "-7"),   true },
        {"corner max",            point("3",                    "5",   "-2"),   true },
        {"corner mixed",          point("1",                    "5",   "-2"),   true },
        {"just below xmin",       point("0.999999999999999999", "3",   "-4"),   false},
        {"just above xmax",       point("3.000000000000000001", "3",   "-4"),   false},
        {"below ymin",            point("2",                    "1.5", "-4"),   false},
        {"above ymax",            point("2",                    "5.5", "-4"),   false},
        {"below zmin",            point("2",                    "3",   "-7.5"), false},
        {"above zmax",            point("2",                    "3",   "-1.5"), false},
        {"outside on every axis", point("10",                   "10",  "10"),   false},
    };
    for (const InsideCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(box.isInside(c.p), c.inside);
    }
}

TEST(BoxTest, FlatBoxHoldsOnlyPointsOnItsPlane) {
    const Box box(point("1", "5", "-2"), point("3", "5", "-7"));
    EXPECT_TRUE(box.isInside(point("2", "5", "-3")));
    // Both y values differ from the plane y = 5 by only 1e-18, so a flat box must compare exactly
    // on that axis.
    EXPECT_FALSE(box.isInside(point("2", "5.000000000000000001", "-3")));
    EXPECT_FALSE(box.isInside(point("2", "4.999999999999999999", "-3")));
}

TEST(BoxTest, DefaultBoxIsUnset) {
    EXPECT_FALSE(Box().isSet());
}

TEST(BoxTest, SixValueFormStoresBoundsUnchecked) {
    // Lower bounds above the upper ones are kept as given: no point is inside, and the
    // volume is still the (non-negative) magnitude of the product of the sides.
    const Box inverted(Double(3), Double(1), Double(5), Double(2), Double(-2), Double(-7));
    ASSERT_TRUE(inverted.isSet());
    EXPECT_EQ(inverted.getXMin().getRef(), Double(3));
    EXPECT_EQ(inverted.getXMax().getRef(), Double(1));
    // The sides are 1-3 = -2, 2-5 = -3 and -7-(-2) = -5, whose product is -30. Only its magnitude,
    // 30, is expected.
    EXPECT_EQ(inverted.volume(), Double(30));
    for (const Vector& p : {point("2", "3", "-4"), point("3", "5", "-2"), point("1", "2", "-7")}) {
        EXPECT_FALSE(inverted.isInside(p));
    }
    const Box oneInverted(Double(1), Double(3), Double(5), Double(2), Double(-7), Double(-2));
    // Here only y is inverted: 2 * -3 * 5 = -30, again reported as 30.
    EXPECT_EQ(oneInverted.volume(), Double(30));
}

TEST(BoxTest, UnsetKeepsValuesAndReadsReportThem) {
    Box box(point("1", "5", "-2"), point("3", "2", "-7"));
    box.unset();
    EXPECT_FALSE(box.isSet());
    // Capturing stderr around the volume call alone ties the report to that one read. The value 30
    // shows that unset kept the bounds.
    testing::internal::CaptureStderr();
    const Double volume = box.volume();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(volume, Double(30));
    EXPECT_NE(out.find("returning unset value"), std::string::npos) << out;
}

TEST(BoxTest, IsInsideReadsOnlyTheBoundsItTests) {
    // With every bound unset, a point below xmin fails the first test after one read: one
    // report. A point inside reads all six bounds: six reports.
    Box box(point("0", "0", "0"), point("1", "1", "1"));
    box.unset();
    // Returns how many reports one isInside call writes to stderr.
    const auto reports = [&box](const Vector& p) {
        testing::internal::CaptureStderr();
        box.isInside(p);
        const std::string out = testing::internal::GetCapturedStderr();
        int count = 0;
        // Restarting each search at at + 1 counts every occurrence of the message once.
        for (std::size_t at = out.find("returning unset value"); at != std::string::npos;
             at = out.find("returning unset value", at + 1)) {
            ++count;
        }
        return count;
    };
    // Here x = -1 is below xmin = 0, so the first comparison already fails. A point at (0.5, 0.5,
    // 0.5) passes all six comparisons, so every bound is read.
    EXPECT_EQ(reports(point("-1", "0.5", "0.5")), 1);
    EXPECT_EQ(reports(point("0.5", "0.5", "0.5")), 6);
}

TEST(BoxTest, CopyKeepsBoundsAndFlags) {
    Box box(point("1", "5", "-2"), point("3", "2", "-7"));
    const Box copy(box);
    EXPECT_TRUE(copy.isSet());
    EXPECT_EQ(copy.volume(), Double(30));
    box.unset();
    // Copying an unset box keeps its unset flag, as well as the bounds the first copy showed.
    Box copyOfUnset(box);
    EXPECT_FALSE(copyOfUnset.isSet());
}

TEST(BoxTest, SetTruncatesToTheBoundPrecision) {
    // A 256-bit value stored into a bound keeps the bound's 64 bits.
    const Double third(Double(1, 256) / Double(3, 256), 256);
    Box box;
    box.set(third, third, third, third, third, third);
    EXPECT_EQ(box.getXMin().getRef().get_prec(), Double(0).get_prec());
    // Widening the stored bound back to 256 bits does not restore the dropped digits, so it
    // differs from the original third.
    EXPECT_NE(Double(box.getXMin().getRef(), 256), third);
}

// Frees the generator with gsl_rng_free when the owning unique_ptr is destroyed.
struct GslRngDeleter {
    void operator()(gsl_rng* rng) const { gsl_rng_free(rng); }
};
typedef std::unique_ptr<gsl_rng, GslRngDeleter> GslRng;

GslRng generator(unsigned long seed) {
    // A gfsr4 generator with a fixed seed yields a fixed sequence, so two generators seeded alike
    // give identical deviates.
    GslRng rng(gsl_rng_alloc(gsl_rng_gfsr4));
    gsl_rng_set(rng.get(), seed);
    return rng;
}

TEST(RandomPointInBoxTest, DrawsZThenYThenXFromThreeDeviates) {
    const Box box(point("1", "5", "-2"), point("3", "2", "-7"));
    const GslRng rng = generator(7);
    const GslRng reference = generator(7);
    for (int i = 0; i < 100; ++i) {
        const Vector p = velk::randomPointInBox(rng.get(), box);
        const double u1 = gsl_rng_uniform(reference.get());
        const double u2 = gsl_rng_uniform(reference.get());
        const double u3 = gsl_rng_uniform(reference.get());
        // The deviates are consumed in the order z, y, x. Each coordinate is the lower bound plus
        // side times deviate: z from -7 with side 5, y from 2 with side 3, x from 1 with side 2.
        // With u1 = 0.5, for example, z = -7 + 2.5 = -4.5.
        EXPECT_EQ(p.z, Double(-7) + Double(5) * Double(u1));
        EXPECT_EQ(p.y, Double(2) + Double(3) * Double(u2));
        EXPECT_EQ(p.x, Double(1) + Double(2) * Double(u3));
        EXPECT_TRUE(box.isInside(p));
    }
}

}  // namespace
