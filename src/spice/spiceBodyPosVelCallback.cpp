/*
 * Keeps one body's most recent ephemeris state together with the time it belongs to. update asks
 * the bridge only when the time changes, and position and velocity read the caches that update
 * filled. A copy takes the cached state along, so a clone can answer at once.
 */
#include "spice/spiceBodyPosVelCallback.h"

#include "spice/spice.h"

namespace velkSPICE {

SpiceBodyPosVelCallback::SpiceBodyPosVelCallback(const std::string& name) : name(name) {}

SpiceBodyPosVelCallback::SpiceBodyPosVelCallback(const SpiceBodyPosVelCallback& other)
    : velk::PrecomputedTranslationalBodyProperty(), name(other.name) {
    // A source that was never updated gives a copy that was never updated, and the source's unset
    // caches are never read.
    if (other.timeCache.isSet()) {
        posCache.set(other.posCache.get());
        velCache.set(other.velCache.get());
        timeCache.set(other.timeCache.get());
    }
}

SpiceBodyPosVelCallback::~SpiceBodyPosVelCallback() = default;

bool SpiceBodyPosVelCallback::update(const velk::Time& t) {
    // Times are compared exactly, so any other time, even one microsecond away, queries again.
    if (timeCache.isSet() && timeCache.getRef() == t) {
        return true;
    }
    timeCache.set(t);
    velk::Vector r, v;
    SPICE::obj()->getPosVel(name, t, r, v);
    posCache.set(r);
    velCache.set(v);
    return true;
}

velk::Vector SpiceBodyPosVelCallback::position() const {
    return posCache.get();
}

velk::Vector SpiceBodyPosVelCallback::velocity() const {
    return velCache.get();
}

osg::ref_ptr<velk::TranslationalBodyProperty> SpiceBodyPosVelCallback::clone() const {
    return new SpiceBodyPosVelCallback(*this);
}

}  // namespace velkSPICE
