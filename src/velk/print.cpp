/*
 * Writes a quaternion to the debug log as its scalar part, the length and unit direction of its
 * vector part, and its full norm.
 */
#include "velk/print.h"

#include "velk/debug.h"

namespace velk {

void print(const Quaternion& q) {
    const Double& vectorLength = q.v.length();
    const Vector direction = q.v.normalized();
    const Double norm = sqrt(q.s * q.s + q.v.length2());
    VELK_DEBUG("q: s: %+9.6Fe   v: %9.6Fe x [%6.3Ff,%6.3Ff,%6.3Ff]  l: %9.6Fe", q.s.get_mpf_t(),
               vectorLength.get_mpf_t(), direction.x.get_mpf_t(), direction.y.get_mpf_t(),
               direction.z.get_mpf_t(), norm.get_mpf_t());
}

}  // namespace velk
