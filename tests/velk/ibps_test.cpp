/*
 * Tests the value semantics of a body state that holds a time and three reference-counted
 * properties: first, translational and rotational. Each test builds states with fullState, then
 * copies, assigns, updates or destroys them. It checks pointer identity, reference counts and the
 * alive counters of the test property types to show that each copy owns its own clones. Assignment
 * must keep the target's time when the source's time is unset, yet replace every property, even
 * with none. Update must advance the properties only.
 */
#include "velk/ibps.h"

#include "bodyTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using velk_test::AnalyticMotion;
using velk_test::Label;
using velk_test::RecordedAttitude;
using velk_test::seconds;
using velk_test::vec;

// A state at `t_s` seconds with all three properties.
velk::IBPS fullState(long t_s) {
    velk::IBPS s;
    s.time.set(seconds(t_s));
    s.firstProperty = new Label("first");
    // Start (1,0,0), velocity (0,2,0) and no acceleration, so at t = 10 s the position is
    // (1,20,0), as UpdatingACopyLeavesTheSourceAlone expects.
    s.translational =
        new AnalyticMotion(vec("1", "0", "0"), vec("0", "2", "0"), vec("0", "0", "0"));
    s.rotational = new RecordedAttitude(velk_test::zRotation(velk::zero()), vec("0", "0", "1"));
    return s;
}

TEST(IBPSTest, DefaultStateHasUnsetTimeAndNoProperties) {
    const velk::IBPS s;
    EXPECT_FALSE(s.time.isSet());
    EXPECT_FALSE(s.firstProperty.valid());
    EXPECT_FALSE(s.translational.valid());
    EXPECT_FALSE(s.rotational.valid());
}

TEST(IBPSTest, CopyClonesEveryPropertyAndKeepsValues) {
    const velk::IBPS source = fullState(5);
    const velk::IBPS copy(source);
    ASSERT_TRUE(copy.time.isSet());
    EXPECT_EQ(copy.time.getRef(), seconds(5));
    struct Case {
        std::string name;
        const osg::Referenced* inSource;
        const osg::Referenced* inCopy;
    };
    for (const Case& c : std::vector<Case>{
             {"first",         source.firstProperty.get(), copy.firstProperty.get()},
             {"translational", source.translational.get(), copy.translational.get()},
             {"rotational",    source.rotational.get(),    copy.rotational.get()   }
    }) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.inCopy, nullptr);
        // A different address shows the copy made a clone rather than sharing the source's object.
        EXPECT_NE(c.inCopy, c.inSource);
        // The clone belongs to the copy alone.
        EXPECT_EQ(c.inCopy->referenceCount(), 1);
    }
    EXPECT_EQ(static_cast<const Label*>(copy.firstProperty.get())->text, "first");
    EXPECT_TRUE(copy.translational->position() == vec("1", "0", "0"));
    EXPECT_TRUE(copy.translational->velocity() == vec("0", "2", "0"));
}

TEST(IBPSTest, UpdatingACopyLeavesTheSourceAlone) {
    const velk::IBPS source = fullState(0);
    velk::IBPS copy(source);
    EXPECT_TRUE(copy.update(seconds(10)));
    // x = x0 + v t: the copy moved, the source did not.
    EXPECT_LT(velk_test::maxDifference(copy.translational->position(), vec("1", "20", "0")),
              velk::Double("1e-17"));
    EXPECT_TRUE(source.translational->position() == vec("1", "0", "0"));
    // Label counts its updates: 1 in the copy and 0 in the source shows update reached the clones
    // only.
    EXPECT_EQ(static_cast<const Label*>(copy.firstProperty.get())->updates, 1);
    EXPECT_EQ(static_cast<const Label*>(source.firstProperty.get())->updates, 0);
    EXPECT_EQ(static_cast<const RecordedAttitude*>(copy.rotational.get())->updates, 1);
    // update leaves the state's own time alone.
    EXPECT_EQ(copy.time.getRef(), seconds(0));
}

TEST(IBPSTest, CopyOfStateWithUnsetTimeAndNoPropertiesStaysEmpty) {
    const velk::IBPS source;
    const velk::IBPS copy(source);
    EXPECT_FALSE(copy.time.isSet());
    EXPECT_FALSE(copy.firstProperty.valid());
    EXPECT_FALSE(copy.translational.valid());
    EXPECT_FALSE(copy.rotational.valid());
}

TEST(IBPSTest, AssignmentOfUnsetTimeKeepsTargetTimeAndReplacesProperties) {
    velk::IBPS target = fullState(7);
    // Holding this reference keeps the old property alive after the assignment, so its reference
    // count can still be read.
    const osg::ref_ptr<velk::TranslationalBodyProperty> oldTranslational = target.translational;
    velk::IBPS source;
    source.translational =
        new AnalyticMotion(vec("5", "5", "5"), vec("0", "0", "0"), vec("0", "0", "0"));
    target = source;
    ASSERT_TRUE(target.time.isSet());
    EXPECT_EQ(target.time.getRef(), seconds(7));
    ASSERT_TRUE(target.translational.valid());
    EXPECT_NE(target.translational.get(), oldTranslational.get());
    // The target gets its own clone of the source's property, not the source's object.
    EXPECT_NE(target.translational.get(), source.translational.get());
    EXPECT_TRUE(target.translational->position() == vec("5", "5", "5"));
    // The source had no first or rotational property, so the assignment clears the target's rather
    // than keeping them.
    EXPECT_FALSE(target.firstProperty.valid());
    EXPECT_FALSE(target.rotational.valid());
    // The target held the only other reference to its old property.
    EXPECT_EQ(oldTranslational->referenceCount(), 1);
}

TEST(IBPSTest, AssignmentOfSetTimeCopiesIt) {
    velk::IBPS target = fullState(7);
    target = fullState(9);
    EXPECT_EQ(target.time.getRef(), seconds(9));
}

TEST(IBPSTest, AssigningANullRotationalReleasesTheTargetsOne) {
    // Counting relative to the live total at the start keeps the check independent of objects
    // other tests left alive.
    const int before = RecordedAttitude::alive;
    {
        velk::IBPS target = fullState(1);
        EXPECT_EQ(RecordedAttitude::alive, before + 1);
        // A default state has no rotational property, so the count falling back to before shows
        // the old one was destroyed, not merely detached.
        target = velk::IBPS();
        EXPECT_FALSE(target.rotational.valid());
        EXPECT_EQ(RecordedAttitude::alive, before);
    }
    EXPECT_EQ(RecordedAttitude::alive, before);
}

TEST(IBPSTest, SelfAssignmentKeepsValues) {
    velk::IBPS s = fullState(3);
    velk::IBPS& alias = s;
    // Assigning through the alias is assignment of s to itself; the checks below show its time and
    // properties survive it.
    s = alias;
    EXPECT_EQ(s.time.getRef(), seconds(3));
    ASSERT_TRUE(s.translational.valid());
    EXPECT_TRUE(s.translational->position() == vec("1", "0", "0"));
    ASSERT_TRUE(s.firstProperty.valid());
    ASSERT_TRUE(s.rotational.valid());
}

TEST(IBPSTest, DestructionReleasesEveryProperty) {
    const int before = AnalyticMotion::alive;
    { const velk::IBPS copy(fullState(0)); }
    EXPECT_EQ(AnalyticMotion::alive, before);
}

}  // namespace
