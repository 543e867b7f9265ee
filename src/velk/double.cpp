// Constants and elementary functions on velk::Double, computed by the library's own power
// series (nothing here goes through the C math library).
//
// Series convention: the sum starts as "0" at the default precision, every term is a Double at
// the default precision, and summation stops after the first term with |term / sum| <= epsilon.

#include "velk/double.h"

#include "velk/builtOnce.h"
#include "velk/cache.h"
#include "velk/debug.h"
#include "velk/gmpAllocation.h"

#include <climits>
#include <limits>
#include <mutex>
#include <vector>

namespace velk {

namespace {

// GMP allocates through the library's functions (gmpAllocation.cpp, installed before any other
// initialisation); naming them here links them into every program that uses Doubles.
[[maybe_unused]] const bool kLibraryAllocation = gmpAllocation::inUse();

mp_bitcnt_t defaultPrecision() {
    return mpf_get_default_prec();
}

// Precision of a result made from two operands: the larger of the two.
mp_bitcnt_t largerPrecision(const Double& a, const Double& b) {
    return a.get_prec() > b.get_prec() ? a.get_prec() : b.get_prec();
}

mp_bitcnt_t largerPrecision(const Double& a, mp_bitcnt_t b) {
    return a.get_prec() > b ? a.get_prec() : b;
}

// A Double truncated toward zero to an integer.
Z truncateToZ(const Double& x) {
    Z result;
    mpz_set_f(result.get_mpz_t(), x.get_mpf_t());
    return result;
}

// The series stop rule |term / sum| <= tolerance. A sum of exactly zero (possible only after
// complete cancellation) is treated as converged when the term is zero too, and never divided
// by.
bool converged(const Double& term, const Double& sum, const Double& tolerance) {
    if (sum == 0) {
        return term == 0;
    }
    const Double ratio(term / sum, largerPrecision(term, sum));
    return abs(ratio) <= tolerance;
}

// Caching rule shared by all constants: one value for each precision, computed at that
// precision on the first call made for it (by one thread, however many ask at once) and
// returned as the same object at every later call for it. compute(precision) builds the value
// at the precision it is given, every literal and operand of it included, never at the default
// precision, which it does not read. Every constant passes its own lambda, whose type gives it
// its own holder.
template <class Compute>
const Double& cachedConstant(mp_bitcnt_t precision, Compute compute) {
    static BuiltOnce<mp_bitcnt_t, Double> values;
    return values.get(precision, compute);
}

// Square-root reduction of log: replaces b by b^(1/k) with k a power of two so that
// 0.9 <= b <= 1.1; b must be positive.
void reduceBySquareRoots(Double& b, Z& k) {
    const Double upper("1.1");
    const Double lower("0.9");
    while (b > upper) {
        b = sqrt(b);
        k *= 2;
    }
    while (b < lower) {
        b = sqrt(b);
        k *= 2;
    }
}

// The powers x^0, x^1, x^2, ... of one base in turn, each the very value (and precision) that
// int_pow(x, n) gives: int_pow forms x^n by n - 1 products x x ... x in this order, so carrying
// the last product one factor further repeats its chain of roundings exactly, at one product
// per power instead of n - 1.
class PowerSequence {
public:
    // x must outlive the sequence.
    explicit PowerSequence(const Double& x)
        : x_(x), product_(x), exponent_(1), negligible_(abs(x) < epsilon()) {}

    // x^n; n must not decrease from one call to the next.
    const Double& at(unsigned long n) {
        if (n == 0) {
            return one();
        }
        if (n == 1) {
            return x_;
        }
        // int_pow's rule: a base below the tolerance to a power of three or more is zero.
        if (n >= 3 && negligible_) {
            return zero();
        }
        for (; exponent_ < n; ++exponent_) {
            product_ *= x_;
        }
        return product_;
    }

private:
    const Double& x_;
    Double product_;  // x^exponent_, at the precision of x
    unsigned long exponent_;
    bool negligible_;
};

// The rising factorials (x)_0, (x)_1, (x)_2, ... of one x in turn, each the very value that
// pochhammer(x, n) gives: its product one() (x) (x + 1) ... is carried one factor further per
// step, in the same order and at the same precision.
class RisingFactorialSequence {
public:
    // x must outlive the sequence.
    explicit RisingFactorialSequence(const Double& x)
        : x_(x), product_(one()), factor_(0, product_.get_prec()), count_(0) {}

    // (x)_n; n must not decrease from one call to the next.
    const Double& at(unsigned long n) {
        if (n == 0) {
            return one();
        }
        for (; count_ < n; ++count_) {
            factor_ = x_ + Double(Z(count_));
            product_ *= factor_;
        }
        if (n == 1) {
            return x_;
        }
        return product_;
    }

private:
    const Double& x_;
    Double product_;  // (x)_count_
    Double factor_;
    unsigned long count_;
};

// The series S = sum over n of (1/2)_n w^n / (2^n (2n+1) n!) of asin(1 - w) = pi/2 - sqrt(2w) S.
// x is the argument of asin, for the iteration-limit warning.
Double asinSeriesAroundOne(const Double& w, const Double& x);

// Iteration cap of the asin series: the default precision in bits.
bool asinIterationLimitHit(const Z& n, const Double& x) {
    if (n > Z(defaultPrecision())) {
        VELK_WARNING("max number of iterations hit while computing asin(%20.12Fg)", x.get_mpf_t());
        return true;
    }
    return false;
}

Double asinSeriesAroundOne(const Double& w, const Double& x) {
    const Double tolerance(epsilon());
    const Double half("0.5");
    RisingFactorialSequence rising(half);
    PowerSequence wPowers(w);
    PowerSequence twoPowers(two());
    Z nFactorial = 1;
    Double sum("0");
    Double term;
    for (unsigned long n = 0;;) {
        if (n > 1) {
            nFactorial *= n;
        }
        const Z denominator = (2 * Z(n) + 1) * nFactorial;
        term = rising.at(n) * wPowers.at(n) / (twoPowers.at(n) * Double(denominator));
        sum += term;
        ++n;
        if (asinIterationLimitHit(Z(n), x)) {
            break;
        }
        if (converged(term, sum, tolerance)) {
            break;
        }
    }
    return sum;
}

// Maclaurin series of asin for |x| <= 0.5: sum over n of (1/2)_n x^(2n+1) / ((2n+1) n!); with
// alternating signs, the series of asinh.
Double asinMaclaurin(const Double& x, bool alternating = false) {
    const Double tolerance(epsilon());
    const Double half("0.5");
    const Double plusOne(Z(1));
    const Double minusOne(Z(-1));
    RisingFactorialSequence rising(half);
    PowerSequence xPowers(x);
    Z nFactorial = 1;
    Double sum("0");
    Double term;
    for (unsigned long n = 0;;) {
        if (n > 1) {
            nFactorial *= n;
        }
        const Z denominator = (2 * Z(n) + 1) * nFactorial;
        const Double& sign = alternating && n % 2 == 1 ? minusOne : plusOne;
        term = sign * rising.at(n) * xPowers.at(2 * n + 1) / Double(denominator);
        sum += term;
        ++n;
        if (asinIterationLimitHit(Z(n), x)) {
            break;
        }
        if (converged(term, sum, tolerance)) {
            break;
        }
    }
    return sum;
}

// Maclaurin series of the cosine (k = 0) or the sine (k = 1): sum over n of
// (-1)^n a^(2n+k) / (2n+k)!, until a term no longer changes the sum at the working precision;
// without the alternating sign, the series of the hyperbolic cosine or sine.
Double sineCosineSeries(const Double& a, int k, bool alternating = true) {
    const Double tolerance(epsilon());
    const Double plusOne(Z(1));
    const Double minusOne(Z(-1));
    PowerSequence powers(a);
    // (2n + k)!, carried from one term to the next.
    Z powerFactorial = 1;
    unsigned long factorialOf = 1;
    Double sum("0");
    Double term;
    for (unsigned long n = 0;; ++n) {
        const unsigned long power = 2 * n + static_cast<unsigned long>(k);
        for (; factorialOf < power; ++factorialOf) {
            powerFactorial *= factorialOf + 1;
        }
        const Double& sign = alternating && n % 2 == 1 ? minusOne : plusOne;
        term = sign * powers.at(power) / Double(powerFactorial);
        sum += term;
        if (converged(term, sum, tolerance)) {
            break;
        }
    }
    return sum;
}

// Maclaurin series of exp, sum over n of y^n / n!, for |y| < 1.
Double expSeries(const Double& y) {
    const Double tolerance(epsilon());
    PowerSequence powers(y);
    Z nFactorial = 1;
    Double sum("0");
    Double term;
    for (unsigned long n = 0;; ++n) {
        if (n > 1) {
            nFactorial *= n;
        }
        term = powers.at(n) / Double(nFactorial);
        sum += term;
        if (converged(term, sum, tolerance)) {
            break;
        }
    }
    return sum;
}

// --- reductions in extra precision (exp and pow) ---------------------------------------------

// Bits carried beyond the operands' precision and the size of the argument by the reductions of
// exp and pow, so that the reduced argument is exact far below the library tolerance once the
// whole multiples of ln 2 are taken out.
constexpr mp_bitcnt_t kGuardBits = 64;

// Whole exponents up to this size are raised with kGuardBits beyond the result's precision: a
// chain of products forming x^n carries at most some |n| roundings of the working precision
// into the power (20 bits at most here), all of them within the guard bits.
constexpr long kLargestWholePowerExponent = 1L << 20;

// Multiples N of ln 2 taken out of an argument of exp must fit in a long (-N too): 2^N is
// applied as a shift of the binary exponent. An argument of 2^kWidestMultiple or more in
// magnitude (N at least 1.44 times that) is beyond, whatever its other digits.
constexpr long kWidestMultiple = std::numeric_limits<long>::digits;

// The binary exponent of x: |x| < 2^e (and |x| >= 2^(e-1) unless x = 0).
long binaryExponent(const Double& x) {
    long exponent = 0;
    mpf_get_d_2exp(&exponent, x.get_mpf_t());
    return exponent;
}

// The number of bits of a non-negative count.
long bitLength(unsigned long n) {
    long bits = 0;
    for (; n != 0; n >>= 1) {
        ++bits;
    }
    return bits;
}

// |n| for any long, LONG_MIN included.
unsigned long magnitude(long n) {
    return n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
}

// Whether x^n, for a whole n with 0 < |n| <= kLargestWholePowerExponent, lies well inside the
// range of a Double, decided from binary exponents before anything is raised: with x in
// [2^(k-1), 2^k), |log2 x^n| <= |n| (|k| + 1), below 2^62 when the two factors have at most 62
// bits between them. The other whole powers (bases beyond 2^(2^41) or below 2^-(2^41) for the
// largest n) are left to exp(n ln x), which tells a power near either end of the range from one
// beyond it.
bool wholePowerWellInRange(const Double& x, long n) {
    const long k = binaryExponent(x);
    return bitLength(magnitude(n)) + bitLength(magnitude(k) + 1) <= kWidestMultiple - 1;
}

// x^n for a whole n with 0 < |n| <= kLargestWholePowerExponent whose power lies well inside
// the range (wholePowerWellInRange), at the larger of x's and the default precision: GMP's
// power by a whole number at kGuardBits more, then one quotient for a negative n, then rounded
// to the result's precision.
Double wholePower(const Double& x, long n) {
    const mp_bitcnt_t precision = largerPrecision(x, defaultPrecision());
    const mp_bitcnt_t working = precision + kGuardBits;
    const Double base(x, working);
    Double power(0, working);
    mpf_pow_ui(power.get_mpf_t(), base.get_mpf_t(), static_cast<unsigned long>(n < 0 ? -n : n));
    if (n < 0) {
        Double reciprocal(1, working);
        reciprocal /= power;
        return Double(reciprocal, precision);
    }
    return Double(power, precision);
}

// Whether x^y, for x > 0 and y whose binary exponent is ey, lies certainly beyond the range of
// exp: |y ln x| >= 2^(kWidestMultiple). Decided from binary exponents and one difference, before
// anything is formed at the precision the product would need. With x in [2^(k-1), 2^k):
// |ln x| >= (k - 1) ln 2 > (k - 1) / 2 for k >= 2, |ln x| > |k| ln 2 > |k| / 2 for k <= -1, and
// |ln x| >= |x - 1| / max(x, 1) > |x - 1| / 2 for 1/2 <= x < 2; |y| >= 2^(ey - 1).
bool powerBeyondRange(const Double& x, long ey) {
    const long k = binaryExponent(x);
    long lowerBound;  // |ln x| >= 2^lowerBound
    if (k >= 2 || k <= -1) {
        const unsigned long steps = static_cast<unsigned long>(k >= 2 ? k - 1 : -k);
        lowerBound = bitLength(steps) - 2;
    } else {
        const Double distance(x - 1, x.get_prec());
        if (distance == 0) {
            return false;
        }
        lowerBound = binaryExponent(distance) - 2;
    }
    return ey - 1 + lowerBound >= kWidestMultiple;
}

// ln((1 + s) / (1 - s)) = 2 (s + s^3 / 3 + s^5 / 5 + ...) at the given precision, for |s| well
// below one.
Double twiceAtanh(const Double& s, mp_bitcnt_t precision) {
    const Double s2(s * s, precision);
    Double power(s, precision);
    Double sum(s, precision);
    Double term(0, precision);
    for (unsigned long k = 3;; k += 2) {
        power *= s2;
        term = power / k;
        sum += term;
        if (negligibleBeside(term, sum, static_cast<long>(precision) + 1)) {
            break;
        }
    }
    mpf_mul_2exp(sum.get_mpf_t(), sum.get_mpf_t(), 1);
    return sum;
}

// ln 2 = 2 atanh(1/3) at the given precision, computed once for each precision asked for; the
// value depends on the precision alone, not on what was asked before.
const Double& lnTwo(mp_bitcnt_t precision) {
    static BuiltOnce<mp_bitcnt_t, Double> values;
    return values.get(precision, [](mp_bitcnt_t p) {
        Double third(1, p);
        third /= 3;
        return twiceAtanh(third, p);
    });
}

// The whole number N nearest L / ln 2, at the precision of L: exp(L) = 2^N exp(r) with
// r = L - N ln 2, |r| <= ln 2 / 2.
Double nearestMultipleOfLnTwo(const Double& L) {
    const mp_bitcnt_t precision = L.get_prec();
    Double n(L / lnTwo(precision) + Double("0.5"), precision);
    mpf_floor(n.get_mpf_t(), n.get_mpf_t());
    return n;
}

// Whether a whole n and -n both fit in a long, so that 2^n can be applied as a shift of the
// binary exponent.
bool shiftFits(const Double& n) {
    return mpf_fits_slong_p(n.get_mpf_t()) && mpf_get_si(n.get_mpf_t()) != LONG_MIN;
}

// 2^shift exp(L - n ln 2) for the whole n nearest L / ln 2 (nearestMultipleOfLnTwo): the
// library series on the reduced argument, at the default precision, then its binary exponent
// moved by shift, which must fit in a long together with -shift.
Double shiftedReducedExp(const Double& L, const Double& n, long shift) {
    const mp_bitcnt_t precision = L.get_prec();
    const Double r(L - n * lnTwo(precision), precision);
    Double result = expSeries(Double(r, defaultPrecision()));
    if (shift >= 0) {
        mpf_mul_2exp(result.get_mpf_t(), result.get_mpf_t(), static_cast<mp_bitcnt_t>(shift));
    } else {
        mpf_div_2exp(result.get_mpf_t(), result.get_mpf_t(), static_cast<mp_bitcnt_t>(-shift));
    }
    return result;
}

// exp(L) for an argument carried in extra precision: 2^N exp(L - N ln 2) with N the whole
// number nearest L / ln 2. Returns false, result untouched, when 2^N lies beyond the exponent
// range of a Double (N or -N beyond a long).
bool expReduced(const Double& L, Double& result) {
    const Double n = nearestMultipleOfLnTwo(L);
    if (!shiftFits(n)) {
        return false;
    }
    result = shiftedReducedExp(L, n, mpf_get_si(n.get_mpf_t()));
    return true;
}

// exp(|x|) / 2 where exp(|x|) itself lies just beyond the range of a Double and its half does
// not: |x| / ln 2 in [2^63 - 1/2, 2^63 + 1/2), so that N = 2^63 is one more than a long holds
// and N - 1 is the largest long. There sinh(x) and cosh(x) are that half (with the sign of x
// for sinh), exp(-|x|) / 2 lying some 2^64 binary places below it. The reduction is exp's
// own, at the same precision. Returns false, result untouched, for any other x.
bool halfExpAtTheTopOfTheRange(const Double& x, Double& result) {
    if (binaryExponent(x) != kWidestMultiple) {
        return false;
    }
    const mp_bitcnt_t precision =
        largerPrecision(x, defaultPrecision()) + kGuardBits + kWidestMultiple;
    const Double L(abs(x), precision);
    const Double n = nearestMultipleOfLnTwo(L);
    const Double below(n - 1, precision);
    if (!mpf_fits_slong_p(below.get_mpf_t()) || mpf_get_si(below.get_mpf_t()) != LONG_MAX) {
        return false;
    }
    result = shiftedReducedExp(L, n, LONG_MAX);
    return true;
}

// Fills the memo table of factorial (step 1) or double_factorial (step 2) up to entry n, which
// must exist and be unset: from the highest set entry below n of the same parity (or from the
// value 1 of the entries 0 and 1, which are never filled), one product per entry, in a loop.
void fillFactorialTable(std::vector<Cache<Z>>& table, std::size_t n, std::size_t step) {
    std::size_t k = n;
    while (k - step > 1 && !table[k - step].isSet()) {
        k -= step;
    }
    Z value = k - step > 1 ? table[k - step].getRef() : Z(1);
    for (; k <= n; k += step) {
        value *= static_cast<unsigned long>(k);
        table[k].set(value);
    }
}

// A memo table of factorial or double_factorial with the lock under which it grows and is
// read.
struct FactorialTable {
    std::mutex mutex;
    std::vector<Cache<Z>> entries;
};

// n! (step 1) or n!! (step 2) for n >= 2 from its table, filled first when needed.
Z tableFactorial(FactorialTable& table, const Z& n, std::size_t step) {
    const std::size_t i = n.get_ui();
    const std::lock_guard<std::mutex> lock(table.mutex);
    if (i >= table.entries.size()) {
        table.entries.resize(i + 1);
    }
    if (!table.entries[i].isSet()) {
        fillFactorialTable(table.entries, i, step);
    }
    return table.entries[i].get();
}

// Newton iterations allowed to the cube root; from the starting value below, 64 bits need
// about six and every doubling of the precision one more.
constexpr int kCbrtMaxIterations = 200;

}  // namespace

// --- cached constants ------------------------------------------------------------------------

const Double& zero(mp_bitcnt_t precision) {
    return cachedConstant(precision, [](mp_bitcnt_t p) { return Double("0", p); });
}

const Double& one(mp_bitcnt_t precision) {
    return cachedConstant(precision, [](mp_bitcnt_t p) { return Double("1", p); });
}

const Double& two(mp_bitcnt_t precision) {
    return cachedConstant(precision, [](mp_bitcnt_t p) { return Double("2", p); });
}

const Double& three(mp_bitcnt_t precision) {
    return cachedConstant(precision, [](mp_bitcnt_t p) { return Double("3", p); });
}

const Double& six(mp_bitcnt_t precision) {
    return cachedConstant(precision, [](mp_bitcnt_t p) { return Double("6", p); });
}

const Double& epsilon(mp_bitcnt_t precision) {
    return cachedConstant(precision, [](mp_bitcnt_t p) {
        // k = (bits + 31) / 32 factors of 1e-9: about one decimal digit less than 32 bits per
        // factor, so epsilon sits a few bits above the resolution of the mantissa.
        const Z k = (Z(p) + Z("31")) / Z("32");
        Double value(one(p));
        for (Z i = 0; i < k; ++i) {
            value *= Double("1.0e-9", p);
        }
        return value;
    });
}

const Double& pi(mp_bitcnt_t precision) {
    return cachedConstant(precision, [](mp_bitcnt_t p) {
        // Bailey, Borwein and Plouffe (1997), Math. Comp. 66, 903:
        // pi = sum over k of 16^-k (4/(8k+1) - 2/(8k+4) - 1/(8k+5) - 1/(8k+6)).
        const Double tolerance(epsilon(p));
        const Double sixteen(Z("16"), p);
        Double sixteenToK(one(p));  // 16^k, exact
        Double value("0", p);
        Double term(0, p);
        for (Z k("0");; ++k) {
            const Double k1(Z(8 * k + 1), p);
            const Double k4(Z(8 * k + 4), p);
            const Double k5(Z(8 * k + 5), p);
            const Double k6(Z(8 * k + 6), p);
            const Double bracket =
                ((Double("4", p) / k1 - Double("2", p) / k4) - Double("1", p) / k5)
                - Double("1", p) / k6;
            const Double factor = Double("1", p) / sixteenToK;
            term = factor * bracket;
            value += term;
            if (converged(term, value, tolerance)) {
                break;
            }
            sixteenToK *= sixteen;
        }
        return value;
    });
}

const Double& pisquared(mp_bitcnt_t precision) {
    return cachedConstant(precision, [](mp_bitcnt_t p) { return Double(pi(p) * pi(p)); });
}

const Double& twopi(mp_bitcnt_t precision) {
    return cachedConstant(precision, [](mp_bitcnt_t p) { return Double(Double("2", p) * pi(p)); });
}

const Double& halfpi(mp_bitcnt_t precision) {
    return cachedConstant(precision,
                          [](mp_bitcnt_t p) { return Double(Double("0.5", p) * pi(p)); });
}

const Double& degToRad(mp_bitcnt_t precision) {
    return cachedConstant(precision,
                          [](mp_bitcnt_t p) { return Double(pi(p) / Double("180", p)); });
}

const Double& radToDeg(mp_bitcnt_t precision) {
    return cachedConstant(precision,
                          [](mp_bitcnt_t p) { return Double(Double("180", p) / pi(p)); });
}

const Double& zero() {
    return zero(defaultPrecision());
}

const Double& one() {
    return one(defaultPrecision());
}

const Double& two() {
    return two(defaultPrecision());
}

const Double& three() {
    return three(defaultPrecision());
}

const Double& six() {
    return six(defaultPrecision());
}

const Double& epsilon() {
    return epsilon(defaultPrecision());
}

const Double& pi() {
    return pi(defaultPrecision());
}

const Double& pisquared() {
    return pisquared(defaultPrecision());
}

const Double& twopi() {
    return twopi(defaultPrecision());
}

const Double& halfpi() {
    return halfpi(defaultPrecision());
}

const Double& degToRad() {
    return degToRad(defaultPrecision());
}

const Double& radToDeg() {
    return radToDeg(defaultPrecision());
}

// --- integer functions -----------------------------------------------------------------------

Z power_sign(const Z& n) {
    const Z remainder = n % 2;  // truncating: takes the sign of n
    return remainder == 1 ? Z(-1) : Z(1);
}

Z factorial(const Z& n) {
    static const Z kOne("1");
    static FactorialTable table;
    if (n <= kOne) {
        return kOne;
    }
    return tableFactorial(table, n, 1);
}

Z double_factorial(const Z& n) {
    static const Z kOne("1");
    static FactorialTable table;
    if (n <= kOne) {
        return kOne;
    }
    return tableFactorial(table, n, 2);
}

Z binomial(const Z& n, const Z& k) {
    const Z nMinusKFactorial = velk::factorial(Z(n - k));
    const Z kFactorial = velk::factorial(k);
    const Z nFactorial = velk::factorial(n);
    return Z(nFactorial / (kFactorial * nMinusKFactorial));
}

Z kronecker(const Z& a, const Z& b) {
    return a == b ? Z(1) : Z(0);
}

// --- real functions --------------------------------------------------------------------------

bool negligibleBeside(const Double& term, const Double& sum, long bits) {
    if (term == 0) {
        return true;
    }
    if (sum == 0) {
        return false;
    }
    return binaryExponent(term) <= binaryExponent(sum) - bits;
}

Double pochhammer(const Double& x, const Z& n) {
    if (n == 0) {
        return one();
    }
    if (n == 1) {
        return x;
    }
    Double product(one());
    Double factor(0, product.get_prec());
    if (n > 0) {
        for (Z i = 0; i != n; ++i) {
            factor = x + Double(i);
            product *= factor;
        }
    } else {
        for (Z i = 0; i != n; --i) {
            factor = x + Double(i);
            product *= factor;
        }
    }
    return product;
}

Double copysign(const Double& x, const Double& y) {
    Double result(abs(x));
    if (y < zero()) {
        result = -result;
    }
    return result;
}

Double fmod(const Double& x, const Double& y) {
    if (y == 0) {
        VELK_ERROR("called fmod(%Fg,%Fg) with a zero divisor; returning zero.", x.get_mpf_t(),
                   y.get_mpf_t());
        return zero();
    }
    const Double r(x / y, largerPrecision(x, y));
    if (abs(Double(r * epsilon())) <= one()) {
        Z q = truncateToZ(r);
        if (r < 0) {
            q -= 1;
        }
        const mp_bitcnt_t precision = largerPrecision(x, largerPrecision(y, defaultPrecision()));
        Double result(0, precision);
        result = x - Double(q, precision) * y;
        return result;
    }
    VELK_DEBUG("problems... x: %Fg   y: %Fg   ratio: %Fg", x.get_mpf_t(), y.get_mpf_t(),
               r.get_mpf_t());
    return zero();
}

Double int_pow(const Double& x, const Z& n) {
    if (n == 2) {
        return Double(x * x, x.get_prec());
    }
    if (n == 1) {
        return x;
    }
    if (n == 0) {
        return one();
    }
    if (n < 0 && x == 0) {
        VELK_ERROR("called int_pow(%Fg,%Zi): zero to a negative power; returning zero.",
                   x.get_mpf_t(), n.get_mpz_t());
        return zero();
    }
    if (n == -1) {
        return Double(one() / x, largerPrecision(one(), x));
    }
    // A base below the tolerance raised to a power of three or more is negligible.
    if (n > 0 && abs(x) < epsilon()) {
        return zero();
    }
    Double product(x);
    const Z count = abs(n) - 1;
    for (Z i = 0; i < count; ++i) {
        product *= x;
    }
    if (n < 0) {
        return Double(one() / product, largerPrecision(one(), product));
    }
    return product;
}

Double exp(const Double& x) {
    if (abs(x) < epsilon()) {
        return one();
    }
    if (abs(x) < one()) {
        return expSeries(Double(x, largerPrecision(x, defaultPrecision())));
    }
    // Out of range before anything is formed at the precision below, which grows with x.
    if (binaryExponent(x) > kWidestMultiple) {
        VELK_ERROR("called exp(%Fg): the result is beyond the range of a Double; returning zero.",
                   x.get_mpf_t());
        return zero();
    }
    // x = N ln 2 + r, formed with as many extra bits as x has above the binary point so that
    // r keeps the full precision however large x is.
    const mp_bitcnt_t precision =
        largerPrecision(x, defaultPrecision()) + kGuardBits + binaryExponent(x);
    Double result;
    if (!expReduced(Double(x, precision), result)) {
        VELK_ERROR("called exp(%Fg): the result is beyond the range of a Double; returning zero.",
                   x.get_mpf_t());
        return zero();
    }
    return result;
}

Double sinh(const Double& x) {
    if (abs(x) < one()) {
        // The odd series: exp(x) - exp(-x) would cancel all but the digits of x.
        return sineCosineSeries(x, 1, false);
    }
    Double half;
    if (halfExpAtTheTopOfTheRange(x, half)) {
        return x < 0 ? Double(-half) : half;
    }
    const Double plus = exp(x);
    const Double minus = exp(Double(-x));
    const mp_bitcnt_t precision = largerPrecision(plus, largerPrecision(minus, two()));
    return Double((plus - minus) / two(), precision);
}

Double cosh(const Double& x) {
    Double half;
    if (halfExpAtTheTopOfTheRange(x, half)) {
        return half;
    }
    const Double plus = exp(x);
    const Double minus = exp(Double(-x));
    const mp_bitcnt_t precision = largerPrecision(plus, largerPrecision(minus, two()));
    return Double((plus + minus) / two(), precision);
}

Double log(const Double& x) {
    if (x <= zero()) {
        VELK_ERROR("called log() with non-positive argument");
        return zero();
    }
    if (abs(Double(x - one())) < epsilon()) {
        return zero();
    }
    // log(x) = k log(x^(1/k)), with x^(1/k) within 0.1 of one.
    Z k = 1;
    Double w(x);
    reduceBySquareRoots(w, k);

    // Mercator series log(1 + z) = sum over n >= 1 of (-1)^(n+1) z^n / n.
    const Double z(w - one());
    const Double tolerance(epsilon());
    const Double plusOne(Z(1));
    const Double minusOne(Z(-1));
    PowerSequence powers(z);
    Double sum("0");
    Double term;
    for (unsigned long n = 1;; ++n) {
        const Double& sign = n % 2 == 0 ? minusOne : plusOne;
        term = sign * powers.at(n) / Double(Z(n));
        sum += term;
        if (converged(term, sum, tolerance)) {
            break;
        }
    }
    return Double(Double(k) * sum, largerPrecision(sum, defaultPrecision()));
}

Double log_base(const Double& b, const Double& x) {
    const Double logB = log(b);
    const Double logX = log(x);
    if (logB == 0) {
        VELK_ERROR("called log_base(%Fg,%Fg) with a base whose logarithm is zero; returning zero.",
                   b.get_mpf_t(), x.get_mpf_t());
        return zero();
    }
    return Double(logX / logB);
}

Double log10(const Double& x) {
    return log_base(Double(10), x);
}

Double pow(const Double& x, const Double& y) {
    // Zero, or a negative residue of rounding below the tolerance, to a positive power.
    if (x <= zero() && x > Double(-epsilon()) && y > zero()) {
        return zero();
    }
    if (x < zero()) {
        VELK_ERROR(
            "called pow(%Fg,%Fg) with non-positive argument; if the power is integer, then call "
            "int_pow(...); returning zero.",
            x.get_mpf_t(), y.get_mpf_t());
        return zero();
    }
    if (x == 0) {
        if (abs(y) < epsilon()) {
            return one();
        }
        VELK_ERROR("called pow(%Fg,%Fg): zero to a negative power; returning zero.", x.get_mpf_t(),
                   y.get_mpf_t());
        return zero();
    }
    if (mpf_integer_p(y.get_mpf_t()) && abs(y) <= kLargestWholePowerExponent) {
        const long n = mpf_get_si(y.get_mpf_t());
        if (n == 0) {
            return one();
        }
        if (wholePowerWellInRange(x, n)) {
            return wholePower(x, n);
        }
    }
    if (powerBeyondRange(x, binaryExponent(y))) {
        VELK_ERROR(
            "called pow(%Fg,%Fg): the result is beyond the range of a Double; returning zero.",
            x.get_mpf_t(), y.get_mpf_t());
        return zero();
    }
    // x = m 2^k with 1/sqrt(2) <= m < sqrt(2), so ln x = k ln 2 + ln m with |ln m| < 0.35 and
    // |y ln x| < |y| (|k| + 1). That product is formed with as many extra bits as it has above
    // the binary point, and exp takes the multiples of ln 2 out of it exactly.
    long k = binaryExponent(x);
    const long sizeOfProduct =
        binaryExponent(y) + bitLength(static_cast<unsigned long>(k < 0 ? -k : k) + 1);
    const mp_bitcnt_t precision = largerPrecision(x, largerPrecision(y, defaultPrecision()))
                                  + kGuardBits + (sizeOfProduct > 0 ? sizeOfProduct : 0);
    Double m(x, precision);
    if (k >= 0) {
        mpf_div_2exp(m.get_mpf_t(), m.get_mpf_t(), static_cast<mp_bitcnt_t>(k));
    } else {
        mpf_mul_2exp(m.get_mpf_t(), m.get_mpf_t(), static_cast<mp_bitcnt_t>(-k));
    }
    if (m < Double("0.7071")) {
        mpf_mul_2exp(m.get_mpf_t(), m.get_mpf_t(), 1);
        --k;
    }
    const Double s((m - 1) / (m + 1), precision);
    const Double logX(Double(k) * lnTwo(precision) + twiceAtanh(s, precision), precision);
    Double result;
    if (!expReduced(Double(y * logX, precision), result)) {
        VELK_ERROR(
            "called pow(%Fg,%Fg): the result is beyond the range of a Double; returning zero.",
            x.get_mpf_t(), y.get_mpf_t());
        return zero();
    }
    return result;
}

Double cbrt(const Double& x) {
    if (x == 0) {
        return zero();
    }
    // Start from a power of two within a factor of two of the root: x = f 2^e with
    // 0.5 <= |f| < 1, so the root is near 2^(e/3). Newton's iteration for r^3 = x,
    // r <- (2 r + x / r^2) / 3, then converges quadratically from above.
    signed long int exponent = 0;
    mpf_get_d_2exp(&exponent, x.get_mpf_t());
    Double r(one(), x.get_prec());
    const signed long int rootExponent = exponent / 3;
    if (rootExponent >= 0) {
        mpf_mul_2exp(r.get_mpf_t(), r.get_mpf_t(), static_cast<mp_bitcnt_t>(rootExponent));
    } else {
        mpf_div_2exp(r.get_mpf_t(), r.get_mpf_t(), static_cast<mp_bitcnt_t>(-rootExponent));
    }
    if (x < 0) {
        r = -r;
    }
    const Double& tolerance = epsilon();
    const Double third("3");
    Double previous(0, r.get_prec());
    for (int iteration = 0; iteration < kCbrtMaxIterations; ++iteration) {
        previous = r;
        r = (two() * r + x / (r * r)) / third;
        if (abs(Double(r - previous)) <= tolerance * abs(r)) {
            return r;
        }
    }
    VELK_WARNING("max number of iterations hit while computing cbrt(%Fg)", x.get_mpf_t());
    return r;
}

Double cos(const Double& x) {
    const Double a = fmod(x, twopi());
    if (abs(a) < epsilon()) {
        return one();
    }
    return sineCosineSeries(a, 0);
}

Double sin(const Double& x) {
    // Odd: a negative argument is not moved up by a turn, whose rounding would swamp a small
    // result.
    if (x < 0) {
        return Double(-sin(Double(-x)));
    }
    const Double a = fmod(x, twopi());
    if (abs(a) < epsilon()) {
        return zero();
    }
    return sineCosineSeries(a, 1);
}

Double tan(const Double& x) {
    // Odd, like the sine: both are taken at |x|.
    const Double a = abs(x);
    const Double s = sin(a);
    const Double c = cos(a);
    if (c == 0) {
        VELK_ERROR("called tan(%Fg) where the cosine is zero; returning zero.", x.get_mpf_t());
        return zero();
    }
    const Double t(s / c);
    return x < 0 ? Double(-t) : t;
}

void sincos(const Double& x, Double& s, Double& c) {
    s = sin(x);
    c = cos(x);
}

Double asin(const Double& x) {
    if (abs(x) < epsilon()) {
        return zero();
    }
    // Arguments within 0.01 beyond +-1 are rounding noise of callers and taken as +-1.
    if (x > one()) {
        if (x > 1.01) {
            VELK_ERROR("out-of-domain error: x = %Fg > 1.0", x.get_mpf_t());
        }
        return halfpi();
    }
    if (x < Double(-one())) {
        if (x < -1.01) {
            VELK_ERROR("out-of-domain error: x = %Fg < -1.0", x.get_mpf_t());
        }
        return Double(-halfpi());
    }
    if (x > Double("0.5")) {
        // asin(1 - w) = pi/2 - sqrt(2 w) S(w).
        const Double w(one() - x);
        const Double s = asinSeriesAroundOne(w, x);
        return Double(halfpi() - sqrt(two()) * sqrt(w) * s);
    }
    if (x < Double("-0.5")) {
        // asin(-1 + w) = sqrt(2 w) S(w) - pi/2.
        const Double w(one() + x);
        const Double s = asinSeriesAroundOne(w, x);
        return Double(sqrt(two()) * sqrt(w) * s - halfpi());
    }
    return asinMaclaurin(x);
}

Double acos(const Double& x) {
    return Double(halfpi() - asin(x));
}

Double asinh(const Double& x) {
    // The series converges by a factor x^2 <= 1/4 per term (well inside the iteration cap);
    // the logarithm of 1 + x + ... would keep only the digits of x that fit beside the one.
    if (abs(x) < Double("0.5")) {
        return asinMaclaurin(x, true);
    }
    const Double ax = abs(x);
    const Double value = log(Double(ax + sqrt(Double(one() + ax * ax))));
    return x < 0 ? Double(-value) : value;
}

Double atan2(const Double& y, const Double& x) {
    // The origin: 0. Every other point, however close to the origin, by its own direction; on
    // the axes this gives 0 for x > 0, pi for x < 0 and +-pi/2 with the sign of y.
    if (x == 0 && y == 0) {
        return zero();
    }
    const mp_bitcnt_t precision = largerPrecision(x, y);
    Double r(0, precision);
    r = sqrt(Double(x * x + y * y, precision));
    if (abs(y) < abs(x)) {
        const Double a = asin(Double(y / r, precision));
        if (x <= zero()) {
            return Double(pi() - a);
        }
        return a;
    }
    const Double a = acos(Double(x / r, precision));
    if (y <= zero()) {
        return Double(-a);
    }
    return a;
}

Double atan(const Double& x) {
    // Odd: taken at |x|, where atan2 gives an angle in [0, pi/2].
    if (x < 0) {
        return Double(-atan(Double(-x)));
    }
    Double a = fmod(atan2(x, one()), pi());
    if (a > halfpi()) {
        a -= pi();
    }
    return a;
}

}  // namespace velk
