#ifndef VELK_TESTS_SPK_DE405REFERENCE_H
#define VELK_TESTS_SPK_DE405REFERENCE_H

// Published DE405 states that any DE405 kernel must give: the SPK reader's tests check the
// kernel of the data directories against them, and the test of scripts/make-de405-kernel checks
// the kernel that script writes.

#include "spk/ephemeris.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace spktest {

// A state relative to the solar-system barycentre, geometric, at an ephemeris time.
struct De405ReferenceCase {
    std::string name;
    std::string target;
    std::string frame;
    double et_s;                   // TDB seconds past J2000
    std::array<double, 3> r_km;    // position, km
    bool hasVelocity;              // whether v_km_s is given
    std::array<double, 3> v_km_s;  // velocity, km/s
};

inline std::ostream& operator<<(std::ostream& os, const De405ReferenceCase& c) {
    return os << c.name;
}

// Reference values: JD 2451545.0 (ET 0) and JD 2460000.25 (ET 730533600), relative to the
// solar-system barycentre, geometric; J2000 values from the DE405 conversion check.
inline std::vector<De405ReferenceCase> de405ReferenceCases() {
    // clang-format off
    return {
        {"SunEclipticAtJ2000", "SUN", "ECLIPJ2000", 0.0,
         {-1067599.061684, -418234.402341, 30837.421391}, false, {}},
        {"EarthEclipticAtJ2000", "EARTH", "ECLIPJ2000", 0.0,
         {-27566633.290546, 144279062.282839, 30225.203906}, true,
         {-29.784947477, -5.482119801, 0.000018578}},
        {"MoonEclipticIn2023", "MOON", "ECLIPJ2000", 730533600.0,
         {-135795145.949635, 61462188.791213, 28994.086469}, false, {}},
        {"SunEquatorialAtJ2000", "SUN", "J2000", 0.0,
         {-1067599.061684, -395988.983666, -138071.310109}, false, {}},
        {"EarthEquatorialAtJ2000", "EARTH", "J2000", 0.0,
         {-27566633.290546, 132361428.681020, 57418646.137797}, false, {}},
    };
    // clang-format on
}

// Checks the state that `ephemeris` gives for `c` to the last place of the reference values
// (1e-6 km, 1e-9 km/s).
inline void expectDe405ReferenceState(const velkSPK::Ephemeris& ephemeris,
                                      const De405ReferenceCase& c) {
    const velkSPK::State s = ephemeris.state(c.target, c.et_s, c.frame, "NONE", "SSB");
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(s.position_km[k], c.r_km[k], 1e-6) << c.name << ", position axis " << k;
        if (c.hasVelocity) {
            EXPECT_NEAR(s.velocity_km_s[k], c.v_km_s[k], 1e-9) << c.name << ", velocity axis " << k;
        }
    }
}

}  // namespace spktest

#endif
