#ifndef SURVEY_NEOGEOMETRY_H
#define SURVEY_NEOGEOMETRY_H

#include "survey/neo.h"
#include "velk/double.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <osg/Vec3d>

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

// The steps of computeNEOGeometry, for callers that need less than all of its outputs.

// Steps 1 to 4 of computeNEOGeometry: the fast reject, then the position at t, the direction
// from the observer and the cache refresh. The arguments are those of computeNEOGeometry.
// Returned:  bool      false when the fast reject rejected the NEO, true otherwise
//            u         Vector  the direction of the cached position when rejected, of the
//                              position at t otherwise
//            position  Vector  barycentric position at t (written only when true)
bool placeNEO(velk::Vector& u, velk::Vector& position, NEO& neo, const velk::Time& t,
              const velk::Vector& sunPosition, const velk::Vector& observerPosition,
              const velk::Vector& fieldCentre, const velk::Double& fieldRadius, bool useCache);

// Step 6 of computeNEOGeometry, for a NEO in the field at position.
// Given:     H  Double  the NEO's absolute magnitude at t (neo.getH(t, threshold))
//            position, sunPosition, observerPosition  as in computeNEOGeometry
// Returned:  neo2obs, neo2sun, phaseAngle  as computeNEOGeometry writes them
//            Double  the apparent magnitude V
velk::Double apparentMagnitude(velk::Vector& neo2obs, velk::Vector& neo2sun,
                               velk::Double& phaseAngle, const velk::Double& H,
                               const velk::Vector& position, const velk::Vector& sunPosition,
                               const velk::Vector& observerPosition);

// The field arguments of computeNEOGeometry in C doubles, made once for a pass over many NEOs.
struct FieldInDoubles {
    bool isUsable = false;              // the cache is on and t's count fits the pre-filter
    long long t_us = 0;                 // t as a count of microseconds
    double timeUnitPerMicrosecond = 0;  // what Time::get_d multiplies the count by
    osg::Vec3d observer;                // observer position, length unit
    double observerLength = 0;          // |observer|
    osg::Vec3d centre;                  // field centre, unit vector
    double radius = 0;                  // field radius, radians
};

// Given:     t, observerPosition, fieldCentre, fieldRadius, useCache  as for computeNEOGeometry
FieldInDoubles fieldInDoubles(const velk::Time& t, const velk::Vector& observerPosition,
                              const velk::Vector& fieldCentre, const velk::Double& fieldRadius,
                              bool useCache);

// Pre-filter of the fast reject: the fast reject of computeNEOGeometry made in C doubles from
// the cached record's double copy, with margins far above the rounding of C doubles.
// Returned:  bool  true only when computeNEOGeometry with this field would reject the NEO by
//                  its fast reject, and so would write u (the cached direction) and V = 100
//                  and change nothing else: the caller may then pass over the NEO. False when
//                  the test in doubles is not conclusive, when the field is not usable and
//                  when the NEO's cache or its double copy is unset.
bool fastRejectedInDoubles(const NEO& neo, const FieldInDoubles& field);

// Bounds in C doubles on the apparent magnitude that apparentMagnitude gives.
struct MagnitudeBounds {
    bool isValid = false;         // false: no bounds (a degenerate geometry), use apparentMagnitude
    double lower = 0, upper = 0;  // lower <= V <= upper, mag
};

// Given:     position, sunPosition, observerPosition  as for apparentMagnitude
//            H  Double  the NEO's absolute magnitude at t (neo.getH(t, threshold))
// Returned:  MagnitudeBounds  bounds on V, a few 1e-6 mag apart (up to 1e-4 mag at phase
//                             angles within 1e-6 rad of zero, where the phase term is steep)
MagnitudeBounds apparentMagnitudeBounds(const velk::Vector& position,
                                        const velk::Vector& sunPosition,
                                        const velk::Vector& observerPosition,
                                        const velk::Double& H);

#endif
