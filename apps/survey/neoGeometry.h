#ifndef SURVEY_NEOGEOMETRY_H
#define SURVEY_NEOGEOMETRY_H

#include "survey/neo.h"
#include "velk/double.h"
#include "velk/time.h"
#include "velk/vector.h"

// Places one NEO relative to one observer and one circular field at time t and gives its
// apparent magnitude, or 100 when it is not in the field. Positions are barycentric, ecliptic
// frame of the ephemeris, current length unit.
//
// With useCache on and the NEO's position cache set, a NEO whose cached direction, widened by
// the largest distance it can have moved since (perihelion speed times elapsed time, taken only
// when that motion is at most 0.68 of its distance from the observer), lies outside the field
// is rejected without propagating its orbit; u is then the direction of the cached position.
// Otherwise the orbit is propagated to t (the mean anomaly is restored exactly afterwards) and,
// with useCache on, the cache is refreshed whether or not the NEO is in the field.
//
// Returned:  u           Vector  unit vector observer -> NEO
//            V           Double  apparent magnitude H + phase term (G = 0.15) + 5 log10(r Delta),
//                                r and Delta in AU; 100 outside the field
//            neo2obs     Vector  NEO -> observer (written only in the field)
//            neo2sun     Vector  NEO -> Sun (written only in the field)
//            phaseAngle  Double  Sun-NEO-observer angle, radians (written only in the field)
// Given:     neo                  NEO     in/out: mean anomaly restored; position cache
//            t                    Time    observation time
//            sunPosition          Vector  Sun at t
//            observerPosition     Vector  observer at t
//            fieldCentre          Vector  unit vector of the field centre
//            fieldRadius          Double  angular radius, radians (fast reject only)
//            cosFieldRadius       Double  inside when u . fieldCentre > cosFieldRadius (strict)
//            threshold            Double  passed to neo.getH
//            useCache             bool    enables the fast reject and the cache refresh
void computeNEOGeometry(velk::Vector& u, velk::Double& V, velk::Vector& neo2obs,
                        velk::Vector& neo2sun, velk::Double& phaseAngle, NEO& neo,
                        const velk::Time& t, const velk::Vector& sunPosition,
                        const velk::Vector& observerPosition, const velk::Vector& fieldCentre,
                        const velk::Double& fieldRadius, const velk::Double& cosFieldRadius,
                        const velk::Double& threshold, bool useCache);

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

#endif
