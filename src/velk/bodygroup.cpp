/*
 * Keeps a body group's members and, for each body with recorded states, an interval of samples
 * keyed by the body's address, and answers state queries at a time from them. addBody records a
 * dynamic member's initial state through insertIBPS. insertIBPS creates the interval on first use
 * through the non-const getBodyInterval. The const queries only look intervals up and fail when
 * none exists. getInterpolatedIBPS finds the two samples around t and blends them, and the
 * position and velocity getters wrap it.
 */
#include "velk/bodygroup.h"

#include "velk/debug.h"
#include "velk/quaternion.h"
#include "velk/slerp.h"
#include "velk/spline.h"

#include <algorithm>

namespace velk {

BodyGroup::BodyGroup() : interaction_(new Interaction) {}

BodyGroup::~BodyGroup() = default;

bool BodyGroup::setName(const std::string& name) {
    name_ = name;
    return true;
}

const std::string& BodyGroup::getName() const {
    return name_;
}

const Body* BodyGroup::getBody(const std::string& name) const {
    for (const auto& body : bodies_) {
        if (body->getName() == name) {
            return body.get();
        }
    }
    return nullptr;
}

bool BodyGroup::isDynamic(const Body* b) {
    const IBPS& initial = b->initialConditions.getRef();
    return initial.translational.valid() && initial.translational->dynamic();
}

bool BodyGroup::addBody(const Body* b) {
    // Membership is by pointer identity: a different Body object with the same name is accepted,
    // and getBody then finds whichever of the two was added first.
    const bool member = std::any_of(bodies_.begin(), bodies_.end(),
                                    [b](const osg::ref_ptr<const Body>& m) { return m == b; });
    if (member) {
        VELK_ERROR("Body already included in BodyGroup.");
        return false;
    }
    const IBPS& initial = b->initialConditions.getRef();
    if (!initial.translational.valid()) {
        VELK_ERROR("...");
        return false;
    }
    // Every accepted body enters the list, but only dynamic ones get a sample, so static members
    // stay out of BodyIntervalHash unless insertIBPS is called for them directly.
    bodies_.push_back(b);
    if (initial.translational->dynamic()) {
        // The insert's result is not checked: if b already had a sample at this time from an
        // earlier insertIBPS, the insert reports false yet addBody still returns true.
        insertIBPS(initial, b, false);
    }
    return true;
}

void BodyGroup::clear() {
    name_.clear();
    bodies_.clear();
    // Dropping the table releases the group's references to every body it recorded states for;
    // interaction_ is left as it is.
    BodyIntervalHash.clear();
}

const BodyGroup::BodyInterval* BodyGroup::getBodyInterval(const Body* b) const {
    // Looks up without inserting, so a body with no recorded states yields null instead of a new
    // empty interval.
    const auto found = BodyIntervalHash.constFind(b);
    if (found == BodyIntervalHash.constEnd()) {
        VELK_ERROR("cannot use const version of getBodyInterval");
        return nullptr;
    }
    return found.value().interval.get();
}

BodyGroup::BodyInterval* BodyGroup::getBodyInterval(const Body* b) {
    // operator[] inserts a default entry with null pointers for an unseen body; the validity test
    // then fills it, so later calls return the same interval.
    RecordedStates& entry = BodyIntervalHash[b];
    if (!entry.interval.valid()) {
        entry.body = b;
        entry.interval = new BodyInterval(true);
    }
    return entry.interval.get();
}

bool BodyGroup::insertIBPS(const IBPS& s, const Body* b, bool replace) {
    return getBodyInterval(b)->insert(s, replace);
}

bool BodyGroup::getInterpolatedIBPS(IBPS& out, const Body* b, const Time& t) const {
    if (!b->existsAt(t)) {
        return false;
    }
    if (!isDynamic(b)) {
        out = b->initialConditions.getRef();
        out.update(t);
        return true;
    }

    // The const lookup is used because this method is const, so a dynamic body that was never
    // recorded yields null here rather than an empty interval.
    const BodyInterval* interval = getBodyInterval(b);
    if (interval == nullptr) {
        VELK_DEBUG("problems... body: [%s]", b->getName().c_str());
        return false;
    }
    // getSubInterval searches by out's time, so only the time needs setting before the call; lower
    // and upper come back as the bracketing samples.
    out.time.set(t);
    IBPS lower;
    IBPS upper;
    if (!interval->getSubInterval(out, lower, upper)) {
        VELK_DEBUG("problems... body: [%s] dynamic: %i", b->getName().c_str(), 1);
        return false;
    }
    const Time& lowerTime = lower.time.getRef();
    const Time& upperTime = upper.time.getRef();
    // Both bounds equal t only when t falls exactly on a sample: with samples at 0 s and 10 s and
    // t = 10 s, lower and upper are both the 10 s sample, returned unchanged.
    if (lowerTime == t && upperTime == t) {
        out = lower;
        return true;
    }

    // lowerTime < t < upperTime: interpolate what the earlier sample carries.
    if ((lower.translational.valid() && !upper.translational.valid())
        || (lower.rotational.valid() && !upper.rotational.valid())) {
        VELK_ERROR("samples of body [%s] differ in their properties", b->getName().c_str());
        return false;
    }
    out = lower;
    out.time.set(t);
    if (out.translational.valid()) {
        // A fresh spline is built per call from both samples' positions and velocities at their
        // times, then evaluated at t for both outputs.
        const osg::ref_ptr<PhysicalSpline<Vector>> spline = new PhysicalSpline<Vector>;
        spline->set(lower.translational->position(), lower.translational->velocity(), lowerTime,
                    upper.translational->position(), upper.translational->velocity(), upperTime);
        Vector position;
        Vector velocity;
        spline->get(position, velocity, t);
        out.translational->setPosition(position);
        out.translational->setVelocity(velocity);
    }
    if (out.rotational.valid()) {
        const osg::ref_ptr<Slerp> slerp = new Slerp;
        slerp->set(lower.rotational->attitude(), lowerTime, upper.rotational->attitude(),
                   upperTime);
        Quaternion attitude;
        slerp->get(attitude, t);
        // The slerp result is renormalised before it is stored; the angular velocity is not
        // interpolated but taken from the earlier sample.
        out.rotational->setAttitudeAndAngularVelocity(unitQuaternion(attitude),
                                                      lower.rotational->angularVelocity());
    }
    return true;
}

// Each of the three wrappers builds a full state and keeps only what it needs, so for a dynamic
// body every call builds the spline and slerp even when only one output is used.
bool BodyGroup::getInterpolatedPosVel(Vector& position, Vector& velocity, const Body* b,
                                      const Time& t) const {
    IBPS state;
    if (!getInterpolatedIBPS(state, b, t) || !state.translational.valid()) {
        return false;
    }
    position = state.translational->position();
    velocity = state.translational->velocity();
    return true;
}

bool BodyGroup::getInterpolatedPosition(Vector& position, const Body* b, const Time& t) const {
    IBPS state;
    if (!getInterpolatedIBPS(state, b, t) || !state.translational.valid()) {
        return false;
    }
    position = state.translational->position();
    return true;
}

bool BodyGroup::getInterpolatedVelocity(Vector& velocity, const Body* b, const Time& t) const {
    IBPS state;
    if (!getInterpolatedIBPS(state, b, t) || !state.translational.valid()) {
        return false;
    }
    velocity = state.translational->velocity();
    return true;
}

}  // namespace velk
