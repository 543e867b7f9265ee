#include "support/captureStderr.h"
#include "support/text.h"
#include "velk/attitude.h"
#include "velk/double.h"
#include "velk/matrix.h"
#include "velk/paul.h"
#include "velk/paulMoment.h"
#include "velk/vector.h"

#include <gtest/gtest.h>

#include <osg/ref_ptr>
#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::contains;
using velk::Double;
using velk::Matrix;
using velk::PaulMoment;
using velk::Vector;
using velk::Paul::mutualForce;
using velk::Paul::mutualPotential;
using velk::Paul::mutualTorque;

typedef osg::ref_ptr<PaulMoment> Moments;

Vector vec(const char* x, const char* y, const char* z) {
    return Vector(Double(x), Double(y), Double(z));
}

Double maxAbs(const Vector& v) {
    Double m = velk::abs(v.x);
    if (velk::abs(v.y) > m)
        m = velk::abs(v.y);
    if (velk::abs(v.z) > m)
        m = velk::abs(v.z);
    return m;
}

// Largest component difference of two vectors.
Double distance(const Vector& a, const Vector& b) {
    return maxAbs(a - b);
}

Matrix transpose(const Matrix& m) {
    Matrix t;
    m.transposeTo(t);
    return t;
}

// Rotations from global to body axes used as attitudes.
Matrix rotation(const char* ax, const char* ay, const char* az, const char* angle) {
    return Matrix::axisAngle(vec(ax, ay, az), Double(angle));
}
const Matrix kIdentity = Matrix::identity();
const Matrix kTurnA = rotation("1", "2", "3", "0.7");
const Matrix kTurnB = rotation("-0.4", "1", "0.2", "2.1");
const Matrix kTurnC = rotation("0.3", "-0.9", "1.5", "-1.3");

// A moment set of the given order with M(0,0,0) = 1 and the listed moments.
struct M {
    unsigned l, m, n;
    const char* value;
};
Moments moments(std::uint32_t order, const std::vector<M>& entries) {
    Moments p = new PaulMoment(order);
    p->setM(Double(1), 0, 0, 0);
    for (const M& e : entries) {
        p->setM(Double(e.value), e.l, e.m, e.n);
    }
    return p;
}

Moments pointMass() {
    return moments(0, {});
}

// Exact moments <x^l y^m z^n> of a homogeneous ball of radius a and of a homogeneous cube of
// side a centred on the origin, to order 4: ball <x^2> = a^2/5, <x^4> = 3a^4/35,
// <x^2 y^2> = a^4/35; cube <x^2> = a^2/12, <x^4> = a^4/80, <x^2 y^2> = a^4/144.
Moments evenMoments(const Double& a, const Double& x2, const Double& x4, const Double& x2y2) {
    Moments p = new PaulMoment(4);
    p->setM(Double(1), 0, 0, 0);
    const Double a2 = a * a;
    const Double a4 = a2 * a2;
    for (unsigned axis = 0; axis < 3; ++axis) {
        const unsigned e[3] = {axis == 0 ? 2u : 0u, axis == 1 ? 2u : 0u, axis == 2 ? 2u : 0u};
        p->setM(x2 * a2, e[0], e[1], e[2]);
        p->setM(x4 * a4, 2 * e[0], 2 * e[1], 2 * e[2]);
    }
    p->setM(x2y2 * a4, 2, 2, 0);
    p->setM(x2y2 * a4, 2, 0, 2);
    p->setM(x2y2 * a4, 0, 2, 2);
    return p;
}
Moments ball(const Double& a) {
    return evenMoments(a, Double(1) / 5, Double(3) / 35, Double(1) / 35);
}
Moments cube(const Double& a) {
    return evenMoments(a, Double(1) / 12, Double(1) / 80, Double(1) / 144);
}

// A body given as weighted points (body axes, arbitrary origin): its centre of mass and its
// moments about it, order `order`.
struct PointBody {
    std::vector<Vector> points;
    std::vector<Double> weights;

    Double totalWeight() const {
        Double w;
        for (const Double& x : weights)
            w += x;
        return w;
    }
    Vector centerOfMass() const {
        Vector c;
        for (std::size_t i = 0; i < points.size(); ++i)
            c += weights[i] * points[i];
        return c / totalWeight();
    }
    Moments moments(std::uint32_t order) const {
        Moments p = new PaulMoment(order);
        const Vector c = centerOfMass();
        const Double W = totalWeight();
        for (unsigned l = 0; l <= order; ++l)
            for (unsigned m = 0; l + m <= order; ++m)
                for (unsigned n = 0; l + m + n <= order; ++n) {
                    Double sum;
                    for (std::size_t i = 0; i < points.size(); ++i) {
                        const Vector r = points[i] - c;
                        sum += weights[i] * velk::int_pow(r.x, l) * velk::int_pow(r.y, m)
                               * velk::int_pow(r.z, n);
                    }
                    p->setM(sum / W, l, m, n);
                }
        return p;
    }
    // The points in global axes for a body whose centre of mass is at `center` (global) and
    // whose rotation from global to body axes is G2L.
    std::vector<Vector> placed(const Vector& center, const Matrix& G2L) const {
        const Vector c = centerOfMass();
        const Matrix L2G = transpose(G2L);
        std::vector<Vector> out;
        for (const Vector& p : points)
            out.push_back(center + L2G * (p - c));
        return out;
    }
    // Largest distance of a point from the centre of mass.
    Double radius() const {
        const Vector c = centerOfMass();
        Double r;
        for (const Vector& p : points) {
            const Double d = (p - c).length();
            if (d > r)
                r = d;
        }
        return r;
    }
};

const PointBody kBodyOne = {
    {vec("0.5", "0.1",   "-0.2"), vec("-0.3", "0.4", "0.1"), vec("0.1", "-0.5", "0.3"),
     vec("-0.2", "-0.1", "-0.4")},
    {Double("1.0"),   Double("2.0"), Double("0.5"),  Double("1.5")     }
};
const PointBody kBodyTwo = {
    {vec("0.2", "0.3", "0.0"),  vec("-0.4", "0.0", "0.2"), vec("0.1", "-0.3", "-0.3")},
    {Double("0.7"),    Double("1.2"),   Double("2.1")}
};

// Direct sums over the point pairs, normalised by both total weights.
struct DirectSums {
    Double U;
    Vector F, T;
};
DirectSums direct(const PointBody& b1, const Matrix& G2L1, const PointBody& b2, const Matrix& G2L2,
                  const Vector& R) {
    const Vector c1;  // body 1's centre of mass at the origin
    const std::vector<Vector> s1 = b1.placed(c1, G2L1);
    const std::vector<Vector> s2 = b2.placed(R, G2L2);
    DirectSums d;
    for (std::size_t i = 0; i < s1.size(); ++i) {
        for (std::size_t j = 0; j < s2.size(); ++j) {
            const Vector r = s2[j] - s1[i];
            const Double w = b1.weights[i] * b2.weights[j];
            const Double len = r.length();
            d.U += w / len;
            const Vector f = (w / (len * len * len)) * r;
            d.F += f;
            d.T += velk::crossProduct(s1[i] - c1, f);
        }
    }
    const Double W = b1.totalWeight() * b2.totalWeight();
    d.U /= W;
    d.F /= W;
    d.T /= W;
    return d;
}

// --- point masses and single moments ------------------------------------------------------------

struct AttitudeCase {
    std::string name;
    Matrix G2L1, G2L2;
    Vector R;
};
void PrintTo(const AttitudeCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<AttitudeCase> kAttitudeCases = {
    {"IdentityAlongX", kIdentity, kIdentity, vec("3",   "0",    "0")   },
    {"TurnedOblique",  kTurnA,    kTurnB,    vec("1.5", "-2.5", "0.75")},
    {"TurnedFar",      kTurnC,    kTurnA,    vec("-40", "13",   "71")  },
};

class PointMassTest : public ::testing::TestWithParam<AttitudeCase> {};

// Relative tolerance: a handful of roundings at 64 bits (2^-64 ~ 5.4e-20 each).
const Double kRoundOff("1e-18");

TEST_P(PointMassTest, GivesNewtonianPotentialForceAndNoTorque) {
    const AttitudeCase& c = GetParam();
    const Moments p1 = pointMass(), p2 = pointMass();
    const Double d = c.R.length();
    const Double U = mutualPotential(*p1, c.G2L1, *p2, c.G2L2, c.R);
    EXPECT_LE(velk::abs(U * d - 1), kRoundOff);
    const Vector F = mutualForce(*p1, c.G2L1, *p2, c.G2L2, c.R);
    EXPECT_LE(distance(F * (d * d * d), c.R), kRoundOff * d);
    const Vector T = mutualTorque(*p1, c.G2L1, *p2, c.G2L2, c.R);
    EXPECT_EQ(T, Vector());
}

INSTANTIATE_TEST_SUITE_P(Attitudes, PointMassTest, ::testing::ValuesIn(kAttitudeCases),
                         [](const auto& i) { return i.param.name; });

// Body 1 with only M(2,0,0) = a (and M(0,0,0) = 1), body 2 a point, identity attitudes:
// U = 1/R + a (2X^2 - Y^2 - Z^2) / (2 R^5), F = -grad U, T = (0, 0, 3aXY/R^5); with M(1,1,0) = b
// instead U = 1/R + 3bXY/R^5 and T = (0, 0, -3b(X^2 - Y^2)/R^5).
TEST(PaulSeriesTest, QuadrupoleAlongTheAxes) {
    const Double a("0.3"), d("2.5");
    const Moments body = moments(2, {
                                        {2, 0, 0, "0.3"}
    });
    const Moments point = pointMass();
    const Double d3 = d * d * d;
    const Double tol = kRoundOff / d;

    const Double Ux = mutualPotential(*body, kIdentity, *point, kIdentity, Vector(d, 0, 0));
    EXPECT_LE(velk::abs(Ux - (1 / d + a / d3)), tol);
    const Double Uy = mutualPotential(*body, kIdentity, *point, kIdentity, Vector(0, d, 0));
    EXPECT_LE(velk::abs(Uy - (1 / d - a / (2 * d3))), tol);

    const Vector Fx = mutualForce(*body, kIdentity, *point, kIdentity, Vector(d, 0, 0));
    EXPECT_LE(distance(Fx, Vector(1 / (d * d) + 3 * a / (d3 * d), 0, 0)), tol / d);

    const Double X("1.2"), Y("-0.7");
    const Vector R(X, Y, 0);
    const Double R5 = velk::int_pow(R.length(), 5);
    const Vector T = mutualTorque(*body, kIdentity, *point, kIdentity, R);
    EXPECT_LE(distance(T, Vector(0, 0, 3 * a * X * Y / R5)), kRoundOff);

    const Double b("0.2");
    const Moments tilted = moments(2, {
                                          {1, 1, 0, "0.2"}
    });
    const Vector Tb = mutualTorque(*tilted, kIdentity, *point, kIdentity, R);
    EXPECT_LE(distance(Tb, Vector(0, 0, -3 * b * (X * X - Y * Y) / R5)), kRoundOff);
}

// --- exact moments of symmetric bodies --------------------------------------------------------

// Outside a homogeneous ball its field is that of a point: every higher term of the expansion
// cancels (Laplace's equation), on either body and at any attitude.
TEST_P(PointMassTest, TwoBallsActAsPointMasses) {
    const AttitudeCase& c = GetParam();
    const Moments b1 = ball(Double("0.4")), b2 = ball(Double("0.25"));
    const Double d = c.R.length();
    EXPECT_LE(velk::abs(mutualPotential(*b1, c.G2L1, *b2, c.G2L2, c.R) * d - 1), kRoundOff);
    const Vector F = mutualForce(*b1, c.G2L1, *b2, c.G2L2, c.R);
    EXPECT_LE(distance(F * (d * d * d), c.R), kRoundOff * d);
    // A ball feels no torque: its moments are isotropic.
    EXPECT_LE(maxAbs(mutualTorque(*b1, c.G2L1, *b2, c.G2L2, c.R)) * d * d, kRoundOff);
}

// A homogeneous cube of side a against a point at distance d: the quadrupole vanishes and the
// hexadecapole gives 1/d - 7a^4/(480 d^5) along a face normal and 1/d + 7a^4/(720 d^5) along a
// body diagonal. The cube is body 1 or body 2, turned so that the direction is the one named.
TEST(PaulSeriesTest, CubeAgainstPointMassAtOrderFour) {
    const Double a("0.6"), d("2");
    const Moments c = cube(a), point = pointMass();
    const Double a4 = a * a * a * a, d5 = velk::int_pow(d, 5);
    const Double face = 1 / d - 7 * a4 / (480 * d5);
    const Double diagonal = 1 / d + 7 * a4 / (720 * d5);
    const Double tol = kRoundOff / d;

    // Face normal: R along global z with the cube unturned, or along a turned body axis.
    EXPECT_LE(velk::abs(mutualPotential(*c, kIdentity, *point, kIdentity, Vector(0, 0, d)) - face),
              tol);
    const Vector axis = transpose(kTurnA) * Vector(d, 0, 0);  // body x axis in global axes
    EXPECT_LE(velk::abs(mutualPotential(*c, kTurnA, *point, kIdentity, axis) - face), tol);
    EXPECT_LE(velk::abs(mutualPotential(*point, kTurnB, *c, kTurnA, -axis) - face), tol);

    // Body diagonal (1,1,1)/sqrt(3) of the cube.
    const Double s = d / velk::sqrt(Double(3));
    const Vector diag = transpose(kTurnB) * Vector(s, s, s);
    EXPECT_LE(velk::abs(mutualPotential(*c, kTurnB, *point, kTurnC, diag) - diagonal), tol);
    EXPECT_LE(velk::abs(mutualPotential(*point, kTurnC, *c, kTurnB, -diag) - diagonal), tol);
}

// --- consistency of the three series ------------------------------------------------------------

class ExtendedPairTest : public ::testing::TestWithParam<AttitudeCase> {};

// The force is minus the gradient of the potential with respect to R: fourth-order central
// differences with h = 1e-3 |R| (truncation ~h^4 ~ 1e-12 relative, rounding 1e-19/h ~ 1e-16).
TEST_P(ExtendedPairTest, ForceIsMinusGradientOfPotential) {
    const AttitudeCase& c = GetParam();
    const Moments p1 = kBodyOne.moments(4), p2 = kBodyTwo.moments(3);
    const Double h = c.R.length() * Double("1e-3");
    auto U = [&](const Vector& R) { return mutualPotential(*p1, c.G2L1, *p2, c.G2L2, R); };
    Double grad[3];
    for (int k = 0; k < 3; ++k) {
        const Vector e(k == 0 ? h : Double(0), k == 1 ? h : Double(0), k == 2 ? h : Double(0));
        grad[k] = (8 * (U(c.R + e) - U(c.R - e)) - (U(c.R + 2 * e) - U(c.R - 2 * e))) / (12 * h);
    }
    const Vector F = mutualForce(*p1, c.G2L1, *p2, c.G2L2, c.R);
    const Double scale = maxAbs(F);
    ASSERT_GT(scale, 0);
    EXPECT_LE(distance(F, Vector(-grad[0], -grad[1], -grad[2])), Double("1e-10") * scale);
}

// Exchanging the bodies and negating R: U(1,2,R) = U(2,1,-R) and F(1,2,R) = -F(2,1,-R).
TEST_P(ExtendedPairTest, SwappingTheBodiesIsSymmetric) {
    const AttitudeCase& c = GetParam();
    const Moments p1 = kBodyOne.moments(4), p2 = kBodyTwo.moments(3);
    const Double U12 = mutualPotential(*p1, c.G2L1, *p2, c.G2L2, c.R);
    const Double U21 = mutualPotential(*p2, c.G2L2, *p1, c.G2L1, -c.R);
    EXPECT_LE(velk::abs(U12 - U21), Double("1e-17") * velk::abs(U12));
    const Vector F12 = mutualForce(*p1, c.G2L1, *p2, c.G2L2, c.R);
    const Vector F21 = mutualForce(*p2, c.G2L2, *p1, c.G2L1, -c.R);
    EXPECT_LE(distance(F12, -F21), Double("1e-17") * maxAbs(F12));
}

// Angular-momentum balance: the torques on the two bodies about their own centres of mass add
// up to R x F1. The truncated series keep it term by term, so it holds to the working
// precision (relative to |R| |F1|), for unequal orders too.
TEST_P(ExtendedPairTest, TorquesBalanceTheMomentOfTheForce) {
    const AttitudeCase& c = GetParam();
    const Moments p1 = kBodyOne.moments(4), p2 = kBodyTwo.moments(3);
    const Vector T1 = mutualTorque(*p1, c.G2L1, *p2, c.G2L2, c.R);
    const Vector T2 = mutualTorque(*p2, c.G2L2, *p1, c.G2L1, -c.R);
    const Vector F1 = mutualForce(*p1, c.G2L1, *p2, c.G2L2, c.R);
    const Vector RxF = velk::crossProduct(c.R, F1);
    const Double scale = c.R.length() * F1.length();
    EXPECT_LE(distance(T1 + T2, RxF), Double("1e-17") * scale);
    // Not trivially: each torque is far above that.
    EXPECT_GT(maxAbs(T1), Double("1e-6") * scale);
    EXPECT_GT(maxAbs(T2), Double("1e-6") * scale);
}

// Weighted point sets against the direct pair sums. The error of a series truncated at order o
// is of the relative size (s/d)^(o+1), s the sum of the two radii.
TEST_P(ExtendedPairTest, AgreesWithDirectSumOverPoints) {
    const AttitudeCase& c = GetParam();
    const DirectSums want = direct(kBodyOne, c.G2L1, kBodyTwo, c.G2L2, c.R);
    const Double d = c.R.length();
    const Double ratio = (kBodyOne.radius() + kBodyTwo.radius()) / d;
    for (std::uint32_t order = 2; order <= 6; ++order) {
        SCOPED_TRACE("order " + std::to_string(order));
        const Moments p1 = kBodyOne.moments(order), p2 = kBodyTwo.moments(order);
        const Double bound = velk::int_pow(ratio, order + 1);
        const Double U = mutualPotential(*p1, c.G2L1, *p2, c.G2L2, c.R);
        EXPECT_LE(velk::abs(U - want.U), bound / d);
        const Vector F = mutualForce(*p1, c.G2L1, *p2, c.G2L2, c.R);
        EXPECT_LE(distance(F, want.F), 4 * bound / (d * d));
        // The torque's expansion of body 1 reaches one degree less.
        const Vector T = mutualTorque(*p1, c.G2L1, *p2, c.G2L2, c.R);
        EXPECT_LE(distance(T, want.T), 4 * velk::int_pow(ratio, order) / d);
    }
}

const std::vector<AttitudeCase> kExtendedCases = {
    {"Identity",       kIdentity, kIdentity, vec("4",  "1",   "-2")},
    {"Turned",         kTurnA,    kTurnB,    vec("-3", "2.5", "1") },
    {"TurnedOtherWay", kTurnC,    kTurnA,    vec("2",  "-1",  "5") },
};

INSTANTIATE_TEST_SUITE_P(Attitudes, ExtendedPairTest, ::testing::ValuesIn(kExtendedCases),
                         [](const auto& i) { return i.param.name; });

// --- edge cases -------------------------------------------------------------------------------

TEST(PaulSeriesTest, ZeroSeparationIsReportedAndGivesZero) {
    const Moments p1 = kBodyOne.moments(3), p2 = kBodyTwo.moments(3);
    const Vector R;
    Double U = 1;
    Vector F(1, 1, 1), T(1, 1, 1);
    const std::string out = captureStderr([&] {
        U = mutualPotential(*p1, kTurnA, *p2, kTurnB, R);
        F = mutualForce(*p1, kTurnA, *p2, kTurnB, R);
        T = mutualTorque(*p1, kTurnA, *p2, kTurnB, R);
    });
    EXPECT_EQ(U, 0);
    EXPECT_EQ(F, Vector());
    EXPECT_EQ(T, Vector());
    EXPECT_TRUE(contains(out, "error: zero separation of the two bodies: mutualPotential")) << out;
    EXPECT_TRUE(contains(out, "error: zero separation of the two bodies: mutualForce")) << out;
    EXPECT_TRUE(contains(out, "error: zero separation of the two bodies: mutualTorque")) << out;
}

// Zero moments contribute nothing: an order-4 set holding only M(0,0,0) = 1 is a point mass.
TEST(PaulSeriesTest, ZeroMomentsContributeNothing) {
    const Moments sparse = moments(4, {}), point = pointMass(), other = kBodyTwo.moments(3);
    const Vector R = vec("2", "-1", "0.5");
    EXPECT_EQ(mutualPotential(*sparse, kTurnA, *other, kTurnB, R),
              mutualPotential(*point, kTurnA, *other, kTurnB, R));
    EXPECT_EQ(mutualForce(*sparse, kTurnA, *other, kTurnB, R),
              mutualForce(*point, kTurnA, *other, kTurnB, R));
    EXPECT_EQ(mutualTorque(*sparse, kTurnA, *other, kTurnB, R), Vector());
}

// A fixed rotation as an attitude.
class FixedAttitude : public velk::Attitude {
public:
    explicit FixedAttitude(const Matrix& G2L) : G2L_(G2L) {}
    Matrix localToGlobal(const velk::Time&) const override { return transpose(G2L_); }
    Matrix globalToLocal(const velk::Time&) const override { return G2L_; }

private:
    Matrix G2L_;
};

TEST(PaulSeriesTest, AttitudesGiveTheRotationsAtTheTime) {
    const Moments p1 = kBodyOne.moments(3), p2 = kBodyTwo.moments(2);
    const osg::ref_ptr<FixedAttitude> a1 = new FixedAttitude(kTurnA),
                                      a2 = new FixedAttitude(kTurnB);
    const Vector R = vec("3", "-2", "1");
    const velk::Time t;
    EXPECT_EQ(mutualPotential(*p1, *a1, *p2, *a2, R, t),
              mutualPotential(*p1, kTurnA, *p2, kTurnB, R));
    EXPECT_EQ(mutualForce(*p1, *a1, *p2, *a2, R, t), mutualForce(*p1, kTurnA, *p2, kTurnB, R));
    EXPECT_EQ(mutualTorque(*p1, *a1, *p2, *a2, R, t), mutualTorque(*p1, kTurnA, *p2, kTurnB, R));
}

}  // namespace
