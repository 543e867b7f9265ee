/*
 * Implements the base shape's lazily filled bounding box and two concrete shapes: a block and an
 * origin-centred ellipsoid. boundingBox returns the cached box once it is set. Otherwise it calls
 * the derived updateCache, which checks the shape's parameters and writes the box through
 * cachedBoundingBox. A failed update leaves the box as it was, so the next boundingBox call tries
 * again.
 */
#include "velk/shape.h"

#include "velk/debug.h"

namespace velk {

// --- Shape ---------------------------------------------------------------------------------------

Shape::Shape() {}

Shape::~Shape() {}

const Box& Shape::boundingBox() {
    if (boundingBox_.isSet()) {
        return boundingBox_;
    }
    // While the box stays unset, every call retries updateCache and reports again at debug level.
    if (!updateCache()) {
        VELK_DEBUG("problems encountered while updating cached values");
    }
    return boundingBox_;
}

// --- BoxShape ------------------------------------------------------------------------------------

BoxShape::BoxShape(const Box& box) : box_(box) {}

BoxShape::~BoxShape() {}

bool BoxShape::isInside(const Vector& point) const {
    return box_.isInside(point);
}

bool BoxShape::updateCache() {
    if (!box_.isSet()) {
        VELK_ERROR("the block's box has unset bounds");
        return false;
    }
    // Equal bounds pass, so a flat or single-point block is accepted.
    if (box_.getXMin().getRef() > box_.getXMax().getRef()
        || box_.getYMin().getRef() > box_.getYMax().getRef()
        || box_.getZMin().getRef() > box_.getZMax().getRef()) {
        VELK_ERROR(
            "the block's box has a lower bound above its upper bound: x [%Fg, %Fg] y "
            "[%Fg, %Fg] z [%Fg, %Fg]",
            box_.getXMin().getRef().get_mpf_t(), box_.getXMax().getRef().get_mpf_t(),
            box_.getYMin().getRef().get_mpf_t(), box_.getYMax().getRef().get_mpf_t(),
            box_.getZMin().getRef().get_mpf_t(), box_.getZMax().getRef().get_mpf_t());
        return false;
    }
    cachedBoundingBox() = box_;
    return true;
}

// --- EllipsoidShape ------------------------------------------------------------------------------

EllipsoidShape::EllipsoidShape(const Double& a, const Double& b, const Double& c)
    : a_(a), b_(b), c_(c) {}

EllipsoidShape::~EllipsoidShape() {}

bool EllipsoidShape::isInside(const Vector& point) const {
    // Tested before dividing, so a zero semi-axis never reaches the divisions below.
    if (!(a_ > 0 && b_ > 0 && c_ > 0)) {
        return false;  // degenerate: holds no volume (updateCache reports it)
    }
    const Double u = point.x / a_;
    const Double v = point.y / b_;
    const Double w = point.z / c_;
    // With a = 2, point (1, 0, 0) gives u = 0.5 and a sum of 0.25, so it is inside. Point (2, 0,
    // 0) gives exactly 1, which lies on the surface and still counts.
    return Double(u * u + v * v) + w * w <= one();
}

bool EllipsoidShape::updateCache() {
    if (a_ <= 0 || b_ <= 0 || c_ <= 0) {
        VELK_ERROR("semi-axes must be positive: a = %Fg m, b = %Fg m, c = %Fg m", a_.get_mpf_t(),
                   b_.get_mpf_t(), c_.get_mpf_t());
        return false;
    }
    cachedBoundingBox().set(Double(-a_), a_, Double(-b_), b_, Double(-c_), c_);
    return true;
}

}  // namespace velk
