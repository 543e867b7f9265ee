// The main loop of a run: its steps from one telescope observation time to the next, its
// progress and its end before the stop time.
#include "survey/Tarvic.h"

#include "solarSystem/calendar.h"
#include "support/text.h"
#include "survey/oppositionTelescope.h"
#include "survey/realSky.h"
#include "survey/sieveTelescope.h"

#include <gtest/gtest.h>

#include <boinc/boinc_api.h>
#include <string>
#include <vector>

namespace {

using survey_test::days;
using survey_test::RealSkyRun;
using test_support::readFile;

// Mauna Kea (568), field 3 degrees, zenith limit 60, Moon 30, Moon phase 40 degrees, steps of
// 300 s; window in days after J2000. Day 3016 (2008-04-05) is two days before a new Moon.
template <class Kind>
osg::ref_ptr<Telescope> telescope(const std::string& name, long startDay, long stopDay) {
    return survey_test::opened(new Kind(
        velkSolarSystem::J2000() + days(startDay), velkSolarSystem::J2000() + days(stopDay),
        velk::Double("21.5"), velk::Double("3"), velk::Double("60"), velk::Double("30"),
        velk::Double("40"), 1, 60, 5, "568", name, 5));
}

// A telescope whose window holds one step: [start, start + 1 us].
osg::ref_ptr<Telescope> gateTelescopeAt(const std::string& name, const velk::Time& start) {
    return survey_test::gateTelescope(name, start, start + velk::Time::fromMicroseconds(velk::Z(1)),
                                      velk::Double("40"));
}

TEST(MainLoopTest, NoStepWhenEveryTelescopeStopsAtOrBeforeJ2000) {
    RealSkyRun f;
    f.run.telescopes.push_back(telescope<OppositionTelescope>("Early", -10, 0));
    f.start(f.run.J2000);
    EXPECT_EQ(f.run.stopTime, f.run.J2000);
    EXPECT_EQ(runMainLoop(f.run), 0);
    EXPECT_FALSE(f.run.telescopes.front()->lastObservationTime.isSet());
}

TEST(MainLoopTest, SieveWithoutSyntheticNEOsMovesOnAndTheRunEnds) {
    RealSkyRun f;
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
    RealSkyRun f;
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
    RealSkyRun f;
    f.run.telescopes.push_back(telescope<OppositionTelescope>("Now", 3016, 3017));
    f.start(f.run.J2000 + days(3016));
    runMainLoop(f.run);
    const Telescope& now = *f.run.telescopes.front();
    ASSERT_TRUE(now.lastObservationTime.isSet());
    EXPECT_LT(now.lastObservationTime.get(), f.run.stopTime);
    EXPECT_GE(f.run.t, f.run.stopTime);
}

// The loop hands the BOINC API the fraction done after every step; what it last reported is
// read back. A window [J2000, J2000 + 1 us] has its only step at J2000: progress 0. A window of
// one night long after J2000 counts from its own start and ends with a last step before the
// stop time: progress below 1, and within one step of it.
TEST(MainLoopTest, ProgressIsZeroAtJ2000AndBelowOneAtTheLastStep) {
    {
        SCOPED_TRACE("OnlyStepAtJ2000");
        RealSkyRun f;
        const survey_test::OneStep step =
            survey_test::runOneStepAt(f, f.run.J2000, velk::Double("40"), "AtJ2000");
        EXPECT_EQ(step.steps, 1);
        EXPECT_EQ(boinc_get_fraction_done(), 0.0);
    }
    {
        SCOPED_TRACE("LastStepOfANight");
        RealSkyRun f;
        f.run.telescopes.push_back(telescope<OppositionTelescope>("Night", 3016, 3017));
        f.start(f.run.J2000 + days(3016));
        EXPECT_GT(runMainLoop(f.run), 0);
        const double fraction = boinc_get_fraction_done();
        EXPECT_LT(fraction, 1.0);
        // The last step is within one step (300 s) of the stop time, one day after the start.
        EXPECT_GT(fraction, 1.0 - 300.0 / 86400.0 - 1e-12);
    }
    {
        SCOPED_TRACE("FirstStepOfANight");
        RealSkyRun f;
        const velk::Time start = f.run.J2000 + days(3016);
        f.run.telescopes.push_back(gateTelescopeAt("Night", start));
        f.start(start);
        EXPECT_EQ(runMainLoop(f.run), 1);
        EXPECT_EQ(boinc_get_fraction_done(), 0.0);
    }
}

// Progress counts from the start of the earliest window of a telescope that observes in the
// run, never from before J2000, to the stop time.
TEST(MainLoopTest, ProgressStartsAtTheEarliestWindowThatObserves) {
    struct Window {
        long startDay, stopDay;
    };
    struct Case {
        const char* name;
        std::vector<Window> windows;
        long expectedDay;  // after J2000
    };
    const std::vector<Case> cases = {
        {"OneWindow",             {{3016, 3018}},            3016},
        {"EarliestOfSeveral",     {{100, 200}, {50, 300}},   50  },
        {"StartBeforeJ2000",      {{-10, 5}},                0   },
        {"WindowOverBeforeJ2000", {{-10, -5}, {3016, 3017}}, 3016},
        {"NoTelescopeObserves",   {{-3, -2}},                0   },
        {"NoTelescope",           {},                        0   },
    };
    const velk::Time j2000 = velkSolarSystem::J2000();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScratchWorkingDirectory scratch;
        TelescopeList telescopes;
        int k = 0;
        for (const Window& w : c.windows) {
            telescopes.push_back(
                telescope<OppositionTelescope>("T" + std::to_string(k++), w.startDay, w.stopDay));
        }
        EXPECT_EQ(progressStart(telescopes, j2000), j2000 + days(c.expectedDay));
    }
    // The example's window, days 3016 to 3018: half way through it is half done.
    const velk::Time start = j2000 + days(3016);
    EXPECT_EQ(progressFraction(start, start, j2000 + days(3018)), 0.0);
    EXPECT_EQ(progressFraction(j2000 + days(3017), start, j2000 + days(3018)), 0.5);
}

TEST(MainLoopTest, ProgressRunsFromZeroAtJ2000AndIsZeroForAnEmptySpan) {
    const velk::Time j2000 = velkSolarSystem::J2000();
    const velk::Time day = velk::Time(1, 0, 0, 0, 0);
    const velk::Time oneMicrosecond = velk::Time::fromMicroseconds(velk::Z(1));
    EXPECT_EQ(progressFraction(j2000, j2000, j2000 + day), 0.0);
    EXPECT_EQ(progressFraction(j2000 + velk::Time(0, 12, 0, 0, 0), j2000, j2000 + day), 0.5);
    EXPECT_LT(progressFraction(j2000 + day - oneMicrosecond, j2000, j2000 + day), 1.0);
    EXPECT_EQ(progressFraction(j2000, j2000, j2000), 0.0);
    EXPECT_EQ(progressFraction(j2000 - day, j2000, j2000), 0.0);
}

}  // namespace
