#ifndef VELK_SHAPE_H
#define VELK_SHAPE_H

#include "velk/box.h"
#include "velk/double.h"
#include "velk/vector.h"

#include <osg/Referenced>

namespace velk {

// The geometry of an extended body in its own frame (metre): a closed region that says whether
// a point lies inside it and keeps its axis-aligned bounding box. Concrete shapes derive from
// it and fill the box in updateCache. Reference-counted: hold through osg::ref_ptr.
class Shape : public osg::Referenced {
public:
    Shape();
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;

    // Returned:  bool  true when the point (body frame, metre) lies inside the shape or on its
    //            surface.
    virtual bool isInside(const Vector& point) const = 0;

    // Computes the shape's cached values, the bounding box among them.
    // Returned:  bool  false when they cannot be computed (the box is then left as it was).
    virtual bool updateCache() = 0;

    // The bounding box (body frame, metre), computed by updateCache the first time it is asked
    // for and reused while it stays set.
    // Returned:  const Box&  the cached box, whether or not it could be made.
    // Notes:     when updateCache fails, reports at debug level and returns the box as it is
    //            (possibly unset; callers check Box::isSet).
    const Box& boundingBox();

protected:
    ~Shape() override;

    // The cached box, for updateCache of derived shapes.
    Box& cachedBoundingBox() { return boundingBox_; }

private:
    Box boundingBox_;
};

// A solid rectangular block filling a box: its own bounding box.
class BoxShape : public Shape {
public:
    // Given:     box  Box  the block, body frame, metre (all six bounds set, each lower bound
    //                      not above its upper bound)
    explicit BoxShape(const Box& box);

    bool isInside(const Vector& point) const override;

    // Notes:     an unset bound or a lower bound above its upper bound is reported at error
    //            level and gives false.
    bool updateCache() override;

protected:
    ~BoxShape() override;

private:
    Box box_;
};

// A solid ellipsoid centred on the origin with semi-axes a, b, c along x, y, z:
// (x/a)^2 + (y/b)^2 + (z/c)^2 <= 1; a = b = c = r is the ball of radius r.
class EllipsoidShape : public Shape {
public:
    // Given:     a, b, c  Double  semi-axes along x, y, z, metre (positive)
    EllipsoidShape(const Double& a, const Double& b, const Double& c);

    // Notes:     false for every point when a semi-axis is not positive.
    bool isInside(const Vector& point) const override;

    // Bounding box [-a, a] x [-b, b] x [-c, c].
    // Notes:     a semi-axis that is not positive is reported at error level and gives false.
    bool updateCache() override;

    const Double& getA() const { return a_; }
    const Double& getB() const { return b_; }
    const Double& getC() const { return c_; }

protected:
    ~EllipsoidShape() override;

private:
    Double a_;
    Double b_;
    Double c_;
};

}  // namespace velk

#endif
