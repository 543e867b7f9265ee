/*
 * Checks Vector, a three-component vector of arbitrary-precision Doubles that caches its length
 * and squared length after first use. The first tests pin the cache rules: which operations drop
 * the cached values, recompute them or copy them, and that every in-place change calls the virtual
 * changed() hook exactly once. Parameterised cases fix the threshold at which normalizing gives
 * zero instead of a unit vector. The remaining tests cover the free operations, the scalar and
 * cross products, exact equality, the precision of results, the rounding order of sums of products
 * (also through Matrix), and conversion to osg vectors.
 */
#include "velk/vector.h"

#include "support/near.h"
#include "velk/matrix.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::near;
using test_support::operator""_d;
using velk::Double;
using velk::Vector;

// A few roundings at the default 64-bit precision stay far below the library tolerance.
const Double& arithmeticTolerance() {
    // At the default 64-bit precision this is 1e-18, the square root of the 1e-36 normalize
    // threshold noted below.
    return velk::epsilon();
}

TEST(VectorTest, LengthOfThreeFourZeroIsFiveAndSquaredLengthTwentyFive) {
    const Vector v(3, 4, 0);
    // 3² + 4² + 0² = 25, and its root 5 is exact, so both values can be compared with equality.
    EXPECT_EQ(v.length2(), 25);
    EXPECT_EQ(v.length(), 5);
}

TEST(VectorTest, LengthIsComputedOnceAndReusedUntilAComponentChanges) {
    Vector v(3, 4, 0);
    // length() returns a reference to the cached value, so an unchanged address means the same
    // storage was read again.
    const Double* first = &v.length();
    // A direct write without componentsChanged() leaves the cache alone: the stale value shows
    // that the second read did not recompute.
    v.x = 0;
    EXPECT_EQ(&v.length(), first);
    EXPECT_EQ(v.length(), 5);
    EXPECT_EQ(v.length2(), 25);
    // componentsChanged drops the cache. The components are now (0, 4, 0), which gives 4 and 16.
    v.componentsChanged();
    EXPECT_EQ(v.length(), 4);
    EXPECT_EQ(v.length2(), 16);
}

TEST(VectorTest, CopyConstructionDropsCachedLengthsAndAssignmentCopiesThem) {
    Vector source(3, 4, 0);
    ASSERT_EQ(source.length(), 5);
    // Make the cache stale so that a copied cache is told apart from a recomputed one.
    source.x = 0;

    // The copy constructor takes only the components (0, 4, 0), so it recomputes 4 instead of
    // carrying the stale 5.
    const Vector copied(source);
    EXPECT_EQ(copied.length(), 4) << "the copy recomputes from its components";
    EXPECT_EQ(copied.length2(), 16);

    Vector assigned(1, 1, 1);
    // Assignment copies the stale 5 along with the components, so length() disagrees with x = 0
    // until the cache is dropped.
    assigned = source;
    EXPECT_EQ(assigned.length(), 5) << "assignment carries the source's cached values";
    EXPECT_EQ(assigned.length2(), 25);
    EXPECT_EQ(assigned.x, 0);
}

TEST(VectorTest, AssignmentCopiesUnsetCachesAsUnset) {
    const Vector source(0, 0, 2);
    Vector target(3, 4, 0);
    ASSERT_EQ(target.length(), 5);
    // The source never computed its length, so its unset cache replaces the target's 5 and the
    // target recomputes 2 from (0, 0, 2).
    target = source;
    EXPECT_EQ(target.length(), 2);
}

// A vector that counts calls of the change hook.
class CountingVector : public Vector {
public:
    CountingVector(const Double& x, const Double& y, const Double& z) : Vector(x, y, z) {}
    // Overrides the hook that the in-place operations call, so each call is counted.
    void changed() override { ++calls; }
    int calls = 0;
};

struct InPlaceCase {
    std::string name;
    std::function<void(Vector&)> apply;
    Vector expected;
};

// Every in-place change drops both caches and calls the hook once.
TEST(VectorTest, InPlaceChangesUnsetCachesAndCallTheHookOnce) {
    // Every case starts from (3, 4, 0). Adding (−2, −2, 2) or subtracting (2, 2, −2) gives (1, 2,
    // 2) of length 3, and normalize gives (3/5, 4/5, 0).
    const std::vector<InPlaceCase> cases = {
        {"set", [](Vector& v) { v.set(1, 2, 2); }, Vector(1, 2, 2)},
        {"addAssign", [](Vector& v) { v += Vector(-2, -2, 2); }, Vector(1, 2, 2)},
        {"subtractAssign", [](Vector& v) { v -= Vector(2, 2, -2); }, Vector(1, 2, 2)},
        {"multiplyAssign", [](Vector& v) { v *= Double(2); }, Vector(6, 8, 0)},
        {"divideAssign", [](Vector& v) { v /= Double(2); }, Vector("1.5"_d, 2, 0)},
        {"normalize", [](Vector& v) { v.normalize(); }, Vector("0.6"_d, "0.8"_d, 0)},
    };
    for (const InPlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountingVector v(3, 4, 0);
        // Reading the length first fills the cache, so a stale 5 would show if an operation failed
        // to drop it.
        ASSERT_EQ(v.length(), 5);
        c.apply(v);
        EXPECT_EQ(v.calls, 1);
        EXPECT_TRUE(near(v, c.expected, arithmeticTolerance()));
        EXPECT_TRUE(near(v.length2(), c.expected.length2(), arithmeticTolerance()));
        EXPECT_TRUE(near(v.length(), c.expected.length(), arithmeticTolerance()));
    }
}

TEST(VectorTest, AssignmentDoesNotCallTheHook) {
    CountingVector v(1, 2, 3);
    // Assigning through a base reference uses Vector's assignment, which must copy the components
    // without calling changed().
    static_cast<Vector&>(v) = Vector(4, 5, 6);
    EXPECT_EQ(v.calls, 0);
    EXPECT_EQ(v, Vector(4, 5, 6));
}

// One input, and the vector that normalize is expected to turn it into.
struct NormalizeCase {
    std::string name;
    Vector input;
    Vector expected;
    // Failures name the case instead of dumping its bytes.
    friend std::ostream& operator<<(std::ostream& os, const NormalizeCase& c) {
        return os << c.name;
    }
};

// The zero test is length2 < epsilon² (1e-36 at 64 bits), strictly.
const std::vector<NormalizeCase> kNormalizeCases = {
    {"FarBelowThresholdGivesZero", Vector(0, 0, "1e-20"_d), Vector(0, 0, 0)},
    {"JustBelowThresholdGivesZero", Vector(0, 0, "0.99e-18"_d), Vector(0, 0, 0)},
    {"JustAboveThresholdGivesUnit", Vector(0, 0, "1.01e-18"_d), Vector(0, 0, 1)},
    {"TenTimesEpsilonGivesUnit", Vector(0, 0, "1e-17"_d), Vector(0, 0, 1)},
    {"ExactZeroStaysZero", Vector(0, 0, 0), Vector(0, 0, 0)},
    {"ThreeFourZero", Vector(3, 4, 0), Vector("0.6"_d, "0.8"_d, 0)},
    {"NegativeDiagonal", Vector(-2, -2, -2),
     Vector(-velk::sqrt(Double(1) / 3), -velk::sqrt(Double(1) / 3), -velk::sqrt(Double(1) / 3))},
    {"Large", Vector("1e30"_d, 0, "-1e30"_d),
     Vector(velk::sqrt(Double("0.5"_d)), 0, -velk::sqrt(Double("0.5"_d)))},
};

// With the zero test length2 < 1e-36, 0.99e-18 squared is 0.9801e-36 and gives zero, while
// 1.01e-18 squared is 1.0201e-36 and gives (0, 0, 1). (1e30, 0, −1e30) squares to 2e60, which the
// Doubles hold, and it gives (√½, 0, −√½).
class VectorNormalizeTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(VectorNormalizeTest, NormalizeInPlaceGivesUnitOrZero) {
    Vector v = GetParam().input;
    v.normalize();
    EXPECT_TRUE(near(v, GetParam().expected, arithmeticTolerance()));
}

TEST_P(VectorNormalizeTest, NormalizedGivesTheSameAndLeavesTheSourceAlone) {
    const Vector source = GetParam().input;
    const Vector n = source.normalized();
    EXPECT_TRUE(near(n, GetParam().expected, arithmeticTolerance()));
    // normalized returns a new vector, and the source must still compare equal to its input.
    EXPECT_EQ(source, GetParam().input);
}

TEST_P(VectorNormalizeTest, NormalizedVectorReportsUnitLengthUnlessZero) {
    Vector v = GetParam().input;
    // isZero is read from the input and must agree with the threshold: a vector it calls zero
    // normalizes to length 0, and any other vector to length 1.
    const bool wasZero = v.isZero();
    v.normalize();
    EXPECT_TRUE(near(v.length(), wasZero ? 0 : 1, arithmeticTolerance()));
}

INSTANTIATE_TEST_SUITE_P(Thresholds, VectorNormalizeTest, ::testing::ValuesIn(kNormalizeCases),
                         [](const auto& i) { return i.param.name; });

struct BinaryCase {
    std::string name;
    Vector result;
    Vector expected;
};

// Small integers and quotients by 4 are exact in binary, so exact equality applies. crossAB traces
// as (2·6 − 3·5, 3·4 − 1·6, 1·5 − 2·4) = (−3, 6, −3).
TEST(VectorTest, FreeOperationsGiveComponentwiseResults) {
    const Vector a(1, 2, 3);
    const Vector b(4, 5, 6);
    const std::vector<BinaryCase> cases = {
        {"sum", a + b, Vector(5, 7, 9)},
        {"difference", a - b, Vector(-3, -3, -3)},
        {"negation", -a, Vector(-1, -2, -3)},
        {"scalarTimesVector", Double(2) * a, Vector(2, 4, 6)},
        {"vectorTimesScalar", a * Double(-3), Vector(-3, -6, -9)},
        {"quotient", b / Double(4), Vector(1, "1.25"_d, "1.5"_d)},
        {"crossXY", velk::crossProduct(Vector(1, 0, 0), Vector(0, 1, 0)), Vector(0, 0, 1)},
        {"crossYZ", velk::crossProduct(Vector(0, 1, 0), Vector(0, 0, 1)), Vector(1, 0, 0)},
        {"crossZX", velk::crossProduct(Vector(0, 0, 1), Vector(1, 0, 0)), Vector(0, 1, 0)},
        {"crossAB", velk::crossProduct(a, b), Vector(-3, 6, -3)},
        {"crossSelf", velk::crossProduct(a, a), Vector(0, 0, 0)},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST(VectorTest, ScalarProductOfOneTwoThreeAndFourFiveSixIsThirtyTwo) {
    // Vector times Vector is the scalar product: 4 + 10 + 18 = 32.
    EXPECT_EQ(Vector(1, 2, 3) * Vector(4, 5, 6), 32);
}

TEST(VectorTest, CrossProductIsPerpendicularToBothFactors) {
    const Vector a("0.3"_d, "-1.7"_d, "2.9"_d);
    const Vector b("-4.1"_d, "0.2"_d, "1.3"_d);
    const Vector c = velk::crossProduct(a, b);
    // The cross product is orthogonal to each factor, so both dot products must vanish up to
    // rounding.
    EXPECT_TRUE(near(c * a, 0, arithmeticTolerance()));
    EXPECT_TRUE(near(c * b, 0, arithmeticTolerance()));
    // |a × b|² = |a|²|b|² − (a·b)² (Lagrange's identity).
    const Double dot = a * b;
    // Relative tolerance: a few roundings of numbers of size |a|²|b|².
    const Double scale = a.length2() * b.length2();
    EXPECT_TRUE(near(c.length2(), scale - dot * dot, arithmeticTolerance() * scale));
}

TEST(VectorTest, EqualityDistinguishesTheLastBitAndIgnoresCaches) {
    const Double one(1);
    Double nudged(1);
    // The smallest step that a 64-bit Double near one still holds.
    Double step(1);
    // Dividing 1 by 2^63 leaves step = 2^−63.
    mpf_div_2exp(step.get_mpf_t(), step.get_mpf_t(), 63);
    nudged += step;
    ASSERT_NE(nudged, one);
    EXPECT_FALSE(Vector(one, 0, 0) == Vector(nudged, 0, 0));
    EXPECT_TRUE(Vector(one, 0, 0) != Vector(nudged, 0, 0));
    EXPECT_FALSE(Vector(0, 0, one) == Vector(0, 0, nudged));

    // A vector with a cached length still equals a fresh one, so the cache is not part of
    // equality.
    Vector cached(1, 2, 3);
    ASSERT_TRUE(cached.length() > 0);
    EXPECT_TRUE(cached == Vector(1, 2, 3));
}

TEST(VectorTest, ResultsTakeTheLargestPrecisionOfTheirOperands) {
    const Vector wide(Double(1, 256), Double(2, 256), Double(3, 256));
    const Vector narrow(1, 2, 3);
    // This is the precision of a Double built without an explicit precision, which is the GMP
    // default.
    const mp_bitcnt_t defaultPrecision = narrow.x.get_prec();
    ASSERT_GT(wide.x.get_prec(), defaultPrecision);
    EXPECT_EQ((wide + narrow).y.get_prec(), wide.y.get_prec());
    EXPECT_EQ((narrow - wide).z.get_prec(), wide.z.get_prec());
    EXPECT_EQ(velk::crossProduct(narrow, wide).x.get_prec(), wide.x.get_prec());
    // The scalar product also takes the wider precision.
    EXPECT_EQ((narrow * wide).get_prec(), wide.x.get_prec());
    EXPECT_EQ(Vector(narrow).x.get_prec(), defaultPrecision);
    EXPECT_EQ(Vector(wide).x.get_prec(), wide.x.get_prec()) << "a copy keeps its precision";
    // A default-constructed vector holds components at the default precision, and assignment
    // writes into them at that precision.
    Vector assigned;
    assigned = wide;
    EXPECT_EQ(assigned.x.get_prec(), defaultPrecision) << "assignment truncates";
}

// The products are summed as (x1·x2 + y1·y2) + z1·z2 and rounded at the largest precision of
// the factors: the result equals that Double expression bit for bit, also with mixed
// precisions and with values whose sum cancels.
TEST(VectorTest, SumsOfProductsRoundLikeTheLeftToRightExpression) {
    struct Case {
        std::string name;
        Vector a, b;
    };
    const std::vector<Case> cases = {
        {"thirds", Vector(Double(1) / 3, Double(2) / 3, Double(-5) / 7),
         Vector(Double(3) / 11, Double(-1) / 13, Double(7) / 17)},
        {"cancelling", Vector("1e20"_d, 1, "-1e20"_d), Vector("1e20"_d, "0.1"_d, "1e20"_d)},
        {"mixedPrecision", Vector(Double(1, 256) / 3, Double(2) / 3, Double(1, 512) / 7),
         Vector(Double(3) / 11, Double(1, 256) / 13, Double(7) / 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector& a = c.a;
        const Vector& b = c.b;
        // Because it is built from the same left-to-right expression, its precision is the widest
        // of the factors, and the product must match it.
        const Double dot(a.x * b.x + a.y * b.y + a.z * b.z);
        EXPECT_EQ(a * b, dot);
        EXPECT_EQ((a * b).get_prec(), dot.get_prec());
        // The squared length is summed at the components' largest precision, then stored
        // (truncated) at the default precision.
        const Double full((a.x * a.x + a.y * a.y) + a.z * a.z);
        // squared is created at the default precision first, so the assignment truncates full in
        // the way the stored length2 is expected to be.
        Double squared(0);
        squared = full;
        EXPECT_EQ(a.length2(), squared);

        // The rows are rotations of b's components, so in the mixedPrecision case the entries mix
        // values of different precisions.
        const velk::Matrix m(b.x, b.y, b.z, b.z, b.x, b.y, b.y, b.z, b.x);
        const Vector mv = m * a;
        // Each component of m * a must equal its row's dot product summed left to right.
        const Double x0(m.m11 * a.x + m.m12 * a.y + m.m13 * a.z);
        const Double x1(m.m21 * a.x + m.m22 * a.y + m.m23 * a.z);
        const Double x2(m.m31 * a.x + m.m32 * a.y + m.m33 * a.z);
        EXPECT_EQ(mv.x, x0);
        EXPECT_EQ(mv.y, x1);
        EXPECT_EQ(mv.z, x2);
        EXPECT_EQ(mv.z.get_prec(), x2.get_prec());
    }
}

TEST(VectorTest, GraphicsConversionsTruncateToDoublesAndFloats) {
    const Vector v("0.1"_d, "-2.5"_d, "1e300"_d);
    // toVec3d converts each component through get_d. 1e300 fits in a double, so it lands within
    // 1e285 of the literal.
    const osg::Vec3d d = v.toVec3d();
    EXPECT_EQ(d.x(), Double("0.1"_d).get_d());
    EXPECT_EQ(d.y(), -2.5);
    EXPECT_EQ(d.z(), Double("1e300"_d).get_d());
    EXPECT_NEAR(d.z(), 1e300, 1e285);
    // Each float must equal the float of the component's double conversion; −2.5 and 3 are exact
    // in both types.
    const osg::Vec3f f = Vector("0.1"_d, "-2.5"_d, 3).toVec3f();
    EXPECT_EQ(f.x(), static_cast<float>(Double("0.1"_d).get_d()));
    EXPECT_EQ(f.y(), -2.5f);
    EXPECT_EQ(f.z(), 3.0f);
}

}  // namespace
