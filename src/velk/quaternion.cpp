/*
 * Quaternion arithmetic on multiprecision Doubles: the Hamilton product, the conjugate, the
 * inverse and normalisation. The inverse and normalisation both start from the squared norm s² +
 * |v|², and both return the zero quaternion when that norm is zero.
 */
#include "velk/quaternion.h"

#include "velk/debug.h"

namespace velk {

Quaternion operator*(const Quaternion& p, const Quaternion& q) {
    const Vector& a = p.v;
    const Vector& b = q.v;
    // Scalar p.s q.s − p.v·q.v; vector (q.s p.v + p.s q.v) + p.v × q.v, component by component.
    return Quaternion(p.s * q.s - ((a.x * b.x + a.y * b.y) + a.z * b.z),
                      (q.s * a.x + p.s * b.x) + (a.y * b.z - a.z * b.y),
                      (q.s * a.y + p.s * b.y) + (a.z * b.x - a.x * b.z),
                      (q.s * a.z + p.s * b.z) + (a.x * b.y - a.y * b.x));
}

Quaternion conjugate(const Quaternion& q) {
    return Quaternion(q.s, -q.v.x, -q.v.y, -q.v.z);
}

Quaternion inverse(const Quaternion& q) {
    const Double norm2 = q.s * q.s + q.v.length2();
    if (norm2 == 0) {
        VELK_ERROR("cannot invert a zero quaternion");
        return Quaternion();
    }
    // Conjugate over the squared norm: q = (2, 0, 0, 0) gives norm2 = 4 and the inverse (0.5, 0,
    // 0, 0); a unit quaternion's inverse is just its conjugate.
    Quaternion r = conjugate(q);
    r.s /= norm2;
    r.v /= norm2;
    return r;
}

Quaternion unitQuaternion(const Quaternion& q) {
    const Double norm2 = q.s * q.s + q.v.length2();
    if (norm2 == 0) {
        VELK_ERROR("cannot normalize a zero quaternion");
        return Quaternion();
    }
    const Double norm = sqrt(norm2);
    Quaternion r(q);
    r.s /= norm;
    r.v /= norm;
    return r;
}

}  // namespace velk
