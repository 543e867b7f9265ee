#ifndef SURVEY_OPPOSITIONTELESCOPE_H
#define SURVEY_OPPOSITIONTELESCOPE_H

#include "survey/telescope.h"

// Survey mode 1: searches around the anti-solar point. Candidates start at the anti-solar
// point A and are offset by random rotations whose range grows with the square root of the try
// number, first about B = unit(P x A) (along the great circle through A and the celestial pole
// P, up to FOV_RAD sqrt(k)), then about P (up to 2 FOV_RAD sqrt(k)); the first candidate that
// passes the sky test is taken. Two uniform draws of the telescope's generator per try.
class OppositionTelescope : public SingleModeTelescope {
public:
    using SingleModeTelescope::SingleModeTelescope;

    // Number of candidates the search tries before it gives up.
    static constexpr int kTries = 4096;

protected:
    ~OppositionTelescope() override;

    // Notes:     a search that finds nothing has drawn 2 kTries numbers.
    bool searchTP(TP& pointing, const velk::Time& t, const TelescopeList& telescopes,
                  const NEOList& syntheticNEOs, const velk::Double& detectionProbabilityThreshold,
                  const SiteSky& sky, bool cacheNEOVector) override;
};

#endif
