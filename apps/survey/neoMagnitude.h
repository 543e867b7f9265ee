#ifndef SURVEY_NEOMAGNITUDE_H
#define SURVEY_NEOMAGNITUDE_H

#include "velk/double.h"

#include <osg/Referenced>
#include <osg/ref_ptr>
#include <vector>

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

#endif
