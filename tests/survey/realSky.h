#ifndef TESTS_SURVEY_REALSKY_H
#define TESTS_SURVEY_REALSKY_H

#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "support/scratchDirectory.h"
#include "support/testData.h"
#include "support/text.h"
#include "survey/Tarvic.h"
#include "survey/oppositionTelescope.h"
#include "survey/startup.h"
#include "survey/telescopeFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace survey_test {

// Makes `run` a run state with the real ephemeris kernel and observatory table ("obscode.dat"
// copied into the working directory) and no NEOs: threshold 0.5, NEO directions cached, the
// Sun, the Earth and the Moon built. The caller adds telescopes and sets the times.
inline void prepareRunWithRealSky(SurveyRun& run) {
    const test_support::DataFile table = test_support::dataFile("obscode.dat");
    ASSERT_TRUE(table) << table.missing;
    const test_support::DataFile kernel = test_support::dataFile("de405.bsp");
    ASSERT_TRUE(kernel) << kernel.missing;
    std::filesystem::copy_file(table.path, "obscode.dat",
                               std::filesystem::copy_options::overwrite_existing);
    velkSPICE::SPICE* spice = velkSPICE::SPICE::obj();
    spice->defaultObserver.set("SSB");
    spice->loadKernel(kernel.path);
    run.J2000 = velkSolarSystem::J2000();
    run.threshold = velk::Double("0.5");
    run.cacheNEOVector = true;
    buildBodies(run);
}

inline velk::Time days(long d) {
    return velk::Time(d, 0, 0, 0, 0);
}

// A run state with the real sky and no NEOs, in a scratch working directory of its own; the
// caller adds telescopes and starts it.
struct RealSkyRun {
    test_support::ScratchWorkingDirectory scratch;
    SurveyRun run;

    RealSkyRun() { prepareRunWithRealSky(run); }

    // The simulated time starts at t; the stop time is the latest telescope stop, never before
    // J2000.
    void start(const velk::Time& t) {
        run.t = t;
        run.stopTime = run.J2000;
        for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
            if (!(telescope->tStop < run.stopTime)) {
                run.stopTime = telescope->tStop;
            }
        }
    }
};

// An opposition telescope at Mauna Kea (568) with the given Moon-phase limit: field 3 degrees,
// zenith limit 89 degrees (so that the search finds a pointing even in the evening twilight),
// Moon distance 30 degrees, steps of 300 s.
inline osg::ref_ptr<Telescope> gateTelescope(const std::string& name, const velk::Time& tStart,
                                             const velk::Time& tStop,
                                             const velk::Double& moonPhase_DEG) {
    return survey_test::opened(new OppositionTelescope(
        tStart, tStop, velk::Double("21.5"), velk::Double("3"), velk::Double("89"),
        velk::Double("30"), moonPhase_DEG, 1, 60, 5, "568", name, 5));
}

// What the loop made of a window [t, t + 1 microsecond] for one telescope: exactly one step,
// at t.
struct OneStep {
    int steps;
    bool pointed;  // a pointing in the history and the log
    bool lastObservedAtT;
};

inline OneStep runOneStepAt(RealSkyRun& f, const velk::Time& t, const velk::Double& moonPhase_DEG,
                            const std::string& name) {
    f.run.telescopes.clear();
    f.run.telescopes.push_back(
        gateTelescope(name, t, t + velk::Time::fromMicroseconds(velk::Z(1)), moonPhase_DEG));
    f.start(t);
    OneStep result;
    result.steps = runMainLoop(f.run);
    const Telescope& telescope = *f.run.telescopes.front();
    result.pointed =
        !telescope.tpHistory.empty() && !test_support::readFile("tp.568." + name + ".log").empty();
    result.lastObservedAtT =
        telescope.lastObservationTime.isSet() && telescope.lastObservationTime.get() == t;
    return result;
}

}  // namespace survey_test

#endif
