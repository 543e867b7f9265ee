#ifndef VELK_QUATERNION_H
#define VELK_QUATERNION_H

#include "velk/double.h"
#include "velk/vector.h"

namespace velk {

// A quaternion s + v: a scalar part and a vector part. Attitudes are rotation quaternions of
// unit norm √(s² + |v|²); the rotation of a unit quaternion q turns a column vector r into the
// vector part of q (0, r) conjugate(q) (quaternionToMatrix, rotation.h).
class Quaternion {
public:
    // s = 0, v = (0, 0, 0).
    Quaternion() {}
    // Given: s  Double  scalar part;  v  Vector  vector part.
    Quaternion(const Double& s, const Vector& v) : s(s), v(v) {}
    // The four components from any expressions that build a Double, each evaluated straight
    // into place at the precision of its expression.
    template <class TS, class TX, class TY, class TZ>
    Quaternion(const TS& es, const TX& ex, const TY& ey, const TZ& ez) : s(es), v(ex, ey, ez) {}
    virtual ~Quaternion() {}

    Double s;
    Vector v;
};

// Hamilton product p·q: scalar p.s·q.s − p.v·q.v, vector (q.s·p.v + p.s·q.v) + p.v × q.v, each
// part at the larger precision of the operands that meet in it.
Quaternion operator*(const Quaternion& p, const Quaternion& q);

// (s, −v).
Quaternion conjugate(const Quaternion& q);

// The multiplicative inverse conjugate(q) / n², n² = s·s + |v|².
// Notes: the zero quaternion has none: reports "cannot invert a zero quaternion" at error level
//        and returns the zero quaternion.
Quaternion inverse(const Quaternion& q);

// q / n with n = √(s·s + |v|²): the unit quaternion along q.
// Notes: the zero quaternion has no direction: reports "cannot normalize a zero quaternion" at
//        error level and returns the zero quaternion.
Quaternion unitQuaternion(const Quaternion& q);

}  // namespace velk

#endif
