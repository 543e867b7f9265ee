#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "survey/Tarvic.h"
#include "survey/scratch.h"

#include <gtest/gtest.h>

#include <boinc/boinc_api.h>
#include <filesystem>
#include <string>
#include <vector>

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

// An opposition telescope at Mauna Kea with the given Moon-phase limit and a zenith limit of
// 89 degrees, so that the search finds a pointing even in the evening twilight.
osg::ref_ptr<Telescope> gateTelescope(const std::string& name, const velk::Time& tStart,
                                      const velk::Time& tStop, const velk::Double& moonPhase_DEG) {
    return new OppositionTelescope(tStart, tStop, velk::Double("21.5"), velk::Double("3"),
                                   velk::Double("89"), velk::Double("30"), moonPhase_DEG, 1, 60, 5,
                                   "568", name, 5);
}

velk::Double acosWithinRange(const velk::Double& x) {
    if (x > velk::one()) {
        return velk::zero();
    }
    if (x < -velk::one()) {
        return velk::pi();
    }
    return velk::acos(x);
}

// Sun altitude (degrees) and Moon phase angle (Sun-Moon-observer, radians) at the site of the
// telescope at t, from the ephemeris, the sidereal time and the geocentric site vector.
struct SkyAtSite {
    velk::Double sunAltitude_DEG;
    velk::Double moonPhase_RAD;
};

SkyAtSite skyAtSite(SurveyRun& run, Telescope& telescope, const velk::Time& t) {
    velk::Matrix E = velk::Matrix::identity();
    E.rotX(-velkSolarSystem::obleqJ2000());
    const velkSolarSystem::Observatory& site = telescope.getObservatory();
    const velk::Double lon = site.lon.get();
    const velk::Double pxy = site.pxy.get();
    const velk::Vector s(pxy * velk::cos(lon), pxy * velk::sin(lon), site.pz.get());
    velk::Matrix G = velk::Matrix::identity();
    G.rotZ(velkSolarSystem::gmst(t));
    velk::Vector earth, S, L;
    run.bodies->getInterpolatedPosition(earth, run.earth.get(), t);
    run.bodies->getInterpolatedPosition(S, run.sun.get(), t);
    run.bodies->getInterpolatedPosition(L, run.moon.get(), t);
    const velk::Vector O = earth + E * (G * s);
    const velk::Vector Z = (E * (G * s.normalized())).normalized();
    SkyAtSite sky;
    sky.sunAltitude_DEG =
        (velk::halfpi() - acosWithinRange(Z * (S - O).normalized())) * velk::radToDeg();
    sky.moonPhase_RAD = acosWithinRange((S - L).normalized() * (O - L).normalized());
    return sky;
}

// Runs the loop over a window [t, t + 1 microsecond] for one telescope: exactly one step, at t.
struct OneStep {
    int steps;
    bool pointed;  // a pointing in the history and the log
    bool lastObservedAtT;
};

OneStep runOneStepAt(LoopFixture& f, const velk::Time& t, const velk::Double& moonPhase_DEG,
                     const std::string& name) {
    f.run.telescopes.clear();
    f.run.telescopes.push_back(
        gateTelescope(name, t, t + velk::Time::fromMicroseconds(velk::Z(1)), moonPhase_DEG));
    f.start(t);
    OneStep result;
    result.steps = runMainLoop(f.run);
    const Telescope& telescope = *f.run.telescopes.front();
    result.pointed = !telescope.tpHistory.empty() && !readFile("tp.568." + name + ".log").empty();
    result.lastObservedAtT =
        telescope.lastObservationTime.isSet() && telescope.lastObservationTime.get() == t;
    return result;
}

// The darkness limit is -18 degrees of Sun altitude. On the evening of 2008-04-05 (Hawaii) the
// Sun sinks through it; the microsecond at which the altitude first reaches -18 degrees (as a C
// double) is found by bisection. The loop's step at that microsecond points; one microsecond
// earlier it only records t.
TEST(MainLoopTest, DarknessGateOpensAtTheMicrosecondTheSunReachesMinus18Degrees) {
    LoopFixture f;
    osg::ref_ptr<Telescope> probe =
        gateTelescope("Probe", f.run.J2000, f.run.J2000 + days(1), velk::Double("0"));
    const auto altitude = [&](const velk::Z& us) {
        return skyAtSite(f.run, *probe, velk::Time::fromMicroseconds(us)).sunAltitude_DEG.get_d();
    };
    // 2008-04-06 03:00 and 08:00 UTC: before and after the end of the evening twilight.
    velk::Z light = (f.run.J2000 + days(3016) + velk::Time(0, 15, 0, 0, 0)).getZ();
    velk::Z dark = (f.run.J2000 + days(3016) + velk::Time(0, 20, 0, 0, 0)).getZ();
    ASSERT_GT(altitude(light), -18.0);
    ASSERT_LE(altitude(dark), -18.0);
    while (dark - light > 1) {
        const velk::Z middle = (light + dark) / 2;
        if (altitude(middle) <= -18.0) {
            dark = middle;
        } else {
            light = middle;
        }
    }
    ASSERT_EQ(dark - light, 1);

    struct Case {
        const char* name;
        velk::Z us;
        bool pointed;
    };
    const std::vector<Case> cases = {
        {"AtTheLimit", dark,  true },
        {"JustBefore", light, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const velk::Time t = velk::Time::fromMicroseconds(c.us);
        // The Moon is two days from new: its phase gate is wide open.
        ASSERT_GT(skyAtSite(f.run, *probe, t).moonPhase_RAD * velk::radToDeg(), velk::Double("90"));
        const OneStep step = runOneStepAt(f, t, velk::Double("0"), c.name);
        EXPECT_EQ(step.steps, 1);
        EXPECT_EQ(step.pointed, c.pointed);
        EXPECT_TRUE(step.lastObservedAtT);
    }
}

// The Moon-phase limit set to the phase angle at a dark step time, nudged by one part in 1e15:
// above the rounding of the 64-bit numbers, and less than the Moon's phase changes in one
// microsecond (about 12 degrees a day). The step points when the phase reaches the limit and
// only records t when it falls short of it.
TEST(MainLoopTest, MoonPhaseGateAtTheTelescopesLimit) {
    LoopFixture f;
    // 2008-04-06 10:00 UTC: midnight in Hawaii, Sun far below -18 degrees.
    const velk::Time t = f.run.J2000 + days(3016) + velk::Time(0, 22, 0, 0, 0);
    osg::ref_ptr<Telescope> probe =
        gateTelescope("Probe", f.run.J2000, f.run.J2000 + days(1), velk::Double("0"));
    const SkyAtSite sky = skyAtSite(f.run, *probe, t);
    ASSERT_LT(sky.sunAltitude_DEG, velk::Double("-30"));
    const velk::Double phase_DEG = sky.moonPhase_RAD * velk::radToDeg();

    struct Case {
        const char* name;
        velk::Double limit_DEG;
        bool pointed;
    };
    const std::vector<Case> cases = {
        {"JustBelowThePhase", phase_DEG * (velk::one() - velk::Double("1e-15")), true },
        {"JustAboveThePhase", phase_DEG * (velk::one() + velk::Double("1e-15")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OneStep step = runOneStepAt(f, t, c.limit_DEG, c.name);
        EXPECT_EQ(step.steps, 1);
        EXPECT_EQ(step.pointed, c.pointed);
        EXPECT_TRUE(step.lastObservedAtT);
    }
}

// The loop hands the BOINC API the fraction done after every step; what it last reported is
// read back. A window [J2000, J2000 + 1 us] has its only step at J2000: progress 0. A window of
// one night long after J2000 ends with a last step before the stop time: progress below 1.
TEST(MainLoopTest, ProgressIsZeroAtJ2000AndBelowOneAtTheLastStep) {
    {
        SCOPED_TRACE("OnlyStepAtJ2000");
        LoopFixture f;
        const OneStep step = runOneStepAt(f, f.run.J2000, velk::Double("40"), "AtJ2000");
        EXPECT_EQ(step.steps, 1);
        EXPECT_EQ(boinc_get_fraction_done(), 0.0);
    }
    {
        SCOPED_TRACE("LastStepOfANight");
        LoopFixture f;
        f.run.telescopes.push_back(telescope<OppositionTelescope>("Night", 3016, 3017));
        f.start(f.run.J2000 + days(3016));
        EXPECT_GT(runMainLoop(f.run), 0);
        const double fraction = boinc_get_fraction_done();
        EXPECT_LT(fraction, 1.0);
        // The last step is within one step (300 s) of the stop time, 3017 days after J2000.
        EXPECT_GT(fraction, 1.0 - 300.0 / (3017.0 * 86400.0) - 1e-12);
    }
}

}  // namespace
