/*
 * Checks OrbitProxy, which answers orbit requests for one body either by computing a sample of
 * orbital elements and storing it, or by interpolating or extrapolating from stored neighbours.
 * The asteroid follows KeplerMotion, an exact Kepler ellipse about a Sun held at the origin, so a
 * returned mean anomaly can be compared with the closed form M0 + 2πt/P. The tests read the size
 * of the proxy's stored interval to tell a computed answer from an interpolated one. They vary the
 * two constructor limits, the orbit-distance bound and the sample span, to choose which path is
 * taken. Other cases call interpolateOrbit and orbitDistance directly on hand-built samples and
 * cover failures: no orbit, no parent, mismatched reference bodies and a zero time span.
 */
#include "velk/orbitProxy.h"

#include "bodyTestSupport.h"
#include "support/captureStderr.h"
#include "support/near.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::countOf;
using velk::Body;
using velk::BodyGroup;
using velk::Double;
using velk::IBPS;
using velk::Orbit;
using velk::OrbitProxy;
using velk::Time;
using velk::Vector;
using velk_test::AnalyticMotion;
using velk_test::seconds;

// Motion on a Keplerian ellipse about the origin: M(t) = M0 + n t, n = 2 pi / P, and a node
// that turns at a constant rate (zero by default: a fixed ellipse); t in seconds of the
// library time scale.
class KeplerMotion : public velk::PrecomputedTranslationalBodyProperty {
public:
    // The default rate of zero keeps the node fixed; a nonzero rate turns the node uniformly with
    // time.
    explicit KeplerMotion(const Orbit& orbit, const Double& nodeRate_RAD_S = Double(0))
        : orbit_(orbit), nodeRate_(nodeRate_RAD_S) {}
    bool update(const Time& t) override {
        Orbit now = orbit_;
        // M advances by 2π per period: when t equals the period, the added term is exactly 2π.
        now.M = orbit_.M + (velk::twopi() * t.get_d()) / orbit_.period();
        now.node = orbit_.node + nodeRate_ * t.get_d();
        // The new state goes into the members that position() and velocity() return, and the
        // result of relativePosVel becomes the result of update.
        return now.relativePosVel(position_, velocity_);
    }
    Vector position() const override { return position_; }
    Vector velocity() const override { return velocity_; }
    osg::ref_ptr<velk::TranslationalBodyProperty> clone() const override {
        // The copy takes the last computed state as well as the orbit and rate, so until its own
        // update it reports the same position and velocity as the original.
        osg::ref_ptr<KeplerMotion> copy = new KeplerMotion(orbit_, nodeRate_);
        copy->position_ = position_;
        copy->velocity_ = velocity_;
        return copy;
    }

private:
    Orbit orbit_;
    Double nodeRate_;
    Vector position_, velocity_;
};

osg::ref_ptr<Body> staticBody(const std::string& name, const Double& mass_KG,
                              velk::TranslationalBodyProperty* motion) {
    osg::ref_ptr<Body> b = new Body;
    b->setName(name);
    b->setMass(mass_KG);
    IBPS initial;
    initial.time.set(seconds(0));
    initial.translational = motion;
    b->initialConditions.set(initial);
    return b;
}

// An asteroid of negligible mass on a fixed ellipse about a Sun at rest at the origin.
struct SolarSystem {
    // Default member initialisers run before the constructor body, so sun already exists when the
    // body reads its mu.
    osg::ref_ptr<Body> sun =
        staticBody("Sun", Double("1.989e30"),
                   new AnalyticMotion(Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0)));
    Orbit ellipse;
    osg::ref_ptr<Body> asteroid;
    osg::ref_ptr<BodyGroup> group = new BodyGroup;

    // e defaults to 0.3; the other elements stay fixed, so the cases differ only in eccentricity.
    explicit SolarSystem(const Double& e = Double("0.3")) {
        ellipse.a = Double("2.2e11");
        ellipse.e = e;
        ellipse.i = Double("0.2");
        ellipse.node = Double("1.1");
        ellipse.pericenter = Double("2.3");
        ellipse.M = Double("0.4");
        ellipse.mu = sun->getMu();  // the asteroid's own mu is zero
        asteroid = staticBody("asteroid", Double(0), new KeplerMotion(ellipse));
        group->addBody(sun.get());
        group->addBody(asteroid.get());
    }
    // The period in microseconds, rounded.
    velk::Z period_us() const {
        const Double p = ellipse.period() * Double(1000000);
        return velk::Z(p + Double("0.5"));
    }
    // The mean anomaly at t, in [0, 2 pi).
    Double meanAnomalyAt(const Time& t) const {
        const Double M = ellipse.M + (velk::twopi() * t.get_d()) / ellipse.period();
        // The proxy's answers are compared with this value, so for these ellipses the proxy must
        // also return M reduced into one turn.
        return velk::fmod(M, velk::twopi());
    }
};

Time us(const velk::Z& count) {
    return Time::fromMicroseconds(count);
}

// The elements come back from the states to about 1e-16 relative (64-bit arithmetic through a
// few dozen series); carried over a few periods M gathers some 1e-15 rad. 1e-12 rad is far
// above that and nine orders below the half turn that a wrong count of whole turns gives.
Double anomalyTolerance() {
    return Double("1e-12");
}

TEST(OrbitProxyTest, MidpointMeanAnomalyAcrossSeveralPeriods) {
    struct Case {
        std::string name;
        const char* periods;  // separation of the two samples
        const char* e;
    };
    // The separations fall both below and above one period, and the eccentricities run from nearly
    // circular, where pericenter and M are hard to tell apart, up to 0.6.
    const std::vector<Case> cases = {
        {"2.3periods",               "2.3",  "0.3"  },
        {"0.4periods",               "0.4",  "0.3"  },
        {"1.45periods",              "1.45", "0.05" },
        {"3.9periods",               "3.9",  "0.6"  },
        {"2.3periodsNearlyCircular", "2.3",  "0.001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolarSystem s{Double(c.e)};
        osg::ref_ptr<OrbitProxy> proxy = new OrbitProxy(
            s.asteroid.get(), s.group.get(), Double("1e-6"), us(velk::Z("1000000000000000000")));
        const Time t1 = seconds(1000);
        const velk::Z span = velk::Z(Double(s.period_us()) * Double(c.periods));
        // span/2 is integer division, so t2 uses 2·(span/2) to put mid exactly halfway. Example:
        // span 7 gives t2 = t1 + 6 µs and mid = t1 + 3 µs.
        const Time t2 = t1 + us(2 * (span / 2));
        const Time mid = t1 + us(span / 2);
        Orbit o1, o2, o;
        ASSERT_TRUE(proxy->getOrbit(o1, t1));
        ASSERT_TRUE(proxy->getOrbit(o2, t2));
        // Two stored samples show that both requests were computed; the interval's size is how
        // these tests tell computation from interpolation.
        ASSERT_EQ(proxy->interval()->data().size(), 2u);
        ASSERT_TRUE(proxy->getOrbit(o, mid));
        EXPECT_EQ(proxy->interval()->data().size(), 2u);  // interpolated, not stored
        // The expected M comes from the closed form, so the interpolated M must include every
        // whole turn between the samples before it is reduced.
        EXPECT_TRUE(test_support::near(o.M, s.meanAnomalyAt(mid), anomalyTolerance()));
        EXPECT_TRUE(test_support::near(o.a, s.ellipse.a, Double("1e-4")));  // metres of 2.2e11
        EXPECT_TRUE(test_support::near(o.e, s.ellipse.e, Double("1e-15")));
        EXPECT_TRUE(test_support::near(o.node, s.ellipse.node, Double("1e-15")));
    }
}

TEST(OrbitProxyTest, FirstTwoRequestsComputeAndAStoredTimeIsCopied) {
    SolarSystem s;
    osg::ref_ptr<OrbitProxy> proxy =
        new OrbitProxy(s.asteroid.get(), s.group.get(), Double("1e-6"), seconds(1000000));
    Orbit first, again, second;
    // The first sample is stored with the Sun found as its reference body.
    ASSERT_TRUE(proxy->getOrbit(first, seconds(0)));
    EXPECT_EQ(proxy->interval()->data().size(), 1u);
    EXPECT_EQ(proxy->interval()->data().front().referenceBody.get(), s.sun.get());
    ASSERT_TRUE(proxy->getOrbit(second, seconds(50000)));
    EXPECT_EQ(proxy->interval()->data().size(), 2u);
    // A request at a stored time returns that sample: M and a match exactly and nothing new is
    // stored.
    ASSERT_TRUE(proxy->getOrbit(again, seconds(0)));
    EXPECT_EQ(again.M, first.M);
    EXPECT_EQ(again.a, first.a);
    EXPECT_EQ(proxy->interval()->data().size(), 2u);
}

TEST(OrbitProxyTest, ExtrapolatesNearTheEndsAndComputesFarFromSamples) {
    SolarSystem s;
    osg::ref_ptr<OrbitProxy> proxy =
        new OrbitProxy(s.asteroid.get(), s.group.get(), Double("1e-6"), seconds(100000));
    Orbit o;
    ASSERT_TRUE(proxy->getOrbit(o, seconds(0)));
    // The two samples lie 86400 s apart, within the 100000 s span.
    ASSERT_TRUE(proxy->getOrbit(o, seconds(86400)));
    struct Case {
        std::string name;
        Time t;
        std::size_t storedAfter;
    };
    const std::vector<Case> cases = {
        {"backwards",  seconds(-40000), 2},
        {"forwards",   seconds(200000), 2},
        {"insideSpan", seconds(3600),   2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(proxy->getOrbit(o, c.t));
        EXPECT_EQ(proxy->interval()->data().size(), c.storedAfter);
        EXPECT_TRUE(test_support::near(o.M, s.meanAnomalyAt(c.t), anomalyTolerance()));
    }
    // Neighbours farther apart than maxSampleSpan are not interpolated: a new sample.
    osg::ref_ptr<OrbitProxy> narrow =
        new OrbitProxy(s.asteroid.get(), s.group.get(), Double("1e-6"), seconds(50000));
    ASSERT_TRUE(narrow->getOrbit(o, seconds(0)));
    ASSERT_TRUE(narrow->getOrbit(o, seconds(86400)));
    ASSERT_TRUE(narrow->getOrbit(o, seconds(3600)));
    EXPECT_EQ(narrow->interval()->data().size(), 3u);
    EXPECT_TRUE(test_support::near(o.M, s.meanAnomalyAt(seconds(3600)), anomalyTolerance()));
}

// Between two neighbouring samples well within maxSampleSpan, the proxy interpolates only
// when their orbits are close (orbitDistance at most maxOrbitDistance); when they are farther
// apart it computes and stores a new sample. The node turns by 8.6e-4 rad between the samples
// (a relative change of 8e-4), far above the elements' rounding.
TEST(OrbitProxyTest, InsideTheSpanSamplesFarApartInTheirElementsAreNotInterpolated) {
    SolarSystem s;
    const Double nodeRate("1e-8");  // rad / s
    const osg::ref_ptr<Body> asteroid =
        staticBody("precessing", Double(0), new KeplerMotion(s.ellipse, nodeRate));
    // The precessing body joins the same group, so it shares the Sun as its reference.
    ASSERT_TRUE(s.group->addBody(asteroid.get()));
    const Time t1 = seconds(0);
    const Time t2 = seconds(86400);
    const Time t = seconds(3600);

    // The probe only computes the three samples and the distance D between the first two; its own
    // limits play no part.
    osg::ref_ptr<OrbitProxy> probe =
        new OrbitProxy(asteroid.get(), s.group.get(), Double(1), seconds(1000000));
    OrbitProxy::OrbitSample first, second, direct;
    ASSERT_TRUE(probe->computeOrbitSample(first, t1));
    ASSERT_TRUE(probe->computeOrbitSample(second, t2));
    ASSERT_TRUE(probe->computeOrbitSample(direct, t));
    const Double D = OrbitProxy::orbitDistance(first, second);
    // D must be well above rounding so that 2D and D/2 lead to clearly different outcomes.
    ASSERT_GT(D, Double("1e-4"));

    struct Case {
        std::string name;
        Double maxOrbitDistance;
        std::size_t storedAfter;
    };
    const std::vector<Case> cases = {
        {"closeEnough", 2 * D, 2},
        {"tooFarApart", D / 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<OrbitProxy> proxy =
            new OrbitProxy(asteroid.get(), s.group.get(), c.maxOrbitDistance, seconds(1000000));
        Orbit o;
        ASSERT_TRUE(proxy->getOrbit(o, t1));
        ASSERT_TRUE(proxy->getOrbit(o, t2));
        ASSERT_TRUE(proxy->getOrbit(o, t));
        EXPECT_EQ(proxy->interval()->data().size(), c.storedAfter);
        // The node turns uniformly, so either way it is node0 + rate t.
        EXPECT_TRUE(
            test_support::near(o.node, s.ellipse.node + nodeRate * t.get_d(), Double("1e-15")));
        if (c.storedAfter == 3) {
            // When computed, the answer is the same sample the probe computed at t, equal bit for
            // bit.
            EXPECT_EQ(o.node, direct.orbit.node);
            EXPECT_EQ(o.M, direct.orbit.M);
        }
    }
}

TEST(OrbitProxyTest, RepeatedRequestAtANewTimeComputesOnce) {
    SolarSystem s;
    osg::ref_ptr<OrbitProxy> proxy =
        new OrbitProxy(s.asteroid.get(), s.group.get(), Double("1e-6"), seconds(1000));
    Orbit o, first, second;
    ASSERT_TRUE(proxy->getOrbit(o, seconds(0)));
    ASSERT_TRUE(proxy->getOrbit(o, seconds(5000)));
    // The 1000 s span is smaller than the 5000 s gap, so this request is computed and stored.
    ASSERT_TRUE(proxy->getOrbit(first, seconds(2500)));
    EXPECT_EQ(proxy->interval()->data().size(), 3u);
    // The repeated request must find the stored sample and not insert it again, which would log a
    // duplicate entry.
    std::string log = captureStderr([&] { ASSERT_TRUE(proxy->getOrbit(second, seconds(2500))); });
    EXPECT_EQ(proxy->interval()->data().size(), 3u);
    EXPECT_EQ(second.M, first.M);
    EXPECT_EQ(countOf(log, "duplicate entry"), 0) << log;
}

TEST(OrbitProxyTest, ComputingASampleTwiceKeepsTheFirst) {
    SolarSystem s;
    osg::ref_ptr<OrbitProxy> proxy =
        new OrbitProxy(s.asteroid.get(), s.group.get(), Double("1e-6"), seconds(1000));
    OrbitProxy::OrbitSample a, b;
    ASSERT_TRUE(proxy->computeOrbitSample(a, seconds(10)));
    bool again = false;
    const std::string log =
        captureStderr([&] { again = proxy->computeOrbitSample(b, seconds(10)); });
    EXPECT_TRUE(again);
    EXPECT_EQ(countOf(log, "called Interval<T>::insert() with duplicate entry"), 1) << log;
    EXPECT_EQ(proxy->interval()->data().size(), 1u);
}

TEST(OrbitProxyTest, NoOrbitIsNotStoredAndLeavesTheCallersOrbit) {
    struct Case {
        std::string name;
        bool atRest;  // at rest relative to the Sun: no angular momentum, no orbit
        bool alone;   // without the Sun: no parent
        std::string message;
    };
    const std::vector<Case> cases = {
        {"radialFall", true,  false, "orbit computation failed, b: [rock] reference: [Sun]"},
        {"noParent",   false, true,  ""                                                    },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolarSystem s;
        osg::ref_ptr<BodyGroup> g = new BodyGroup;
        // A rock at rest 1.5e11 m from the Sun has no angular momentum and so no elements. Moving
        // at 30000 m/s it has a proper orbit, so the noParent case fails only because the Sun is
        // missing.
        const Vector v = c.atRest ? Vector(0, 0, 0) : Vector(0, 30000, 0);
        osg::ref_ptr<Body> rock =
            staticBody("rock", Double(0),
                       new AnalyticMotion(Vector(Double("1.5e11"), 0, 0), v, Vector(0, 0, 0)));
        if (!c.alone) {
            g->addBody(s.sun.get());
        }
        g->addBody(rock.get());
        osg::ref_ptr<OrbitProxy> proxy =
            new OrbitProxy(rock.get(), g.get(), Double("1e-6"), seconds(1000));
        Orbit o;
        // 42 marks the caller's orbit, which a failed request must leave unchanged.
        o.a = 42;
        bool found = true;
        const std::string log = captureStderr([&] { found = proxy->getOrbit(o, seconds(0)); });
        EXPECT_FALSE(found);
        EXPECT_EQ(o.a, 42);
        EXPECT_TRUE(proxy->interval()->data().empty());
        // The noParent case expects no particular message, so its log is not inspected.
        if (!c.message.empty()) {
            EXPECT_NE(log.find(c.message), std::string::npos) << log;
            EXPECT_NE(log.find("error:"), std::string::npos) << log;
        }
    }
}

// A sample about `reference` with the given elements at time t_s seconds.
OrbitProxy::OrbitSample sample(const Body* reference, long t_s, const char* a, const char* e,
                               const char* node, const char* pericenter, const char* M) {
    OrbitProxy::OrbitSample s;
    s.referenceBody = reference;
    s.time = seconds(t_s);
    s.orbit.a = Double(a);
    s.orbit.e = Double(e);
    // The inclination is fixed at 0.5, so it never differs between samples.
    s.orbit.i = Double("0.5");
    s.orbit.node = Double(node);
    s.orbit.pericenter = Double(pericenter);
    s.orbit.M = Double(M);
    s.orbit.mu = Double(1);  // period 2 pi sqrt(|a|^3): 2 pi s for |a| = 1
    return s;
}

TEST(OrbitProxyTest, InterpolationOfTheElements) {
    SolarSystem s;
    osg::ref_ptr<OrbitProxy> proxy =
        new OrbitProxy(s.asteroid.get(), s.group.get(), Double("1e-6"), seconds(1000));
    const Body* sun = s.sun.get();
    const Double twopi = velk::twopi();
    struct Case {
        std::string name;
        OrbitProxy::OrbitSample s1, s2;
        Double a, e, node, pericenter, M;
    };
    // Period 2 pi s, samples 10 s apart, request at 5 s: M1 carried by 5 rad.
    const std::vector<Case> cases = {
        {"meansAndShorterArcs", sample(sun, 0,               "1",              "0.2", "1", "2",             "0"),
         sample(sun,                                                                                                                           10,         "1",   "0.4",                  "1.2",                                                                                                                    "1.8", "10"), Double(1), Double("0.3"),                                                                                                                                                    Double("1.1"),
         Double("1.9"),                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    velk::fmod(Double(5),                                                                                                                        twopi)},
        {"nodeAcrossZero",                     sample(sun,                0, "1", "0.2",   "6.2", "0.1",         "0"),
         sample(sun,                       10,                                                                                                                                       "1",                                                                                                                    "0.2", "0.1", "6.2", "10"), Double(1),     Double("0.2"),
         velk::fmod(Double("6.2") + (Double("0.1") + twopi - Double("6.2")) / 2,                                                                                                                                                                                                                                                                                                                                                                                                                                             twopi),
         Double("0.1") + (Double("6.2") - Double("0.1") - twopi) / 2,                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                                    velk::fmod(Double(5), twopi)},
 // Hyperbolic: M = e sinh F - F grows at n = 1 rad/s without bound; not wrapped.
        {"hyperbolicNotReduced", sample(sun,     0,                    "1",               "1.5",          "1",        "2", "20"),
         sample(sun, 10, "1", "1.5",                                                                                                                                                                      "1",                                                                                                                                                                                                                                                                                            "2",                                                                                                                                                                                                                                                                                              "30"),                                                                                                                                                                                                                                                                                              Double(1),                                                                                                                               Double("1.5"), Double(1),
         Double(2), Double(25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrbitProxy::OrbitSample got;
        // In nodeAcrossZero the node goes from 6.2 to 0.1 the short way through 2π: 6.2 + 0.0916 =
        // 6.2916, reduced by fmod to about 0.0084. The pericenter goes from 0.1 to 6.2 the short
        // way backwards: 0.1 − 0.0916 ≈ 0.0084, which needs no reduction.
        ASSERT_TRUE(proxy->interpolateOrbit(got, c.s1, c.s2, seconds(5)));
        EXPECT_EQ(got.referenceBody.get(), sun);
        EXPECT_EQ(got.time, seconds(5));
        // 100 epsilons cover the few roundings of averaging and of fmod.
        const Double tol = 100 * velk::epsilon();
        EXPECT_TRUE(test_support::near(got.orbit.a, c.a, tol));
        EXPECT_TRUE(test_support::near(got.orbit.e, c.e, tol));
        EXPECT_TRUE(test_support::near(got.orbit.node, c.node, tol));
        EXPECT_TRUE(test_support::near(got.orbit.pericenter, c.pericenter, tol));
        // With n = 1 rad/s, M1 = 0 carried 5 s gives 5 for the ellipse; for the hyperbola, 20
        // carried 5 s gives 25, left unreduced even though it exceeds 2π.
        EXPECT_TRUE(test_support::near(got.orbit.M, c.M, tol));
        EXPECT_TRUE(test_support::near(got.orbit.mu, 1, tol));
    }
}

TEST(OrbitProxyTest, InterpolationNeedsOneCentralBody) {
    SolarSystem s;
    osg::ref_ptr<OrbitProxy> proxy =
        new OrbitProxy(s.asteroid.get(), s.group.get(), Double("1e-6"), seconds(1000));
    struct Case {
        std::string name;
        const Body* first;
        const Body* second;
    };
    const std::vector<Case> cases = {
        {"different", s.sun.get(), s.asteroid.get()},
        {"none",      nullptr,     nullptr         },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrbitProxy::OrbitSample got;
        // The time 77 s marks got; a refused interpolation must leave it unchanged.
        got.time = seconds(77);
        EXPECT_FALSE(proxy->interpolateOrbit(got, sample(c.first, 0, "1", "0.2", "1", "2", "0"),
                                             sample(c.second, 10, "1", "0.2", "1", "2", "0"),
                                             seconds(5)));
        EXPECT_EQ(got.time, seconds(77));
    }
}

TEST(OrbitProxyTest, InterpolationBetweenSamplesOfOneTimeIsRefused) {
    // No span to take a fraction of (the quotient by a zero span ended the process).
    SolarSystem s;
    osg::ref_ptr<OrbitProxy> proxy =
        new OrbitProxy(s.asteroid.get(), s.group.get(), Double("1e-6"), seconds(1000));
    OrbitProxy::OrbitSample got;
    got.time = seconds(77);
    got.orbit.a = 42;
    bool interpolated = true;
    const std::string log = captureStderr([&] {
        interpolated = proxy->interpolateOrbit(
            got, sample(s.sun.get(), 10, "1", "0.2", "1", "2", "0"),
            sample(s.sun.get(), 10, "1.1", "0.3", "1", "2", "0.5"), seconds(5));
    });
    EXPECT_FALSE(interpolated);
    // The message gives the shared time in microseconds: 10 s appears as 10000000us.
    EXPECT_NE(log.find("error: cannot interpolate between two samples of one time (10000000us)"),
              std::string::npos)
        << log;
    EXPECT_EQ(got.time, seconds(77));
    EXPECT_EQ(got.orbit.a, 42);
    // referenceBody must still be empty, so no field of got was written before the refusal.
    EXPECT_FALSE(got.referenceBody.valid());
}

TEST(OrbitProxyTest, OrbitDistanceSumsRelativeChanges) {
    const SolarSystem system;
    const Body* sun = system.sun.get();
    struct Case {
        std::string name;
        OrbitProxy::OrbitSample s1, s2;
        Double want;
    };
    const OrbitProxy::OrbitSample aboutSun = sample(sun, 0, "2", "0.5", "1", "2", "0");
    const OrbitProxy::OrbitSample aboutNothing = sample(nullptr, 0, "2", "0.5", "1", "2", "0");
    // Samples about different central bodies are exactly 1 apart whatever their elements. M and
    // time are ignored, so equal elements give 0. Each change is taken relative to the first
    // sample: |3−2|/2 + |0.25−0.5|/0.5 = 0.5 + 0.5. Angles are compared as stored, without
    // wrapping: |1−4|/4 = 0.75 for the node and |3−2|/2 = 0.5 for the pericenter.
    const std::vector<Case> cases = {
        {"differentCentralBodies", aboutSun, aboutNothing, Double(1)},
        { "equal",           sample(sun, 0, "2", "0.5", "1", "2", "0"),
         sample(sun, 10, "2", "0.5", "1", "2", "3"), Double(0)},
        {                                  "aAndE",           sample(sun, 0, "2", "0.5", "1", "2", "0"),
         sample(sun, 10, "3", "0.25", "1", "2", "0"), Double("0.5") + Double("0.5")},
        {              "anglesAsTheyAre", sample(sun, 0, "2", "0.5", "4", "2", "0"),
         sample(sun, 10, "2", "0.5", "1", "3", "0"), Double("0.75") + Double("0.5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(test_support::near(OrbitProxy::orbitDistance(c.s1, c.s2), c.want,
                                       10 * velk::epsilon()));
    }
}

}  // namespace
