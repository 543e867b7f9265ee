/*
 * Checks velk::Matrix inversion, determinant, arithmetic, element order, precision and rotations
 * against results worked out by hand. Two parameterised suites share one case type. Each
 * invertible matrix goes through a product-equals-identity check and an aliasing check. Each
 * singular matrix must make invert return false, print an error on stderr and leave the output as
 * it was. Exact cases use a tolerance of 0 because their entries are small integers or powers of
 * two; trigonometric cases allow ten epsilons. The rotation tests fix the sign convention and show
 * that each rotX, rotY or rotZ call premultiplies the current matrix.
 */
#include "velk/matrix.h"

#include "support/captureStderr.h"
#include "support/near.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::near;
using test_support::operator""_d;
using velk::Double;
using velk::Matrix;
using velk::Vector;

// A few roundings at the default 64-bit precision stay far below the library tolerance.
const Double& arithmeticTolerance() {
    return velk::epsilon();
}
// Sines and cosines are summed until the term falls below epsilon; a few of them meet here.
Double trigTolerance() {
    return 10 * velk::epsilon();
}

Matrix diag(const Double& a, const Double& b, const Double& c) {
    // The constructor takes the entries row by row, so a, b and c land on m11, m22 and m33.
    return Matrix(a, 0, 0, 0, b, 0, 0, 0, c);
}

// --- inverse ---------------------------------------------------------------------------------

struct InvertCase {
    std::string name;
    Matrix m;
    // Failures name the case instead of dumping its bytes.
    friend std::ostream& operator<<(std::ostream& os, const InvertCase& c) { return os << c.name; }
};

// Each name also becomes the gtest parameter name through the instantiation lambda, so names must
// be unique and use only letters, digits or underscores.
const std::vector<InvertCase> kInvertibleCases = {
    {"Identity", Matrix::identity()},
    {"Diagonal", diag(2, 4, 8)},
    {"PivotOnLastRowExceedingDiagonal", Matrix(1, 2, 0, 5, 1, 3, 3, 0, 1)},
    {"PivotOnLargestRow", Matrix(4, 2, 0, 5, 1, 3, 3, 0, 1)},
    {"NoRowExchange", Matrix(6, 2, 0, 5, 1, 3, 3, 0, 1)},
    {"ZeroDiagonalNeedsExchange", Matrix(0, 1, 2, 1, 0, 3, 4, -3, 8)},
    {"Permutation", Matrix(0, 0, 1, 1, 0, 0, 0, 1, 0)},
    {"NearlySingular", Matrix(1, 1, 1, 1, Double(1) + "1e-15"_d, 1, 1, 1, 2)},
    {"General",
     Matrix("0.3"_d, "-1.7"_d, "2.9"_d, "-4.1"_d, "0.2"_d, "1.3"_d, "2.2"_d, "3.5"_d, "-0.6"_d)},
};

class MatrixInvertTest : public ::testing::TestWithParam<InvertCase> {};

// Oracle: the product with the original is the identity on both sides.
TEST_P(MatrixInvertTest, InverseTimesMatrixIsIdentity) {
    const Matrix& m = GetParam().m;
    Matrix inverse;
    // An invertible matrix must print nothing while it is inverted.
    std::string out = captureStderr([&] { EXPECT_TRUE(Matrix::invert(m, inverse)); });
    EXPECT_EQ(out, "");
    // The residual grows with the condition number: 1e15 for the nearly singular case.
    const Double tolerance = GetParam().name == "NearlySingular" ? "1e-2"_d : arithmeticTolerance();
    EXPECT_TRUE(near(m * inverse, Matrix::identity(), tolerance));
    // Both orders are checked, because a left inverse and a right inverse are separate conditions.
    EXPECT_TRUE(near(inverse * m, Matrix::identity(), tolerance));
}

TEST_P(MatrixInvertTest, InvertingIntoTheSameObjectWorks) {
    Matrix m = GetParam().m;
    Matrix separate;
    ASSERT_TRUE(Matrix::invert(m, separate));
    // Source and destination are the same object here; the result must equal the separately
    // computed inverse at tolerance 0.
    ASSERT_TRUE(Matrix::invert(m, m));
    EXPECT_TRUE(near(m, separate, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, MatrixInvertTest, ::testing::ValuesIn(kInvertibleCases),
                         [](const auto& i) { return i.param.name; });

TEST(MatrixTest, InverseOfDiagonalIsReciprocalDiagonal) {
    Matrix inverse;
    ASSERT_TRUE(Matrix::invert(diag(2, 4, 8), inverse));
    // Powers of two have exact binary reciprocals, so exact equality holds.
    EXPECT_TRUE(near(inverse, diag("0.5"_d, "0.25"_d, "0.125"_d), 0));
}

// The first column (3, 5, 4) pivots on the 4, the last entry whose magnitude exceeds the
// diagonal 3 (not on the largest, 5, and not on the diagonal itself). On this matrix that choice,
// and only that one, makes every pivot a power of two (4, -8, -1/2), so each step is exact and
// the result equals the rational inverse bit for bit; a pivot of 5 or 3 would leave rounded
// fifths or thirds behind.
TEST(MatrixTest, PivotIsLastRowExceedingTheDiagonal) {
    const Matrix m(3, -3, -2, 5, -3, -3, 4, 4, -4);
    Matrix inverse;
    ASSERT_TRUE(Matrix::invert(m, inverse));
    // The determinant is 3·24 + 3·(−8) − 2·32 = −16, so every entry of the exact inverse is a
    // multiple of 1/16 and can be represented exactly.
    const Matrix exact("-1.5"_d, "1.25"_d, "-0.1875"_d, "-0.5"_d, "0.25"_d, "0.0625"_d, -2, "1.5"_d,
                       "-0.375"_d);
    EXPECT_TRUE(near(inverse, exact, 0));
}

const std::vector<InvertCase> kSingularCases = {
    {"TwoEqualRows", Matrix(1, 2, 3, 1, 2, 3, 4, 5, 6)},
    {"ZeroColumn", Matrix(0, 2, 3, 0, 5, 6, 0, 8, 9)},
    {"ZeroMatrix", Matrix()},
    {"ThirdRowSumOfOthers", Matrix(1, 2, 3, 4, 5, 6, 5, 7, 9)},
    // Exact only with the prescribed pivot: the first column (1, 5, 4) pivots on the 4.
    {"RankTwoWithPivotFour", Matrix(1, 3, 5, 5, 7, 9, 4, 4, 4)},
};

class MatrixSingularTest : public ::testing::TestWithParam<InvertCase> {};

TEST_P(MatrixSingularTest, ReportsAndLeavesTheOutputUntouched) {
    // The output starts as a distinctive matrix, so any write to it, partial or complete, shows up
    // as a difference at tolerance 0.
    const Matrix sentinel("1.5"_d, 2, 3, 4, 5, 6, 7, 8, "9.25"_d);
    Matrix out = sentinel;
    bool result = true;
    const std::string err = captureStderr([&] { result = Matrix::invert(GetParam().m, out); });
    EXPECT_FALSE(result);
    // Each expected piece of text only has to appear somewhere in the captured output, so prefixes
    // such as a source line are allowed.
    EXPECT_NE(err.find("error: sorry, cannot invert this matrix\n"), std::string::npos) << err;
    EXPECT_NE(err.find("src/velk/matrix.cpp"), std::string::npos) << err;
    EXPECT_TRUE(near(out, sentinel, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, MatrixSingularTest, ::testing::ValuesIn(kSingularCases),
                         [](const auto& i) { return i.param.name; });

// --- determinant, arithmetic, element placement --------------------------------------------

TEST(MatrixTest, DeterminantOfKnownMatrices) {
    struct Case {
        std::string name;
        Matrix m;
        Double expected;
    };
    // Worked example for the general case: 2(0·5 + 4) + 3(10 + 1) + (8 − 0) = 8 + 33 + 8 = 49.
    // EXPECT_EQ compares exactly, which works because every intermediate value is a small integer.
    const std::vector<Case> cases = {
        {"identity", Matrix::identity(), 1},
        {"diagonal", diag(2, 4, 8), 64},
        {"permutation", Matrix(0, 0, 1, 1, 0, 0, 0, 1, 0), 1},
        {"swap", Matrix(0, 1, 0, 1, 0, 0, 0, 0, 1), -1},
        {"singular", Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9), 0},
        {"general", Matrix(2, -3, 1, 2, 0, -1, 1, 4, 5), 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.m.determinant(), c.expected);
    }
}

TEST(MatrixTest, ProductFollowsRowTimesColumn) {
    const Matrix a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Matrix b(9, 8, 7, 6, 5, 4, 3, 2, 1);
    // First entry: row (1, 2, 3) times column (9, 6, 3) gives 9 + 12 + 9 = 30; for b·a, row (9, 8,
    // 7) times column (1, 4, 7) gives 90.
    EXPECT_TRUE(near(a * b, Matrix(30, 24, 18, 84, 69, 54, 138, 114, 90), 0));
    EXPECT_TRUE(near(b * a, Matrix(90, 114, 138, 54, 69, 84, 18, 24, 30), 0));
    // The vector acts as a column, so (1, 0, −1) gives column one minus column three: 1−3, 4−6 and
    // 7−9.
    EXPECT_EQ(a * Vector(1, 0, -1), Vector(-2, -2, -2));
    EXPECT_EQ(a * Vector(1, 1, 1), Vector(6, 15, 24));
}

TEST(MatrixTest, ElementwiseArithmetic) {
    const Matrix a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Matrix b = Matrix::identity();
    struct Case {
        std::string name;
        Matrix result;
        Matrix expected;
    };
    Matrix scaled = a;
    scaled *= Double(2);
    Matrix divided = a;
    // Dividing by 4 is exact in binary, so the quarters compare at tolerance 0.
    divided /= Double(4);
    Matrix accumulated = a;
    accumulated += b;
    accumulated -= a;
    const std::vector<Case> cases = {
        {"sum", a + b, Matrix(2, 2, 3, 4, 6, 6, 7, 8, 10)},
        {"difference", a - b, Matrix(0, 2, 3, 4, 4, 6, 7, 8, 8)},
        {"unaryPlus", +a, a},
        {"unaryMinus", -a, Matrix(-1, -2, -3, -4, -5, -6, -7, -8, -9)},
        {"timesAssign", scaled, Matrix(2, 4, 6, 8, 10, 12, 14, 16, 18)},
        {"divideAssign", divided,
         Matrix("0.25"_d, "0.5"_d, "0.75"_d, 1, "1.25"_d, "1.5"_d, "1.75"_d, 2, "2.25"_d)},
        {"addThenSubtract", accumulated, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near(c.result, c.expected, 0));
    }
}

TEST(MatrixTest, GetSetAndTransposeKeepRowOrder) {
    Matrix m;
    m.set(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Double e[9];
    // set and get use the same row-by-row order, so reading back must give 1 to 9 in sequence.
    m.get(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(e[i], i + 1) << i;
    }
    Matrix t;
    m.transposeTo(t);
    EXPECT_TRUE(near(t, Matrix(1, 4, 7, 2, 5, 8, 3, 6, 9), 0));
    // Transposing into the same object must give the same result as transposing into a separate
    // one.
    m.transposeTo(m);
    EXPECT_TRUE(near(m, t, 0));
}

TEST(MatrixTest, HomogeneousOutputIsColumnMajorAndMatrixdIsRowMajor) {
    // m12 = 7 and m21 = 4 differ, which tells the two layouts apart. The homogeneous output lists
    // columns (m11, m21, m31, 0, …) and puts 7 fifth; the osg::Matrixd stores rows and puts 7
    // second.
    const Matrix m(1, 7, 3, 4, 5, 6, 8, 9, 2);
    Double h[16];
    m.getHomogeneous4x4(h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8], h[9], h[10], h[11],
                        h[12], h[13], h[14], h[15]);
    const int expected[16] = {1, 4, 8, 0, 7, 5, 9, 0, 3, 6, 2, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(h[i], expected[i]) << "output " << i;
    }
    EXPECT_EQ(h[4], 7) << "m12 is the fifth output";

    const osg::Matrixd d = m.toMatrixd();
    const double* p = d.ptr();
    const double rowMajor[16] = {1, 7, 3, 0, 4, 5, 6, 0, 8, 9, 2, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p[i], rowMajor[i]) << "value " << i;
    }
    EXPECT_EQ(p[1], 7) << "m12 is the second value";
    // Matrixd's call operator takes row then column, so (0, 1) is m12.
    EXPECT_EQ(d(0, 1), 7);
}

TEST(MatrixTest, ElementsHaveTheDefaultPrecision) {
    // The Double is built with a precision argument of 512; both the constructor and the copy
    // constructor must bring the elements back to the default precision.
    const Double wide(1, 512);
    const Matrix m(wide, 0, 0, 0, wide, 0, 0, 0, wide);
    const Matrix copy(m);
    EXPECT_EQ(m.m11.get_prec(), Double(0).get_prec());
    EXPECT_EQ(copy.m22.get_prec(), Double(0).get_prec());
}

// --- rotations -------------------------------------------------------------------------------

TEST(MatrixTest, RotZByQuarterTurnMapsXOntoY) {
    Matrix m = Matrix::identity();
    // rotZ changes m in place and also returns the new value.
    const Matrix returned = m.rotZ(velk::halfpi());
    EXPECT_TRUE(near(m * Vector(1, 0, 0), Vector(0, 1, 0), trigTolerance()));
    EXPECT_TRUE(near(returned, m, 0)) << "the call returns the new matrix";
}

struct ElementaryCase {
    std::string name;
    // A pointer to member function, called with .*, lets one loop cover all three axes.
    Matrix (Matrix::*rotate)(const Double&);
    Vector from;
    Vector to;
};

// Each elementary rotation by a quarter turn is counter-clockwise about its axis.
TEST(MatrixTest, ElementaryQuarterTurnsAreCounterClockwise) {
    const std::vector<ElementaryCase> cases = {
        {"xTurnsYToZ", &Matrix::rotX, Vector(0, 1, 0), Vector(0, 0, 1)},
        {"xTurnsZToMinusY", &Matrix::rotX, Vector(0, 0, 1), Vector(0, -1, 0)},
        {"yTurnsZToX", &Matrix::rotY, Vector(0, 0, 1), Vector(1, 0, 0)},
        {"yTurnsXToMinusZ", &Matrix::rotY, Vector(1, 0, 0), Vector(0, 0, -1)},
        {"zTurnsXToY", &Matrix::rotZ, Vector(1, 0, 0), Vector(0, 1, 0)},
        {"zTurnsYToMinusX", &Matrix::rotZ, Vector(0, 1, 0), Vector(-1, 0, 0)},
        {"xKeepsX", &Matrix::rotX, Vector(1, 0, 0), Vector(1, 0, 0)},
        {"yKeepsY", &Matrix::rotY, Vector(0, 1, 0), Vector(0, 1, 0)},
        {"zKeepsZ", &Matrix::rotZ, Vector(0, 0, 1), Vector(0, 0, 1)},
    };
    for (const ElementaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = Matrix::identity();
        (m.*c.rotate)(velk::halfpi());
        EXPECT_TRUE(near(m * c.from, c.to, trigTolerance()));
    }
}

// Each call premultiplies: rotX after rotZ gives Rx·Rz, checked on vectors by applying the
// single rotations one after the other.
TEST(MatrixTest, SuccessiveRotationsApplyInCallOrder) {
    // The angles have different signs and are not multiples of a quarter turn, so the two call
    // orders give visibly different matrices.
    const Double a("0.7"_d);
    const Double b("-1.3"_d);
    Matrix composed = Matrix::identity();
    composed.rotZ(a);
    composed.rotX(b);
    Matrix rz = Matrix::identity();
    rz.rotZ(a);
    Matrix rx = Matrix::identity();
    rx.rotX(b);
    EXPECT_TRUE(near(composed, rx * rz, arithmeticTolerance()));
    const Vector v("0.3"_d, "-2"_d, "1.1"_d);
    EXPECT_TRUE(near(composed * v, rx * (rz * v), arithmeticTolerance()));

    // rotX then rotZ gives Rz·Rx.
    Matrix other = Matrix::identity();
    other.rotX(b);
    other.rotZ(a);
    EXPECT_TRUE(near(other, rz * rx, arithmeticTolerance()));
    // The two orders differ.
    EXPECT_FALSE(near(other, composed, "1e-3"_d));

    // A rotation premultiplies an arbitrary matrix too.
    const Matrix general(1, 2, 3, 4, 5, 6, 7, 8, 10);
    Matrix g = general;
    g.rotY(a);
    Matrix ry = Matrix::identity();
    ry.rotY(a);
    EXPECT_TRUE(near(g, ry * general, arithmeticTolerance()));
}

TEST(MatrixTest, RotationsHaveUnitDeterminantAndOrthonormalRows) {
    // The angles include zero, a negative angle, pi and one beyond a full turn.
    const std::vector<Double> angles = {0, "0.1"_d, 1, "-2.5"_d, velk::pi(), "7.3"_d};
    for (const Double& angle : angles) {
        SCOPED_TRACE(test_support::text(angle));
        Matrix m = Matrix::identity();
        m.rotX(angle);
        m.rotY(angle * 2);
        m.rotZ(-angle);
        // A product of rotations has determinant 1 and satisfies m·mᵀ = I; each entry involves
        // several sine and cosine values, hence the trig tolerance.
        EXPECT_TRUE(near(m.determinant(), 1, trigTolerance()));
        Matrix t;
        m.transposeTo(t);
        EXPECT_TRUE(near(m * t, Matrix::identity(), trigTolerance()));
    }
}

TEST(MatrixTest, AxisAngleAboutScaledZAxisEqualsRotZ) {
    const std::vector<Double> angles = {0, "0.4"_d, velk::halfpi(), "-2.1"_d, velk::pi()};
    for (const Double& angle : angles) {
        SCOPED_TRACE(test_support::text(angle));
        Matrix expected = Matrix::identity();
        expected.rotZ(angle);
        // The axis (0, 0, 2) has length 2; matching rotZ shows that the length of the axis does
        // not change the result.
        EXPECT_TRUE(
            near(Matrix::axisAngle(Vector(0, 0, 2), angle), expected, arithmeticTolerance()));
    }
}

TEST(MatrixTest, AxisAngleAboutZeroAxisIsCosineTimesIdentity) {
    const Double angle("0.9"_d);
    const Double c = velk::cos(angle);
    // With a zero axis, the expected result keeps only cos(angle) on the diagonal and zeros
    // everywhere else.
    EXPECT_TRUE(near(Matrix::axisAngle(Vector(), angle), diag(c, c, c), arithmeticTolerance()));
}

TEST(MatrixTest, AxisAngleKeepsTheAxisAndTurnsPerpendicularsByTheAngle) {
    const Vector axis(1, -2, 2);  // length 3
    const Double angle("1.1"_d);
    const Matrix r = Matrix::axisAngle(axis, angle);
    EXPECT_TRUE(near(r * axis, axis, trigTolerance()));
    const Vector p(2, 1, 0);  // perpendicular to the axis, length √5
    const Vector turned = r * p;
    // The rotation keeps the length of p, so turned·p divided by |p|² = 5 is the cosine of the
    // angle actually turned.
    EXPECT_TRUE(near(turned * p / p.length2(), velk::cos(angle), trigTolerance()));
    // Right-handed: (p × turned) points along the axis.
    const Vector n = velk::crossProduct(p, turned);
    // p × turned has length |p|²·sin(angle) along the unit axis, so dividing its dot product with
    // the axis by |axis|·|p|² = 3·5 gives sin(angle); turning the other way would give −sin.
    EXPECT_TRUE(near(n * axis / (axis.length() * p.length2()), velk::sin(angle), trigTolerance()));
    EXPECT_TRUE(near(r.determinant(), 1, trigTolerance()));
}

}  // namespace
