/*
 * Links attitude quaternions to angular velocity and acceleration, with ω always multiplied from
 * the left as the pure quaternion (0, ω). The rate is q̇ = (0, ω)q. Its derivative and the two
 * inverse maps recover ω and ω̇ from q̇ and q̈. Two one-step updates advance q by a rotation and ω
 * by separate magnitude and direction changes.
 */
#include "velk/quaternionKinematics.h"

#include "velk/debug.h"
#include "velk/print.h"

namespace velk {

namespace {

// The pure quaternion (0, w).
Quaternion pure(const Vector& w) {
    return Quaternion(zero(), w);
}

// q divided component by component by its norm sqrt(s^2 + |v|^2).
Quaternion dividedByNorm(const Quaternion& q) {
    const Double n = sqrt(q.s * q.s + q.v.length2());
    Quaternion result(q.s / n, Vector(q.v.x / n, q.v.y / n, q.v.z / n));
    return result;
}

}  // namespace

Quaternion quaternionRate(const Quaternion& q, const Vector& omega) {
    return pure(omega) * q;
}

Quaternion quaternionAcceleration(const Quaternion& q, const Vector& omega,
                                  const Vector& omegaDot) {
    // Differentiating q̇ = (0, ω)q gives (0, ω̇)q + (0, ω)q̇; B is the first term and A the
    // second.
    const Quaternion A = pure(omega) * quaternionRate(q, omega);
    const Quaternion B = pure(omegaDot) * q;
    return Quaternion(B.s + A.s, B.v + A.v);
}

Vector angularVelocityFromRate(const Quaternion& q, const Quaternion& qDot) {
    // Right-multiplying q̇ = (0, ω)q by q⁻¹ leaves (0, ω), whose vector part is ω.
    return (qDot * inverse(q)).v;
}

Vector angularAccelerationFromRates(const Quaternion& q, const Quaternion& qDot,
                                    const Quaternion& qDotDot) {
    const Vector w = angularVelocityFromRate(q, qDot);
    // C is the (0, ω)q̇ term of q̈; subtracting it leaves (0, ω̇)q, from which ω̇ is taken as in
    // the velocity case.
    const Quaternion C = pure(w) * qDot;
    const Quaternion D(qDotDot.s - C.s, qDotDot.v - C.v);
    return (D * inverse(q)).v;
}

Quaternion advanceQuaternion(const Quaternion& q, const Vector& omega, const Time& dt) {
    // Half the angle turned over the step.
    const Double h = omega.length() * dt.get_d() / 2;
    const Vector u = omega.normalized();
    const Quaternion r(cos(h), sin(h) * u);
    // Renormalising keeps the product at unit norm as rounding accumulates.
    return dividedByNorm(r * q);
}

Vector newOmega(const Vector& omega, const Vector& omegaDot, const Time& dt) {
    const Double dt_d = dt.get_d();
    // A negligible ω̇ falls back to the plain Euler step ω + ω̇ dt.
    if (omegaDot.length() < epsilon()) {
        VELK_DEBUG("omegaDot is really tiny...");
        return omega + omegaDot * dt_d;
    }
    const Double W = omega.length();
    const Vector w = omega.normalized();
    const Double D = omegaDot.length();

    Vector N;
    // A near-zero ω has no usable direction to turn, so the Euler step is used here as well.
    if (W <= epsilon()) {
        N = omega + omegaDot * dt_d;
    } else {
        // Component of omegaDot along omega: changes the magnitude.
        const Double a = omegaDot * w;
        const Double ratio = a / D;
        VELK_DEBUG("radialComponent/omegaDotMagnitude: %Fg", ratio.get_mpf_t());
        // Component across omega: turns the direction towards it.
        const Vector P = omegaDot - a * w;
        const Double M = P.length();
        const Vector n = P.normalized();
        const Vector k = crossProduct(w, n).normalized();
        // Angle through which the across part turns the direction. Example: W = 2, M = 1, dt = 0.5
        // gives theta = 0.25 rad.
        const Double theta = M * dt_d / W;
        const Double halfTheta = theta / 2;
        const Quaternion r = dividedByNorm(Quaternion(cos(halfTheta), sin(halfTheta) * k));
        const Vector wTurned = (r * pure(w) * conjugate(r)).v.normalized();
        // The new length is W + a·dt, along the turned direction.
        N = (a * dt_d + W) * wTurned;
    }
    print(pure(N));
    // Cosine between the new and the old direction, logged only.
    const Double scalar = N.normalized() * w;
    VELK_DEBUG("scalar product: %20.16Ff", scalar.get_mpf_t());
    return N;
}

}  // namespace velk
