#include "velk/limbArithmetic.h"

namespace velk {
namespace limbDetail {

void divideQuotient(mp_ptr q, mp_srcptr n, mp_size_t nn, mp_srcptr d, mp_size_t dn) {
    if (dn == 1) {
        mp_limb_t remainder = 0;
        for (mp_size_t i = nn - 1; i >= 0; --i) {
            q[i] = divideTwoByOne(remainder, n[i], d[0], remainder);
        }
        return;
    }
    // Divisor and dividend shifted so that the divisor's top bit is set; the dividend gains a
    // limb.
    const int s = __builtin_clzl(d[dn - 1]);
    mp_limb_t dv[kMaxPrecision + 1];
    mp_limb_t un[2 * kMaxPrecision + 2];
    for (mp_size_t i = dn - 1; i > 0; --i) {
        dv[i] = s == 0 ? d[i] : (d[i] << s) | (d[i - 1] >> (64 - s));
    }
    dv[0] = d[0] << s;
    un[nn] = s == 0 ? 0 : n[nn - 1] >> (64 - s);
    for (mp_size_t i = nn - 1; i > 0; --i) {
        un[i] = s == 0 ? n[i] : (n[i] << s) | (n[i - 1] >> (64 - s));
    }
    un[0] = n[0] << s;
    const mp_limb_t top = dv[dn - 1];
    const mp_limb_t second = dv[dn - 2];
    for (mp_size_t j = nn - dn; j >= 0; --j) {
        // The trial quotient from the leading two dividend limbs and the leading divisor limb,
        // corrected by the second divisor limb: at most one too large after this.
        mp_limb_t qhat;
        mp_limb_t rhat;
        bool rhatOverflow = false;
        if (un[j + dn] >= top) {
            qhat = GMP_NUMB_MAX;
            rhat = un[j + dn - 1] + top;
            rhatOverflow = rhat < top;
        } else {
            qhat = divideTwoByOne(un[j + dn], un[j + dn - 1], top, rhat);
        }
        while (!rhatOverflow
               && static_cast<Wide>(qhat) * second
                      > ((static_cast<Wide>(rhat) << 64) | un[j + dn - 2])) {
            --qhat;
            rhat += top;
            rhatOverflow = rhat < top;
        }
        // Subtract qhat times the divisor; on a borrow, qhat was one too large: add back.
        mp_limb_t carry = 0;
        mp_limb_t borrow = 0;
        for (mp_size_t i = 0; i < dn; ++i) {
            const Wide p = static_cast<Wide>(qhat) * dv[i] + carry;
            carry = static_cast<mp_limb_t>(p >> 64);
            const mp_limb_t low = static_cast<mp_limb_t>(p);
            const mp_limb_t x = un[i + j];
            const mp_limb_t y = x - low;
            const mp_limb_t out = (x < low) | (y < borrow);
            un[i + j] = y - borrow;
            borrow = out;
        }
        const mp_limb_t x = un[j + dn];
        const mp_limb_t y = x - carry;
        const mp_limb_t out = (x < carry) | (y < borrow);
        un[j + dn] = y - borrow;
        if (out != 0) {
            --qhat;
            un[j + dn] += addN(un + j, un + j, dv, dn, 0);
        }
        q[j] = qhat;
    }
}

}  // namespace limbDetail
}  // namespace velk
