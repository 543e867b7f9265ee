#include "survey/neoMagnitude.h"

#include "survey/neo.h"
#include "survey/neoGeometry.h"
#include "velk/debug.h"
#include "velk/unit.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_roots.h>

#include <memory>

double syntheticDetectionResidual(double H, void* parameters) {
    const SyntheticDetectionParameters& record =
        *static_cast<const SyntheticDetectionParameters*>(parameters);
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
        prod *= 1 - p;
    }
    return velk::Double((1 - prod) - record.threshold).get_d();
}

namespace {

struct SolverFree {
    void operator()(gsl_root_fsolver* s) const { gsl_root_fsolver_free(s); }
};

}  // namespace

namespace {

// The terms of one sighting that do not depend on the trial magnitude.
SyntheticDetectionParameters::Sighting sightingTerms(const SyntheticNEO::LogEntry& e) {
    static const velk::Double G(0.15);
    const velk::Double r = velk::FromUnits(e.neo2sun.get(), velk::Unit::AU, -1);
    const velk::Double delta = velk::FromUnits(e.neo2obs.get(), velk::Unit::AU, -1);
    return {phaseFunctionHG(e.phaseAngle.get(), G), velk::Double(5 * velk::log10(r * delta)),
            e.limitingMagnitude.get()};
}

}  // namespace

velk::Double SyntheticNEO::getH(const velk::Time& t, const velk::Double& threshold) {
    // Bring the memo in line with the log up to t: it keeps its longest prefix that is still
    // the log's, and takes the terms of the entries after it.
    SyntheticMagnitudeMemo& memo = magnitudeMemo;
    SyntheticDetectionParameters& record = memo.parameters;
    std::size_t count = 0;
    for (const auto& item : logEntries) {
        if (item.first.first > t) {
            break;
        }
        if (count < memo.entries.size() && memo.entries[count].get() == item.second.get()) {
            ++count;
            continue;
        }
        if (count < memo.entries.size()) {
            memo.entries.resize(count);
            record.sightings.resize(count);
        }
        memo.entries.emplace_back(item.second.get());
        record.sightings.push_back(sightingTerms(*item.second));
        memo.solved = false;
        ++count;
    }
    if (count < memo.entries.size()) {
        memo.entries.resize(count);
        record.sightings.resize(count);
        memo.solved = false;
    }
    if (count == 0) {
        return velk::Double(-100);
    }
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
        const bool detectedEverywhere = fLo > 0;
        const double fallback = detectedEverywhere ? xLo : xHi;
        VELK_ERROR(
            "no root of the detection residual in [%g, %g] (residuals %g, %g; threshold "
            "%Fg): returning %g",
            xLo, xHi, fLo, fHi, threshold.get_mpf_t(), fallback);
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
        if (gsl_root_test_interval(lower, upper, 0, 0.001) != GSL_CONTINUE) {
            break;
        }
    }
    memo.H = velk::Double(root);
    memo.solved = true;
    return memo.H;
}
