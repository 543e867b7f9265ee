#include "velk/vector.h"

#include "velk/limbArithmetic.h"
#include "velk/matrix.h"

namespace velk {

namespace {

// epsilon² for the zero test, kept with the default precision it was computed at, so that the
// test costs one comparison and no product.
const Double& epsilonSquared() {
    static mp_bitcnt_t precision = 0;
    static Double value;
    if (precision != mpf_get_default_prec()) {
        precision = mpf_get_default_prec();
        value.set_prec(precision);
        value = epsilon() * epsilon();
    }
    return value;
}

// out = (a1·b1 + a2·b2) + a3·b3 at the largest precision of the six factors, with one scratch
// value instead of the two temporaries of the Double expression; the products and the partial
// sum are rounded to that precision, as the expression would round them.
void sumOfProducts(Double& out, Double& scratch, const Double& a1, const Double& b1,
                   const Double& a2, const Double& b2, const Double& a3, const Double& b3) {
    const mpf_srcptr like =
        morePrecise(morePrecise(morePrecise(a1, b1), morePrecise(a2, b2)), morePrecise(a3, b3));
    takePrecision(out, like);
    takePrecision(scratch, like);
    multiplyInto(out.get_mpf_t(), a1.get_mpf_t(), b1.get_mpf_t());
    multiplyInto(scratch.get_mpf_t(), a2.get_mpf_t(), b2.get_mpf_t());
    addInto(out.get_mpf_t(), out.get_mpf_t(), scratch.get_mpf_t());
    multiplyInto(scratch.get_mpf_t(), a3.get_mpf_t(), b3.get_mpf_t());
    addInto(out.get_mpf_t(), out.get_mpf_t(), scratch.get_mpf_t());
}

// out = factor * value, at the larger precision of the two, as the component expression
// value * factor of a new vector is evaluated.
void scaleInto(Double& out, const Double& value, const Double& factor) {
    takePrecision(out, morePrecise(value, factor));
    multiplyInto(out.get_mpf_t(), value.get_mpf_t(), factor.get_mpf_t());
}

// out = a - b at the larger precision of the two, as the component expression a - b of a new
// vector is evaluated.
void differenceInto(Double& out, const Double& a, const Double& b) {
    takePrecision(out, morePrecise(a, b));
    subtractInto(out.get_mpf_t(), a.get_mpf_t(), b.get_mpf_t());
}

// out = value * factor, formed at the larger precision of the two in scratch and then assigned
// (truncated to out's precision), as assigning a new vector's component expression does.
void multiplyThenAssign(Double& out, Double& scratch, const Double& value, const Double& factor) {
    scaleInto(scratch, value, factor);
    assignInto(out.get_mpf_t(), scratch.get_mpf_t());
}

// Working values of the lengths and the normalisation, kept from call to call; each is given
// the precision of the value it stands for before use.
struct Working {
    Double sum, scratch, root, reciprocal;
    Double dx, dy, dz, squared, size;  // assignUnitDifference
};

Working& working() {
    thread_local Working values;
    return values;
}

}  // namespace

Vector& Vector::operator=(const Vector& other) {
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
    Working& w = working();
    sumOfProducts(w.sum, w.scratch, x, x, y, y, z, z);
    length2_.set(w.sum);
}

void Vector::computeLength() const {
    // The root of the stored squared length, at that value's precision.
    const Double& squared = length2();
    Double& root = working().root;
    takePrecision(root, squared.get_mpf_t());
    mpf_sqrt(root.get_mpf_t(), squared.get_mpf_t());
    length_.set(root);
}

const Double& Vector::length2() const {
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
    return length2() < epsilonSquared();
}

Vector& Vector::normalize() {
    if (isZero()) {
        x = 0;
        y = 0;
        z = 0;
    } else {
        const Double reciprocal = one() / length();
        x *= reciprocal;
        y *= reciprocal;
        z *= reciprocal;
    }
    componentsChanged();
    return *this;
}

Vector Vector::normalized() const {
    if (isZero()) {
        return Vector();
    }
    // 1 / length at the larger precision of the two.
    const Double& size = length();
    Double& reciprocal = working().reciprocal;
    takePrecision(reciprocal, morePrecise(one(), size));
    divideInto(reciprocal.get_mpf_t(), one().get_mpf_t(), size.get_mpf_t());
    Vector unit;
    scaleInto(unit.x, x, reciprocal);
    scaleInto(unit.y, y, reciprocal);
    scaleInto(unit.z, z, reciprocal);
    return unit;
}

void Vector::assignUnitDifference(const Vector& a, const Vector& b) {
    Working& w = working();
    // The difference's components, each at the larger precision of its pair.
    differenceInto(w.dx, a.x, b.x);
    differenceInto(w.dy, a.y, b.y);
    differenceInto(w.dz, a.z, b.z);
    // Its squared length and length as a new vector's caches hold them: at the default
    // precision.
    sumOfProducts(w.sum, w.scratch, w.dx, w.dx, w.dy, w.dy, w.dz, w.dz);
    const mp_bitcnt_t precision = mpf_get_default_prec();
    if (w.squared.get_prec() != precision) {
        w.squared.set_prec(precision);
    }
    assignInto(w.squared.get_mpf_t(), w.sum.get_mpf_t());
    if (compare(w.squared.get_mpf_t(), epsilonSquared().get_mpf_t()) < 0) {
        *this = Vector();
        return;
    }
    takePrecision(w.root, w.squared.get_mpf_t());
    mpf_sqrt(w.root.get_mpf_t(), w.squared.get_mpf_t());
    if (w.size.get_prec() != precision) {
        w.size.set_prec(precision);
    }
    assignInto(w.size.get_mpf_t(), w.root.get_mpf_t());
    // The unit vector's components, then assigned as a vector assignment assigns them (each
    // truncated to this vector's precision; the caches left unset, changed() not called).
    takePrecision(w.reciprocal, morePrecise(one(), w.size));
    divideInto(w.reciprocal.get_mpf_t(), one().get_mpf_t(), w.size.get_mpf_t());
    multiplyThenAssign(x, w.scratch, w.dx, w.reciprocal);
    multiplyThenAssign(y, w.scratch, w.dy, w.reciprocal);
    multiplyThenAssign(z, w.scratch, w.dz, w.reciprocal);
    length_.unset();
    length2_.unset();
}

bool Vector::operator==(const Vector& other) const {
    return x == other.x && y == other.y && z == other.z;
}

osg::Vec3d Vector::toVec3d() const {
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
    Vector difference;
    differenceInto(difference.x, a.x, b.x);
    differenceInto(difference.y, a.y, b.y);
    differenceInto(difference.z, a.z, b.z);
    return difference;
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
    Double product;
    Double scratch;
    sumOfProducts(product, scratch, a.x, b.x, a.y, b.y, a.z, b.z);
    return product;
}

Vector crossProduct(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector operator*(const Matrix& m, const Vector& v) {
    Vector r;
    Double scratch;
    sumOfProducts(r.x, scratch, m.m11, v.x, m.m12, v.y, m.m13, v.z);
    sumOfProducts(r.y, scratch, m.m21, v.x, m.m22, v.y, m.m23, v.z);
    sumOfProducts(r.z, scratch, m.m31, v.x, m.m32, v.y, m.m33, v.z);
    return r;
}

}  // namespace velk
