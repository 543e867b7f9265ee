#include "survey/sieveTelescope.h"

#include "survey/doubleDecision.h"
#include "survey/neoGeometry.h"
#include "survey/pointingStrategy.h"
#include "velk/debug.h"
#include "velk/double.h"

#include <boinc/boinc_api.h>
#include <osg/Vec3d>
#include <utility>
#include <vector>

namespace {

// Widening of the probability bounds for the C double arithmetic that turns the magnitude
// bounds into probability bounds (the magnitude bounds are already 1e-6 mag wide).
constexpr double kProbabilityMargin = 1e-9;

// How far a sum in C doubles of n terms, each a probability bound of about 1 at most in size,
// added one by one, may lie from the exact sum of those terms: each addition rounds by at most
// half a unit in the last place of a partial sum of about n at most, n 2^-53, so all of them by
// n^2 2^-53 < 1.2e-16 n^2. The bound below is more than eight times that, and at least 1e-12.
double roundingOfSum(std::size_t termCount) {
    const double n = static_cast<double>(termCount);
    return (1 + n) * (1e-12 + 1e-15 * n);
}

// A synthetic NEO above the zenith limit that the telescope could detect (p > 0): a candidate
// field centre, and a term of the score of every candidate field that holds it.
//
// Its detection probability p is known at first only between two bounds in C doubles, from
// the bounds on its apparent magnitude (apparentMagnitudeBounds): when they put p beyond 0 or
// 1, the clamp of detectionProbability makes it exactly 0 or 1. Otherwise p, the Double that
// computeNEOGeometry and detectionProbability give, is computed when a score needs it.
struct Candidate {
    velk::Vector u;         // unit direction observer -> NEO
    velk::Vector position;  // the NEO at t
    velk::Double H;         // its absolute magnitude at t
    osg::Vec3d uCopy;       // u in C doubles, and its length
    double uLength = 0;
    double pLower = 0, pUpper = 0;  // pLower <= p <= pUpper
    velk::Cache<velk::Double> p;    // set once computed
};

// The detection probability of the candidate by the telescope, exactly as computeNEOGeometry
// and Telescope::detectionProbability give it; computed once.
const velk::Double& exactProbability(Candidate& e, const SiteSky& sky, const Telescope& telescope) {
    if (!e.p.isSet()) {
        velk::Vector neo2obs, neo2sun;
        velk::Double phaseAngle;
        const velk::Double V =
            apparentMagnitude(neo2obs, neo2sun, phaseAngle, e.H, e.position, sky.sun, sky.observer);
        e.p = telescope.detectionProbability(V);
        const double p = e.p.getRef().get_d();
        e.pLower = p - kProbabilityMargin;
        e.pUpper = p + kProbabilityMargin;
    }
    return e.p.getRef();
}

}  // namespace

SieveTelescope::~SieveTelescope() = default;

bool SieveTelescope::searchTP(TP& pointing, const velk::Time& t, const TelescopeList& telescopes,
                              const NEOList& syntheticNEOs,
                              const velk::Double& detectionProbabilityThreshold, const SiteSky& sky,
                              bool cacheNEOVector) {
    const velk::Vector zen = sky.zenith.normalized();
    const FieldInDoubles cone =
        fieldInDoubles(t, sky.observer, zen, maxZenithDistanceAngle_RAD, cacheNEOVector);
    const double m = limitingMagnitude.get_d();

    // The candidates: what computeNEOGeometry with the zenith cone as field and
    // detectionProbability give p > 0 for, in list order.
    std::vector<Candidate> synthetic_uVit;
    for (const osg::ref_ptr<NEO>& neo : syntheticNEOs) {
        if (fastRejectedInDoubles(*neo, cone)) {
            continue;  // V = 100, p = 0
        }
        Candidate e;
        if (!placeNEO(e.u, e.position, *neo, t, sky.sun, sky.observer, zen,
                      maxZenithDistanceAngle_RAD, cacheNEOVector)
            || !(e.u * zen > cosMaxZenithDistanceAngle)) {
            continue;  // V = 100, p = 0
        }
        e.H = neo->getH(t, detectionProbabilityThreshold);
        e.uCopy = e.u.toVec3d();
        e.uLength = e.uCopy.length();
        const MagnitudeBounds V = apparentMagnitudeBounds(e.position, sky.sun, sky.observer, e.H);
        // p = 0.5 + 0.45 (m - V), then clamped to [0, 1]
        e.pLower = 0.5 + 0.45 * (m - V.upper) - kProbabilityMargin;
        e.pUpper = 0.5 + 0.45 * (m - V.lower) + kProbabilityMargin;
        if (V.isValid && e.pUpper < 0) {
            continue;  // p = 0
        }
        if (V.isValid && e.pLower > 1) {
            e.p = velk::Double(1);
            e.pLower = e.pUpper = 1;
        } else if (V.isValid && e.pLower > 0) {
            e.pUpper = std::min(e.pUpper, 1.0);
        } else if (!(exactProbability(e, sky, *this) > 0)) {
            continue;
        }
        synthetic_uVit.push_back(std::move(e));
    }

    // The best field: the first passing candidate whose score, the sum of p over the
    // candidates in its field (strictly), in list order, is strictly above those before it
    // (sieve::scoresMore). Membership is decided in C doubles where it is clear and in Doubles
    // otherwise.
    const int N = static_cast<int>(synthetic_uVit.size());
    const velk::Vector moonDirection = (sky.moon - sky.observer).normalized();
    const pointing::SkyTest skyTest(*this, telescopes, sky.zenith, moonDirection);
    const double cosR = cosFieldRadius.get_d();
    const sieve::ExactScore exactScore = [&](const std::vector<int>& members) {
        velk::Double score = velk::zero();
        for (int j : members) {
            score += exactProbability(synthetic_uVit[j], sky, *this);
        }
        return score;
    };
    int chosen = -1;
    sieve::FieldScore field, best;
    for (int i = 0; i < N; ++i) {
        const Candidate& c = synthetic_uVit[i];
        if (!skyTest.passes(c.u, c.uCopy, c.uLength)) {
            continue;
        }
        field.members.clear();
        field.lowerSum = 0;
        field.upperSum = 0;
        for (int j = 0; j < N; ++j) {
            const Candidate& e = synthetic_uVit[j];
            Decision inField =
                greaterThan(e.uCopy * c.uCopy, cosR, scalarProductMargin(e.uLength, c.uLength));
            if (inField == Decision::Unsure) {
                inField = e.u * c.u > cosFieldRadius ? Decision::True : Decision::False;
            }
            if (inField == Decision::True) {
                field.members.push_back(j);
                field.lowerSum += e.pLower;
                field.upperSum += e.pUpper;
            }
        }
        if (sieve::scoresMore(field, best, exactScore)) {
            chosen = i;
            std::swap(best, field);
            if (boinc_is_standalone()) {
                const velk::Double bestScore = exactScore(best.members);
                VELK_DEBUG(
                    "better field: %i synthetic NEOs   p.tot: %Ff   iter: %05i/%05i   "
                    "synthetic_uVit.size(): %i",
                    static_cast<int>(best.members.size()), bestScore.get_mpf_t(), i, N, N);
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

bool sieve::scoresMore(const FieldScore& field, const FieldScore& best,
                       const ExactScore& exactScore) {
    if (best.members.empty()) {
        return !field.members.empty();  // a sum of probabilities above 0 is above 0
    }
    const double slack = roundingOfSum(field.members.size());
    const double bestSlack = roundingOfSum(best.members.size());
    const double lower = field.lowerSum - slack, upper = field.upperSum + slack;
    const double bestLower = best.lowerSum - bestSlack, bestUpper = best.upperSum + bestSlack;
    if (lower > bestUpper) {
        return true;
    }
    if (upper < bestLower || field.members == best.members) {
        return false;
    }
    return exactScore(field.members) > exactScore(best.members);
}
