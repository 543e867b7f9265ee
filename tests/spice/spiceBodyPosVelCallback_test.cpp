/*
 * Checks SpiceBodyPosVelCallback, the translational property that reads a body's state through the
 * process-wide SPICE bridge: its kind, agreement with a direct bridge query against the default
 * observer, reuse of the last state for a repeated time, what clones carry, the unset report, and
 * creating the bridge on first use. Counting the reader's state queries shows when a state comes
 * from the reader and when it is reused.
 */
#include "spice/spiceBodyPosVelCallback.h"

#include "spice/bridgeFixture.h"
#include "spice/spice.h"
#include "spk/ephemeris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <osg/ref_ptr>
#include <string>
#include <vector>

namespace {

using bridgetest::afterJ2000;
using velkSPICE::SpiceBodyPosVelCallback;

// Reader state queries made so far in this process.
std::size_t readerCalls() {
    // The counter belongs to the process-wide reader and other tests also add to it, so tests
    // compare its value before and after a step, never an absolute count.
    return velkSPK::ephemeris().stateQueries();
}

class SpiceBodyPosVelCallbackTest : public testing::Test {
protected:
    // The bridge and its kernels are process-wide and loadKernels loads them only once, so calling
    // it from every test is cheap.
    void SetUp() override { bridgetest::loadKernels(); }
};

// Precomputed states cannot be set from outside: setPosition returns false and logs its complaint
// on standard error, which is captured so that the complaint itself can be checked.
TEST_F(SpiceBodyPosVelCallbackTest, IsPrecomputedAndNotDynamic) {
    const osg::ref_ptr<SpiceBodyPosVelCallback> p = new SpiceBodyPosVelCallback("SUN");
    EXPECT_EQ(p->type(), velk::BodyProperty::PRECOMPUTED);
    EXPECT_FALSE(p->dynamic());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(p->setPosition(velk::Vector(1, 2, 3)));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("this method should not have been called"), std::string::npos) << err;
}

// The bridge call names "SSB" explicitly, so agreement with it shows that update asks relative to
// the default observer, which the bridge starts with set to SSB.
TEST_F(SpiceBodyPosVelCallbackTest, UpdateGivesTheBridgeStateRelativeToTheDefaultObserver) {
    const osg::ref_ptr<SpiceBodyPosVelCallback> p = new SpiceBodyPosVelCallback("EARTH");
    const velk::Time t = afterJ2000(4000, 123);
    EXPECT_TRUE(p->update(t));
    velk::Vector r, v;
    velkSPICE::SPICE::obj()->getPosVel("EARTH", t, "SSB", r, v);
    EXPECT_EQ(p->position(), r);
    EXPECT_EQ(p->velocity(), v);
}

// Only the latest time is remembered: two updates at day 10 make one query (before + 1), day 11
// makes a second, and returning to day 10 makes a third, because day 11 replaced it.
TEST_F(SpiceBodyPosVelCallbackTest, RepeatedUpdateAtOneTimeAsksTheReaderOnce) {
    const osg::ref_ptr<SpiceBodyPosVelCallback> p = new SpiceBodyPosVelCallback("MOON");
    const std::size_t before = readerCalls();
    EXPECT_TRUE(p->update(afterJ2000(10)));
    EXPECT_TRUE(p->update(afterJ2000(10)));
    EXPECT_EQ(readerCalls(), before + 1);
    EXPECT_TRUE(p->update(afterJ2000(11)));
    EXPECT_EQ(readerCalls(), before + 2);
    EXPECT_TRUE(p->update(afterJ2000(10)));
    EXPECT_EQ(readerCalls(), before + 3);
}

// The clone carries the state and time of the last update, so updating it at that same time
// changes nothing and leaves the reader's counter where it was.
TEST_F(SpiceBodyPosVelCallbackTest, CloneOfAnUpdatedPropertyAnswersWithoutTheReader) {
    const osg::ref_ptr<SpiceBodyPosVelCallback> p = new SpiceBodyPosVelCallback("SUN");
    const velk::Time t = afterJ2000(-200);
    p->update(t);
    const std::size_t before = readerCalls();
    const osg::ref_ptr<velk::TranslationalBodyProperty> c = p->clone();
    EXPECT_EQ(c->position(), p->position());
    EXPECT_EQ(c->velocity(), p->velocity());
    EXPECT_TRUE(c->update(t));
    EXPECT_EQ(readerCalls(), before);
    EXPECT_EQ(c->position(), p->position());
}

// With no update there is no state; both the original and its clone give zero vectors and log
// "returning unset value".
TEST_F(SpiceBodyPosVelCallbackTest, NeverUpdatedPropertyAndItsCloneReportUnsetPosition) {
    const osg::ref_ptr<SpiceBodyPosVelCallback> p = new SpiceBodyPosVelCallback("SUN");
    const osg::ref_ptr<velk::TranslationalBodyProperty> c = p->clone();
    const std::vector<const velk::TranslationalBodyProperty*> properties = {p.get(), c.get()};
    for (const velk::TranslationalBodyProperty* q : properties) {
        testing::internal::CaptureStderr();
        const velk::Vector r = q->position();
        const velk::Vector v = q->velocity();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(r.isZero());
        EXPECT_TRUE(v.isZero());
        EXPECT_NE(err.find("returning unset value"), std::string::npos) << err;
    }
}

// This runs in a death-test child so that deleting the bridge cannot affect the rest of the
// process.
TEST_F(SpiceBodyPosVelCallbackTest, FirstUpdateCreatesTheBridgeWhenThereIsNone) {
    // Only meaningful in a fresh process: a death-test child that destroys the bridge first.
    EXPECT_EXIT(
        {
            delete velkSPICE::SPICE::instance;
            if (velkSPICE::SPICE::instance != nullptr) {
                // Exit codes say which step failed: 2 means deleting the bridge left the instance
                // pointer set; 3 means update created no bridge, or one whose default observer is
                // not SSB, or the position is not 1 km = 1000 m.
                std::_Exit(2);
            }
            const osg::ref_ptr<SpiceBodyPosVelCallback> p = new SpiceBodyPosVelCallback("1001");
            p->update(afterJ2000(1));
            const bool created = velkSPICE::SPICE::instance != nullptr
                                 && velkSPICE::SPICE::instance->defaultObserver.get() == "SSB";
            std::_Exit(created && std::fabs(p->position().x.get_d() - 1000.0) < 1e-9 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
