#ifndef VELK_LIMB_ARITHMETIC_H
#define VELK_LIMB_ARITHMETIC_H

#include <gmp.h>

namespace velk {

inline void multiplyInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v) { mpf_mul(r, u, v); }
inline void addInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v) { mpf_add(r, u, v); }
inline void subtractInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v) { mpf_sub(r, u, v); }
inline void divideInto(mpf_ptr r, mpf_srcptr u, mpf_srcptr v) { mpf_div(r, u, v); }

}  // namespace velk

#endif
