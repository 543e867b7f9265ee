#ifndef VELK_BODYPROPERTY_H
#define VELK_BODYPROPERTY_H

#include "velk/quaternion.h"
#include "velk/vector.h"

#include <osg/Referenced>
#include <osg/ref_ptr>

namespace velk {

class Time;

// One piece of a body's state (where it is, how it is turned, ...) that can bring its values
// to a new time by itself. A state (velk::IBPS) owns its properties and clones them on copy.
// Reference-counted: hold it in an osg::ref_ptr.
class BodyProperty : public osg::Referenced {
public:
    // Type codes returned by type().
    enum TypeCode {
        // Values supplied from outside (an ephemeris, an analytic motion): a body group treats
        // the body as static and updates a copy of its initial state to each requested time.
        PRECOMPUTED = 1,
        // Values recorded as samples: a body group keeps an interval of states for the body
        // and interpolates between them.
        DYNAMIC = 2
    };

    // The property's type code.
    // Returned:  int  PRECOMPUTED or DYNAMIC
    virtual int type() const = 0;

    // Whether a body group must record and interpolate states of a body with this property.
    // Returned:  bool  true exactly when type() is DYNAMIC
    virtual bool dynamic() const;

    // Brings the property's values to time t.
    // Given:     t  Time  the new time of the values
    // Returned:  bool  true when the values could be brought to t
    virtual bool update(const Time& t) = 0;

protected:
    ~BodyProperty() override;
};

// A property of a kind the body code does not look into: it is only updated and cloned.
class GenericBodyProperty : public BodyProperty {
public:
    // A new property with the same values, owned by the caller.
    virtual osg::ref_ptr<GenericBodyProperty> clone() const = 0;

protected:
    ~GenericBodyProperty() override;
};

// Position and velocity of a body.
class TranslationalBodyProperty : public BodyProperty {
public:
    // Returned:  Vector  position, internal length unit (metre), in the frame and about the
    //                    origin of whoever filled the property
    virtual Vector position() const = 0;
    // Returned:  Vector  velocity, internal units (metre per second), same frame and origin
    virtual Vector velocity() const = 0;
    // Given:     position  Vector  the new position, metre
    // Returned:  bool  true when stored
    virtual bool setPosition(const Vector& position) = 0;
    // Given:     velocity  Vector  the new velocity, metre per second
    // Returned:  bool  true when stored
    virtual bool setVelocity(const Vector& velocity) = 0;
    // A new property with the same values, owned by the caller.
    virtual osg::ref_ptr<TranslationalBodyProperty> clone() const = 0;

protected:
    ~TranslationalBodyProperty() override;
};

// Position and velocity computed elsewhere (an ephemeris, for instance) and read-only to
// their users: type() is PRECOMPUTED, and the two setters refuse every call. Derived classes
// implement update, position, velocity and clone.
class PrecomputedTranslationalBodyProperty : public TranslationalBodyProperty {
public:
    // Returned:  int  PRECOMPUTED
    int type() const override;

    // Refused: the values come from elsewhere.
    // Returned:  bool  false
    // Notes:     reports "this method should not have been called, please check your code."
    //            at error level; nothing is stored.
    bool setPosition(const Vector& position) override;
    // Refused, as setPosition.
    bool setVelocity(const Vector& velocity) override;

protected:
    ~PrecomputedTranslationalBodyProperty() override;
};

// Attitude and angular velocity of a body.
class RotationalBodyProperty : public BodyProperty {
public:
    // Returned:  Quaternion  unit quaternion whose rotation matrix (quaternionToMatrix) turns a
    //                        vector in global axes into body axes
    virtual Quaternion attitude() const = 0;
    // Returned:  Vector  angular velocity, radian per second, global frame
    virtual Vector angularVelocity() const = 0;
    // Stores both values at once (an interpolated attitude goes with the angular velocity
    // of the earlier sample).
    // Given:     attitude         Quaternion  unit quaternion, global axes to body axes
    //            angularVelocity  Vector      radian per second, global frame
    // Returned:  bool  true when stored
    virtual bool setAttitudeAndAngularVelocity(const Quaternion& attitude,
                                               const Vector& angularVelocity) = 0;
    // A new property with the same values, owned by the caller.
    virtual osg::ref_ptr<RotationalBodyProperty> clone() const = 0;

protected:
    ~RotationalBodyProperty() override;
};

}  // namespace velk

#endif
