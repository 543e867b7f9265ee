/*
 * Tests Body's own state: mass and mu kept in step through the gravitational constant of the unit
 * system current when set, the defaults of a new body and what resetDefaults clears, the
 * references that attachments hold, and the existence window seen through existsAt. Unset values
 * are checked through captured stderr. There each getter logs its own line before the generic
 * unset report and returns zero.
 */
#include "velk/body.h"

#include "bodyTestSupport.h"
#include "support/captureStderr.h"
#include "support/text.h"
#include "velk/unit.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::countOf;
using velk::Double;
using velk_test::microseconds;
using velk_test::seconds;

// The gravitational constant in SI units, CODATA 1986, as the unit system holds it; the
// default units are SI, so it is also G in the current units.
const Double kG_SI("6.67259e-11");

// The relative rounding of one product or quotient at 64 bits is below 1e-19; 1e-18 allows
// the unit system's own conversions by factors of one.
const Double kRelativeTolerance("1e-18");

// A minimal reference-counted object to attach to a body.
class Tag : public osg::Referenced {};

TEST(BodyTest, NewBodyReportsUnsetMassAndMuAndGivesZero) {
    osg::ref_ptr<velk::Body> body = new velk::Body;
    struct Case {
        std::string name;
        // A pointer to member lets one loop run both getters, which share a signature.
        const Double& (velk::Body::*get)() const;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"mass", &velk::Body::getMass,
              "|getMass] error: mass has never been set for this Body."                          },
             {"mu",   &velk::Body::getMu,   "|getMu] error: mu has never been set for this Body."}
    }) {
        SCOPED_TRACE(c.name);
        // Seeded with 1, so the expected zero must come from the getter.
        Double value(1);
        const std::string err = captureStderr([&] { value = ((*body).*c.get)(); });
        EXPECT_EQ(value, 0);
        EXPECT_EQ(countOf(err, c.message), 1) << err;
        // The generic report appears once per call alongside the body's own message.
        EXPECT_EQ(countOf(err, "error: returning unset value"), 1) << err;
        // The body's own line comes first.
        EXPECT_LT(err.find(c.message), err.find("returning unset value")) << err;
    }
}

TEST(BodyTest, NewBodyHasBetaZeroAndNothingAttached) {
    osg::ref_ptr<velk::Body> body = new velk::Body;
    // beta differs from the other optional fields: it is set from the start, to zero.
    ASSERT_TRUE(body->beta.isSet());
    EXPECT_EQ(body->beta.getRef(), 0);
    EXPECT_FALSE(body->betaReferenceBody.valid());
    EXPECT_FALSE(body->initialConditions.isSet());
    EXPECT_EQ(body->getName(), "");
    EXPECT_EQ(body->getPropertyA(), nullptr);
    EXPECT_EQ(body->getPaulMoment(), nullptr);
    EXPECT_EQ(body->getPropertyC(), nullptr);
}

TEST(BodyTest, MassAndMuFollowEachOtherThroughG) {
    struct Case {
        std::string name;
        bool setMass;  // false: setMu
        Double given;
        Double expectedMass;
        Double expectedMu;
    };
    const Double earthMass("5.9742e24");
    // mu = G m; for Earth, 6.67259e-11 × 5.9742e24 is about 3.986e14 m^3/s^2.
    const Double earthMu = kG_SI * earthMass;
    for (const Case& c : std::vector<Case>{
             {"MassOfEarth",       true,  earthMass,                  earthMass,                          earthMu},
             {"MuOfEarth",         false, earthMu,                    earthMass,                          earthMu},
             {"MassOfOneKilogram", true,  Double(1),                  Double(1),                          kG_SI  },
             {"MuOfSun",           false, Double("1.32712440018e20"), Double("1.32712440018e20") / kG_SI,
              Double("1.32712440018e20")                                                                         }
    }) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<velk::Body> body = new velk::Body;
        EXPECT_TRUE(c.setMass ? body->setMass(c.given) : body->setMu(c.given));
        Double mass;
        Double mu;
        const std::string err = captureStderr([&] {
            mass = body->getMass();
            mu = body->getMu();
        });
        // Neither getter logs once either of the pair has been set.
        EXPECT_EQ(err, "");
        // Relative error is compared because the values span many orders of magnitude.
        EXPECT_LT(velk::abs(mass - c.expectedMass) / c.expectedMass, kRelativeTolerance);
        EXPECT_LT(velk::abs(mu - c.expectedMu) / c.expectedMu, kRelativeTolerance);
    }
}

TEST(BodyTest, MuIsTakenOnceInTheUnitsCurrentAtSetMass) {
    velk::Unit* units = velk::Unit::obj();
    // The unit system is shared, so its mass unit is saved here and restored before any
    // expectation runs.
    const velk::Unit::MassUnit saved = units->massUnit;
    osg::ref_ptr<velk::Body> body = new velk::Body;
    body->setMass(Double(2));
    const Double muInKilograms = body->getMu();
    // One gram as the mass unit: G in current units becomes 1000 times smaller.
    units->massUnit = velk::Unit::GRAM;
    // recompute follows the change so that the unit system's constants take the new unit.
    units->recompute();
    const Double muAfterChange = body->getMu();
    osg::ref_ptr<velk::Body> later = new velk::Body;
    later->setMass(Double(2));
    const Double muOfLaterBody = later->getMu();
    units->massUnit = saved;
    units->recompute();

    // The mu stored at setMass stays as it was when the units change later.
    EXPECT_EQ(muAfterChange, muInKilograms);
    // A body set under grams gets a mu 1000 times smaller, so 1000 times its mu matches the
    // kilogram value.
    EXPECT_LT(velk::abs(muOfLaterBody * Double(1000) - muInKilograms) / muInKilograms,
              kRelativeTolerance);
}

TEST(BodyTest, ResetDefaultsReleasesFirstAttachmentAndBetaOnly) {
    osg::ref_ptr<velk::Body> body = new velk::Body;
    osg::ref_ptr<velk::Body> reference = new velk::Body;
    osg::ref_ptr<Tag> a = new Tag;
    osg::ref_ptr<Tag> c = new Tag;
    body->setName("Moon");
    body->setMass(Double("7.3483e22"));
    body->setPropertyA(a.get());
    body->setPropertyC(c.get());
    body->beta.set(Double("0.25"));
    body->betaReferenceBody = reference;
    body->existenceStart.set(seconds(0));
    // resetDefaults clears property A, beta and its reference body, and leaves name, mass,
    // property C and the existence start as they were.
    body->resetDefaults();
    EXPECT_EQ(body->getPropertyA(), nullptr);
    // A count of 1 means only the test's own ref_ptr remains, so the body released its reference.
    EXPECT_EQ(a->referenceCount(), 1);
    EXPECT_EQ(body->beta.getRef(), 0);
    EXPECT_FALSE(body->betaReferenceBody.valid());
    EXPECT_EQ(reference->referenceCount(), 1);
    EXPECT_EQ(body->getPropertyC(), c.get());
    EXPECT_EQ(body->getName(), "Moon");
    EXPECT_EQ(body->getMass(), Double("7.3483e22"));
    EXPECT_TRUE(body->existenceStart.isSet());
}

TEST(BodyTest, AttachmentsHoldOneReferenceEach) {
    osg::ref_ptr<velk::Body> body = new velk::Body;
    osg::ref_ptr<Tag> first = new Tag;
    osg::ref_ptr<Tag> second = new Tag;
    EXPECT_TRUE(body->setPropertyC(first.get()));
    // Two references: the test's ref_ptr and the body's.
    EXPECT_EQ(first->referenceCount(), 2);
    // Setting the same object again changes nothing.
    EXPECT_TRUE(body->setPropertyC(first.get()));
    EXPECT_EQ(first->referenceCount(), 2);
    // Replacing it releases the old one.
    EXPECT_TRUE(body->setPropertyC(second.get()));
    EXPECT_EQ(first->referenceCount(), 1);
    EXPECT_EQ(second->referenceCount(), 2);
    EXPECT_EQ(body->getPropertyC(), second.get());
    // Setting null is accepted and drops the body's reference.
    EXPECT_TRUE(body->setPropertyC(nullptr));
    EXPECT_EQ(second->referenceCount(), 1);
    // The body's destruction releases what it holds.
    EXPECT_TRUE(body->setPropertyA(first.get()));
    // Dropping the last ref_ptr destroys the body.
    body = nullptr;
    EXPECT_EQ(first->referenceCount(), 1);
}

// One row of the existence table: which ends are set, the queried time and the expected existsAt
// result.
struct ExistenceCase {
    std::string name;
    bool startSet;
    bool endSet;
    velk::Time t;
    bool exists;
};

// Failures name the case.
void PrintTo(const ExistenceCase& c, std::ostream* os) {
    *os << c.name;
}

class BodyExistenceTest : public testing::TestWithParam<ExistenceCase> {};

// Window [100 s, 200 s], each end set or not.
TEST_P(BodyExistenceTest, WindowIsInclusiveAtBothEnds) {
    const ExistenceCase& c = GetParam();
    osg::ref_ptr<velk::Body> body = new velk::Body;
    // An unset end leaves that side of the window open.
    if (c.startSet)
        body->existenceStart.set(seconds(100));
    if (c.endSet)
        body->existenceEnd.set(seconds(200));
    EXPECT_EQ(body->existsAt(c.t), c.exists);
}

// The rows probe each bound itself and one microsecond beyond it, plus windows with one or no end
// set; the lambda makes each row's name its test name.
INSTANTIATE_TEST_SUITE_P(Windows, BodyExistenceTest,
                         testing::ValuesIn(std::vector<ExistenceCase>{
                             {"NoWindowLongBefore", false, false, seconds(-1000000),              true },
                             {"NoWindowLongAfter",  false, false, seconds(1000000),               true },
                             {"AtStart",            true,  true,  seconds(100),                   true },
                             {"JustBeforeStart",    true,  true,  seconds(100) - microseconds(1), false},
                             {"AtEnd",              true,  true,  seconds(200),                   true },
                             {"JustAfterEnd",       true,  true,  seconds(200) + microseconds(1), false},
                             {"Inside",             true,  true,  seconds(150),                   true },
                             {"OnlyStartAfterIt",   true,  false, seconds(1000000),               true },
                             {"OnlyStartBeforeIt",  true,  false, seconds(99),                    false},
                             {"OnlyEndBeforeIt",    false, true,  seconds(-1000000),              true },
                             {"OnlyEndAfterIt",     false, true,  seconds(201),                   false},
}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
