#include "velk/rotation.h"

#include "support/captureStderr.h"
#include "support/near.h"
#include "velk/rotationSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::near;
using velk::Double;
using velk::Matrix;
using velk::Quaternion;
using velk::Vector;
using test_support::operator""_d;
using velk_test::rotation;
using velk_test::trigTolerance;

// The angles agree modulo 2 pi.
::testing::AssertionResult nearAngle(const Double& got, const Double& want,
                                     const Double& tolerance) {
    const Double d = velk::fmod(got - want, velk::twopi());
    return near(velk::fmod(d + velk::pi(), velk::twopi()) - velk::pi(), 0, tolerance)
           << " comparing " << test_support::text(got) << " with " << test_support::text(want);
}

// --- quaternions and matrices ----------------------------------------------------------------

TEST(RotationTest, QuarterTurnQuaternionGivesRotZAndComesBackConjugated) {
    const Double c45 = velk::cos(velk::pi() / 4);
    const Double s45 = velk::sin(velk::pi() / 4);
    const Quaternion q(c45, 0, 0, s45);
    Matrix expected = Matrix::identity();
    expected.rotZ(velk::halfpi());
    const Matrix m = velk::quaternionToMatrix(q);
    EXPECT_TRUE(near(m, expected, trigTolerance()));
    EXPECT_TRUE(near(velk::matrixToQuaternion(m), Quaternion(c45, 0, 0, -s45), trigTolerance()));
}

struct RotationCase {
    std::string name;
    Vector axis;
    Double angle;
    // Failures name the case instead of dumping its bytes.
    friend std::ostream& operator<<(std::ostream& os, const RotationCase& c) {
        return os << c.name;
    }
};

// Rotations over the whole range, including rotations by pi (trace −1), where the scalar part
// vanishes, and near it.
const std::vector<RotationCase> kRotationCases = {
    {"Identity",          Vector(0,       0,       1),        0                            },
    {"SmallAboutX",       Vector(1,       0,       0),        "1e-9"_d                     },
    {"QuarterAboutZ",     Vector(0,       0,       1),        velk::halfpi()               },
    {"ObliqueOne",        Vector(1,       -2,      2),        "1"_d                        },
    {"ObliqueTwoAndHalf", Vector("0.3"_d, "0.4"_d, "-1.2"_d), "2.5"_d                      },
    {"NearPiAboutY",      Vector(0,       1,       0),        velk::pi() - Double("1e-7"_d)},
    {"PiAboutX",          Vector(1,       0,       0),        velk::pi()                   },
    {"PiAboutY",          Vector(0,       1,       0),        velk::pi()                   },
    {"PiAboutZ",          Vector(0,       0,       1),        velk::pi()                   },
    {"PiAboutXY",         Vector(1,       1,       0),        velk::pi()                   },
    {"PiAboutYZ",         Vector(0,       -1,      1),        velk::pi()                   },
    {"PiAboutDiagonal",   Vector(1,       1,       1),        velk::pi()                   },
    {"PiAboutOblique",    Vector(2,       -3,      "0.5"_d),  velk::pi()                   },
    {"BeyondPi",          Vector(1,       2,       3),        "4"_d                        },
    {"NegativeAngle",     Vector(-1,      "0.5"_d, 2),        "-1.9"_d                     },
};

class RotationConversionTest : public ::testing::TestWithParam<RotationCase> {};

// Oracle: the matrix built by the independent axis-angle formula (Rodrigues).
TEST_P(RotationConversionTest, QuaternionToMatrixAgreesWithAxisAngle) {
    const Quaternion q = rotation(GetParam().axis, GetParam().angle);
    EXPECT_TRUE(near(velk::quaternionToMatrix(q),
                     Matrix::axisAngle(GetParam().axis, GetParam().angle), trigTolerance()));
}

// matrix -> quaternion -> matrix: the quaternion found is the conjugate, so its conjugate
// gives the matrix back.
TEST_P(RotationConversionTest, MatrixToQuaternionToMatrixRoundTrip) {
    const Matrix m = Matrix::axisAngle(GetParam().axis, GetParam().angle);
    const Quaternion q = velk::matrixToQuaternion(m);
    EXPECT_TRUE(near(q.s * q.s + q.v.length2(), 1, trigTolerance())) << "unit norm";
    EXPECT_TRUE(q.s >= 0);
    EXPECT_TRUE(near(velk::quaternionToMatrix(velk::conjugate(q)), m, trigTolerance()));
    EXPECT_TRUE(near(
        velk::quaternionToMatrix(q),
        [&] {
            Matrix t;
            m.transposeTo(t);
            return t;
        }(),
        trigTolerance()))
        << "the quaternion itself turns the other way";
}

// quaternion -> matrix -> quaternion gives the conjugate of a quaternion with a positive scalar
// part (the sign convention), whichever diagonal element leads the computation.
TEST_P(RotationConversionTest, QuaternionWithPositiveScalarComesBackConjugated) {
    Quaternion q = rotation(GetParam().axis, GetParam().angle);
    if (q.s < 0) {
        q = Quaternion(-q.s, -q.v);
    }
    if (q.s == 0) {
        GTEST_SKIP() << "no sign convention for a scalar part of zero";
    }
    EXPECT_TRUE(near(velk::matrixToQuaternion(velk::quaternionToMatrix(q)), velk::conjugate(q),
                     trigTolerance()));
}

// Composition: the matrix of a product is the product of the matrices.
TEST_P(RotationConversionTest, MatrixOfProductIsProductOfMatrices) {
    const Quaternion p = rotation(GetParam().axis, GetParam().angle);
    const Quaternion q = rotation(Vector("0.2"_d, 1, "-0.4"_d), "0.8"_d);
    EXPECT_TRUE(near(velk::quaternionToMatrix(p * q),
                     velk::quaternionToMatrix(p) * velk::quaternionToMatrix(q), trigTolerance()));
}

INSTANTIATE_TEST_SUITE_P(Rotations, RotationConversionTest, ::testing::ValuesIn(kRotationCases),
                         [](const auto& i) { return i.param.name; });

// A half turn about x has trace −1 and no scalar part: the vector part carries the axis.
TEST(RotationTest, HalfTurnAboutXGivesPureVectorQuaternion) {
    const Matrix m(1, 0, 0, 0, -1, 0, 0, 0, -1);
    const Quaternion q = velk::matrixToQuaternion(m);
    EXPECT_EQ(q.s, 0);
    EXPECT_EQ(velk::abs(q.v.x), 1);
    EXPECT_EQ(q.v.y, 0);
    EXPECT_EQ(q.v.z, 0);
}

// --- Euler angles ----------------------------------------------------------------------------

TEST(RotationTest, EulerAnglesComposeAsRzRxRz) {
    const Double a("0.4"_d), b("1.2"_d), c("-0.9"_d);
    Matrix rza = Matrix::identity();
    rza.rotZ(a);
    Matrix rxb = Matrix::identity();
    rxb.rotX(b);
    Matrix rzc = Matrix::identity();
    rzc.rotZ(c);
    EXPECT_TRUE(near(velk::eulerAnglesToMatrix(a, b, c), rza * rxb * rzc, trigTolerance()));
}

struct EulerCase {
    std::string name;
    Double a, b, c;
    // Failures name the case instead of dumping its bytes.
    friend std::ostream& operator<<(std::ostream& os, const EulerCase& c) { return os << c.name; }
};

std::vector<EulerCase> eulerCases() {
    const std::vector<std::pair<std::string, Double>> seconds = {
        {"B0",            0                             },
        {"BTiny",         "1e-20"_d                     },
        {"BSmall",        "1e-6"_d                      },
        {"BHalf",         "0.5"_d                       },
        {"BNearHalfPi",   "1.5"_d                       },
        {"BTwo",          "2"_d                         },
        {"BPiMinusSmall", velk::pi() - Double("1e-6"_d) },
        {"BPiMinusTiny",  velk::pi() - Double("1e-20"_d)},
        {"BPi",           velk::pi()                    },
        {"BNegative",     "-0.7"_d                      },
        {"BPiPlusSmall",  velk::pi() + Double("1e-6"_d) },
    };
    const std::vector<std::pair<std::string, std::pair<Double, Double>>> outer = {
        {"AC0",              {0, 0}                       },
        {"AC1",              {"0.3"_d, "1.1"_d}           },
        {"AC2",              {"2"_d, "-1.2"_d}            },
        {"AC3",              {"-2.9"_d, "3"_d}            },
 // cos a = 0 and sin c = 0: m23 and m31 vanish, m13 and m32 carry sin b.
        {"AQuarterC0",       {velk::halfpi(), 0}          },
        {"AMinusQuarterCPi", {-velk::halfpi(), velk::pi()}},
    };
    std::vector<EulerCase> cases;
    for (const auto& b : seconds) {
        for (const auto& ac : outer) {
            cases.push_back({b.first + ac.first, ac.second.first, b.second, ac.second.second});
        }
    }
    return cases;
}

class EulerRoundTripTest : public ::testing::TestWithParam<EulerCase> {};

// Euler -> matrix -> Euler -> matrix. The angles need not come back (equivalent triples), the
// rotation must. Away from the poles the first and third angles come from elements of size
// sin b, so their error, and the matrix's, grows like epsilon / |sin b|.
TEST_P(EulerRoundTripTest, AnglesOfMatrixRebuildTheMatrix) {
    const EulerCase& c = GetParam();
    const Matrix m = velk::eulerAnglesToMatrix(c.a, c.b, c.c);
    Double first, second, third;
    std::string err;
    err = captureStderr([&] { EXPECT_TRUE(velk::matrixToEulerAngles(m, first, second, third)); });
    EXPECT_EQ(err, "");
    const Double sinB = velk::abs(velk::sin(c.b));
    Double tolerance = trigTolerance();
    if (sinB > velk::epsilon()) {
        tolerance += 10 * velk::epsilon() / sinB;
    }
    EXPECT_TRUE(near(velk::eulerAnglesToMatrix(first, second, third), m, tolerance))
        << "angles " << test_support::text(first) << " " << test_support::text(second) << " "
        << test_support::text(third);
}

INSTANTIATE_TEST_SUITE_P(Grid, EulerRoundTripTest, ::testing::ValuesIn(eulerCases()),
                         [](const auto& i) { return i.param.name; });

// A matrix with m33 = −1 is a half turn about a horizontal axis: the second angle is pi.
TEST(RotationTest, EulerAnglesOfMatrixWithM33MinusOneHaveSecondAnglePi) {
    const Double a("0.8"_d), c("-0.3"_d);
    const Matrix m = velk::eulerAnglesToMatrix(a, velk::pi(), c);
    ASSERT_TRUE(near(m.m33, -1, trigTolerance()));
    Double first, second, third;
    ASSERT_TRUE(velk::matrixToEulerAngles(m, first, second, third));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, velk::pi());
    // With the first angle 0, the third carries c − a, modulo 2 pi.
    EXPECT_TRUE(nearAngle(third, c - a, trigTolerance()));
    EXPECT_TRUE(near(velk::eulerAnglesToMatrix(first, second, third), m, trigTolerance()));

    // The same for an exact half turn about x.
    const Matrix halfTurn(1, 0, 0, 0, -1, 0, 0, 0, -1);
    ASSERT_TRUE(velk::matrixToEulerAngles(halfTurn, first, second, third));
    EXPECT_EQ(second, velk::pi());
    EXPECT_TRUE(near(velk::eulerAnglesToMatrix(first, second, third), halfTurn, trigTolerance()));
}

TEST(RotationTest, EulerAnglesOfMatrixWithM33OnePutTheTurnIntoTheThirdAngle) {
    const Matrix m = velk::eulerAnglesToMatrix("0.5"_d, 0, "0.25"_d);
    Double first, second, third;
    ASSERT_TRUE(velk::matrixToEulerAngles(m, first, second, third));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(nearAngle(third, "0.75"_d, trigTolerance()));
}

// For sin b > 0 the triple found is (a + pi, −b, c + pi), modulo 2 pi.
TEST(RotationTest, EulerAnglesWithPositiveSineOfSecondGiveTheEquivalentTriple) {
    const Double a("0.4"_d), b("1.2"_d), c("0.9"_d);
    Double first, second, third;
    ASSERT_TRUE(
        velk::matrixToEulerAngles(velk::eulerAnglesToMatrix(a, b, c), first, second, third));
    EXPECT_TRUE(nearAngle(first, a + velk::pi(), trigTolerance()));
    EXPECT_TRUE(nearAngle(second, -b, trigTolerance()));
    EXPECT_TRUE(nearAngle(third, c + velk::pi(), trigTolerance()));
}

TEST(RotationTest, EulerAnglesOfMatrixWithoutM23OrM31ReportProblems) {
    // Not a rotation: m33 = 1/2 with m23 = m31 = 0 leaves the second angle undetermined.
    const Matrix m(1, 0, 0, 0, 1, 0, 0, 0, "0.5"_d);
    Double first(7), second(7), third(7);
    bool result = false;
    const std::string err =
        captureStderr([&] { result = velk::matrixToEulerAngles(m, first, second, third); });
    EXPECT_TRUE(result);
    EXPECT_EQ(second, 0);
    EXPECT_NE(err.find("debug: problems...\n"), std::string::npos) << err;
}

// --- principal axes --------------------------------------------------------------------------

// GSL works in C doubles: results carry double rounding.
const double kDoubleTolerance = 1e-13;

TEST(RotationTest, PrincipalAxesOfDiagonalMatrixAreSortedByAbsoluteEigenvalue) {
    Matrix axes, values;
    velk::principalAxis(Matrix(3, 0, 0, 0, -1, 0, 0, 0, 2), axes, values);
    EXPECT_TRUE(near(values, Matrix(-1, 0, 0, 0, 2, 0, 0, 0, 3), kDoubleTolerance));
    // Columns: ±y, ±z, ±x.
    const Matrix magnitudes(velk::abs(axes.m11), velk::abs(axes.m12), velk::abs(axes.m13),  //
                            velk::abs(axes.m21), velk::abs(axes.m22), velk::abs(axes.m23),  //
                            velk::abs(axes.m31), velk::abs(axes.m32), velk::abs(axes.m33));
    EXPECT_TRUE(near(magnitudes, Matrix(0, 0, 1, 1, 0, 0, 0, 1, 0), kDoubleTolerance));
}

TEST(RotationTest, PrincipalAxesOfSymmetricMatrixAreOrthonormalEigenvectors) {
    // Eigenvalues 1, 2 and 4 with axes (1, 1, 0)/√2, (0, 0, 1) and (1, −1, 0)/√2.
    const Matrix m("2.5"_d, "-1.5"_d, 0, "-1.5"_d, "2.5"_d, 0, 0, 0, 2);
    Matrix axes, values;
    velk::principalAxis(m, axes, values);
    EXPECT_TRUE(near(values, Matrix(1, 0, 0, 0, 2, 0, 0, 0, 4), kDoubleTolerance));
    const Vector columns[3] = {Vector(axes.m11, axes.m21, axes.m31),
                               Vector(axes.m12, axes.m22, axes.m32),
                               Vector(axes.m13, axes.m23, axes.m33)};
    const Double lambda[3] = {values.m11, values.m22, values.m33};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(m * columns[i], lambda[i] * columns[i], kDoubleTolerance));
        EXPECT_TRUE(near(columns[i].length(), 1, kDoubleTolerance));
    }
    EXPECT_TRUE(near(columns[0] * columns[1], 0, kDoubleTolerance));
    EXPECT_TRUE(near(columns[1] * columns[2], 0, kDoubleTolerance));
    EXPECT_TRUE(near(velk::abs(columns[0].x), velk::sqrt(Double("0.5"_d)), kDoubleTolerance));
}

}  // namespace
