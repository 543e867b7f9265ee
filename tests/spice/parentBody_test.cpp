// Parent bodies of the real Sun, Earth and Moon, with their states from the DE405 ephemeris
// through the bridge.

#include "velk/parentBody.h"

#include "spice/bridgeFixture.h"
#include "spice/spiceBodyPosVelCallback.h"
#include "velk/body.h"
#include "velk/bodygroup.h"

#include <gtest/gtest.h>

#include <osg/ref_ptr>
#include <string>
#include <vector>

namespace {

using bridgetest::afterJ2000;

// Count of non-overlapping occurrences of `needle` in `text`.
int occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// A static body whose state is read from the ephemeris; mass in kilograms (the usual values to
// four or five digits: only which body is heavier matters to the parent rules).
osg::ref_ptr<velk::Body> ephemerisBody(const std::string& name, const char* mass_KG) {
    osg::ref_ptr<velk::Body> b = new velk::Body;
    b->setName(name);
    b->setMass(velk::Double(mass_KG));
    velk::IBPS initial;
    initial.time.set(bridgetest::j2000());
    initial.translational = new velkSPICE::SpiceBodyPosVelCallback(name);
    b->initialConditions.set(initial);
    return b;
}

class ParentBodyEphemerisTest : public testing::Test {
protected:
    void SetUp() override {
        bridgetest::loadKernels();
        for (const osg::ref_ptr<velk::Body>& b : {sun, earth, moon}) {
            ASSERT_TRUE(group->addBody(b.get()));
        }
    }
    osg::ref_ptr<velk::Body> sun = ephemerisBody("SUN", "1.98892e30");
    osg::ref_ptr<velk::Body> earth = ephemerisBody("EARTH", "5.9722e24");
    osg::ref_ptr<velk::Body> moon = ephemerisBody("MOON", "7.346e22");
    osg::ref_ptr<velk::BodyGroup> group = new velk::BodyGroup;
};

TEST_F(ParentBodyEphemerisTest, SimpleRuleGivesSunForEarthAndEarthForMoon) {
    // A few instants over one lunar month and across the years the kernel covers.
    for (long days : {0L, 7L, 15L, 22L, 3650L, -3000L}) {
        SCOPED_TRACE(days);
        const velk::Time t = afterJ2000(days);
        EXPECT_EQ(velk::simpleParentBody(sun.get(), group.get(), t), nullptr);
        EXPECT_EQ(velk::simpleParentBody(earth.get(), group.get(), t), sun.get());
        EXPECT_EQ(velk::simpleParentBody(moon.get(), group.get(), t), earth.get());
    }
}

TEST_F(ParentBodyEphemerisTest, HillRuleGivesNoParentBecauseTheSunHasNone) {
    struct Case {
        std::string name;
        const velk::Body* b;
        int codeNeeded;
    };
    const std::vector<Case> cases = {
        {"sun",   sun.get(),   0},
        {"earth", earth.get(), 1},
        {"moon",  moon.get(),  3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const velk::Body* parent = sun.get();
        testing::internal::CaptureStderr();
        parent = velk::HillParentBody(c.b, group.get(), afterJ2000(100));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(parent, nullptr);
        EXPECT_EQ(occurrences(log, "code needed here..."), c.codeNeeded) << log;
    }
}

}  // namespace
