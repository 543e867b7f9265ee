#ifndef VELK_IBPS_H
#define VELK_IBPS_H

#include "velk/bodyProperty.h"
#include "velk/cache.h"
#include "velk/time.h"

#include <osg/ref_ptr>

namespace velk {

// The state of one body at one time: the time and up to three properties that say where the
// body is and how it is turned. A value class: a state owns its properties, so copying or
// assigning a state clones every property it holds and no two states share one.
class IBPS {
public:
    // Time unset, no properties.
    IBPS();
    // Copies the time when it is set in the source (else it stays unset) and clones each
    // property the source holds.
    IBPS(const IBPS& other);
    // Copies the source's time only when it is set (an unset source time keeps the target's);
    // each property becomes a clone of the source's, or is released when the source has none.
    IBPS& operator=(const IBPS& other);
    virtual ~IBPS();

    // Brings every property held to time t (first, translational, rotational, in this order).
    // Given:     t  Time  the new time of the properties' values
    // Returned:  bool  true; the properties' own results are not looked at
    // Notes:     the state's own time is left alone: callers that bring a state to t set it.
    virtual bool update(const Time& t);

    // The time of the state (time scale of the library, microseconds).
    Cache<Time> time;
    // A property of a kind that is only updated and cloned; may be null.
    osg::ref_ptr<GenericBodyProperty> firstProperty;
    // Position and velocity; may be null.
    osg::ref_ptr<TranslationalBodyProperty> translational;
    // Attitude and angular velocity; may be null.
    osg::ref_ptr<RotationalBodyProperty> rotational;
};

}  // namespace velk

#endif
