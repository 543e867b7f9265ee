#ifndef VELKSOLARSYSTEM_OBSERVATORY_H
#define VELKSOLARSYSTEM_OBSERVATORY_H

#include "velk/cache.h"
#include "velk/double.h"

#include <string>

namespace velkSolarSystem {

// A ground-based observatory by its geocentric parallax constants (the site's distance rho
// from the Earth's centre and its geocentric latitude phi'). A field whose value the
// observatory-code table leaves blank stays unset.
struct Observatory {
    // Longitude, positive east of Greenwich, radians.
    velk::Cache<velk::Double> lon;
    // rho cos(phi'): distance from the Earth's axis, current length unit.
    velk::Cache<velk::Double> pxy;
    // rho sin(phi'): signed distance from the equatorial plane, current length unit.
    velk::Cache<velk::Double> pz;
    // The observatory's name.
    std::string name;
};

}  // namespace velkSolarSystem

#endif
