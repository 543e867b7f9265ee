/*
 * Checks the type codes of body properties and what they imply. A property is dynamic exactly when
 * its type is DYNAMIC. A precomputed translational property refuses both setters, logs one error
 * line for each refused call and keeps its values. The concrete properties come from the shared
 * test support header.
 */
#include "velk/bodyProperty.h"

#include "bodyTestSupport.h"
#include "support/captureStderr.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::countOf;
using velk_test::AnalyticMotion;
using velk_test::RecordedAttitude;
using velk_test::RecordedMotion;
using velk_test::vec;

TEST(BodyPropertyTest, TypeCodesAreOneForPrecomputedAndTwoForDynamic) {
    // type() returns an int, so the enum's numeric values are themselves part of what is compared
    // below.
    EXPECT_EQ(int(velk::BodyProperty::PRECOMPUTED), 1);
    EXPECT_EQ(int(velk::BodyProperty::DYNAMIC), 2);
}

struct DynamicCase {
    std::string name;
    osg::ref_ptr<velk::BodyProperty> property;
    int type;
    bool dynamic;
};

TEST(BodyPropertyTest, DynamicExactlyWhenTypeIsTwo) {
    const std::vector<DynamicCase> cases = {
        {"PrecomputedTranslational",
         new AnalyticMotion(vec("1", "2",     "3"),                vec("0", "0", "0"), vec("0", "0", "0")), 1, false},
        {"RecordedTranslational",                       new RecordedMotion(vec("1",                 "2",                 "3"),                                 vec("4", "5", "6")), 2,
         true},
        {"RecordedRotational",
         new RecordedAttitude(velk_test::zRotation(velk::zero()),                  vec("0",                         "0",                      "1")), 2, true},
        {"Label",                       new velk_test::Label("x"), 1,false},
    };
    for (const DynamicCase& c : cases) {
        SCOPED_TRACE(c.name);
        // AnalyticMotion and Label end up with type 1, the recorded properties declare DYNAMIC,
        // and dynamic() must follow type() in both directions.
        EXPECT_EQ(c.property->type(), c.type);
        EXPECT_EQ(c.property->dynamic(), c.dynamic);
    }
}

TEST(BodyPropertyTest, PrecomputedSettersRefuseAndReportOnce) {
    osg::ref_ptr<AnalyticMotion> motion =
        new AnalyticMotion(vec("1", "2", "3"), vec("4", "5", "6"), vec("0", "0", "0"));
    struct Case {
        std::string name;
        std::string function;
        // A plain function pointer is enough, since the lambdas capture nothing.
        bool (*call)(velk::TranslationalBodyProperty&);
    };
    const std::vector<Case> cases = {
        {"Position", "setPosition",
         [](velk::TranslationalBodyProperty& p) { return p.setPosition(vec("9", "9", "9")); }},
        {"Velocity", "setVelocity",
         [](velk::TranslationalBodyProperty& p) { return p.setVelocity(vec("9", "9", "9")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool result = true;
        // The refusal is reported on stderr, so it is captured to count the exact message.
        const std::string err = captureStderr([&] { result = c.call(*motion); });
        EXPECT_FALSE(result);
        EXPECT_EQ(countOf(err, "|" + c.function
                                   + "] error: this method should not have been called, "
                                     "please check your code."),
                  1)
            << err;
        // One newline means one report per refused call, with nothing else printed.
        EXPECT_EQ(countOf(err, "\n"), 1) << err;
        // The values stay those given to the constructor, since update is never called here.
        EXPECT_TRUE(motion->position() == vec("1", "2", "3"));
        EXPECT_TRUE(motion->velocity() == vec("4", "5", "6"));
    }
}

}  // namespace
