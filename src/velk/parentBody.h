#ifndef VELK_PARENTBODY_H
#define VELK_PARENTBODY_H

#include "velk/body.h"
#include "velk/bodygroup.h"
#include "velk/double.h"
#include "velk/time.h"

namespace velk {

// Radius of the Hill sphere of a small body in the field of a large one.
// Given:     a  Double  distance of the small body from the large one, current length unit
//            m  Double  mass of the small body, current mass unit
//            M  Double  mass of the large body, same unit
// Returned:  Double  a cbrt(m / (3 M)), current length unit
// Notes:     reports "check this equation..." (debug) on every call. M = 0 has no Hill sphere:
//            reports "no Hill radius without a central mass" (error) and returns 0.
// Reference: Murray & Dermott, Solar System Dynamics (1999), eq. 3.75.
Double HillRadius(const Double& a, const Double& m, const Double& M);

// The body of a group that b orbits: among the heavier members that exist at t, the one about
// which b's two-body orbit is bound with the smallest semi-major axis.
// Given:     b          const Body*       the body
//            bodyGroup  const BodyGroup*  the group: its members in list order and their
//                                         interpolated states at t
//            t          Time              library time scale
// Returned:  const Body*  the parent, owned by the group; null when b is bound to no heavier
//                         member. Ties keep the member earlier in the list.
// Notes:     a candidate is skipped unless its mass is strictly greater than b's (an unset mass
//            reports through the body), it exists at t and the group gives its state.
//            A candidate at b's very position, or about which b moves exactly at escape
//            speed, is not bound. A b whose state the group cannot give reports
//            "problems, b: [%s]" (debug) and gives null.
const Body* simpleParentBody(const Body* b, const BodyGroup* bodyGroup, const Time& t);

// The body of a group that b orbits by the Hill criterion: among the heavier members that
// have a Hill parent of their own, the one whose Hill sphere (in the field of that parent)
// holds b at the smallest fraction of its radius. Recursive and incomplete: the heaviest
// member has no parent, so its direct satellites are never taken.
// Given:     as simpleParentBody (no existence-window test here)
// Returned:  const Body*  the parent, or null
// Notes:     reports "this function is still incomplete..." (debug) on every call, recursive
//            ones included; "problems with BodyGroup::getInterpolatedPosition(...), b: [%s]"
//            (debug) and null when b's position is missing; "code needed here..." for a
//            candidate without a Hill parent, "problems with
//            BodyGroup::getInterpolatedPosition(...)" for one without a position, and
//            "zero Hill radius" for one whose Hill radius vanishes (debug; each skipped).
const Body* HillParentBody(const Body* b, const BodyGroup* bodyGroup, const Time& t);

}  // namespace velk

#endif
