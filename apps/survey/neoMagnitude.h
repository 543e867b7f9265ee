#ifndef SURVEY_NEOMAGNITUDE_H
#define SURVEY_NEOMAGNITUDE_H

#include "velk/double.h"

#include <osg/Referenced>
#include <osg/ref_ptr>
#include <vector>

// The magnitudes of the NEOs: the phase term of an apparent magnitude, the detection probability
// of an apparent magnitude, and the absolute magnitude of a synthetic NEO solved from its
// sightings (SyntheticNEO::getH).

// Phase term of the IAU H,G magnitude system (Bowell et al. 1989):
// -2.5 log10((1 - G) exp(-3.33 tan(alpha/2)^0.63) + G exp(-1.87 tan(alpha/2)^1.22)).
// Given:     alpha  Double  phase angle, radians
//            G      Double  slope parameter
// Returned:  Double  magnitudes; 0 at alpha = 0
velk::Double phaseFunctionHG(const velk::Double& alpha, const velk::Double& G);

// Detection probability 0.5 + 0.45 (m - V) clamped to [0, 1].
// Given:     V                  Double  apparent magnitude
//            limitingMagnitude  Double  the telescope's limiting magnitude m
// Returned:  Double  in [0, 1]; 0.5 at V = m
velk::Double detectionProbability(const velk::Double& V, const velk::Double& limitingMagnitude);

// The sightings of a synthetic NEO up to a time, reduced to what the detection residual needs
// at a trial absolute magnitude H, so that each sighting's phase term and distance term are
// computed once per root search rather than once per evaluation. The apparent magnitude of
// sighting k is still formed as (H + phaseTerm_k) + distanceTerm_k, so every evaluation rounds
// exactly as a direct evaluation from the log would.
struct SyntheticDetectionParameters {
    struct Sighting {
        velk::Double phaseTerm;          // phaseFunctionHG(phase angle, 0.15), mag
        velk::Double distanceTerm;       // 5 log10(r Delta), r and Delta in AU, mag
        velk::Double limitingMagnitude;  // of the observing telescope, mag
    };
    std::vector<Sighting> sightings;  // time order, then telescope name
    velk::Double threshold;
};

// What SyntheticNEO::getH keeps between calls, so that the cost of a call does not grow with
// the length of the log: the log entries it last worked from, each with its sighting terms,
// and the absolute magnitude it last solved. The memo stands for the log entries at or before
// a time as long as the log holds the same entry objects in the same order up to that time; an
// entry is never changed once it is stored in a log (but by the restart's
// SyntheticNEO::restoreLimitingMagnitudes, which drops the memo), so the identity of the
// objects stands for their values. Holding the entries keeps an object that has left the log from being freed and
// its address taken by a new one.
struct SyntheticMagnitudeMemo {
    std::vector<osg::ref_ptr<const osg::Referenced>> entries;  // log order
    SyntheticDetectionParameters parameters;                   // sightings[k] made from entries[k]
    bool solved = false;  // H is the magnitude for all of entries and parameters.threshold
    velk::Double H;
};

// The residual whose root SyntheticNEO::getH seeks, in the form of a GSL function: the
// cumulative detection probability 1 - prod(1 - p_k) of the sightings at absolute magnitude H,
// minus the threshold, p_k = 0.5 + 0.45 (m_k - V_k) clamped to [0, 1]. Decreasing in H.
// Given:     H           double  trial absolute magnitude, mag
//            parameters  void*   a SyntheticDetectionParameters
// Returned:  double  the residual
double syntheticDetectionResidual(double H, void* parameters);

// The terms of one sighting that do not depend on the trial magnitude.
// Given:     neo2sun, neo2obs   Double  the NEO's distances from the Sun and the observer,
//                                       length unit
//            phaseAngle         Double  Sun-NEO-observer angle, radians
//            limitingMagnitude  Double  of the observing telescope, mag
// Returned:  Sighting  phaseFunctionHG(phaseAngle, 0.15), 5 log10(r Delta) with r and Delta in
//                      AU, and the limiting magnitude
SyntheticDetectionParameters::Sighting sightingTerms(const velk::Double& neo2sun,
                                                     const velk::Double& neo2obs,
                                                     const velk::Double& phaseAngle,
                                                     const velk::Double& limitingMagnitude);

// The absolute magnitude at which the cumulative detection probability of the memo's sightings
// equals threshold: the root of syntheticDetectionResidual, bracketed by steps of 5 mag from
// 15 (at most 16 steps each way: [-65, 95]), then found by Brent's method (GSL's
// gsl_root_fsolver_brent) to a relative bracket width of 0.001 within 128 iterations.
// Given:     memo       in/out  its entries and sightings those of the log up to the time
//                               asked for, at least one; the result is kept in it
//            threshold  Double  the survey's detection-probability threshold
// Returned:  Double  H, mag: the memo's kept H when it was solved for this threshold. When the
//                    residual has the same sign at both bracket ends (no root inside), an
//                    error is reported and the lower end is returned if the NEO would be
//                    detected at every magnitude tried, the upper end if at none (not kept).
velk::Double syntheticMagnitude(SyntheticMagnitudeMemo& memo, const velk::Double& threshold);

#endif
