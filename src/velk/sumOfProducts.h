#ifndef VELK_SUMOFPRODUCTS_H
#define VELK_SUMOFPRODUCTS_H

#include "velk/double.h"

#include <gmp.h>

#include <algorithm>

namespace velk {

// The sum of three products, (a1·b1 + a2·b2) + a3·b3, as the Double expression computes it but
// with one scratch value instead of its two temporaries: the squared length of a vector and
// the components of a matrix times a vector.
// Given:     a1, b1, a2, b2, a3, b3  Double  the factors (any of them may be the same object;
//                                            none may be out or scratch)
// Returned:  out      Double  the sum, at the largest precision of the six factors
//            scratch  Double  overwritten; also set to that precision
// Notes:     the products and the partial sum are rounded to that precision, as the expression
//            would round them, so the result is the expression's to the last bit.
inline void sumOfProducts(Double& out, Double& scratch, const Double& a1, const Double& b1,
                          const Double& a2, const Double& b2, const Double& a3, const Double& b3) {
    const mp_bitcnt_t precision = std::max(
        {a1.get_prec(), b1.get_prec(), a2.get_prec(), b2.get_prec(), a3.get_prec(), b3.get_prec()});
    if (out.get_prec() != precision) {
        out.set_prec(precision);
    }
    if (scratch.get_prec() != precision) {
        scratch.set_prec(precision);
    }
    mpf_mul(out.get_mpf_t(), a1.get_mpf_t(), b1.get_mpf_t());
    mpf_mul(scratch.get_mpf_t(), a2.get_mpf_t(), b2.get_mpf_t());
    mpf_add(out.get_mpf_t(), out.get_mpf_t(), scratch.get_mpf_t());
    mpf_mul(scratch.get_mpf_t(), a3.get_mpf_t(), b3.get_mpf_t());
    mpf_add(out.get_mpf_t(), out.get_mpf_t(), scratch.get_mpf_t());
}

}  // namespace velk

#endif
