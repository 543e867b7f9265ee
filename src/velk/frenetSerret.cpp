#include "velk/frenetSerret.h"

#include "velk/debug.h"

namespace velk {

namespace {

// The smallest turn of the unit tangent over the step that gives a normal, in multiples of
// epsilon. Each unit tangent is good to about epsilon, so their difference is known to about
// 2 epsilon: a turn a thousand times larger fixes the normal's direction to a few
// milliradians; a smaller one cannot be told from rounding, and the path counts as straight.
constexpr int kMinimumTurnInEpsilons = 1000;

// Whether v is a unit vector to the library tolerance: |v|^2 >= 1 - 2 epsilon.
bool isUnit(const Vector& v) {
    return !(v.length2() < one() - 2 * epsilon());
}

}  // namespace

bool FrenetSerret(const Body* b, const BodyGroup* group, const Time& t, const Time& dt,
                  Vector& tangent, Vector& normal, Vector& third) {
    if (b == nullptr || group == nullptr) {
        VELK_ERROR("invalid pointer...");
        return false;
    }
    if (dt.getZ() == 0) {
        VELK_ERROR("zero time step, body: [%s]", b->getName().c_str());
        return false;
    }
    Vector position, velocity, laterPosition, laterVelocity;
    if (!group->getInterpolatedPosVel(position, velocity, b, t)
        || !group->getInterpolatedPosVel(laterPosition, laterVelocity, b, t + dt)) {
        VELK_ERROR("no velocity of body [%s] at t or t + dt", b->getName().c_str());
        return false;
    }
    if (velocity.isZero() || laterVelocity.isZero()) {
        VELK_ERROR("body [%s] at rest at t or t + dt: no tangent", b->getName().c_str());
        return false;
    }

    const Vector T = velocity.normalized();
    // The change of the unit tangent over the step points towards the centre of curvature
    // (for a forward step; a backward step turns it round).
    const Vector turn = laterVelocity.normalized() - T;
    if (!(turn.length() > kMinimumTurnInEpsilons * epsilon())) {
        VELK_ERROR(
            "path of body [%s] does not turn between t and t + dt (|turn| = %.3Fe): no "
            "normal",
            b->getName().c_str(), turn.length().get_mpf_t());
        return false;
    }
    const Vector N = dt.getZ() > 0 ? turn.normalized() : -turn.normalized();
    Vector B = crossProduct(N, T).normalized();
    if (!isUnit(B)) {
        B = Vector(1, 0, 0);
    }
    tangent = T;
    normal = N;
    third = B;
    return true;
}

}  // namespace velk
