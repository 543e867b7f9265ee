#include "velk/parentBody.h"

#include "velk/debug.h"
#include "velk/vector.h"

namespace velk {

namespace {

// Whether c is a candidate parent of b by mass: strictly heavier than b. The masses are read
// in a fixed order (c, then b when c's is zero, then b and c), so that the reports of unset
// masses come out alike for both rules.
bool heavier(const Body* c, const Body* b) {
    if (c->getMass() == 0 && b->getMass() == 0) {
        return false;
    }
    const Double& massB = b->getMass();
    const Double& massC = c->getMass();
    return massC > massB;
}

}  // namespace

Double HillRadius(const Double& a, const Double& m, const Double& M) {
    VELK_DEBUG("check this equation...");
    if (M == 0) {
        VELK_ERROR("no Hill radius without a central mass");
        return zero();
    }
    return a * cbrt(m / (three() * M));
}

const Body* simpleParentBody(const Body* b, const BodyGroup* bodyGroup, const Time& t) {
    Double best = -1;
    const Body* parent = nullptr;
    Vector rb, vb;
    if (!bodyGroup->getInterpolatedPosVel(rb, vb, b, t)) {
        VELK_DEBUG("problems, b: [%s]", b->getName().c_str());
        return nullptr;
    }
    for (const osg::ref_ptr<const Body>& member : bodyGroup->bodies()) {
        const Body* c = member.get();
        if (c == b || !c->existsAt(t) || !heavier(c, b)) {
            continue;
        }
        Vector rc, vc;
        if (!bodyGroup->getInterpolatedPosVel(rc, vc, c, t)) {
            continue;
        }
        const Double d = (rb - rc).length();
        if (d == 0) {
            // At the candidate's centre: no two-body orbit about it.
            continue;
        }
        const Double vsq = (vb - vc).length2();
        // Specific orbital energy of b about c; a bound orbit has E < 0 and a = -mu / (2 E).
        const Double E = Double("0.5") * vsq - c->getMu() / d;
        if (!(E < 0)) {
            continue;
        }
        const Double A = -c->getMu() / (E * 2);
        if (A > 0 && (A < best || best < 0)) {
            best = A;
            parent = c;
        }
    }
    return parent;
}

const Body* HillParentBody(const Body* b, const BodyGroup* bodyGroup, const Time& t) {
    VELK_DEBUG("this function is still incomplete...");
    Double best = -1;
    const Body* parent = nullptr;
    Vector rb;
    if (!bodyGroup->getInterpolatedPosition(rb, b, t)) {
        VELK_DEBUG("problems with BodyGroup::getInterpolatedPosition(...), b: [%s]",
                   b->getName().c_str());
        return nullptr;
    }
    for (const osg::ref_ptr<const Body>& member : bodyGroup->bodies()) {
        const Body* c = member.get();
        if (c == b || !heavier(c, b)) {
            continue;
        }
        const Body* p = HillParentBody(c, bodyGroup, t);
        if (p == nullptr) {
            VELK_DEBUG("code needed here...");
            continue;
        }
        Vector rp, rc;
        if (!bodyGroup->getInterpolatedPosition(rp, p, t)
            || !bodyGroup->getInterpolatedPosition(rc, c, t)) {
            VELK_DEBUG("problems with BodyGroup::getInterpolatedPosition(...)");
            continue;
        }
        // Hill radius of c in the field of its own parent p.
        const Double R = HillRadius((rp - rc).length(), c->getMass(), p->getMass());
        if (R == 0) {
            VELK_DEBUG("zero Hill radius, c: [%s]", c->getName().c_str());
            continue;
        }
        // b's distance from c in Hill radii.
        const Double x = (rb - rc).length() / R;
        if (x < best || best < 0) {
            best = x;
            parent = c;
        }
    }
    return parent;
}

}  // namespace velk
