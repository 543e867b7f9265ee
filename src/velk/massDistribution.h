#ifndef VELK_MASSDISTRIBUTION_H
#define VELK_MASSDISTRIBUTION_H

#include "velk/double.h"
#include "velk/vector.h"

#include <osg/Referenced>

namespace velk {

// The density of an extended body as a function of position in the body frame, in arbitrary
// units: only ratios of densities enter the normalised moments. Reference-counted.
class MassDistribution : public osg::Referenced {
public:
    MassDistribution();
    MassDistribution(const MassDistribution&) = delete;
    MassDistribution& operator=(const MassDistribution&) = delete;

    // Given:     point  Vector  body frame, metre
    // Returned:  Double  the density there (not negative)
    virtual Double density(const Vector& point) const = 0;

protected:
    ~MassDistribution() override;
};

// The homogeneous body: density one everywhere.
class UniformMassDistribution : public MassDistribution {
public:
    UniformMassDistribution();

    // Returned:  Double  exactly one, whatever the point (also outside every shape).
    Double density(const Vector& point) const override;

protected:
    ~UniformMassDistribution() override;
};

}  // namespace velk

#endif
