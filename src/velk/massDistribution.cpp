/*
 * Empty constructors and destructors for both density classes; the uniform density returns one at
 * every point.
 */
#include "velk/massDistribution.h"

namespace velk {

MassDistribution::MassDistribution() {}

MassDistribution::~MassDistribution() {}

UniformMassDistribution::UniformMassDistribution() {}

UniformMassDistribution::~UniformMassDistribution() {}

Double UniformMassDistribution::density(const Vector&) const {
    return one();
}

}  // namespace velk
