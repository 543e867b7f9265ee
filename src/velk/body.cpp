/*
 * Keeps a body's stored attributes. Mass and mu are set together through the unit system's current
 * G, so setting either one sets both. Attachments are held by reference-counted pointers.
 * Existence is checked against optional bounds.
 */
#include "velk/body.h"

#include "velk/debug.h"
#include "velk/paulMoment.h"
#include "velk/unit.h"

namespace velk {

Body::Body() {
    resetDefaults();
}

Body::~Body() = default;

void Body::resetDefaults() {
    propertyA_ = nullptr;
    beta.set(zero());
    betaReferenceBody = nullptr;
}

Double Body::currentG() {
    return Unit::obj()->G;
}

bool Body::setMass(const Double& mass) {
    mass_.set(mass);
    // mu is fixed with the G current at this call; for example, G = 6.674e-11 and mass 1e24 give
    // mu = 6.674e13.
    mu_.set(currentG() * mass);
    return true;
}

bool Body::setMu(const Double& mu) {
    // The inverse of setMass: mass = mu / G, with G read at this call.
    mass_.set(mu / currentG());
    mu_.set(mu);
    return true;
}

const Double& Body::getMass() const {
    // The report does not stop the call; the stored reference is returned whether or not it was
    // set.
    if (!mass_.isSet()) {
        VELK_ERROR("mass has never been set for this Body.");
    }
    return mass_.getRef();
}

const Double& Body::getMu() const {
    if (!mu_.isSet()) {
        VELK_ERROR("mu has never been set for this Body.");
    }
    return mu_.getRef();
}

bool Body::setName(const std::string& name) {
    name_ = name;
    return true;
}

const std::string& Body::getName() const {
    return name_;
}

bool Body::setPropertyA(osg::Referenced* property) {
    propertyA_ = property;
    return true;
}

osg::Referenced* Body::getPropertyA() const {
    return propertyA_.get();
}

bool Body::setPaulMoment(const PaulMoment* paulMoment) {
    paulMoment_ = paulMoment;
    return true;
}

const PaulMoment* Body::getPaulMoment() const {
    return paulMoment_.get();
}

bool Body::setPropertyC(osg::Referenced* property) {
    propertyC_ = property;
    return true;
}

osg::Referenced* Body::getPropertyC() const {
    return propertyC_.get();
}

bool Body::existsAt(const Time& t) const {
    // An unset bound imposes nothing, so a body with neither bound exists at every time.
    if (existenceStart.isSet() && t < existenceStart.getRef()) {
        return false;
    }
    if (existenceEnd.isSet() && t > existenceEnd.getRef()) {
        return false;
    }
    return true;
}

}  // namespace velk
