/*
 * Maps frame names to the two inertial frame codes and builds the rotations between them.
 * frameRotation sends any other code to fail, returns the identity for equal frames, and otherwise
 * returns the equator-to-ecliptic rotation, built once on first use, or its transpose. rotate
 * applies such a matrix to one vector.
 */
#include "spk/frames.h"

#include "spk/bodies.h"
#include "spk/errorOutput.h"

#include <cmath>

namespace velkSPK {

namespace {

bool known(const int code) {
    return code == kFrameJ2000 || code == kFrameEclipJ2000;
}

// J2000 to ECLIPJ2000: a rotation about x by the obliquity.
Rotation equatorToEcliptic() {
    const double pi = std::acos(-1.0);
    // Arcseconds to radians: 84381.448 / 3600 is about 23.4393 degrees, about 0.409093 radians.
    const double eps_RAD = kObliquityJ2000_ARCSEC / 3600.0 * pi / 180.0;
    const double c = std::cos(eps_RAD);
    const double s = std::sin(eps_RAD);
    // Rows two and three are (0, c, s) and (0, -s, c), which gives y' = c y + s z and z' = -s y +
    // c z.
    return {1.0, 0.0, 0.0, 0.0, c, s, 0.0, -s, c};
}

}  // namespace

bool frameCode(const std::string& name, int& code) {
    const std::string folded = foldName(name);
    if (folded == "J2000") {
        code = kFrameJ2000;
        return true;
    }
    if (folded == "ECLIPJ2000") {
        code = kFrameEclipJ2000;
        return true;
    }
    return false;
}

std::string frameName(const int code) {
    switch (code) {
        case kFrameJ2000:
            return "J2000";
        case kFrameEclipJ2000:
            return "ECLIPJ2000";
        default:
            return std::to_string(code);
    }
}

Rotation frameRotation(const int from, const int to) {
    if (!known(from) || !known(to)) {
        fail("UNKNOWNFRAME", "No rotation is known between the frames %s and %s.",
             frameName(from).c_str(), frameName(to).c_str());
    }
    if (from == to) {
        return {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    }
    // A function-local static is initialised once, on the first call that gets past the two checks
    // above.
    static const Rotation toEcliptic = equatorToEcliptic();
    if (from == kFrameJ2000) {
        return toEcliptic;
    }
    // The inverse of a rotation is its transpose, so ECLIPJ2000 to J2000 swaps the rows and
    // columns of the stored matrix.
    const Rotation& m = toEcliptic;
    return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
}

std::array<double, 3> rotate(const Rotation& m, const std::array<double, 3>& in) {
    return {m[0] * in[0] + m[1] * in[1] + m[2] * in[2], m[3] * in[0] + m[4] * in[1] + m[5] * in[2],
            m[6] * in[0] + m[7] * in[1] + m[8] * in[2]};
}

}  // namespace velkSPK
