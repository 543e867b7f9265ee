#ifndef SURVEY_SIEVETELESCOPE_H
#define SURVEY_SIEVETELESCOPE_H

#include "survey/telescope.h"

// Survey mode 2: points at the field of synthetic NEOs with the largest summed detection
// probability. The candidates are the directions of the synthetic NEOs above the zenith limit
// that the telescope could detect (p > 0); the chosen field is the passing candidate whose
// field (radius fieldRadius_RAD) covers the largest summed detection probability of those NEOs.
// Ties keep the earlier candidate. No random numbers are drawn.
class SieveTelescope : public SingleModeTelescope {
public:
    using SingleModeTelescope::SingleModeTelescope;

protected:
    ~SieveTelescope() override;

    // Notes:     in a standalone run each better field is reported at debug level ("better
    //            field: %i synthetic NEOs   p.tot: ...").
    bool searchTP(TP& pointing, const velk::Time& t, const TelescopeList& telescopes,
                  const NEOList& syntheticNEOs, const velk::Double& detectionProbabilityThreshold,
                  const SiteSky& sky, bool cacheNEOVector) override;
};

#endif
