#include "survey/sieveTelescope.h"

#include "survey/neoGeometry.h"
#include "survey/pointingStrategy.h"
#include "velk/debug.h"
#include "velk/double.h"

#include <boinc/boinc_api.h>
#include <vector>

SieveTelescope::~SieveTelescope() = default;

bool SieveTelescope::searchTP(TP& pointing, const velk::Time& t, const TelescopeList& telescopes,
                              const NEOList& syntheticNEOs,
                              const velk::Double& detectionProbabilityThreshold, const SiteSky& sky,
                              bool cacheNEOVector) {
    const velk::Vector zen = sky.zenith.normalized();
    struct Candidate {
        velk::Vector u;  // unit direction observer -> NEO
        velk::Double p;  // detection probability of the NEO by this telescope
    };
    std::vector<Candidate> synthetic_uVit;
    for (const osg::ref_ptr<NEO>& neo : syntheticNEOs) {
        velk::Vector u, neo2obs, neo2sun;
        velk::Double V, phaseAngle;
        computeNEOGeometry(u, V, neo2obs, neo2sun, phaseAngle, *neo, t, sky.sun, sky.observer, zen,
                           maxZenithDistanceAngle_RAD, cosMaxZenithDistanceAngle,
                           detectionProbabilityThreshold, cacheNEOVector);
        const velk::Double p = detectionProbability(V);
        if (p > 0) {
            synthetic_uVit.push_back(Candidate{u, p});
        }
    }

    const int N = static_cast<int>(synthetic_uVit.size());
    const velk::Vector moonDirection = (sky.moon - sky.observer).normalized();
    int chosen = -1;
    velk::Double bestScore = velk::zero();
    for (int i = 0; i < N; ++i) {
        const velk::Vector& c = synthetic_uVit[i].u;
        if (!pointing::passesSkyTest(*this, telescopes, c, sky.zenith, moonDirection)) {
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
        VELK_DEBUG("telescope [%s] did not find any good TP...", name.c_str());
        return false;
    }
    pointing::recordSuccess(*this, pointing, synthetic_uVit[chosen].u, sky);
    return true;
}
