#ifndef VELK_VECTOR_H
#define VELK_VECTOR_H

#include "velk/cache.h"
#include "velk/double.h"

#include <osg/Vec3d>
#include <osg/Vec3f>

namespace velk {

// A three-dimensional vector of Doubles: positions, velocities, accelerations, angular
// momenta, directions and axes. The frame and origin are those of whoever builds it.
//
// The Euclidean length and the squared length are cached on first demand and reused until a
// component changes in place. x, y and z are public for reading; code that writes a component
// directly must call componentsChanged() afterwards, or the cached lengths go stale. set(),
// normalize() and the compound operators do this themselves.
//
// Precision: each component keeps the precision it was built with; the cached lengths are held
// at the default precision. Free operations compute each result component at the largest
// precision of the operands that enter it.
class Vector {
public:
    // The zero vector; both caches unset.
    Vector() {}
    // Given: x, y, z  Double  the components (copies keep the arguments' precisions).
    Vector(const Double& x, const Double& y, const Double& z) : x(x), y(y), z(z) {}
    // The same from any three expressions that build a Double (Double arithmetic, integers,
    // C doubles, decimal strings): each component is evaluated straight into place at the
    // precision of its expression, without an intermediate Double.
    template <class TX, class TY, class TZ>
    Vector(const TX& ex, const TY& ey, const TZ& ez) : x(ex), y(ey), z(ez) {}
    // Copies the components with their precisions; the copy's caches start unset.
    Vector(const Vector& other) : x(other.x), y(other.y), z(other.z) {}
    // Assigns the components (truncated to this vector's precisions) and copies both caches
    // with their set flags; changed() is not called.
    Vector& operator=(const Vector& other);
    virtual ~Vector() {}

    // Hook called after every in-place change of the components; empty here.
    virtual void changed() {}

    // Squared length x·x + y·y + z·z, computed on first demand and cached.
    const Double& length2() const;
    // Euclidean length, the square root of the cached squared length; cached.
    const Double& length() const;
    // Fill the caches (normally called through length2() and length()).
    void computeLength2() const;
    void computeLength() const;

    // True when the squared length is below epsilon squared (strictly).
    bool isZero() const;

    // In place: scales to unit length, or sets the zero vector when isZero(). Both caches are
    // unset and changed() is called. Returns this vector.
    Vector& normalize();
    // A unit vector along this one, or the zero vector when isZero(); caches unset.
    Vector normalized() const;

    // Exact comparison of the three components; the caches are ignored.
    bool operator==(const Vector& other) const;
    bool operator!=(const Vector& other) const { return !(*this == other); }

    // The components as C doubles (truncated), and then as floats.
    osg::Vec3d toVec3d() const;
    osg::Vec3f toVec3f() const;

    // Assigns the three components (each truncated to its precision), unsets both caches and
    // calls changed().
    void set(const Double& newX, const Double& newY, const Double& newZ);

    // In-place arithmetic; each unsets both caches and calls changed().
    Vector& operator+=(const Vector& other);
    Vector& operator-=(const Vector& other);
    Vector& operator*=(const Double& factor);
    // Divides each component by the scalar (three divisions).
    Vector& operator/=(const Double& divisor);

    // Unsets both caches and calls changed(); for code that wrote x, y or z directly.
    void componentsChanged() {
        length_.unset();
        length2_.unset();
        changed();
    }

    Double x, y, z;

private:
    mutable Cache<Double> length_;
    mutable Cache<Double> length2_;
};

// Free operations: each returns a new vector with unset caches.
Vector operator+(const Vector& a, const Vector& b);
// a - b.
Vector operator-(const Vector& a, const Vector& b);
Vector operator-(const Vector& a);
Vector operator*(const Double& factor, const Vector& v);
Vector operator*(const Vector& v, const Double& factor);
// Each component divided by the scalar (three divisions, no reciprocal).
Vector operator/(const Vector& v, const Double& divisor);
// Scalar product (x1·x2 + y1·y2) + z1·z2.
Double operator*(const Vector& a, const Vector& b);
// Vector product a × b.
Vector crossProduct(const Vector& a, const Vector& b);

}  // namespace velk

#endif
