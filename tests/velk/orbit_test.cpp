#include "velk/orbit.h"

#include "support/near.h"
#include "velk/body.h"
#include "velk/bodyProperty.h"
#include "velk/bodygroup.h"
#include "velk/double.h"
#include "velk/ibps.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::near;
using test_support::text;
using velk::Double;
using velk::Orbit;
using velk::Vector;
using velk::Z;

Double D(const char* text) {
    return Double(text);
}

// |got - want| / |want| for vectors; want must not be the zero vector.
Double relativeError(const Vector& got, const Vector& want) {
    const Vector difference(got.x - want.x, got.y - want.y, got.z - want.z);
    return difference.length() / want.length();
}

// Angles computed by the library's series are good to a few epsilon (1e-18 at 64 bits).
const Double& angleTolerance() {
    static const Double value("1e-16");
    return value;
}

// Gravitational parameters: the Sun in AU^3/day^2 (k^2, Gauss' constant squared) and in SI.
const Double& muSunAuDay() {
    static const Double value("2.959122082855911e-4");
    return value;
}
const Double& muSunSI() {
    static const Double value("1.32712440018e20");
    return value;
}

// An elliptic heliocentric orbit with every angle away from the axes.
Orbit sampleElements() {
    Orbit orbit;
    orbit.a = D("1.8");
    orbit.e = D("0.4");
    orbit.i = D("0.3");
    orbit.node = D("1.1");
    orbit.pericenter = D("4.2");
    orbit.M = D("0.7");
    orbit.mu = muSunAuDay();
    return orbit;
}

// --- Kepler's equation ---------------------------------------------------------------------

struct KeplerCase {
    const char* name;
    const char* e;
    const char* M;
    const char* E;  // reference solution, 30 digits
};

// Reference solutions by Newton's method at 40 significant digits (mpmath 1.3, findroot on
// E - e sin E - M), independent of this library's series.
const std::vector<KeplerCase> kKeplerCases = {
    {"LowRegimeHalf",            "0.5",   "1",     "1.49870113351784831405798549726" },
    {"HighRegimeAboveHalfTurn",  "0.9",   "3.5",   "3.33076156892841076163385212926" },
    {"LowRegimeSmallE",          "0.1",   "0.3",   "0.33265540042457591437631657998" },
    {"LowRegimeNegativeM",       "0.2",   "-1",    "-1.18532420386133855384924750718"},
    {"LowRegimeBelowThreshold",  "0.79",  "2",     "2.48329757723031439597753402955" },
    {"HighRegimeAtThreshold",    "0.8",   "0.5",   "1.26221144919481674283113029456" },
    {"HighRegimeNearPericentre", "0.95",  "0.01",  "0.181193193854014190895701528177"},
    {"HighRegimeLateInTurn",     "0.99",  "6",     "5.07403877279147135235394615732" },
    {"HighRegimeExtreme",        "0.999", "0.001", "0.170850956323579020736742323327"},
    {"LowRegimeSecondTurn",      "0.6",   "7.5",   "8.0841735717439765853112408606"  },
};

TEST(OrbitTest, EccentricAnomalyMatchesReferenceSolutions) {
    // The 64-bit e differs from the decimal by up to 2^-64 relative; dE/de = sin E /
    // (1 - e cos E) is below 12 for these cases, so 1e-17 covers it and the solver's epsilon.
    const Double tolerance("1e-17");
    for (const KeplerCase& c : kKeplerCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near(Orbit::eccentricAnomaly(D(c.e), D(c.M)), D(c.E), tolerance));
    }
}

TEST(OrbitTest, EccentricAnomalySolvesKeplersEquationOverFullTurn) {
    // Both regimes: e from 0 to 0.99, M over a full turn and a little beyond both ends.
    const int steps = 72;
    for (int ie = 0; ie <= 99; ie += 3) {
        const Double e = Double(ie) / 100;
        for (int im = -1; im <= steps + 1; ++im) {
            const Double M = velk::twopi() * im / steps;
            const Double E = Orbit::eccentricAnomaly(e, M);
            Double residual = E - e * velk::sin(E) - M;
            if (e >= D("0.8")) {
                // The high regime answers within [0, 2 pi]: compare modulo whole turns.
                residual -= velk::twopi() * Z(residual / velk::twopi() + D("0.5") * sgn(residual));
            }
            // The residual is limited by the sine's relative accuracy (epsilon) and by the
            // rounding of E, M of size up to 2 pi: 16 epsilon (|E| + |M| + 1) bounds both.
            const Double tolerance = 16 * velk::epsilon() * (velk::abs(E) + velk::abs(M) + 1);
            ASSERT_TRUE(near(residual, velk::zero(), tolerance))
                << "e = " << test_support::text(e) << " M = " << test_support::text(M);
            if (e >= D("0.8")) {
                EXPECT_GE(E, 0);
                EXPECT_LE(E, velk::twopi());
            }
        }
    }
}

TEST(OrbitTest, EccentricAnomalyOfCircularOrbitEqualsMeanAnomaly) {
    EXPECT_EQ(Orbit::eccentricAnomaly(velk::zero(), velk::zero()), 0);
    EXPECT_TRUE(near(Orbit::eccentricAnomaly(velk::zero(), D("2.5")), D("2.5"), angleTolerance()));
}

TEST(OrbitTest, LowRegimeFollowsMeanAnomalyAcrossTurns) {
    const Double e("0.5");
    const Double E1 = Orbit::eccentricAnomaly(e, velk::one());
    const Double E2 = Orbit::eccentricAnomaly(e, velk::one() + velk::twopi());
    EXPECT_TRUE(near(E2 - E1, velk::twopi(), angleTolerance()));
}

TEST(OrbitTest, HighRegimeReducesMeanAnomalyToOneTurn) {
    const Double e("0.9");
    const Double M("3.5");
    const Double E1 = Orbit::eccentricAnomaly(e, M);
    const Double E2 = Orbit::eccentricAnomaly(e, M + velk::twopi());
    const Double E3 = Orbit::eccentricAnomaly(e, M - 3 * velk::twopi());
    EXPECT_GT(E1, velk::pi());
    EXPECT_LT(E1, velk::twopi());
    EXPECT_TRUE(near(E2, E1, angleTolerance()));
    EXPECT_TRUE(near(E3, E1, angleTolerance()));
}

TEST(OrbitTest, EccentricAnomalyOfUnboundOrbitWarnsAndReturnsMeanAnomaly) {
    for (const char* e : {"1", "1.5"}) {
        SCOPED_TRACE(e);
        testing::internal::CaptureStderr();
        const Double E = Orbit::eccentricAnomaly(D(e), D("0.75"));
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(E, D("0.75"));
        const std::string message = std::string(
                                        "warning: static velk::Orbit::eccentricAnomaly(e,M) "
                                        "called with eccentricity = ")
                                    + e + " (greater than 1.0); returning M.";
        EXPECT_NE(out.find(message), std::string::npos) << out;
    }
}

TEST(OrbitTest, CurrentEccentricAnomalyUsesOwnElements) {
    Orbit orbit;
    orbit.e = D("0.5");
    orbit.M = velk::one();
    EXPECT_EQ(orbit.currentEccentricAnomaly(), Orbit::eccentricAnomaly(orbit.e, orbit.M));
}

// --- construction and period ----------------------------------------------------------------

TEST(OrbitTest, DefaultOrbitIsZeroWithUnsetMemo) {
    const Orbit orbit;
    for (const Double* x :
         {&orbit.a, &orbit.e, &orbit.i, &orbit.node, &orbit.pericenter, &orbit.M, &orbit.mu}) {
        EXPECT_EQ(*x, 0);
        EXPECT_EQ(x->get_prec(), mpf_get_default_prec());
    }
    EXPECT_FALSE(orbit.memoPericenter.isSet());
    EXPECT_FALSE(orbit.memoNode.isSet());
    EXPECT_FALSE(orbit.memoI.isSet());
    EXPECT_FALSE(orbit.memoE.isSet());
    EXPECT_FALSE(orbit.memoMu.isSet());
    EXPECT_FALSE(orbit.memoA.isSet());
}

TEST(OrbitTest, CopyKeepsElementsAndMemo) {
    Orbit orbit = sampleElements();
    Vector r, v;
    orbit.relativePosVel(r, v);

    const Orbit copy(orbit);
    Orbit assigned;
    assigned = orbit;
    for (const Orbit* o : {&copy, static_cast<const Orbit*>(&assigned)}) {
        EXPECT_EQ(o->a, orbit.a);
        EXPECT_EQ(o->M, orbit.M);
        EXPECT_EQ(o->mu, orbit.mu);
        EXPECT_TRUE(o->memoNode.isSet());
        EXPECT_EQ(o->memoSinNode, orbit.memoSinNode);
        EXPECT_EQ(o->memoSqrtMuA, orbit.memoSqrtMuA);
    }
}

TEST(OrbitTest, PeriodIsTwoPiSqrtOfACubedOverMu) {
    struct Case {
        const char* name;
        const char* a;
        const char* mu;
        const char* period;
    };
    // Independent values: the Earth's sidereal year from Gauss' constant (a = 1 AU,
    // k = 0.01720209895: 2 pi / k days) and simple exact cases.
    const std::vector<Case> cases = {
        {"UnitCircle", "1",  "1",                       "6.283185307179586476925286766559"},
        {"GaussYear",  "1",  "2.959122082855911025e-4", "365.2568983263281"               },
        {"NegativeA",  "-4", "1",                       "50.26548245743669181540229413247"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orbit orbit;
        orbit.a = D(c.a);
        orbit.mu = D(c.mu);
        EXPECT_TRUE(near(orbit.period(), D(c.period), D(c.period) * D("1e-15")));
    }
}

// The period is kept with the orbit; after every change of what it depends on it must be what
// a fresh orbit with the same elements (no memo) computes, bit for bit and at the same
// precision.
TEST(OrbitTest, KeptPeriodFollowsTheElements) {
    struct Step {
        const char* name;
        const char* a;                 // null: unchanged
        const char* mu;                // null: unchanged
        mp_bitcnt_t aPrecision;        // 0: unchanged
        mp_bitcnt_t defaultPrecision;  // precision in force for the call
    };
    const std::vector<Step> steps = {
        {"first call",                 "1.8",   "2.959122082855911e-4", 0,   64 },
        {"same elements again",        nullptr, nullptr,                0,   64 },
        {"new a",                      "2.7",   nullptr,                0,   64 },
        {"new mu",                     nullptr, "1.32712440018e20",     0,   64 },
        {"a at more bits, same value", nullptr, nullptr,                256, 64 },
        {"default precision raised",   nullptr, nullptr,                0,   256},
        {"default precision restored", nullptr, nullptr,                0,   64 },
    };
    const mp_bitcnt_t savedPrecision = mpf_get_default_prec();
    Orbit orbit = sampleElements();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        mpf_set_default_prec(step.defaultPrecision);
        if (step.aPrecision != 0) {
            mpf_set_prec(orbit.a.get_mpf_t(), step.aPrecision);
        }
        if (step.a != nullptr) {
            orbit.a = D(step.a);
        }
        if (step.mu != nullptr) {
            orbit.mu = D(step.mu);
        }
        Orbit fresh;
        mpf_set_prec(fresh.a.get_mpf_t(), orbit.a.get_prec());
        mpf_set_prec(fresh.mu.get_mpf_t(), orbit.mu.get_prec());
        fresh.a = orbit.a;
        fresh.mu = orbit.mu;
        const Double want = fresh.period();
        const Double got = orbit.period();
        EXPECT_EQ(got, want);
        EXPECT_EQ(got.get_prec(), want.get_prec());
    }
    mpf_set_default_prec(savedPrecision);

    // Assigned into an orbit of a higher precision, the kept value is truncated: recomputed.
    Orbit wide;
    for (Double* x : {&wide.a, &wide.mu, &wide.memoPeriod}) {
        mpf_set_prec(x->get_mpf_t(), 256);
    }
    wide = orbit;
    Orbit fresh;
    for (Double* x : {&fresh.a, &fresh.mu}) {
        mpf_set_prec(x->get_mpf_t(), 256);
    }
    fresh.a = wide.a;
    fresh.mu = wide.mu;
    EXPECT_EQ(wide.period(), fresh.period());
}

// --- elements from a state ----------------------------------------------------------------

struct ElementsCase {
    const char* name;
    Vector r;
    Vector v;
    Double mu;
    Double a, e, i, node, pericenter, M;
};

// Elements known in closed form, several on the negative axes (angles of exactly pi or 3pi/2).
std::vector<ElementsCase> elementsCases() {
    const Double one = velk::one();
    const Double zero = velk::zero();
    const Double& pi = velk::pi();
    const Double& halfpi = velk::halfpi();
    // At apocentre r_a = 2 of an ellipse with a = 1.5 (e = 1/3, mu = 1): v^2 = 2/r - 1/a.
    const Double va = velk::sqrt(one - one / D("1.5"));
    return {
        {"CircularEquatorial",           Vector(one,      zero, zero), Vector(zero, one,  zero), one, one, zero,
         zero,                                                                                                              zero,       zero, zero      },
        {"RetrogradeCircularEquatorial", Vector(zero,     one,  zero), Vector(one,  zero, zero), one, one,
         zero,                                                                                                      pi,     zero,       zero, 3 * halfpi},
        {"EquatorialOnNegativeX",        Vector(-one,     zero, zero), Vector(zero, -one, zero), one, one,
         zero,                                                                                                      zero,   zero,       zero, pi        },
        {"EquatorialOnNegativeY",        Vector(zero,     -one, zero), Vector(one,  zero, zero), one, one, zero,
         zero,                                                                                                              zero,       zero, 3 * halfpi},
        {"PolarWithNodeOnNegativeX",     Vector(-one,     zero, zero), Vector(zero, zero, one),  one, one,
         zero,                                                                                                      halfpi, pi,         zero, zero      },
        {"PolarWithNodeOnNegativeY",     Vector(zero,     zero, -one), Vector(zero, -one, zero), one, one,
         zero,                                                                                                      halfpi, 3 * halfpi, zero, 3 * halfpi},
        {"ApocentreOnNegativeX",         Vector(-2 * one, zero, zero), Vector(zero, -va,  zero), one,
         D("1.5"),                                                                                         one / 3, zero,   zero,       zero, pi        },
    };
}

TEST(OrbitTest, ComputeGivesClosedFormElements) {
    for (const ElementsCase& c : elementsCases()) {
        SCOPED_TRACE(c.name);
        Orbit orbit;
        EXPECT_TRUE(orbit.compute(c.r, c.v, c.mu));
        EXPECT_TRUE(near(orbit.a, c.a, angleTolerance()));
        EXPECT_TRUE(near(orbit.e, c.e, angleTolerance()));
        EXPECT_TRUE(near(orbit.i, c.i, angleTolerance()));
        EXPECT_TRUE(near(orbit.node, c.node, angleTolerance()));
        EXPECT_TRUE(near(orbit.pericenter, c.pericenter, angleTolerance()));
        EXPECT_TRUE(near(orbit.M, c.M, angleTolerance()));
        EXPECT_EQ(orbit.mu, 0) << "compute must not store mu";
    }
}

TEST(OrbitTest, EquatorialTestIsIndependentOfUnits) {
    // A 1 AU orbit inclined by 0.1 degree, ascending node on the +y axis, in SI units: the
    // squared angular momentum (~2e31 m^4/s^2) must not make it count as equatorial.
    const Double inclination = D("0.1") * velk::degToRad();
    const Double R("1.495978707e11");
    const Double V = velk::sqrt(muSunSI() / R);
    const Vector r(velk::zero(), R, velk::zero());
    const Vector v(-V * velk::cos(inclination), velk::zero(), V * velk::sin(inclination));
    Orbit orbit;
    orbit.compute(r, v, muSunSI());
    EXPECT_TRUE(near(orbit.i, inclination, angleTolerance()));
    EXPECT_TRUE(near(orbit.node, velk::halfpi(), angleTolerance()));
    orbit.mu = muSunSI();
    Vector r2, v2;
    orbit.relativePosVel(r2, v2);
    EXPECT_LT(relativeError(r2, r), D("1e-15"));
    EXPECT_LT(relativeError(v2, v), D("1e-15"));
}

TEST(OrbitTest, ParabolicBranchWithinEpsilonOfEscapeSpeed) {
    struct Case {
        const char* name;
        const char* energyRatio;  // specific energy r / mu
        bool parabolic;
    };
    const std::vector<Case> cases = {
        {"Exact",            "0",        true },
        {"HalfEpsilonAbove", "0.5e-18",  true },
        {"HalfEpsilonBelow", "-0.5e-18", true },
        {"TwoEpsilonAbove",  "2e-18",    false},
        {"TwoEpsilonBelow",  "-2e-18",   false},
    };
    const Double& mu = muSunAuDay();
    const Vector r(D("0.8"), D("0.6"), D("0.1"));
    const Double& rr = r.length();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // v^2 = 2 mu / r (1 + energyRatio)
        const Double speed = velk::sqrt(2 * mu / rr * (velk::one() + D(c.energyRatio)));
        const Vector direction(D("-0.3"), D("0.9"), D("0.2"));
        const Vector v = (speed / direction.length()) * direction;
        Orbit orbit;
        orbit.compute(r, v, mu);
        if (c.parabolic) {
            EXPECT_EQ(orbit.e, 1);
            const Vector h(r.y * v.z - r.z * v.y, r.z * v.x - r.x * v.z, r.x * v.y - r.y * v.x);
            EXPECT_TRUE(near(orbit.a, h.length2() / (2 * mu), orbit.a * D("1e-17")));
        } else {
            EXPECT_NE(orbit.e, 1);
        }
    }
}

TEST(OrbitTest, ApproachingPericentreGivesSecondHalfOfTurnOrNegativeAnomaly) {
    const Double& mu = muSunAuDay();
    const Vector r(D("1.2"), D("0.3"), D("-0.1"));
    const Vector inward(D("-0.01"), D("0.012"), D("0.001"));  // r . v < 0
    // Elliptic: E and M in (pi, 2 pi).
    Orbit ellipse;
    ellipse.compute(r, inward, mu);
    ASSERT_LT(ellipse.e, 1);
    EXPECT_GT(ellipse.M, velk::pi());
    EXPECT_LT(ellipse.M, velk::twopi());
    // Hyperbolic: F and M negative.
    Orbit hyperbola;
    hyperbola.compute(r, 4 * inward, mu);
    ASSERT_GT(hyperbola.e, 1);
    EXPECT_LT(hyperbola.M, 0);
}

TEST(OrbitTest, RadialHyperbolicTrajectoryIsRefusedAndLeavesOrbitUnchanged) {
    // h^2 / (mu a) <= epsilon: a straight line through the Sun has no conic elements (taken as
    // a parabola about the hyperbola's a, the state (1, 0, 0) AU came back as
    // (0.519, -0.263, 0) AU).
    const Vector r(velk::one(), velk::zero(), velk::zero());
    for (const char* vx : {"-0.1", "0.1"}) {
        for (const char* vy : {"1e-12", "1e-15"}) {
            SCOPED_TRACE(std::string("v = (") + vx + ", " + vy + ", 0)");
            const Vector v(D(vx), D(vy), velk::zero());
            Orbit orbit = sampleElements();
            testing::internal::CaptureStderr();
            EXPECT_FALSE(orbit.compute(r, v, muSunAuDay()));
            const std::string out = testing::internal::GetCapturedStderr();
            EXPECT_NE(out.find("error: no conic elements for a radial trajectory (h^2 / (mu a) = "),
                      std::string::npos)
                << out;
            EXPECT_NE(out.find("); elements left unchanged"), std::string::npos) << out;
            const Orbit reference = sampleElements();
            EXPECT_EQ(orbit.a, reference.a);
            EXPECT_EQ(orbit.e, reference.e);
            EXPECT_EQ(orbit.i, reference.i);
            EXPECT_EQ(orbit.node, reference.node);
            EXPECT_EQ(orbit.pericenter, reference.pericenter);
            EXPECT_EQ(orbit.M, reference.M);
            EXPECT_EQ(orbit.mu, reference.mu);
        }
    }
}

TEST(OrbitTest, ComputeRefusesStatesWithoutAngularMomentumOrMu) {
    struct Case {
        const char* name;
        Vector r;
        Vector v;
        Double mu;
    };
    const Vector x(D("1"), D("0"), D("0"));
    const Vector y(D("0"), D("1"), D("0"));
    const Vector diagonal(D("1"), D("2"), D("3"));
    const std::vector<Case> cases = {
        {"ZeroVelocity",   x,        Vector(),          D("1")},
        {"RadialVelocity", diagonal, D("2") * diagonal, D("1")},
        {"ZeroPosition",   Vector(), y,                 D("1")},
        {"ZeroMu",         x,        y,                 D("0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orbit orbit = sampleElements();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(orbit.compute(c.r, c.v, c.mu));
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("error: no orbit from a state with zero angular momentum or a zero "
                           "gravitational parameter; elements left unchanged"),
                  std::string::npos)
            << out;
        const Orbit reference = sampleElements();
        EXPECT_EQ(orbit.a, reference.a);
        EXPECT_EQ(orbit.e, reference.e);
        EXPECT_EQ(orbit.node, reference.node);
        EXPECT_EQ(orbit.M, reference.M);
    }
}

// --- position and velocity from elements ------------------------------------------------

TEST(OrbitTest, CircularOrbitStartsOnXAxisWithCircularSpeed) {
    Orbit orbit;
    orbit.a = D("2.5");
    orbit.mu = D("4");
    Vector r, v;
    EXPECT_TRUE(orbit.relativePosVel(r, v));
    EXPECT_TRUE(near(r.x, orbit.a, angleTolerance()));
    EXPECT_TRUE(near(r.y, 0, angleTolerance()));
    EXPECT_TRUE(near(r.z, 0, angleTolerance()));
    EXPECT_TRUE(near(v.x, 0, angleTolerance()));
    EXPECT_TRUE(near(v.y, velk::sqrt(orbit.mu / orbit.a), angleTolerance()));
    EXPECT_TRUE(near(v.z, 0, angleTolerance()));
}

TEST(OrbitTest, PositionOnOrbitWithoutSemiMajorAxisIsRefused) {
    for (const char* e : {"0", "1", "2"}) {
        SCOPED_TRACE(e);
        Orbit orbit;  // a = 0
        orbit.e = D(e);
        orbit.mu = velk::one();
        Vector r(D("1"), D("2"), D("3"));
        Vector v(D("4"), D("5"), D("6"));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(orbit.relativePosVel(r, v));
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("error: no position on an orbit with a = 0; vectors left unchanged"),
                  std::string::npos)
            << out;
        EXPECT_EQ(r, Vector(D("1"), D("2"), D("3")));
        EXPECT_EQ(v, Vector(D("4"), D("5"), D("6")));
    }
}

TEST(OrbitTest, MemoIsFilledOnceWhileOnlyMeanAnomalyChanges) {
    Orbit orbit = sampleElements();
    Vector r, v;
    orbit.relativePosVel(r, v);
    EXPECT_EQ(orbit.memoPericenter.getRef(), orbit.pericenter);
    EXPECT_EQ(orbit.memoNode.getRef(), orbit.node);
    EXPECT_EQ(orbit.memoI.getRef(), orbit.i);
    EXPECT_EQ(orbit.memoE.getRef(), orbit.e);
    EXPECT_EQ(orbit.memoMu.getRef(), orbit.mu);
    EXPECT_EQ(orbit.memoA.getRef(), orbit.a);
    EXPECT_TRUE(near(orbit.memoSinI, velk::sin(orbit.i), angleTolerance()));
    EXPECT_TRUE(near(orbit.memoSqrtMuA, velk::sqrt(orbit.mu * orbit.a), angleTolerance()));

    // Poison the memo values: while their keys match, a further call must use them as they are.
    orbit.memoSinPericenter = 0;
    orbit.memoCosPericenter = 1;
    orbit.memoSinNode = 0;
    orbit.memoCosNode = 1;
    orbit.M = D("2.0");
    Vector rMemo, vMemo;
    orbit.relativePosVel(rMemo, vMemo);
    Orbit fresh = sampleElements();
    fresh.M = orbit.M;
    fresh.pericenter = 0;
    fresh.node = 0;
    Vector rFresh, vFresh;
    fresh.relativePosVel(rFresh, vFresh);
    EXPECT_EQ(relativeError(rMemo, rFresh), 0);

    // Changing the node refreshes only the node memo.
    orbit.node = D("1.2");
    orbit.relativePosVel(rMemo, vMemo);
    EXPECT_EQ(orbit.memoNode.getRef(), D("1.2"));
    EXPECT_TRUE(near(orbit.memoSinNode, velk::sin(D("1.2")), angleTolerance()));
    EXPECT_EQ(orbit.memoSinPericenter, 0);
}

// The position-only path must give relativePosVel's position bit for bit on every kind of
// conic, and leave the vector alone where relativePosVel refuses.
TEST(OrbitTest, PositionOnlyPathGivesTheSamePosition) {
    struct Case {
        const char* name;
        const char* a;
        const char* e;
        const char* M;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"circular",              "1.8", "0",    "0.7",     true },
        {"elliptic low e",        "1.8", "0.4",  "2.5",     true },
        {"elliptic high e",       "2.2", "0.93", "0.01",    true },
        {"elliptic negative M",   "1.3", "0.85", "-4.0",    true },
        {"parabolic",             "0.9", "1",    "0.4",     true },
        {"parabolic tiny M",      "0.9", "1",    "-0.0002", true },
        {"hyperbolic",            "3.1", "1.5",  "1.7",     true },
        {"hyperbolic negative M", "3.1", "1.05", "-0.3",    true },
        {"no semi-major axis",    "0",   "0.4",  "1.0",     false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orbit orbit = sampleElements();
        orbit.a = D(c.a);
        orbit.e = D(c.e);
        orbit.M = D(c.M);
        const Orbit fresh(orbit);
        const Vector untouched(D("7"), D("8"), D("9"));
        Vector full = untouched, velocity = untouched, positionOnly = untouched;
        EXPECT_EQ(orbit.relativePosVel(full, velocity), c.valid);
        EXPECT_EQ(fresh.relativePosition(positionOnly), c.valid);
        EXPECT_EQ(positionOnly.x, full.x);
        EXPECT_EQ(positionOnly.y, full.y);
        EXPECT_EQ(positionOnly.z, full.z);
        if (!c.valid) {
            EXPECT_EQ(positionOnly.x, untouched.x);
        }
    }
}

// An orbit that is propagated again and again keeps its orientation between calls; whatever
// changes between two calls, its state must be that of a fresh orbit with the same elements.
TEST(OrbitTest, KeptOrientationFollowsTheAngles) {
    struct Step {
        const char* name;
        Double Orbit::*element;  // null: assign the other orbit instead
        const char* value;
    };
    const std::vector<Step> steps = {
        {"first call",                  &Orbit::M,          "0.3"  },
        {"M only",                      &Orbit::M,          "2.9"  },
        {"node",                        &Orbit::node,       "5.5"  },
        {"inclination",                 &Orbit::i,          "2.1"  },
        {"pericenter",                  &Orbit::pericenter, "0.05" },
        {"node back",                   &Orbit::node,       "1.1"  },
        {"assigned from another orbit", nullptr,            nullptr},
        {"M after the assignment",      &Orbit::M,          "4.4"  },
    };
    Orbit other = sampleElements();
    other.node = D("3.3");
    other.i = D("0.01");
    Vector r, v;
    other.relativePosVel(r, v);

    Orbit orbit = sampleElements();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.element == nullptr) {
            orbit = other;
        } else {
            orbit.*step.element = D(step.value);
        }
        Orbit fresh;
        for (Double Orbit::*element : {&Orbit::a, &Orbit::e, &Orbit::i, &Orbit::node,
                                       &Orbit::pericenter, &Orbit::M, &Orbit::mu}) {
            fresh.*element = orbit.*element;
        }
        Vector got, gotVelocity, want, wantVelocity;
        ASSERT_TRUE(orbit.relativePosVel(got, gotVelocity));
        ASSERT_TRUE(fresh.relativePosVel(want, wantVelocity));
        for (const auto& pair :
             {std::make_pair(&got, &want), std::make_pair(&gotVelocity, &wantVelocity)}) {
            EXPECT_EQ(pair.first->x, pair.second->x);
            EXPECT_EQ(pair.first->y, pair.second->y);
            EXPECT_EQ(pair.first->z, pair.second->z);
        }
    }
}

TEST(OrbitTest, ParabolicAnomalySolvesBarkersEquationForBothSigns) {
    // D = y / (2 q) along Q with all angles 0; D + D^3 / 3 must give M back.
    const std::vector<const char*> anomalies = {"0.0005", "-0.0005", "0.002", "-0.002",
                                                "1",      "-1",      "1000",  "-1000"};
    for (const char* m : anomalies) {
        SCOPED_TRACE(m);
        Orbit orbit;
        orbit.a = D("0.7");
        orbit.e = 1;
        orbit.mu = muSunAuDay();
        orbit.M = D(m);
        Vector r, v;
        orbit.relativePosVel(r, v);
        const Double d = r.y / (2 * orbit.a);
        const Double M = d * (1 + d * d / 3);
        // D = B - 1/B cancels digits near B = 1 (small M): 10 epsilon (|M| + 1) covers it.
        EXPECT_TRUE(near(M, orbit.M, 10 * velk::epsilon() * (velk::abs(orbit.M) + 1)));
        // The orbit is a parabola: r = q (1 + D^2) and v^2 = 2 mu / r.
        EXPECT_TRUE(near(r.length(), orbit.a * (1 + d * d), r.length() * D("1e-17")));
        EXPECT_TRUE(near(v.length2(), 2 * orbit.mu / r.length(), v.length2() * D("1e-17")));
    }
}

TEST(OrbitTest, HyperbolicMeanAnomalyIsNotReducedByATurn) {
    for (const char* m : {"7", "-7", "0.5"}) {
        SCOPED_TRACE(m);
        Orbit orbit;
        orbit.a = D("2");
        orbit.e = D("1.5");
        orbit.mu = D("1");
        orbit.M = D(m);
        Vector r, v;
        orbit.relativePosVel(r, v);
        // y = a sqrt(e^2 - 1) sinh F with all angles 0.
        const Double sinhF = r.y / (orbit.a * velk::sqrt(orbit.e * orbit.e - 1));
        const Double F = velk::log(sinhF + velk::sqrt(1 + sinhF * sinhF));
        EXPECT_TRUE(near(orbit.e * sinhF - F, orbit.M, D("1e-16")));
        // Vis-viva for the hyperbola: v^2 = mu (2 / r + 1 / a).
        EXPECT_TRUE(near(v.length2(), orbit.mu * (2 / r.length() + 1 / orbit.a), D("1e-16")));
    }
}

// --- round trip ---------------------------------------------------------------------------

struct StateCase {
    const char* name;
    const char* r[3];
    const char* v[3];
    bool si;  // SI units (m, m/s) instead of AU and AU/day
};

// Heliocentric states of every kind of conic, in AU and AU/day unless marked SI. The circular
// speed at 1 AU is 0.0172 AU/day; escape speed 0.0243 AU/day.
const std::vector<StateCase> kStates = {
    {"Elliptic",                 {"1.1", "0.4", "0.2"},      {"-0.006", "0.014", "0.003"},   false},
    {"EllipticInbound",          {"1.1", "0.4", "0.2"},      {"0.006", "-0.014", "0.003"},   false},
    {"EllipticHighE",            {"0.3", "-0.1", "0.05"},    {"0.004", "0.04", "0.01"},      false},
    {"EllipticNearPericentre",   {"0.5", "0", "0"},          {"1e-12", "0.03", "0.004"},     false},
    {"EllipticAtApocentre",      {"-2", "0", "0"},           {"0", "-0.009", "0.001"},       false},
    {"NearCircular",             {"1", "0", "0"},            {"0", "0.01720209895", "1e-4"}, false},
    {"NearEquatorial",           {"0.9", "0.5", "1e-9"},     {"-0.009", "0.014", "2e-11"},   false},
    {"NearEquatorialRetrograde", {"0.9", "0.5", "1e-9"},     {"0.009", "-0.014", "2e-11"},   false},
    {"Equatorial",               {"0.9", "-0.5", "0"},       {"0.009", "0.014", "0"},        false},
    {"Retrograde",               {"-0.7", "0.8", "0.3"},     {"0.011", "0.012", "-0.004"},   false},
    {"Polar",                    {"0", "-1", "0.3"},         {"0", "0", "0.017"},            false},
    {"EllipticSI",               {"1.6e11", "-3e10", "1e9"}, {"4e3", "2.8e4", "5e2"},        true },
    {"NearEquatorialSI",         {"1.5e11", "2e10", "1e4"},  {"-3e3", "2.9e4", "1e-2"},      true },
    {"HyperbolicOutbound",       {"0.8", "0.6", "-0.2"},     {"0.02", "0.025", "0.005"},     false},
    {"HyperbolicInbound",        {"0.8", "0.6", "-0.2"},     {"-0.02", "-0.025", "0.005"},   false},
    {"HyperbolicNearPericentre", {"0.3", "0", "0"},          {"1e-9", "0.08", "0.01"},       false},
    {"HyperbolicFar",            {"30", "-20", "5"},         {"-0.03", "0.02", "0.001"},     false},
};

// A parabolic state: escape speed exactly in the given direction.
Vector escapeVelocity(const Vector& r, const Vector& direction, const Double& mu) {
    const Double speed = velk::sqrt(2 * mu / r.length());
    return (speed / direction.length()) * direction;
}

// 1e-15 leaves a thousand times the series tolerance (epsilon = 1e-18) for the chain of
// inverse trigonometric, logarithmic and Kepler solutions.
void expectRoundTrip(const Vector& r, const Vector& v, const Double& mu,
                     const Double& tolerance = Double("1e-15")) {
    Orbit orbit;
    ASSERT_TRUE(orbit.compute(r, v, mu));
    orbit.mu = mu;
    EXPECT_GE(orbit.i, 0);
    EXPECT_LE(orbit.i, velk::pi());
    EXPECT_GE(orbit.node, 0);
    EXPECT_LT(orbit.node, velk::twopi());
    EXPECT_GE(orbit.pericenter, 0);
    EXPECT_LT(orbit.pericenter, velk::twopi());
    Vector r2, v2;
    ASSERT_TRUE(orbit.relativePosVel(r2, v2));
    EXPECT_LT(relativeError(r2, r), tolerance)
        << "position error " << test_support::text(relativeError(r2, r))
        << " e = " << test_support::text(orbit.e);
    EXPECT_LT(relativeError(v2, v), tolerance)
        << "velocity error " << test_support::text(relativeError(v2, v))
        << " e = " << test_support::text(orbit.e);
}

TEST(OrbitTest, RoundTripComputeThenRelativePosVelGivesStateBack) {
    for (const StateCase& c : kStates) {
        SCOPED_TRACE(c.name);
        const Vector r(D(c.r[0]), D(c.r[1]), D(c.r[2]));
        const Vector v(D(c.v[0]), D(c.v[1]), D(c.v[2]));
        expectRoundTrip(r, v, c.si ? muSunSI() : muSunAuDay());
    }
}

TEST(OrbitTest, RoundTripOfParabolicStates) {
    const Vector r(D("0.8"), D("0.6"), D("-0.2"));
    const std::vector<std::pair<const char*, Vector>> directions = {
        {"Outbound",       Vector(D("0.5"),  D("0.7"),   D("0.1"))},
        {"Inbound",        Vector(D("-0.5"), D("-0.7"),  D("0.1"))},
        {"AtPericentre",   Vector(D("-0.6"), D("0.8"),   D("0"))  },
        {"NearlyRadialIn", Vector(D("-0.8"), D("-0.58"), D("0.2"))},
    };
    for (const auto& d : directions) {
        SCOPED_TRACE(d.first);
        const Vector v = escapeVelocity(r, d.second, muSunAuDay());
        expectRoundTrip(r, v, muSunAuDay());
    }
}

TEST(OrbitTest, NearlyRadialHyperbolaGivesItsStateBack) {
    // Just above the tolerance (h^2 / (mu a) from 1e-16 up) the elements exist, with e - 1
    // down to 5e-17, and must reproduce the state, inbound and outbound.
    const Vector r(D("1"), D("0"), D("0.2"));
    for (const char* vx : {"-0.1", "0.1"}) {
        for (const char* vy : {"3e-11", "1e-9", "1e-6", "1e-3"}) {
            SCOPED_TRACE(std::string("v = (") + vx + ", " + vy + ", 0)");
            expectRoundTrip(r, Vector(D(vx), D(vy), velk::zero()), muSunAuDay());
        }
    }
}

TEST(OrbitTest, RoundTripOverAGridOfAnomalies) {
    // One orbit of each kind sampled all around: elements -> state -> elements -> state.
    struct Kind {
        const char* name;
        const char* a;
        const char* e;
        const char* i;
        double mMin, mMax;
    };
    const std::vector<Kind> kinds = {
        {"Ellipse",    "1.3", "0.3",  "0.4", 0.0,  6.2},
        {"NearCircle", "1.0", "1e-6", "0.2", 0.0,  6.2},
        {"Eccentric",  "2.2", "0.97", "2.5", 0.0,  6.2},
        {"Hyperbola",  "0.6", "2.5",  "1.0", -9.0, 9.0},
        {"Parabola",   "0.4", "1",    "0.7", -9.0, 9.0},
    };
    for (const Kind& k : kinds) {
        for (int step = 0; step <= 12; ++step) {
            Orbit orbit;
            orbit.a = D(k.a);
            orbit.e = D(k.e);
            orbit.i = D(k.i);
            orbit.node = D("5.5");
            orbit.pericenter = D("0.8");
            orbit.M = Double(k.mMin + (k.mMax - k.mMin) * step / 12);
            orbit.mu = muSunAuDay();
            Vector r, v;
            orbit.relativePosVel(r, v);
            SCOPED_TRACE(std::string(k.name) + " M = " + test_support::text(orbit.M));
            expectRoundTrip(r, v, orbit.mu);
        }
    }
}

// --- elements of one body of a group about another ------------------------------------------

// Position and velocity fixed at construction, the same at every time.
class FixedState : public velk::PrecomputedTranslationalBodyProperty {
public:
    FixedState(const Vector& position, const Vector& velocity)
        : position_(position), velocity_(velocity) {}
    bool update(const velk::Time&) override { return true; }
    Vector position() const override { return position_; }
    Vector velocity() const override { return velocity_; }
    osg::ref_ptr<velk::TranslationalBodyProperty> clone() const override {
        return new FixedState(position_, velocity_);
    }

private:
    Vector position_;
    Vector velocity_;
};

osg::ref_ptr<velk::Body> fixedBody(const char* name, const Vector& r, const Vector& v,
                                   const char* mu) {
    osg::ref_ptr<velk::Body> body = new velk::Body;
    body->setName(name);
    body->setMu(D(mu));
    velk::IBPS state;
    state.time.set(velk::Time());
    state.translational = new FixedState(r, v);
    body->initialConditions.set(state);
    return body;
}

// A Sun and a particle about it (SI units), with the particle's state relative to the Sun.
struct TwoBodies {
    TwoBodies()
        : rRelative(D("1.2e11"), D("-6e10"), D("4e9")),
          vRelative(D("1.1e4"), D("2.3e4"), D("1.5e3")),
          sunPosition(D("7e8"), D("-3e8"), D("1e7")),
          sunVelocity(D("12"), D("-9"), D("0.3")),
          sun(fixedBody("Sun", sunPosition, sunVelocity, "1.32712440018e20")),
          particle(fixedBody("particle", sunPosition + rRelative, sunVelocity + vRelative, "1e3")),
          group(new velk::BodyGroup) {
        group->addBody(sun.get());
        group->addBody(particle.get());
    }
    Vector rRelative, vRelative, sunPosition, sunVelocity;
    osg::ref_ptr<velk::Body> sun;
    osg::ref_ptr<velk::Body> particle;
    osg::ref_ptr<velk::BodyGroup> group;
};

TEST(OrbitTest, TwoBodyComputeUsesRelativeStateAndSumOfMu) {
    TwoBodies bodies;
    Orbit orbit;
    EXPECT_TRUE(
        orbit.compute(bodies.particle.get(), bodies.sun.get(), bodies.group.get(), velk::Time()));
    EXPECT_EQ(orbit.mu, D("1.32712440018e20") + D("1e3"));
    Orbit reference;
    reference.compute(bodies.rRelative, bodies.vRelative, orbit.mu);
    // The relative state is formed from the two absolute states: equal to a few units in the
    // last place of the positions (1e-19 relative), far below 1e-16 in every element.
    EXPECT_TRUE(near(orbit.a, reference.a, reference.a * D("1e-16")));
    EXPECT_TRUE(near(orbit.e, reference.e, D("1e-16")));
    EXPECT_TRUE(near(orbit.i, reference.i, D("1e-16")));
    EXPECT_TRUE(near(orbit.node, reference.node, D("1e-16")));
    EXPECT_TRUE(near(orbit.pericenter, reference.pericenter, D("1e-16")));
    EXPECT_TRUE(near(orbit.M, reference.M, D("1e-16")));
}

TEST(OrbitTest, TwoBodyComputeWithBetaScalesTheBodysOwnMu) {
    TwoBodies bodies;
    bodies.particle->betaReferenceBody = bodies.sun;
    bodies.particle->beta.set(D("0.25"));
    Orbit orbit;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(
        orbit.compute(bodies.particle.get(), bodies.sun.get(), bodies.group.get(), velk::Time()));
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("debug: beta-orbit..."), std::string::npos) << out;
    EXPECT_EQ(orbit.mu, D("0.75") * D("1e3") + D("1.32712440018e20"));
}

TEST(OrbitTest, TwoBodyComputeFailuresLeaveOrbitUnchanged) {
    TwoBodies bodies;
    // A particle that no longer exists at the time asked for.
    bodies.particle->existenceEnd.set(velk::Time::fromMicroseconds(-1));
    struct Case {
        const char* name;
        const velk::Body* b;
        const velk::Body* reference;
        velk::BodyGroup* group;
        const char* message;
    };
    const velk::Body* sun = bodies.sun.get();
    const velk::Body* particle = bodies.particle.get();
    velk::BodyGroup* group = bodies.group.get();
    const char* problems = "debug: orbit problems";
    const std::vector<Case> cases = {
        {"SameBody",         sun,      sun,      group,   nullptr },
        {"MissingState",     particle, sun,      group,   problems},
        {"NoGroup",          particle, sun,      nullptr, problems},
        {"MissingReference", sun,      particle, group,   problems},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orbit orbit = sampleElements();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(orbit.compute(c.b, c.reference, c.group, velk::Time()));
        const std::string out = testing::internal::GetCapturedStderr();
        if (c.message == nullptr) {
            EXPECT_EQ(out, "");
        } else {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
        const Orbit reference = sampleElements();
        EXPECT_EQ(orbit.a, reference.a);
        EXPECT_EQ(orbit.M, reference.M);
        EXPECT_EQ(orbit.mu, reference.mu);
    }
}

TEST(OrbitTest, TwoBodyComputeThatRefusesTheRelativeStateLeavesMuUnchanged) {
    // A particle moving straight away from the Sun (no angular momentum), and one whose
    // angular momentum is too small for a conic: the elements are refused, and so is the
    // pair's gravitational parameter.
    struct Case {
        const char* name;
        const char* vy;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"ZeroAngularMomentum", "0",    "error: no orbit from a state with zero angular momentum"},
        {"RadialTrajectory",    "1e-9", "error: no conic elements for a radial trajectory"       },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<velk::Body> sun = fixedBody("Sun", Vector(), Vector(), "1.32712440018e20");
        osg::ref_ptr<velk::Body> particle =
            fixedBody("particle", Vector(D("1.5e11"), D("0"), D("0")),
                      Vector(D("6e4"), D(c.vy), D("0")), "1e3");
        osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
        group->addBody(sun.get());
        group->addBody(particle.get());
        Orbit orbit = sampleElements();
        orbit.mu = 42;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(orbit.compute(particle.get(), sun.get(), group.get(), velk::Time()));
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(orbit.mu, 42);
        EXPECT_EQ(orbit.a, sampleElements().a);
        EXPECT_EQ(orbit.M, sampleElements().M);
    }
}

// --- nearly parabolic orbits --------------------------------------------------------------

// An independent solution at 256 bits: sin, cos, sinh and cosh by their Taylor series summed
// to the full width, Kepler's equation solved by bisection, and the state from the anomaly.
// Nothing of the library is used but its number type.
namespace wide {

const mp_bitcnt_t kBits = 256;

Double widen(const Double& x) {
    return Double(x, kBits);
}

// sin x and cos x, or sinh x and cosh x, for |x| up to a few.
void sineCosine(const Double& x, bool hyperbolic, Double& s, Double& c) {
    s = widen(x);
    c = widen(velk::one());
    Double term = widen(x);
    for (unsigned long k = 2; k < 400; ++k) {
        term *= x;
        term /= k;
        const bool subtract = !hyperbolic && (k % 4 == 2 || k % 4 == 3);
        Double& sum = k % 2 == 0 ? c : s;
        if (subtract) {
            sum -= term;
        } else {
            sum += term;
        }
    }
}

// Kepler's equation E - e sin E = M (e < 1, |M| < pi) or e sinh F - F = M (e > 1) by 320
// halvings of a bracket of the root (the left side grows with the anomaly).
Double anomaly(const Double& e, const Double& M) {
    const bool ellipse = e < 1;
    Double low = widen(ellipse ? Double(-4) : Double(-40));
    Double high = widen(ellipse ? Double(4) : Double(40));
    for (int halving = 0; halving < 320; ++halving) {
        const Double middle = widen((low + high) / 2);
        Double s(0, kBits), c(0, kBits);
        sineCosine(middle, !ellipse, s, c);
        const Double f =
            ellipse ? Double(middle - e * s - M, kBits) : Double(e * s - middle - M, kBits);
        if (f > 0) {
            high = middle;
        } else {
            low = middle;
        }
    }
    return widen((low + high) / 2);
}

// Position and velocity for the pericentre distance q, e, M and mu with every angle zero:
// pericentre along x, motion towards +y.
void state(const Double& q, const Double& e, const Double& M, const Double& mu, Vector& r,
           Vector& v) {
    const Double E = anomaly(e, M);
    Double s(0, kBits), c(0, kBits);
    const bool ellipse = e < 1;
    sineCosine(E, !ellipse, s, c);
    const Double oneMinusE = widen(velk::abs(Double(widen(velk::one()) - e)));
    const Double a = widen(q / oneMinusE);
    const Double w = velk::sqrt(widen(velk::abs(Double(widen(velk::one()) - e * e))));
    const Double speed = velk::sqrt(widen(mu / a));
    if (ellipse) {
        // x = a (cos E - e), y = a sqrt(1 - e^2) sin E; dE/dt = n / (1 - e cos E).
        const Double k = widen(speed / (widen(velk::one()) - e * c));
        r = Vector(widen(a * (c - e)), widen(a * w * s), velk::zero());
        v = Vector(widen(-k * s), widen(k * w * c), velk::zero());
    } else {
        // x = a (e - cosh F), y = a sqrt(e^2 - 1) sinh F; dF/dt = n / (e cosh F - 1).
        const Double k = widen(speed / (e * c - widen(velk::one())));
        r = Vector(widen(a * (e - c)), widen(a * w * s), velk::zero());
        v = Vector(widen(-k * s), widen(k * w * c), velk::zero());
    }
}

}  // namespace wide

struct NearParabolicCase {
    const char* e;
    const char* M;
};

// |1 - e| = 1e-3, 1e-5 and 1e-7 on both sides of the parabola, from just after the pericentre
// (where the anomalies are small differences: E - e sin E, e sinh F - F) to far out, and
// before the pericentre (M < 0).
const std::vector<NearParabolicCase> kNearParabolicCases = [] {
    std::vector<NearParabolicCase> cases;
    for (const char* e : {"0.999", "0.99999", "0.9999999", "1.001", "1.00001", "1.0000001"}) {
        for (const char* M : {"1e-12", "1e-6", "1e-3", "0.5", "3", "-1e-9", "-2"}) {
            cases.push_back({e, M});
        }
    }
    return cases;
}();

// At 64 bits a rounding costs at most 2^-64 = 5.4e-20 of what it rounds. Near the parabola
// the position would be a difference of numbers that agree to |1 - e| (cos E - e, e - cosh F,
// E - e sin E, e sinh F - F) and multiply such roundings by up to 1 / |1 - e| = 1e7; the
// library forms these without that loss, so what is left are the solvers' stops (10 epsilon
// of the anomaly, a small part of it after their fourth-order last step) and the series at
// epsilon: a few epsilon.
const Double& nearParabolicTolerance() {
    static const Double value("4e-18");
    return value;
}

TEST(OrbitTest, NearlyParabolicOrbitsPropagateToTheIndependentSolution) {
    const Double q("0.7");
    for (const NearParabolicCase& c : kNearParabolicCases) {
        SCOPED_TRACE(std::string("e = ") + c.e + " M = " + c.M);
        const Double e(c.e);
        Orbit orbit;
        orbit.e = e;
        orbit.a = q / velk::abs(Double(1 - e));
        orbit.M = D(c.M);
        orbit.mu = muSunAuDay();
        Vector r, v;
        ASSERT_TRUE(orbit.relativePosVel(r, v));
        Vector rWant, vWant;
        // The orbit's own a (rounded to 64 bits) gives the pericentre distance of the reference.
        wide::state(wide::widen(orbit.a * velk::abs(Double(1 - e))), e, orbit.M, orbit.mu, rWant,
                    vWant);
        EXPECT_LT(relativeError(r, rWant), nearParabolicTolerance())
            << "position error " << text(relativeError(r, rWant));
        EXPECT_LT(relativeError(v, vWant), nearParabolicTolerance())
            << "velocity error " << text(relativeError(v, vWant));
    }
}

TEST(OrbitTest, NearlyParabolicStatesGiveTheirElementsAndBack) {
    // State -> elements -> state. compute adds its inverse functions (atan2, asin, asinh) and
    // square roots, a few epsilon each, and forms the differences that nearly cancel at the
    // parabola (e - 1, 1 - e and, before the pericentre, 2 pi - E) without loss: 2e-17,
    // twenty epsilon, bounds the chain.
    const Double q("0.7");
    const Double tolerance("2e-17");
    for (const NearParabolicCase& c : kNearParabolicCases) {
        SCOPED_TRACE(std::string("e = ") + c.e + " M = " + c.M);
        Vector rWide, vWide;
        wide::state(q, D(c.e), D(c.M), muSunAuDay(), rWide, vWide);
        const Vector r(Double(rWide.x), Double(rWide.y), Double(rWide.z));
        const Vector v(Double(vWide.x), Double(vWide.y), Double(vWide.z));
        expectRoundTrip(r, v, muSunAuDay(), tolerance);
    }
}

TEST(OrbitTest, EccentricAnomalyOfATinyMeanAnomalyKeepsItsRelativePrecision) {
    // Reference solutions by bisection at 50 digits (mpmath 1.3) of E - e sin E = M.
    const std::vector<KeplerCase> cases = {
        {"HighRegime",         "0.9",       "1e-12", "9.9999999999999999999985e-12"           },
        {"HighRegimeFarther",  "0.99",      "1e-15", "9.99999999999999999999999835e-14"       },
        {"AtThreshold",        "0.8",       "1e-20", "5.0e-20"                                },
        {"NearlyParabolic",    "0.9999999", "1e-12", "0.00000999833416627804363179222104609"  },
        {"NearlyParabolicOut", "0.9999999", "1e-6",  "0.0181602998697980555375261430882"      },
        {"Eccentric",          "0.95",      "1e-9",  "0.0000000199999999999999746666666666668"},
    };
    for (const KeplerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Double want(c.E);
        const Double E = Orbit::eccentricAnomaly(D(c.e), D(c.M));
        // The solver stops within 10 epsilon of E; the fourth-order last step leaves far less.
        EXPECT_LT(velk::abs(Double((E - want) / want)), D("1e-17")) << text(E);
    }
}

// Mean anomalies far below epsilon in both regimes: E keeps the sign of M and its relative
// precision (for e >= 0.8 the cube-root start and the rotations of the general iteration
// would leave an absolute error of some 2^-p cbrt(6 M) at p bits, far beyond epsilon M).
// References to 40 digits by Newton's method in bc -l (scale = 420), the decimal e and M as
// given:
//   define k(e, m) { auto x, i; x = m / (1 - e); for (i = 0; i < 200; i++) {
//                    x = x - (x - e * s(x) - m) / (1 - e * c(x)) }; return x }
// (the parsed e and M are their decimals to within 1e-38 relative, which moves E by less
// than 1e-26 relative even where 1 - e = 1e-12).
TEST(OrbitTest, EccentricAnomalyKeepsTheSignAndRelativePrecisionOfATinyMeanAnomaly) {
    const std::vector<KeplerCase> cases = {
        {"HighRegimeAtTheEndOfTheRange", "0.8",            "1e-300",  "5.0e-300" },
        {"HighRegime",                   "0.8",            "1e-30",   "5.0e-30"  },
        {"HighRegimeNegative",           "0.8",            "-1e-30",  "-5.0e-30" },
        {"NearlyParabolic",              "0.99",           "1e-25",   "1.0e-23"  },
        {"LinearAndCubicTermsAlike",     "0.999999999999", "5e-18",
         "2.474551896385125699499918418245429431503e-6"                          },
        {"BelowTheTinyAnomalyBound",     "0.9",            "1e-15",   "1.0e-14"  },
        {"LowRegimeAtTheEndOfTheRange",  "0.5",            "1e-300",  "2.0e-300" },
        {"LowRegimeNegative",            "0.5",            "-1e-300", "-2.0e-300"},
    };
    for (const KeplerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Double want(c.E);
        const Double E = Orbit::eccentricAnomaly(D(c.e), D(c.M));
        EXPECT_EQ(sgn(E), sgn(want)) << text(E);
        // The last Newton step leaves far less than its epsilon stop; a few roundings remain.
        EXPECT_LT(velk::abs(Double((E - want) / want)), D("1e-18")) << text(E);
    }
}

// Sets the default precision back to its value at construction.
struct RestorePrecision {
    mp_bitcnt_t saved = mpf_get_default_prec();
    ~RestorePrecision() { mpf_set_default_prec(saved); }
};

// A mean anomaly M between the tiny-anomaly bound (1024 epsilon, epsilon = 1e-36 at 128 bits
// and 1e-72 at 256) and the general iteration's reach keeps the relative precision of E at a
// raised precision as at 64 bits, for eccentricities up to 0.999. A negative M gives -E below
// 1024 epsilons in size, 2 pi - E above. References to 45 (128 bits) and 78 (256 bits) digits,
// trailing zeros dropped, by Newton's method at 250 digits (mpmath 1.3, findroot on
// E - e sin E - |M| from the smaller of |M| / (1 - e) and cbrt(6 |M| / e)).
TEST(OrbitTest, EccentricAnomalyOfASmallMeanAnomalyKeepsItsRelativePrecisionAtRaisedPrecision) {
    const char* const eccentricities[] = {"0.8", "0.9", "0.99", "0.999"};
    struct Row {
        mp_bitcnt_t bits;
        const char* M;
        const char* E[4];  // for each of the eccentricities
    };
    // clang-format off
    const std::vector<Row> rows = {
        {128, "1.2e-33", {"6.0e-33", "1.2e-32", "1.2e-31", "1.2e-30"}},
        {128, "1e-30", {"5.0e-30", "1.0e-29", "1.0e-28", "1.0e-27"}},
        {128, "1e-26", {
            "5.0e-26",
            "1.0e-25",
            "1.0e-24",
            "9.99999999999999999999999999999999999999999983e-24",
        }},
        {128, "1e-22", {
            "4.99999999999999999999999999999999999999999917e-22",
            "9.999999999999999999999999999999999999999985e-22",
            "9.9999999999999999999999999999999999999835e-21",
            "9.99999999999999999999999999999999998335e-20",
        }},
        {128, "1e-16", {
            "4.99999999999999999999999999999916666666666667e-16",
            "9.999999999999999999999999999985e-16",
            "9.9999999999999999999999999835e-15",
            "9.99999999999999999999998335e-14",
        }},
        {128, "1e-10", {
            "4.99999999999999999916666666666666666709375e-10",
            "9.99999999999999998500000000000000006825e-10",
            "9.99999999999998350000000000008175749999999946e-9",
            "9.99999999998335000000008317507499944599855402e-8",
        }},
        {128, "0.05", {
            "2.40726914846742413614659575930184889203968955e-1",
            "4.02777938673787430726111664237992984647130051e-1",
            "6.45891456950411527034812937309530304402375882e-1",
            "6.71678296140053203873764791969162357574283136e-1",
        }},
        {128, "0.1", {
            "4.42716567418575901251397194776135459153458167e-1",
            "6.30843527563153431064249258436950248064780281e-1",
            "8.31660423791056762512960659624712967688793741e-1",
            "8.5155050799988959678540912076717955666516027e-1",
        }},
        {128, "-1e-34", {"-5.0e-34", "-1.0e-33", "-1.0e-32", "-1.0e-31"}},
        {128, "-1.2e-33", {
            "6.2831853071795864769252867665589997683943388",
            "6.2831853071795864769252867665589937683943388",
            "6.2831853071795864769252867665588857683943388",
            "6.2831853071795864769252867665578057683943388",
        }},
        {256, "1.1e-69", {"5.5e-69", "1.1e-68", "1.1e-67", "1.1e-66"}},
        {256, "1e-64", {"5.0e-64", "1.0e-63", "1.0e-62", "1.0e-61"}},
        {256, "3e-59", {"1.5e-58", "3.0e-58", "3.0e-57", "3.0e-56"}},
        {256, "1e-50", {"5.0e-50", "1.0e-49", "1.0e-48", "1.0e-47"}},
        {256, "1e-40", {
            "5.0e-40",
            "9.99999999999999999999999999999999999999999999999999999999999999999999999999998e-40",
            "9.9999999999999999999999999999999999999999999999999999999999999999999999999835e-39",
            "9.99999999999999999999999999999999999999999999999999999999999999999999998335e-38",
        }},
        {256, "1e-30", {
            "4.99999999999999999999999999999999999999999999999999999999991666666666666666667e-30",
            "9.9999999999999999999999999999999999999999999999999999999985e-30",
            "9.99999999999999999999999999999999999999999999999999999835e-29",
            "9.999999999999999999999999999999999999999999999999998335e-28",
        }},
        {256, "1e-24", {
            "4.99999999999999999999999999999999999999999999991666666666666666666666666666667e-24",
            "9.9999999999999999999999999999999999999999999985e-24",
            "9.99999999999999999999999999999999999999999835e-23",
            "9.999999999999999999999999999999999999998335e-22",
        }},
        {256, "1e-16", {
            "4.99999999999999999999999999999916666666666666666666666666666709375e-16",
            "9.99999999999999999999999999998500000000000000000000000000006825e-16",
            "9.9999999999999999999999999835000000000000000000000000817575e-15",
            "9.99999999999999999999998335000000000000000000008317507499999999999999944599855e-14",
        }},
        {256, "1e-10", {
            "4.99999999999999999916666666666666666709374999999999999970827132936507936530768e-10",
            "9.999999999999999985000000000000000068249999999999999585982142857142860020594e-10",
            "9.99999999999998350000000000008175749999999945985580357143266039199714778393791e-9",
            "9.99999999998335000000008317507499944599855402208528955512930168815787951086778e-8",
        }},
        {256, "1e-4", {
            "4.99999916666709374970827155768265791230928107289772246271769438385406054053425e-4",
            "9.99998500006824958598502057233613949043949962392729745788701481664470581079277e-4",
            "9.98358122141153163029777511964929960132841939436743740848869632089422987297894e-3",
            "6.14230944258936982731079745229150698331543896293300583091445058337191301234676e-2",
        }},
        {256, "-1e-70", {"-5.0e-70", "-1.0e-69", "-1.0e-68", "-1.0e-67"}},
        {256, "-1e-60", {
            "6.28318530717958647692528676655900576839433879875021164194988418461563281257242",
            "6.28318530717958647692528676655900576839433879875021164194987918461563281257242",
            "6.28318530717958647692528676655900576839433879875021164194978918461563281257242",
            "6.28318530717958647692528676655900576839433879875021164194888918461563281257242",
        }},
    };
    // clang-format on
    RestorePrecision restore;
    for (const Row& row : rows) {
        mpf_set_default_prec(row.bits);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(std::to_string(row.bits) + " bits, e = " + eccentricities[k]
                         + ", M = " + row.M);
            const Double want(row.E[k]);
            const Double E = Orbit::eccentricAnomaly(D(eccentricities[k]), D(row.M));
            ASSERT_EQ(E.get_prec(), row.bits);
            EXPECT_LT(velk::abs(Double((E - want) / want)), velk::epsilon()) << text(E);
        }
    }
}

// Near the pericentre of a very eccentric orbit the position keeps its relative precision:
// y = a sqrt(1 - e^2) sin E with sin E = E = M / (1 - e) to well below epsilon, just after the
// pericentre and, with the sign of M, just before it.
TEST(OrbitTest, PositionNearPericentreKeepsItsRelativePrecision) {
    struct Case {
        mp_bitcnt_t bits;
        const char* M;
        const char* y;  // 2 x 0.6 x M / 0.2
    };
    const std::vector<Case> cases = {
        {64,  "1e-30",  "6e-30" },
        {64,  "-1e-30", "-6e-30"},
        {128, "-1e-34", "-6e-34"},
    };
    RestorePrecision restore;
    for (const Case& c : cases) {
        mpf_set_default_prec(c.bits);
        SCOPED_TRACE(std::to_string(c.bits) + " bits, M = " + c.M);
        Orbit orbit;
        orbit.a = D("2");
        orbit.e = D("0.8");
        orbit.M = D(c.M);
        orbit.mu = muSunAuDay();
        Vector r, v;
        ASSERT_TRUE(orbit.relativePosVel(r, v));
        // a (1 - e) at the pericentre.
        const Double& eps = velk::epsilon();
        EXPECT_LT(velk::abs(Double((r.x - D("0.4")) / D("0.4"))), eps) << text(r.x);
        const Double y(c.y);
        EXPECT_LT(velk::abs(Double((r.y - y) / y)), 10 * eps) << text(r.y);
    }
}

// The default precision raised to 256 bits after the library was used at 64: the constants,
// the angle table and the literals of the solve follow it, so the Kepler residual is as small
// as at 256 bits from the start (epsilon = 1e-72 there), in both regimes; so is the distance
// a (1 - e cos E) of the position.
TEST(OrbitTest, OrbitAt256BitsAfterA64BitUseIsAsAccurateAsFromTheStart) {
    RestorePrecision restore;
    {
        Vector r, v;
        Orbit at64 = sampleElements();
        ASSERT_TRUE(at64.relativePosVel(r, v));
        at64.e = D("0.9");
        ASSERT_TRUE(at64.relativePosVel(r, v));
    }
    mpf_set_default_prec(256);
    for (const char* e : {"0.3", "0.79", "0.9", "0.99"}) {
        for (const char* M : {"0.1", "2.5", "3.3", "5.9", "1e-40"}) {
            SCOPED_TRACE(std::string("e = ") + e + " M = " + M);
            Orbit orbit;
            orbit.a = D("1.8");
            orbit.e = D(e);
            orbit.i = D("0.3");
            orbit.node = D("1.1");
            orbit.pericenter = D("4.2");
            orbit.M = D(M);
            orbit.mu = muSunAuDay();
            ASSERT_EQ(orbit.e.get_prec(), 256u);
            const Double E = orbit.currentEccentricAnomaly();
            ASSERT_EQ(E.get_prec(), 256u);
            Double residual = E - orbit.e * velk::sin(E) - orbit.M;
            // The high regime answers within [0, 2 pi): compare modulo whole turns.
            residual -= velk::twopi() * Z(residual / velk::twopi() + D("0.5") * sgn(residual));
            EXPECT_LT(velk::abs(residual), D("1e-72") * (velk::abs(orbit.M) + 1)) << text(residual);
            Vector r, v;  // components of 256 bits
            ASSERT_TRUE(orbit.relativePosVel(r, v));
            const Double distance = orbit.a * (1 - orbit.e * velk::cos(E));
            EXPECT_LT(velk::abs(Double((r.length() - distance) / distance)), D("1e-70"));
        }
    }
}

}  // namespace
