/*
 * Tests Quaternion arithmetic. Covered are the zero default, Hamilton products of the units and of
 * a hand-expanded pair, conjugate, inverse and unitQuaternion. A parameterized suite checks
 * inverse, conjugate and unitQuaternion on rotations from velk_test::rotation. Other tests cover
 * the error reports for a zero quaternion, the freshness of the vector part's cached squared
 * length, and the precision a product takes. Tolerances are 0 where every component is exact,
 * velk::epsilon() for a few roundings, and trigTolerance() for rotations built with sin and cos.
 */
#include "velk/quaternion.h"

#include "support/captureStderr.h"
#include "support/near.h"
#include "velk/rotationSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::near;
using velk::Double;
using velk::Quaternion;
using velk::Vector;
using test_support::operator""_d;
using velk_test::rotation;
using velk_test::trigTolerance;

// A few roundings at the default 64-bit precision stay far below the library tolerance.
const Double& arithmeticTolerance() {
    return velk::epsilon();
}

TEST(QuaternionTest, DefaultIsZero) {
    const Quaternion q;
    EXPECT_EQ(q.s, 0);
    EXPECT_EQ(q.v, Vector(0, 0, 0));
}

TEST(QuaternionTest, HamiltonProductOfUnitsFollowsIJK) {
    const Quaternion one(1, 0, 0, 0);
    const Quaternion i(0, 1, 0, 0);
    const Quaternion j(0, 0, 1, 0);
    const Quaternion k(0, 0, 0, 1);
    const Quaternion minusOne(-1, 0, 0, 0);
    struct Case {
        std::string name;
        Quaternion product;
        Quaternion expected;
    };
    const std::vector<Case> cases = {
        {"ij",         i * j,        k},
        {"jk",         j * k,        i},
        {"ki",         k * i,        j},
        {"ji",         j * i,        Quaternion(0,0, 0, -1)},
        {"ii",           i * i,                    minusOne},
        {"jj",j * j,minusOne},
        {"kk",           k * k,                                  minusOne                              },
        {"ijk",(i * j) * k,minusOne},
        {"oneTimesI",     one * i,                                          i                                                                                                        },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All components are 0 or ±1, so the products are exact and the tolerance is 0.
        EXPECT_TRUE(near(c.product, c.expected, 0));
    }
}

TEST(QuaternionTest, IdentityTimesQIsQ) {
    // Dyadic components: the products with one and zero are exact.
    const Quaternion q("0.375"_d, "-1.25"_d, "0.75"_d, "2.5"_d);
    const Quaternion identity(1, 0, 0, 0);
    EXPECT_TRUE(near(identity * q, q, 0));
    EXPECT_TRUE(near(q * identity, q, 0));
}

TEST(QuaternionTest, GeneralProductMatchesHandExpansion) {
    // (1 + 2i + 3j + 4k)(5 + 6i + 7j + 8k) = −60 + 12i + 30j + 24k.
    const Quaternion p(1, 2, 3, 4);
    const Quaternion q(5, 6, 7, 8);
    EXPECT_TRUE(near(p * q, Quaternion(-60, 12, 30, 24), 0));
    // Worked check: the scalar part is 5 - (12 + 21 + 32) = -60, and the cross product
    // (2,3,4)×(6,7,8) = (-4, 8, -4) is added in one order and subtracted in the other. That gives
    // (12, 30, 24) versus (20, 14, 32) and shows the product is not commutative.
    EXPECT_TRUE(near(q * p, Quaternion(-60, 20, 14, 32), 0));
}

struct UnitCase {
    std::string name;
    Vector axis;
    Double angle;
    // Failures name the case instead of dumping its bytes.
    friend std::ostream& operator<<(std::ostream& os, const UnitCase& c) { return os << c.name; }
};

// The cases cover a zero angle, a quarter turn, a half turn whose scalar part is 0, a non-unit
// axis of length 3, and a negative angle with a skew axis.
const std::vector<UnitCase> kUnitCases = {
    {"ZeroAngle",         Vector(0,       0,       1),        0             },
    {"QuarterTurnAboutZ", Vector(0,       0,       1),        velk::halfpi()},
    {"HalfTurnAboutX",    Vector(1,       0,       0),        velk::pi()    },
    {"Oblique",           Vector(1,       -2,      2),        "1.1"_d       },
    {"Negative",          Vector("0.3"_d, "0.4"_d, "-1.2"_d), "-2.7"_d      },
};

class QuaternionUnitTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(QuaternionUnitTest, QTimesConjugateIsOne) {
    const Quaternion q = rotation(GetParam().axis, GetParam().angle);
    // For a unit quaternion the conjugate undoes it from either side.
    EXPECT_TRUE(near(q * velk::conjugate(q), Quaternion(1, 0, 0, 0), trigTolerance()));
    EXPECT_TRUE(near(velk::conjugate(q) * q, Quaternion(1, 0, 0, 0), trigTolerance()));
}

TEST_P(QuaternionUnitTest, InverseOfUnitQuaternionIsConjugate) {
    const Quaternion q = rotation(GetParam().axis, GetParam().angle);
    EXPECT_TRUE(near(velk::inverse(q), velk::conjugate(q), trigTolerance()));
}

TEST_P(QuaternionUnitTest, UnitQuaternionOfScaledQuaternionRecoversIt) {
    const Quaternion q = rotation(GetParam().axis, GetParam().angle);
    const Double scale("3.5"_d);
    // Scaling every component by 3.5 and then normalizing must give back the unit rotation.
    EXPECT_TRUE(
        near(velk::unitQuaternion(Quaternion(q.s * scale, q.v * scale)), q, trigTolerance()));
}

INSTANTIATE_TEST_SUITE_P(Rotations, QuaternionUnitTest, ::testing::ValuesIn(kUnitCases),
                         [](const auto& i) { return i.param.name; });

TEST(QuaternionTest, ConjugateNegatesTheVectorPart) {
    EXPECT_TRUE(near(velk::conjugate(Quaternion(1, 2, -3, 4)), Quaternion(1, -2, 3, -4), 0));
}

TEST(QuaternionTest, InverseOfGeneralQuaternionIsMultiplicativeInverse) {
    const Quaternion q("0.3"_d, "-1.2"_d, "0.7"_d, "2.5"_d);
    const Quaternion r = velk::inverse(q);
    EXPECT_TRUE(near(q * r, Quaternion(1, 0, 0, 0), arithmeticTolerance()));
    EXPECT_TRUE(near(r * q, Quaternion(1, 0, 0, 0), arithmeticTolerance()));
    // The vector part's cached length belongs to the divided components.
    const Vector fresh(r.v.x, r.v.y, r.v.z);
    // Exact equality: a Vector built fresh from r's components must report the same squared length
    // as r.v, so no stale cached length survives the division.
    EXPECT_EQ(r.v.length2(), fresh.length2());
}

TEST(QuaternionTest, UnitQuaternionOfTwoIsOne) {
    EXPECT_TRUE(near(velk::unitQuaternion(Quaternion(2, 0, 0, 0)), Quaternion(1, 0, 0, 0), 0));
}

TEST(QuaternionTest, UnitQuaternionHasUnitNormAndFreshVectorCache) {
    const Quaternion q(1, 1, 1, 1);
    // ASSERT stops the test here, because the expected 0.5 components below rely on a squared
    // length of 3 and a norm of sqrt(1 + 3) = 2.
    ASSERT_EQ(q.v.length2(), 3);
    const Quaternion u = velk::unitQuaternion(q);
    EXPECT_TRUE(near(u, Quaternion("0.5"_d, "0.5"_d, "0.5"_d, "0.5"_d), arithmeticTolerance()));
    EXPECT_TRUE(near(u.s * u.s + u.v.length2(), 1, arithmeticTolerance()));
}

// Without a norm there is nothing to divide by: the report replaces GMP's fatal division.
TEST(QuaternionTest, ZeroQuaternionIsReportedByInverseAndUnitQuaternion) {
    struct Case {
        std::string name;
        Quaternion (*f)(const Quaternion&);
        std::string message;
    };
    const std::vector<Case> cases = {
        {"inverse",        &velk::inverse,        "error: cannot invert a zero quaternion\n"   },
        {"unitQuaternion", &velk::unitQuaternion, "error: cannot normalize a zero quaternion\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from (1, 1, 1, 1) makes the zero check below prove that the function returned a
        // zero quaternion, rather than leaving the value untouched.
        Quaternion result(1, 1, 1, 1);
        const std::string err = captureStderr([&] { result = c.f(Quaternion()); });
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_TRUE(near(result, Quaternion(), 0));
    }
}

TEST(QuaternionTest, ProductTakesTheLargerPrecision) {
    // The second constructor argument gives these components a precision different from the
    // default used by narrow.
    const Quaternion wide(Double(1, 256), Double(2, 256), Double(3, 256), Double(4, 256));
    const Quaternion narrow(1, 2, 3, 4);
    const Quaternion p = narrow * wide;
    // The product with the wider operand on the right must carry that wider precision, in the
    // scalar part and in a vector component alike.
    EXPECT_EQ(p.s.get_prec(), wide.s.get_prec());
    EXPECT_EQ(p.v.z.get_prec(), wide.s.get_prec());
}

}  // namespace
