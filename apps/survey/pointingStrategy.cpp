/*
 * Decides whether a telescope may take a candidate pointing direction and records a direction that
 * passes. A candidate must lie within the telescope's zenith-distance limit and outside its
 * Moon-distance limit. It must also lie outside the field of every past pointing of any telescope
 * less than 1.05 mag shallower than this one. passesSkyTest checks this with exact Double
 * products. SkyTest gathers the same directions once as double copies, tests against them with a
 * rounding margin and uses the exact products only when that is unsure. recordSuccess adds a taken
 * pointing to the history that later tests read and to the pointing log.
 */
#include "survey/pointingStrategy.h"

namespace pointing {

// Built once, on the first call, and parsed from text rather than from a double literal.
const velk::Double& depthMargin_MAG() {
    static const velk::Double value("1.05");
    return value;
}

bool passesSkyTest(const Telescope& telescope, const TelescopeList& telescopes,
                   const velk::Vector& c, const velk::Vector& Z,
                   const velk::Vector& moonDirection) {
    // The comparisons are negated, so a candidate fails unless it strictly meets the limit:
    // equality with the limit fails.
    if (!(Z * c > telescope.cosMaxZenithDistanceAngle)) {
        return false;
    }
    if (!(moonDirection * c < telescope.cosMinMoonDistanceAngle)) {
        return false;
    }
    const velk::Double& depthMargin = depthMargin_MAG();
    // If the list holds this telescope, its own past fields block it, because its magnitude plus
    // the margin always exceeds itself.
    for (const osg::ref_ptr<Telescope>& other : telescopes) {
        if (!(other->limitingMagnitude + depthMargin > telescope.limitingMagnitude)) {
            continue;  // at least 1.05 mag shallower: its fields never block this telescope
        }
        for (const TP& past : other->tpHistory) {
            if (past.u * c > telescope.cosFieldRadius) {
                return false;
            }
        }
    }
    return true;
}

// The depth test runs once here, so passes and decide do not repeat it. A past pointing appended
// to a history after construction is not among the blocking fields.
SkyTest::SkyTest(const Telescope& telescope_, const TelescopeList& telescopes,
                 const velk::Vector& Z, const velk::Vector& moonDirection)
    : telescope(telescope_),
      zenith(direction(Z)),
      moon(direction(moonDirection)),
      cosMaxZenithDistanceAngle(telescope_.cosMaxZenithDistanceAngle.get_d()),
      cosMinMoonDistanceAngle(telescope_.cosMinMoonDistanceAngle.get_d()),
      cosFieldRadius(telescope_.cosFieldRadius.get_d()) {
    const velk::Double& depthMargin = depthMargin_MAG();
    for (const osg::ref_ptr<Telescope>& other : telescopes) {
        if (!(other->limitingMagnitude + depthMargin > telescope.limitingMagnitude)) {
            continue;  // at least 1.05 mag shallower: its fields never block this telescope
        }
        for (const TP& past : other->tpHistory) {
            blocking.push_back(direction(past.u));
        }
    }
}

// Keeps the address of v for the exact fallback, so every vector given here must stay at its
// address while the SkyTest is in use. The copy and its length set the rounding margin.
SkyTest::Direction SkyTest::direction(const velk::Vector& v) {
    const osg::Vec3d copy = v.toVec3d();
    return Direction{&v, copy, copy.length()};
}

bool SkyTest::passes(const velk::Vector& c) const {
    const osg::Vec3d copy = c.toVec3d();
    return passes(c, copy, copy.length());
}

// Each test first decides on the double copies. Unsure means the double product is too close to
// the limit, and then the comparison is repeated with the exact Double vectors.
bool SkyTest::passes(const velk::Vector& c, const osg::Vec3d& cCopy, double cLength) const {
    // Z . c > cos(zenith limit)
    Decision d = greaterThan(zenith.copy * cCopy, cosMaxZenithDistanceAngle,
                             scalarProductMargin(zenith.length, cLength));
    if (d == Decision::False
        || (d == Decision::Unsure && !(*zenith.exact * c > telescope.cosMaxZenithDistanceAngle))) {
        return false;
    }
    // unit(L - O) . c < cos(Moon-distance limit)
    d = greaterThan(cosMinMoonDistanceAngle, moon.copy * cCopy,
                    scalarProductMargin(moon.length, cLength));
    if (d == Decision::False
        || (d == Decision::Unsure && !(*moon.exact * c < telescope.cosMinMoonDistanceAngle))) {
        return false;
    }
    // no blocking past field centre inside the candidate's field
    for (const Direction& past : blocking) {
        d = greaterThan(past.copy * cCopy, cosFieldRadius,
                        scalarProductMargin(past.length, cLength));
        // For a blocking field the sense is reversed: True means the candidate lies inside that
        // field, so it is refused.
        if (d == Decision::True
            || (d == Decision::Unsure && *past.exact * c > telescope.cosFieldRadius)) {
            return false;
        }
    }
    return true;
}

// Decides for a double candidate known only to within error. It returns False as soon as one test
// surely fails, True only when every test surely passes, and Unsure otherwise.
Decision SkyTest::decide(const osg::Vec3d& c, double error) const {
    // A scalar product with a direction d moves by at most error |d| from the Double
    // candidate's; the copy of the direction adds what scalarProductMargin covers.
    const double cLength = c.length();
    auto margin = [&](const Direction& d) {
        return error * d.length + scalarProductMargin(d.length, cLength);
    };
    bool sure = true;
    Decision d = greaterThan(zenith.copy * c, cosMaxZenithDistanceAngle, margin(zenith));
    if (d == Decision::False) {
        return Decision::False;
    }
    sure = sure && d == Decision::True;
    d = greaterThan(cosMinMoonDistanceAngle, moon.copy * c, margin(moon));
    if (d == Decision::False) {
        return Decision::False;
    }
    sure = sure && d == Decision::True;
    for (const Direction& past : blocking) {
        d = greaterThan(past.copy * c, cosFieldRadius, margin(past));
        if (d == Decision::True) {
            return Decision::False;
        }
        sure = sure && d == Decision::False;
    }
    return sure ? Decision::True : Decision::Unsure;
}

void recordSuccess(Telescope& telescope, TP& pointing, const velk::Vector& c, const SiteSky& sky) {
    pointing.u = c;
    TP copy;
    copy.u = velk::Vector(c.x, c.y, c.z);  // cached lengths unset
    copy.t = pointing.t;
    // This history entry is what later SkyTest and passesSkyTest calls read as a blocking field.
    telescope.tpHistory.push_back(copy);
    telescope.lastObservationTime.set(pointing.t);
    telescope.appendPointingLog(pointing, sky.sun, sky.observer);
}

}  // namespace pointing
