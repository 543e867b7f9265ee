/*
 * Tests velk's arbitrary-precision Double library: cached constants and how they follow the
 * default precision, literal parsing errors, exact integer functions and their factorial tables,
 * elementary functions against references of 28 or more digits, relative accuracy far into the
 * exponent range, fallback values with the single diagnostic line each failure writes, results at
 * the ends of the long exponent range, and bit-for-bit agreement of the series with a term-by-term
 * reference in namespace former. Tests that change GMP's default precision restore it before
 * asserting, since the constants and later tests depend on it.
 */
#include "velk/double.h"

#include "support/captureStderr.h"
#include "support/near.h"
#include "velk/powDraws.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <ostream>
#include <pthread.h>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::nearInScale;
using test_support::relativelyNear;
using velk::Double;
using velk::Z;

// Reference values below are printed by an independent arbitrary-precision package at 28
// significant digits, well beyond the 64-bit working precision.

// The series stop at |term/sum| <= epsilon = 1e-18, and a handful of roundings at 64 bits
// add to that: a few parts in 1e18 is the accuracy the library promises.
constexpr double kSeriesTolerance = 1e-17;

// Results taken from a single series on a reduced argument (exp and pow reduce by multiples of
// ln 2 to |r| <= ln 2 / 2, sin and tan of small arguments need no reduction): the series stops
// at |term / sum| <= epsilon, its remainder is smaller still, and its couple of dozen roundings
// at 64 bits (2^-64 = 5.4e-20 each, relative) stay below epsilon too; the inputs, parsed
// to 2^-128, move the results by less. So epsilon itself bounds the relative error.
constexpr double kReducedTolerance = 1e-18;

// One diagnostic line from double.cpp at the given level with the given text.
std::regex lineOf(const std::string& level, const std::string& function,
                  const std::string& textPattern) {
    // level carries its colon, as in "error:", and textPattern is spliced in as a regular
    // expression, so its literal parentheses and dots must be escaped; function is the name in the
    // header, which need not be the function the test called.
    return std::regex(R"(VELK\[\d\d:\d\d:\d\d\]\[src/velk/double\.cpp:\d+\|)" + function + R"(\] )"
                      + level + " " + textPattern + "\n");
}

// --- constants -------------------------------------------------------------------------------

TEST(DoubleConstantsTest, DefaultPrecisionIs64Bits) {
    // Every fixed tolerance in this file assumes 64 bits; at another default precision those
    // comparisons would lose their meaning.
    EXPECT_EQ(mpf_get_default_prec(), 64u);
}

TEST(DoubleConstantsTest, PiAgreesWithItsTrueValueTo19SignificantDigits) {
    char buffer[64];
    // %.18Fe prints one digit before the point and eighteen after, 19 significant digits in all,
    // so the string compare checks the printed rounding and nearInScale checks the stored value
    // against 28 digits.
    gmp_snprintf(buffer, sizeof buffer, "%.18Fe", velk::pi().get_mpf_t());
    EXPECT_STREQ(buffer, "3.141592653589793238e+00");
    EXPECT_TRUE(nearInScale(velk::pi(), Double("3.141592653589793238462643383"), 1e-18));
}

TEST(DoubleConstantsTest, EpsilonIsOneBillionthSquaredAt64Bits) {
    // Near 1e-18 nearInScale is absolute, so 1e-36 amounts to a relative 1e-18: epsilon must be
    // right to within its last few bits.
    EXPECT_TRUE(nearInScale(velk::epsilon(), Double("1e-18"), 1e-36));
    EXPECT_EQ(velk::epsilon().get_prec(), Double().get_prec());
}

TEST(DoubleConstantsTest, SmallConstantsHaveTheirLiteralValues) {
    // Whole numbers are exact in binary at any precision, so these compare exactly with ints.
    EXPECT_EQ(velk::zero(), 0);
    EXPECT_EQ(velk::one(), 1);
    EXPECT_EQ(velk::two(), 2);
    EXPECT_EQ(velk::three(), 3);
    EXPECT_EQ(velk::six(), 6);
}

TEST(DoubleConstantsTest, DerivedAnglesAgreeWithPi) {
    // Doubling is exact in binary, so twopi must equal twice pi bit for bit; the other derived
    // constants only agree to 1e-18.
    EXPECT_EQ(velk::twopi(), Double(2 * velk::pi()));
    EXPECT_TRUE(nearInScale(velk::halfpi(), Double("1.570796326794896619231321692"), 1e-18));
    EXPECT_TRUE(nearInScale(velk::pisquared(), Double("9.869604401089358618834490999"), 1e-18));
    // The two conversion factors must multiply to one, and 180 degrees must convert to pi, each
    // within 1e-18.
    EXPECT_TRUE(nearInScale(Double(velk::radToDeg() * velk::degToRad()), 1, 1e-18));
    EXPECT_TRUE(nearInScale(Double(velk::degToRad() * 180), velk::pi(), 1e-18));
}

// The cached constants, by name, at the default precision and at a given one, with their values
// to 110 digits by python3's mpmath at mp.dps = 140 (mpmath.nstr(mpmath.pi, 110) and so on);
// epsilon, which follows the precision, apart.
struct NamedConstant {
    const char* name;
    // Both pointers are initialised from the same overloaded name, and the pointer type picks the
    // overload without or with a precision argument.
    const Double& (*atDefault)();
    const Double& (*atPrecision)(mp_bitcnt_t);
    // Reference digits as text, parsed at whatever precision a test needs.
    const char* value;
};

// epsilon is left out because its value, not only its rounding, changes with the precision; zero
// to six are exact, so their strings are just the integers.
const std::vector<NamedConstant> kFixedConstants = {
    {"zero",      velk::zero,      velk::zero,      "0"},
    {"one",       velk::one,       velk::one,       "1"},
    {"two",       velk::two,       velk::two,       "2"},
    {"three",     velk::three,     velk::three,     "3"},
    {"six",       velk::six,       velk::six,       "6"},
    {"pi",        velk::pi,        velk::pi,
     "3."
     "141592653589793238462643383279502884197169399375105820974944592307816406286208998628034825342"
     "1170679821480865"                                },
    {"pisquared", velk::pisquared, velk::pisquared,
     "9."
     "869604401089358618834490999876151135313699407240790626413349376220044822419205243001773403718"
     "5522318240259138"                                },
    {"twopi",     velk::twopi,     velk::twopi,
     "6."
     "283185307179586476925286766559005768394338798750211641949889184615632812572417997256069650684"
     "234135964296173"                                 },
    {"halfpi",    velk::halfpi,    velk::halfpi,
     "1."
     "570796326794896619231321691639751442098584699687552910487472296153908203143104499314017412671"
     "0585339910740433"                                },
    {"degToRad",  velk::degToRad,  velk::degToRad,
     "0."
     "017453292519943295769236907684886127134428718885417254560971914401710091146034494436822415696"
     "345094822123044925"                              },
    {"radToDeg",  velk::radToDeg,  velk::radToDeg,
     "57."
     "295779513082320876798154814105170332405472466564321549160243861202847148321552632440968995851"
     "110944186223382"                                 },
};

// Repeated calls at one default precision must return the same cached object, which the address
// comparison shows.
TEST(DoubleConstantsTest, SuccessiveCallsReturnTheSameObject) {
    for (const NamedConstant& c : kFixedConstants) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(&c.atDefault(), &c.atDefault());
    }
    EXPECT_EQ(&velk::epsilon(), &velk::epsilon());
}

TEST(DoubleConstantsTest, EpsilonFollowsARaisedDefaultPrecisionAtThatPrecision) {
    // The precision is saved so it can be restored before any assertion, and later tests see 64
    // bits again even if a check fails.
    const mp_bitcnt_t saved = mpf_get_default_prec();
    const Double& before = velk::epsilon();
    mpf_set_default_prec(128);
    // Asked at a default of 128 bits, the call returns a different object, computed at 128 bits.
    const Double& at128 = velk::epsilon();
    mpf_set_default_prec(saved);
    const Double& restored = velk::epsilon();

    // k = (128 + 31) / 32 = 4 factors of 1e-9, at 128 bits: 1e-36 to within 2^-128 relative.
    EXPECT_TRUE(nearInScale(at128, Double("1e-36", 128), 1e-74));
    EXPECT_EQ(at128.get_prec(), 128u);
    // Back at the saved precision the very object from before returns: one cached object per
    // precision, not one value rebuilt on each change.
    EXPECT_EQ(&restored, &before);
    EXPECT_TRUE(nearInScale(restored, Double("1e-18"), 1e-36));
}

// At a raised default precision each constant is computed anew at that precision (its value
// right to that precision); back at the first precision the object handed out before comes
// back, with its value.
TEST(DoubleConstantsTest, ConstantsFollowARaisedDefaultPrecision) {
    const mp_bitcnt_t saved = mpf_get_default_prec();
    for (const NamedConstant& c : kFixedConstants) {
        SCOPED_TRACE(c.name);
        const Double* const before = &c.atDefault();
        // A copy taken before the precision changes, to show that computing the 128-bit constant
        // leaves the 64-bit object untouched.
        const Double valueBefore = *before;
        mpf_set_default_prec(128);
        const Double& at128 = c.atDefault();
        // The reference is parsed at 128 bits, so a 64-bit parse does not limit the comparison.
        const Double want(c.value, 128);
        mpf_set_default_prec(saved);
        EXPECT_EQ(at128.get_prec(), 128u);
        // 1e-37 allows a few roundings of about 2^-127, some 6e-39 each, during the constant's
        // computation; nearInScale is absolute for values below one, such as degToRad.
        EXPECT_TRUE(nearInScale(at128, want, 1e-37));
        // The earlier object keeps both its address and its value.
        EXPECT_EQ(&c.atDefault(), before);
        EXPECT_EQ(c.atDefault(), valueBefore);
    }
}

// A constant asked for at a precision other than the default is built at that precision, its
// literals and operands included: the value is right to that precision, and it is the object
// that the call without an argument gives once the default precision is that one. The
// precisions are used by no other test, so each constant is built here, while the default
// precision differs.
TEST(DoubleConstantsTest, AConstantForAPrecisionIsBuiltAtItWhateverTheDefault) {
    const mp_bitcnt_t saved = mpf_get_default_prec();
    // The precision asked for and the default precision while the constants are built for it.
    // epsilon is 1e-54 at 192 bits (k = 6 factors, each product rounded at 192 bits), 1e-90 at
    // 320 bits (k = 10, at 320 bits).
    struct Precisions {
        mp_bitcnt_t asked;
        // Differs from asked, so a constant built at the default instead would fail the precision
        // checks below.
        mp_bitcnt_t current;
        const char* epsilon;
        double epsilonTolerance;  // relative: k roundings of the mantissa
        double tolerance;         // relative: a few times epsilon
    };
    // 192 bits asked while the default is 64, and 320 asked while it is 128.
    for (const Precisions& p : {
             Precisions{192, 64,  "1e-54", 1e-56, 1e-53},
             Precisions{320, 128, "1e-90", 1e-94, 1e-89}
    }) {
        SCOPED_TRACE("asked " + std::to_string(p.asked) + ", default " + std::to_string(p.current));
        mpf_set_default_prec(p.current);
        // Built while the default is p.current; its precision must nonetheless be p.asked.
        const Double& epsilon = velk::epsilon(p.asked);
        std::vector<const Double*> built;
        for (const NamedConstant& c : kFixedConstants) {
            // Addresses are kept rather than copies, so the comparison with the no-argument calls
            // compares objects.
            built.push_back(&c.atPrecision(p.asked));
        }
        // Restored before asserting, as in the tests above.
        mpf_set_default_prec(saved);
        EXPECT_EQ(epsilon.get_prec(), p.asked);
        // At 1e-54 an absolute tolerance would accept almost anything, hence relativelyNear.
        EXPECT_TRUE(relativelyNear(epsilon, Double(p.epsilon, p.asked), p.epsilonTolerance));
        for (std::size_t n = 0; n < kFixedConstants.size(); ++n) {
            const NamedConstant& c = kFixedConstants[n];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(built[n]->get_prec(), p.asked);
            // p.tolerance is a few times epsilon at the asked precision, e.g. 1e-53 at 192 bits.
            EXPECT_TRUE(nearInScale(*built[n], Double(c.value, p.asked), p.tolerance));
        }
        // With the default equal to the asked precision, the no-argument calls must find the
        // objects already built rather than build new ones.
        mpf_set_default_prec(p.asked);
        const Double* const viaDefault = &velk::epsilon();
        std::vector<const Double*> builtViaDefault;
        for (const NamedConstant& c : kFixedConstants) {
            builtViaDefault.push_back(&c.atDefault());
        }
        mpf_set_default_prec(saved);
        EXPECT_EQ(viaDefault, &epsilon);
        // Vector equality compares the pointers element by element, in table order.
        EXPECT_EQ(builtViaDefault, built);
    }
}

TEST(DoubleLiteralTest, MalformedLiteralsThrowInvalidArgument) {
    try {
        // A rejected string throws std::invalid_argument whose message names the GMP parse,
        // mpf_set_str for Double and mpz_set_str for Z; reaching FAIL means the literal parsed.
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
    // Called only in the test body, so a case such as FactorialOfTenAfterTwenty can fill the table
    // first.
    std::function<Z()> compute;
    Z want;
};

// Lets gtest print a case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const IntegerCase& c) {
    return out << c.name;
}

class IntegerFunctionTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerFunctionTest, GivesTheExactValue) {
    // Z comparison is exact: integer results get no tolerance.
    EXPECT_EQ(GetParam().compute(), GetParam().want);
}

// power_sign(n) is (-1)^n; factorial and double_factorial of zero, one or a negative number give
// 1; binomial(3, 5) gives 0; kronecker is 1 for equal arguments and 0 for different ones.
// FactorialOfThirty goes past 20!, the largest factorial below 2^63, so the entries must be big
// integers.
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
         // Extending the table to 20 first makes the call for 10 a read of an entry already
         // filled, which must still give 3628800.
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

// The name generator gives test names such as
// Table/IntegerFunctionTest.GivesTheExactValue/FactorialOfFive.
INSTANTIATE_TEST_SUITE_P(Table, IntegerFunctionTest, ::testing::ValuesIn(kIntegerCases),
                         [](const auto& i) { return i.param.name; });

// Runs f on a thread with a stack of the given size and waits for it.
void runWithStack(std::size_t bytes, void (*f)()) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The stack size is set through the attributes before the thread is created; a stack this
    // small overflows on deep recursion.
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    // ASSERT_EQ returns from runWithStack on failure, so there is no join on a thread that was
    // never created.
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* function) -> void* {
                      reinterpret_cast<void (*)()>(function)();
                      return nullptr;
                  },
                  reinterpret_cast<void*>(f)),
              0);
    // Joining waits for f to finish, so its results are in place before the caller reads them.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(IntegerFunctionTest, FactorialTablesFillWithoutAStackFramePerEntry) {
    // 256 KiB hold a few hundred frames of a recursion through the table, not 3000; GMP's own
    // factorials are the reference. Each table starts here from 1 (a fresh test process).
    static Z got, gotDouble;
    // 256 * 1024 = 262144 bytes.
    runWithStack(256 * 1024, [] {
        got = velk::factorial(3000);
        // 3001 is odd, so its double factorial is the product of the odd numbers up to 3001.
        gotDouble = velk::double_factorial(3001);
    });
    Z want, wantDouble;
    // mpz_fac_ui and mpz_2fac_ui are GMP's own factorial and double factorial, independent of
    // velk's tables.
    mpz_fac_ui(want.get_mpz_t(), 3000);
    mpz_2fac_ui(wantDouble.get_mpz_t(), 3001);
    EXPECT_EQ(got, want);
    EXPECT_EQ(gotDouble, wantDouble);
    // Entries below, filled on the way, read back without arithmetic.
    mpz_fac_ui(want.get_mpz_t(), 1234);
    // 1234 lies below 3000, so its entry was filled while 3000! was built and is read back here.
    EXPECT_EQ(velk::factorial(1234), want);
    mpz_2fac_ui(wantDouble.get_mpz_t(), 1235);
    EXPECT_EQ(velk::double_factorial(1235), wantDouble);
}

TEST(IntegerFunctionTest, FactorialReadsItsTableWithoutReporting) {
    const std::string out = captureStderr([] {
        // Arguments 0 to 25 cross 20!, the last factorial below 2^63, so reads on both sides of
        // that point are covered; none may write a diagnostic.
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
    // Zero demands an exact result, since nearInScale then accepts no difference at all.
    double tolerance;  // relative above 1, absolute below
};

std::ostream& operator<<(std::ostream& out, const RealCase& c) {
    return out << c.name;
}

class RealFunctionTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealFunctionTest, AgreesWithTheReferenceValue) {
    std::string out;
    Double got;
    // The whole computation is captured, so a diagnostic from any helper it calls also counts
    // against the case.
    out = captureStderr([&] { got = GetParam().compute(); });
    EXPECT_TRUE(nearInScale(got, GetParam().want, GetParam().tolerance));
    EXPECT_EQ(out, "") << "no diagnostic expected on a valid argument";
}

// Parsed at the default 64 bits, so their own rounding, about 1e-19 relative, is part of every
// comparison that uses them.
const Double kPi("3.141592653589793238462643383");
const Double kE("2.718281828459045235360287471");
const Double kSqrt2("1.414213562373095048801688724");

// Tolerance 0 demands exact results where the answer is representable. fmod returns a value in (0,
// y] for negative x, so fmod(-6, 3) is 3 while fmod(6, 3) is 0. copysign takes a zero sign as
// positive. asin at 1.005, just outside [-1, 1], gives pi/2 with no report. atan2 gives the
// third-quadrant point (-2, -1) as an angle above pi: -2.6779 + 2 pi = 3.6053.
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
    {"ExpTen",                           [] { return velk::exp(Double(10)); },                          Double("22026.46579480671651695790065"),
     kSeriesTolerance                                                                                                                                             },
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

// Each case becomes a test named after it, such as
// Table/RealFunctionTest.AgreesWithTheReferenceValue/ExpOne.
INSTANTIATE_TEST_SUITE_P(Table, RealFunctionTest, ::testing::ValuesIn(kRealCases),
                         [](const auto& i) { return i.param.name; });

TEST(RealFunctionTest, SincosAssignsSineAndCosine) {
    Double s;
    Double c;
    // sincos writes both results through its reference arguments, and each must match the separate
    // sine and cosine references.
    velk::sincos(Double(1), s, c);
    EXPECT_TRUE(nearInScale(s, Double("0.8414709848078965066525023216"), kSeriesTolerance));
    EXPECT_TRUE(nearInScale(c, Double("0.5403023058681397174009366074"), kSeriesTolerance));
}

TEST(RealFunctionTest, SineSquaredPlusCosineSquaredIsOneAroundTheCircle) {
    for (int step = -20; step <= 20; ++step) {
        // step times 0.37 runs from -7.4 to 7.4, more than a turn either way, so the reduction by
        // 2 pi is used in both directions.
        const Double x = Double(step) * Double("0.37");
        SCOPED_TRACE(step);
        const Double s = velk::sin(x);
        const Double c = velk::cos(x);
        // 1e-16 allows for the cancellation among the larger series terms, as in CosFive above.
        EXPECT_TRUE(nearInScale(Double(s * s + c * c), 1, 1e-16));
    }
}

TEST(RealFunctionTest, ExpAndLogAreInverse) {
    // The logarithms run from about -27.6 to 34.5, so exp is checked on negative and positive
    // arguments; the ratio makes the tolerance relative.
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
        // r * r * r / x near one checks the sign of negative arguments and keeps the tolerance
        // relative, down to 1e-300.
        EXPECT_TRUE(nearInScale(Double(r * r * r / x), 1, 1e-17));
    }
}

TEST(RealFunctionTest, SeriesResultsHaveTheDefaultPrecision) {
    // The literal is parsed at 64 bits and then widened, so only the precision differs; the result
    // must still come back at the default precision.
    const Double wide(Double("0.3"), 256);
    EXPECT_EQ(velk::sin(wide).get_prec(), Double().get_prec());
    EXPECT_EQ(velk::exp(Double("0.3")).get_prec(), Double().get_prec());
}

// --- relative accuracy over the whole range ----------------------------------------------------

struct RelativeCase {
    std::string name;
    std::function<Double()> compute;
    // Kept as text and parsed only when compared, at the default precision.
    const char* want;
    double tolerance;  // relative
};

std::ostream& operator<<(std::ostream& out, const RelativeCase& c) {
    return out << c.name;
}

class RelativeAccuracyTest : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeAccuracyTest, AgreesWithTheReferenceToARelativeTolerance) {
    std::string out;
    Double got;
    out = captureStderr([&] { got = GetParam().compute(); });
    // relativelyNear scales the tolerance by the value itself, so results such as 1e-225 or
    // 3e+434294 are checked to their full precision.
    EXPECT_TRUE(relativelyNear(got, Double(GetParam().want), GetParam().tolerance));
    EXPECT_EQ(out, "") << "no diagnostic expected on a valid argument";
}

// Both operands go through the literal parser, so base and exponent bring their own 64-bit
// roundings into the result.
Double powOf(const char* x, const char* y) {
    return velk::pow(Double(x), Double(y));
}

// References by python3 at 40 digits: pow with the decimal module,
//   from decimal import Decimal as D, getcontext; getcontext().prec = 40
//   print(format(D(x) ** D(y), '.30e'))
// the others with mpmath 1.3 (mp.dps = 40), e.g. mpmath.nstr(mpmath.exp(mpmath.mpf("1e6")), 30).
const std::vector<RelativeCase> kRelativeCases = {
  // pow: the reproducers of a binomial series that cancelled, then small and large results
  // and exponents of both signs.
    {"PowSmallBaseSquared",                [] { return powOf("1e-6", "2"); },
     "1.000000000000000000000000000000e-12",                                                                                                        kReducedTolerance},
    {"PowSmallBaseFractionalPower",        [] { return powOf("1e-12", "1.22"); },
     "2.290867652767773045724084919875e-15",                                                                                                        kReducedTolerance},
    {"PowNegativeWholePower",              [] { return powOf("2", "-40"); },
     "9.094947017729282379150390625000e-13",                                                                                                        kReducedTolerance},
    {"PowSquareRoot",                      [] { return powOf("2", "0.5"); },                               "1.414213562373095048801688724210e+0",
     kReducedTolerance                                                                                                                                               },
    {"PowTenToPointThree",                 [] { return powOf("10", "0.3"); },                              "1.995262314968879601352455396740e+0",
     kReducedTolerance                                                                                                                                               },
    {"PowNegativeFractionalPower",         [] { return powOf("0.2", "-1.5"); },
     "1.118033988749894848204586834366e+1",                                                                                                         kReducedTolerance},
    {"PowLargeBase",                       [] { return powOf("300000", "0.25"); },                         "2.340347319320715938459140968817e+1",
     kReducedTolerance                                                                                                                                               },
    {"PowBaseBelowTolerance",              [] { return powOf("1e-20", "0.5"); },
     "1.000000000000000000000000000000e-10",                                                                                                        kReducedTolerance},
    {"PowHugeBase",                        [] { return powOf("1e300", "0.5"); },                           "1.000000000000000000000000000000e+150",
     kReducedTolerance                                                                                                                                               },
    {"PowTinyResult",                      [] { return powOf("1e-300", "0.75"); },
     "1.000000000000000000000000000000e-225",                                                                                                       kReducedTolerance},
    {"PowHugeResultFromTinyBase",          [] { return powOf("1e-300", "-0.75"); },
     "1.000000000000000000000000000000e+225",                                                                                                       kReducedTolerance},
    {"PowExponentBelowTolerance",          [] { return powOf("7", "1e-19"); },
     "1.000000000000000000194591014906e+0",                                                                                                         kReducedTolerance},
    {"PowBaseNearOneHugeExponent",         [] { return powOf("1.0000000001", "1e12"); },
     "2.688117128375549773829451568941e+43",                                                                                                        kReducedTolerance},
    {"PowLargeFractionalExponent",         [] { return powOf("2", "20000.5"); },
     "5.628961489605482600400511804239e+6020",                                                                                                      kReducedTolerance},
    {"PowLargeNegativeFractionalExponent", [] { return powOf("0.5", "-20000.5"); },
     "5.628961489605482600400511804239e+6020",                                                                                                      kReducedTolerance},
    {"PowPhaseLawSmallAngle",              [] { return powOf("0.0087", "0.63"); },
     "5.033813592832379155044649411270e-2",                                                                                                         kReducedTolerance},
    {"PowPhaseLawLargeAngle",              [] { return powOf("11.43", "1.22"); },
     "1.953513429220088116131547421517e+1",                                                                                                         kReducedTolerance},
 // Whole exponents up to 2^20, as accurate as any other exponent (a chain of |n| - 1 rounded
  // products loses some |n| units of the last place: 2.7e-14 relative for 1.0000001^(2^20)).
  // References by python3's decimal module at 60 digits, e.g. for 1 + 2^-23 (exact in binary):
  //   from decimal import Decimal as D, getcontext; getcontext().prec = 60
  //   print(format((D(1) + D(2) ** -23) ** 2 ** 20, '.35e'))
  // The parsed "1.0000001" is the decimal to within 2.5e-39, which moves its 2^20th power by
  // 2.6e-33 relative: far below the tolerance.
    {"PowWholeExponentOfABaseNearOne",     [] { return powOf("1.00000011920928955078125", "1048576"); },
     "1.13314844462421314138485069727144270e+0",                                                                                                    kReducedTolerance},
    {"PowWholeExponentOfAParsedBase",      [] { return powOf("1.0000001", "1048576"); },
     "1.11055245060312479337387599322104717e+0",                                                                                                    kReducedTolerance},
    {"PowLargestWholeExponentMinusOne",    [] { return powOf("1.5", "1048575"); },
     "7.79766029014320456536311741382641807e+184644",                                                                                               kReducedTolerance},
    {"PowLargeNegativeWholeExponent",      [] { return powOf("0.375", "-20000"); },
     "2.36943852607253285057908550592466132e+8519",                                                                                                 kReducedTolerance},
    {"PowNegativeWholeExponentNearOne",    [] { return powOf("0.9990234375", "-1000000"); },
     "2.10342800492475555184408086725822346e+424",                                                                                                  kReducedTolerance},
    {"PowIrrationalLikeExponent",          [] { return powOf("123.456", "-2.71828"); },
     "2.063878907062851036322365909917e-6",                                                                                                         kReducedTolerance},
 // exp: the argument reduced by multiples of ln 2, not divided and raised to a power.
    {"ExpOfAMillion",                      [] { return velk::exp(Double("1e6")); },
     "3.03321539680208754508640214142e+434294",                                                                                                     kReducedTolerance},
    {"ExpOfMinusAMillion",                 [] { return velk::exp(Double("-1e6")); },
     "3.29683147808855857896890796911e-434295",                                                                                                     kReducedTolerance},
    {"ExpNearTheDoubleRange",              [] { return velk::exp(Double("700.5")); },
     "1.6721859620674985572410360793e+304",                                                                                                         kReducedTolerance},
    {"ExpOfMinus745AndAQuarter",           [] { return velk::exp(Double("-745.25")); },
     "2.19804895899369613664179864739e-324",                                                                                                        kReducedTolerance},
    {"ExpOfAHundred",                      [] { return velk::exp(Double(100)); },                          "2.68811714181613544841262555158e+43",
     kReducedTolerance                                                                                                                                               },
    {"ExpOfMinusAHundred",                 [] { return velk::exp(Double(-100)); },
     "3.72007597602083596295969580386e-44",                                                                                                         kReducedTolerance},
    {"ExpOfTwenty",                        [] { return velk::exp(Double(20)); },                           "4.85165195409790277969106830542e+8",
     kReducedTolerance                                                                                                                                               },
    {"ExpOfThreeAndAHalf",                 [] { return velk::exp(Double("3.5")); },
     "3.31154519586923137506532493504e+1",                                                                                                          kReducedTolerance},
 // sin and tan of small negative arguments: odd, so not moved up by a turn.
    {"SinOfMinusOneEMinus15",              [] { return velk::sin(Double("-1e-15")); },                     "-1.0e-15",
     kReducedTolerance                                                                                                                                               },
    {"SinOfMinusOneEMinus17",              [] { return velk::sin(Double("-1e-17")); },                     "-1.0e-17",
     kReducedTolerance                                                                                                                                               },
    {"SinOfMinusOneEMinus10",              [] { return velk::sin(Double("-1e-10")); },
     "-9.99999999999999999998333333333e-11",                                                                                                        kReducedTolerance},
    {"SinOfMinusAThousandth",              [] { return velk::sin(Double("-0.001")); },
     "-9.99999833333341666666468253971e-4",                                                                                                         kReducedTolerance},
    {"TanOfMinusOneEMinus15",              [] { return velk::tan(Double("-1e-15")); },                     "-1.0e-15",
     kReducedTolerance                                                                                                                                               },
    {"TanOfMinusOneEMinus17",              [] { return velk::tan(Double("-1e-17")); },                     "-1.0e-17",
     kReducedTolerance                                                                                                                                               },
    {"TanOfMinusOneEMinus5",               [] { return velk::tan(Double("-1e-5")); },
     "-1.00000000003333333333466666667e-5",                                                                                                         kReducedTolerance},
 // atan and atan2 at any scale.
    {"AtanOfMinusOneE19",                  [] { return velk::atan(Double("-1e19")); },
     "-1.57079632679489661913132169164",                                                                                                            kReducedTolerance},
    {"AtanOfMinusOneE18",                  [] { return velk::atan(Double("-1e18")); },
     "-1.57079632679489661823132169164",                                                                                                            kReducedTolerance},
    {"AtanOfMinusOneE30",                  [] { return velk::atan(Double("-1e30")); },
     "-1.57079632679489661923132169164",                                                                                                            kReducedTolerance},
    {"AtanOfMinus123AndAHalf",             [] { return velk::atan(Double("-123.5")); },
     "-1.56269933775715851049136063347",                                                                                                            kSeriesTolerance },
    {"Atan2OfTinyFirstQuadrant",           [] { return velk::atan2(Double("5e-19"), Double("1e-18")); },
     "4.63647609000806116214256231461e-1",                                                                                                          kSeriesTolerance },
    {"Atan2OfTinyThirdDiagonal",           [] { return velk::atan2(Double("-1e-19"), Double("-1e-19")); },
     "-2.35619449019234492884698253746",                                                                                                            kSeriesTolerance },
    {"Atan2OfTinyPositiveYAxis",           [] { return velk::atan2(Double("1e-19"), Double(0)); },
     "1.57079632679489661923132169164",                                                                                                             kSeriesTolerance },
    {"Atan2OfTinyNegativeXAxis",           [] { return velk::atan2(Double(0), Double("-1e-30")); },
     "3.14159265358979323846264338328",                                                                                                             kSeriesTolerance },
    {"Atan2OfTinyFourthQuadrant",          [] { return velk::atan2(Double("-3e-25"), Double("4e-25")); },
     "-6.43501108793284386802809228717e-1",                                                                                                         kSeriesTolerance },
 // sinh from its series below one, asinh likewise below one half.
    {"SinhOfOneEMinus8",                   [] { return velk::sinh(Double("1e-8")); },
     "1.00000000000000001666666666667e-8",                                                                                                          kReducedTolerance},
    {"SinhOfMinusOneEMinus8",              [] { return velk::sinh(Double("-1e-8")); },
     "-1.00000000000000001666666666667e-8",                                                                                                         kReducedTolerance},
    {"SinhOfOneEMinus30",                  [] { return velk::sinh(Double("1e-30")); },                     "1.0e-30",                               kReducedTolerance},
    {"SinhOfAThousandth",                  [] { return velk::sinh(Double("1e-3")); },
     "1.0000001666666750000001984127e-3",                                                                                                           kReducedTolerance},
    {"SinhOfAHalf",                        [] { return velk::sinh(Double("0.5")); },                       "5.21095305493747361622425626411e-1",
     kReducedTolerance                                                                                                                                               },
    {"SinhOfMinusPoint999",                [] { return velk::sinh(Double("-0.999")); },
     "-1.1736587003524518830611202091",                                                                                                             kReducedTolerance},
    {"SinhOfTwo",                          [] { return velk::sinh(Double(2)); },                           "3.6268604078470187676682139828",
     kReducedTolerance                                                                                                                                               },
    {"SinhOfMinusThirty",                  [] { return velk::sinh(Double(-30)); },
     "-5.34323729076223107349523427858e+12",                                                                                                        kReducedTolerance},
    {"AsinhOfOneEMinus8",                  [] { return velk::asinh(Double("1e-8")); },
     "9.99999999999999983333333333333e-9",                                                                                                          kSeriesTolerance },
    {"AsinhOfMinusOneEMinus8",             [] { return velk::asinh(Double("-1e-8")); },
     "-9.99999999999999983333333333333e-9",                                                                                                         kSeriesTolerance },
    {"AsinhOfOneEMinus25",                 [] { return velk::asinh(Double("1e-25")); },                    "1.0e-25",
     kSeriesTolerance                                                                                                                                                },
    {"AsinhOfPointThree",                  [] { return velk::asinh(Double("0.3")); },
     "2.95673047563422439102710529734e-1",                                                                                                          kSeriesTolerance },
    {"AsinhOfMinusPoint49",                [] { return velk::asinh(Double("-0.49")); },
     "-4.72249713026382290315417044283e-1",                                                                                                         kSeriesTolerance },
    {"AsinhOfAHalf",                       [] { return velk::asinh(Double("0.5")); },
     "4.81211825059603447497758913424e-1",                                                                                                          kSeriesTolerance },
    {"AsinhOfThree",                       [] { return velk::asinh(Double(3)); },                          "1.81844645923206682348369896356",
     kSeriesTolerance                                                                                                                                                },
    {"AsinhOfMinusAMillion",               [] { return velk::asinh(Double("-1e6")); },
     "-1.45086577385244694135251807558e+1",                                                                                                         kSeriesTolerance },
};

// Each case becomes a test named after it, such as
// Table/RelativeAccuracyTest.AgreesWithTheReferenceToARelativeTolerance/ExpOfAMillion.
INSTANTIATE_TEST_SUITE_P(Table, RelativeAccuracyTest, ::testing::ValuesIn(kRelativeCases),
                         [](const auto& i) { return i.param.name; });

TEST(RelativeAccuracyTest, PowOfRandomDrawsAgreesWithTheReference) {
    // x = 10^U(-2, 3), y = U(-3, 3): bases and exponents as a caller meets them.
    int index = 0;
    // Each draw holds base, exponent and reference as text; the running index names a failing draw
    // in the trace.
    for (const velk_test::PowDraw& draw : velk_test::kPowDraws) {
        SCOPED_TRACE(index++);
        EXPECT_TRUE(relativelyNear(velk::pow(Double(draw.x), Double(draw.y)), Double(draw.want),
                                   kReducedTolerance));
    }
}

// A whole exponent raises exactly wherever the exact power fits in the 64 bits and the 64
// guard bits of the product, as int_pow does for small ones; x^0 is one for every x.
TEST(RelativeAccuracyTest, PowOfAWholeExponentIsExactWhereThePowerFits) {
    struct Case {
        const char* x;
        // A whole exponent, passed to pow as a Double rather than to int_pow.
        long n;
        const char* want;
    };
    // 3^40 = 12157665459056928801 needs all 64 bits of the mantissa, and 1^-1048576 must come out
    // exactly one even at an exponent of 2^20.
    const std::vector<Case> cases = {
        {"2",     10,       "1024"                             },
        {"2",     -40,      "9.094947017729282379150390625e-13"},
        {"3",     40,       "12157665459056928801"             },
        {"0.5",   -3,       "8"                                },
        {"0",     0,        "1"                                },
        {"1e-20", 0,        "1"                                },
        {"1e-20", 3,        "1e-60"                            },
        {"1",     -1048576, "1"                                },
        {"123.5", 1,        "123.5"                            },
        {"4",     -1,       "0.25"                             },
        {"0.125", -1,       "8"                                },
        {"2",     -2,       "0.25"                             },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " ^ " + std::to_string(c.n));
        // Converting the long exponent to Double is exact, so pow sees an integral value.
        const Double got = velk::pow(Double(c.x), Double(c.n));
        if (std::string(c.x) == "1e-20" && c.n == 3) {
            // The parsed base carries its own rounding, three times over.
            EXPECT_TRUE(relativelyNear(got, Double(c.want), 1e-18));
        } else {
            // Every other case is exact: the powers fit, and a reference such as
            // 9.094947017729282379150390625e-13, which is 2^-40, is an exact binary fraction.
            EXPECT_EQ(got, Double(c.want));
        }
    }
}

TEST(RelativeAccuracyTest, SineTangentAndArctangentAreOdd) {
    // From 1e-30 to 1e30: arguments small enough for the series to apply directly, and large ones
    // that need reduction.
    for (const char* text :
         {"1e-30", "1e-17", "1e-5", "0.3", "1", "3.14159", "4", "100", "1e17", "1e19", "1e30"}) {
        SCOPED_TRACE(text);
        const Double x(text);
        const Double minusX(-x);
        // Negation is exact, so exact equality demands that each function treat the sign
        // symmetrically, not merely within a tolerance.
        EXPECT_EQ(velk::sin(minusX), Double(-velk::sin(x)));
        EXPECT_EQ(velk::tan(minusX), Double(-velk::tan(x)));
        EXPECT_EQ(velk::atan(minusX), Double(-velk::atan(x)));
        EXPECT_EQ(velk::asinh(minusX), Double(-velk::asinh(x)));
        if (x < Double("1e18")) {  // sinh(1e19) lies beyond the range of a Double
            EXPECT_EQ(velk::sinh(minusX), Double(-velk::sinh(x)));
        }
    }
}

TEST(RelativeAccuracyTest, Atan2DependsOnTheDirectionAloneAtAnyScale) {
    // Scaling both coordinates by a power of two is exact, so it changes the angle by no more
    // than the roundings of the series; the axes keep 0 for x > 0, pi for x < 0 and +-pi/2
    // with the sign of y.
    const std::vector<std::pair<const char*, const char*>> points = {
        {"0",   "1" },
        {"0",   "-1"},
        {"1",   "0" },
        {"-1",  "0" },
        {"1",   "1" },
        {"-1",  "-1"},
        {"0.5", "1" },
        {"1",   "-3"},
        {"-1",  "-2"},
        {"3",   "-1"},
    };
    // The table gives each point as (y, x), so the trace prints it as (x, y).
    for (const auto& p : points) {
        SCOPED_TRACE(std::string("(") + p.second + ", " + p.first + ")");
        const Double y(p.first);
        const Double x(p.second);
        const Double angle = velk::atan2(y, x);
        // Shifts by 2^-300 to 2^200 move the coordinates far below and above one; 2^-61, about
        // 4.3e-19, and 2^61, about 2.3e18, sit near epsilon and its inverse.
        for (long bits : {-300L, -200L, -61L, 61L, 200L}) {
            SCOPED_TRACE(bits);
            Double ys(y);
            Double xs(x);
            // mpf_div_2exp and mpf_mul_2exp change only the binary exponent, so the scaled point
            // keeps its mantissa and its direction exactly.
            if (bits < 0) {
                mpf_div_2exp(ys.get_mpf_t(), ys.get_mpf_t(), -bits);
                mpf_div_2exp(xs.get_mpf_t(), xs.get_mpf_t(), -bits);
            } else {
                mpf_mul_2exp(ys.get_mpf_t(), ys.get_mpf_t(), bits);
                mpf_mul_2exp(xs.get_mpf_t(), xs.get_mpf_t(), bits);
            }
            EXPECT_TRUE(nearInScale(velk::atan2(ys, xs), angle, kSeriesTolerance));
        }
    }
    // On the axes the result must be exact: pi itself for the negative x axis, and halfpi negated
    // for the negative y axis.
    EXPECT_EQ(velk::atan2(Double(0), Double(-1)), velk::pi());
    EXPECT_EQ(velk::atan2(Double(-1), Double(0)), Double(-velk::halfpi()));
}

// --- failures: fallback value and diagnostic line --------------------------------------------

// 2^k, exactly, at the default precision.
Double powerOfTwo(unsigned long k) {
    // Exact, since only the exponent changes; k reaches 2^60 below, far beyond the exponent of any
    // machine double.
    Double x(1);
    mpf_mul_2exp(x.get_mpf_t(), x.get_mpf_t(), k);
    return x;
}

// fmod reports at debug level, every other case at error level; most fall back to zero, while asin
// and acos fall back to the nearest end of their range: plus or minus pi/2, or zero or pi.
struct FailureCase {
    std::string name;
    std::function<Double()> compute;
    Double want;
    // Bound for nearInScale on the fallback value; zero means the fallback must be exact.
    double tolerance;
    // The level word with its colon, as the line carries it.
    std::string level;
    // The name in the line's header: acos failures are reported under asin.
    std::string function;
    std::string textPattern;  // a regular expression
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.name;
}

class RealFunctionFailureTest : public ::testing::TestWithParam<FailureCase> {};

// regex_match over the whole capture shows that the failure writes exactly one line and that the
// fallback still comes back as the return value.
TEST_P(RealFunctionFailureTest, ReportsOneLineAndReturnsTheFallback) {
    const FailureCase& c = GetParam();
    Double got;
    const std::string out = captureStderr([&] { got = c.compute(); });
    EXPECT_TRUE(nearInScale(got, c.want, c.tolerance));
    EXPECT_TRUE(std::regex_match(out, lineOf(c.level, c.function, c.textPattern))) << out;
}

const std::vector<FailureCase> kFailureCases = {
    {"LogOfZero",                                          [] { return velk::log(Double(0)); },                         Double(0), 0,     "error:", "log",
     R"(called log\(\) with non-positive argument)"                                                                                                                                                                                             },
    {"LogOfMinusOne",                                      [] { return velk::log(Double(-1)); },                        Double(0), 0,     "error:", "log",
     R"(called log\(\) with non-positive argument)"                                                                                                                                                                                             },
    {"PowOfNegativeBase",                                  [] { return velk::pow(Double(-2), Double("0.5")); },         Double(0), 0,
     "error:",                                                                                                                                      "pow",
     R"(called pow\(-2,0\.5\) with non-positive argument; if the power is integer, then call )"
     R"(int_pow\(\.\.\.\); returning zero\.)"                                                                                                                                                                                                   },
    {"PowOfZeroToNegativePower",                           [] { return velk::pow(Double(0), Double("-0.5")); },         Double(0), 0,
     "error:",                                                                                                                                      "pow",     R"(called pow\(0,-0\.5\): zero to a negative power; returning zero\.)"           },
    {"IntPowOfZeroToMinusOne",                             [] { return velk::int_pow(Double(0), -1); },                 Double(0), 0,
     "error:",                                                                                                                                      "int_pow", R"(called int_pow\(0,-1\): zero to a negative power; returning zero\.)"          },
    {"IntPowOfZeroToMinusThree",                           [] { return velk::int_pow(Double(0), -3); },                 Double(0), 0,
     "error:",                                                                                                                                      "int_pow", R"(called int_pow\(0,-3\): zero to a negative power; returning zero\.)"          },
    {"FmodWithHugeRatio",                                  [] { return velk::fmod(Double("1e30"), Double(1)); },        Double(0), 0,
     "debug:",                                                                                                                                      "fmod",    R"(problems\.\.\. x: 1e\+30   y: 1   ratio: 1e\+30)"                             },
    {"FmodByZero",                                         [] { return velk::fmod(Double(5), Double(0)); },             Double(0), 0,     "error:", "fmod",
     R"(called fmod\(5,0\) with a zero divisor; returning zero\.)"                                                                                                                                                                              },
    {"AsinAboveDomain",                                    [] { return velk::asin(Double("1.02")); },                   kPi / 2,   1e-18, "error:", "asin",
     R"(out-of-domain error: x = 1\.02 > 1\.0)"                                                                                                                                                                                                 },
    {"AsinBelowDomain",                                    [] { return velk::asin(Double("-1.5")); },                   -kPi / 2,  1e-18,
     "error:",                                                                                                                                      "asin",    R"(out-of-domain error: x = -1\.5 < -1\.0)"                                      },
    {"AcosAboveDomain",                                    [] { return velk::acos(Double(2)); },                        Double(0), 1e-18, "error:", "asin",
     R"(out-of-domain error: x = 2 > 1\.0)"                                                                                                                                                                                                     },
    {"AcosBelowDomain",                                    [] { return velk::acos(Double(-2)); },                       kPi,       1e-18, "error:", "asin",
     R"(out-of-domain error: x = -2 < -1\.0)"                                                                                                                                                                                                   },
    {"ExpBeyondTheRange",                                  [] { return velk::exp(Double("1e19")); },                    Double(0), 0,     "error:", "exp",
     R"(called exp\(1e\+19\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                                                    },
    {"PowBeyondTheRange",                                  [] { return velk::pow(Double(10), Double("1e19")); },        Double(0), 0,
     "error:",                                                                                                                                      "pow",
     R"(called pow\(10,1e\+19\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                                                 },
 // Far beyond the range: answered from the binary exponent before any reduction, which
  // would compute ln 2 to some 300,000 bits first (minutes).
    {"ExpFarBeyondTheRange",                               [] { return velk::exp(powerOfTwo(300000)); },                Double(0), 0,
     "error:",                                                                                                                                      "exp",
     R"(called exp\([0-9.]+e\+90308\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                                           },
    {"ExpFarBelowTheRange",                                [] { return velk::exp(Double(-powerOfTwo(300000))); },       Double(0), 0,
     "error:",                                                                                                                                      "exp",
     R"(called exp\(-[0-9.]+e\+90308\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                                          },
    {"ExpJustBeyondTheRange",                              [] { return velk::exp(Double("6.4e18")); },                  Double(0), 0,
     "error:",                                                                                                                                      "exp",
     R"(called exp\(6\.4e\+18\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                                                 },
    {"PowFarBeyondTheRange",                               [] { return velk::pow(Double("1.5"), powerOfTwo(100000)); }, Double(0),
     0,                                                                                                                                   "error:", "pow",
     R"(called pow\(1\.5,[0-9.]+e\+30102\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                                      },
    {"PowOfABaseNearOneFarBeyondTheRange",
     [] { return velk::pow(Double("0.9999999"), Double(-powerOfTwo(200))); },                                           Double(0), 0,
     "error:",                                                                                                                                      "pow",
     R"(called pow\(1,-[0-9.]+e\+60\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                                           },
 // x / ln 2 rounds to the smallest long, whose negation does not fit in a long: 2^N cannot
  // be applied.
    {"ExpWhereTheNearestMultipleOfLnTwoIsTheSmallestLong",
     [] { return velk::exp(Double(Z("-6393154322601327830"))); },                                                       Double(0), 0,     "error:", "exp",
     R"(called exp\(-6\.39315e\+18\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                                            },
 // Whole exponents whose power lies beyond the range, found before anything is raised.
    {"PowWholeExponentOfAHugeBaseBeyondTheRange",
     [] { return velk::pow(powerOfTwo(1UL << 60), Double(1024)); },                                                     Double(0), 0,     "error:", "pow",
     R"(called pow\(5\.85493e\+347063955532709820,1024\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                        },
    {"PowNegativeWholeExponentOfAHugeBaseBeyondTheRange",
     [] { return velk::pow(powerOfTwo(1UL << 60), Double(-1024)); },                                                    Double(0), 0,     "error:", "pow",
     R"(called pow\(5\.85493e\+347063955532709820,-1024\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                       },
    {"PowWholeExponentOfATinyBaseBeyondTheRange",
     [] { return velk::pow(Double(1 / powerOfTwo(1UL << 60)), Double(1024)); },                                         Double(0), 0,
     "error:",                                                                                                                                      "pow",
     R"(called pow\(1\.70796e-347063955532709821,1024\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                         },
 // (2^(2^43))^(2^20) = 2^(2^63): N is one more than a long holds.
    {"PowLargestWholeExponentJustBeyondTheRange",
     [] { return velk::pow(powerOfTwo(1UL << 43), Double(1L << 20)); },                                                 Double(0), 0,
     "error:",                                                                                                                                      "pow",
     R"(called pow\(1\.77618e\+2647887844335,1\.04858e\+06\): the result is beyond the range of a Double; returning zero\.)"                                                                                                                    },
    {"LogBaseOne",                                         [] { return velk::log_base(Double(1), Double(5)); },         Double(0), 0,     "error:",
     "log_base",                                                                                                                                               R"(called log_base\(1,5\) with a base whose logarithm is zero; returning zero\.)"},
};

// Each case becomes a test named after it, such as
// Table/RealFunctionFailureTest.ReportsOneLineAndReturnsTheFallback/LogOfZero.
INSTANTIATE_TEST_SUITE_P(Table, RealFunctionFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& i) { return i.param.name; });

// sinh and cosh of an argument far beyond the range: both exponentials report, and the result
// is zero, found without reducing either.
TEST(RealFunctionFailureTest, HyperbolicFunctionsFarBeyondTheRangeReportBothExponentials) {
    // {2} demands exactly two lines of this form, one for each exponential evaluated, and the
    // optional minus covers the negated argument.
    const std::regex twoLines(
        R"((VELK\[[^\n]*\|exp\] error: called exp\(-?[0-9.]+e\+90308\): the result is beyond the )"
        R"(range of a Double; returning zero\.\n){2})");
    // The initializer list deduces one function pointer type from sinh and cosh, so both must
    // share one signature.
    for (const auto& f : {velk::sinh, velk::cosh}) {
        // Starting from one shows that a returned zero is the fallback, not a variable left
        // untouched.
        Double got(1);
        const std::string out = captureStderr([&] { got = f(powerOfTwo(300000)); });
        EXPECT_EQ(got, 0);
        EXPECT_TRUE(std::regex_match(out, twoLines)) << out;
    }
}

// Just beyond the top of the range of sinh and cosh: |x| / ln 2 = 2^63 + 0.6, so that even
// exp(|x|) / 2 = 2^(N - 1) exp(r) has N - 1 = 2^63 beyond a long. Both exponentials report.
TEST(RealFunctionFailureTest, HyperbolicFunctionsJustBeyondTheTopOfTheRangeReportBothExponentials) {
    const std::regex twoLines(
        R"((VELK\[[^\n]*\|exp\] error: called exp\(-?6\.39315e\+18\): the result is beyond the )"
        R"(range of a Double; returning zero\.\n){2})");
    // 6393154322601327830.25, exactly.
    Double x(Z("25572617290405311321"), 256);
    // The 65-bit integer and its quarter are exact at 256 bits; the shift by 2 only moves the
    // binary point.
    mpf_div_2exp(x.get_mpf_t(), x.get_mpf_t(), 2);
    for (const auto& f : {velk::sinh, velk::cosh}) {
        // Both signs: each argument makes the function evaluate the exponential of x and of -x,
        // and both must report.
        for (const Double& argument : {x, Double(-x)}) {
            Double got(1);
            const std::string out = captureStderr([&] { got = f(argument); });
            EXPECT_EQ(got, 0);
            EXPECT_TRUE(std::regex_match(out, twoLines)) << out;
        }
    }
}

// Just inside the range (|x| < 2^63, N = x / ln 2 within a long) exp still answers: 2^N exp(r),
// whose binary exponent is that of 2^(x / ln 2).
TEST(RealFunctionTest, ExpJustInsideTheRangeAnswersWithoutAReport) {
    // 4.6e18 lies well inside; plus and minus 6.3e18 lie just inside the limit of about 6.39e18.
    for (const char* text : {"6.3e18", "-6.3e18", "4.6e18"}) {
        SCOPED_TRACE(text);
        Double got;
        const std::string out = captureStderr([&] { got = velk::exp(Double(text)); });
        EXPECT_EQ(out, "");
        long exponent = 0;
        // mpf_get_d_2exp splits the result into d times 2^exponent with 0.5 <= |d| < 1, so
        // exponent is one more than the floor of the base-two logarithm.
        mpf_get_d_2exp(&exponent, got.get_mpf_t());
        // x / ln 2 + 1 estimates that exponent, e.g. 4.6e18 / 0.693 is about 6.64e18; the long
        // double quotient is itself rounded at this size, hence the allowance of two.
        const long double want = std::stold(text) / 0.693147180559945309417L + 1;
        EXPECT_LE(std::fabs(static_cast<long double>(exponent) - want), 2.0L) << exponent;
    }
}

// --- the ends of the range ------------------------------------------------------------------

// mantissa 2^exponent, the mantissa parsed at 320 bits (its 80 digits).
Double timesPowerOfTwo(const char* mantissa, long exponent) {
    // 320 bits hold the 80 digits, which need about 266 bits, and the shifts below only change the
    // exponent.
    Double x(mantissa, 320);
    if (exponent >= 0) {
        mpf_mul_2exp(x.get_mpf_t(), x.get_mpf_t(), static_cast<mp_bitcnt_t>(exponent));
    } else {
        mpf_div_2exp(x.get_mpf_t(), x.get_mpf_t(), static_cast<mp_bitcnt_t>(-exponent));
    }
    return x;
}

struct EndOfRangeCase {
    std::string name;
    std::function<Double()> compute;
    const char* mantissa;  // the result is mantissa 2^exponent
    // The binary exponent, up to about plus or minus 2^63, applied exactly by timesPowerOfTwo.
    long exponent;
};

std::ostream& operator<<(std::ostream& out, const EndOfRangeCase& c) {
    return out << c.name;
}

class EndOfRangeTest : public ::testing::TestWithParam<EndOfRangeCase> {};

// Results whose binary exponent lies near +-2^63, at 64 bits, within epsilon of the reference,
// written as a mantissa and a power of two.
TEST_P(EndOfRangeTest, AgreesWithTheReferenceWithoutAReport) {
    Double got;
    const std::string out = captureStderr([&] { got = GetParam().compute(); });
    // The reference is built at 320 bits and the result at 64, so the relative tolerance measures
    // the result's error alone.
    EXPECT_TRUE(relativelyNear(got, timesPowerOfTwo(GetParam().mantissa, GetParam().exponent),
                               kReducedTolerance));
    EXPECT_EQ(out, "") << "no diagnostic expected on a result in range";
}

// (2^(2^43))^(2^20 - 1) = 2^(2^63 - 2^43), within the range by 2^43 binary places.
constexpr long kHugePowerExponent = LONG_MAX - (1L << 43) + 1;

// 3^(2^62) = 2^(2^62 log2 3): the mantissa 2^f for the fractional part f of the exponent, by
// python3's mpmath at mp.dps = 120, t = 2**62 * log(3) / log(2); nstr(power(2, t - floor(t)), 40);
// likewise for 3^(2^20 - 1). exp(-6393154322601327829) = 2^N exp(x - N ln 2) with
// N = -(2^63 - 1), the largest multiple a long holds together with its negation.
const std::vector<EndOfRangeCase> kEndOfRangeCases = {
    {"PowOfThreeToTheSixtySecondPowerOfTwo",              [] { return velk::pow(Double(3), powerOfTwo(62)); },
     "1.874222495425014673846397847713628670042",                                                                           7309349404307464679L                    },
    {"PowOfAHugeBaseToTheLargestWholeExponentBelow",
     [] { return velk::pow(powerOfTwo(1UL << 43), Double((1L << 20) - 1)); },                                          "1",
     kHugePowerExponent                                                                                                                                             },
    {"PowOfAHugeBaseToMinusTheLargestWholeExponentBelow",
     [] { return velk::pow(powerOfTwo(1UL << 43), Double(1 - (1L << 20))); },                                          "1",
     -kHugePowerExponent                                                                                                                                            },
    {"PowOfATinyBaseToMinusTheLargestWholeExponentBelow",
     [] { return velk::pow(Double(1 / powerOfTwo(1UL << 43)), Double(1 - (1L << 20))); },                              "1",
     kHugePowerExponent                                                                                                                                             },
    {"PowOfThreeTimesAHugePowerOfTwoNearTheTop",
     [] { return velk::pow(Double(3 * powerOfTwo(1UL << 42)), Double((1L << 20) - 1)); },
     "1.038278653358604080360187462052666714746",                                                                           1661952L + (1L << 42) * ((1L << 20) - 1)},
    {"ExpOfTheLowestArgumentInRange",                     [] { return velk::exp(Double(Z("-6393154322601327829"))); },
     "1.222830397078603401920716645844557255377",                                                                           -LONG_MAX                               },
};

// Each case becomes a test named after it, such as
// Table/EndOfRangeTest.AgreesWithTheReferenceWithoutAReport/ExpOfTheLowestArgumentInRange.
INSTANTIATE_TEST_SUITE_P(Table, EndOfRangeTest, ::testing::ValuesIn(kEndOfRangeCases),
                         [](const auto& i) { return i.param.name; });

// sinh and cosh where exp(|x|) lies just beyond the range and exp(|x|) / 2 does not:
// |x| / ln 2 in [2^63 - 1/2, 2^63 + 1/2), so that exp(|x|) / 2 = 2^(2^63 - 1) exp(r) with
// r = |x| - 2^63 ln 2; and, for comparison, one argument below, where exp(|x|) is in range.
// Each x exact at 256 bits; each at 64, 128 and 256 bits of default precision, within epsilon
// of the reference exp(r) 2^(2^63 - 1) (exp(-|x|) lies some 2^64 binary places below).
// References by python3's mpmath at mp.dps = 120: nstr(exp(x - N * log(2)), 80).
TEST(EndOfRangeTest, HyperbolicFunctionsAnswerWhereHalfTheExponentialIsInRange) {
    struct Case {
        const char* numerator;  // x = numerator / 2^halvings
        unsigned long halvings;
        const char* mantissa;  // exp(|x|) / 2 = mantissa 2^exponent
        long exponent;
    };
    const std::vector<Case> cases = {
  // 6393154322601327829.5: N = 2^63 - 1, exp(|x|) itself in range.
        {"12786308645202655659", 1,
         "1.3482828646057516404208503724055337556317003110571623958136513288219389424514501",  LONG_MAX - 1},
 // 6393154322601327829.75, 6393154322601327830 and 6393154322601327830.125: N = 2^63.
        {"25572617290405311319", 2,
         "0.86561473351917099216939360822422190467263989509856326077169369814369105738206833", LONG_MAX    },
        {"6393154322601327830",  0,
         "1.1114713188980018386617314963303707833026807769540013763699750038007212938103469",  LONG_MAX    },
        {"51145234580810622641", 3,
         "1.2594620056374159827737290348790755224203167676639123635981658464491179552231551",  LONG_MAX    },
    };
    const mp_bitcnt_t saved = mpf_get_default_prec();
    // Through epsilon the tolerance is 1e-18, 1e-36 and 1e-72 at 64, 128 and 256 bits.
    for (const mp_bitcnt_t precision : {64UL, 128UL, 256UL}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.numerator) + " / 2^" + std::to_string(c.halvings) + " at "
                         + std::to_string(precision) + " bits");
            // x and want are built before the default precision changes, so they keep 256 and 320
            // bits whatever precision is under test.
            Double x(Z(c.numerator), 256);
            mpf_div_2exp(x.get_mpf_t(), x.get_mpf_t(), c.halvings);
            const Double want = timesPowerOfTwo(c.mantissa, c.exponent);
            mpf_set_default_prec(precision);
            // epsilon at the precision under test, copied before the restore.
            const Double tolerance(velk::epsilon());
            Double sinhPlus, sinhMinus, coshPlus, coshMinus;
            const std::string out = captureStderr([&] {
                sinhPlus = velk::sinh(x);
                sinhMinus = velk::sinh(Double(-x));
                coshPlus = velk::cosh(x);
                coshMinus = velk::cosh(Double(-x));
            });
            // Restored before the assertions, as in the constant tests.
            mpf_set_default_prec(saved);
            EXPECT_EQ(out, "");
            EXPECT_TRUE(relativelyNear(sinhPlus, want, tolerance));
            // sinh(-x) must give the negated reference and cosh(-x) the reference itself, by
            // oddness and evenness.
            EXPECT_TRUE(relativelyNear(sinhMinus, Double(-want), tolerance));
            EXPECT_TRUE(relativelyNear(coshPlus, want, tolerance));
            EXPECT_TRUE(relativelyNear(coshMinus, want, tolerance));
        }
    }
}

TEST(RealFunctionFailureTest, TanFallsBackThroughFmodWhenItsArgumentIsTooLargeToReduce) {
    // Both fmod reductions fail (debug lines): the sine falls back to zero, the cosine to one,
    // so the quotient is zero without tan's own report of a zero cosine.
    Double got;
    // 1e40 at 64 bits is too large for fmod to reduce modulo 2 pi, as in the FmodWithHugeRatio
    // case.
    const std::string out = captureStderr([&] { got = velk::tan(Double("1e40")); });
    EXPECT_EQ(got, 0);
    // The debug lines from fmod must be present, and tan's own zero-cosine report absent, because
    // the fallback cosine is one.
    EXPECT_NE(out.find("problems..."), std::string::npos) << out;
    EXPECT_EQ(out.find("where the cosine is zero"), std::string::npos) << out;
}

// --- the series against their former term-by-term form ---------------------------------------

// The series form every term from scratch in this reference: each power by int_pow, each
// rising factorial by pochhammer, each factorial from its table, each sign by power_sign. The
// library carries powers and products from one term to the next instead, with the same chain
// of roundings, so every result must be the same bits at the same precision.
namespace former {

// The stopping rule shared by these reference series: stop once |term / sum| <= epsilon, with the
// quotient taken at the wider of the two precisions; a zero sum stops only on a zero term, so
// sin(0) ends after its first term.
bool converged(const Double& term, const Double& sum) {
    if (sum == 0) {
        return term == 0;
    }
    const mp_bitcnt_t precision =
        term.get_prec() > sum.get_prec() ? term.get_prec() : sum.get_prec();
    // epsilon() is taken at the default precision in force, which the bit-identity test sets
    // before each argument.
    return velk::abs(Double(term / sum, precision)) <= velk::epsilon();
}

// k is 1 for odd powers (the sine, or sinh without alternation) and 0 for even ones (the cosine);
// term n uses the power 2n + k and its factorial, e.g. n = 2 and k = 1 give a^5 / 120.
Double sineCosine(const Double& a, int k, bool alternating) {
    Double sum("0");
    Double term;
    for (Z n = 0;; ++n) {
        const Z power = 2 * n + k;
        const Z sign = alternating ? velk::power_sign(n) : Z(1);
        term = Double(sign) * velk::int_pow(a, power) / Double(velk::factorial(power));
        sum += term;
        if (converged(term, sum)) {
            return sum;
        }
    }
}

// The plain sum of y^n / n! from n = 0, with no reduction, used only on the small arguments of the
// exp case.
Double exp(const Double& y) {
    Double sum("0");
    Double term;
    for (Z n = 0;; ++n) {
        term = velk::int_pow(y, n) / Double(velk::factorial(n));
        sum += term;
        if (converged(term, sum)) {
            return sum;
        }
    }
}

// Square roots bring w into [0.9, 1.1] while k doubles, so log x = k log w; e.g. 3.5 takes four
// roots, w about 1.0815 and k = 16. The series in z = w - 1 is z - z^2/2 + z^3/3 - ..., with
// power_sign(n + 1) giving each sign.
Double log(const Double& x) {
    Z k = 1;
    Double w(x);
    while (w > Double("1.1")) {
        w = velk::sqrt(w);
        k *= 2;
    }
    while (w < Double("0.9")) {
        w = velk::sqrt(w);
        k *= 2;
    }
    const Double z(w - velk::one());
    Double sum("0");
    Double term;
    for (Z n = 1;; ++n) {
        term = Double(velk::power_sign(n + 1)) * velk::int_pow(z, n) / Double(n);
        sum += term;
        if (converged(term, sum)) {
            break;
        }
    }
    // The wider of the sum's precision and the default, because the test compares precisions as
    // well as values.
    const mp_bitcnt_t precision =
        sum.get_prec() > mpf_get_default_prec() ? sum.get_prec() : mpf_get_default_prec();
    return Double(Double(k) * sum, precision);
}

// Terms (1/2)_n x^(2n+1) / ((2n + 1) n!), with pochhammer giving the rising product (1/2)(3/2)...;
// n = 1 gives x^3 / 6. Alternating signs turn the asin series into that of asinh.
Double asinMaclaurin(const Double& x, bool alternating) {
    const Double half("0.5");
    Double sum("0");
    Double term;
    for (Z n = 0;;) {
        const Z denominator = (2 * n + 1) * velk::factorial(n);
        const Z sign = alternating ? velk::power_sign(n) : Z(1);
        term = Double(sign) * velk::pochhammer(half, n) * velk::int_pow(x, 2 * n + 1)
               / Double(denominator);
        sum += term;
        ++n;
        // n is raised before the test, so the cap counts terms: at most as many as the default
        // precision has bits, e.g. 64 at 64 bits, even if the ratio never falls below epsilon.
        if (n > Z(mpf_get_default_prec()) || converged(term, sum)) {
            return sum;
        }
    }
}

// Series in w: (1/2)_n w^n / (2^n (2n + 1) n!), so n = 1 gives w / 12; asinNearOne multiplies the
// sum by sqrt(2) sqrt(w).
Double asinAroundOne(const Double& w) {
    const Double half("0.5");
    Double sum("0");
    Double term;
    for (Z n = 0;;) {
        const Z denominator = (2 * n + 1) * velk::factorial(n);
        term = velk::pochhammer(half, n) * velk::int_pow(w, n)
               / (velk::int_pow(velk::two(), n) * Double(denominator));
        sum += term;
        ++n;
        if (n > Z(mpf_get_default_prec()) || converged(term, sum)) {
            return sum;
        }
    }
}

// asin for 0.5 < |x| <= 1 through the series around one.
Double asinNearOne(const Double& x) {
    // For positive x, w = 1 - x and asin x = pi/2 - sqrt(2) sqrt(w) S(w), so x = 1 gives w = 0 and
    // halfpi; negative x uses w = 1 + x and the same form negated.
    if (x > 0) {
        const Double w(velk::one() - x);
        return Double(velk::halfpi() - velk::sqrt(velk::two()) * velk::sqrt(w) * asinAroundOne(w));
    }
    const Double w(velk::one() + x);
    return Double(velk::sqrt(velk::two()) * velk::sqrt(w) * asinAroundOne(w) - velk::halfpi());
}

}  // namespace former

struct SeriesCase {
    std::string name;
    // The velk function under test.
    std::function<Double(const Double&)> library;
    // The term-by-term computation from namespace former, after any reduction applied to the
    // argument.
    std::function<Double(const Double&)> reference;
    // Parsed afresh at each precision, so the same text gives a wider value at 512 bits.
    std::vector<const char*> arguments;
};

std::ostream& operator<<(std::ostream& out, const SeriesCase& c) {
    return out << c.name;
}

class SeriesBitIdentityTest : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(SeriesBitIdentityTest, GivesTheBitsOfTheTermByTermSeries) {
    const SeriesCase& c = GetParam();
    const mp_bitcnt_t saved = mpf_get_default_prec();
    // Four precisions, including 200 bits, which is not a whole number of 64-bit limbs.
    for (const mp_bitcnt_t precision : {64UL, 128UL, 200UL, 512UL}) {
        mpf_set_default_prec(precision);
        for (const char* text : c.arguments) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(precision) + " bits");
            const Double x(text);
            const Double got = c.library(x);
            const Double want = c.reference(x);
            // Equal values and equal precisions: the same bits, not merely close ones.
            EXPECT_EQ(got, want);
            EXPECT_EQ(got.get_prec(), want.get_prec());
        }
    }
    // Non-fatal EXPECTs let the loop finish, so the restore is reached after a failure too.
    mpf_set_default_prec(saved);
}

// The sin and cos references reduce by fmod with twopi first, so arguments up to 1234.5 test the
// reduction as well; the sinh, asinh and exp arguments stay small enough for their plain series.
const std::vector<SeriesCase> kSeriesCases = {
    {"sin",
     [](const Double& x) { return velk::sin(x); },
     [](const Double& x) { return former::sineCosine(velk::fmod(x, velk::twopi()), 1, true); },
     {"1e-15", "0.001", "0.3", "1", "2.3", "3.14159", "6.2", "40.7", "1234.5"}                                                                      },
    {"cos",
     [](const Double& x) { return velk::cos(x); },
     [](const Double& x) { return former::sineCosine(velk::fmod(x, velk::twopi()), 0, true); },
     {"1e-15", "0.001", "0.3", "1", "2.3", "-2.3", "6.2", "-40.7", "1234.5"}                                                                        },
    {"sinh",
     [](const Double& x) { return velk::sinh(x); },
     [](const Double& x) { return former::sineCosine(x, 1, false); },
     {"1e-40", "1e-7", "0.01", "0.5", "-0.5", "0.999"}                                                                                              },
    {"exp",
     [](const Double& x) { return velk::exp(x); },
     [](const Double& x) {
         // The reference works at the wider of the argument's precision and the default, so at 512
         // bits the 64-bit-wide input is widened first; the bit comparison requires the library's
         // exp to do the same.
         const mp_bitcnt_t precision =
             x.get_prec() > mpf_get_default_prec() ? x.get_prec() : mpf_get_default_prec();
         return former::exp(Double(x, precision));
     },                                                                                         {"1e-15", "0.001", "0.25", "-0.25", "0.7", "-0.999"}},
    {"log",
     [](const Double& x) { return velk::log(x); },
     [](const Double& x) { return former::log(x); },
     {"1.05", "0.95", "3.5", "0.001", "10", "1234567.125", "1.0000000001"}                                                                          },
    {"asin small",
     [](const Double& x) { return velk::asin(x); },
     [](const Double& x) { return former::asinMaclaurin(x, false); },
     {"1e-12", "0.001", "0.3", "-0.3", "0.5", "-0.5"}                                                                                               },
    {"asin near one",
     [](const Double& x) { return velk::asin(x); },
     [](const Double& x) { return former::asinNearOne(x); },
     {"0.5000001", "0.7", "-0.7", "0.99", "-0.999999", "0.999999999999999999999999999999"}                                                          },
    {"asinh small",
     [](const Double& x) { return velk::asinh(x); },
     [](const Double& x) { return former::asinMaclaurin(x, true); },
     {"1e-40", "1e-9", "0.01", "0.3", "-0.3", "0.49"}                                                                                               },
};

INSTANTIATE_TEST_SUITE_P(Table, SeriesBitIdentityTest, ::testing::ValuesIn(kSeriesCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == ' ') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
