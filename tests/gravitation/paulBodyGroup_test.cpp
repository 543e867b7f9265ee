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
#include <regex>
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

// A member at x moving with velocity v (static), with gravitational parameter mu.
BodyRef movingBody(const std::string& name, const Vector& x, const Vector& v, const char* mu) {
    const BodyRef body = restingBody(name, x, mu);
    IBPS initial = body->initialConditions.get();
    initial.translational = new AnalyticMotion(x, v, Vector());
    body->initialConditions.set(initial);
    return body;
}

// An extended member enters the totals at its centre of mass, not at its reference point: a
// block of order-0 Paul moments whose centre of mass lies c off its reference point (about
// (0, 2, 0) m), moving along x at u past a point mass at rest. With both reference points on
// the x axis, the angular momentum about the centre of mass is all the block's offset,
// m_B (c x w_B), and the potential energy is -mu_A m_B / |x_B + c - x_A| (order-0 moments are
// point masses at their centres of mass).
TEST(BodyGroupTotalsTest, ExtendedMemberCountsAtItsCentreOfMass) {
    const osg::ref_ptr<velk::PaulMoment> moments = new velk::PaulMoment(0);
    moments->setShape(new velk::BoxShape(
        velk::Box(Double(-1), Double(1), Double(1), Double(3), Double("-0.5"), Double("1.5"))));
    captureStderr([&] { ASSERT_TRUE(moments->computeUsingShape(2000, 11)); });
    const Vector c = moments->getCenterOfMass().get();
    ASSERT_GT(velk::abs(c.y), Double(1));  // the offset is there to be seen

    const Double u("0.5");
    const Vector xA = vec("0", "0", "0");
    const Vector xB = vec("10", "0", "0");
    const BodyRef anchor = restingBody("anchor", xA, "3.0");
    const BodyRef block = movingBody("block", xB, Vector(u, 0, 0), "1.0");
    block->setPaulMoment(moments.get());
    const GroupRef group = new velk::BodyGroup;
    ASSERT_TRUE(group->addBody(anchor.get()));
    ASSERT_TRUE(group->addBody(block.get()));

    Vector L;
    Double E;
    captureStderr([&] {
        L = group->totalAngularMomentum(seconds(0));
        E = group->totalEnergy(seconds(0));
    });
    const Double mA = anchor->getMass();
    const Double mB = block->getMass();
    const Double M = mA + mB;
    const Double wB = mA * u / M;  // the block's velocity about the centre of mass, along x
    const Vector wantL(0, mB * c.z * wB, -(mB * c.y * wB));
    const Vector separation = xB + c - xA;
    const Double wantE =
        mA * mB * u * u / (2 * M) - anchor->getMu() * mB / velk::sqrt(separation * separation);
    const Double scale = mB * velk::abs(c.y) * wB;
    EXPECT_LE(velk_test::maxDifference(L, wantL), Double("1e-15") * scale) << L.y << " " << L.z;
    EXPECT_LE(velk::abs(E - wantE), Double("1e-15") * velk::abs(wantE));
}

// Diagnostic lines without their time of day "[hh:mm:ss]".
std::string withoutClock(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\[\d\d:\d\d:\d\d\])"), "");
}

// A member that does not exist at t is left out of every total, without a report: the totals
// are those of the group without it, whether its existence has ended or not yet begun.
TEST(BodyGroupTotalsTest, MemberOutsideItsExistenceWindowIsLeftOut) {
    const BodyRef a = movingBody("a", vec("1", "2", "3"), vec("0.5", "0", "-0.25"), "2.0");
    const BodyRef b = movingBody("b", vec("-4", "1", "0"), vec("0", "0.75", "0"), "5.0");
    const GroupRef pair = new velk::BodyGroup;
    ASSERT_TRUE(pair->addBody(a.get()));
    ASSERT_TRUE(pair->addBody(b.get()));
    const velk::Time t = seconds(10);
    Vector wantR, wantV, wantL;
    Double wantE;
    const std::string wantOut = withoutClock(captureStderr([&] {
        pair->centerOfMassPosVel(wantR, wantV, t);
        wantL = pair->totalAngularMomentum(t);
        wantE = pair->totalEnergy(t);
    }));

    struct Case {
        std::string name;
        bool ended;  // else not yet begun
    };
    for (const Case& c : std::vector<Case>{
             {"ended",       true },
             {"notYetBegun", false}
    }) {
        SCOPED_TRACE(c.name);
        // A heavy member close by that would change every total.
        const BodyRef ghost = movingBody("ghost", vec("1", "2", "4"), vec("3", "0", "0"), "100.0");
        if (c.ended) {
            ghost->existenceEnd.set(seconds(5));
        } else {
            ghost->existenceStart.set(seconds(15));
        }
        const GroupRef group = new velk::BodyGroup;
        ASSERT_TRUE(group->addBody(a.get()));
        ASSERT_TRUE(group->addBody(ghost.get()));
        ASSERT_TRUE(group->addBody(b.get()));
        Vector R, V, L;
        Double E;
        const std::string out = captureStderr([&] {
            group->centerOfMassPosVel(R, V, t);
            L = group->totalAngularMomentum(t);
            E = group->totalEnergy(t);
        });
        EXPECT_EQ(R, wantR);
        EXPECT_EQ(V, wantV);
        EXPECT_EQ(L, wantL);
        EXPECT_EQ(E, wantE);
        // Nothing reported beyond what the pair reports.
        EXPECT_EQ(withoutClock(out), wantOut);
    }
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
