/*
 * Implements the Box bounds and a uniform random point inside a box. The corner form of set orders
 * each axis through orderAxis, while the six-value form stores the bounds as given. isInside,
 * volume and randomPointInBox read the bounds back through getRef.
 */
#include "velk/box.h"

namespace velk {

namespace {

// Orders one axis: lower takes the smaller component, upper the larger (equal components give
// a flat axis).
void orderAxis(const Double& a, const Double& b, Cache<Double>& lower, Cache<Double>& upper) {
    // Strict comparison: equal components take the else branch, which stores the same value in
    // both bounds.
    if (a < b) {
        lower.set(a);
        upper.set(b);
    } else {
        lower.set(b);
        upper.set(a);
    }
}

}  // namespace

Box::Box() {}

Box::Box(const Vector& a, const Vector& b) {
    set(a, b);
}

Box::Box(const Double& xmin, const Double& xmax, const Double& ymin, const Double& ymax,
         const Double& zmin, const Double& zmax) {
    set(xmin, xmax, ymin, ymax, zmin, zmax);
}

bool Box::isSet() const {
    return xmin_.isSet() && xmax_.isSet() && ymin_.isSet() && ymax_.isSet() && zmin_.isSet()
           && zmax_.isSet();
}

void Box::unset() {
    xmin_.unset();
    xmax_.unset();
    ymin_.unset();
    ymax_.unset();
    zmin_.unset();
    zmax_.unset();
}

void Box::set(const Double& xmin, const Double& xmax, const Double& ymin, const Double& ymax,
              const Double& zmin, const Double& zmax) {
    xmin_.set(xmin);
    xmax_.set(xmax);
    ymin_.set(ymin);
    ymax_.set(ymax);
    zmin_.set(zmin);
    zmax_.set(zmax);
}

void Box::set(const Vector& a, const Vector& b) {
    orderAxis(a.x, b.x, xmin_, xmax_);
    orderAxis(a.y, b.y, ymin_, ymax_);
    orderAxis(a.z, b.z, zmin_, zmax_);
}

bool Box::isInside(const Vector& point) const {
    if (point.x < xmin_.getRef()) {
        return false;
    }
    if (point.x > xmax_.getRef()) {
        return false;
    }
    if (point.y < ymin_.getRef()) {
        return false;
    }
    if (point.y > ymax_.getRef()) {
        return false;
    }
    if (point.z < zmin_.getRef()) {
        return false;
    }
    if (point.z > zmax_.getRef()) {
        return false;
    }
    return true;
}

Double Box::volume() const {
    const Double dx = xmax_.getRef() - xmin_.getRef();
    const Double dy = ymax_.getRef() - ymin_.getRef();
    const Double dz = zmax_.getRef() - zmin_.getRef();
    // abs keeps the result non-negative when the six-value set left an axis inverted: x from 2 to
    // 1 with y and z spans 3 and 4 gives (-1)(3)(4) = -12, returned as 12.
    return velk::abs(Double(dx * dy) * dz);
}

Vector randomPointInBox(gsl_rng* rng, const Box& box) {
    // Deviates are drawn for z first, so a given seed maps u1 to z; reordering the draws changes
    // the points a seed produces. gsl_rng_uniform returns values in [0, 1).
    const Double u1 = gsl_rng_uniform(rng);
    const Double z =
        box.getZMin().getRef() + Double(box.getZMax().getRef() - box.getZMin().getRef()) * u1;
    const Double u2 = gsl_rng_uniform(rng);
    const Double y =
        box.getYMin().getRef() + Double(box.getYMax().getRef() - box.getYMin().getRef()) * u2;
    const Double u3 = gsl_rng_uniform(rng);
    const Double x =
        box.getXMin().getRef() + Double(box.getXMax().getRef() - box.getXMin().getRef()) * u3;
    return Vector(x, y, z);
}

}  // namespace velk
