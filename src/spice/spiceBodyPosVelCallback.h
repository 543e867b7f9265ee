#ifndef VELK_SPICE_SPICEBODYPOSVELCALLBACK_H
#define VELK_SPICE_SPICEBODYPOSVELCALLBACK_H

#include "velk/bodyProperty.h"
#include "velk/cache.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <osg/ref_ptr>
#include <string>

namespace velkSPICE {

// A body's position and velocity read from the ephemeris through the bridge (SPICE):
// relative to the bridge's default observer, in ECLIPJ2000, current units. Precomputed
// (type 1, not dynamic); the setters refuse. The last state is cached with its time, so
// repeated updates to one time ask the ephemeris once; every clone keeps its own cache.
// Reference-counted.
class SpiceBodyPosVelCallback : public velk::PrecomputedTranslationalBodyProperty {
public:
    // A property for one body, never updated yet.
    // Given:     name  std::string  the body's name as the ephemeris knows it ("SUN", "EARTH",
    //                               "MOON", ...)
    explicit SpiceBodyPosVelCallback(const std::string& name);

    // A copy: the name, and the cached state with its time when the source has one.
    SpiceBodyPosVelCallback(const SpiceBodyPosVelCallback& other);

    // Brings the state to t: when t differs from the cached time (or none is cached), asks the
    // bridge (creating it if needed) for the state relative to its default observer.
    // Given:     t  velk::Time  instant
    // Returned:  bool  true
    bool update(const velk::Time& t) override;

    // Returned:  velk::Vector  position at the cached time, current length unit, ECLIPJ2000,
    //                          relative to the bridge's default observer
    // Notes:     before the first update reports "returning unset value" and gives zero.
    velk::Vector position() const override;
    // Returned:  velk::Vector  velocity at the cached time, current length per time unit
    // Notes:     before the first update reports "returning unset value" and gives zero.
    velk::Vector velocity() const override;

    // A new property made by the copy construction.
    osg::ref_ptr<velk::TranslationalBodyProperty> clone() const override;

    const std::string& getName() const { return name; }

protected:
    ~SpiceBodyPosVelCallback() override;

private:
    SpiceBodyPosVelCallback& operator=(const SpiceBodyPosVelCallback&) = delete;

    std::string name;
    velk::Cache<velk::Vector> posCache;
    velk::Cache<velk::Vector> velCache;
    velk::Cache<velk::Time> timeCache;
};

}  // namespace velkSPICE

#endif
