#include "support/captureStderr.h"
#include "support/text.h"
#include "velk/body.h"
#include "velk/bodyTestSupport.h"
#include "velk/bodygroup.h"
#include "velk/double.h"
#include "velk/ibps.h"
#include "velk/paulMoment.h"
#include "velk/shape.h"
#include "velk/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <osg/ref_ptr>
#include <string>

namespace {

using test_support::captureStderr;
using test_support::contains;
using velk::Double;
using velk::IBPS;
using velk::Vector;
using velk_test::AnalyticMotion;
using velk_test::RecordedAttitude;
using velk_test::RecordedMotion;
using velk_test::seconds;
using velk_test::vec;

typedef osg::ref_ptr<velk::Body> BodyRef;
typedef osg::ref_ptr<velk::BodyGroup> GroupRef;

// A member at rest at x (static), with gravitational parameter mu (m^3 s^-2).
BodyRef restingBody(const std::string& name, const Vector& x, const char* mu) {
    BodyRef body = new velk::Body;
    body->setName(name);
    body->setMu(Double(mu));
    IBPS initial;
    initial.time.set(seconds(0));
    initial.translational = new AnalyticMotion(x, Vector(), Vector());
    body->initialConditions.set(initial);
    return body;
}

TEST(BodyGroupTotalsTest, TwoRestingPointMasses) {
    const Double d("7.5");
    const BodyRef first = restingBody("first", vec("1", "2", "3"), "2.0");
    const BodyRef second = restingBody("second", vec("1", "2", "3") + Vector(d, 0, 0), "6.0");
    const GroupRef group = new velk::BodyGroup;
    ASSERT_TRUE(group->addBody(first.get()));
    ASSERT_TRUE(group->addBody(second.get()));
    const velk::Time t = seconds(10);

    Vector position, velocity;
    group->centerOfMassPosVel(position, velocity, t);
    // Mass-weighted mean: a quarter and three quarters (masses in the ratio of the mu).
    const Vector want = vec("1", "2", "3") + Vector(d * 3 / 4, 0, 0);
    EXPECT_LE(velk_test::maxDifference(position, want), Double("1e-17"));
    EXPECT_EQ(velocity, Vector());

    Vector L;
    Double E;
    // Point masses read the stand-in moment's unset centre of mass (reported, zero used).
    captureStderr([&] {
        L = group->totalAngularMomentum(t);
        E = group->totalEnergy(t);
    });
    EXPECT_EQ(L, Vector());
    const Double wantE = -second->getMu() * first->getMass() / d;
    EXPECT_LE(velk::abs(E - wantE), velk::abs(wantE) * Double("1e-17"));
}

TEST(BodyGroupTotalsTest, ZeroTotalMassGivesZeroCentreWithReport) {
    const GroupRef group = new velk::BodyGroup;
    const BodyRef massless = restingBody("dust", vec("5", "0", "0"), "0");
    ASSERT_TRUE(group->addBody(massless.get()));
    Vector position(1, 1, 1), velocity(1, 1, 1);
    const std::string out =
        captureStderr([&] { group->centerOfMassPosVel(position, velocity, seconds(0)); });
    EXPECT_EQ(position, Vector());
    EXPECT_EQ(velocity, Vector());
    EXPECT_TRUE(contains(out, "error: total mass of the body group is zero...")) << out;
}

// Two members at one position: the pair is reported and left out; a massless member's pairs
// are left out without a report.
TEST(BodyGroupTotalsTest, PairsAtZeroSeparationOrWithoutMassAreLeftOut) {
    const GroupRef group = new velk::BodyGroup;
    const BodyRef a = restingBody("a", vec("1", "0", "0"), "1");
    const BodyRef b = restingBody("b", vec("1", "0", "0"), "2");
    const BodyRef dust = restingBody("dust", vec("1", "0", "0"), "0");
    ASSERT_TRUE(group->addBody(a.get()));
    ASSERT_TRUE(group->addBody(b.get()));
    ASSERT_TRUE(group->addBody(dust.get()));
    Double E = 1;
    const std::string out = captureStderr([&] { E = group->totalEnergy(seconds(0)); });
    EXPECT_EQ(E, 0);
    EXPECT_EQ(test_support::countOf(out, "at the same position: pair left out"), 1) << out;
    EXPECT_TRUE(contains(out, "error: bodies [b] and [a] at the same position")) << out;
    EXPECT_FALSE(contains(out, "zero separation")) << out;
}

// A homogeneous ball (Monte-Carlo moments) turned by 90 degrees about z and spinning about the
// global x axis: its spin angular momentum m I w lies along global x. (Adding the body-axes
// vector I w_b without turning it back would put it along global -y.) The Monte-Carlo inertia
// is isotropic to about a percent.
TEST(BodyGroupTotalsTest, SpinAngularMomentumIsInGlobalAxes) {
    const osg::ref_ptr<velk::PaulMoment> moments = new velk::PaulMoment(2);
    moments->setShape(new velk::EllipsoidShape(Double(1), Double(1), Double(1)));
    captureStderr([&] { ASSERT_TRUE(moments->computeUsingShape(20000, 7)); });

    const BodyRef ball = restingBody("ball", Vector(), "5");
    IBPS initial = ball->initialConditions.get();
    const Double w("0.3");
    initial.rotational =
        new RecordedAttitude(velk_test::zRotation(velk::halfpi()), Vector(w, 0, 0));
    ball->initialConditions.set(initial);
    ball->setPaulMoment(moments.get());
    const GroupRef group = new velk::BodyGroup;
    ASSERT_TRUE(group->addBody(ball.get()));

    Vector L;
    Double E;
    captureStderr([&] {
        L = group->totalAngularMomentum(seconds(0));
        E = group->totalEnergy(seconds(0));
    });
    // m (2/5) a^2 w for a ball of radius a = 1.
    const Double want = ball->getMass() * Double("0.4") * w;
    EXPECT_LE(velk::abs(L.x - want), Double("0.03") * want);
    EXPECT_LE(velk::abs(L.y), Double("0.03") * want);
    EXPECT_LE(velk::abs(L.z), Double("0.03") * want);
    // Rotational energy m w I w / 2 = L.w / 2.
    EXPECT_LE(velk::abs(E - L.x * w / 2), Double("0.03") * want * w);
}

// A bound two-body orbit sampled at whole seconds and interpolated by the group in between:
// energy and angular momentum stay at their Kepler values, -G m1 m2 / (2a) and
// m_red sqrt(mu a (1 - e^2)) along z, within the interpolation error. The velocity is the
// derivative of the cubic Hermite, off by ~ (w h)^3 / 72 relative; with w h up to 0.12 near
// pericentre (step h = 1 s, period 99 s, e = 0.3) that is ~2.4e-5. At the samples themselves
// the values are those of the double-precision states (1e-14).
TEST(BodyGroupTotalsTest, KeplerOrbitConservesEnergyAndAngularMomentum) {
    const double mu1 = 3.0, mu2 = 1.0, mu = mu1 + mu2, a = 10.0, e = 0.3;
    const double n = std::sqrt(mu / (a * a * a));
    // Relative orbit r = r2 - r1 in the xy plane; each body about the barycentre.
    auto state = [&](double t, Vector x[2], Vector v[2]) {
        double E = n * t;
        for (int k = 0; k < 50; ++k)
            E -= (E - e * std::sin(E) - n * t) / (1 - e * std::cos(E));
        const double b = a * std::sqrt(1 - e * e), Edot = n / (1 - e * std::cos(E));
        const Vector r(a * (std::cos(E) - e), b * std::sin(E), 0.0);
        const Vector rdot(-a * std::sin(E) * Edot, b * std::cos(E) * Edot, 0.0);
        x[0] = Double(-mu2 / mu) * r;
        v[0] = Double(-mu2 / mu) * rdot;
        x[1] = Double(mu1 / mu) * r;
        v[1] = Double(mu1 / mu) * rdot;
    };
    BodyRef bodies[2];
    const GroupRef group = new velk::BodyGroup;
    for (int k = 0; k < 2; ++k) {
        bodies[k] = new velk::Body;
        bodies[k]->setName(k == 0 ? "one" : "two");
        bodies[k]->setMu(Double(k == 0 ? mu1 : mu2));
    }
    for (long s = 0; s <= 40; ++s) {
        Vector x[2], v[2];
        state(static_cast<double>(s), x, v);
        for (int k = 0; k < 2; ++k) {
            IBPS sample;
            sample.time.set(seconds(s));
            sample.translational = new RecordedMotion(x[k], v[k]);
            if (s == 0) {
                bodies[k]->initialConditions.set(sample);
                ASSERT_TRUE(group->addBody(bodies[k].get()));
            } else {
                ASSERT_TRUE(group->insertIBPS(sample, bodies[k].get(), false));
            }
        }
    }
    const Double m1 = bodies[0]->getMass(), m2 = bodies[1]->getMass();
    const Double wantE = -Double(mu2) * m1 / Double(2 * a);
    const Double wantL = m1 * m2 / (m1 + m2) * Double(std::sqrt(mu * a * (1 - e * e)));
    for (long us : {500000L, 7250000L, 19500000L, 33800000L, 12000000L, 30000000L}) {
        SCOPED_TRACE(us);
        const Double tolerance(us % 1000000 == 0 ? "1e-14" : "1e-4");
        const velk::Time t = velk_test::microseconds(us);
        Double E;
        Vector L;
        captureStderr([&] {
            E = group->totalEnergy(t);
            L = group->totalAngularMomentum(t);
        });
        EXPECT_LE(velk::abs((E - wantE) / wantE), tolerance);
        EXPECT_LE(velk::abs((L.z - wantL) / wantL), tolerance);
        EXPECT_LE(velk::abs(L.x) + velk::abs(L.y), tolerance * wantL);
    }
}

}  // namespace
