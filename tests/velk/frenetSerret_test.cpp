#include "velk/frenetSerret.h"

#include "bodyTestSupport.h"
#include "support/captureStderr.h"
#include "support/near.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::near;
using velk::Double;
using velk::IBPS;
using velk::Time;
using velk::Vector;
using velk_test::AnalyticMotion;
using velk_test::seconds;
using velk_test::vec;

// Uniform circular motion in the xy plane about the origin, counter-clockwise:
// x(t) = R (cos wt, sin wt, 0), v(t) = R w (-sin wt, cos wt, 0); t in seconds.
class CircularMotion : public velk::PrecomputedTranslationalBodyProperty {
public:
    CircularMotion(const Double& radius_M, const Double& rate_RAD_S)
        : radius_(radius_M), rate_(rate_RAD_S) {}
    bool update(const Time& t) override {
        const Double angle = rate_ * t.get_d();
        const Double c = velk::cos(angle);
        const Double s = velk::sin(angle);
        position_ = Vector(radius_ * c, radius_ * s, 0);
        velocity_ = Vector(-(radius_ * rate_) * s, (radius_ * rate_) * c, 0);
        return true;
    }
    Vector position() const override { return position_; }
    Vector velocity() const override { return velocity_; }
    osg::ref_ptr<velk::TranslationalBodyProperty> clone() const override {
        osg::ref_ptr<CircularMotion> copy = new CircularMotion(radius_, rate_);
        copy->position_ = position_;
        copy->velocity_ = velocity_;
        return copy;
    }

private:
    Double radius_, rate_;
    Vector position_, velocity_;
};

osg::ref_ptr<velk::Body> bodyWith(velk::TranslationalBodyProperty* motion) {
    osg::ref_ptr<velk::Body> body = new velk::Body;
    body->setName("probe");
    IBPS initial;
    initial.time.set(seconds(0));
    initial.translational = motion;
    body->initialConditions.set(initial);
    return body;
}

struct Fixture {
    osg::ref_ptr<velk::Body> body;
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    explicit Fixture(velk::TranslationalBodyProperty* motion) : body(bodyWith(motion)) {
        group->addBody(body.get());
    }
};

// Sines and cosines to epsilon, a few roundings, one normalisation of a difference of two
// unit vectors of size w dt (the cancellation costs a factor 1 / (w dt) ~ 1e3).
Double circleTolerance() {
    return Double("1e-14");
}

// A refused frame: false, the report at error level, the outputs untouched.
void expectRefused(const velk::Body* body, const velk::BodyGroup* group, const Time& t,
                   const Time& dt, const std::string& message) {
    Vector tangent(7, 7, 7), normal(8, 8, 8), third(9, 9, 9);
    bool result = true;
    const std::string log = captureStderr(
        [&] { result = velk::FrenetSerret(body, group, t, dt, tangent, normal, third); });
    EXPECT_FALSE(result);
    EXPECT_NE(log.find("error: " + message), std::string::npos) << log;
    EXPECT_EQ(tangent, Vector(7, 7, 7));
    EXPECT_EQ(normal, Vector(8, 8, 8));
    EXPECT_EQ(third, Vector(9, 9, 9));
}

// A straight path has no normal, whatever the step: the unit velocities at t and t + dt differ
// by rounding only, which a short step would otherwise blow up into a unit "normal" pointing
// anywhere. Motions along a line at constant speed and with an acceleration along the line.
TEST(FrenetSerretTest, StraightPathHasNoNormalWhateverTheStep) {
    struct Case {
        std::string name;
        const char* velocity_x;    // m/s; the velocity is (x, 29876.5, -321.7)
        const char* acceleration;  // along the velocity, per second
        long dt_us;
    };
    const std::vector<Case> cases = {
        {"uniform",                   "-12345.6", "0",     10000000 },
        {"uniformBackwards",          "3",        "0",     -10000000},
        {"acceleratedOneMicrosecond", "-12345.6", "1e-6",  1        },
        {"acceleratedOneMillisecond", "-12345.6", "-2e-5", 1000     },
        {"acceleratedTenSeconds",     "-12345.6", "1e-3",  10000000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector velocity = vec(c.velocity_x, "29876.5", "-321.7");
        Fixture f(new AnalyticMotion(vec("1.4e11", "-3.2e10", "7e9"), velocity,
                                     Double(c.acceleration) * velocity));
        expectRefused(f.body.get(), f.group.get(), seconds(40000), velk_test::microseconds(c.dt_us),
                      "path of body [probe] does not turn between t and t + dt");
    }
}

TEST(FrenetSerretTest, CircleNormalPointsToTheCentre) {
    const Double radius("7e6");
    const Double rate("1e-3");  // rad / s
    struct Case {
        std::string name;
        long t_s;
        long dt_s;
    };
    const std::vector<Case> cases = {
        {"start",        0,    1 },
        {"laterForward", 1234, 2 },
        {"backwardStep", 3000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(new CircularMotion(radius, rate));
        Vector tangent, normal, third;
        ASSERT_TRUE(velk::FrenetSerret(f.body.get(), f.group.get(), seconds(c.t_s), seconds(c.dt_s),
                                       tangent, normal, third));
        const Double angle = rate * Double(c.t_s);
        const Vector towardsCentre(-velk::cos(angle), -velk::sin(angle), 0);
        EXPECT_TRUE(
            near(tangent, Vector(-velk::sin(angle), velk::cos(angle), 0), circleTolerance()));
        // The difference of the unit tangents over dt points at the centre from the middle
        // of the step, so the normal is the inward direction at t to first order: the angle
        // between them is w dt / 2, and exactly zero from the midpoint.
        const Double mid = rate * (Double(c.t_s) + Double(c.dt_s) / 2);
        const Vector midInward(-velk::cos(mid), -velk::sin(mid), 0);
        EXPECT_TRUE(near(normal, midInward, circleTolerance()));
        EXPECT_TRUE(near(normal, towardsCentre, rate * velk::abs(Double(c.dt_s))));
        EXPECT_GT(normal * towardsCentre, 0);
        // Counter-clockwise motion: normal x tangent is -z.
        EXPECT_TRUE(near(third, velk::crossProduct(normal, tangent).normalized(), velk::epsilon()));
        EXPECT_TRUE(near(third, Vector(0, 0, -1), circleTolerance()));
    }
}

// A slow turn over a very short step is still a turn: rate 1e-3 rad/s over 1 microsecond
// turns the tangent by 1e-9, far above rounding. The normal is inward to first order (the
// angle w dt / 2 = 5e-10) and the rounding of the two unit tangents (1e-18 / 1e-9).
TEST(FrenetSerretTest, SlowTurnOverAShortStepHasANormal) {
    Fixture f(new CircularMotion(Double("7e6"), Double("1e-3")));
    Vector tangent, normal, third;
    ASSERT_TRUE(velk::FrenetSerret(f.body.get(), f.group.get(), seconds(0),
                                   velk_test::microseconds(1), tangent, normal, third));
    EXPECT_TRUE(near(normal, Vector(-1, 0, 0), Double("1e-8")));
    EXPECT_TRUE(near(third, Vector(0, 0, -1), Double("1e-8")));
}

// A body at rest at either end of the step has no tangent there.
TEST(FrenetSerretTest, BodyAtRestHasNoFrame) {
    struct Case {
        std::string name;
        Vector velocity, acceleration;
        long t_s;
    };
    const std::vector<Case> cases = {
        {"atRest",           vec("0",  "0", "0"), vec("0",  "0", "0"), 5},
        {"startingFromRest", vec("0",  "0", "0"), vec("0",  "2", "0"), 0},
        {"comingToRest",     vec("10", "0", "0"), vec("-2", "0", "0"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(new AnalyticMotion(vec("1", "2", "3"), c.velocity, c.acceleration));
        expectRefused(f.body.get(), f.group.get(), seconds(c.t_s), seconds(1),
                      "body [probe] at rest at t or t + dt: no tangent");
    }
}

TEST(FrenetSerretTest, RefusalsLeaveTheOutputsUntouched) {
    Fixture f(new CircularMotion(Double("7e6"), Double("1e-3")));
    // A body that exists only up to 10 s: the group has no state for it after that.
    osg::ref_ptr<velk::Body> shortLived = bodyWith(new CircularMotion(Double(1), Double(1)));
    shortLived->existenceEnd.set(seconds(10));
    f.group->addBody(shortLived.get());
    struct Case {
        std::string name;
        const velk::Body* body;
        const velk::BodyGroup* group;
        Time dt;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"zeroStep",          f.body.get(),     f.group.get(), Time(),      "zero time step, body: [probe]"},
        {"nullBody",          nullptr,          f.group.get(), seconds(1),  "invalid pointer..."           },
        {"nullGroup",         f.body.get(),     nullptr,       seconds(1),  "invalid pointer..."           },
        {"laterStateMissing", shortLived.get(), f.group.get(), seconds(20),
         "no velocity of body [probe] at t or t + dt"                                                      },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(c.body, c.group, seconds(5), c.dt, c.message);
    }
}

}  // namespace
