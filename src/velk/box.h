#ifndef VELK_BOX_H
#define VELK_BOX_H

#include "velk/cache.h"
#include "velk/double.h"
#include "velk/vector.h"

#include <gsl/gsl_rng.h>

namespace velk {

// An axis-aligned box with closed faces: xmin <= x <= xmax, ymin <= y <= ymax, zmin <= z <= zmax.
// Coordinates are in the internal length unit (metre) of whatever frame the caller uses (a
// shape's box is in the body frame). Each bound is a set-or-unset value; a box is usable once
// all six are set. A value class: copies carry each bound with its precision and set flag.
class Box {
public:
    // Six unset bounds.
    Box();

    // The smallest box that holds both corners (see set(corner, corner)).
    // Given:     a, b  Vector  two opposite corners, metre
    Box(const Vector& a, const Vector& b);

    // The six bounds as given, unchecked (see set(six values)).
    // Given:     xmin .. zmax  Double  bounds, metre, in the order of the arguments
    Box(const Double& xmin, const Double& xmax, const Double& ymin, const Double& ymax,
        const Double& zmin, const Double& zmax);

    // Returned:  bool  true when all six bounds are set.
    bool isSet() const;

    // Clears the six set flags; the stored values stay (a later read reports them as unset).
    void unset();

    // Stores each value into its bound (truncated to the bound's precision) and sets it.
    // Notes:     a lower bound above its upper bound is accepted: no point is then inside.
    void set(const Double& xmin, const Double& xmax, const Double& ymin, const Double& ymax,
             const Double& zmin, const Double& zmax);

    // Per axis, the lower bound takes the smaller and the upper bound the larger of the two
    // corners' components, so each axis is ordered independently.
    // Given:     a, b  Vector  two opposite corners, metre
    void set(const Vector& a, const Vector& b);

    // Returned:  bool  true when the point lies inside or on the boundary.
    // Notes:     the tests run x, y, z, lower bound first, and stop at the first that fails;
    //            each bound is read just before its test, so an unset bound is reported there
    //            (set-or-unset read) and its stored value used.
    bool isInside(const Vector& point) const;

    // Returned:  Double  |(xmax - xmin)(ymax - ymin)(zmax - zmin)|, metre^3.
    // Notes:     unset bounds are reported by the set-or-unset read and their values used.
    Double volume() const;

    const Cache<Double>& getXMin() const { return xmin_; }
    const Cache<Double>& getXMax() const { return xmax_; }
    const Cache<Double>& getYMin() const { return ymin_; }
    const Cache<Double>& getYMax() const { return ymax_; }
    const Cache<Double>& getZMin() const { return zmin_; }
    const Cache<Double>& getZMax() const { return zmax_; }

private:
    Cache<Double> xmin_;
    Cache<Double> xmax_;
    Cache<Double> ymin_;
    Cache<Double> ymax_;
    Cache<Double> zmin_;
    Cache<Double> zmax_;
};

// A point drawn uniformly from a box.
// Given:     rng  gsl_rng*  the generator; three deviates u1, u2, u3 in [0, 1) are drawn, in
//                           that order, for z, y and x
//            box  Box       the box, metre
// Returned:  Vector  (xmin + (xmax - xmin) u3, ymin + (ymax - ymin) u2, zmin + (zmax - zmin) u1)
// Notes:     unset bounds are reported by the set-or-unset read and their values used.
Vector randomPointInBox(gsl_rng* rng, const Box& box);

}  // namespace velk

#endif
