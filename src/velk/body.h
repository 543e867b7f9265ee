#ifndef VELK_BODY_H
#define VELK_BODY_H

#include "velk/bodyProperty.h"
#include "velk/cache.h"
#include "velk/double.h"
#include "velk/ibps.h"
#include "velk/time.h"

#include <osg/Referenced>
#include <osg/ref_ptr>
#include <string>

namespace velk {

class PaulMoment;

// A physical body: mass and gravitational parameter, name, its state at an initial time
// (for bodies whose motion is not integrated), attached data (among them its Paul mass
// moments), the factor beta of its orbit about a reference body, and an optional interval of
// existence. Reference-counted: hold it in an osg::ref_ptr.
class Body : public osg::Referenced {
public:
    // No mass, no name, no initial state, nothing attached, beta 0 (set), exists always.
    Body();

    // Releases the first attached object and the beta reference body and sets beta to 0;
    // mass, mu, name, initial state, Paul moments, third attached object and the existence
    // interval are left alone.
    void resetDefaults();

    // Sets the mass and, with the gravitational constant G of the unit system at this moment,
    // the gravitational parameter mu = G mass.
    // Given:     mass  Double  current mass unit (kilogram)
    // Returned:  bool  true
    // Notes:     a later change of units does not update mu.
    virtual bool setMass(const Double& mass);
    // Sets mu and, with G as in setMass, the mass mu / G.
    // Given:     mu  Double  current units (m^3 s^-2)
    // Returned:  bool  true
    virtual bool setMu(const Double& mu);
    // Returned:  const Double&  the mass, current mass unit
    // Notes:     when never set reports "mass has never been set for this Body." and then
    //            "returning unset value" (errors) and gives the stored value (zero).
    virtual const Double& getMass() const;
    // Returned:  const Double&  mu, current units
    // Notes:     when never set reports "mu has never been set for this Body." and then
    //            "returning unset value" (errors) and gives the stored value (zero).
    virtual const Double& getMu() const;

    // Returned:  bool  true
    virtual bool setName(const std::string& name);
    virtual const std::string& getName() const;

    // The attachment setters hold a reference to the new object (may be null) and release
    // the old one; each returns true. The getters return the object without a new reference.
    virtual bool setPropertyA(osg::Referenced* property);
    virtual osg::Referenced* getPropertyA() const;
    // Paul mass moments of the body, read by the body-group energy and angular-momentum sums.
    virtual bool setPaulMoment(const PaulMoment* paulMoment);
    virtual const PaulMoment* getPaulMoment() const;
    virtual bool setPropertyC(osg::Referenced* property);
    virtual osg::Referenced* getPropertyC() const;

    // Whether the body exists at time t: not before existenceStart when that is set, not after
    // existenceEnd when that is set (both ends inclusive).
    // Given:     t  Time  library time scale
    bool existsAt(const Time& t) const;

    // The body's state, used by a body group (updated to the requested time) when its
    // translational property is not dynamic, and recorded as the first sample otherwise.
    Cache<IBPS> initialConditions;
    // Factor of the two-body orbit of this body about betaReferenceBody: that orbit's
    // gravitational parameter is this body's mu times (1 - beta). Dimensionless.
    Cache<Double> beta;
    // The reference body for which beta applies; may be null.
    osg::ref_ptr<const Body> betaReferenceBody;
    // First and last time at which the body exists (inclusive), when set.
    Cache<Time> existenceStart;
    Cache<Time> existenceEnd;

protected:
    ~Body() override;

private:
    // The gravitational constant in the current units.
    static Double currentG();

    Cache<Double> mass_;
    Cache<Double> mu_;
    std::string name_;
    osg::ref_ptr<osg::Referenced> propertyA_;
    osg::ref_ptr<const PaulMoment> paulMoment_;
    osg::ref_ptr<osg::Referenced> propertyC_;
};

}  // namespace velk

#endif
