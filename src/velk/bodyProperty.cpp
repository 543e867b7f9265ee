/*
 * Supplies the shared parts of the body-property hierarchy: dynamic() derived from the type code,
 * and a read-only translational property whose setters refuse every write.
 */
#include "velk/bodyProperty.h"

#include "velk/debug.h"

namespace velk {

BodyProperty::~BodyProperty() = default;

bool BodyProperty::dynamic() const {
    // Any code other than DYNAMIC, PRECOMPUTED included, counts as not dynamic.
    return type() == DYNAMIC;
}

GenericBodyProperty::~GenericBodyProperty() = default;

TranslationalBodyProperty::~TranslationalBodyProperty() = default;

PrecomputedTranslationalBodyProperty::~PrecomputedTranslationalBodyProperty() = default;

int PrecomputedTranslationalBodyProperty::type() const {
    return PRECOMPUTED;
}

bool PrecomputedTranslationalBodyProperty::setPosition(const Vector& /*position*/) {
    // Returning false lets a caller detect the refusal; the stored values stay as they were.
    VELK_ERROR("this method should not have been called, please check your code.");
    return false;
}

bool PrecomputedTranslationalBodyProperty::setVelocity(const Vector& /*velocity*/) {
    VELK_ERROR("this method should not have been called, please check your code.");
    return false;
}

RotationalBodyProperty::~RotationalBodyProperty() = default;

}  // namespace velk
