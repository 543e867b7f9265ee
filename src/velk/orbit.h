#ifndef VELK_ORBIT_H
#define VELK_ORBIT_H

#include "velk/cache.h"
#include "velk/double.h"
#include "velk/vector.h"

namespace velk {

class Body;
class BodyGroup;
class Time;

// Two-body Keplerian orbit: the six classical elements of a body relative to its central body
// and the gravitational parameter of the pair.
//
// A plain value class: every element is public and is read and written directly. Lengths are in
// the current length unit, times in the current time unit, angles in radians; the orientation
// angles are measured in whatever frame the state they came from was given in.
//
// The memo block below caches the sines and cosines of the three orientation angles and two
// square roots for the position computation (relativePosVel), and the period. Each memo value is used only
// while its key is set and equal to the element it was computed from, so writing an element
// never needs an explicit invalidation. No memo depends on M: propagating an orbit by changing
// M alone computes the memo once.
//
// Not thread-safe, even for reading: relativePosVel writes the memo block of a const orbit.
class Orbit {
public:
    // All seven elements and the eight memo values 0 at the default precision; memo keys unset
    // and the period memo empty.
    Orbit();
    // Copies every element and memo value with its source's precision, and every memo key with
    // its set flag.
    Orbit(const Orbit& other);
    // Assigns every element and memo value (each truncated to this orbit's precision) and every
    // memo key with its set flag.
    Orbit& operator=(const Orbit& other);
    ~Orbit();

    // Orbital period 2 pi sqrt(|a|^3 / mu).
    // Returned:  Double  period, current time unit; a hyperbolic orbit (or a negative a) gets
    //                    the formal period of |a|
    // Notes:     mu must not be zero. Kept in the memo block until a, mu or the default
    //            precision changes; the value is the same as computed afresh.
    Double period() const;

    // Elements from the state of a body relative to its central body.
    // Given:     relativePosition  Vector  position of the body minus that of the central body,
    //                                      current length unit, any inertial frame
    //            relativeVelocity  Vector  velocity likewise, current length and time units
    //            mu                Double  gravitational parameter of the pair, length^3/time^2
    // Returned:  bool  true when a, e, i, node, pericenter and M were set (never the member
    //                  mu); false with every element unchanged.
    // Notes:     a is the semi-major axis of an ellipse, mu / (2 x specific energy) > 0 for a
    //            hyperbola, the pericentre distance for a parabola (|energy r / mu| < epsilon).
    //            Equatorial orbits (sin i < epsilon) get node 0 and their angles counted from
    //            the x axis (clockwise for a retrograde one); circular orbits (e^2 <= epsilon)
    //            get e 0 and pericenter 0. M is the mean anomaly (elliptic, 0 to 2 pi),
    //            D + D^3/3 with D = tan(nu/2) (parabolic) or e sinh F - F (hyperbolic).
    //            Near the parabola e - 1, 1 - e and, just before the pericentre, 2 pi - M are
    //            kept to the precision of the elements.
    //            Zero angular momentum (r = 0, v = 0 or v parallel to r) or mu = 0: reported
    //            at error level, false. A hyperbolic state with h^2 / (mu a) <= epsilon (a
    //            radial trajectory, no conic): reported at error level, false.
    // Reference: Vallado, Fundamentals of Astrodynamics and Applications, 4th ed., algorithm 9
    //            (RV2COE); Barker's equation for the parabola.
    bool compute(const Vector& relativePosition, const Vector& relativeVelocity, const Double& mu);

    // Orbit of one body of a body group about another at a given time, mu included.
    // Given:     b              const Body*  the orbiting body
    //            referenceBody  const Body*  the central body
    //            bodyGroup      BodyGroup*   a group that holds both bodies
    //            t              Time         library time scale
    // Returned:  bool  true when the elements and mu were set
    // Notes:     mu = mu_b + mu_ref, or (1 - beta) mu_b + mu_ref when referenceBody is b's
    //            betaReferenceBody (reported at debug level, "beta-orbit..."). b equal to
    //            referenceBody gives false silently; a group that cannot give either state at t
    //            (or no group) reports "orbit problems" at debug level and gives false; a
    //            relative state that the relative-state compute refuses gives false. In every
    //            case of false nothing is changed, mu included.
    bool compute(const Body* b, const Body* referenceBody, BodyGroup* bodyGroup, const Time& t);

    // Eccentric anomaly E solving Kepler's equation E - e sin E = M.
    // Given:     e  Double  eccentricity, 0 <= e < 1
    //            M  Double  mean anomaly, radians
    // Returned:  Double  E, radians, at the default precision. For e < 0.8, E follows M without
    //                    reduction (M + 2 pi gives E + 2 pi); for 0.8 <= e < 1, E lies in
    //                    [0, 2 pi] whatever the number of turns in M, except that a negative M
    //                    less than 1024 epsilon below a whole number of turns gives -E', E' the
    //                    solution for its distance to that turn: a negative E that keeps the
    //                    sign and relative precision of the small angle, where 2 pi - E' would
    //                    keep neither. A small |M| keeps its relative precision at every default
    //                    precision: |M| is reduced by whole turns only, and the solution near a
    //                    whole turn is made of terms that keep it.
    // Notes:     e >= 1 is reported at warning level and M is returned unchanged. A solver that
    //            runs out of iterations (1024 below e = 0.8, 128 above) reports (error level
    //            resp. warning level) and returns its last value.
    // Reference: J. M. A. Danby, Fundamentals of Celestial Mechanics, 2nd ed. (1988), sect. 6.6
    //            (quartically convergent Newton correction).
    static Double eccentricAnomaly(const Double& e, const Double& M);

    // eccentricAnomaly(e, M) of this orbit's own elements.
    Double currentEccentricAnomaly() const;

    // Position and velocity of the body relative to its central body at mean anomaly M.
    // Given:     the seven elements of this orbit
    // Returned:  relativePosition  Vector  current length unit, in the frame of i, node and
    //                                      pericenter, central body at the origin
    //            relativeVelocity  Vector  current length and time units, same frame
    //            bool  true
    // Notes:     fills the memo block. a = 0 (a default orbit) is reported at error level and
    //            gives false with both vectors unchanged; mu = 0 gives a zero velocity. On a
    //            hyperbola, e sinh F - F, e cosh F - 1 and e - cosh F are formed from e - 1 and
    //            the series of sinh F - F and cosh F - 1 (|F| < 1), so a nearly parabolic orbit
    //            keeps the relative precision of its state near the pericentre.
    bool relativePosVel(Vector& relativePosition, Vector& relativeVelocity) const;

    // The position of relativePosVel alone, bit for bit the same, without the cost of the
    // velocity.
    // Returned:  relativePosition  Vector  as relativePosVel gives it
    //            bool  true; false (vector unchanged) where relativePosVel gives false
    // Notes:     fills the memo block except the square root sqrt(|mu a|) of the velocity.
    bool relativePosition(Vector& relativePosition) const;

    Double a;           // semi-major axis (see compute), current length unit
    Double e;           // eccentricity
    Double i;           // inclination, radians, 0 to pi
    Double node;        // longitude of the ascending node, radians, 0 to 2 pi
    Double pericenter;  // argument of pericentre, radians, 0 to 2 pi
    Double M;           // mean anomaly (see compute), radians
    Double mu;          // gravitational parameter of the pair, length^3 / time^2

    // Memo block, keyed by the element value it was computed from.
    mutable Cache<Double> memoPericenter;
    mutable Double memoSinPericenter;
    mutable Double memoCosPericenter;
    mutable Cache<Double> memoNode;
    mutable Double memoSinNode;
    mutable Double memoCosNode;
    mutable Cache<Double> memoI;
    mutable Double memoSinI;
    mutable Double memoCosI;
    mutable Cache<Double> memoE;
    mutable Double memoSqrtOneMinusE2;  // sqrt(1 - e^2)
    mutable Cache<Double> memoMu;
    mutable Cache<Double> memoA;
    mutable Double memoSqrtMuA;  // sqrt(|mu a|)
    // The period, keyed by a and mu (value and precision) and by the default precision; valid
    // only while memoPeriod still has the precision memoPeriodPrecision it was computed with.
    mutable Double memoPeriodA;
    mutable Double memoPeriodMu;
    mutable Double memoPeriod;
    mutable mp_bitcnt_t memoPeriodPrecision = 0;
    mutable mp_bitcnt_t memoPeriodDefaultPrecision = 0;

private:
    // The orientation vectors P (towards the pericentre) and Q of the position computation,
    // keyed by the six memo sines and cosines they were made of, with a scratch value for the
    // final products. Never copied: a copied or assigned orbit makes them again (identically)
    // on first use.
    struct OrientationMemo {
        OrientationMemo() = default;
        OrientationMemo(const OrientationMemo&) {}
        OrientationMemo& operator=(const OrientationMemo&) {
            valid = false;
            return *this;
        }
        bool valid = false;
        Double sw, cw, sn, cn, si, ci;
        Double px, py, pz, qx, qy, qz;
        Double scratch;
    };
    mutable OrientationMemo memoOrientation_;

    // relativePosVel, the velocity computed and written only when one is asked for.
    bool relativeState(Vector& relativePosition, Vector* relativeVelocity) const;
};

}  // namespace velk

#endif
