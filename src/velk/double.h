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
typedef mpf_class Double;

// The library's integer, unbounded.
typedef mpz_class Z;

// Process-wide constants, computed on first use (and again only if the default precision
// changes), each returned as a read-only reference to one object.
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

// Square root and absolute value at the argument's precision (GMP's own).
inline Double sqrt(const Double& x) { return ::sqrt(x); }
inline Double abs(const Double& x) { return ::abs(x); }

// --- integer functions -----------------------------------------------------------------------

// (-1)^n: -1 when n % 2 (truncating) is 1, else +1.
Z power_sign(const Z& n);
// n!, 1 for n <= 1; memoised.
// Notes: pass a Z, not a GMP expression such as n - 1: for an expression argument,
//        argument-dependent lookup prefers GMP's own (unmemoised) factorial, which throws on a
//        negative argument. Write velk::factorial(Z(n - 1)).
Z factorial(const Z& n);
// n!!, 1 for n <= 1; memoised.
Z double_factorial(const Z& n);
// n! / (k! (n-k)!) by exact integer division.
Z binomial(const Z& n, const Z& k);
// 1 when a == b, else 0.
Z kronecker(const Z& a, const Z& b);

// --- real functions (angles in radians) ----------------------------------------------------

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
Double exp(const Double& x);
Double sinh(const Double& x);
Double cosh(const Double& x);
// x^y for x > 0 and real y.
// Notes: x < 0 is reported at error level and gives zero; so does x = 0 with y <= -epsilon.
Double pow(const Double& x, const Double& y);
// Natural logarithm. Notes: x <= 0 is reported at error level and gives zero.
Double log(const Double& x);
// log(x) / log(b).
Double log_base(const Double& b, const Double& x);
Double log10(const Double& x);
// Real cube root (negative for negative x).
Double cbrt(const Double& x);
Double cos(const Double& x);
Double sin(const Double& x);
// Notes: where the cosine is zero, reports at error level and returns zero.
Double tan(const Double& x);
// Assigns sin(x) to s, then cos(x) to c.
void sincos(const Double& x, Double& s, Double& c);
// Notes: |x| > 1.01 is reported at error level; arguments beyond +-1 give +-halfpi.
Double asin(const Double& x);
Double acos(const Double& x);
// The angle of the point (x, y), modulo 2 pi.
Double atan2(const Double& y, const Double& x);
// In (-pi/2, pi/2].
Double atan(const Double& x);

}  // namespace velk

#endif
