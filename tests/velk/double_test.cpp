#include "velk/double.h"

#include "support/captureStderr.h"
#include "support/near.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::nearInScale;
using velk::Double;
using velk::Z;

// Reference values below are printed by an independent arbitrary-precision package at 28
// significant digits, well beyond the 64-bit working precision.

// The series stop at |term/sum| <= epsilon = 1e-18, and a handful of roundings at 64 bits
// add to that: a few parts in 1e18 is the accuracy the library promises.
constexpr double kSeriesTolerance = 1e-17;

// One diagnostic line from double.cpp at the given level with the given text.
std::regex lineOf(const std::string& level, const std::string& function,
                  const std::string& textPattern) {
    return std::regex(R"(VELK\[\d\d:\d\d:\d\d\]\[src/velk/double\.cpp:\d+\|)" + function + R"(\] )"
                      + level + " " + textPattern + "\n");
}

// --- constants -------------------------------------------------------------------------------

TEST(DoubleConstantsTest, DefaultPrecisionIs64Bits) {
    EXPECT_EQ(mpf_get_default_prec(), 64u);
}

TEST(DoubleConstantsTest, PiAgreesWithItsTrueValueTo19SignificantDigits) {
    char buffer[64];
    gmp_snprintf(buffer, sizeof buffer, "%.18Fe", velk::pi().get_mpf_t());
    EXPECT_STREQ(buffer, "3.141592653589793238e+00");
    EXPECT_TRUE(nearInScale(velk::pi(), Double("3.141592653589793238462643383"), 1e-18));
}

TEST(DoubleConstantsTest, EpsilonIsOneBillionthSquaredAt64Bits) {
    EXPECT_TRUE(nearInScale(velk::epsilon(), Double("1e-18"), 1e-36));
    EXPECT_EQ(velk::epsilon().get_prec(), Double().get_prec());
}

TEST(DoubleConstantsTest, SmallConstantsHaveTheirLiteralValues) {
    EXPECT_EQ(velk::zero(), 0);
    EXPECT_EQ(velk::one(), 1);
    EXPECT_EQ(velk::two(), 2);
    EXPECT_EQ(velk::three(), 3);
    EXPECT_EQ(velk::six(), 6);
}

TEST(DoubleConstantsTest, DerivedAnglesAgreeWithPi) {
    EXPECT_EQ(velk::twopi(), Double(2 * velk::pi()));
    EXPECT_TRUE(nearInScale(velk::halfpi(), Double("1.570796326794896619231321692"), 1e-18));
    EXPECT_TRUE(nearInScale(velk::pisquared(), Double("9.869604401089358618834490999"), 1e-18));
    EXPECT_TRUE(nearInScale(Double(velk::radToDeg() * velk::degToRad()), 1, 1e-18));
    EXPECT_TRUE(nearInScale(Double(velk::degToRad() * 180), velk::pi(), 1e-18));
}

TEST(DoubleConstantsTest, SuccessiveCallsReturnTheSameObject) {
    const std::vector<std::pair<const char*, const Double& (*)()>> constants = {
        {"zero",      velk::zero     },
        {"one",       velk::one      },
        {"two",       velk::two      },
        {"three",     velk::three    },
        {"six",       velk::six      },
        {"epsilon",   velk::epsilon  },
        {"pi",        velk::pi       },
        {"pisquared", velk::pisquared},
        {"twopi",     velk::twopi    },
        {"halfpi",    velk::halfpi   },
        {"degToRad",  velk::degToRad },
        {"radToDeg",  velk::radToDeg },
    };
    for (const auto& c : constants) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(&c.second(), &c.second());
    }
}

TEST(DoubleConstantsTest, EpsilonFollowsARaisedDefaultPrecisionButKeepsItsOwnPrecision) {
    const mp_bitcnt_t saved = mpf_get_default_prec();
    const mp_bitcnt_t epsilonPrecision = velk::epsilon().get_prec();
    mpf_set_default_prec(128);
    const Double at128 = velk::epsilon();
    mpf_set_default_prec(saved);
    const Double restored = velk::epsilon();

    // k = (128 + 31) / 32 = 4 factors of 1e-9.
    EXPECT_TRUE(nearInScale(at128, Double("1e-36"), 1e-50));
    EXPECT_EQ(at128.get_prec(), epsilonPrecision);
    EXPECT_TRUE(nearInScale(restored, Double("1e-18"), 1e-36));
}

TEST(DoubleLiteralTest, MalformedLiteralsThrowInvalidArgument) {
    try {
        Double bad("1.2.3x");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "mpf_set_str");
    }
    try {
        Z bad("12a");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "mpz_set_str");
    }
}

// --- integer functions -----------------------------------------------------------------------

struct IntegerCase {
    std::string name;
    std::function<Z()> compute;
    Z want;
};

std::ostream& operator<<(std::ostream& out, const IntegerCase& c) {
    return out << c.name;
}

class IntegerFunctionTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerFunctionTest, GivesTheExactValue) {
    EXPECT_EQ(GetParam().compute(), GetParam().want);
}

const std::vector<IntegerCase> kIntegerCases = {
    {"PowerSignOfZero",                  [] { return velk::power_sign(0); },        1                       },
    {"PowerSignOfSeven",                 [] { return velk::power_sign(7); },        -1                      },
    {"PowerSignOfTen",                   [] { return velk::power_sign(10); },       1                       },
    {"FactorialOfZero",                  [] { return velk::factorial(0); },         1                       },
    {"FactorialOfOne",                   [] { return velk::factorial(1); },         1                       },
    {"FactorialOfNegative",              [] { return velk::factorial(-4); },        1                       },
    {"FactorialOfFive",                  [] { return velk::factorial(5); },         120                     },
    {"FactorialOfTwenty",                [] { return velk::factorial(20); },        Z("2432902008176640000")},
    {"FactorialOfTenAfterTwenty",
     [] {
         velk::factorial(20);
         return velk::factorial(10);
     },                                                                             3628800                 },
    {"FactorialOfThirty",                [] { return velk::factorial(30); },
     Z("265252859812191058636308480000000")                                                                 },
    {"DoubleFactorialOfSeven",           [] { return velk::double_factorial(7); },  105                     },
    {"DoubleFactorialOfEight",           [] { return velk::double_factorial(8); },  384                     },
    {"DoubleFactorialOfMinusThree",      [] { return velk::double_factorial(-3); }, 1                       },
    {"DoubleFactorialOfOne",             [] { return velk::double_factorial(1); },  1                       },
    {"BinomialFiveTwo",                  [] { return velk::binomial(5, 2); },       10                      },
    {"BinomialTwentyTen",                [] { return velk::binomial(20, 10); },     184756                  },
    {"BinomialThreeFiveTruncatesToZero", [] { return velk::binomial(3, 5); },       0                       },
    {"KroneckerEqual",                   [] { return velk::kronecker(3, 3); },      1                       },
    {"KroneckerDifferent",               [] { return velk::kronecker(3, 4); },      0                       },
};

INSTANTIATE_TEST_SUITE_P(Table, IntegerFunctionTest, ::testing::ValuesIn(kIntegerCases),
                         [](const auto& i) { return i.param.name; });

TEST(IntegerFunctionTest, FactorialReadsItsTableWithoutReporting) {
    const std::string out = captureStderr([] {
        for (int n = 0; n <= 25; ++n) {
            velk::factorial(n);
            velk::double_factorial(n);
        }
    });
    EXPECT_EQ(out, "");
}

// --- real functions --------------------------------------------------------------------------

struct RealCase {
    std::string name;
    std::function<Double()> compute;
    Double want;
    double tolerance;  // relative above 1, absolute below
};

std::ostream& operator<<(std::ostream& out, const RealCase& c) {
    return out << c.name;
}

class RealFunctionTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealFunctionTest, AgreesWithTheReferenceValue) {
    std::string out;
    Double got;
    out = captureStderr([&] { got = GetParam().compute(); });
    EXPECT_TRUE(nearInScale(got, GetParam().want, GetParam().tolerance));
    EXPECT_EQ(out, "") << "no diagnostic expected on a valid argument";
}

const Double kPi("3.141592653589793238462643383");
const Double kE("2.718281828459045235360287471");
const Double kSqrt2("1.414213562373095048801688724");

const std::vector<RealCase> kRealCases = {
  // pochhammer, copysign
    {"PochhammerHalfThree",              [] { return velk::pochhammer(Double("0.5"), 3); },             Double("1.875"),                          0               },
    {"PochhammerFallingTwo",             [] { return velk::pochhammer(Double("2.5"), -2); },            Double("3.75"),                           0               },
    {"PochhammerZero",                   [] { return velk::pochhammer(Double("7.25"), 0); },            Double(1),                                0               },
    {"PochhammerOne",                    [] { return velk::pochhammer(Double("7.25"), 1); },            Double("7.25"),                           0               },
    {"CopysignNegative",                 [] { return velk::copysign(Double(3), Double(-2)); },          Double(-3),                               0               },
    {"CopysignPositive",                 [] { return velk::copysign(Double(-3), Double(2)); },          Double(3),                                0               },
    {"CopysignZeroSign",                 [] { return velk::copysign(Double(-3), Double(0)); },          Double(3),                                0               },
 // fmod
    {"FmodSevenThree",                   [] { return velk::fmod(Double(7), Double(3)); },               Double(1),                                0               },
    {"FmodMinusSevenThree",              [] { return velk::fmod(Double(-7), Double(3)); },              Double(2),                                0               },
    {"FmodMinusSixThreeGivesThree",      [] { return velk::fmod(Double(-6), Double(3)); },              Double(3),                                0               },
    {"FmodSixThree",                     [] { return velk::fmod(Double(6), Double(3)); },               Double(0),                                0               },
    {"FmodFraction",                     [] { return velk::fmod(Double("7.5"), Double(2)); },           Double("1.5"),                            0               },
 // int_pow
    {"IntPowTinyCubedIsZero",            [] { return velk::int_pow(Double("1e-20"), 3); },              Double(0),                                0               },
    {"IntPowTinySquared",                [] { return velk::int_pow(Double("1e-20"), 2); },              Double("1e-40"),                          1e-57           },
    {"IntPowTinyToZero",                 [] { return velk::int_pow(Double("1e-20"), 0); },              Double(1),                                0               },
    {"IntPowTwoToTen",                   [] { return velk::int_pow(Double(2), 10); },                   Double(1024),                             0               },
    {"IntPowTwoToMinusThree",            [] { return velk::int_pow(Double(2), -3); },                   Double("0.125"),                          0               },
    {"IntPowInverse",                    [] { return velk::int_pow(Double(4), -1); },                   Double("0.25"),                           0               },
    {"IntPowNegativeBaseOdd",            [] { return velk::int_pow(Double(-3), 3); },                   Double(-27),                              0               },
    {"IntPowTinyToNegativePower",        [] { return velk::int_pow(Double("1e-20"), -3); },             Double("1e60"),
     kSeriesTolerance                                                                                                                                             },
 // exp, sinh, cosh
    {"ExpZero",                          [] { return velk::exp(Double(0)); },                           Double(1),                                0               },
    {"ExpOne",                           [] { return velk::exp(Double(1)); },                           kE,                                       kSeriesTolerance},
    {"ExpHalf",                          [] { return velk::exp(Double("0.5")); },                       Double("1.648721270700128146848650788"),
     kSeriesTolerance                                                                                                                                             },
    {"ExpMinusThree",                    [] { return velk::exp(Double(-3)); },
     Double("0.04978706836786394297934241565"),                                                                                                   kSeriesTolerance},
 // exp(10) = exp(10/11)^11: the relative error of the series grows eleven-fold.
    {"ExpTen",                           [] { return velk::exp(Double(10)); },                          Double("22026.46579480671651695790065"),
     2e-16                                                                                                                                                        },
    {"SinhOne",                          [] { return velk::sinh(Double(1)); },                          Double("1.175201193643801456882381851"),
     kSeriesTolerance                                                                                                                                             },
    {"CoshTwo",                          [] { return velk::cosh(Double(2)); },                          Double("3.762195691083631459562213478"),
     kSeriesTolerance                                                                                                                                             },
 // log, log_base, log10
    {"LogOne",                           [] { return velk::log(Double(1)); },                           Double(0),                                0               },
    {"LogTwo",                           [] { return velk::log(Double(2)); },                           Double("0.6931471805599453094172321215"),
     kSeriesTolerance                                                                                                                                             },
    {"LogE",                             [] { return velk::log(kE); },                                  Double(1),                                kSeriesTolerance},
    {"LogThousand",                      [] { return velk::log(Double(1000)); },                        Double("6.907755278982137052053974364"),
     kSeriesTolerance                                                                                                                                             },
    {"LogSmall",                         [] { return velk::log(Double("1e-5")); },                      Double("-11.51292546497022842008995727"),
     kSeriesTolerance                                                                                                                                             },
    {"Log10Two",                         [] { return velk::log10(Double(2)); },                         Double("0.3010299956639811952137388947"),
     kSeriesTolerance                                                                                                                                             },
    {"Log10Thousand",                    [] { return velk::log10(Double(1000)); },                      Double(3),                                kSeriesTolerance},
    {"LogBaseTwoOfEight",                [] { return velk::log_base(Double(2), Double(8)); },           Double(3),
     kSeriesTolerance                                                                                                                                             },
 // pow
    {"PowSqrtTwo",                       [] { return velk::pow(Double(2), Double("0.5")); },            kSqrt2,                                   kSeriesTolerance},
    {"PowZeroBase",                      [] { return velk::pow(Double(0), Double("0.63")); },           Double(0),                                0               },
    {"PowZeroExponent",                  [] { return velk::pow(Double("123.5"), Double(0)); },          Double(1),                                0               },
    {"PowTinyBaseZeroExponent",          [] { return velk::pow(Double("1e-10"), Double(0)); },          Double(1),                                0               },
    {"PowTenPointThree",                 [] { return velk::pow(Double(10), Double("0.3")); },
     Double("1.995262314968879601352455397"),                                                                                                     kSeriesTolerance},
    {"PowNegativeExponent",              [] { return velk::pow(Double("0.2"), Double("-1.5")); },
     Double("11.18033988749894848204586834"),                                                                                                     kSeriesTolerance},
    {"PowLargeBase",                     [] { return velk::pow(Double(300000), Double("0.25")); },
     Double("23.40347319320715938459140969"),                                                                                                     kSeriesTolerance},
 // cbrt
    {"CbrtTwentySeven",                  [] { return velk::cbrt(Double(27)); },                         Double(3),                                kSeriesTolerance},
    {"CbrtMinusEight",                   [] { return velk::cbrt(Double(-8)); },                         Double(-2),                               kSeriesTolerance},
    {"CbrtZero",                         [] { return velk::cbrt(Double(0)); },                          Double(0),                                0               },
    {"CbrtTwo",                          [] { return velk::cbrt(Double(2)); },                          Double("1.259921049894873164767210607"),
     kSeriesTolerance                                                                                                                                             },
    {"CbrtOneE27Small",                  [] { return velk::cbrt(Double("1e-27")); },                    Double("1e-9"),                           1e-26           },
    {"CbrtOneE30Small",                  [] { return velk::cbrt(Double("1e-30")); },                    Double("1e-10"),                          1e-27           },
    {"CbrtLargeNegative",                [] { return velk::cbrt(Double("-1e20")); },
     Double("-4641588.833612778892410076351"),                                                                                                    kSeriesTolerance},
 // sin, cos, tan
    {"SinPi",                            [] { return velk::sin(velk::pi()); },                          Double(0),                                1e-18           },
    {"SinZero",                          [] { return velk::sin(Double(0)); },                           Double(0),                                0               },
    {"CosZero",                          [] { return velk::cos(Double(0)); },                           Double(1),                                0               },
    {"SinOne",                           [] { return velk::sin(Double(1)); },                           Double("0.8414709848078965066525023216"),
     kSeriesTolerance                                                                                                                                             },
    {"CosOne",                           [] { return velk::cos(Double(1)); },                           Double("0.5403023058681397174009366074"),
     kSeriesTolerance                                                                                                                                             },
    {"SinTwoPointFive",                  [] { return velk::sin(Double("2.5")); },
     Double("0.5984721441039564940518547022"),                                                                                                    kSeriesTolerance},
 // cos(5) sums a series whose terms reach 5^4/4! = 26, losing two digits to cancellation.
    {"CosFive",                          [] { return velk::cos(Double(5)); },                           Double("0.2836621854632262644666391715"),
     1e-16                                                                                                                                                        },
    {"SinMinusFour",                     [] { return velk::sin(Double(-4)); },                          Double("0.7568024953079282513726390945"),
     1e-16                                                                                                                                                        },
 // After removing 10^6 periods about seven of the nineteen digits of the argument are left.
    {"SinAfterAMillionPeriods",          [] { return velk::sin(Double(velk::twopi() * 1000000 + 1)); },
     Double("0.8414709848078965066525023216"),                                                                                                    1e-11           },
    {"TanOne",                           [] { return velk::tan(Double(1)); },                           Double("1.557407724654902230506974807"),
     kSeriesTolerance                                                                                                                                             },
 // asin, acos
    {"AsinZero",                         [] { return velk::asin(Double(0)); },                          Double(0),                                0               },
    {"AsinSlightlyAboveOneIsHalfPi",     [] { return velk::asin(Double("1.005")); },                    kPi / 2,                                  1e-18           },
    {"AsinSlightlyBelowMinusOne",        [] { return velk::asin(Double("-1.005")); },                   -kPi / 2,                                 1e-18           },
    {"AsinOne",                          [] { return velk::asin(Double(1)); },                          kPi / 2,                                  1e-18           },
    {"AsinPointSevenAroundOne",          [] { return velk::asin(Double("0.7")); },
     Double("0.7753974966107530637403533527"),                                                                                                    kSeriesTolerance},
    {"AsinPointThreeMaclaurin",          [] { return velk::asin(Double("0.3")); },
     Double("0.3046926540153975079720029612"),                                                                                                    kSeriesTolerance},
    {"AsinMinusPointTwo",                [] { return velk::asin(Double("-0.2")); },
     Double("-0.2013579207903307914551255522"),                                                                                                   kSeriesTolerance},
    {"AsinMinusPointNineAroundMinusOne", [] { return velk::asin(Double("-0.9")); },
     Double("-1.119769514998634186686677056"),                                                                                                    kSeriesTolerance},
    {"AcosMinusOne",                     [] { return velk::acos(Double(-1)); },                         kPi,                                      1e-18           },
    {"AcosOne",                          [] { return velk::acos(Double(1)); },                          Double(0),                                1e-18           },
    {"AcosQuarter",                      [] { return velk::acos(Double("0.25")); },
     Double("1.318116071652817965745664255"),                                                                                                     kSeriesTolerance},
 // atan2: on the axes the angle of the point itself.
    {"Atan2PositiveXAxis",               [] { return velk::atan2(Double(0), Double(1)); },              Double(0),                                0               },
    {"Atan2NegativeXAxis",               [] { return velk::atan2(Double(0), Double(-1)); },             kPi,                                      1e-18           },
    {"Atan2Origin",                      [] { return velk::atan2(Double(0), Double(0)); },              Double(0),                                0               },
    {"Atan2PositiveYAxis",               [] { return velk::atan2(Double(1), Double(0)); },              kPi / 2,                                  1e-18           },
    {"Atan2NegativeYAxis",               [] { return velk::atan2(Double(-1), Double(0)); },             -kPi / 2,                                 1e-18           },
    {"Atan2FirstDiagonal",               [] { return velk::atan2(Double(1), Double(1)); },              kPi / 4,                                  1e-18           },
    {"Atan2SecondQuadrant",              [] { return velk::atan2(Double(1), Double(-3)); },
     Double("2.819842099193151045061238769"),                                                                                                     kSeriesTolerance},
    {"Atan2FourthQuadrantSteep",         [] { return velk::atan2(Double(-3), Double(1)); },
     Double("-1.249045772398254425829917077"),                                                                                                    kSeriesTolerance},
 // Third quadrant, |y| < |x|: the angle plus one turn, pi + asin(1/sqrt(5)).
    {"Atan2ThirdQuadrantIsOneTurnAbove", [] { return velk::atan2(Double(-1), Double(-2)); },
     Double("-2.677945044588987122248387152") + 2 * kPi,                                                                                          kSeriesTolerance},
 // atan
    {"AtanOne",                          [] { return velk::atan(Double(1)); },                          kPi / 4,                                  1e-18           },
    {"AtanMinusOne",                     [] { return velk::atan(Double(-1)); },                         -kPi / 4,                                 1e-18           },
    {"AtanHalf",                         [] { return velk::atan(Double("0.5")); },                      Double("0.4636476090008061162142562315"),
     kSeriesTolerance                                                                                                                                             },
    {"AtanMinusThree",                   [] { return velk::atan(Double(-3)); },
     Double("-1.249045772398254425829917077"),                                                                                                    kSeriesTolerance},
    {"AtanZero",                         [] { return velk::atan(Double(0)); },                          Double(0),                                0               },
};

INSTANTIATE_TEST_SUITE_P(Table, RealFunctionTest, ::testing::ValuesIn(kRealCases),
                         [](const auto& i) { return i.param.name; });

TEST(RealFunctionTest, SincosAssignsSineAndCosine) {
    Double s;
    Double c;
    velk::sincos(Double(1), s, c);
    EXPECT_TRUE(nearInScale(s, Double("0.8414709848078965066525023216"), kSeriesTolerance));
    EXPECT_TRUE(nearInScale(c, Double("0.5403023058681397174009366074"), kSeriesTolerance));
}

TEST(RealFunctionTest, SineSquaredPlusCosineSquaredIsOneAroundTheCircle) {
    for (int step = -20; step <= 20; ++step) {
        const Double x = Double(step) * Double("0.37");
        SCOPED_TRACE(step);
        const Double s = velk::sin(x);
        const Double c = velk::cos(x);
        EXPECT_TRUE(nearInScale(Double(s * s + c * c), 1, 1e-16));
    }
}

TEST(RealFunctionTest, ExpAndLogAreInverse) {
    for (const char* text : {"1e-12", "0.001", "0.5", "0.95", "1.05", "7", "1e6", "1e15"}) {
        SCOPED_TRACE(text);
        const Double x(text);
        EXPECT_TRUE(nearInScale(Double(velk::exp(velk::log(x)) / x), 1, 1e-16));
    }
}

TEST(RealFunctionTest, CbrtCubedGivesBackItsArgument) {
    for (const char* text : {"1e-300", "-1e-45", "3e-7", "0.125", "1", "-1", "5", "1e100"}) {
        SCOPED_TRACE(text);
        const Double x(text);
        const Double r = velk::cbrt(x);
        EXPECT_TRUE(nearInScale(Double(r * r * r / x), 1, 1e-17));
    }
}

TEST(RealFunctionTest, SeriesResultsHaveTheDefaultPrecision) {
    const Double wide(Double("0.3"), 256);
    EXPECT_EQ(velk::sin(wide).get_prec(), Double().get_prec());
    EXPECT_EQ(velk::exp(Double("0.3")).get_prec(), Double().get_prec());
}

// --- failures: fallback value and diagnostic line --------------------------------------------

struct FailureCase {
    std::string name;
    std::function<Double()> compute;
    Double want;
    double tolerance;
    std::string level;
    std::string function;
    std::string textPattern;  // a regular expression
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.name;
}

class RealFunctionFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RealFunctionFailureTest, ReportsOneLineAndReturnsTheFallback) {
    const FailureCase& c = GetParam();
    Double got;
    const std::string out = captureStderr([&] { got = c.compute(); });
    EXPECT_TRUE(nearInScale(got, c.want, c.tolerance));
    EXPECT_TRUE(std::regex_match(out, lineOf(c.level, c.function, c.textPattern))) << out;
}

const std::vector<FailureCase> kFailureCases = {
    {"LogOfZero",                [] { return velk::log(Double(0)); },                  Double(0), 0,     "error:", "log",
     R"(called log\(\) with non-positive argument)"                                                                                                                                                            },
    {"LogOfMinusOne",            [] { return velk::log(Double(-1)); },                 Double(0), 0,     "error:", "log",
     R"(called log\(\) with non-positive argument)"                                                                                                                                                            },
    {"PowOfNegativeBase",        [] { return velk::pow(Double(-2), Double("0.5")); },  Double(0), 0,
     "error:",                                                                                                     "pow",
     R"(called pow\(-2,0\.5\) with non-positive argument; if the power is integer, then call )"
     R"(int_pow\(\.\.\.\); returning zero\.)"                                                                                                                                                                  },
    {"PowOfZeroToNegativePower", [] { return velk::pow(Double(0), Double("-0.5")); },  Double(0), 0,
     "error:",                                                                                                     "pow",     R"(called pow\(0,-0\.5\): zero to a negative power; returning zero\.)"           },
    {"IntPowOfZeroToMinusOne",   [] { return velk::int_pow(Double(0), -1); },          Double(0), 0,
     "error:",                                                                                                     "int_pow", R"(called int_pow\(0,-1\): zero to a negative power; returning zero\.)"          },
    {"IntPowOfZeroToMinusThree", [] { return velk::int_pow(Double(0), -3); },          Double(0), 0,
     "error:",                                                                                                     "int_pow", R"(called int_pow\(0,-3\): zero to a negative power; returning zero\.)"          },
    {"FmodWithHugeRatio",        [] { return velk::fmod(Double("1e30"), Double(1)); }, Double(0), 0,
     "debug:",                                                                                                     "fmod",    R"(problems\.\.\. x: 1e\+30   y: 1   ratio: 1e\+30)"                             },
    {"FmodByZero",               [] { return velk::fmod(Double(5), Double(0)); },      Double(0), 0,     "error:", "fmod",
     R"(called fmod\(5,0\) with a zero divisor; returning zero\.)"                                                                                                                                             },
    {"AsinAboveDomain",          [] { return velk::asin(Double("1.02")); },            kPi / 2,   1e-18, "error:", "asin",
     R"(out-of-domain error: x = 1\.02 > 1\.0)"                                                                                                                                                                },
    {"AsinBelowDomain",          [] { return velk::asin(Double("-1.5")); },            -kPi / 2,  1e-18,
     "error:",                                                                                                     "asin",    R"(out-of-domain error: x = -1\.5 < -1\.0)"                                      },
    {"AcosAboveDomain",          [] { return velk::acos(Double(2)); },                 Double(0), 1e-18, "error:", "asin",
     R"(out-of-domain error: x = 2 > 1\.0)"                                                                                                                                                                    },
    {"AcosBelowDomain",          [] { return velk::acos(Double(-2)); },                kPi,       1e-18, "error:", "asin",
     R"(out-of-domain error: x = -2 < -1\.0)"                                                                                                                                                                  },
    {"LogBaseOne",               [] { return velk::log_base(Double(1), Double(5)); },  Double(0), 0,     "error:",
     "log_base",                                                                                                              R"(called log_base\(1,5\) with a base whose logarithm is zero; returning zero\.)"},
};

INSTANTIATE_TEST_SUITE_P(Table, RealFunctionFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& i) { return i.param.name; });

TEST(RealFunctionFailureTest, TanOfAnArgumentTooLargeToReduceGivesZero) {
    // Both fmod reductions fail (debug lines): the sine falls back to zero, the cosine to one.
    Double got;
    const std::string out = captureStderr([&] { got = velk::tan(Double("1e40")); });
    EXPECT_EQ(got, 0);
    EXPECT_NE(out.find("problems..."), std::string::npos) << out;
}

}  // namespace
