/*
 * Turns a body's attitude quaternion, read from its body group at a given time, into rotation
 * matrices in both directions. Both directions go through one shared lookup, so they agree even
 * when the lookup fails and falls back to the identity.
 */
#include "velk/attitude.h"

#include "velk/debug.h"
#include "velk/rotation.h"

namespace velk {

namespace {

// The global-to-body rotation of b's state at t, or the identity with a report.
Matrix globalToBody(const Body* b, const BodyGroup* group, const Time& t) {
    if (b == nullptr || group == nullptr) {
        VELK_ERROR("invalid pointer...");
        return Matrix::identity();
    }
    IBPS state;
    if (!group->getInterpolatedIBPS(state, b, t) || !state.rotational.valid()) {
        VELK_DEBUG("problems...");
        return Matrix::identity();
    }
    return quaternionToMatrix(state.rotational->attitude());
}

}  // namespace

Attitude::~Attitude() {}

BodyAttitude::BodyAttitude(const Body* body, const BodyGroup* group) : body_(body), group_(group) {}

BodyAttitude::~BodyAttitude() {}

Matrix BodyAttitude::localToGlobal(const Time& t) const {
    Matrix m;
    // The inverse of a rotation matrix is its transpose, so no second lookup is needed.
    globalToBody(body_, group_, t).transposeTo(m);
    return m;
}

Matrix BodyAttitude::globalToLocal(const Time& t) const {
    return globalToBody(body_, group_, t);
}

}  // namespace velk
