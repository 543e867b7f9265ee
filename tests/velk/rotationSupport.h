#ifndef VELK_TESTS_ROTATIONSUPPORT_H
#define VELK_TESTS_ROTATIONSUPPORT_H

// Rotation quaternions built independently of the code under test, shared by the quaternion,
// rotation and quaternion-kinematics tests.

#include "velk/double.h"
#include "velk/quaternion.h"
#include "velk/vector.h"

namespace velk_test {

// The rotation by an angle about an axis: (cos(angle/2), sin(angle/2) u), u the unit axis.
inline velk::Quaternion rotation(const velk::Vector& axis, const velk::Double& angle_RAD) {
    const velk::Double half = angle_RAD / 2;
    return velk::Quaternion(velk::cos(half), velk::sin(half) * axis.normalized());
}

// Sines and cosines are summed until the term falls below epsilon; a few of them meet in one
// quaternion or matrix.
inline velk::Double trigTolerance() {
    return 10 * velk::epsilon();
}

}  // namespace velk_test

#endif
