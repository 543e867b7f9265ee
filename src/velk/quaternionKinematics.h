#ifndef VELK_QUATERNIONKINEMATICS_H
#define VELK_QUATERNIONKINEMATICS_H

#include "velk/quaternion.h"
#include "velk/time.h"
#include "velk/vector.h"

namespace velk {

// Kinematics of an attitude quaternion q (unit norm) and an angular velocity omega.
//
// Convention: the rate relations carry no factor one half. The rate of q is qDot = (0, omega) q,
// so quaternionRate and angularVelocityFromRate are exact inverses of each other for a unit q,
// and quaternionAcceleration is the time derivative of that qDot. advanceQuaternion, by
// contrast, turns q by the full angle |omega| dt through the half-angle quaternion.
//
// Angular velocities are in radians per current time unit, their derivatives in radians per
// current time unit squared; time steps are Time spans, taken as Doubles in the current time
// unit (Time::get_d). (0, w) is the quaternion with scalar 0 and vector w.

// The rate of an attitude quaternion.
// Given:     q      Quaternion  attitude
//            omega  Vector      angular velocity, rad / time unit
// Returned:  Quaternion  (0, omega) q, 1 / time unit
Quaternion quaternionRate(const Quaternion& q, const Vector& omega);

// The second time derivative of an attitude quaternion.
// Given:     q         Quaternion  attitude
//            omega     Vector      angular velocity, rad / time unit
//            omegaDot  Vector      angular acceleration, rad / time unit^2
// Returned:  Quaternion  (0, omegaDot) q + (0, omega) ((0, omega) q), 1 / time unit^2
Quaternion quaternionAcceleration(const Quaternion& q, const Vector& omega, const Vector& omegaDot);

// The angular velocity that gives an attitude rate.
// Given:     q     Quaternion  attitude, unit norm
//            qDot  Quaternion  its rate, 1 / time unit
// Returned:  Vector  vec(qDot q^-1), rad / time unit
// Notes:     a zero q has no inverse (quaternion.h reports it and the result is zero).
Vector angularVelocityFromRate(const Quaternion& q, const Quaternion& qDot);

// The angular acceleration that gives an attitude rate and its derivative.
// Given:     q        Quaternion  attitude, unit norm
//            qDot     Quaternion  its rate, 1 / time unit
//            qDotDot  Quaternion  its second derivative, 1 / time unit^2
// Returned:  Vector  vec((qDotDot - (0, w) qDot) q^-1) with w = angularVelocityFromRate(q,
//                    qDot), rad / time unit^2
Vector angularAccelerationFromRates(const Quaternion& q, const Quaternion& qDot,
                                    const Quaternion& qDotDot);

// An attitude turned by a constant angular velocity over a time step.
// Given:     q      Quaternion  attitude
//            omega  Vector      angular velocity, rad / time unit
//            dt     Time        time step (span)
// Returned:  Quaternion  r q normalised, r = (cos h, sin h u) with h = |omega| dt / 2 and
//                        u = omega normalised: q turned by the angle |omega| dt about omega
// Notes:     a zero omega gives q normalised; q must not be zero.
Quaternion advanceQuaternion(const Quaternion& q, const Vector& omega, const Time& dt);

// An angular velocity advanced by its derivative over a time step.
// Given:     omega     Vector  angular velocity, rad / time unit
//            omegaDot  Vector  angular acceleration, rad / time unit^2
//            dt        Time    time step (span)
// Returned:  Vector  the new angular velocity, rad / time unit: its length grows by the part
//                    a = omegaDot . w along w = omega normalised (|omega| + a dt), its direction
//                    turns towards the part P of omegaDot across omega by the angle |P| dt / |omega|
// Notes:     |omegaDot| < epsilon: reports "omegaDot is really tiny..." (debug) and returns
//            omega + omegaDot dt. |omega| <= epsilon: returns omega + omegaDot dt. Otherwise
//            reports "radialComponent/omegaDotMagnitude: %Fg" with a / |omegaDot|; in both
//            of the latter cases it then prints the quaternion (0, result) and reports
//            "scalar product: %20.16Ff" with (result normalised) . w (debug).
Vector newOmega(const Vector& omega, const Vector& omegaDot, const Time& dt);

}  // namespace velk

#endif
