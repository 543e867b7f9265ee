/*
 * Tests the attitude kinematics built on quaternions. advanceQuaternion is compared with the
 * closed-form turn from velk_test::rotation, both as quaternions and as attitude matrices, and
 * checked for composing over many steps and for normalizing when there is no rotation.
 * quaternionRate and quaternionAcceleration are checked by round trips through
 * angularVelocityFromRate and angularAccelerationFromRates, and against the exponential solution
 * of qDot = (0, omega) q. newOmega is checked for splitting omegaDot into parts along and across
 * omega, and for the diagnostic lines it writes to stderr, which are captured and searched.
 */
#include "velk/quaternionKinematics.h"

#include "support/captureStderr.h"
#include "support/near.h"
#include "velk/rotation.h"
#include "velk/rotationSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::near;
using velk::Double;
using velk::Quaternion;
using velk::Time;
using velk::Vector;
using test_support::operator""_d;
using velk_test::rotation;

// Sines, cosines and square roots are summed to epsilon; a few dozen roundings and series
// truncations meet in one result.
Double trigTolerance() {
    // Used wherever a result passes through sin, cos or sqrt; cases built from exact arithmetic
    // use velk::epsilon() instead.
    return 100 * velk::epsilon();
}

int count(const std::string& text, const std::string& what) {
    // Searching again from at + 1 counts overlapping matches too; here it only counts newlines, to
    // prove newOmega printed exactly one line.
    int n = 0;
    for (std::string::size_type at = text.find(what); at != std::string::npos;
         at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

Time seconds(long s) {
    return Time(0, 0, 0, s, 0);
}

Time milliseconds(long ms) {
    // The milliseconds go in the fifth Time component, multiplied by 1000; the many-steps test
    // needs ten of these 700 ms steps to equal seconds(7).
    return Time(0, 0, 0, 0, velk::Z(ms) * 1000);
}

Double norm(const Quaternion& q) {
    // The norm is computed here from s and the vector's squared length, so the unit-norm checks do
    // not depend on the library's own normalization.
    return velk::sqrt(q.s * q.s + q.v.length2());
}

// A unit attitude away from every axis.
Quaternion someAttitude() {
    return rotation(Vector("0.3"_d, "-1.1"_d, "0.7"_d), "0.9"_d);
}

struct AdvanceCase {
    std::string name;
    Quaternion q;
    Vector omega;  // rad / s
    Time dt;
};

TEST(QuaternionKinematicsTest, AdvanceQuaternionMatchesTheClosedFormRotation) {
    // Worked angles: the skew case turns |omega| dt = sqrt(0.0014) * 40 = 1.50 rad, the negative
    // step turns backwards, and 1.5 * 7 = 10.5 rad is more than one full turn of 6.28 rad.
    const std::vector<AdvanceCase> cases = {
        {"identityAboutZ", Quaternion(1, 0, 0,            0),                                  Vector(0,                                            0, "0.25"_d), seconds(3)},
        {"generalAboutSkewAxis",       someAttitude(),         Vector("0.01"_d,          "0.02"_d, "-0.03"_d),
         seconds(40)                                           },
        {"negativeStep",      someAttitude(),                    Vector("-0.5"_d,                     0,                    "0.2"_d),                                    seconds(-2)         },
        {"moreThanOneTurn",        someAttitude(),         Vector(0,          "1.5"_d,0),seconds(7)},
    };
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Quaternion got = velk::advanceQuaternion(c.q, c.omega, c.dt);
        // Closed form: q turned by the angle |omega| dt about omega.
        const Quaternion want = rotation(c.omega, c.omega.length() * c.dt.get_d()) * c.q;
        EXPECT_TRUE(near(got, want, trigTolerance()));
        // A step of pure rotation must not change the norm of a unit attitude.
        EXPECT_TRUE(test_support::near(norm(got), 1, trigTolerance()));
        // The attitude matrix turns as the rotation matrix of the angle about the axis.
        const Vector r("0.2"_d, "0.5"_d, "-1.3"_d);
        // Matrix of the result applied to r must equal the step's rotation matrix applied after
        // q's matrix: quaternion product order and matrix composition order agree.
        const Vector turnedTwice = velk::quaternionToMatrix(got) * r;
        const Vector wanted =
            velk::quaternionToMatrix(rotation(c.omega, c.omega.length() * c.dt.get_d()))
            * (velk::quaternionToMatrix(c.q) * r);
        EXPECT_TRUE(near(turnedTwice, wanted, trigTolerance()));
    }
}

TEST(QuaternionKinematicsTest, AdvanceQuaternionInManyStepsEqualsOneStep) {
    // A constant angular velocity composes: ten steps of dt are one step of 10 dt.
    const Vector omega("0.2"_d, "-0.1"_d, "0.05"_d);
    Quaternion q = someAttitude();
    // Ten steps of 700 ms with a constant omega must add up to the single 7 s step below.
    for (int k = 0; k < 10; ++k) {
        q = velk::advanceQuaternion(q, omega, milliseconds(700));
    }
    EXPECT_TRUE(
        near(q, velk::advanceQuaternion(someAttitude(), omega, seconds(7)), trigTolerance()));
}

TEST(QuaternionKinematicsTest, AdvanceQuaternionByHalfATurnAboutZ) {
    // w dt = pi turns the identity into (0, (0, 0, 1)).
    const Vector omega(0, 0, velk::pi() / 4);
    // The angle is pi/4 * 4 = pi, so the half angle is pi/2: scalar cos(pi/2) = 0 and vector
    // sin(pi/2) along z.
    const Quaternion got = velk::advanceQuaternion(Quaternion(1, 0, 0, 0), omega, seconds(4));
    EXPECT_TRUE(near(got, Quaternion(0, 0, 0, 1), trigTolerance()));
    EXPECT_TRUE(test_support::near(norm(got), 1, trigTolerance()));
}

TEST(QuaternionKinematicsTest, AdvanceQuaternionWithoutRotationNormalizes) {
    const Quaternion q(2, 0, 0, 0);
    // With zero omega only normalization is left: (2, 0, 0, 0) has norm 2 and becomes the identity
    // exactly, hence the epsilon tolerance.
    const Quaternion got = velk::advanceQuaternion(q, Vector(0, 0, 0), seconds(5));
    EXPECT_TRUE(near(got, Quaternion(1, 0, 0, 0), velk::epsilon()));
    // 0.36 + 0.64 + 0.36 + 0.64 = 2, so every component is divided by sqrt(2).
    const Quaternion skew("0.6"_d, "0.8"_d, "0.6"_d, "0.8"_d);  // norm sqrt(2)
    EXPECT_TRUE(near(velk::advanceQuaternion(skew, Vector(0, 0, 0), seconds(1)),
                     Quaternion("0.6"_d / velk::sqrt(2), "0.8"_d / velk::sqrt(2),
                                "0.6"_d / velk::sqrt(2), "0.8"_d / velk::sqrt(2)),
                     trigTolerance()));
}

struct RateCase {
    std::string name;
    Quaternion q;
    Vector omega;
    Vector omegaDot;
};

// Shared by both inversion tests. The cases include a half-turn attitude whose scalar part is 0, a
// zero omega with a nonzero omegaDot, and a zero omegaDot.
std::vector<RateCase> rateCases() {
    return {
        {"identity", Quaternion(1, 0, 0,     0),           Vector(0,                 0,                           "0.3"_d),                    Vector("0.1"_d, 0, 0)},
        {"skew",         someAttitude(),                   Vector("0.01"_d,                    "-0.2"_d,                    "0.4"_d),
         Vector("-0.003"_d, "0.002"_d, "0.01"_d)},
        {"halfTurn", Quaternion(0,    0,     1, 0), Vector("1.5"_d,                     "0.5"_d,                                           0),                                                                    Vector(0, 0, 0)},
        {"noRotation",   someAttitude(),             Vector(0,      0,          0),                    Vector("0.2"_d,                        "0.1"_d,"-0.4"_d)},
    };
}

TEST(QuaternionKinematicsTest, AngularVelocityFromRateInvertsQuaternionRate) {
    for (const RateCase& c : rateCases()) {
        SCOPED_TRACE(c.name);
        const Quaternion qDot = velk::quaternionRate(c.q, c.omega);
        // Recovering omega from q and qDot must undo quaternionRate for every case.
        EXPECT_TRUE(near(velk::angularVelocityFromRate(c.q, qDot), c.omega, trigTolerance()));
    }
}

TEST(QuaternionKinematicsTest, AngularAccelerationFromRatesInvertsQuaternionAcceleration) {
    for (const RateCase& c : rateCases()) {
        SCOPED_TRACE(c.name);
        const Quaternion qDot = velk::quaternionRate(c.q, c.omega);
        const Quaternion qDotDot = velk::quaternionAcceleration(c.q, c.omega, c.omegaDot);
        // With qDot and qDotDot built from known omega and omegaDot, the recovered angular
        // acceleration must be the omegaDot that went in.
        EXPECT_TRUE(near(velk::angularAccelerationFromRates(c.q, qDot, qDotDot), c.omegaDot,
                         trigTolerance()));
    }
}

TEST(QuaternionKinematicsTest, RatesWithoutTheFactorOneHalfFollowTheExponential) {
    // With a constant omega, qDot = (0, omega) q is solved by q(t) = (cos Wt, sin Wt u) q0,
    // W = |omega|: the rate at t is the derivative W (-sin Wt, cos Wt u) q0, and the second
    // derivative is -W^2 q(t).
    const Vector omega("0.3"_d, "-0.4"_d, "1.2"_d);  // |omega| = 1.3
    // |(0.3, -0.4, 1.2)| = sqrt(0.09 + 0.16 + 1.44) = sqrt(1.69) = 1.3.
    const Double W = "1.3"_d;
    const Vector u = omega.normalized();
    const Quaternion q0 = someAttitude();
    for (const char* t : {"0", "0.4", "2.5"}) {
        SCOPED_TRACE(t);
        const Double Wt = W * Double(t);
        // The exact solution at time t, built directly from cos and sin, with no call to the
        // library's stepping.
        const Quaternion q = Quaternion(velk::cos(Wt), velk::sin(Wt) * u) * q0;
        const Quaternion derivative = Quaternion(-W * velk::sin(Wt), (W * velk::cos(Wt)) * u) * q0;
        EXPECT_TRUE(near(velk::quaternionRate(q, omega), derivative, trigTolerance()));
        const Quaternion second = velk::quaternionAcceleration(q, omega, Vector(0, 0, 0));
        // omegaDot is zero, so the second derivative of the exponential is -W^2 times q, here
        // -1.69 q.
        EXPECT_TRUE(near(second, Quaternion(-(W * W) * q.s, -(W * W) * q.v), trigTolerance()));
    }
}

TEST(QuaternionKinematicsTest, NewOmegaAlongOmegaChangesOnlyTheMagnitude) {
    // |(0, 0.6, 0.8)| = 1; omegaDot is 0.05 omega, all along omega, so over 2 s the length grows
    // by 0.1 to 1.1 and the direction stays.
    const Vector omega(0, "0.6"_d, "0.8"_d);  // W = 1
    const Vector omegaDot = "0.05"_d * omega;
    Vector got;
    const std::string log =
        captureStderr([&] { got = velk::newOmega(omega, omegaDot, seconds(2)); });
    EXPECT_TRUE(near(got, "1.1"_d * omega, trigTolerance()));
    // The logged ratio of the along part to |omegaDot| is 1, and the scalar product printed as
    // 1.0000000000000000 shows the two directions coincide.
    EXPECT_NE(log.find("radialComponent/omegaDotMagnitude: 1"), std::string::npos) << log;
    EXPECT_NE(log.find("scalar product:   1.0000000000000000"), std::string::npos) << log;
    EXPECT_EQ(log.find("omegaDot is really tiny..."), std::string::npos) << log;
}

TEST(QuaternionKinematicsTest, NewOmegaAcrossOmegaTurnsTheDirectionTowardsOmegaDot) {
    const Double W = 2;
    const Vector omega(W, 0, 0);
    const Vector omegaDot(0, "0.1"_d, 0);  // M = 0.1 rad / s^2
    struct Case {
        std::string name;
        Time dt;
    };
    const std::vector<Case> cases = {
        {"short", seconds(1) },
        {"long",  seconds(15)}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector got;
        captureStderr([&] { got = velk::newOmega(omega, omegaDot, c.dt); });
        // All of omegaDot is across omega, so the length stays W = 2 and the turn is |P| dt / W:
        // 0.1 * 1 / 2 = 0.05 rad for "short" and 0.1 * 15 / 2 = 0.75 rad for "long".
        const Double theta = "0.1"_d * c.dt.get_d() / W;
        EXPECT_TRUE(test_support::near(got.length(), W, trigTolerance()));
        EXPECT_TRUE(
            near(got, Vector(W * velk::cos(theta), W * velk::sin(theta), 0), trigTolerance()));
    }
}

// omegaDot with parts both along and across omega: the length grows by the part along it
// only, the direction turns by the part across it only, |P| dt / |omega| towards P. A
// derivative whose whole length turned the direction (or changed the length) would miss both.
TEST(QuaternionKinematicsTest, NewOmegaSplitsTheDerivativeAlongAndAcrossOmega) {
    const Double W = 2;
    const Vector omega(0, 0, W);
    struct Case {
        std::string name;
        Double along;   // omegaDot . omega / |omega|, rad / s^2
        Double across;  // the part across omega, along +x, rad / s^2
        Time dt;
    };
    // Worked values with W = 2: growingAndTurning gives length 2.3 and angle 0.4 / 2 = 0.2 rad;
    // shrinkingAndTurning gives 1.85 and 0.36 / 2 = 0.18 rad; mostlyAlong gives 2.75 and 0.005 / 2
    // = 0.0025 rad.
    const std::vector<Case> cases = {
        {"growingAndTurning",   "0.3"_d,   "0.4"_d,  seconds(1)       },
        {"shrinkingAndTurning", "-0.05"_d, "0.12"_d, seconds(3)       },
        {"mostlyAlong",         "1.5"_d,   "0.01"_d, milliseconds(500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector omegaDot(c.across, 0, c.along);
        Vector got;
        captureStderr([&] { got = velk::newOmega(omega, omegaDot, c.dt); });
        const Double dt = c.dt.get_d();
        const Double length = W + c.along * dt;
        // The turn is divided by the starting |omega| W, not by the grown length.
        const Double theta = c.across * dt / W;
        EXPECT_TRUE(near(got.length(), length, trigTolerance()));
        // The across part points along +x, so omega turns in the x-z plane, from +z towards +x.
        EXPECT_TRUE(near(got, Vector(length * velk::sin(theta), 0, length * velk::cos(theta)),
                         trigTolerance()));
    }
}

TEST(QuaternionKinematicsTest, NewOmegaWithTinyDerivativeStepsLinearlyAndSaysSo) {
    const Vector omega(1, 2, 3);
    const Vector omegaDot("1e-20"_d, 0, 0);
    Vector got;
    const std::string log =
        captureStderr([&] { got = velk::newOmega(omega, omegaDot, seconds(10)); });
    // For a tiny omegaDot the result is the plain linear step omega + omegaDot dt = (1 + 1e-19, 2,
    // 3).
    EXPECT_TRUE(near(got, Vector(Double(1) + "1e-19"_d, 2, 3), velk::epsilon()));
    // The tiny-derivative branch must write exactly one line, and that line is the "really tiny"
    // notice.
    EXPECT_EQ(count(log, "\n"), 1) << log;
    EXPECT_NE(log.find("omegaDot is really tiny..."), std::string::npos) << log;
}

TEST(QuaternionKinematicsTest, NewOmegaFromRestStepsLinearly) {
    const Vector omegaDot("0.1"_d, 0, "-0.2"_d);
    Vector got;
    const std::string log =
        captureStderr([&] { got = velk::newOmega(Vector(0, 0, 0), omegaDot, seconds(3)); });
    // From rest the result is the linear step: 0.1 * 3 = 0.3 and -0.2 * 3 = -0.6.
    EXPECT_TRUE(near(got, Vector("0.3"_d, 0, "-0.6"_d), velk::epsilon()));
    EXPECT_NE(log.find("scalar product:   0.0000000000000000"), std::string::npos) << log;
    // The scalar product 0 is logged, but no radialComponent line appears, so the along/across
    // split is not entered when omega is zero.
    EXPECT_EQ(log.find("radialComponent"), std::string::npos) << log;
}

}  // namespace
