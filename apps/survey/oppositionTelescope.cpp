#include "survey/oppositionTelescope.h"

#include "survey/pointingStrategy.h"
#include "velk/debug.h"
#include "velk/double.h"
#include "velk/matrix.h"

#include <gsl/gsl_rng.h>

#include <cmath>
#include <osg/Vec3d>

namespace {

// velk::Matrix::axisAngle(axis, angle) * v in C doubles (Rodrigues' formula): for a unit axis,
// v cos(angle) + (axis x v) sin(angle) + axis (axis . v) (1 - cos(angle)).
osg::Vec3d rotatedInDoubles(const osg::Vec3d& axis, double angle, const osg::Vec3d& v) {
    const double s = std::sin(angle), c = std::cos(angle);
    return v * c + (axis ^ v) * s + axis * ((axis * v) * (1 - c));
}

// A bound on the distance between a candidate computed in C doubles and the same candidate in
// Doubles. The unit vectors A, B and P are copies (2^-52 each), the angles at most 2 FOV_RAD
// sqrt(4095), a few radians, are off by a few units in the last place, and so are sine,
// cosine, the two rotations and the normalisation: some tens of units of 2^-52 (below 1e-14)
// in all, where the Doubles are within 1e-18 of the exact rotation. 1e-10 is ten thousand
// times that.
constexpr double kCandidateError = 1e-10;

}  // namespace

OppositionTelescope::~OppositionTelescope() = default;

bool OppositionTelescope::searchTP(TP& pointing, const velk::Time&, const TelescopeList& telescopes,
                                   const NEOList&, const velk::Double&, const SiteSky& sky, bool) {
    const velk::Vector A = -((sky.sun - sky.observer).normalized());
    const velk::Vector P = (equatorialToEcliptic * velk::Vector(0, 0, 1)).normalized();
    const velk::Vector B = velk::crossProduct(P, A).normalized();
    const velk::Vector moonDirection = (sky.moon - sky.observer).normalized();
    const pointing::SkyTest skyTest(*this, telescopes, sky.zenith, moonDirection);
    gsl_rng* generator = rng->getRNG();

    // The candidates are first made and tested in C doubles: one that surely fails the sky
    // test is passed over without its Doubles (its two numbers are drawn all the same).
    const osg::Vec3d aCopy = A.toVec3d();
    osg::Vec3d bCopy = B.toVec3d(), pCopy = P.toVec3d();
    bCopy.normalize();
    pCopy.normalize();
    const double fov = FOV_RAD.get_d();

    for (int k = 0; k < kTries; ++k) {
        const double r = std::sqrt(static_cast<double>(k));
        const double u1 = 2.0 * gsl_rng_uniform(generator) - 1.0;
        const double u2 = 2.0 * gsl_rng_uniform(generator) - 1.0;
        osg::Vec3d approximate = rotatedInDoubles(bCopy, fov * r * u1, aCopy);
        approximate = rotatedInDoubles(pCopy, 2 * fov * r * u2, approximate);
        approximate.normalize();
        if (skyTest.decide(approximate, kCandidateError) == Decision::False) {
            continue;
        }
        velk::Vector c = A;
        c = velk::Matrix::axisAngle(B, FOV_RAD * velk::Double(r) * velk::Double(u1)) * c;
        c = velk::Matrix::axisAngle(P, velk::two() * FOV_RAD * velk::Double(r) * velk::Double(u2))
            * c;
        c.normalize();
        if (skyTest.passes(c)) {
            pointing::recordSuccess(*this, pointing, c, sky);
            return true;
        }
    }
    VELK_DEBUG("telescope [%s] did not find any good TP...", name.c_str());
    return false;
}
