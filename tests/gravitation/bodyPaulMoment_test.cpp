// A body's Paul moments: the body holds one reference to them, whatever the number of times
// they are attached. (The body itself is tested in tests/velk/body_test.cpp; this case needs
// the gravitation library to build a PaulMoment.)

#include "velk/body.h"
#include "velk/paulMoment.h"

#include <gtest/gtest.h>

namespace {

TEST(BodyPaulMomentTest, BodyHoldsOneReferenceToItsPaulMoments) {
    osg::ref_ptr<velk::Body> body = new velk::Body;
    osg::ref_ptr<velk::PaulMoment> first = new velk::PaulMoment(0);
    osg::ref_ptr<velk::PaulMoment> second = new velk::PaulMoment(2);

    EXPECT_TRUE(body->setPaulMoment(first.get()));
    EXPECT_EQ(body->getPaulMoment(), first.get());
    EXPECT_EQ(first->referenceCount(), 2);
    // Attaching the object already held leaves its count unchanged.
    EXPECT_TRUE(body->setPaulMoment(first.get()));
    EXPECT_EQ(first->referenceCount(), 2);
    // Replacing it releases the old one.
    EXPECT_TRUE(body->setPaulMoment(second.get()));
    EXPECT_EQ(first->referenceCount(), 1);
    EXPECT_EQ(second->referenceCount(), 2);
    // resetDefaults leaves the Paul moments alone.
    body->resetDefaults();
    EXPECT_EQ(body->getPaulMoment(), second.get());
    // The body's destruction releases them.
    body = nullptr;
    EXPECT_EQ(second->referenceCount(), 1);
}

TEST(BodyPaulMomentTest, NullDetachesThePaulMoments) {
    osg::ref_ptr<velk::Body> body = new velk::Body;
    osg::ref_ptr<velk::PaulMoment> moments = new velk::PaulMoment(1);
    EXPECT_TRUE(body->setPaulMoment(moments.get()));
    EXPECT_TRUE(body->setPaulMoment(nullptr));
    EXPECT_EQ(body->getPaulMoment(), nullptr);
    EXPECT_EQ(moments->referenceCount(), 1);
}

}  // namespace
