#ifndef VELK_SLERP_H
#define VELK_SLERP_H

#include "velk/double.h"
#include "velk/quaternion.h"
#include "velk/time.h"

#include <osg/Referenced>

namespace velk {

// Spherical linear interpolation of an attitude quaternion between two times: the attitude
// turns along the shorter great arc at a constant angular rate. Times are in the library's
// time scale. Reference-counted: hold it in an osg::ref_ptr.
// Reference: K. Shoemake, "Animating rotation with quaternion curves", SIGGRAPH 1985.
class Slerp : public osg::Referenced {
public:
    // Not set: get() returns false until set() has run.
    Slerp();

    // Stores both end attitudes and, when the times differ, the span and the arc angle.
    // Given:     q0  Quaternion  unit attitude at t0
    //            t0  Time        start time
    //            q1  Quaternion  unit attitude at t1
    //            t1  Time        end time
    // Notes:     q and -q are the same attitude: when the four-component inner product of q0
    //            and q1 is negative, the interpolation runs towards -q1, along the shorter arc.
    void set(const Quaternion& q0, const Time& t0, const Quaternion& q1, const Time& t1);

    // The attitude at t.
    // Given:     t  Time        t0 <= t <= t1
    // Returned:  q  Quaternion  the unit attitude at t; q0 itself when the two attitudes are
    //                           the same (zero arc)
    //            bool           true when t0 <= t <= t1
    // Notes:     before set() or with t0 equal to t1: false, q untouched. t before t0 reports
    //            "t < t0" (error) and gives q0, t after t1 reports "t > t1" (error) and gives
    //            q1, each followed by the debug lines "t.: %Ff", "t0: %Ff", "t1: %Ff"
    //            (seconds); the result is then false.
    virtual bool get(Quaternion& q, const Time& t) const;

protected:
    ~Slerp() override;

private:
    void reportTimes(const Time& t) const;

    bool set_ = false;
    Quaternion q0_;
    Quaternion q1_;
    Time t0_;
    Time t1_;
    // The span t1 - t0, internal time unit.
    Double delta_;
    // The angle between q0 and the nearer of q1 and -q1, radian, in [0, pi/2].
    Double theta_;
    // Whether the arc runs towards -q1.
    bool negateEnd_ = false;
};

}  // namespace velk

#endif
