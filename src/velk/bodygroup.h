#ifndef VELK_BODYGROUP_H
#define VELK_BODYGROUP_H

#include "velk/body.h"
#include "velk/ibps.h"
#include "velk/interaction.h"
#include "velk/interval.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <QHash>
#include <list>
#include <osg/Referenced>
#include <osg/ref_ptr>
#include <string>
#include <utility>
#include <vector>

namespace velk {

// A named set of bodies with the recorded state history of each: the one place where the
// library asks where a body is, how fast it moves and how it is turned at a given time.
// A body whose initial state has a translational property that is not dynamic is static: its
// state at t is a copy of its initial state whose properties update themselves to t, and
// nothing is stored for it. A body whose translational property is dynamic has its states
// recorded in an interval and interpolated between samples (cubic Hermite for position and
// velocity, spherical linear for the attitude).
// Reference-counted: hold it in an osg::ref_ptr. Used from one thread; no lock of its own.
class BodyGroup : public osg::Referenced {
public:
    typedef Interval<IBPS> BodyInterval;
    typedef std::list<osg::ref_ptr<const Body>> BodyList;

    // Empty name, no members, no recorded states.
    BodyGroup();

    // Returned:  bool  true
    virtual bool setName(const std::string& name);
    virtual const std::string& getName() const;

    // The members in order of addition.
    const BodyList& bodies() const { return bodies_; }

    // The first member, in order of addition, whose name equals `name`.
    // Returned:  const Body*  the member, or null when no member has that name
    const Body* getBody(const std::string& name) const;

    // Adds a member and, when it is dynamic, records its initial state as its first sample.
    // Given:     b  const Body*  the body; the group holds a reference to it
    // Returned:  bool  true when added
    // Notes:     a body already in the group reports "Body already included in BodyGroup."
    //            (error); a body whose initial state has no translational property reports
    //            "..." (error); both give false with the group unchanged.
    bool addBody(const Body* b);

    // Empties the name, the member list and the recorded states.
    void clear();

    // The recorded states of b.
    // Returned:  const BodyInterval*  the interval, or null with the error "cannot use const
    //                                 version of getBodyInterval" when none is recorded
    const BodyInterval* getBodyInterval(const Body* b) const;
    // The recorded states of b, created empty (keeping every sample) when there are none; the
    // group then holds a reference to b as long as it keeps them.
    BodyInterval* getBodyInterval(const Body* b);

    // Records a state of b (any body, member or not).
    // Given:     s        IBPS         the state; its time must be set
    //            b        const Body*  the body; the group holds a reference to every body it
    //                                  records states for, until clear() or its own end
    //            replace  bool         whether a state already recorded at that time is replaced
    // Returned:  bool  the interval's answer (false for a duplicate time with replace false)
    bool insertIBPS(const IBPS& s, const Body* b, bool replace);

    // The state of b at t.
    // Given:     b  const Body*  the body
    //            t  Time         library time scale
    // Returned:  out   IBPS  the state. Static body: a copy of the initial state updated to t
    //                        (its time stays that of the initial state). Dynamic body: the
    //                        recorded state at t, or, between two samples, the earlier one
    //                        stamped t with interpolated position, velocity and attitude (the
    //                        earlier sample's angular velocity and other data are kept).
    //            bool  true when the state could be had
    // Notes:     outside the body's existence window: false, no report. A dynamic body
    //            without recorded states: "cannot use const version of getBodyInterval"
    //            (error), "problems... body: [%s]" (debug), false. Outside its recorded span:
    //            the interval's error, then "problems... body: [%s] dynamic: %i" (debug),
    //            false. Neighbouring samples that do not both carry the properties to be
    //            interpolated: "samples of body [%s] differ in their properties" (error),
    //            false. A body whose initial state has no translational property is taken as
    //            static.
    bool getInterpolatedIBPS(IBPS& out, const Body* b, const Time& t) const;

    // Position and velocity of b at t, in the frame and about the origin of its property.
    // Returned:  position  Vector  metre
    //            velocity  Vector  metre per second
    //            bool      true when getInterpolatedIBPS succeeds and the state has a
    //                      translational property; otherwise false, the outputs untouched
    bool getInterpolatedPosVel(Vector& position, Vector& velocity, const Body* b,
                               const Time& t) const;
    // As getInterpolatedPosVel, the position alone (metre).
    bool getInterpolatedPosition(Vector& position, const Body* b, const Time& t) const;
    // As getInterpolatedPosVel, the velocity alone (metre per second).
    bool getInterpolatedVelocity(Vector& velocity, const Body* b, const Time& t) const;

    // --- totals over the members (paulBodyGroup.cpp) ----------------------------------------

    // The mass-weighted centre of mass of the members with positive mass whose state can be
    // had at t, and its velocity.
    // Given:     t  Time  library time scale
    // Returned:  position  Vector  metre;  velocity  Vector  metre per second (members' frame)
    // Notes:     no such member (total mass zero): "total mass of the body group is zero..."
    //            (error) and both outputs set to the zero vector.
    void centerOfMassPosVel(Vector& position, Vector& velocity, const Time& t) const;
    // Total angular momentum about the centre of mass at t: the orbital m r x v of every member
    // (about its own centre of mass, offset by its Paul moments) plus the spin L2G (m I w) of
    // the members with Paul moments and a rotational state.
    // Returned:  Vector  kilogram metre^2 per second, global axes
    // Notes:     a member that does not exist at t is left out without a report; any other
    //            member whose position cannot be had reports "problems..." (debug) and is left
    //            out of the orbital sum.
    Vector totalAngularMomentum(const Time& t) const;
    // Total energy at t: translational kinetic energy about the centre of mass, rotational
    // kinetic energy of the members with Paul moments, and the mutual potential energy
    // -mu_i m_j U_ij of every pair (Paul expansion of both bodies, point masses for members
    // without moments).
    // Returned:  Double  joule
    // Notes:     a member that does not exist at t is left out without a report; any other
    //            member whose position cannot be had reports "problems..." (debug) and its
    //            pairs are left out; a pair with mu_i m_j = 0 is left out; a pair at zero
    //            separation is reported at error level and left out.
    Double totalEnergy(const Time& t) const;

    // --- recorded samples -------------------------------------------------------------------

    // The state of b recorded at exactly t.
    // Given:     b  const Body*  the body;  t  Time  library time scale
    // Returned:  out   IBPS  static body: its initial state as it is (not updated to t);
    //                        dynamic body: the sample at t
    //            bool  true when found; false between samples or outside the recorded span
    //                  (the interval reports the latter), out then only stamped t
    bool getIBPS(IBPS& out, const Body* b, const Time& t) const;

    // The recorded state of b nearest to t.
    // Returned:  out   IBPS  static body: a copy of its initial state updated to t (its time
    //                        that of the initial state); dynamic body: the nearer of the two
    //                        samples around t, the later one on a tie
    //            bool  true when found; false outside the recorded span (reported by the
    //                  interval) or without recorded states, out then only stamped t
    bool getClosestIBPS(IBPS& out, const Body* b, const Time& t) const;

    // The time nearest to `reference` at which every dynamic member has a sample, among the
    // sample times of the first such member (with onlyMassive, only members whose mass exceeds
    // epsilon take part).
    // Returned:  out   Time  the time; of two equally far the earlier
    //            bool  false (out untouched) when no member takes part or no time is shared
    bool getClosestCommonTime(Time& out, const Time& reference, bool onlyMassive) const;

    // The span covered by the recorded states of every dynamic body (with onlyMassive, every
    // one whose mass exceeds epsilon).
    // Returned:  start, stop  Time  the span, both ends inclusive
    //            bool  true when found; two spans that do not overlap report "no common
    //                  interval found" (debug) and give false; with nothing taking part
    //                  "common--------> done." (debug) and false. Outputs written on true only.
    bool getCommonInterval(Time& start, Time& stop, bool onlyMassive) const;

    // The span covered by the recorded states of any dynamic body (filter as above).
    // Returned:  start, stop  Time  from the earliest first sample to the latest last one
    //            bool  true when some body takes part; otherwise "start and stop are unset..."
    //                  (warning), false, outputs untouched
    bool getGlobalInterval(Time& start, Time& stop, bool onlyMassive) const;

protected:
    ~BodyGroup() override;

private:
    // Whether the group records and interpolates states of b: its initial state's
    // translational property is dynamic.
    static bool isDynamic(const Body* b);
    // Whether b takes part in the multi-body sample queries: dynamic and, with onlyMassive,
    // of mass greater than epsilon.
    static bool takesPart(const Body* b, bool onlyMassive);
    // The first and last recorded times of every body that takes part (takesPart).
    std::vector<std::pair<Time, Time>> recordedSpans(bool onlyMassive) const;

    // The recorded states of one body, with a reference to the body: the table is keyed by
    // address, and a body released while its states are kept would leave its entry to be read
    // after it is freed, or inherited by a new body at the same address.
    struct RecordedStates {
        osg::ref_ptr<const Body> body;
        osg::ref_ptr<BodyInterval> interval;
    };

    std::string name_;
    BodyList bodies_;
    osg::ref_ptr<Interaction> interaction_;
    QHash<const Body*, RecordedStates> BodyIntervalHash;
};

// A candidate time paired with the reference it is to be near to.
struct TimeWithReference {
    Time t;
    Time reference;
};

// Orders candidates by their distance from the reference: true when |a.t - a.reference| <
// |b.t - b.reference| (strict, in microseconds).
// Notes:     two different references report "inconsistent reference time" (error); the
//            comparison goes on with each value's own reference.
bool operator<(const TimeWithReference& a, const TimeWithReference& b);

}  // namespace velk

#endif
