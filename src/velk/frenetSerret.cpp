#include "velk/frenetSerret.h"

#include "velk/debug.h"

namespace velk {

namespace {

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

    Vector T = velocity.normalized();
    // The change of the unit tangent per unit time points towards the centre of curvature.
    Vector N = ((laterVelocity.normalized() - T) / dt.get_d()).normalized();
    Vector B = crossProduct(N, T).normalized();

    if (!isUnit(T)) {
        T = Vector(0, 0, 1);
    }
    if (!isUnit(N)) {
        N = Vector(0, 1, 0);
    }
    if (!isUnit(B)) {
        B = Vector(1, 0, 0);
    }
    tangent = T;
    normal = N;
    third = B;
    return true;
}

}  // namespace velk
