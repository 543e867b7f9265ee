/*
 * Checks the matrices a BodyAttitude gives for a body's rotation. A body carrying a quarter turn
 * about z must yield globalToLocal and localToGlobal matrices that are inverses and exact
 * transposes of each other. A body without a usable attitude, or a null body or group, must get
 * the identity and one logged report per call. Bodies come from the local helper with a fixed
 * translational state and an optional recorded attitude, and are added to a group before the
 * attitude is built from body and group.
 */
#include "velk/attitude.h"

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
using test_support::near;
using velk::Double;
using velk::IBPS;
using velk::Matrix;
using velk::Vector;
using velk_test::AnalyticMotion;
using velk_test::RecordedAttitude;
using velk_test::seconds;
using velk_test::vec;
using velk_test::zRotation;

// A static body at rest, turned by the given attitude (or without rotational property).
osg::ref_ptr<velk::Body> body(const std::string& name, const velk::Quaternion* attitude) {
    osg::ref_ptr<velk::Body> b = new velk::Body;
    b->setName(name);
    IBPS initial;
    initial.time.set(seconds(0));
    // Position (1, 2, 3) with zero velocity and acceleration, so the body stays put at any time.
    initial.translational =
        new AnalyticMotion(vec("1", "2", "3"), vec("0", "0", "0"), vec("0", "0", "0"));
    // With a null attitude the rotational property stays unset; the fallback test uses this to get
    // the no-rotational-property report.
    if (attitude != nullptr) {
        initial.rotational = new RecordedAttitude(*attitude, Vector(0, 0, 0));
    }
    // Only the initial state is set, so the body has no further samples.
    b->initialConditions.set(initial);
    return b;
}

// A few roundings in quaternionToMatrix and in the cosine and sine of 45 degrees.
Double tolerance() {
    return 10 * velk::epsilon();
}

TEST(AttitudeTest, QuarterTurnAboutZTimesItsInverseIsTheIdentity) {
    const velk::Quaternion q = zRotation(velk::halfpi());
    osg::ref_ptr<velk::Body> b = body("spinner", &q);
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    // The test stops here if the group refuses the body.
    ASSERT_TRUE(group->addBody(b.get()));
    osg::ref_ptr<velk::Attitude> attitude = new velk::BodyAttitude(b.get(), group.get());

    const Matrix toLocal = attitude->globalToLocal(seconds(10));
    const Matrix toGlobal = attitude->localToGlobal(seconds(10));
    // Both products are checked, so the inverse must hold on either side.
    EXPECT_TRUE(near(toLocal * toGlobal, Matrix::identity(), tolerance()));
    EXPECT_TRUE(near(toGlobal * toLocal, Matrix::identity(), tolerance()));
    Matrix transposed;
    toLocal.transposeTo(transposed);
    // Tolerance zero: localToGlobal must be exactly the transpose of globalToLocal, not merely
    // close to it.
    EXPECT_TRUE(near(transposed, toGlobal, 0));
    // The matrix of the quarter turn about z takes x to y and y to -x; its inverse undoes it.
    EXPECT_TRUE(near(toLocal * Vector(1, 0, 0), Vector(0, 1, 0), tolerance()));
    EXPECT_TRUE(near(toLocal * Vector(0, 1, 0), Vector(-1, 0, 0), tolerance()));
    EXPECT_TRUE(near(toGlobal * Vector(0, 1, 0), Vector(1, 0, 0), tolerance()));
    // The z axis is the rotation axis, so it maps to itself.
    EXPECT_TRUE(near(toLocal * Vector(0, 0, 1), Vector(0, 0, 1), tolerance()));
}

TEST(AttitudeTest, FallsBackToTheIdentityWithAReport) {
    osg::ref_ptr<velk::Body> plain = body("plain", nullptr);
    osg::ref_ptr<velk::Body> outsider = body("outsider", nullptr);
    // The outsider ceases to exist at 5 s, so it has no state at the 10 s queried below.
    outsider->existenceEnd.set(seconds(5));
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
    ASSERT_TRUE(group->addBody(plain.get()));
    ASSERT_TRUE(group->addBody(outsider.get()));
    struct Case {
        std::string name;
        const velk::Body* body;
        const velk::BodyGroup* group;
        std::string message;
        std::string level;
    };
    // Missing properties and missing state are reported at debug level, null pointers as errors;
    // the message tails are matched with their trailing dots.
    const std::vector<Case> cases = {
        {"noRotationalProperty", plain.get(),    group.get(), "problems...",        "debug:"},
        {"noStateAtT",           outsider.get(), group.get(), "problems...",        "debug:"},
        {"nullGroup",            plain.get(),    nullptr,     "invalid pointer...", "error:"},
        {"nullBody",             nullptr,        group.get(), "invalid pointer...", "error:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A BodyAttitude is built even from a null body or group; the failure shows only when a
        // matrix is asked for.
        osg::ref_ptr<velk::Attitude> attitude = new velk::BodyAttitude(c.body, c.group);
        Matrix toLocal, toGlobal;
        const std::string local =
            captureStderr([&] { toLocal = attitude->globalToLocal(seconds(10)); });
        const std::string global =
            captureStderr([&] { toGlobal = attitude->localToGlobal(seconds(10)); });
        // Every failure yields exactly the identity, hence tolerance zero.
        EXPECT_TRUE(near(toLocal, Matrix::identity(), 0));
        EXPECT_TRUE(near(toGlobal, Matrix::identity(), 0));
        for (const std::string& log : {local, global}) {
            // Each of the two calls must log its message exactly once.
            EXPECT_EQ(countOf(log, c.message), 1) << log;
            EXPECT_NE(log.find(c.level), std::string::npos) << log;
        }
    }
}

}  // namespace
