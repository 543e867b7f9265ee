#include "survey/oppositionTelescope.h"

#include "survey/pointingStrategy.h"
#include "velk/debug.h"
#include "velk/double.h"
#include "velk/matrix.h"

#include <gsl/gsl_rng.h>

#include <cmath>

OppositionTelescope::~OppositionTelescope() = default;

bool OppositionTelescope::searchTP(TP& pointing, const velk::Time&, const TelescopeList& telescopes,
                                   const NEOList&, const velk::Double&, const SiteSky& sky, bool) {
    const velk::Vector A = -((sky.sun - sky.observer).normalized());
    const velk::Vector P = (equatorialToEcliptic * velk::Vector(0, 0, 1)).normalized();
    const velk::Vector B = velk::crossProduct(P, A).normalized();
    const velk::Vector moonDirection = (sky.moon - sky.observer).normalized();
    const pointing::SkyTest skyTest(*this, telescopes, sky.zenith, moonDirection);
    gsl_rng* generator = rng->getRNG();

    for (int k = 0; k < kTries; ++k) {
        velk::Vector c = A;
        const double r = std::sqrt(static_cast<double>(k));
        const double u1 = 2.0 * gsl_rng_uniform(generator) - 1.0;
        c = velk::Matrix::axisAngle(B, FOV_RAD * velk::Double(r) * velk::Double(u1)) * c;
        const double u2 = 2.0 * gsl_rng_uniform(generator) - 1.0;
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
