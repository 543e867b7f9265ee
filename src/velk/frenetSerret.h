#ifndef VELK_FRENETSERRET_H
#define VELK_FRENETSERRET_H

#include "velk/body.h"
#include "velk/bodygroup.h"
#include "velk/time.h"
#include "velk/vector.h"

namespace velk {

// The moving frame of a body along its path: unit tangent, unit normal and a third axis.
// Given:     b       const Body*       the body
//            group   const BodyGroup*  the group that gives b's velocity (interpolated)
//            t       Time              library time scale
//            dt      Time              time step (span) of the finite difference for the normal
// Returned:  tangent  Vector  the velocity at t normalised
//            normal   Vector  the change of the unit velocity from t to t + dt, normalised
//                             (turned round for a backward step): the direction in which
//                             the path turns, towards the centre of curvature (to first
//                             order in dt)
//            third    Vector  (normal x tangent) normalised; (1, 0, 0) when that product has
//                             no unit length to the library tolerance
//            bool     true when the frame was computed
// Notes:     Reported at error level, false, the three outputs untouched: a zero dt, a null
//            body or group, a group that cannot give the body's velocity at t or t + dt, a
//            body at rest at t or t + dt (no tangent: "body [%s] at rest at t or t + dt: no
//            tangent"), and a path that does not turn between t and t + dt beyond rounding,
//            |change of the unit velocity| <= 1000 epsilon (no normal: "path of body [%s]
//            does not turn between t and t + dt (|turn| = %.3Fe): no normal"); so a straight
//            path has no frame, whatever dt.
bool FrenetSerret(const Body* b, const BodyGroup* group, const Time& t, const Time& dt,
                  Vector& tangent, Vector& normal, Vector& third);

}  // namespace velk

#endif
