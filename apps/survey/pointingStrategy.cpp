#include "survey/pointingStrategy.h"

#include "survey/neo.h"
#include "survey/neoGeometry.h"
#include "velk/debug.h"
#include "velk/double.h"
#include "velk/matrix.h"

#include <gsl/gsl_rng.h>

#include <boinc/boinc_api.h>
#include <cmath>
#include <vector>

namespace pointing {

const char* const kDepthMargin_MAG = "1.05";

bool admitted(const Telescope& telescope, const velk::Time& t) {
    if (t < telescope.tStart || t > telescope.tStop) {
        return false;
    }
    if (telescope.lastObservationTime.isSet()
        && t - telescope.lastObservationTime.getRef() < telescope.dutyCycleStep) {
        return false;
    }
    return true;
}

bool passesSkyTest(const Telescope& telescope, const TelescopeList& telescopes,
                   const velk::Vector& c, const velk::Vector& Z,
                   const velk::Vector& moonDirection) {
    if (!(Z * c > telescope.cosMaxZenithDistanceAngle)) {
        return false;
    }
    if (!(moonDirection * c < telescope.cosMinMoonDistanceAngle)) {
        return false;
    }
    static const velk::Double depthMargin(kDepthMargin_MAG);
    for (const osg::ref_ptr<Telescope>& other : telescopes) {
        if (!(other->limitingMagnitude + depthMargin > telescope.limitingMagnitude)) {
            continue;  // at least 1.05 mag shallower: its fields never block this telescope
        }
        for (const TP& past : other->tpHistory) {
            if (past.u * c > telescope.cosFieldRadius) {
                return false;
            }
        }
    }
    return true;
}

void recordSuccess(Telescope& telescope, TP& pointing, const velk::Vector& c, const velk::Time& t,
                   const velk::Vector& S, const velk::Vector& O) {
    pointing.u = c;
    TP copy;
    copy.u = velk::Vector(c.x, c.y, c.z);  // cached lengths unset
    copy.t = pointing.t;
    telescope.tpHistory.push_back(copy);
    telescope.lastObservationTime.set(t);
    telescope.appendPointingLog(pointing, S, O);
}

void reportFailure(const Telescope& telescope) {
    VELK_DEBUG("telescope [%s] did not find any good TP...", telescope.name.c_str());
}

}  // namespace pointing

// Opposition survey: candidates around the anti-solar point A, offset by random rotations whose
// range grows with the square root of the try number, first about B = unit(P x A) (along the
// great circle through A and the celestial pole P, up to FOV_RAD sqrt(k)), then about P (up to
// 2 FOV_RAD sqrt(k)). The first try is A itself. Two uniform draws per try.
bool OppositionTelescope::sampleTP(TP& pointing, const velk::Time& t,
                                   const TelescopeList& telescopes, const SyntheticNEOList&,
                                   const velk::Double&, const velk::Vector& S,
                                   const velk::Vector& L, const velk::Vector& O,
                                   const velk::Vector& Z, int) {
    if (!pointing::admitted(*this, t)) {
        return false;
    }
    pointing.t = t;

    const velk::Vector A = -((S - O).normalized());
    const velk::Vector P = (equatorialToEcliptic * velk::Vector(0, 0, 1)).normalized();
    const velk::Vector B = velk::crossProduct(P, A).normalized();
    const velk::Vector moonDirection = (L - O).normalized();
    gsl_rng* generator = rng->getRNG();

    for (int k = 0; k < pointing::kOppositionTries; ++k) {
        velk::Vector c = A;
        const double r = std::sqrt(static_cast<double>(k));
        const double u1 = 2.0 * gsl_rng_uniform(generator) - 1.0;
        c = velk::Matrix::axisAngle(B, FOV_RAD * velk::Double(r) * velk::Double(u1)) * c;
        const double u2 = 2.0 * gsl_rng_uniform(generator) - 1.0;
        c = velk::Matrix::axisAngle(P, velk::two() * FOV_RAD * velk::Double(r) * velk::Double(u2))
            * c;
        c.normalize();
        if (pointing::passesSkyTest(*this, telescopes, c, Z, moonDirection)) {
            pointing::recordSuccess(*this, pointing, c, t, S, O);
            return true;
        }
    }
    pointing::reportFailure(*this);
    return false;
}

// Sieve survey: the candidates are the directions of the synthetic NEOs above the zenith limit
// that the telescope could detect (p > 0); the chosen field is the passing candidate whose
// field (radius fieldRadius_RAD) covers the largest summed detection probability of those NEOs.
// Ties keep the earlier candidate. No random numbers are drawn.
bool SieveTelescope::sampleTP(TP& pointing, const velk::Time& t, const TelescopeList& telescopes,
                              const SyntheticNEOList& syntheticNEOs,
                              const velk::Double& detectionProbabilityThreshold,
                              const velk::Vector& S, const velk::Vector& L, const velk::Vector& O,
                              const velk::Vector& Z, int cacheNEOVector) {
    if (!pointing::admitted(*this, t)) {
        return false;
    }
    pointing.t = t;

    const velk::Vector zen = Z.normalized();
    struct Candidate {
        velk::Vector u;  // unit direction observer -> NEO
        velk::Double p;  // detection probability of the NEO by this telescope
    };
    std::vector<Candidate> synthetic_uVit;
    for (const osg::ref_ptr<SyntheticNEO>& neo : syntheticNEOs) {
        velk::Vector u, neo2obs, neo2sun;
        velk::Double V, phaseAngle;
        computeNEOGeometry(u, V, neo2obs, neo2sun, phaseAngle, *neo, t, S, O, zen,
                           maxZenithDistanceAngle_RAD, cosMaxZenithDistanceAngle,
                           detectionProbabilityThreshold, cacheNEOVector != 0);
        const velk::Double p = detectionProbability(V, limitingMagnitude);
        if (p > 0) {
            synthetic_uVit.push_back(Candidate{u, p});
        }
    }

    const int N = static_cast<int>(synthetic_uVit.size());
    const velk::Vector moonDirection = (L - O).normalized();
    int chosen = -1;
    velk::Double bestScore = velk::zero();
    for (int i = 0; i < N; ++i) {
        const velk::Vector& c = synthetic_uVit[i].u;
        if (!pointing::passesSkyTest(*this, telescopes, c, Z, moonDirection)) {
            continue;
        }
        velk::Double score = velk::zero();
        int n = 0;
        for (const Candidate& e : synthetic_uVit) {
            if (e.u * c > cosFieldRadius) {
                score += e.p;
                ++n;
            }
        }
        if (score > bestScore) {
            chosen = i;
            bestScore = score;
            if (boinc_is_standalone()) {
                VELK_DEBUG(
                    "better field: %i synthetic NEOs   p.tot: %Ff   iter: %05i/%05i   "
                    "synthetic_uVit.size(): %i",
                    n, bestScore.get_mpf_t(), i, N, N);
            }
        }
    }
    if (chosen < 0) {
        pointing::reportFailure(*this);
        return false;
    }
    pointing::recordSuccess(*this, pointing, synthetic_uVit[chosen].u, t, S, O);
    return true;
}
