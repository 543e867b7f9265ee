/*
 * Checks the Unit singleton and the free function FromUnits. The singleton holds the current time,
 * length and mass units, the scale of each unit in SI terms and a set of derived constants. Three
 * parameterised tables compare each scale with its SI value. Another table exercises FromUnits
 * with positive, negative and omitted powers, and a last table checks that unknown unit codes
 * write one error line to stderr and return a fallback. Most expectations assume the singleton
 * sits at its default units of second, metre and kilogram.
 */
#include "velk/unit.h"

#include "support/near.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using test_support::relativelyNear;
using velk::Double;
using velk::Unit;
using velk::Z;

// Scales are decimal literals or one product of two: exact to a few 64-bit roundings.
constexpr double kRounding = 1e-18;

// One table row: a name, the unit code as a plain int, and the expected scale in SI units. Each
// test casts the int to the enum it needs.
struct ScaleCase {
    std::string name;
    int code;
    Double want;
};

// Prints only the name, so failures and test names identify the row.
std::ostream& operator<<(std::ostream& out, const ScaleCase& c) {
    return out << c.name;
}

class UnitTimeScaleTest : public ::testing::TestWithParam<ScaleCase> {};
class UnitLengthScaleTest : public ::testing::TestWithParam<ScaleCase> {};
class UnitMassScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(UnitTimeScaleTest, GivesSecondsPerUnit) {
    // relativelyNear uses a relative bound, so one tolerance covers scales ranging from 1e-6 to
    // about 3e22.
    EXPECT_TRUE(
        relativelyNear(Unit::obj()->getTimeScale(static_cast<Unit::TimeUnit>(GetParam().code)),
                       GetParam().want, kRounding));
}

TEST_P(UnitLengthScaleTest, GivesMetresPerUnit) {
    EXPECT_TRUE(
        relativelyNear(Unit::obj()->getLengthScale(static_cast<Unit::LengthUnit>(GetParam().code)),
                       GetParam().want, kRounding));
}

TEST_P(UnitMassScaleTest, GivesKilogramsPerUnit) {
    EXPECT_TRUE(
        relativelyNear(Unit::obj()->getMassScale(static_cast<Unit::MassUnit>(GetParam().code)),
                       GetParam().want, kRounding));
}

// The parsec: the distance at which 1 AU = 1.49597870660e11 m subtends one arcsecond a,
// AU / (2 sin(a/2)), evaluated independently at 30 digits.
const Double kParsec("3.08567758066933001619e16");

// A year here is 365.25 days: 365.25 · 86400 = 31557600 s.
const std::vector<ScaleCase> kTimeScales = {
    {"Year",        Unit::YEAR,        Double("31557600")},
    {"Day",         Unit::DAY,         Double("86400")   },
    {"Hour",        Unit::HOUR,        Double("3600")    },
    {"Minute",      Unit::MINUTE,      Double("60")      },
    {"Second",      Unit::SECOND,      Double("1")       },
    {"Millisecond", Unit::MILLISECOND, Double("1e-3")    },
    {"Microsecond", Unit::MICROSECOND, Double("1e-6")    },
};

// The light year is c times that same year, 299792458 m/s · 31557600 s. The parsec multiples scale
// kParsec by decimal powers.
const std::vector<ScaleCase> kLengthScales = {
    {"Megaparsec",       Unit::MPARSEC,   kParsec* Double("1e6")                  },
    {"Kiloparsec",       Unit::KPARSEC,   kParsec* Double("1e3")                  },
    {"Parsec",           Unit::PARSEC,    kParsec                                 },
    {"LightYear",        Unit::LY,        Double("299792458") * Double("31557600")},
    {"AstronomicalUnit", Unit::AU,        Double("1.49597870660e11")              },
    {"EarthMoon",        Unit::EARTHMOON, Double("3.844e8")                       },
    {"EarthRadius",      Unit::REARTH,    Double("6378137")                       },
    {"MoonRadius",       Unit::RMOON,     Double("1737400")                       },
    {"Kilometre",        Unit::KM,        Double("1000")                          },
    {"Metre",            Unit::M,         Double("1")                             },
    {"Centimetre",       Unit::CM,        Double("0.01")                          },
};

// Each mass in kilograms.
const std::vector<ScaleCase> kMassScales = {
    {"Sun",      Unit::MSUN,     Double("1.9889e30")},
    {"Jupiter",  Unit::MJUPITER, Double("1.8989e27")},
    {"Earth",    Unit::MEARTH,   Double("5.9742e24")},
    {"Moon",     Unit::MMOON,    Double("7.3483e22")},
    {"Kilogram", Unit::KG,       Double("1")        },
    {"Gram",     Unit::GRAM,     Double("0.001")    },
};

INSTANTIATE_TEST_SUITE_P(Table, UnitTimeScaleTest, ::testing::ValuesIn(kTimeScales),
                         [](const auto& i) { return i.param.name; });
INSTANTIATE_TEST_SUITE_P(Table, UnitLengthScaleTest, ::testing::ValuesIn(kLengthScales),
                         [](const auto& i) { return i.param.name; });
INSTANTIATE_TEST_SUITE_P(Table, UnitMassScaleTest, ::testing::ValuesIn(kMassScales),
                         [](const auto& i) { return i.param.name; });

// obj builds the instance on its first call, stores it in the static Unit::instance and returns
// that same pointer afterwards.
TEST(UnitTest, ObjCreatesTheInstanceOnceAndKeepsIt) {
    Unit* const first = Unit::obj();
    EXPECT_EQ(first, Unit::instance);
    EXPECT_EQ(Unit::obj(), first);
}

TEST(UnitTest, DefaultUnitsAreSecondMetreKilogram) {
    const Unit* const u = Unit::obj();
    EXPECT_EQ(u->timeUnit, Unit::SECOND);
    EXPECT_EQ(u->lengthUnit, Unit::M);
    EXPECT_EQ(u->massUnit, Unit::KG);
    // Called without an argument, each getter gives the scale of the current unit, which is 1 for
    // the SI defaults.
    EXPECT_EQ(u->getTimeScale(), 1);
    EXPECT_EQ(u->getLengthScale(), 1);
    EXPECT_EQ(u->getMassScale(), 1);
}

TEST(UnitTest, DerivedConstantsEqualTheirSIValuesInDefaultUnits) {
    const Unit* const u = Unit::obj();
    // G is checked both as stored and through getG_SI; in the default units the two coincide.
    EXPECT_TRUE(relativelyNear(u->G, Double("6.67259e-11"), kRounding));
    EXPECT_TRUE(relativelyNear(u->getG_SI(), Double("6.67259e-11"), kRounding));
    EXPECT_TRUE(relativelyNear(u->MSun, Double("1.9889e30"), kRounding));
    EXPECT_TRUE(relativelyNear(u->c, Double("299792458"), kRounding));
    // c2 is c squared: 299792458² = 89875517873681764.
    EXPECT_TRUE(relativelyNear(u->c2, Double("89875517873681764"), kRounding));
    // The sine series of one half arcsecond: the parsec to the series tolerance.
    EXPECT_TRUE(relativelyNear(u->parsec, kParsec, 1e-17));
}

// A row pairs a capture-free lambda, which converts to this plain function pointer, with the SI
// value that it should produce.
struct FromUnitsCase {
    std::string name;
    Double (*convert)();
    Double want;
};

std::ostream& operator<<(std::ostream& out, const FromUnitsCase& c) {
    return out << c.name;
}

class FromUnitsTest : public ::testing::TestWithParam<FromUnitsCase> {};

TEST_P(FromUnitsTest, ExpressesTheQuantityInCurrentUnits) {
    EXPECT_TRUE(relativelyNear(GetParam().convert(), GetParam().want, kRounding));
}

// FromUnits multiplies the value by the unit's scale raised to the power. 1 km³ is 1000³ = 1e9 m³,
// 2 per day is 2/86400 per second, 2 solar masses are 2 · 1.9889e30 = 3.9778e30 kg, and 1 per gram
// is 1/0.001 = 1000 per kilogram. A unit of scale 1 leaves the value unchanged at any power, and
// an omitted power means 1, so 3 h is 10800 s.
const std::vector<FromUnitsCase> kFromUnits = {
    {"OneAstronomicalUnit", [] { return velk::FromUnits(Double(1), Unit::AU, Z(1)); },
     Double("1.49597870660e11")                                                                             },
    {"CubicKilometre",      [] { return velk::FromUnits(Double(1), Unit::KM, Z(3)); },         Double("1e9")},
    {"TwoPerDay",           [] { return velk::FromUnits(Double(2), Unit::DAY, Z(-1)); },
     Double(2) / Double(86400)                                                                              },
    {"DefaultPowerIsOne",   [] { return velk::FromUnits(Double(3), Unit::HOUR); },             Double(10800)},
    {"MetreToAnyPower",     [] { return velk::FromUnits(Double("2.5"), Unit::M, Z(-7)); },
     Double("2.5")                                                                                          },
    {"SecondToAnyPower",    [] { return velk::FromUnits(Double("2.5"), Unit::SECOND, Z(4)); },
     Double("2.5")                                                                                          },
    {"SolarMasses",         [] { return velk::FromUnits(Double(2), Unit::MSUN, Z(1)); },
     Double("3.9778e30")                                                                                    },
    {"PerGram",             [] { return velk::FromUnits(Double(1), Unit::GRAM, Z(-1)); },      Double(1000) },
};

INSTANTIATE_TEST_SUITE_P(Table, FromUnitsTest, ::testing::ValuesIn(kFromUnits),
                         [](const auto& i) { return i.param.name; });

TEST(FromUnitsTest, LengthAndTimeCodesOfEqualValueAreDifferentTypes) {
    // AU and SECOND are both 5: the overload is chosen by the type, never by the value.
    static_assert(!std::is_same<decltype(Unit::AU), decltype(Unit::SECOND)>::value, "");
    // The enums accept no implicit conversion from int or from each other, so a code must be cast
    // to its enum to reach the matching overload.
    static_assert(!std::is_convertible<int, Unit::LengthUnit>::value, "");
    static_assert(!std::is_convertible<Unit::TimeUnit, Unit::LengthUnit>::value, "");
    EXPECT_EQ(static_cast<int>(Unit::AU), static_cast<int>(Unit::SECOND));
    EXPECT_TRUE(relativelyNear(velk::FromUnits(Double(1), Unit::AU, Z(1)),
                               Double("1.49597870660e11"), kRounding));
    // SECOND has scale 1, so the same code 5 taken as a time unit leaves the value at exactly 1.
    EXPECT_EQ(velk::FromUnits(Double(1), Unit::SECOND, Z(1)), 1);
}

// A row holds a call of a scale getter with an unknown code, together with the value that the
// getter should fall back to.
struct InvalidCodeCase {
    std::string name;
    Double (*scale)();
    Double fallback;
};

std::ostream& operator<<(std::ostream& out, const InvalidCodeCase& c) {
    return out << c.name;
}

class UnitInvalidCodeTest : public ::testing::TestWithParam<InvalidCodeCase> {};

TEST_P(UnitInvalidCodeTest, ReportsDummyValueAndReturnsTheFallback) {
    // Creating the singleton before the capture starts keeps anything written during its
    // construction out of the captured text.
    Unit::obj();
    testing::internal::CaptureStderr();
    const Double got = GetParam().scale();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, GetParam().fallback);
    // regex_match must cover the whole capture, so exactly one line is expected. It holds the VELK
    // prefix, an hh:mm:ss time, the source file and line, and the name of the scale getter that
    // failed.
    const std::regex line(
        R"(VELK\[\d\d:\d\d:\d\d\]\[src/velk/unit\.cpp:\d+\|get\w+Scale\] error: returning dummy value\n)");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
}

// Length and mass getters fall back to −1 and the time getter to 1. FromUnits with an unknown
// length code goes through that getter's −1, so 3 · (−1)¹ gives −3.
const std::vector<InvalidCodeCase> kInvalidCodes = {
    {"LengthZero",             [] { return Unit::obj()->getLengthScale(static_cast<Unit::LengthUnit>(0)); },
     Double(-1)},
    {"LengthTwelve",           [] { return Unit::obj()->getLengthScale(static_cast<Unit::LengthUnit>(12)); },
     Double(-1)},
    {"MassZero",               [] { return Unit::obj()->getMassScale(static_cast<Unit::MassUnit>(0)); },
     Double(-1)},
    {"MassSeven",              [] { return Unit::obj()->getMassScale(static_cast<Unit::MassUnit>(7)); },
     Double(-1)},
    {"TimeZero",               [] { return Unit::obj()->getTimeScale(static_cast<Unit::TimeUnit>(0)); },
     Double(1) },
    {"TimeEight",              [] { return Unit::obj()->getTimeScale(static_cast<Unit::TimeUnit>(8)); },
     Double(1) },
    {"FromUnitsInvalidLength",
     [] { return velk::FromUnits(Double(3), static_cast<Unit::LengthUnit>(99), Z(1)); },
     Double(-3)},
};

INSTANTIATE_TEST_SUITE_P(Table, UnitInvalidCodeTest, ::testing::ValuesIn(kInvalidCodes),
                         [](const auto& i) { return i.param.name; });

}  // namespace
