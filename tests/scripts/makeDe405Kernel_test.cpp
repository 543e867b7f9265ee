// scripts/make-de405-kernel rebuilds the DE405 kernel from Debian's casacore table; its
// output must give exactly the states of the reference kernel in the shared data folder.

#include "spk/ephemeris.h"
#include "support/scratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(MakeDe405KernelTest, OutputEvaluatesIdenticallyToTheReferenceKernel) {
    const test_support::ScratchDirectory scratch;
    const std::string output = scratch.file("de405.bsp");
    const std::string command =
        std::string(VELK_SOURCE_DIR) + "/scripts/make-de405-kernel '" + output + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    velkSPK::Ephemeris made;
    made.load(output);
    velkSPK::Ephemeris reference;
    reference.load(std::string(VELK_SHARED_DATA_DIR) + "/de405.bsp");

    // Both ends of the span (JD 2436912.5 and 2473488.5), and 20000 times between them that
    // fall at every phase of the 4- to 32-day records (a step of 1.83 days and 1 s).
    const double start_s = (2436912.5 - 2451545.0) * 86400.0;
    const double end_s = (2473488.5 - 2451545.0) * 86400.0;
    std::vector<double> times = {start_s, end_s};
    for (double t = start_s + 0.25; t < end_s; t += 1.83 * 86400.0 + 1.0) {
        times.push_back(t);
    }
    ASSERT_GT(times.size(), 19000u);
    const char* bodies[] = {"MERCURY",
                            "VENUS",
                            "EARTH",
                            "MOON",
                            "MARS",
                            "JUPITER BARYCENTER",
                            "SATURN BARYCENTER",
                            "URANUS BARYCENTER",
                            "NEPTUNE BARYCENTER",
                            "PLUTO BARYCENTER",
                            "SUN",
                            "EMB"};
    // The segment data of the two files are the same doubles, so the states must be equal to
    // the last bit, not merely close.
    long compared = 0;
    for (const double t : times) {
        for (const char* body : bodies) {
            const velkSPK::State a = made.state(body, t, "J2000", "NONE", "SSB");
            const velkSPK::State b = reference.state(body, t, "J2000", "NONE", "SSB");
            ASSERT_EQ(a.position_km, b.position_km) << body << " at ET " << t;
            ASSERT_EQ(a.velocity_km_s, b.velocity_km_s) << body << " at ET " << t;
            ++compared;
        }
    }
    EXPECT_EQ(compared, static_cast<long>(times.size()) * 12);
}

}  // namespace
