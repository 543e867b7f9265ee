#ifndef VELK_TESTS_SPK_FIXTURES_H
#define VELK_TESTS_SPK_FIXTURES_H

// Fixture kernels shared by the SPK reader tests.

#include "spk/spkWriter.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace spktest {

// A path in the test's temporary folder, unique to this process and name.
inline std::string tempPath(const std::string& name) {
    return testing::TempDir() + "spk_" + std::to_string(::getpid()) + "_" + name;
}

// A segment of `count` records of length `intlen_s` from `init_s`, each holding the motion
// position_k(u) = base_k + (index + 1) * (k + 1) * (u + 0.5 u^2 / radius - 0.25 u^3 / radius^2
// + 0.125 u^4 / radius^3) (a different quartic per record and axis), and for type 3 an
// unrelated velocity series, so that a velocity taken from the derivative would be caught.
inline Segment quarticSegment(const int target, const int centre, const int type,
                              const double init_s, const double intlen_s, const int count,
                              const double base_km) {
    Segment s;
    s.name = "body " + std::to_string(target) + " wrt " + std::to_string(centre);
    s.target = target;
    s.centre = centre;
    s.type = type;
    s.init_s = init_s;
    s.intlen_s = intlen_s;
    s.start_s = init_s;
    s.end_s = init_s + intlen_s * count;
    s.nc = 5;
    for (int i = 0; i < count; ++i) {
        Record r;
        r.radius_s = intlen_s / 2;
        r.mid_s = init_s + intlen_s * i + r.radius_s;
        const double rad = r.radius_s;
        for (int k = 0; k < 3; ++k) {
            const double f = (i + 1) * (k + 1);
            r.position[k] = {base_km * (k + 1) + 10.0 * i, f, 0.5 * f / rad,
                             -0.25 * f / (rad * rad), 0.125 * f / (rad * rad * rad)};
            r.velocity[k] = {-3.0 * f, 0.01 * f / rad, 0.02 * f / (rad * rad)};
        }
        s.records.push_back(r);
    }
    return s;
}

// A segment of SPK type 5 over [0, 100] s, which the reader keeps but cannot evaluate.
inline Segment type5Segment(const int target) {
    Segment s;
    s.name = "type 5 segment";
    s.target = target;
    s.type = 5;
    s.start_s = 0.0;
    s.end_s = 100.0;
    s.rawData = {1.0, 2.0, 3.0, 4.0};
    return s;
}

// A quartic segment of two records covering [0, 200] s whose summary states [-1000, 2000] s.
inline Segment overstatedSegment(const int target) {
    Segment s = quarticSegment(target, 0, 2, 0.0, 100.0, 2, 1.0);
    s.start_s = -1000.0;
    s.end_s = 2000.0;
    return s;
}

}  // namespace spktest

#endif
