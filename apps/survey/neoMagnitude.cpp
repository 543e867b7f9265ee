/*
 * Computes H,G phase terms and clamped linear detection probabilities in velk::Double, and solves
 * a synthetic NEO's absolute magnitude as the root of the cumulative-detection residual.
 * sightingTerms reduces each sighting to the terms that do not depend on H.
 * syntheticDetectionResidual reads those terms through the void pointer GSL hands it.
 * syntheticMagnitude brackets and solves that residual and keeps the result in the memo, keyed by
 * threshold.
 */
#include "survey/neoMagnitude.h"

#include "velk/debug.h"
#include "velk/unit.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_roots.h>

#include <memory>

velk::Double phaseFunctionHG(const velk::Double& alpha, const velk::Double& G) {
    static const velk::Double a1(0.63), b1(3.33), a2(1.22), b2(1.87), factor(-2.5);
    const velk::Double x = velk::tan(alpha / 2);
    const velk::Double phi1 = velk::exp(-b1 * velk::pow(x, a1));
    const velk::Double phi2 = velk::exp(-b2 * velk::pow(x, a2));
    return factor * velk::log10((1 - G) * phi1 + G * phi2);
}

velk::Double detectionProbability(const velk::Double& V, const velk::Double& limitingMagnitude) {
    static const velk::Double slope(0.45), offset(0.5);
    velk::Double p = offset + slope * (limitingMagnitude - V);
    if (p > 1) {
        p = 1;
    }
    if (p < 0) {
        p = 0;
    }
    return p;
}

double syntheticDetectionResidual(double H, void* parameters) {
    const SyntheticDetectionParameters& record =
        *static_cast<const SyntheticDetectionParameters*>(parameters);
    // These are the same 0.5 and 0.45 as in detectionProbability; changing one set without the
    // other would make the residual disagree with the probabilities reported elsewhere.
    static const velk::Double slope(0.45), offset(0.5);
    const velk::Double h(H);
    velk::Double prod = 1;
    velk::Double V, p;
    for (const SyntheticDetectionParameters::Sighting& s : record.sightings) {
        V = (h + s.phaseTerm) + s.distanceTerm;
        p = offset + slope * (s.limitingMagnitude - V);
        if (p > 1) {
            p = 1;
        }
        if (p < 0) {
            p = 0;
        }
        // prod is the probability that no sighting detects. For example, p = 0.5 and p = 0.8 give
        // prod = 0.5 * 0.2 = 0.1, a cumulative probability of 0.9.
        prod *= 1 - p;
    }
    // The result is converted to a C double only at the end, for GSL. It is positive when the NEO
    // is detected with more than threshold probability.
    return velk::Double((1 - prod) - record.threshold).get_d();
}

namespace {

// Used as the unique_ptr deleter, so the solver is freed on every return path, including an early
// return.
struct SolverFree {
    void operator()(gsl_root_fsolver* s) const { gsl_root_fsolver_free(s); }
};

}  // namespace

SyntheticDetectionParameters::Sighting sightingTerms(const velk::Double& neo2sun,
                                                     const velk::Double& neo2obs,
                                                     const velk::Double& phaseAngle,
                                                     const velk::Double& limitingMagnitude) {
    static const velk::Double G(0.15);
    const velk::Double r = velk::FromUnits(neo2sun, velk::Unit::AU, -1);
    const velk::Double delta = velk::FromUnits(neo2obs, velk::Unit::AU, -1);
    return {phaseFunctionHG(phaseAngle, G), velk::Double(5 * velk::log10(r * delta)),
            limitingMagnitude};
}

velk::Double syntheticMagnitude(SyntheticMagnitudeMemo& memo, const velk::Double& threshold) {
    SyntheticDetectionParameters& record = memo.parameters;
    // A kept H is reused only for exactly the same threshold. Any other threshold clears solved
    // before solving, so a bracket failure below leaves no stale H marked as solved.
    if (memo.solved && record.threshold == threshold) {
        return memo.H;
    }
    memo.solved = false;
    record.threshold = threshold;

    gsl_function F;
    F.function = &syntheticDetectionResidual;
    F.params = &record;

    const double start = 15, step = 5;
    const int maxEvaluations = 16;
    double xLo = start, fLo;
    int n = 0;
    // The residual falls as H grows, so this walks brighter (10, 5, ...) until the residual is no
    // longer negative, ending at -65 after 16 steps. The walk below goes fainter, up to 95.
    do {
        xLo -= step;
        fLo = GSL_FN_EVAL(&F, xLo);
        ++n;
    } while (fLo < 0 && n < maxEvaluations);
    double xHi = start, fHi;
    n = 0;
    do {
        xHi += step;
        fHi = GSL_FN_EVAL(&F, xHi);
        ++n;
    } while (fHi > 0 && n < maxEvaluations);

    // GSL refuses a bracket without a sign change (its default handler aborts): decide here.
    if ((fLo > 0 && fHi > 0) || (fLo < 0 && fHi < 0)) {
        // Both ends positive means the NEO is detected even at the faint end. An end whose
        // residual is exactly 0 is not caught here and goes to the solver as a valid bracket.
        const bool detectedEverywhere = fLo > 0;
        const double fallback = detectedEverywhere ? xLo : xHi;
        VELK_ERROR(
            "no root of the detection residual in [%g, %g] (residuals %g, %g; threshold "
            "%Fg): returning %g",
            xLo, xHi, fLo, fHi, threshold.get_mpf_t(), fallback);
        // solved stays false on this path, so the next call with the same threshold searches
        // again.
        return velk::Double(fallback);
    }

    std::unique_ptr<gsl_root_fsolver, SolverFree> solver(
        gsl_root_fsolver_alloc(gsl_root_fsolver_brent));
    gsl_root_fsolver_set(solver.get(), &F, xLo, xHi);
    double root = xLo;
    for (int iteration = 0; iteration < 128; ++iteration) {
        gsl_root_fsolver_iterate(solver.get());
        root = gsl_root_fsolver_root(solver.get());
        const double lower = gsl_root_fsolver_x_lower(solver.get());
        const double upper = gsl_root_fsolver_x_upper(solver.get());
        // This is a relative test only (absolute tolerance 0): the width must fall below 0.001
        // times the smaller endpoint magnitude, about 0.02 mag near H = 20. After 128 iterations
        // the last estimate is kept.
        if (gsl_root_test_interval(lower, upper, 0, 0.001) != GSL_CONTINUE) {
            break;
        }
    }
    // The result is kept only after a solve; together with the stored threshold it keys the reuse
    // test above.
    memo.H = velk::Double(root);
    memo.solved = true;
    return memo.H;
}
