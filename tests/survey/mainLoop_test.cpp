#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "survey/Tarvic.h"
#include "survey/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using survey_test::readFile;
using survey_test::ScratchDirectory;

velk::Time days(long d) {
    return velk::Time(d, 0, 0, 0, 0);
}

// A run state with the real ephemeris kernel and observatory table, no NEOs, and the given
// telescopes; the simulated time starts at `start`.
struct LoopFixture {
    ScratchDirectory scratch;
    SurveyRun run;

    LoopFixture() {
        std::filesystem::copy_file(VELK_SHARED_DATA_DIR "/obscode.dat", "obscode.dat");
        velkSPICE::SPICE* spice = velkSPICE::SPICE::obj();
        spice->defaultObserver.set("SSB");
        spice->loadKernel(VELK_SHARED_DATA_DIR "/de405.bsp");
        run.J2000 = velkSolarSystem::J2000();
        run.threshold = velk::Double("0.5");
        run.cacheNEOVector = true;
        buildBodies(run);
    }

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

// Mauna Kea (568), field 3 degrees, zenith limit 60, Moon 30, Moon phase 40 degrees, steps of
// 300 s; window in days after J2000. Day 3016 (2008-04-05) is two days before a new Moon.
template <class Kind>
osg::ref_ptr<Telescope> telescope(const std::string& name, long startDay, long stopDay) {
    return new Kind(velkSolarSystem::J2000() + days(startDay),
                    velkSolarSystem::J2000() + days(stopDay), velk::Double("21.5"),
                    velk::Double("3"), velk::Double("60"), velk::Double("30"), velk::Double("40"),
                    1, 60, 5, "568", name, 5);
}

TEST(MainLoopTest, NoStepWhenEveryTelescopeStopsAtOrBeforeJ2000) {
    LoopFixture f;
    f.run.telescopes.push_back(telescope<OppositionTelescope>("Early", -10, 0));
    f.start(f.run.J2000);
    EXPECT_EQ(f.run.stopTime, f.run.J2000);
    EXPECT_EQ(runMainLoop(f.run), 0);
    EXPECT_FALSE(f.run.telescopes.front()->lastObservationTime.isSet());
}

TEST(MainLoopTest, SieveWithoutSyntheticNEOsMovesOnAndTheRunEnds) {
    LoopFixture f;
    f.run.telescopes.push_back(telescope<SieveTelescope>("Sieve", 3016, 3017));
    f.start(f.run.J2000 + days(3016));
    const int steps = runMainLoop(f.run);
    // One step per 300 s over one day at most, the stop time itself excluded.
    EXPECT_GT(steps, 0);
    EXPECT_LE(steps, 288);
    const Telescope& sieve = *f.run.telescopes.front();
    ASSERT_TRUE(sieve.lastObservationTime.isSet());
    EXPECT_GT(sieve.lastObservationTime.get(), f.run.J2000 + days(3016));
    EXPECT_TRUE(sieve.tpHistory.empty());
    EXPECT_EQ(readFile("tp.568.Sieve.log"), "");
}

TEST(MainLoopTest, TelescopeOutsideItsWindowIsLeftUnchanged) {
    LoopFixture f;
    f.run.telescopes.push_back(telescope<OppositionTelescope>("Past", 3000, 3010));
    f.run.telescopes.push_back(telescope<OppositionTelescope>("Now", 3016, 3017));
    f.start(f.run.J2000 + days(3016));
    EXPECT_GT(runMainLoop(f.run), 0);
    const Telescope& past = *f.run.telescopes.front();
    const Telescope& now = *f.run.telescopes.back();
    EXPECT_FALSE(past.lastObservationTime.isSet());
    EXPECT_TRUE(past.tpHistory.empty());
    EXPECT_FALSE(past.observatory.isSet());
    EXPECT_EQ(readFile("tp.568.Past.log"), "");
    // The other telescope observed that night: a pointing in the dark, at most one per step.
    ASSERT_TRUE(now.lastObservationTime.isSet());
    EXPECT_FALSE(readFile("tp.568.Now.log").empty());
    EXPECT_FALSE(now.tpHistory.empty());
}

TEST(MainLoopTest, LoopNeverProcessesTheStopTime) {
    LoopFixture f;
    f.run.telescopes.push_back(telescope<OppositionTelescope>("Now", 3016, 3017));
    f.start(f.run.J2000 + days(3016));
    runMainLoop(f.run);
    const Telescope& now = *f.run.telescopes.front();
    ASSERT_TRUE(now.lastObservationTime.isSet());
    EXPECT_LT(now.lastObservationTime.get(), f.run.stopTime);
    EXPECT_GE(f.run.t, f.run.stopTime);
}

}  // namespace
