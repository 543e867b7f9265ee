#ifndef VELK_ORBITPROXY_H
#define VELK_ORBITPROXY_H

#include "velk/body.h"
#include "velk/bodygroup.h"
#include "velk/double.h"
#include "velk/interval.h"
#include "velk/orbit.h"
#include "velk/time.h"

#include <osg/Referenced>
#include <osg/ref_ptr>

namespace velk {

// The osculating orbit of one body of a body group at any time, cheaply and repeatedly: a
// time-ordered series of orbit samples (each computed from the group's states about the
// body's parent by the simple rule of parentBody.h), answered by copying a stored sample,
// interpolating between two neighbouring samples that are close in time and in their
// elements, or computing and storing a new sample. Interpolated orbits are never stored.
// Reference-counted; used from one thread.
class OrbitProxy : public osg::Referenced {
public:
    // One stored orbit.
    struct OrbitSample {
        osg::ref_ptr<const Body> referenceBody;  // the central body; null when not filled
        Orbit orbit;                             // the body's orbit about referenceBody
        Time time;                               // library time scale
    };
    typedef Interval<OrbitSample> OrbitInterval;

    // A proxy without samples.
    // Given:     body              const Body*  the body whose orbit is given; not null
    //            bodyGroup         BodyGroup*   the group with the states of the body and of
    //                                           its possible central bodies; not null
    //            maxOrbitDistance  Double       largest orbitDistance across which samples are
    //                                           interpolated (dimensionless)
    //            maxSampleSpan     Time         longest span between neighbouring samples
    //                                           across which they are interpolated
    OrbitProxy(const Body* body, BodyGroup* bodyGroup, const Double& maxOrbitDistance,
               const Time& maxSampleSpan);

    // The orbit of the body at t.
    // Given:     t  Time  library time scale
    // Returned:  orbit  Orbit  written on true only
    //            bool   false when no orbit could be had (no parent body at t, orbit
    //                   computation refused, or neighbouring samples about different central
    //                   bodies that are close enough to be interpolated)
    // Notes:     with fewer than two samples, or t between samples farther apart than
    //            maxSampleSpan or than maxOrbitDistance, computes and stores a new sample. Before
    //            the first or after the last sample, extrapolates from the two nearest when their
    //            orbit distance times the relative reach (|t - nearer| / span) stays below
    //            maxOrbitDistance, else computes.
    bool getOrbit(Orbit& orbit, const Time& t);

    // Fills a sample for t from the body group and stores a copy.
    // Returned:  sample  OrbitSample  time t, the parent body (simpleParentBody) and the orbit
    //                                 about it (Orbit::compute)
    //            bool    true when the orbit was computed (also when a sample of that time was
    //                    already stored: the interval reports the duplicate and keeps the old)
    // Notes:     no parent body: false, nothing stored. An orbit computation that fails is
    //            reported at error level ("orbit computation failed, b: [%s] reference: [%s]")
    //            and gives false, nothing stored.
    virtual bool computeOrbitSample(OrbitSample& sample, const Time& t);

    // The orbit at t interpolated (or extrapolated) from two samples about one central body.
    // Given:     s1, s2  OrbitSample  the earlier and the later sample
    //            t       Time         library time scale
    // Returned:  sample  OrbitSample  a, e, i and mu linear in time; node and pericenter along
    //                                 the shorter arc; M carried from s1 at its mean motion plus
    //                                 the fraction of the difference to s2's carried anomaly,
    //                                 that difference reduced into (-pi, pi] for elliptic orbits
    //            bool    false (sample untouched) when the central bodies differ or are null,
    //                    or when both samples have the same time (reported at error level)
    // Notes:     node and pericenter are brought into [0, 2 pi), M too when both samples are
    //            elliptic (e < 1); a hyperbolic or parabolic mean anomaly is not periodic and is
    //            neither reduced nor wrapped.
    virtual bool interpolateOrbit(OrbitSample& sample, const OrbitSample& s1, const OrbitSample& s2,
                                  const Time& t) const;

    // A dimensionless distance between two samples' orbits.
    // Returned:  Double  1 when their central bodies differ; otherwise the sum over a, e, i,
    //                    node and pericenter of |(x2 - x1) / (|x1| + epsilon)| (angles taken as
    //                    they are)
    static Double orbitDistance(const OrbitSample& s1, const OrbitSample& s2);

    // The stored samples.
    const OrbitInterval* interval() const { return interval_.get(); }

protected:
    ~OrbitProxy() override;

private:
    osg::ref_ptr<OrbitInterval> interval_;
    osg::ref_ptr<const Body> body_;
    osg::ref_ptr<BodyGroup> bodyGroup_;
    Double maxOrbitDistance_;
    Time maxSampleSpan_;
};

}  // namespace velk

#endif
