#ifndef SURVEY_SIEVETELESCOPE_H
#define SURVEY_SIEVETELESCOPE_H

#include "survey/telescope.h"
#include "velk/double.h"

#include <functional>
#include <vector>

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

namespace sieve {

// What the search knows of a candidate field's score, the sum of the detection probabilities
// of the candidates inside it: which candidates they are, and the sums in C doubles of bounds
// on their probabilities (lowerSum <= score <= upperSum but for the rounding of the two sums).
struct FieldScore {
    std::vector<int> members;  // the candidates in the field, by index, in list order
    double lowerSum = 0;       // sum of the members' lower bounds, added in member order
    double upperSum = 0;       // sum of their upper bounds, added in member order
};

// The score of a field in Doubles: the sum of the exact detection probabilities of the given
// candidates, added in the given order.
using ExactScore = std::function<velk::Double(const std::vector<int>& members)>;

// The sieve's scoring rule: whether a candidate field scores strictly more than the best field
// found so far, so that it takes that field's place (ties keep the earlier field). It decides
// as a search that summed the exact probabilities in Doubles would, and sums them only where
// the bounds cannot tell: where the two ranges of scores, each widened by the rounding of its
// sums in C doubles, are apart, they decide; two fields of the same candidates have the same
// score (the same Doubles added in the same order); otherwise the exact scores are compared.
// Given:     field       FieldScore  the candidate field
//            best        FieldScore  the best field so far; no members when there is none yet
//            exactScore  ExactScore  the score of a list of members in Doubles
// Returned:  bool  true when the field's score is above the best one's; with no best field
//                  yet, when the field holds a candidate (each has a probability above 0)
bool scoresMore(const FieldScore& field, const FieldScore& best, const ExactScore& exactScore);

}  // namespace sieve

#endif
