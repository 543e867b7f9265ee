#ifndef VELK_LIMBARITHMETIC_H
#define VELK_LIMBARITHMETIC_H

// <cstdarg> must come before gmp.h for GMP's vprintf family to be declared.
#include <cstdarg>
#include <cstdio>

#include <gmp.h>

// Products, sums, differences and quotients of GMP floating-point values at small precision,
// inline, with the very limbs, size and exponent of GMP's own mpf_mul, mpf_add, mpf_sub and
// mpf_div (the same truncations, the same stripped or kept zero limbs), for every input: the
// same algorithms with the library calls, the temporary allocation and the loops over general
// sizes replaced by loops over at most a few limbs in fixed local arrays. At the default
// precision (64 bits: two limbs, values of up to three) most of the cost of GMP's functions is
// call overhead, not arithmetic.
//
// Every function takes its fast path when r's precision is at most kLimbArithmeticPrecisionLimit
// limbs (192 bits) and goes through GMP's own function otherwise. Operands may have any size and
// precision; only the limbs GMP's function reads are read. r may be u and/or v, and u may be v,
// as with GMP's functions.

namespace velk {

// The largest precision of the result, in limbs (_mp_prec), that takes the inline fast path.
const mp_size_t kLimbArithmeticPrecisionLimit = 4;

// r = u v, exactly as mpf_mul(r, u, v): each operand truncated to r's precision in limbs, the
// top precision + 1 limbs of the product kept after a zero top limb is dropped.
// Notes: a zero operand gives size 0 and exponent 0.
inline void multiplyInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v);

// r = u + v, exactly as mpf_add(r, u, v): operands truncated to r's precision, the sum carried
// into one more limb; operands of opposite signs go to the subtraction, as in GMP.
// Notes: a zero operand gives the other, truncated to r's precision + 1 limbs.
inline void addInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v);

// r = u - v, exactly as mpf_sub(r, u, v): operands truncated to r's precision + 1 limbs, low zero
// limbs of the difference kept where GMP keeps them, leading zero limbs stripped; operands of
// opposite signs go to the addition, as in GMP.
// Notes: the near-cancellation cases (equal exponents with equal leading limbs or leading limbs
//        x + 1 and x, or exponents one apart with leading limbs 1 0... and 0 ff...) go through
//        mpf_sub itself. A difference that cancels to zero gives size 0 and exponent 0.
inline void subtractInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v);

// r = u / v, exactly as mpf_div(r, u, v): the truncated quotient of r's precision + 1 limbs of
// u's leading limbs (zero-padded) by all of v's limbs, a zero top limb dropped.
// Notes: v of more than kLimbArithmeticPrecisionLimit + 1 limbs, and v = 0 (GMP's division by
//        zero), go through mpf_div itself. u = 0 gives size 0 and exponent 0.
inline void divideInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v);

// r = u, exactly as mpf_set(r, u): u's leading r's precision + 1 limbs, its exponent and sign.
// Notes: at every precision (a copy needs no fallback).
inline void assignInto(mpf_ptr r, mpf_srcptr u);

// The sign of u - v (-1, 0 or 1), as mpf_cmp gives it: the exact comparison of the two values,
// limb by limb from the top, a missing low limb counting as zero.
inline int compare(mpf_srcptr u, mpf_srcptr v);

// --- implementation --------------------------------------------------------------------------

namespace limbDetail {

static_assert(GMP_NAIL_BITS == 0 && GMP_LIMB_BITS == 64, "limbs are 64 bits without nails");

typedef unsigned __int128 Wide;

const mp_size_t kMaxPrecision = kLimbArithmeticPrecisionLimit;

inline mp_size_t magnitude(mp_size_t size) {
    return size < 0 ? -size : size;
}

// Forward copy, as MPN_COPY_INCR (a destination at or below an overlapping source is fine).
// Notes: the empty asm hides the loop from the compiler's recognition of memmove (a library
//        call) and from vectorisation (wide loads of limbs just stored one by one stall).
inline void copy(mp_ptr d, mp_srcptr s, mp_size_t n) {
    for (mp_size_t i = 0; i < n; ++i) {
        d[i] = s[i];
        __asm__("" : "+r"(i));
    }
}

// {d, n} all set to value, hidden from the compiler's recognition of memset like copy.
inline void fill(mp_ptr d, mp_limb_t value, mp_size_t n) {
    for (mp_size_t i = 0; i < n; ++i) {
        d[i] = value;
        __asm__("" : "+r"(i));
    }
}

// {d, n} = {a, n} + {b, n} + carry; returns the carry out.
inline mp_limb_t addN(mp_ptr d, mp_srcptr a, mp_srcptr b, mp_size_t n, mp_limb_t carry) {
    for (mp_size_t i = 0; i < n; ++i) {
        const Wide sum = static_cast<Wide>(a[i]) + b[i] + carry;
        d[i] = static_cast<mp_limb_t>(sum);
        carry = static_cast<mp_limb_t>(sum >> 64);
    }
    return carry;
}

// {d, n} = {a, n} - {b, n} - borrow; returns the borrow out.
inline mp_limb_t subtractN(mp_ptr d, mp_srcptr a, mp_srcptr b, mp_size_t n, mp_limb_t borrow) {
    for (mp_size_t i = 0; i < n; ++i) {
        const mp_limb_t ai = a[i];
        const mp_limb_t bi = b[i];
        const mp_limb_t difference = ai - bi;
        const mp_limb_t out = (ai < bi) | (difference < borrow);
        d[i] = difference - borrow;
        borrow = out;
    }
    return borrow;
}

// {d, an} = {a, an} - {b, bn} for an >= bn, as mpn_sub; returns the borrow out.
inline mp_limb_t subtract(mp_ptr d, mp_srcptr a, mp_size_t an, mp_srcptr b, mp_size_t bn) {
    mp_limb_t borrow = subtractN(d, a, b, bn, 0);
    for (mp_size_t i = bn; i < an; ++i) {
        const mp_limb_t ai = a[i];
        d[i] = ai - borrow;
        borrow = ai < borrow;
    }
    return borrow;
}

// {d, n} = -{a, n} modulo 2^(64 n), as mpn_neg; returns 1 when {a, n} is non-zero.
inline mp_limb_t negate(mp_ptr d, mp_srcptr a, mp_size_t n) {
    mp_limb_t borrow = 0;
    for (mp_size_t i = 0; i < n; ++i) {
        const mp_limb_t ai = a[i];
        d[i] = 0 - ai - borrow;
        borrow |= ai != 0;
    }
    return borrow;
}

// The value of r made from u's leading r precision + 1 limbs, with the sign of u's size
// negated when negated is set (mpf_set, and mpf_neg for r != u).
inline void assignTruncated(mpf_ptr r, mpf_srcptr u, bool negated) {
    const mp_size_t size = negated ? -u->_mp_size : u->_mp_size;
    mp_size_t asize = magnitude(size);
    const mp_size_t prec = r->_mp_prec + 1;
    mp_srcptr up = u->_mp_d;
    if (asize > prec) {
        up += asize - prec;
        asize = prec;
    }
    r->_mp_exp = u->_mp_exp;
    r->_mp_size = size >= 0 ? asize : -asize;
    copy(r->_mp_d, up, asize);
}

// -v on v's limbs, as mpf_add and mpf_sub form it to hand over to each other.
inline __mpf_struct negatedView(mpf_srcptr v) {
    __mpf_struct negated = *v;
    negated._mp_size = -v->_mp_size;
    return negated;
}

// mpf_add's work once both operands are non-zero and of the same sign.
inline void addSameSign(mpf_ptr r, mpf_srcptr u, mpf_srcptr v) {
    const bool negated = u->_mp_size < 0;
    if (u->_mp_exp < v->_mp_exp) {
        const mpf_srcptr t = u;
        u = v;
        v = t;
    }
    mp_size_t usize = magnitude(u->_mp_size);
    mp_size_t vsize = magnitude(v->_mp_size);
    mp_srcptr up = u->_mp_d;
    mp_srcptr vp = v->_mp_d;
    const mp_ptr rp = r->_mp_d;
    const mp_size_t prec = r->_mp_prec;
    mp_exp_t exp = u->_mp_exp;
    const mp_size_t ediff = u->_mp_exp - v->_mp_exp;
    if (prec == 2) {
        // The default precision: u as two top-aligned limbs u1 u0 (a missing limb zero), v's
        // kept limbs under them ediff limbs down; the sum's limbs from the lower of the two
        // operands' low ends up, the carry limb on top. For ediff >= 2 u's limbs alone.
        const mp_limb_t u1 = up[usize - 1];
        const mp_limb_t u0 = usize >= 2 ? up[usize - 2] : 0;
        const mp_limb_t vt = vp[vsize - 1];
        const mp_limb_t vs = vsize >= 2 ? vp[vsize - 2] : 0;
        const mp_size_t ukept = usize >= 2 ? 2 : 1;
        const mp_size_t vkept = vsize >= 2 ? 2 : 1;
        if (ediff >= 2) {
            rp[0] = ukept == 2 ? u0 : u1;
            rp[1] = u1;
            r->_mp_size = negated ? -ukept : ukept;
            r->_mp_exp = exp;
            return;
        }
        const mp_limb_t v1 = ediff == 0 ? vt : 0;
        const mp_limb_t v0 = ediff == 0 ? vs : vt;
        const Wide sum =
            ((static_cast<Wide>(u1) << 64) | u0) + ((static_cast<Wide>(v1) << 64) | v0);
        const mp_limb_t s0 = static_cast<mp_limb_t>(sum);
        const mp_limb_t s1 = static_cast<mp_limb_t>(sum >> 64);
        const mp_limb_t carry = sum < ((static_cast<Wide>(u1) << 64) | u0);
        // Limbs of v beyond the window for ediff 1 are dropped: v keeps one limb there.
        const mp_size_t vextent = ediff == 0 ? vkept : 2;
        const mp_size_t rsize = ukept > vextent ? ukept : vextent;
        rp[0] = rsize == 2 ? s0 : s1;
        rp[1] = rsize == 2 ? s1 : carry;
        rp[2] = carry;
        const mp_size_t size = rsize + static_cast<mp_size_t>(carry);
        r->_mp_size = negated ? -size : size;
        r->_mp_exp = exp + static_cast<mp_exp_t>(carry);
        return;
    }
    if (usize > prec) {
        up += usize - prec;
        usize = prec;
    }
    if (vsize + ediff > prec) {
        vp += vsize + ediff - prec;
        vsize = prec - ediff;
    }
    mp_size_t rsize;
    if (ediff >= prec) {
        // v lies wholly below r's precision.
        if (rp != up) {
            copy(rp, up, usize);
        }
        rsize = usize;
    } else {
        mp_limb_t t[kMaxPrecision];
        mp_limb_t carry;
        if (usize > ediff) {
            if (vsize + ediff <= usize) {
                // uuuu
                //   v
                const mp_size_t size = usize - ediff - vsize;
                copy(t, up, size);
                carry = addN(t + size, up + size, vp, vsize, 0);
                for (mp_size_t i = size + vsize; i < usize; ++i) {
                    const mp_limb_t ui = up[i];
                    t[i] = ui + carry;
                    carry = t[i] < ui;
                }
                rsize = usize;
            } else {
                // uuuu
                //   vvvvv
                const mp_size_t size = vsize + ediff - usize;
                copy(t, vp, size);
                carry = addN(t + size, up, vp + size, usize - ediff, 0);
                for (mp_size_t i = size + usize - ediff; i < size + usize; ++i) {
                    const mp_limb_t ui = up[i - size];
                    t[i] = ui + carry;
                    carry = t[i] < ui;
                }
                rsize = vsize + ediff;
            }
        } else {
            // uuuu
            //      vv
            const mp_size_t size = vsize + ediff - usize;
            copy(t, vp, vsize);
            fill(t + vsize, 0, size - vsize);
            copy(t + size, up, usize);
            carry = 0;
            rsize = size + usize;
        }
        copy(rp, t, rsize);
        rp[rsize] = carry;
        rsize += carry;
        exp += carry;
    }
    r->_mp_size = negated ? -rsize : rsize;
    r->_mp_exp = exp;
}

// Whether mpf_sub (both operands non-zero, of the same sign, u's exponent at least v's, e limbs
// apart) takes one of its near-cancellation paths, which this translation leaves to GMP.
inline bool nearCancellation(mp_srcptr up, mp_size_t usize, mp_srcptr vp, mp_size_t vsize,
                             mp_size_t ediff) {
    if (ediff == 0) {
        const mp_limb_t ut = up[usize - 1];
        const mp_limb_t vt = vp[vsize - 1];
        return ut == vt || ut == vt + 1 || vt == ut + 1;
    }
    if (ediff == 1) {
        return up[usize - 1] == 1 && vp[vsize - 1] == GMP_NUMB_MAX
               && !(usize >= 2 && up[usize - 2] != 0);
    }
    return false;
}

// mpf_sub's work once both operands are non-zero and of the same sign; original_u and
// original_v are the operands as mpf_sub would be given them, for its own near-cancellation
// paths.
inline void subtractSameSign(mpf_ptr r, mpf_srcptr u, mpf_srcptr v) {
    const mpf_srcptr original_u = u;
    const mpf_srcptr original_v = v;
    bool negated = u->_mp_size < 0;
    if (u->_mp_exp < v->_mp_exp) {
        const mpf_srcptr t = u;
        u = v;
        v = t;
        negated = !negated;
    }
    mp_size_t usize = magnitude(u->_mp_size);
    mp_size_t vsize = magnitude(v->_mp_size);
    mp_srcptr up = u->_mp_d;
    mp_srcptr vp = v->_mp_d;
    const mp_ptr rp = r->_mp_d;
    const mp_size_t prec = r->_mp_prec + 1;
    mp_exp_t exp = u->_mp_exp;
    const mp_size_t ediff = u->_mp_exp - v->_mp_exp;
    if (prec == 3) {
        // The default precision, in three limbs: u as u2 u1 u0 (missing limbs zero), v's kept
        // limbs ediff limbs lower in the same window. Their difference is positive (the larger
        // goes first); GMP keeps its limbs from the lowest non-zero limb of either operand up
        // and strips its leading zero limbs. For ediff >= 3 u's limbs alone.
        const mp_limb_t u2 = up[usize - 1];
        const mp_limb_t u1 = usize >= 2 ? up[usize - 2] : 0;
        const mp_limb_t u0 = usize >= 3 ? up[usize - 3] : 0;
        const mp_limb_t va = vp[vsize - 1];
        const mp_limb_t vb = vsize >= 2 ? vp[vsize - 2] : 0;
        const mp_limb_t vc = vsize >= 3 ? vp[vsize - 3] : 0;
        if (ediff >= 3) {
            const mp_size_t ukept = usize >= 3 ? 3 : usize;
            rp[0] = ukept == 3 ? u0 : ukept == 2 ? u1 : u2;
            rp[1] = ukept == 3 ? u1 : u2;
            rp[2] = u2;
            r->_mp_size = negated ? -ukept : ukept;
            r->_mp_exp = exp;
            return;
        }
        const bool near =
            ediff == 0 ? u2 - va + 1 <= 2 : ediff == 1 && u2 == 1 && va == GMP_NUMB_MAX && u1 == 0;
        if (near) {
            mpf_sub(r, original_u, original_v);
            return;
        }
        const mp_limb_t v2 = ediff == 0 ? va : 0;
        const mp_limb_t v1 = ediff == 0 ? vb : ediff == 1 ? va : 0;
        const mp_limb_t v0 = ediff == 0 ? vc : ediff == 1 ? vb : va;
        const bool swap = u2 < v2;
        negated ^= swap;
        const mp_limb_t a2 = swap ? v2 : u2;
        const mp_limb_t b2 = swap ? u2 : v2;
        const Wide a =
            swap ? (static_cast<Wide>(v1) << 64) | v0 : (static_cast<Wide>(u1) << 64) | u0;
        const Wide b =
            swap ? (static_cast<Wide>(u1) << 64) | u0 : (static_cast<Wide>(v1) << 64) | v0;
        const Wide low = a - b;
        const mp_limb_t d0 = static_cast<mp_limb_t>(low);
        const mp_limb_t d1 = static_cast<mp_limb_t>(low >> 64);
        const mp_limb_t d2 = a2 - b2 - static_cast<mp_limb_t>(a < b);
        const mp_size_t lowest = (u0 | v0) != 0 ? 0 : (u1 | v1) != 0 ? 1 : 2;
        const mp_size_t top = d2 != 0 ? 2 : d1 != 0 ? 1 : 0;
        rp[0] = lowest == 0 ? d0 : lowest == 1 ? d1 : d2;
        rp[1] = lowest == 0 ? d1 : d2;
        rp[2] = d2;
        const mp_size_t rsize = top - lowest + 1;
        r->_mp_size = negated ? -rsize : rsize;
        r->_mp_exp = exp - (2 - top);
        return;
    }
    if (ediff <= 1) {
        if (nearCancellation(up, usize, vp, vsize, ediff)) {
            mpf_sub(r, original_u, original_v);
            return;
        }
        if (ediff == 0 && up[usize - 1] < vp[vsize - 1]) {
            // Equal exponents: the operand with the larger leading limb goes first.
            const mp_srcptr tp = up;
            up = vp;
            vp = tp;
            const mp_size_t ts = usize;
            usize = vsize;
            vsize = ts;
            negated = !negated;
        }
    }
    if (usize > prec) {
        up += usize - prec;
        usize = prec;
    }
    if (vsize + ediff > prec) {
        vp += vsize + ediff - prec;
        vsize = prec - ediff;
    }
    mp_size_t rsize;
    if (ediff >= prec) {
        // v lies wholly below r's precision.
        if (rp != up) {
            copy(rp, up, usize);
        }
        rsize = usize;
    } else {
        mp_limb_t t[kMaxPrecision + 1];
        // Low zero limbs of either operand are dropped first.
        bool done = false;
        for (;;) {
            if (vsize == 0) {
                copy(rp, up, usize);
                rsize = usize;
                done = true;
                break;
            }
            if (vp[0] != 0) {
                break;
            }
            ++vp;
            --vsize;
        }
        while (!done) {
            if (usize == 0) {
                copy(rp, vp, vsize);
                rsize = vsize;
                negated = !negated;
                done = true;
                break;
            }
            if (up[0] != 0) {
                break;
            }
            ++up;
            --usize;
        }
        if (!done) {
            if (usize > ediff) {
                if (ediff == 0) {
                    if (usize >= vsize) {
                        // uuuu
                        // vv
                        const mp_size_t size = usize - vsize;
                        copy(t, up, size);
                        subtractN(t + size, up + size, vp, vsize, 0);
                        rsize = usize;
                    } else {
                        // uuuu
                        // vvvvvvv
                        const mp_size_t size = vsize - usize;
                        negate(t, vp, size);
                        subtractN(t + size, up, vp + size, usize, 1);
                        rsize = vsize;
                    }
                } else if (vsize + ediff <= usize) {
                    // uuuu
                    //   v
                    const mp_size_t size = usize - ediff - vsize;
                    copy(t, up, size);
                    subtract(t + size, up + size, usize - size, vp, vsize);
                    rsize = usize;
                } else {
                    // uuuu
                    //   vvvvv
                    rsize = vsize + ediff;
                    const mp_size_t size = rsize - usize;
                    negate(t, vp, size);
                    // u's part less v's overlapping part, less the borrow of the negation.
                    subtract(t + size, up, usize, vp + size, usize - ediff);
                    for (mp_size_t i = size; i < rsize; ++i) {
                        if (t[i]-- != 0) {
                            break;
                        }
                    }
                }
            } else {
                // uuuu
                //      vv
                const mp_size_t size = vsize + ediff - usize;
                negate(t, vp, vsize);
                fill(t + vsize, GMP_NUMB_MAX, size - vsize);
                mp_limb_t borrow = 1;
                for (mp_size_t i = 0; i < usize; ++i) {
                    const mp_limb_t ui = up[i];
                    t[size + i] = ui - borrow;
                    borrow = ui < borrow;
                }
                rsize = size + usize;
            }
            // Leading zero limbs stripped.
            while (rsize != 0 && t[rsize - 1] == 0) {
                --rsize;
                --exp;
            }
            copy(rp, t, rsize);
        }
    }
    if (rsize == 0) {
        r->_mp_size = 0;
        r->_mp_exp = 0;
    } else {
        r->_mp_size = negated ? -rsize : rsize;
        r->_mp_exp = exp;
    }
}

// (high, low) / d for high < d: the quotient, and the remainder in remainder.
inline mp_limb_t divideTwoByOne(mp_limb_t high, mp_limb_t low, mp_limb_t d, mp_limb_t& remainder) {
#if defined(__x86_64__)
    mp_limb_t quotient;
    __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(d));
    return quotient;
#else
    const Wide n = (static_cast<Wide>(high) << 64) | low;
    remainder = static_cast<mp_limb_t>(n % d);
    return static_cast<mp_limb_t>(n / d);
#endif
}

// floor((B^2 - 1) / d) - B for a normalised d (top bit set), B = 2^64: the reciprocal of the
// Moller-Granlund division by an invariant (GMP's invert_limb).
inline mp_limb_t reciprocal(mp_limb_t d) {
    mp_limb_t remainder;
    return divideTwoByOne(~d, GMP_NUMB_MAX, d, remainder);
}

// The reciprocal of the normalised two-limb divisor (d1, d0) for divideThreeByTwo:
// floor((B^3 - 1) / (d1, d0)) - B (GMP's invert_pi1).
inline mp_limb_t reciprocalThreeByTwo(mp_limb_t d1, mp_limb_t d0) {
    mp_limb_t v = reciprocal(d1);
    mp_limb_t p = d1 * v + d0;
    if (p < d0) {
        --v;
        const mp_limb_t mask = -static_cast<mp_limb_t>(p >= d1);
        p -= d1;
        v += mask;
        p -= mask & d1;
    }
    const Wide t = static_cast<Wide>(d0) * v;
    const mp_limb_t t1 = static_cast<mp_limb_t>(t >> 64);
    const mp_limb_t t0 = static_cast<mp_limb_t>(t);
    p += t1;
    if (p < t1) {
        --v;
        if (p >= d1 && (p > d1 || t0 >= d0)) {
            --v;
        }
    }
    return v;
}

// (high, low) / d for high < d, d normalised, with v = reciprocal(d): the quotient, and the
// remainder in remainder (GMP's udiv_qrnnd_preinv: one product estimate, two corrections).
inline mp_limb_t divideTwoByOneInverse(mp_limb_t high, mp_limb_t low, mp_limb_t d, mp_limb_t v,
                                       mp_limb_t& remainder) {
    const Wide estimate = static_cast<Wide>(high) * v + ((static_cast<Wide>(high + 1) << 64) | low);
    mp_limb_t q = static_cast<mp_limb_t>(estimate >> 64);
    const mp_limb_t fraction = static_cast<mp_limb_t>(estimate);
    mp_limb_t r = low - q * d;
    const mp_limb_t mask = -static_cast<mp_limb_t>(r > fraction);
    q += mask;
    r += mask & d;
    if (__builtin_expect(r >= d, 0)) {
        r -= d;
        ++q;
    }
    remainder = r;
    return q;
}

// (n2, n1, n0) / (d1, d0) for (n2, n1) < (d1, d0), the divisor normalised, with
// v = reciprocalThreeByTwo(d1, d0): the quotient, and the remainder in (r1, r0) (GMP's
// udiv_qr_3by2).
inline mp_limb_t divideThreeByTwo(mp_limb_t n2, mp_limb_t n1, mp_limb_t n0, mp_limb_t d1,
                                  mp_limb_t d0, mp_limb_t v, mp_limb_t& r1, mp_limb_t& r0) {
    const Wide estimate = static_cast<Wide>(n2) * v + ((static_cast<Wide>(n2) << 64) | n1);
    mp_limb_t q = static_cast<mp_limb_t>(estimate >> 64);
    const mp_limb_t q0 = static_cast<mp_limb_t>(estimate);
    const Wide divisor = (static_cast<Wide>(d1) << 64) | d0;
    // The two low limbs of n - q d.
    Wide r = ((static_cast<Wide>(n1 - d1 * q) << 64) | n0) - divisor - static_cast<Wide>(d0) * q;
    ++q;
    const mp_limb_t mask = -static_cast<mp_limb_t>(static_cast<mp_limb_t>(r >> 64) >= q0);
    q += mask;
    r += divisor & ((static_cast<Wide>(mask) << 64) | mask);
    if (__builtin_expect(r >= divisor, 0)) {
        ++q;
        r -= divisor;
    }
    r1 = static_cast<mp_limb_t>(r >> 64);
    r0 = static_cast<mp_limb_t>(r);
    return q;
}

// high << s with the top bits of low shifted in, for 0 <= s < 64.
inline mp_limb_t shiftIn(mp_limb_t high, mp_limb_t low, int s) {
    return (high << s) | (low >> 1 >> (63 - s));
}

// {q, 3} = floor({n, dn + 2} / {d, dn}) for a divisor of 1 to 3 limbs with a non-zero top limb,
// n given as its limbs n[0] (most significant) to n[dn + 1]: one reciprocal of the normalised
// divisor's leading limbs, then each quotient limb from a product estimate and its corrections.
// Notes: always inlined, so that the dividend's and the quotient's limbs stay in registers.
__attribute__((always_inline)) inline void divideThreeLimbQuotient(mp_limb_t& q2, mp_limb_t& q1,
                                                                   mp_limb_t& q0,
                                                                   const mp_limb_t* n, mp_srcptr d,
                                                                   mp_size_t dn) {
    const int s = __builtin_clzl(d[dn - 1]);
    if (dn == 1) {
        const mp_limb_t dv = d[0] << s;
        const mp_limb_t v = reciprocal(dv);
        mp_limb_t r = n[0] >> 1 >> (63 - s);
        q2 = divideTwoByOneInverse(r, shiftIn(n[0], n[1], s), dv, v, r);
        q1 = divideTwoByOneInverse(r, shiftIn(n[1], n[2], s), dv, v, r);
        q0 = divideTwoByOneInverse(r, n[2] << s, dv, v, r);
        return;
    }
    if (dn == 2) {
        const mp_limb_t d1 = shiftIn(d[1], d[0], s);
        const mp_limb_t d0 = d[0] << s;
        const mp_limb_t v = reciprocalThreeByTwo(d1, d0);
        mp_limb_t r1 = n[0] >> 1 >> (63 - s);
        mp_limb_t r0 = shiftIn(n[0], n[1], s);
        q2 = divideThreeByTwo(r1, r0, shiftIn(n[1], n[2], s), d1, d0, v, r1, r0);
        q1 = divideThreeByTwo(r1, r0, shiftIn(n[2], n[3], s), d1, d0, v, r1, r0);
        q0 = divideThreeByTwo(r1, r0, n[3] << s, d1, d0, v, r1, r0);
        return;
    }
    const mp_limb_t d2 = shiftIn(d[2], d[1], s);
    const mp_limb_t d1 = shiftIn(d[1], d[0], s);
    const mp_limb_t d0 = d[0] << s;
    const mp_limb_t v = reciprocalThreeByTwo(d2, d1);
    const Wide low = (static_cast<Wide>(d1) << 64) | d0;
    mp_limb_t a2 = n[0] >> 1 >> (63 - s);
    mp_limb_t a1 = shiftIn(n[0], n[1], s);
    mp_limb_t a0 = shiftIn(n[1], n[2], s);
    const mp_limb_t next[3] = {shiftIn(n[2], n[3], s), shiftIn(n[3], n[4], s), n[4] << s};
    mp_limb_t q[3];
    for (int i = 0; i < 3; ++i) {
        // (a2, a1, a0, x) / (d2, d1, d0), the remainder (a2, a1, a0) below the divisor.
        const mp_limb_t x = next[i];
        if (__builtin_expect(a2 == d2 && a1 == d1, 0)) {
            // The estimate from the leading limbs would overflow; the quotient is B - 1 and
            // the remainder (a2, a1, a0, x) - (B - 1) d, formed modulo B^3.
            q[i] = GMP_NUMB_MAX;
            const Wide sum = low + ((static_cast<Wide>(a0) << 64) | x);
            const mp_limb_t carry = sum < low;
            const Wide shifted = static_cast<Wide>(d0) << 64;
            const mp_limb_t borrow = sum < shifted;
            const Wide r = sum - shifted;
            a2 = d2 + carry - borrow;
            a1 = static_cast<mp_limb_t>(r >> 64);
            a0 = static_cast<mp_limb_t>(r);
            continue;
        }
        mp_limb_t r1;
        mp_limb_t r0;
        mp_limb_t qi = divideThreeByTwo(a2, a1, a0, d2, d1, v, r1, r0);
        // Less qi d0 from (r1, r0, x); on a borrow out, qi was one too large: add d back.
        const Wide p = static_cast<Wide>(qi) * d0;
        const Wide rest = (static_cast<Wide>(r0) << 64) | x;
        const mp_limb_t borrow = rest < p;
        const Wide r = rest - p;
        a2 = r1 - borrow;
        a1 = static_cast<mp_limb_t>(r >> 64);
        a0 = static_cast<mp_limb_t>(r);
        if (__builtin_expect(r1 < borrow, 0)) {
            --qi;
            const Wide sum = r + low;
            a2 += d2 + (sum < r);
            a1 = static_cast<mp_limb_t>(sum >> 64);
            a0 = static_cast<mp_limb_t>(sum);
        }
        q[i] = qi;
    }
    q2 = q[0];
    q1 = q[1];
    q0 = q[2];
}

// {q, nn - dn + 1} = floor({n, nn} / {d, dn}) for a divisor of 1 to kMaxPrecision + 1 limbs with
// a non-zero top limb and nn <= 2 kMaxPrecision + 1: schoolbook division on normalised copies
// (Knuth, TAOCP vol. 2, 4.3.1, algorithm D).
void divideQuotient(mp_ptr q, mp_srcptr n, mp_size_t nn, mp_srcptr d, mp_size_t dn);

}  // namespace limbDetail

inline void multiplyInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v) {
    using namespace limbDetail;
    mp_size_t prec = r->_mp_prec;
    if (prec > kMaxPrecision) {
        mpf_mul(r, u, v);
        return;
    }
    // For u == v GMP squares the one operand (sign_product 0): the same limbs, sizes and a
    // non-negative result as the product below gives.
    const mp_size_t signProduct = u->_mp_size ^ v->_mp_size;
    mp_size_t usize = magnitude(u->_mp_size);
    mp_size_t vsize = magnitude(v->_mp_size);
    mp_srcptr up = u->_mp_d;
    mp_srcptr vp = v->_mp_d;
    if (usize > prec) {
        up += usize - prec;
        usize = prec;
    }
    if (vsize > prec) {
        vp += vsize - prec;
        vsize = prec;
    }
    if (usize == 0 || vsize == 0) {
        r->_mp_size = 0;
        r->_mp_exp = 0;
        return;
    }
    const mp_exp_t exp = u->_mp_exp + v->_mp_exp;
    if (prec == 2) {
        // The default precision: both operands as two limbs (a missing low limb zero), their
        // four-limb product p3 p2 p1 p0, of which the true product is the top usize + vsize limbs.
        const mp_limb_t u1 = up[usize - 1];
        const mp_limb_t u0 = usize == 2 ? up[0] : 0;
        const mp_limb_t v1 = vp[vsize - 1];
        const mp_limb_t v0 = vsize == 2 ? vp[0] : 0;
        const Wide p00 = static_cast<Wide>(u0) * v0;
        const Wide p01 = static_cast<Wide>(u0) * v1;
        const Wide p10 = static_cast<Wide>(u1) * v0;
        const Wide p11 = static_cast<Wide>(u1) * v1;
        const Wide middle = (p00 >> 64) + static_cast<mp_limb_t>(p01) + static_cast<mp_limb_t>(p10);
        const Wide high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
        const mp_limb_t p0 = static_cast<mp_limb_t>(p00);
        const mp_limb_t p1 = static_cast<mp_limb_t>(middle);
        const mp_limb_t p2 = static_cast<mp_limb_t>(high);
        const mp_limb_t p3 = static_cast<mp_limb_t>(high >> 64);
        // A zero top limb dropped, then the top three limbs kept (selected in registers: a
        // limb array read at a variable offset right after its stores would stall).
        const mp_size_t adj = p3 == 0;
        const mp_size_t available = usize + vsize - adj;
        const mp_size_t rsize = available > 3 ? 3 : available;
        const mp_limb_t first = adj ? p2 : p3;
        const mp_limb_t second = adj ? p1 : p2;
        const mp_limb_t third = adj ? p0 : p1;
        mp_ptr rp = r->_mp_d;
        rp[0] = rsize == 3 ? third : rsize == 2 ? second : first;
        rp[1] = rsize == 3 ? second : first;
        rp[2] = first;
        r->_mp_exp = exp - adj;
        r->_mp_size = signProduct >= 0 ? rsize : -rsize;
        return;
    }
    mp_limb_t t[2 * kMaxPrecision];
    mp_size_t rsize = usize + vsize;
    fill(t, 0, vsize);
    for (mp_size_t i = 0; i < usize; ++i) {
        mp_limb_t carry = 0;
        const mp_limb_t ui = up[i];
        for (mp_size_t j = 0; j < vsize; ++j) {
            const Wide p = static_cast<Wide>(ui) * vp[j] + t[i + j] + carry;
            t[i + j] = static_cast<mp_limb_t>(p);
            carry = static_cast<mp_limb_t>(p >> 64);
        }
        t[i + vsize] = carry;
    }
    const mp_size_t adj = t[rsize - 1] == 0;
    rsize -= adj;
    ++prec;
    mp_srcptr tp = t;
    if (rsize > prec) {
        tp += rsize - prec;
        rsize = prec;
    }
    copy(r->_mp_d, tp, rsize);
    r->_mp_exp = exp - adj;
    r->_mp_size = signProduct >= 0 ? rsize : -rsize;
}

inline void addInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v) {
    using namespace limbDetail;
    if (r->_mp_prec > kMaxPrecision) {
        mpf_add(r, u, v);
        return;
    }
    const mp_size_t usize = u->_mp_size;
    const mp_size_t vsize = v->_mp_size;
    if (usize == 0) {
        if (r != v) {
            assignTruncated(r, v, false);
        }
        return;
    }
    if (vsize == 0) {
        if (r != u) {
            assignTruncated(r, u, false);
        }
        return;
    }
    if ((usize ^ vsize) < 0) {
        const __mpf_struct negatedV = negatedView(v);
        subtractSameSign(r, u, &negatedV);
        return;
    }
    addSameSign(r, u, v);
}

inline void subtractInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v) {
    using namespace limbDetail;
    if (r->_mp_prec > kMaxPrecision) {
        mpf_sub(r, u, v);
        return;
    }
    const mp_size_t usize = u->_mp_size;
    const mp_size_t vsize = v->_mp_size;
    if (usize == 0) {
        if (r != v) {
            assignTruncated(r, v, true);
        } else {
            r->_mp_size = -vsize;
        }
        return;
    }
    if (vsize == 0) {
        if (r != u) {
            assignTruncated(r, u, false);
        }
        return;
    }
    if ((usize ^ vsize) < 0) {
        const __mpf_struct negatedV = negatedView(v);
        addSameSign(r, u, &negatedV);
        return;
    }
    subtractSameSign(r, u, v);
}

inline void divideInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v) {
    using namespace limbDetail;
    const mp_size_t prec = r->_mp_prec;
    const mp_size_t signedVsize = v->_mp_size;
    const mp_size_t vsize = magnitude(signedVsize);
    if (prec > kMaxPrecision || vsize == 0 || vsize > kMaxPrecision + 1) {
        mpf_div(r, u, v);
        return;
    }
    const mp_size_t signedUsize = u->_mp_size;
    if (signedUsize == 0) {
        r->_mp_size = 0;
        r->_mp_exp = 0;
        return;
    }
    const mp_size_t signQuotient = signedUsize ^ signedVsize;
    mp_size_t usize = magnitude(signedUsize);
    mp_exp_t exp = u->_mp_exp - v->_mp_exp + 1;
    // The dividend: u's leading limbs, zero-padded or chopped to give prec + 1 quotient limbs.
    const mp_size_t rsize = prec + 1;
    const mp_size_t nn = rsize + vsize - 1;
    mp_limb_t n[2 * kMaxPrecision + 1];
    mp_limb_t d[kMaxPrecision + 1];
    mp_limb_t q[kMaxPrecision + 1];
    mp_srcptr up = u->_mp_d;
    if (usize > nn) {
        up += usize - nn;
        usize = nn;
    }
    if (prec == 2 && vsize <= 3) {
        // The default precision: the dividend's limbs, most significant first, in registers.
        mp_limb_t top[5];
        for (mp_size_t i = 0; i < 5; ++i) {
            top[i] = i < usize ? up[usize - 1 - i] : 0;
        }
        mp_limb_t q2;
        mp_limb_t q1;
        mp_limb_t q0;
        divideThreeLimbQuotient(q2, q1, q0, top, v->_mp_d, vsize);
        const mp_size_t highZero = q2 == 0;
        mp_ptr rp = r->_mp_d;
        rp[0] = q0;
        rp[1] = q1;
        rp[2] = q2;
        r->_mp_size = signQuotient >= 0 ? rsize - highZero : -(rsize - highZero);
        r->_mp_exp = exp - highZero;
        return;
    }
    const mp_size_t zeros = nn - usize;
    fill(n, 0, zeros);
    copy(n + zeros, up, usize);
    copy(d, v->_mp_d, vsize);
    divideQuotient(q, n, nn, d, vsize);
    const mp_size_t highZero = q[rsize - 1] == 0;
    copy(r->_mp_d, q, rsize);
    r->_mp_size = signQuotient >= 0 ? rsize - highZero : -(rsize - highZero);
    r->_mp_exp = exp - highZero;
}

inline void assignInto(mpf_ptr r, mpf_srcptr u) {
    const mp_size_t size = u->_mp_size;
    mp_size_t asize = size < 0 ? -size : size;
    mp_srcptr up = u->_mp_d;
    const mp_size_t prec = r->_mp_prec + 1;
    if (asize > prec) {
        up += asize - prec;
        asize = prec;
    }
    r->_mp_exp = u->_mp_exp;
    r->_mp_size = size >= 0 ? asize : -asize;
    limbDetail::copy(r->_mp_d, up, asize);
}

inline int compare(mpf_srcptr u, mpf_srcptr v) {
    const mp_size_t usize = u->_mp_size;
    const mp_size_t vsize = v->_mp_size;
    const int usign = usize >= 0 ? 1 : -1;
    if ((usize ^ vsize) < 0) {
        return usign;
    }
    if (usize == 0) {
        return vsize != 0 ? -1 : 0;
    }
    if (vsize == 0) {
        return 1;
    }
    if (u->_mp_exp != v->_mp_exp) {
        return u->_mp_exp > v->_mp_exp ? usign : -usign;
    }
    mp_size_t un = usize < 0 ? -usize : usize;
    mp_size_t vn = vsize < 0 ? -vsize : vsize;
    mp_srcptr up = u->_mp_d + un;
    mp_srcptr vp = v->_mp_d + vn;
    while (un > 0 && vn > 0) {
        const mp_limb_t ul = *--up;
        const mp_limb_t vl = *--vp;
        if (ul != vl) {
            return ul > vl ? usign : -usign;
        }
        --un;
        --vn;
    }
    // The common leading limbs are equal: the one with a non-zero limb left is the larger.
    for (; un > 0; --un) {
        if (*--up != 0) {
            return usign;
        }
    }
    for (; vn > 0; --vn) {
        if (*--vp != 0) {
            return -usign;
        }
    }
    return 0;
}

}  // namespace velk

#endif
