// Centre of mass, angular momentum and energy of a body group. Members with Paul moments are
// extended bodies (their rotation and their centre-of-mass offset enter the sums, their mutual
// potential is the Paul expansion); the others are point masses. Part of the gravitation
// library because the energy calls the mutual-potential series.

#include "velk/attitude.h"
#include "velk/bodygroup.h"
#include "velk/debug.h"
#include "velk/matrix.h"
#include "velk/paul.h"
#include "velk/paulMoment.h"

#include <osg/ref_ptr>

namespace velk {
namespace {

// A moment set of order 0 with M(0,0,0) = 1: stands in for every member without moments.
osg::ref_ptr<PaulMoment> pointMassMoment() {
    osg::ref_ptr<PaulMoment> p = new PaulMoment(0);
    p->setM(one(), 0, 0, 0);
    return p;
}

// The angular velocity of b at t in b's own axes, when b has Paul moments and a state with a
// rotational property at t.
bool bodyAngularVelocity(Vector& omegaBody, const BodyGroup& group, const Body* b,
                         const Attitude& attitude, const Time& t) {
    if (b->getPaulMoment() == nullptr) {
        return false;
    }
    IBPS state;
    if (!group.getInterpolatedIBPS(state, b, t) || !state.rotational.valid()) {
        return false;
    }
    omegaBody = attitude.globalToLocal(t) * state.rotational->angularVelocity();
    return true;
}

// Calls spin(b, attitude, omegaBody) for every member b that exists at t and has an angular
// velocity there (bodyAngularVelocity), omegaBody in b's own axes.
template <class Spin>
void forEachSpinningMember(const BodyGroup& group, const Time& t, Spin spin) {
    for (const osg::ref_ptr<const Body>& b : group.bodies()) {
        if (!b->existsAt(t)) {
            continue;
        }
        const osg::ref_ptr<BodyAttitude> attitude = new BodyAttitude(b.get(), &group);
        Vector omegaBody;
        if (bodyAngularVelocity(omegaBody, group, b.get(), *attitude, t)) {
            spin(*b, *attitude, omegaBody);
        }
    }
}

}  // namespace

void BodyGroup::centerOfMassPosVel(Vector& position, Vector& velocity, const Time& t) const {
    Double M;
    Vector Sr, Sv;
    for (const osg::ref_ptr<const Body>& b : bodies_) {
        const Double& m = b->getMass();
        if (!(m > zero())) {
            continue;
        }
        Vector r, v;
        if (!getInterpolatedPosVel(r, v, b.get(), t)) {
            continue;
        }
        M += m;
        Sr += m * r;
        Sv += m * v;
    }
    if (M == 0) {
        VELK_ERROR("total mass of the body group is zero...: centre of mass set to zero");
        position = Vector();
        velocity = Vector();
        return;
    }
    position = Sr / M;
    velocity = Sv / M;
}

Vector BodyGroup::totalAngularMomentum(const Time& t) const {
    Vector Rcm, Vcm;
    centerOfMassPosVel(Rcm, Vcm, t);
    const osg::ref_ptr<PaulMoment> point = pointMassMoment();
    Vector L;

    // Spin: m I w in body axes, turned to global axes.
    forEachSpinningMember(
        *this, t, [&L, &t](const Body& b, const BodyAttitude& attitude, const Vector& omegaBody) {
            Matrix I = b.getPaulMoment()->getInertiaMoment().get();
            I *= b.getMass();
            L += attitude.localToGlobal(t) * (I * omegaBody);
        });

    // Orbit: m (rho x w) about the group's centre of mass.
    for (const osg::ref_ptr<const Body>& b : bodies_) {
        if (!b->existsAt(t)) {
            continue;
        }
        Vector r, v;
        if (!getInterpolatedPosVel(r, v, b.get(), t)) {
            VELK_DEBUG("problems... body: [%s]", b->getName().c_str());
            continue;
        }
        const PaulMoment* P = b->getPaulMoment() ? b->getPaulMoment() : point.get();
        const osg::ref_ptr<BodyAttitude> attitude = new BodyAttitude(b.get(), this);
        const Vector rho = r + attitude->localToGlobal(t) * P->getCenterOfMass().get() - Rcm;
        const Vector w = v - Vcm;
        L += b->getMass() * crossProduct(rho, w);
    }
    return L;
}

Double BodyGroup::totalEnergy(const Time& t) const {
    Vector Rcm, Vcm;
    centerOfMassPosVel(Rcm, Vcm, t);
    const osg::ref_ptr<PaulMoment> point = pointMassMoment();
    Double E;

    // Translation about the centre of mass.
    for (const osg::ref_ptr<const Body>& b : bodies_) {
        if (!b->existsAt(t)) {
            continue;
        }
        Vector r, v;
        if (!getInterpolatedPosVel(r, v, b.get(), t)) {
            continue;
        }
        const Vector w = v - Vcm;
        E += (b->getMass() * w) * w / 2;
    }

    // Rotation of the extended members: m w^T I w / 2 in body axes.
    forEachSpinningMember(*this, t,
                          [&E](const Body& b, const BodyAttitude&, const Vector& omegaBody) {
                              const Matrix& I = b.getPaulMoment()->getInertiaMoment().getRef();
                              E += b.getMass() * (omegaBody * (I * omegaBody)) / 2;
                          });

    // Mutual potential energy of every unordered pair (j before i).
    for (auto i = bodies_.begin(); i != bodies_.end(); ++i) {
        const Body* bi = i->get();
        if (!bi->existsAt(t)) {
            continue;
        }
        Vector ri, vi;
        if (!getInterpolatedPosVel(ri, vi, bi, t)) {
            VELK_DEBUG("problems... body: [%s]", bi->getName().c_str());
            continue;
        }
        const PaulMoment* Pi = bi->getPaulMoment() ? bi->getPaulMoment() : point.get();
        const osg::ref_ptr<BodyAttitude> attitudeI = new BodyAttitude(bi, this);
        for (auto j = bodies_.begin(); j != i; ++j) {
            const Body* bj = j->get();
            if (!bj->existsAt(t)) {
                continue;
            }
            const Double muM = bi->getMu() * bj->getMass();
            if (muM == 0) {
                continue;
            }
            Vector rj, vj;
            if (!getInterpolatedPosVel(rj, vj, bj, t)) {
                VELK_DEBUG("problems... body: [%s]", bj->getName().c_str());
                continue;
            }
            const PaulMoment* Pj = bj->getPaulMoment() ? bj->getPaulMoment() : point.get();
            const osg::ref_ptr<BodyAttitude> attitudeJ = new BodyAttitude(bj, this);
            const Vector R = (rj + attitudeJ->localToGlobal(t) * Pj->getCenterOfMass().get())
                             - (ri + attitudeI->localToGlobal(t) * Pi->getCenterOfMass().get());
            if (R.x == 0 && R.y == 0 && R.z == 0) {
                VELK_ERROR("bodies [%s] and [%s] at the same position: pair left out",
                           bi->getName().c_str(), bj->getName().c_str());
                continue;
            }
            E -= muM * Paul::mutualPotential(*Pi, *attitudeI, *Pj, *attitudeJ, R, t);
        }
    }
    return E;
}

}  // namespace velk
