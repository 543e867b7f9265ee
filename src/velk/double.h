#ifndef VELK_DOUBLE_H
#define VELK_DOUBLE_H

// <cstdarg> must come before gmpxx.h for GMP's vprintf family to be declared.
#include <cstdarg>
#include <cstdio>

#include <gmpxx.h>

namespace velk {

// The library's real number: a GMP floating-point value carrying its own precision.
// A value made without a source Double has the default precision (64 bits); a copy keeps its
// source's; an operation's result takes the larger of its operands'; assignment truncates to
// the destination's.
// Notes: the default precision (mpf_set_default_prec) must not change while other threads use
//        the library: it is one global variable of GMP, read by every Double made without a
//        precision of its own, and GMP allows no change of it while other threads read it.
typedef mpf_class Double;

// The library's integer, unbounded.
typedef mpz_class Z;

// Process-wide constants, each computed at the default precision on its first use at that
// precision (exactly once, however many threads ask at the same time) and returned as a
// read-only reference to one object for that precision: after a change of the default
// precision the constants have the new precision, and the objects handed out before keep
// their values.
const Double& zero();
const Double& one();
const Double& two();
const Double& three();
const Double& six();
// The library's one tolerance: 1e-9 raised to (precision + 31) / 32; 1e-18 at 64 bits.
const Double& epsilon();
// pi by the Bailey-Borwein-Plouffe series.
const Double& pi();
const Double& pisquared();
const Double& twopi();
const Double& halfpi();
const Double& degToRad();
const Double& radToDeg();

// The same constants for a given precision in bits, whatever the default precision: the very
// object that the call without an argument returns while mpf_get_default_prec() is `precision`,
// built (on its first use) from literals and operands of that precision alone.
const Double& zero(mp_bitcnt_t precision);
const Double& one(mp_bitcnt_t precision);
const Double& two(mp_bitcnt_t precision);
const Double& three(mp_bitcnt_t precision);
const Double& six(mp_bitcnt_t precision);
const Double& epsilon(mp_bitcnt_t precision);
const Double& pi(mp_bitcnt_t precision);
const Double& pisquared(mp_bitcnt_t precision);
const Double& twopi(mp_bitcnt_t precision);
const Double& halfpi(mp_bitcnt_t precision);
const Double& degToRad(mp_bitcnt_t precision);
const Double& radToDeg(mp_bitcnt_t precision);

// Square root and absolute value at the argument's precision (GMP's own).
inline Double sqrt(const Double& x) { return ::sqrt(x); }
inline Double abs(const Double& x) { return ::abs(x); }

// --- integer functions -----------------------------------------------------------------------

// (-1)^n: -1 when n % 2 (truncating) is 1, else +1.
Z power_sign(const Z& n);
// n!, 1 for n <= 1; memoised (the table is filled up to n in a loop, one entry per product).
// Notes: pass a Z, not a GMP expression such as n - 1: for an expression argument,
//        argument-dependent lookup prefers GMP's own (unmemoised) factorial, which throws on a
//        negative argument. Write velk::factorial(Z(n - 1)).
Z factorial(const Z& n);
// n!!, 1 for n <= 1; memoised like factorial.
Z double_factorial(const Z& n);
// n! / (k! (n-k)!) by exact integer division.
Z binomial(const Z& n, const Z& k);
// 1 when a == b, else 0.
Z kronecker(const Z& a, const Z& b);

// --- real functions (angles in radians) ----------------------------------------------------

// Stop rule of a series without a division: whether the term's binary exponent lies at least
// `bits` below the sum's (then |term| < 2^(1 - bits) |sum|). A zero term is negligible beside
// any sum, a non-zero term never beside a zero sum.
bool negligibleBeside(const Double& term, const Double& sum, long bits);

// Rising factorial x (x+1) ... (x+n-1) for n > 0; x (x-1) ... (x+n+1) for n < 0; one for n = 0.
Double pochhammer(const Double& x, const Z& n);
// |x| with the sign of y (negative only when y < 0).
Double copysign(const Double& x, const Double& y);
// x - q y with q = trunc(x / y), lowered by one when x / y < 0.
// Notes: when |x / y| * epsilon > 1, reports at debug level and returns zero.
Double fmod(const Double& x, const Double& y);
// x^n for a whole exponent.
// Notes: zero to a negative power is reported at error level and gives zero.
Double int_pow(const Double& x, const Z& n);
// Notes: |x| >= 1 is reduced to x = N ln 2 + r, |r| <= ln 2 / 2, in extra precision, so the
//        relative error stays within epsilon for any x; a result beyond the range of a Double
//        (|N| beyond a long) is reported at error level and gives zero, found from the
//        binary exponent of x before any reduction for |x| >= 2^63.
Double exp(const Double& x);
// Notes: |x| < 1 by the odd Maclaurin series (exp(x) - exp(-x) would cancel); otherwise from
//        exp(x) and exp(-x), except where exp(|x|) lies just beyond the range of a Double but
//        exp(|x|) / 2 does not (|x| / ln 2 within 1/2 of 2^63): there the result is that half,
//        from exp's reduction with one multiple of ln 2 fewer applied.
Double sinh(const Double& x);
Double cosh(const Double& x);
// x^y for x > 0 and real y, to within epsilon relative over the whole range.
// Notes: a whole y of magnitude up to 2^20 is raised by GMP's mpf_pow_ui in 64 extra bits,
//        as accurate as any other y (x^0 is one), when the binary exponents of x and y place
//        the power well inside the range of a Double (|y| (|k| + 1) < 2^62 for x in
//        [2^(k-1), 2^k)); any other y gives exp(y ln x), with y ln x formed in extra precision
//        and reduced by multiples of ln 2. 0 to a positive power, and a negative x above
//        -epsilon (a rounding residue of zero) to a positive power, give zero silently; 0^y
//        with |y| < epsilon gives one. x < 0 otherwise, and 0 to a power below -epsilon, are
//        reported at error level and give zero; so is a result beyond the range of a Double
//        (whole exponents included), found from binary exponents before anything is formed
//        at the precision y ln x would need.
Double pow(const Double& x, const Double& y);
// Natural logarithm. Notes: x <= 0 is reported at error level and gives zero.
Double log(const Double& x);
// log(x) / log(b).
Double log_base(const Double& b, const Double& x);
Double log10(const Double& x);
// Real cube root (negative for negative x).
Double cbrt(const Double& x);
Double cos(const Double& x);
// Odd: a negative x is taken as -sin(-x), so a small one keeps its relative precision.
Double sin(const Double& x);
// Odd like sin. Notes: where the cosine is zero, reports at error level and returns zero.
Double tan(const Double& x);
// Assigns sin(x) to s, then cos(x) to c.
void sincos(const Double& x, Double& s, Double& c);
// Notes: |x| > 1.01 is reported at error level; arguments beyond +-1 give +-halfpi.
Double asin(const Double& x);
Double acos(const Double& x);
// Inverse hyperbolic sine, odd: ln(|x| + sqrt(x^2 + 1)) with the sign of x, by its Maclaurin
// series for |x| < 0.5 so that small arguments keep their relative precision.
Double asinh(const Double& x);
// The angle of the point (x, y), modulo 2 pi, from the direction of the point alone (any
// scale): 0 at the origin and on the positive x axis, pi on the negative x axis, +-pi/2 on the
// y axis with the sign of y; in (-pi, pi] except for x < 0, y < 0, |y| < |x| (pi to 5 pi/4).
Double atan2(const Double& y, const Double& x);
// Odd, in [-pi/2, pi/2].
Double atan(const Double& x);

}  // namespace velk

#endif
