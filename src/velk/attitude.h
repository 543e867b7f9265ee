#ifndef VELK_ATTITUDE_H
#define VELK_ATTITUDE_H

#include "velk/body.h"
#include "velk/bodygroup.h"
#include "velk/matrix.h"
#include "velk/time.h"

#include <osg/Referenced>

namespace velk {

// The rotation between a body's own axes and the global axes, as a function of time.
// Reference-counted: hold it in an osg::ref_ptr.
class Attitude : public osg::Referenced {
public:
    // Given:     t  Time  library time scale
    // Returned:  Matrix  turns a vector in body axes into global axes
    virtual Matrix localToGlobal(const Time& t) const = 0;
    // Given:     t  Time  library time scale
    // Returned:  Matrix  turns a vector in global axes into body axes
    virtual Matrix globalToLocal(const Time& t) const = 0;

protected:
    ~Attitude() override;
};

// The attitude of a body as its body group gives it: the rotation matrix of the attitude
// quaternion of the body's (interpolated) state. Holds no reference to the body or the group:
// whoever creates it keeps both alive while it is used. Each call asks the group afresh.
class BodyAttitude : public Attitude {
public:
    // Given:     body   const Body*       the body whose attitude is meant
    //            group  const BodyGroup*  the group that holds the body's states
    BodyAttitude(const Body* body, const BodyGroup* group);

    // The transpose of globalToLocal(t): body axes to global axes.
    // Notes:     as globalToLocal.
    Matrix localToGlobal(const Time& t) const override;
    // quaternionToMatrix of the attitude quaternion of the body's state at t (rotation.h).
    // Notes:     a null body or group reports "invalid pointer..." (error); a state the group
    //            cannot give at t, or one without a rotational property, reports "problems..."
    //            (debug); each gives the identity matrix.
    Matrix globalToLocal(const Time& t) const override;

protected:
    ~BodyAttitude() override;

private:
    const Body* body_;
    const BodyGroup* group_;
};

}  // namespace velk

#endif
