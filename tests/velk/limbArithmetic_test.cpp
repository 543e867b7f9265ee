#include "velk/limbArithmetic.h"

#include "velk/double.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using velk::Double;

const mp_limb_t kMax = GMP_NUMB_MAX;
const mp_limb_t kHalf = static_cast<mp_limb_t>(1) << 63;

// --- the operations, each as the kernel and as GMP's own function -------------------------------

typedef void (*Operation)(mpf_ptr, mpf_srcptr, mpf_srcptr);

struct OperationCase {
    const char* name;
    Operation kernel;
    Operation gmp;
    bool divides;
};

const std::vector<OperationCase> kOperations = {
    {"multiply", velk::multiplyInto, mpf_mul, false},
    {"add",      velk::addInto,      mpf_add, false},
    {"subtract", velk::subtractInto, mpf_sub, false},
    {"divide",   velk::divideInto,   mpf_div, true },
};

// --- values given limb by limb ----------------------------------------------------------------

// A value's sign, exponent and limbs, least significant first; the top limb is non-zero unless
// there are none (zero, exponent 0).
struct Limbs {
    bool negative = false;
    mp_exp_t exp = 0;
    std::vector<mp_limb_t> d;
};

std::string describe(const Limbs& x) {
    std::string text = x.negative ? "-[" : "+[";
    for (std::size_t n = x.d.size(); n-- > 0;) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%016lx", static_cast<unsigned long>(x.d[n]));
        text += buffer;
        text += n == 0 ? "" : " ";
    }
    return text + "]e" + std::to_string(x.exp);
}

// A source operand whose limb array holds exactly its limbs, so that a read past them is a
// heap overflow under the address sanitizer.
class Operand {
public:
    explicit Operand(const Limbs& x) : limbs_(new mp_limb_t[x.d.empty() ? 1 : x.d.size()]) {
        const mp_size_t size = static_cast<mp_size_t>(x.d.size());
        for (mp_size_t n = 0; n < size; ++n) {
            limbs_[n] = x.d[n];
        }
        value_._mp_prec = size < 2 ? 1 : static_cast<int>(size - 1);
        value_._mp_size = static_cast<int>(x.negative ? -size : size);
        value_._mp_exp = size == 0 ? 0 : x.exp;
        value_._mp_d = limbs_.get();
    }
    mpf_srcptr get() const { return &value_; }

private:
    std::unique_ptr<mp_limb_t[]> limbs_;
    __mpf_struct value_;
};

// A destination of the given precision in bits, optionally holding a value to start with.
class Result {
public:
    explicit Result(mp_bitcnt_t bits) { mpf_init2(value_, bits); }
    ~Result() { mpf_clear(value_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    // The number of limbs a value may have in it.
    mp_size_t capacity() const { return value_->_mp_prec + 1; }
    // Holds x, which has at most capacity() limbs.
    void hold(const Limbs& x) {
        const mp_size_t size = static_cast<mp_size_t>(x.d.size());
        for (mp_size_t n = 0; n < size; ++n) {
            value_->_mp_d[n] = x.d[n];
        }
        value_->_mp_size = static_cast<int>(x.negative ? -size : size);
        value_->_mp_exp = size == 0 ? 0 : x.exp;
    }
    mpf_ptr get() { return value_; }

private:
    mpf_t value_;
};

// Sign, size, exponent and every limb of got equal to want's.
::testing::AssertionResult sameLimbs(mpf_srcptr got, mpf_srcptr want) {
    if (got->_mp_size != want->_mp_size || got->_mp_exp != want->_mp_exp) {
        return ::testing::AssertionFailure()
               << "size " << got->_mp_size << " exponent " << got->_mp_exp << ", GMP's size "
               << want->_mp_size << " exponent " << want->_mp_exp;
    }
    const mp_size_t size = want->_mp_size < 0 ? -want->_mp_size : want->_mp_size;
    for (mp_size_t n = 0; n < size; ++n) {
        if (got->_mp_d[n] != want->_mp_d[n]) {
            return ::testing::AssertionFailure() << "limb " << n << ": " << std::hex
                                                 << got->_mp_d[n] << ", GMP's " << want->_mp_d[n];
        }
    }
    return ::testing::AssertionSuccess();
}

// --- one case under every aliasing form -------------------------------------------------------

enum class Aliasing { kNone, kResultIsU, kResultIsV, kUIsV, kAll };

const std::vector<std::pair<Aliasing, const char*>> kAliasings = {
    {Aliasing::kNone,      "r, u, v distinct"},
    {Aliasing::kResultIsU, "r == u"          },
    {Aliasing::kResultIsV, "r == v"          },
    {Aliasing::kUIsV,      "u == v"          },
    {Aliasing::kAll,       "r == u == v"     },
};

// The kernel against GMP's function for u op v into a result of resultBits, under one aliasing
// form (an aliased operand is held in the result, which must then have room for its limbs;
// where u == v, u stands for both).
::testing::AssertionResult agrees(const OperationCase& op, const Limbs& u, const Limbs& v,
                                  mp_bitcnt_t resultBits, Aliasing aliasing) {
    const Limbs& second = (aliasing == Aliasing::kUIsV || aliasing == Aliasing::kAll) ? u : v;
    if (op.divides && second.d.empty()) {
        return ::testing::AssertionSuccess();
    }
    const Limbs& held = aliasing == Aliasing::kResultIsV ? v : u;
    const bool holds = aliasing == Aliasing::kResultIsU || aliasing == Aliasing::kResultIsV
                       || aliasing == Aliasing::kAll;
    Result got(resultBits);
    Result want(resultBits);
    if (holds) {
        if (static_cast<mp_size_t>(held.d.size()) > got.capacity()) {
            return ::testing::AssertionSuccess();
        }
        got.hold(held);
        want.hold(held);
    }
    const Operand uOperand(u);
    const Operand vOperand(v);
    switch (aliasing) {
        case Aliasing::kNone:
            op.kernel(got.get(), uOperand.get(), vOperand.get());
            op.gmp(want.get(), uOperand.get(), vOperand.get());
            break;
        case Aliasing::kResultIsU:
            op.kernel(got.get(), got.get(), vOperand.get());
            op.gmp(want.get(), want.get(), vOperand.get());
            break;
        case Aliasing::kResultIsV:
            op.kernel(got.get(), uOperand.get(), got.get());
            op.gmp(want.get(), uOperand.get(), want.get());
            break;
        case Aliasing::kUIsV:
            op.kernel(got.get(), uOperand.get(), uOperand.get());
            op.gmp(want.get(), uOperand.get(), uOperand.get());
            break;
        case Aliasing::kAll:
            op.kernel(got.get(), got.get(), got.get());
            op.gmp(want.get(), want.get(), want.get());
            break;
    }
    return sameLimbs(got.get(), want.get());
}

// Precisions of the result: the default (two limbs), three and four limbs (the fast path's
// bound), and five limbs (GMP's own function).
const std::vector<mp_bitcnt_t> kResultBits = {64, 128, 192, 256};

// The copy against mpf_set at every result precision (also into the value itself), and the
// comparison against mpf_cmp both ways and of each operand with itself.
::testing::AssertionResult copiesAndComparesLikeGmp(const Limbs& u, const Limbs& v) {
    const Operand uOperand(u);
    const Operand vOperand(v);
    for (const mp_bitcnt_t bits : kResultBits) {
        Result got(bits);
        Result want(bits);
        velk::assignInto(got.get(), uOperand.get());
        mpf_set(want.get(), uOperand.get());
        ::testing::AssertionResult copied = sameLimbs(got.get(), want.get());
        if (!copied) {
            return copied << " (copy at " << bits << " bits)";
        }
        if (static_cast<mp_size_t>(u.d.size()) <= got.capacity()) {
            got.hold(u);
            want.hold(u);
            velk::assignInto(got.get(), got.get());
            mpf_set(want.get(), want.get());
            copied = sameLimbs(got.get(), want.get());
            if (!copied) {
                return copied << " (copy into itself at " << bits << " bits)";
            }
        }
    }
    const std::pair<mpf_srcptr, mpf_srcptr> pairs[] = {
        {uOperand.get(), vOperand.get()},
        {vOperand.get(), uOperand.get()},
        {uOperand.get(), uOperand.get()},
        {vOperand.get(), vOperand.get()},
    };
    for (const auto& pair : pairs) {
        const int got = velk::compare(pair.first, pair.second);
        const int want = mpf_cmp(pair.first, pair.second);
        if (got != (want > 0) - (want < 0)) {
            return ::testing::AssertionFailure() << "compare gives " << got << ", mpf_cmp " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

// Every operation, result precision and aliasing form for the operands u and v.
void checkEverywhere(const Limbs& u, const Limbs& v) {
    ASSERT_TRUE(copiesAndComparesLikeGmp(u, v)) << describe(u) << " and " << describe(v);
    for (const OperationCase& op : kOperations) {
        for (const mp_bitcnt_t bits : kResultBits) {
            for (const auto& aliasing : kAliasings) {
                const ::testing::AssertionResult result = agrees(op, u, v, bits, aliasing.first);
                ASSERT_TRUE(result) << op.name << " of " << describe(u) << " and " << describe(v)
                                    << " at " << bits << " bits, " << aliasing.second;
            }
        }
    }
}

// --- seeded random values ---------------------------------------------------------------------

std::vector<mp_limb_t> randomLimbs(std::mt19937_64& rng, std::size_t count) {
    static const mp_limb_t special[] = {0, 1, kMax, kHalf, kMax - 1, kHalf - 1, kHalf + 1};
    std::vector<mp_limb_t> d(count);
    const bool plain = rng() % 2 == 0;
    for (mp_limb_t& limb : d) {
        limb = plain || rng() % 2 == 0 ? rng() : special[rng() % 7];
    }
    while (!d.empty() && d.back() == 0) {
        d.back() = rng();
    }
    return d;
}

// Random values of 0 to 4 limbs (now and then up to 7, beyond every fast precision), random
// signs, exponents 0 to 4 limbs apart either way: all operations, precisions and aliasings.
TEST(LimbArithmeticTest, RandomValuesGiveGmpsLimbs) {
    std::mt19937_64 rng(20240611);
    for (int n = 0; n < 12000; ++n) {
        const std::size_t uCount = rng() % 8 == 0 ? rng() % 8 : rng() % 5;
        const std::size_t vCount = rng() % 8 == 0 ? rng() % 8 : rng() % 5;
        Limbs u;
        Limbs v;
        u.d = randomLimbs(rng, uCount);
        v.d = randomLimbs(rng, vCount);
        u.negative = rng() % 2 == 0;
        v.negative = rng() % 2 == 0;
        u.exp = static_cast<mp_exp_t>(rng() % 7) - 3;
        v.exp = u.exp + static_cast<mp_exp_t>(rng() % 9) - 4;
        checkEverywhere(u, v);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// --- adversarial limb patterns ----------------------------------------------------------------

// A pattern makes a pair of operands of `count` limbs (1 to 4) from a seeded generator; each
// pair is then tried under all four sign combinations.
struct Pattern {
    const char* name;
    std::pair<Limbs, Limbs> (*make)(std::mt19937_64& rng, std::size_t count);
};

Limbs withLimbs(std::vector<mp_limb_t> d, mp_exp_t exp = 0) {
    Limbs x;
    x.d = std::move(d);
    x.exp = exp;
    return x;
}

// x + 1 ulp in its lowest limb, the carry rippling up (a carry out of the top adds a limb).
Limbs nextUp(Limbs x) {
    for (mp_limb_t& limb : x.d) {
        if (++limb != 0) {
            return x;
        }
    }
    x.d.push_back(1);
    ++x.exp;
    return x;
}

const std::vector<Pattern> kPatterns = {
    {"special limbs",
     [](std::mt19937_64& rng, std::size_t count) {
         static const mp_limb_t special[] = {0, 1, kMax, kHalf};
         std::vector<mp_limb_t> a(count);
         std::vector<mp_limb_t> b(rng() % 4 + 1);
         for (mp_limb_t& limb : a) {
             limb = special[rng() % 4];
         }
         for (mp_limb_t& limb : b) {
             limb = special[rng() % 4];
         }
         a.back() = a.back() == 0 ? 1 : a.back();
         b.back() = b.back() == 0 ? kMax : b.back();
         const mp_exp_t e = static_cast<mp_exp_t>(rng() % 9) - 4;
         return std::make_pair(withLimbs(a), withLimbs(b, e));
     }},
    {"x and x + ulp",
     [](std::mt19937_64& rng, std::size_t count) {
         const Limbs x = withLimbs(randomLimbs(rng, count), 1);
         return std::make_pair(x, nextUp(x));
     }},
    {"x and x",
     [](std::mt19937_64& rng, std::size_t count) {
         const Limbs x = withLimbs(randomLimbs(rng, count), -2);
         return std::make_pair(x, x);
     }},
    {"lowest limb differs",
     [](std::mt19937_64& rng, std::size_t count) {
         const Limbs x = withLimbs(randomLimbs(rng, count));
         Limbs y = x;
         y.d.front() = rng() % 2 == 0 ? rng() : 0;
         y.d.back() = y.d.back() == 0 ? 1 : y.d.back();
         return std::make_pair(x, y);
     }},
    {"leading limbs equal, different lengths",
     [](std::mt19937_64& rng, std::size_t count) {
         const Limbs x = withLimbs(randomLimbs(rng, count), 3);
         Limbs y = x;
         const std::size_t kept = rng() % count + 1;
         y.d.erase(y.d.begin(), y.d.begin() + (count - kept));
         const std::vector<mp_limb_t> below = randomLimbs(rng, rng() % 3);
         y.d.insert(y.d.begin(), below.begin(), below.end());
         return std::make_pair(x, y);
     }},
    {"x + 1 000 and x fff",
     [](std::mt19937_64& rng, std::size_t count) {
         const mp_limb_t top = rng() % 2 == 0 ? rng() % 4 + 1 : rng() | 1;
         std::vector<mp_limb_t> a(count, 0);
         std::vector<mp_limb_t> b(rng() % 4 + 1, kMax);
         a.back() = top;
         b.back() = top - 1 == 0 ? kMax : top - 1;
         if (rng() % 3 == 0) {
             b.front() = rng();
         }
         if (rng() % 3 == 0) {
             a.front() |= 1;
         }
         return std::make_pair(withLimbs(a), withLimbs(b));
     }},
    {"1 000 and fff one limb apart",
     [](std::mt19937_64& rng, std::size_t count) {
         std::vector<mp_limb_t> a(count, 0);
         std::vector<mp_limb_t> b(rng() % 4 + 1, kMax);
         a.back() = 1;
         if (rng() % 3 == 0) {
             a.front() = rng() % 2 == 0 ? 1 : rng();
         }
         if (rng() % 3 == 0) {
             b.front() = rng();
         }
         return std::make_pair(withLimbs(a, 1), withLimbs(b, 0));
     }},
    {"carries through every limb",
     [](std::mt19937_64& rng, std::size_t count) {
         std::vector<mp_limb_t> a(count, kMax);
         std::vector<mp_limb_t> b(rng() % 4 + 1, 0);
         b.back() = rng() % 2 == 0 ? 1 : kMax;
         b.front() |= 1;
         const mp_exp_t e = -static_cast<mp_exp_t>(rng() % 5);
         return std::make_pair(withLimbs(a), withLimbs(b, e));
     }},
    {"borrows through every limb",
     [](std::mt19937_64& rng, std::size_t count) {
         std::vector<mp_limb_t> a(count, 0);
         a.back() = rng() % 2 == 0 ? 1 : kHalf;
         std::vector<mp_limb_t> b = randomLimbs(rng, rng() % 4 + 1);
         const mp_exp_t e = -static_cast<mp_exp_t>(rng() % 5);
         return std::make_pair(withLimbs(a), withLimbs(b, e));
     }},
    {"low zero limbs",
     [](std::mt19937_64& rng, std::size_t count) {
         std::vector<mp_limb_t> a = randomLimbs(rng, count);
         std::vector<mp_limb_t> b = randomLimbs(rng, rng() % 4 + 1);
         for (std::size_t n = 0; n + 1 < a.size(); ++n) {
             a[n] = rng() % 2 == 0 ? 0 : a[n];
         }
         b.front() = b.size() > 1 ? 0 : b.front();
         const mp_exp_t e = static_cast<mp_exp_t>(rng() % 5) - 2;
         return std::make_pair(withLimbs(a), withLimbs(b, e));
     }},
    {"divisor of one limb and powers of two",
     [](std::mt19937_64& rng, std::size_t count) {
         const mp_limb_t small[] = {1, 2, 3, kHalf, kMax, rng()};
         std::vector<mp_limb_t> b(1 + rng() % 2, 0);
         b.back() = small[rng() % 6];
         return std::make_pair(withLimbs(randomLimbs(rng, count)), withLimbs(b));
     }},
    {"divisor's leading limbs repeated in the dividend",
     [](std::mt19937_64& rng, std::size_t count) {
         // v of one to three limbs with top limb 1, 2^63, 2^63 + 1 or B - 1 (shifted by 63, 0,
         // 0 and 0 bits when normalised); u starts with v's own leading limbs, so that the
         // remainder's leading limbs meet the divisor's and the quotient limb estimate is at
         // its limit (B - 1, or one or two corrections).
         static const mp_limb_t tops[] = {1, kHalf, kHalf + 1, kMax};
         std::vector<mp_limb_t> b = randomLimbs(rng, count % 3 + 1);
         b.back() = tops[rng() % 4];
         std::vector<mp_limb_t> a = randomLimbs(rng, rng() % 3);
         a.insert(a.end(), b.begin(), b.end());
         if (rng() % 2 == 0) {
             a.back() = a.back() == 1 ? 1 : a.back() - 1;
         }
         return std::make_pair(withLimbs(a, 1), withLimbs(b, 0));
     }},
    {"quotient limb estimated one too large",
     [](std::mt19937_64& rng, std::size_t count) {
         // v's leading limbs (v2 v1) with its top bit set and non-zero limbs below; u is k
         // (v2 v1) followed by zeros, so the trial quotient limb k from the leading limbs
         // exceeds the true one, k - 1, and the division must add v back.
         std::vector<mp_limb_t> b = randomLimbs(rng, count % 3 + 3);
         b.back() |= kHalf;
         b.front() |= 1;
         const mp_limb_t v2 = b.back();
         const mp_limb_t v1 = b[b.size() - 2];
         const mp_limb_t k = rng() % 2 == 0 ? rng() % 3 + 1 : rng();
         const unsigned __int128 low = static_cast<unsigned __int128>(k) * v1;
         const unsigned __int128 high = static_cast<unsigned __int128>(k) * v2 + (low >> 64);
         std::vector<mp_limb_t> a = {0, static_cast<mp_limb_t>(low), static_cast<mp_limb_t>(high),
                                     static_cast<mp_limb_t>(high >> 64)};
         while (a.back() == 0) {
             a.pop_back();
         }
         return std::make_pair(withLimbs(a, 1), withLimbs(b, 0));
     }},
};

void PrintTo(const Pattern& pattern, std::ostream* out) {
    *out << pattern.name;
}

class LimbPatternTest : public ::testing::TestWithParam<Pattern> {};

TEST_P(LimbPatternTest, GivesGmpsLimbs) {
    std::mt19937_64 rng(7);
    for (int n = 0; n < 600; ++n) {
        const std::size_t count = n % 4 + 1;
        std::pair<Limbs, Limbs> operands = GetParam().make(rng, count);
        for (int signs = 0; signs < 4; ++signs) {
            operands.first.negative = (signs & 1) != 0;
            operands.second.negative = (signs & 2) != 0;
            checkEverywhere(operands.first, operands.second);
            checkEverywhere(operands.second, operands.first);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LimbPatternTest, ::testing::ValuesIn(kPatterns),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// --- a chain of operations ----------------------------------------------------------------------

// exp(x) and cos(x) by their series, each term from the last by a product and a quotient and
// added to or taken from the sum, once through the kernels and once through GMP's functions:
// every intermediate value bit-identical, at the default precision and beyond.
TEST(LimbArithmeticTest, SeriesChainIsBitIdentical) {
    for (const mp_bitcnt_t bits : {64UL, 128UL, 192UL, 320UL}) {
        for (const char* text : {"0.7390851332151606416553", "-2.5", "1e-5", "13.25"}) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(bits) + " bits");
            const Double x(text, bits);
            Double kernelSum(1, bits);
            Double kernelTerm(1, bits);
            Double gmpSum(1, bits);
            Double gmpTerm(1, bits);
            Double k(0, bits);
            for (int n = 1; n < 40; ++n) {
                k = n;
                velk::multiplyInto(kernelTerm.get_mpf_t(), kernelTerm.get_mpf_t(), x.get_mpf_t());
                velk::divideInto(kernelTerm.get_mpf_t(), kernelTerm.get_mpf_t(), k.get_mpf_t());
                mpf_mul(gmpTerm.get_mpf_t(), gmpTerm.get_mpf_t(), x.get_mpf_t());
                mpf_div(gmpTerm.get_mpf_t(), gmpTerm.get_mpf_t(), k.get_mpf_t());
                if (n % 4 == 2) {
                    velk::subtractInto(kernelSum.get_mpf_t(), kernelSum.get_mpf_t(),
                                       kernelTerm.get_mpf_t());
                    mpf_sub(gmpSum.get_mpf_t(), gmpSum.get_mpf_t(), gmpTerm.get_mpf_t());
                } else {
                    velk::addInto(kernelSum.get_mpf_t(), kernelTerm.get_mpf_t(),
                                  kernelSum.get_mpf_t());
                    mpf_add(gmpSum.get_mpf_t(), gmpTerm.get_mpf_t(), gmpSum.get_mpf_t());
                }
                ASSERT_TRUE(sameLimbs(kernelTerm.get_mpf_t(), gmpTerm.get_mpf_t())) << "term " << n;
                ASSERT_TRUE(sameLimbs(kernelSum.get_mpf_t(), gmpSum.get_mpf_t())) << "sum " << n;
            }
            // A difference of nearly equal values, then its square: the cancellation paths.
            Double kernelDifference(0, bits);
            Double gmpDifference(0, bits);
            velk::subtractInto(kernelDifference.get_mpf_t(), kernelSum.get_mpf_t(),
                               Double(kernelSum * (1 + 1e-15), bits).get_mpf_t());
            mpf_sub(gmpDifference.get_mpf_t(), gmpSum.get_mpf_t(),
                    Double(gmpSum * (1 + 1e-15), bits).get_mpf_t());
            velk::multiplyInto(kernelDifference.get_mpf_t(), kernelDifference.get_mpf_t(),
                               kernelDifference.get_mpf_t());
            mpf_mul(gmpDifference.get_mpf_t(), gmpDifference.get_mpf_t(),
                    gmpDifference.get_mpf_t());
            ASSERT_TRUE(sameLimbs(kernelDifference.get_mpf_t(), gmpDifference.get_mpf_t()));
        }
    }
}

}  // namespace
