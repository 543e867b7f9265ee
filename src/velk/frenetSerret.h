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
//            normal   Vector  (unit velocity at t + dt - tangent) / dt, normalised: the
//                             direction in which the path turns, towards the centre of
//                             curvature (to first order in dt)
//            third    Vector  (normal x tangent) normalised
//            bool     true when the frame was computed
// Notes:     An axis whose squared length ends below 1 - 2 epsilon is replaced: tangent by
//            (0, 0, 1), normal by (0, 1, 0), third by (1, 0, 0); so a straight path gives
//            normal (0, 1, 0) and third (1, 0, 0), and a body at rest all three fall-backs.
//            A zero dt, a null body or group, or a group that cannot give the body's velocity
//            at t or t + dt is reported at error level and gives false with the three outputs
//            untouched.
bool FrenetSerret(const Body* b, const BodyGroup* group, const Time& t, const Time& dt,
                  Vector& tangent, Vector& normal, Vector& third);

}  // namespace velk

#endif
