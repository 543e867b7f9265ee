#ifndef VELK_TESTS_SPICE_BRIDGEFIXTURE_H
#define VELK_TESTS_SPICE_BRIDGEFIXTURE_H

// Kernels loaded once into the process-wide bridge for the bridge tests: the real DE405
// kernel, and a fixture kernel with body 1001 at a known constant state relative to the
// solar-system barycentre.

#include "spice/spice.h"
#include "spk/spkWriter.h"
#include "support/testData.h"
#include "velk/time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace bridgetest {

// Body 1001: 1 km, 2 km, -3 km and 1 km/s, -0.5 km/s, 2 km/s in ECLIPJ2000, relative to the
// barycentre, from J2000 - 10000 days to J2000 + 10000 days.
constexpr int kFixtureBody = 1001;
constexpr double kFixturePosition_KM[3] = {1.0, 2.0, -3.0};
constexpr double kFixtureVelocity_KM_S[3] = {1.0, -0.5, 2.0};

inline void loadKernels() {
    static bool loaded = false;
    if (loaded) {
        return;
    }
    loaded = true;
    spktest::Segment s;
    s.name = "constant state";
    s.target = kFixtureBody;
    s.centre = 0;
    s.frame = 17;  // ECLIPJ2000
    s.type = 3;
    s.start_s = -8.64e8;
    s.end_s = 8.64e8;
    s.init_s = s.start_s;
    s.intlen_s = s.end_s - s.start_s;
    s.nc = 1;
    spktest::Record r;
    r.mid_s = 0.0;
    r.radius_s = s.intlen_s / 2;
    for (int k = 0; k < 3; ++k) {
        r.position[k] = {kFixturePosition_KM[k]};
        r.velocity[k] = {kFixtureVelocity_KM_S[k]};
    }
    s.records.push_back(r);
    const std::string path =
        testing::TempDir() + "bridge_fixture_" + std::to_string(::getpid()) + ".bsp";
    spktest::writeFile(path, spktest::buildKernel({s}));
    velkSPICE::SPICE::obj()->loadKernel(path);
    std::remove(path.c_str());  // read whole: the file is no longer needed
    const test_support::DataFile kernel = test_support::dataFile("de405.bsp");
    ASSERT_TRUE(kernel) << kernel.missing;
    velkSPICE::SPICE::obj()->loadKernel(kernel.path);
}

// J2000.0, JD 2451545.0 = 2000-01-01 12:00: 2451545 days and 12 hours after JD -0.5.
inline velk::Time j2000() {
    return velk::Time(velk::Z(2451545), velk::Z(12), velk::Z(0), velk::Z(0), velk::Z(0));
}

// J2000 plus a span.
inline velk::Time afterJ2000(const long days, const long seconds = 0, const long us = 0) {
    return bridgetest::j2000()
           + velk::Time(velk::Z(days), velk::Z(0), velk::Z(0), velk::Z(seconds), velk::Z(us));
}

}  // namespace bridgetest

#endif
