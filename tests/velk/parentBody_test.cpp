#include "velk/parentBody.h"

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
using velk::Vector;
using velk_test::AnalyticMotion;
using velk_test::seconds;
using velk_test::vec;

// A static member moving uniformly: x(t) = x0 + v t.
osg::ref_ptr<Body> body(const std::string& name, const Double& mass_KG, const Vector& x0_M,
                        const Vector& v_M_S) {
    osg::ref_ptr<Body> b = new Body;
    b->setName(name);
    b->setMass(mass_KG);
    IBPS initial;
    initial.time.set(seconds(0));
    initial.translational = new AnalyticMotion(x0_M, v_M_S, Vector(0, 0, 0));
    b->initialConditions.set(initial);
    return b;
}

osg::ref_ptr<BodyGroup> group(const std::vector<osg::ref_ptr<Body>>& members) {
    osg::ref_ptr<BodyGroup> g = new BodyGroup;
    for (const osg::ref_ptr<Body>& b : members) {
        EXPECT_TRUE(g->addBody(b.get()));
    }
    return g;
}

// Sun, Earth and Moon near their real masses, distances and speeds, on circular orbits: the
// Earth at 1 AU moving at 29.8 km/s, the Moon 384400 km further out moving 1.02 km/s faster.
struct SunEarthMoon {
    osg::ref_ptr<Body> sun = body("Sun", Double("1.989e30"), Vector(0, 0, 0), Vector(0, 0, 0));
    osg::ref_ptr<Body> earth =
        body("Earth", Double("5.972e24"), vec("1.496e11", "0", "0"), vec("0", "29780", "0"));
    osg::ref_ptr<Body> moon =
        body("Moon", Double("7.342e22"), vec("1.499844e11", "0", "0"), vec("0", "30802", "0"));
};

TEST(ParentBodyTest, HillRadiusScalesWithTheCubeRootOfTheMassRatio) {
    struct Case {
        std::string name;
        Double a, m, M, want;
        Double tolerance;
    };
    // m / (3 M) = 8 and 1/27 have exact cube roots 2 and 1/3; the Earth's Hill sphere in the
    // Sun's field is 0.01 AU to three digits (Murray & Dermott, table A.2 scale).
    const std::vector<Case> cases = {
        {"cubeRootTwo",     Double(5),          Double(24),         Double(1),          Double(10), 10 * velk::epsilon()},
        {"cubeRootThird",   Double(9),          Double(1),          Double(9),          Double(3),  10 * velk::epsilon()},
        {"earthInSunField", Double("1.496e11"), Double("5.972e24"), Double("1.989e30"),
         Double("1.4966e9"),                                                                        Double("1e6")       },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Double got;
        const std::string log = captureStderr([&] { got = velk::HillRadius(c.a, c.m, c.M); });
        EXPECT_TRUE(test_support::near(got, c.want, c.tolerance));
        EXPECT_EQ(countOf(log, "check this equation..."), 1) << log;
    }
}

TEST(ParentBodyTest, HillRadiusWithoutCentralMassIsRefused) {
    Double got = 7;
    const std::string log =
        captureStderr([&] { got = velk::HillRadius(Double(1), Double(1), Double(0)); });
    EXPECT_EQ(got, 0);
    EXPECT_NE(log.find("error:"), std::string::npos) << log;
    EXPECT_NE(log.find("no Hill radius without a central mass"), std::string::npos) << log;
}

TEST(ParentBodyTest, LoneBodyHasNoParent) {
    osg::ref_ptr<Body> only = body("only", Double(1), Vector(0, 0, 0), Vector(0, 0, 0));
    osg::ref_ptr<BodyGroup> g = group({only});
    EXPECT_EQ(velk::simpleParentBody(only.get(), g.get(), seconds(0)), nullptr);
    const Body* hill = only.get();
    const std::string log =
        captureStderr([&] { hill = velk::HillParentBody(only.get(), g.get(), seconds(0)); });
    EXPECT_EQ(hill, nullptr);
    EXPECT_EQ(countOf(log, "this function is still incomplete..."), 1) << log;
}

TEST(ParentBodyTest, SunEarthMoonSimpleRule) {
    SunEarthMoon sem;
    // The list order must not matter.
    const std::vector<std::vector<osg::ref_ptr<Body>>> orders = {
        {sem.sun,  sem.earth, sem.moon},
        {sem.moon, sem.earth, sem.sun },
    };
    for (std::size_t k = 0; k < orders.size(); ++k) {
        SCOPED_TRACE(k);
        osg::ref_ptr<BodyGroup> g = group(orders[k]);
        for (long t_s : {0L, 86400L}) {
            SCOPED_TRACE(t_s);
            EXPECT_EQ(velk::simpleParentBody(sem.sun.get(), g.get(), seconds(t_s)), nullptr);
            EXPECT_EQ(velk::simpleParentBody(sem.earth.get(), g.get(), seconds(t_s)),
                      sem.sun.get());
            // Bound to both the Sun and the Earth, tighter around the Earth.
            EXPECT_EQ(velk::simpleParentBody(sem.moon.get(), g.get(), seconds(t_s)),
                      sem.earth.get());
        }
    }
}

TEST(ParentBodyTest, SunEarthMoonHillRuleFindsNoParentBecauseTheSunHasNone) {
    SunEarthMoon sem;
    osg::ref_ptr<BodyGroup> g = group({sem.sun, sem.earth, sem.moon});
    struct Case {
        std::string name;
        const Body* b;
        int calls;       // "this function is still incomplete..." per call, recursion included
        int codeNeeded;  // one per candidate without a Hill parent, recursion included
    };
    // Sun: no candidate. Earth: the Sun (1 recursive call). Moon: the Sun (1 call) and the
    // Earth (1 call, which in turn asks for the Sun: 1 more call and 1 "code needed").
    const std::vector<Case> cases = {
        {"sun",   sem.sun.get(),   1, 0},
        {"earth", sem.earth.get(), 2, 1},
        {"moon",  sem.moon.get(),  4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Body* parent = sem.sun.get();
        const std::string log =
            captureStderr([&] { parent = velk::HillParentBody(c.b, g.get(), seconds(0)); });
        EXPECT_EQ(parent, nullptr);
        EXPECT_EQ(countOf(log, "this function is still incomplete..."), c.calls) << log;
        EXPECT_EQ(countOf(log, "code needed here..."), c.codeNeeded) << log;
        EXPECT_EQ(countOf(log, "check this equation..."), 0) << log;
    }
}

TEST(ParentBodyTest, EqualSemiMajorAxesKeepTheEarlierCandidate) {
    // b at rest midway between two equal masses at rest: a = d / 2 about either.
    osg::ref_ptr<Body> b = body("b", Double(1), Vector(0, 0, 0), Vector(0, 0, 0));
    osg::ref_ptr<Body> left = body("left", Double("1e20"), vec("-1e6", "0", "0"), Vector(0, 0, 0));
    osg::ref_ptr<Body> right = body("right", Double("1e20"), vec("1e6", "0", "0"), Vector(0, 0, 0));
    EXPECT_EQ(velk::simpleParentBody(b.get(), group({b, left, right}).get(), seconds(0)),
              left.get());
    EXPECT_EQ(velk::simpleParentBody(b.get(), group({right, b, left}).get(), seconds(0)),
              right.get());
}

TEST(ParentBodyTest, CandidatesAreHeavierExistingBoundMembers) {
    const Vector at(0, 0, 0);
    struct Case {
        std::string name;
        Double candidateMass;
        Vector candidateVelocity;  // b is at rest at the origin, the candidate 1000 km away
        bool existsAtT;
        bool expectParent;
    };
    const std::vector<Case> cases = {
        {"heavierBound",   Double("1e20"), Vector(0, 0,     0),   true,  true },
        {"sameMass",       Double(5),      Vector(0, 0,     0),   true,  false},
        {"lighter",        Double(4),      Vector(0, 0,     0),   true,  false},
 // Escape speed about 1e20 kg at 1e6 m is sqrt(2 G M / d) = 115.5 m/s.
        {"unbound",        Double("1e20"), vec("0",  "200", "0"), true,  false},
        {"notYetExisting", Double("1e20"), Vector(0, 0,     0),   false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<Body> b = body("b", Double(5), at, Vector(0, 0, 0));
        osg::ref_ptr<Body> candidate =
            body("c", c.candidateMass, vec("1e6", "0", "0"), c.candidateVelocity);
        if (!c.existsAtT) {
            candidate->existenceStart.set(seconds(10));
        }
        osg::ref_ptr<BodyGroup> g = group({candidate, b});
        const Body* parent = velk::simpleParentBody(b.get(), g.get(), seconds(0));
        EXPECT_EQ(parent, c.expectParent ? candidate.get() : nullptr);
    }
}

TEST(ParentBodyTest, CollocatedOrMarginallyBoundCandidatesAreNotParents) {
    // At the candidate's centre, or at exactly zero energy (v^2 = 2 mu / d), there is no bound
    // two-body orbit: skipped, nothing divides by zero.
    osg::ref_ptr<Body> heavy = body("heavy", Double("1e20"), vec("1e6", "0", "0"), Vector(0, 0, 0));
    osg::ref_ptr<Body> onTop = body("onTop", Double(1), vec("1e6", "0", "0"), Vector(0, 0, 0));
    EXPECT_EQ(velk::simpleParentBody(onTop.get(), group({heavy, onTop}).get(), seconds(0)),
              nullptr);
    // mu = 8, d = 1, v^2 = 16: E = 0 exactly.
    osg::ref_ptr<Body> centre = new Body;
    centre->setName("centre");
    centre->setMu(Double(8));
    IBPS s;
    s.time.set(seconds(0));
    s.translational = new AnalyticMotion(Vector(0, 0, 0), Vector(0, 0, 0), Vector(0, 0, 0));
    centre->initialConditions.set(s);
    osg::ref_ptr<Body> escaping = body("escaping", Double(0), Vector(1, 0, 0), Vector(0, 4, 0));
    escaping->setMu(Double(0));
    EXPECT_EQ(velk::simpleParentBody(escaping.get(), group({centre, escaping}).get(), seconds(0)),
              nullptr);
}

TEST(ParentBodyTest, ExistenceWindowMattersForTheSimpleRuleOnly) {
    SunEarthMoon sem;
    sem.earth->existenceEnd.set(seconds(-1));
    osg::ref_ptr<BodyGroup> g = group({sem.sun, sem.earth, sem.moon});
    // The simple rule skips the Earth and takes the Sun, about which the Moon is bound too.
    EXPECT_EQ(velk::simpleParentBody(sem.moon.get(), g.get(), seconds(0)), sem.sun.get());
    // The Hill rule does not skip it (it asks for its parent), but the group gives no state
    // of the Earth outside its window: reported, and null.
    const std::string log = captureStderr(
        [&] { EXPECT_EQ(velk::HillParentBody(sem.earth.get(), g.get(), seconds(0)), nullptr); });
    EXPECT_NE(log.find("problems with BodyGroup::getInterpolatedPosition(...), b: [Earth]"),
              std::string::npos)
        << log;
}

TEST(ParentBodyTest, BodyWithoutStateHasNoParent) {
    SunEarthMoon sem;
    sem.moon->existenceStart.set(seconds(100));
    osg::ref_ptr<BodyGroup> g = group({sem.sun, sem.earth, sem.moon});
    const Body* parent = sem.sun.get();
    const std::string log = captureStderr(
        [&] { parent = velk::simpleParentBody(sem.moon.get(), g.get(), seconds(0)); });
    EXPECT_EQ(parent, nullptr);
    EXPECT_NE(log.find("problems, b: [Moon]"), std::string::npos) << log;
}

}  // namespace
