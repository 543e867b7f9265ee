/*
 * Checks that a uniform mass distribution, used through its base-class pointer, gives a density of
 * exactly one at the origin, an ordinary point and points of extreme magnitude.
 */
#include "velk/massDistribution.h"

#include <gtest/gtest.h>

#include <osg/ref_ptr>
#include <vector>

namespace {

using velk::Double;
using velk::Vector;

TEST(UniformMassDistributionTest, DensityIsExactlyOneEverywhere) {
    const osg::ref_ptr<velk::MassDistribution> uniform = new velk::UniformMassDistribution();
    const std::vector<Vector> points = {
        Vector(),
        Vector(Double(1), Double(-2), Double(3)),
        Vector(Double("1e30"), Double("-1e30"), Double("1e-30")),
    };
    for (const Vector& p : points) {
        // Exact equality: no rounding tolerance is allowed.
        EXPECT_EQ(uniform->density(p), Double(1));
    }
}

}  // namespace
