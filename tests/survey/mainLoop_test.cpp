#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "survey/Tarvic.h"
#include "survey/neoFactory.h"
#include "survey/neoGeometry.h"
#include "survey/pointingStrategy.h"
#include "survey/realSky.h"
#include "survey/scratch.h"
#include "velk/matrix.h"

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

    LoopFixture() { survey_test::prepareRunWithRealSky(run); }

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

// Where a test pointing puts its target NEO relative to the edge of the field (angular radius r,
// cosine c = cosFieldRadius; u the NEO's direction, P the pointing).
enum class Placement {
    Inside,          // angle r (1 - 1e-9): u . P above c by about r^2 1e-9
    Outside,         // angle r (1 + 1e-9)
    OnTheEdge,       // u . P == c exactly, as the loop computes it
    OneUnitInside,   // the nearest pointing past the edge: u . P just above c
    OneUnitOutside,  // the nearest pointing short of it: u . P just below c
};

typedef velk::Double velk::Vector::*Component;

// P with one component replaced by x, rounded as every vector of the loop is: to the default
// precision (64 bits).
velk::Vector withComponent(const velk::Vector& P, Component k, const velk::Double& x) {
    velk::Vector moved = P;
    moved.*k = x;
    moved.componentsChanged();
    return moved;
}

// Two neighbouring values of component k of P, as the default precision represents them, at
// which a test on the vector changes: false at `last`, true at `first`. The test must turn true
// as the component moves in the given direction (+1 or -1). The search brackets the change
// around the current component and bisects at 512 bits, far finer than the 64-bit grid, until
// the bracket cannot shrink any more; each end is rounded before it is tested.
struct Crossing {
    velk::Double last, first;
    bool found = false;
};

template <class Test>
Crossing crossing(const velk::Vector& P, Component k, int direction, const Test& test) {
    const mp_bitcnt_t fine = 512;
    const velk::Double start(P.*k, fine);
    velk::Double lo(0, fine), hi(0, fine), span("1e-45", fine);
    Crossing result;
    for (;; span *= 16) {
        if (span > velk::Double("1e-6")) {
            return result;
        }
        lo = start - direction * span;
        hi = start + direction * span;
        if (!test(withComponent(P, k, lo)) && test(withComponent(P, k, hi))) {
            break;
        }
    }
    velk::Double middle(0, fine);
    for (int i = 0; i < 2000; ++i) {
        middle = (lo + hi) / 2;
        if (middle == lo || middle == hi) {
            break;
        }
        (test(withComponent(P, k, middle)) ? hi : lo) = middle;
    }
    result.last = withComponent(P, k, lo).*k;
    result.first = withComponent(P, k, hi).*k;
    result.found = true;
    return result;
}

// The pointing P for a NEO direction u, with u . P (the loop's own scalar product, computed as
// (u_x P_x + u_y P_y) + u_z P_z) where the placement asks.
//
// Inside and outside: u turned by the angle about u x (0, 0, 1).
//
// On the edge and one unit from it: at the default precision GMP keeps a sum of two numbers
// below 1 to 128 bits after the point, but a difference, such as the cosine series leaves in c,
// to 192 bits; a scalar product whose terms only add reaches c only by chance. Its last step
// must be a subtraction, by a term that moves in steps smaller than one unit of c: a component
// below 2^-64 is held on a grid 2^64 times finer than one near 1, so a tiny P_z of the sign
// opposite to u_z does it. The pointing therefore starts on the ecliptic (P_z = 0) at the
// angle acos(c / cos b) in longitude from the NEO (b its latitude, which must be non-zero and
// below r); its largest component is moved until u . P first reaches c, then P_z brings the
// scalar product down onto c. P stays a unit vector to about 1e-19.
struct Aim {
    velk::Vector P;
    velk::Double dot;  // u . P
    bool found = true;
};

Aim aimAt(const velk::Vector& u, const velk::Double& r, const velk::Double& c,
          Placement placement) {
    Aim aim;
    if (placement == Placement::Inside || placement == Placement::Outside) {
        const velk::Vector axis = velk::crossProduct(u, velk::Vector(0, 0, 1));
        velk::Double angle = r;
        const velk::Double nudge("1e-9");
        angle *= placement == Placement::Inside ? velk::Double(velk::one() - nudge)
                                                : velk::Double(velk::one() + nudge);
        aim.P = (velk::Matrix::axisAngle(axis, angle) * u).normalized();
        aim.dot = u * aim.P;
        return aim;
    }

    aim.found = false;
    const velk::Double b = velk::asin(u.z);
    if (u.z == 0 || !(velk::abs(b) < r)) {
        return aim;
    }
    const velk::Vector onEcliptic = velk::Vector(u.x, u.y, 0).normalized();
    const velk::Vector start =
        (velk::Matrix::axisAngle(velk::Vector(0, 0, 1), velk::acos(c / velk::cos(b))) * onEcliptic)
            .normalized();
    const auto sign = [](const velk::Double& x) { return x > 0 ? 1 : -1; };
    const auto reaches = [&](const velk::Vector& P) { return !(u * P < c); };
    const auto atMost = [&](const velk::Vector& P) { return !(u * P > c); };
    const auto below = [&](const velk::Vector& P) { return u * P < c; };

    const Component k = velk::abs(u.x) > velk::abs(u.y) ? &velk::Vector::x : &velk::Vector::y;
    const Crossing first = crossing(start, k, sign(u.*k), reaches);
    if (!first.found) {
        return aim;
    }
    const velk::Vector above = withComponent(start, k, first.first);
    const Component z = &velk::Vector::z;
    const Crossing edge = crossing(above, z, -sign(u.z), atMost);
    if (!edge.found || u * withComponent(above, z, edge.first) != c) {
        return aim;
    }
    const velk::Vector onTheEdge = withComponent(above, z, edge.first);
    if (placement == Placement::OnTheEdge) {
        aim.P = onTheEdge;
    } else if (placement == Placement::OneUnitInside) {
        aim.P = withComponent(above, z, edge.last);
    } else {
        const Crossing past = crossing(onTheEdge, z, -sign(u.z), below);
        if (!past.found) {
            return aim;
        }
        aim.P = withComponent(onTheEdge, z, past.first);
    }
    aim.found = true;
    aim.dot = u * aim.P;
    return aim;
}

// A telescope whose strategy points at a chosen NEO, placed as asked relative to the field's
// edge, and records its pointing as the survey's strategies do (history, last observation time
// and pointing log), so that the loop moves past t. The NEO's direction comes from the same
// sky-geometry call, with the same observer, Sun, time, field and cache switch, that the loop
// makes for it.
class AimingTelescope : public Telescope {
public:
    AimingTelescope(const velk::Time& tStart, const velk::Time& tStop, const std::string& name,
                    NEO* target, Placement placement)
        : Telescope(tStart, tStop, velk::Double("21.5"), velk::Double("3"), velk::Double("89"),
                    velk::Double("30"), velk::Double("0"), 1, 60, 5, "568", name),
          target(target),
          placement(placement) {}

    bool sampleTP(TP& pointing, const velk::Time& t, const TelescopeList&, const SyntheticNEOList&,
                  const velk::Double& threshold, const velk::Vector& S, const velk::Vector&,
                  const velk::Vector& O, const velk::Vector& Z, int cacheNEOVector) override {
        if (!pointing::admitted(*this, t)) {
            return false;
        }
        pointing.t = t;
        this->S = S;
        this->O = O;
        velk::Vector neo2obs, neo2sun;
        velk::Double V, phaseAngle;
        computeNEOGeometry(u, V, neo2obs, neo2sun, phaseAngle, *target, t, S, O, Z, fieldRadius_RAD,
                           cosFieldRadius, threshold, cacheNEOVector != 0);
        aim = aimAt(u, fieldRadius_RAD, cosFieldRadius, placement);
        pointing::recordSuccess(*this, pointing, aim.P, t, S, O);
        ++calls;
        return true;
    }

    osg::ref_ptr<NEO> target;
    const Placement placement;
    velk::Vector u;     // the NEO's direction at the last call
    velk::Vector S, O;  // the Sun and the observer handed to the last call
    Aim aim;
    int calls = 0;

protected:
    ~AimingTelescope() override {}
};

// A NEO of either population that notes every entry the loop hands it, kept or not (a real NEO
// keeps only entries with a detection probability above 0, and one exactly on the field's edge
// would get probability 0 from the sky geometry), and the factory that makes it.
template <class Base>
class RecordingNEO : public Base {
public:
    using Base::Base;

    void insertLogEntry(const velk::Time& t, NEO::LogEntry* entry) override {
        handed.push_back(t);
        Base::insertLogEntry(t, entry);
    }

    std::vector<velk::Time> handed;

protected:
    ~RecordingNEO() override {}
};

template <class Base>
class RecordingFactory : public Base::NEOFactory {
public:
    typedef typename Base::NEOFactory Factory;
    using Factory::Factory;

    osg::ref_ptr<NEO> createNEO(int id, int randomSeed) override {
        return new RecordingNEO<Base>(id, randomSeed);
    }

protected:
    ~RecordingFactory() override {}
};

// The field is an open circle: a NEO is logged when u . P > cosFieldRadius strictly. At
// 2008-04-06 10:00 UTC (midnight at Mauna Kea, the Moon two days from new) one telescope points
// next to one NEO of one population, over a window [t, t + 1 us]: the loop makes exactly one
// step. A NEO just inside the edge (by an angle or by one unit of the last place of the scalar
// product) gets one entry at t under the telescope's name; one just outside, or exactly on the
// edge, gets none.
TEST(MainLoopTest, NEOIsLoggedOnlyStrictlyInsideTheField) {
    struct Case {
        const char* name;
        Population population;
        Placement placement;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"RealInside",              Population::Real,      Placement::Inside,         true },
        {"RealOutside",             Population::Real,      Placement::Outside,        false},
        {"RealOnTheEdge",           Population::Real,      Placement::OnTheEdge,      false},
        {"RealOneUnitInside",       Population::Real,      Placement::OneUnitInside,  true },
        {"RealOneUnitOutside",      Population::Real,      Placement::OneUnitOutside, false},
        {"SyntheticInside",         Population::Synthetic, Placement::Inside,         true },
        {"SyntheticOutside",        Population::Synthetic, Placement::Outside,        false},
        {"SyntheticOnTheEdge",      Population::Synthetic, Placement::OnTheEdge,      false},
        {"SyntheticOneUnitInside",  Population::Synthetic, Placement::OneUnitInside,  true },
        {"SyntheticOneUnitOutside", Population::Synthetic, Placement::OneUnitOutside, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopFixture f;
        const velk::Time t = f.run.J2000 + days(3016) + velk::Time(0, 22, 0, 0, 0);
        // Orbits drawn at J2000 between 0.8 and 2.5 AU, in the plane of the ecliptic: seen from
        // the observer the NEO is off it only by the heights of the site, the Earth and the Sun
        // above that plane, far less than the field radius (see aimAt). H at most 10: bright
        // enough everywhere in the inner Solar System for a detection probability above 0 at
        // magnitude 21.5.
        const velk::Double a_min("0.8"), a_max("2.5"), e_min("0"), e_max("0.5"), i("0");
        osg::ref_ptr<NEO> neo;
        const std::vector<velk::Time>* handed = nullptr;
        if (c.population == Population::Real) {
            osg::ref_ptr<RecordingFactory<RealNEO>> factory =
                new RecordingFactory<RealNEO>(a_min, a_max, e_min, e_max, i, i, 7);
            neo = factory->sampleRealNEO(f.run.J2000, velk::Double("10"), velk::Double("0.5"));
            ASSERT_TRUE(neo.valid());
            handed = &dynamic_cast<RecordingNEO<RealNEO>&>(*neo).handed;
            f.run.realNEOs.push_back(neo);
        } else {
            osg::ref_ptr<RecordingFactory<SyntheticNEO>> factory =
                new RecordingFactory<SyntheticNEO>(a_min, a_max, e_min, e_max, i, i, 8);
            neo = factory->sampleNEO(f.run.J2000);
            ASSERT_TRUE(neo.valid());
            handed = &dynamic_cast<RecordingNEO<SyntheticNEO>&>(*neo).handed;
            f.run.syntheticNEOs.push_back(neo);
            f.run.syntheticForSieve.push_back(dynamic_cast<SyntheticNEO*>(neo.get()));
        }
        osg::ref_ptr<AimingTelescope> aiming = new AimingTelescope(
            t, t + velk::Time::fromMicroseconds(velk::Z(1)), c.name, neo.get(), c.placement);
        f.run.telescopes.push_back(aiming.get());
        f.start(t);

        EXPECT_EQ(runMainLoop(f.run), 1);
        ASSERT_EQ(aiming->calls, 1);
        ASSERT_TRUE(aiming->aim.found);
        // The pointing is where it was meant to be relative to the edge.
        const velk::Double& edge = aiming->cosFieldRadius;
        const velk::Double excess = aiming->aim.dot - edge;
        switch (c.placement) {
            case Placement::Inside:
            case Placement::Outside:
                // About +-(r^2 1e-9): 9e-13 for r = 1.725 degrees.
                EXPECT_GT(velk::abs(excess), velk::Double("5e-13"));
                EXPECT_LT(velk::abs(excess), velk::Double("2e-12"));
                break;
            case Placement::OnTheEdge:
                EXPECT_EQ(aiming->aim.dot, edge);
                break;
            case Placement::OneUnitInside:
            case Placement::OneUnitOutside:
                EXPECT_NE(aiming->aim.dot, edge);
                EXPECT_LT(velk::abs(excess), velk::Double("1e-50"));
                break;
        }
        EXPECT_EQ(excess > velk::zero(), c.logged);
        // A unit pointing, to the working precision.
        EXPECT_LT(velk::abs(aiming->aim.P.length2() - velk::one()), velk::epsilon());
        ASSERT_EQ(aiming->tpHistory.size(), 1u);
        EXPECT_EQ(aiming->tpHistory.back().u, aiming->aim.P);

        std::vector<std::pair<velk::Time, std::string>> keys;
        if (RealNEO* real = dynamic_cast<RealNEO*>(neo.get())) {
            for (const auto& entry : real->logEntries) {
                keys.push_back(entry.first);
                ASSERT_TRUE(entry.second->probability.isSet());
                EXPECT_GT(entry.second->probability.get(), velk::zero());
                EXPECT_LE(entry.second->probability.get(), velk::one());
            }
        } else if (SyntheticNEO* synthetic = dynamic_cast<SyntheticNEO*>(neo.get())) {
            for (const auto& entry : synthetic->logEntries) {
                keys.push_back(entry.first);
                ASSERT_TRUE(entry.second->neo2obs.isSet());
                EXPECT_EQ(entry.second->limitingMagnitude.get(), aiming->limitingMagnitude);
            }
        }
        // Handed over by the loop (the loop's own field test), and kept.
        if (c.logged) {
            ASSERT_EQ(handed->size(), 1u);
            EXPECT_EQ(handed->front(), t);
            ASSERT_EQ(keys.size(), 1u);
            EXPECT_EQ(keys.front().first, t);
            EXPECT_EQ(keys.front().second, c.name);
            EXPECT_NE(readFile(neo->logFileName()), "");
        } else {
            EXPECT_TRUE(handed->empty());
            EXPECT_TRUE(keys.empty());
            EXPECT_EQ(readFile(neo->logFileName()), "");
        }
        // The loop's own call, repeated with its inputs (the position cache holds the NEO at t
        // in both): the same direction as the aim used, and the outside magnitude 100 exactly
        // when nothing was logged.
        velk::Vector u, neo2obs, neo2sun;
        velk::Double V, phaseAngle;
        computeNEOGeometry(u, V, neo2obs, neo2sun, phaseAngle, *neo, t, aiming->S, aiming->O,
                           aiming->aim.P, aiming->fieldRadius_RAD, edge, f.run.threshold,
                           f.run.cacheNEOVector);
        EXPECT_EQ(u, aiming->u);
        EXPECT_EQ(V == velk::Double(100), !c.logged);
    }
}

}  // namespace
