#include "velk/ibps.h"

namespace velk {

namespace {

// A clone of the property, or null when there is none.
template <class Property>
osg::ref_ptr<Property> cloneOf(const osg::ref_ptr<Property>& property) {
    return property.valid() ? property->clone() : osg::ref_ptr<Property>();
}

}  // namespace

IBPS::IBPS() = default;

IBPS::IBPS(const IBPS& other)
    : firstProperty(cloneOf(other.firstProperty)),
      translational(cloneOf(other.translational)),
      rotational(cloneOf(other.rotational)) {
    if (other.time.isSet()) {
        time.set(other.time.getRef());
    }
}

IBPS& IBPS::operator=(const IBPS& other) {
    if (other.time.isSet()) {
        time.set(other.time.getRef());
    }
    // Clones are taken before the old properties are released, so assigning a state to
    // itself leaves it with fresh copies of its own properties.
    firstProperty = cloneOf(other.firstProperty);
    translational = cloneOf(other.translational);
    rotational = cloneOf(other.rotational);
    return *this;
}

IBPS::~IBPS() = default;

bool IBPS::update(const Time& t) {
    if (firstProperty.valid()) {
        firstProperty->update(t);
    }
    if (translational.valid()) {
        translational->update(t);
    }
    if (rotational.valid()) {
        rotational->update(t);
    }
    return true;
}

}  // namespace velk
