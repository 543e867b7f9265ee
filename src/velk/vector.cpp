/*
 * Implements Vector's cached lengths and its arithmetic. length2() and length() fill their caches
 * on first demand through computeLength2 and computeLength, and computeLength reads the squared
 * length through length2(). Every in-place change ends with componentsChanged(), so the caches are
 * rebuilt from the new components on the next demand. The zero test compares the squared length
 * with epsilon squared, which is kept once for each default precision. normalize and normalized
 * both branch on that test before dividing by the length.
 */
#include "velk/vector.h"

#include "velk/builtOnce.h"
#include "velk/sumOfProducts.h"

namespace velk {

namespace {

// epsilon² for the zero test, kept for each default precision at that precision, so that the
// test costs one comparison and no product.
const Double& epsilonSquared() {
    // The key is the default precision at the time of the call. A change of default precision
    // therefore builds and keeps a further value instead of reusing one made at another precision.
    static BuiltOnce<mp_bitcnt_t, Double> values;
    return values.get(mpf_get_default_prec(), [](mp_bitcnt_t precision) {
        return Double(epsilon(precision) * epsilon(precision));
    });
}

}  // namespace

Vector& Vector::operator=(const Vector& other) {
    // Self-assignment is skipped, leaving the components and caches as they are.
    if (this != &other) {
        x = other.x;
        y = other.y;
        z = other.z;
        length_ = other.length_;
        length2_ = other.length2_;
    }
    return *this;
}

void Vector::computeLength2() const {
    // Summed in the order x, y, z at the largest precision of the components, then stored
    // (truncated) into the cache.
    Double sum;
    Double scratch;
    // Passing x, x, y, y, z, z yields x·x + y·y + z·z through one scratch value. sumOfProducts
    // resets the precision of both sum and scratch to the components' largest precision.
    sumOfProducts(sum, scratch, x, x, y, y, z, z);
    length2_.set(sum);
}

void Vector::computeLength() const {
    // The root of the stored squared length, at that value's precision.
    length_.set(sqrt(length2()));
}

const Double& Vector::length2() const {
    // Both caches are mutable, so a const vector can fill them on its first call. Later calls
    // return the stored value without recomputing.
    if (!length2_.isSet()) {
        computeLength2();
    }
    return length2_.getRef();
}

const Double& Vector::length() const {
    if (!length_.isSet()) {
        computeLength();
    }
    return length_.getRef();
}

bool Vector::isZero() const {
    // With epsilon e, a vector whose length is below e counts as zero; the comparison uses the
    // squared length, so no square root is taken.
    return length2() < epsilonSquared();
}

Vector& Vector::normalize() {
    if (isZero()) {
        x = 0;
        y = 0;
        z = 0;
    } else {
        // One division and three multiplications replace three divisions. isZero has already ruled
        // out a zero length.
        const Double reciprocal = one() / length();
        x *= reciprocal;
        y *= reciprocal;
        z *= reciprocal;
    }
    // Called in both branches after the components are written. This discards the cached length
    // used above, and changed() sees the new components.
    componentsChanged();
    return *this;
}

Vector Vector::normalized() const {
    if (isZero()) {
        // Returns a fresh zero vector instead of scaled copies of tiny components.
        return Vector();
    }
    const Double reciprocal = one() / length();
    return Vector(x * reciprocal, y * reciprocal, z * reciprocal);
}

bool Vector::operator==(const Vector& other) const {
    // Compares values only, so vectors that differ in cache state or precision can still be equal.
    return x == other.x && y == other.y && z == other.z;
}

osg::Vec3d Vector::toVec3d() const {
    // get_d truncates each component to a C double; toVec3f then narrows those doubles to floats.
    return osg::Vec3d(x.get_d(), y.get_d(), z.get_d());
}

osg::Vec3f Vector::toVec3f() const {
    return osg::Vec3f(static_cast<float>(x.get_d()), static_cast<float>(y.get_d()),
                      static_cast<float>(z.get_d()));
}

void Vector::set(const Double& newX, const Double& newY, const Double& newZ) {
    x = newX;
    y = newY;
    z = newZ;
    componentsChanged();
}

Vector& Vector::operator+=(const Vector& other) {
    x += other.x;
    y += other.y;
    z += other.z;
    componentsChanged();
    return *this;
}

Vector& Vector::operator-=(const Vector& other) {
    x -= other.x;
    y -= other.y;
    z -= other.z;
    componentsChanged();
    return *this;
}

Vector& Vector::operator*=(const Double& factor) {
    x *= factor;
    y *= factor;
    z *= factor;
    componentsChanged();
    return *this;
}

Vector& Vector::operator/=(const Double& divisor) {
    x /= divisor;
    y /= divisor;
    z /= divisor;
    componentsChanged();
    return *this;
}

Vector operator+(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector operator-(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector operator-(const Vector& a) {
    return Vector(-a.x, -a.y, -a.z);
}

Vector operator*(const Double& factor, const Vector& v) {
    return Vector(factor * v.x, factor * v.y, factor * v.z);
}

Vector operator*(const Vector& v, const Double& factor) {
    return Vector(v.x * factor, v.y * factor, v.z * factor);
}

Vector operator/(const Vector& v, const Double& divisor) {
    return Vector(v.x / divisor, v.y / divisor, v.z / divisor);
}

Double operator*(const Vector& a, const Vector& b) {
    // Grouped as (x·x + y·y) + z·z, the same grouping that sumOfProducts uses for length2.
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

Vector crossProduct(const Vector& a, const Vector& b) {
    // Each component is the 2×2 determinant of the other two axes. Example: (1,0,0) × (0,1,0)
    // gives (0,0,1).
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace velk
