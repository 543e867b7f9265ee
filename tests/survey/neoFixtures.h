#ifndef TESTS_SURVEY_NEOFIXTURES_H
#define TESTS_SURVEY_NEOFIXTURES_H

// What the tests of the NEO logs, the tables and the restart share: times and log entries.

#include "survey/neo.h"
#include "velk/unit.h"

#include <string>

namespace survey_test {

// A time of so many microseconds after Julian date -0.5.
inline velk::Time us(long n) {
    return velk::Time::fromMicroseconds(velk::Z(n));
}

// A real NEO's log entry: a detection probability and a telescope name.
inline osg::ref_ptr<RealNEO::LogEntry> realEntry(const velk::Double& p, const std::string& name) {
    osg::ref_ptr<RealNEO::LogEntry> e = new RealNEO::LogEntry;
    e->probability.set(p);
    e->telescopeName.set(name);
    return e;
}

// A synthetic NEO's log entry from its distances in AU, its phase angle in degrees, the
// limiting magnitude and the telescope name.
inline osg::ref_ptr<SyntheticNEO::LogEntry> syntheticEntry(const velk::Double& obs_AU,
                                                           const velk::Double& sun_AU,
                                                           const velk::Double& phase_DEG,
                                                           const velk::Double& m,
                                                           const std::string& name) {
    osg::ref_ptr<SyntheticNEO::LogEntry> e = new SyntheticNEO::LogEntry;
    e->neo2obs.set(velk::FromUnits(obs_AU, velk::Unit::AU, velk::Z(1)));
    e->neo2sun.set(velk::FromUnits(sun_AU, velk::Unit::AU, velk::Z(1)));
    e->phaseAngle.set(velk::Double(phase_DEG * velk::degToRad()));
    e->limitingMagnitude.set(m);
    e->telescopeName.set(name);
    return e;
}

}  // namespace survey_test

#endif
