// One step of the survey: the gates that turn a telescope away, the one rule of its last
// observation time in both step modes, and the NEOs recorded in a chosen field.
#include "survey/step.h"

#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "support/text.h"
#include "survey/Tarvic.h"
#include "survey/neoFactory.h"
#include "survey/neoGeometry.h"
#include "survey/oppositionTelescope.h"
#include "survey/pointingStrategy.h"
#include "survey/realSky.h"
#include "survey/sieveTelescope.h"
#include "survey/startup.h"
#include "velk/matrix.h"
#include "velk/unit.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using survey_test::days;
using survey_test::gateTelescope;
using survey_test::OneStep;
using survey_test::RealSkyRun;
using survey_test::runOneStepAt;
using test_support::readFile;

// --- the gates -------------------------------------------------------------------------------

TEST(StepTest, GatesPassAtTheirExactBoundaries) {
    EXPECT_TRUE(passesDarknessGate(velk::Double("-18")));
    EXPECT_TRUE(passesDarknessGate(velk::Double("-40")));
    EXPECT_FALSE(passesDarknessGate(velk::Double("-17.999999")));
    const velk::Double limit_DEG("40");
    const velk::Double atLimit = limit_DEG * velk::degToRad();
    EXPECT_TRUE(passesMoonGate(atLimit, limit_DEG));
    EXPECT_FALSE(passesMoonGate(atLimit - velk::Double("1e-15"), limit_DEG));
    EXPECT_TRUE(passesMoonGate(velk::pi(), limit_DEG));
}

// The Sun's altitude and the Moon's phase angle at a telescope's site, computed apart from the
// program: the Sun and the Moon seen from the Earth's centre straight from the ephemeris
// (observer "EARTH", where the program subtracts barycentric states of the body group), the
// site vector turned by the sidereal angle with the angle-sum formulas and then into the
// ecliptic frame, the altitude as an arcsine, all in C doubles.
//
// The two computations differ by the rounding of doubles. The reader's states of the Sun and
// the Earth about the barycentre (1.5e11 m, rounded to 2e-5 m) move the Sun's direction by
// 1e-16 rad; the sidereal angle (reduced below 2 pi before it is rounded) and the obliquity,
// rounded to 4.4e-16 and 1.1e-16 rad, turn the zenith by as much; the arcsine at -18 degrees
// adds a factor 1 / cos 18 deg = 1.05. The altitudes agree to about 1e-15 rad (6e-14 degrees),
// so kAltitudeTolerance_DEG leaves a margin of over a hundred, and is still some 400 times
// smaller than the 3.8e-9 degrees the Sun's altitude moves in a microsecond at dusk at Mauna
// Kea. The Moon is 3.8e8 m away: the same 2e-5 m of the barycentric states move its directions
// by 5e-14 rad, and kPhaseTolerance_RAD leaves a margin of twenty.
constexpr double kAltitudeTolerance_DEG = 1e-11;
constexpr double kPhaseTolerance_RAD = 1e-12;

struct IndependentSky {
    double sunAltitude_DEG;
    double moonPhase_RAD;
};

struct Vec3 {
    double x, y, z;
};

Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 unit(const Vec3& a) {
    const double length = std::sqrt(dot(a, a));
    return {a.x / length, a.y / length, a.z / length};
}

// The position of a body seen from another (the Earth's centre, the Solar System barycentre),
// ecliptic frame, metres.
Vec3 positionFrom(const std::string& body, const velk::Time& t, const char* origin) {
    velk::Vector r, v;
    velkSPICE::SPICE::obj()->getPosVel(body, t, origin, r, v);
    return {r.x.get_d(), r.y.get_d(), r.z.get_d()};
}

Vec3 geocentric(const std::string& body, const velk::Time& t) {
    return positionFrom(body, t, "EARTH");
}

// The observer seen from the Earth's centre, ecliptic frame, metres.
Vec3 geocentricObserver(Telescope& telescope, const velk::Time& t) {
    const velkSolarSystem::Observatory& site = telescope.getObservatory();
    const double lon = site.lon.get().get_d();
    const double pxy = site.pxy.get().get_d();
    const double pz = site.pz.get().get_d();
    const double theta = velk::fmod(velkSolarSystem::gmst(t), velk::twopi()).get_d();
    const double eps = velkSolarSystem::obleqJ2000().get_d();
    // The site in the equatorial frame of date: its longitude east of Greenwich plus the
    // sidereal angle of Greenwich.
    const Vec3 equatorial = {pxy * std::cos(lon + theta), pxy * std::sin(lon + theta), pz};
    // Equator to ecliptic: a rotation about the equinox direction by the obliquity.
    return {equatorial.x, equatorial.y * std::cos(eps) + equatorial.z * std::sin(eps),
            -equatorial.y * std::sin(eps) + equatorial.z * std::cos(eps)};
}

IndependentSky independentSky(Telescope& telescope, const velk::Time& t) {
    const Vec3 observer = geocentricObserver(telescope, t);
    const Vec3 sun = geocentric("SUN", t);
    const Vec3 moon = geocentric("MOON", t);
    IndependentSky sky;
    sky.sunAltitude_DEG = std::asin(dot(unit(observer), unit(minus(sun, observer)))) * 180.0 / M_PI;
    sky.moonPhase_RAD = std::acos(dot(unit(minus(sun, moon)), unit(minus(observer, moon))));
    return sky;
}

// The darkness limit is -18 degrees of Sun altitude. On the evening of 2008-04-05 (Hawaii) the
// Sun sinks through it; the microsecond at which the independent altitude first reaches -18
// degrees is found by bisection, and each side of it lies farther from -18 degrees than the
// two computations can differ. The loop's step at that microsecond points; one microsecond
// earlier it only records t.
TEST(StepTest, DarknessGateOpensAtTheMicrosecondTheSunReachesMinus18Degrees) {
    RealSkyRun f;
    osg::ref_ptr<Telescope> probe =
        gateTelescope("Probe", f.run.J2000, f.run.J2000 + days(1), velk::Double("0"));
    const auto altitude = [&](const velk::Z& us) {
        return independentSky(*probe, velk::Time::fromMicroseconds(us)).sunAltitude_DEG;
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
    ASSERT_LT(altitude(dark), -18.0 - kAltitudeTolerance_DEG);
    ASSERT_GT(altitude(light), -18.0 + kAltitudeTolerance_DEG);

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
        ASSERT_GT(independentSky(*probe, t).moonPhase_RAD, M_PI / 2);
        const OneStep step = runOneStepAt(f, t, velk::Double("0"), c.name);
        EXPECT_EQ(step.steps, 1);
        EXPECT_EQ(step.pointed, c.pointed);
        EXPECT_TRUE(step.lastObservedAtT);
    }
}

// The Moon-phase limit set to the independent phase angle at a dark step time, nudged by one
// part in 1e10 (some 3e-10 rad, far beyond kPhaseTolerance_RAD). The step points when the
// phase reaches the limit and only records t when it falls short of it.
TEST(StepTest, MoonPhaseGateAtTheTelescopesLimit) {
    RealSkyRun f;
    // 2008-04-06 10:00 UTC: midnight in Hawaii, Sun far below -18 degrees.
    const velk::Time t = f.run.J2000 + days(3016) + velk::Time(0, 22, 0, 0, 0);
    osg::ref_ptr<Telescope> probe =
        gateTelescope("Probe", f.run.J2000, f.run.J2000 + days(1), velk::Double("0"));
    const IndependentSky sky = independentSky(*probe, t);
    ASSERT_LT(sky.sunAltitude_DEG, -30.0);
    const velk::Double phase_DEG = velk::Double(sky.moonPhase_RAD) * velk::radToDeg();
    ASSERT_GT(sky.moonPhase_RAD * 1e-10, 100 * kPhaseTolerance_RAD);

    struct Case {
        const char* name;
        velk::Double limit_DEG;
        bool pointed;
    };
    const std::vector<Case> cases = {
        {"JustBelowThePhase", phase_DEG * (velk::one() - velk::Double("1e-10")), true },
        {"JustAboveThePhase", phase_DEG * (velk::one() + velk::Double("1e-10")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OneStep step = runOneStepAt(f, t, c.limit_DEG, c.name);
        EXPECT_EQ(step.steps, 1);
        EXPECT_EQ(step.pointed, c.pointed);
        EXPECT_TRUE(step.lastObservedAtT);
    }
}

// --- the last observation time ---------------------------------------------------------------

// The first draw of a fresh generator with the telescopes' seed, 5.
double firstDrawOfSeed5() {
    osg::ref_ptr<velk::RNG> fresh = new velk::RNG(5);
    return gsl_rng_uniform(fresh->getRNG());
}

struct TwinCase {
    const char* name;
    bool sieve;              // a SieveTelescope, otherwise an OppositionTelescope
    const char* zenith_DEG;  // the zenith limit
    bool points;             // the searching telescope finds pointings
};

// A telescope at Mauna Kea with field 3 degrees, Moon distance 30 degrees, no Moon-phase limit
// and steps of 300 s, generator seed 5.
osg::ref_ptr<SingleModeTelescope> twinTelescope(const TwinCase& c, const std::string& name,
                                                const velk::Time& tStart, const velk::Time& tStop) {
    const velk::Double m("21.5"), fov("3"), zenith(c.zenith_DEG), moon("30"), phase("0");
    if (c.sieve) {
        return survey_test::opened(new SieveTelescope(tStart, tStop, m, fov, zenith, moon, phase, 1,
                                                      60, 5, "568", name, 5));
    }
    return survey_test::opened(new OppositionTelescope(tStart, tStop, m, fov, zenith, moon, phase,
                                                       1, 60, 5, "568", name, 5));
}

// One rule sets the last observation time whether a turn searches or not. Two telescopes alike
// step side by side, one in Search mode and its twin in GatesOnly mode, every 60 s through the
// end of the evening twilight of 2008-04-05 at Mauna Kea (05:30 to 06:30 UTC): first the
// darkness gate turns them away, then they observe every 300 s, their duty-cycle step, and are
// not admitted at the steps between. After every step both have the same last observation
// time. The twin never searches: its generator, history and pointing log are untouched.
TEST(StepTest, GatesOnlyTurnLeavesTheLastObservationTimeOfTheSearchingTurn) {
    // No direction lies strictly within a zenith limit of 0 degrees: every search fails.
    const std::vector<TwinCase> cases = {
        {"PointingFound",             false, "89", true },
        {"NothingFound",              false, "0",  false},
        {"SieveWithoutSyntheticNEOs", true,  "89", false},
    };
    for (const TwinCase& c : cases) {
        SCOPED_TRACE(c.name);
        RealSkyRun f;
        const velk::Time tStart = f.run.J2000 + days(3016) + velk::Time(0, 17, 30, 0, 0);
        const velk::Time tStop = tStart + velk::Time(0, 1, 0, 0, 0);
        const osg::ref_ptr<SingleModeTelescope> searching =
            twinTelescope(c, "Searching", tStart, tStop);
        const osg::ref_ptr<SingleModeTelescope> twin = twinTelescope(c, "Twin", tStart, tStop);
        f.run.telescopes = {searching, twin};
        int changed = 0;
        int unchanged = 0;
        for (velk::Time t = tStart; t < tStop; t += velk::Time(0, 0, 1, 0, 0)) {
            SCOPED_TRACE(t.getZ().get_str());
            const velk::Cache<velk::Time> before = searching->lastObservationTime;
            telescopeStep(f.run, *searching, t, StepMode::Search);
            telescopeStep(f.run, *twin, t, StepMode::GatesOnly);
            ASSERT_TRUE(searching->lastObservationTime.isSet());
            ASSERT_TRUE(twin->lastObservationTime.isSet());
            ASSERT_EQ(searching->lastObservationTime.get(), twin->lastObservationTime.get());
            if (before.isSet() && before.get() == searching->lastObservationTime.get()) {
                ++unchanged;
            } else {
                ++changed;
            }
        }
        // The gate turned them away at first (each step recorded), then the steps between two
        // observations recorded nothing.
        EXPECT_GT(changed, 12);
        EXPECT_GT(unchanged, 12);
        EXPECT_EQ(searching->tpHistory.empty(), !c.points);
        EXPECT_TRUE(twin->tpHistory.empty());
        EXPECT_EQ(readFile("tp.568.Twin.log"), "");
        EXPECT_EQ(gsl_rng_uniform(twin->rng->getRNG()), firstDrawOfSeed5());
    }
}

// --- the NEOs in a chosen field ---------------------------------------------------------------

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

    osg::ref_ptr<NEO> target;
    const Placement placement;
    velk::Vector u;     // the NEO's direction at the last call
    velk::Vector S, O;  // the Sun and the observer handed to the last call
    Aim aim;
    int calls = 0;

protected:
    ~AimingTelescope() override {}

    bool searchTP(TP& pointing, const velk::Time& t, const TelescopeList&, const NEOList&,
                  const velk::Double& threshold, const SiteSky& sky, bool cacheNEOVector) override {
        S = sky.sun;
        O = sky.observer;
        velk::Vector neo2obs, neo2sun;
        velk::Double V, phaseAngle;
        computeNEOGeometry(u, V, neo2obs, neo2sun, phaseAngle, *target, t, sky.sun, sky.observer,
                           sky.zenith, fieldRadius_RAD, cosFieldRadius, threshold, cacheNEOVector);
        aim = aimAt(u, fieldRadius_RAD, cosFieldRadius, placement);
        pointing::recordSuccess(*this, pointing, aim.P, sky);
        ++calls;
        return true;
    }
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
TEST(StepTest, NEOIsLoggedOnlyStrictlyInsideTheField) {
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
        RealSkyRun f;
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
        }
        osg::ref_ptr<AimingTelescope> aiming = survey_test::opened(new AimingTelescope(
            t, t + velk::Time::fromMicroseconds(velk::Z(1)), c.name, neo.get(), c.placement));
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

// --- the purge of past pointings -------------------------------------------------------------

// Every step first forgets, for every telescope (in its window or not), the past pointings older
// than its recycle time (one day): one a microsecond too old goes, one exactly a day old stays,
// and the history is in time order. In both step modes.
TEST(StepTest, EveryStepForgetsEveryTelescopesPointingsOlderThanItsRecycleTime) {
    for (const StepMode mode : {StepMode::Search, StepMode::GatesOnly}) {
        SCOPED_TRACE(mode == StepMode::Search ? "Search" : "GatesOnly");
        RealSkyRun f;
        const velk::Time t = f.run.J2000 + days(3016) + velk::Time(0, 22, 0, 0, 0);
        const velk::Time hour(0, 1, 0, 0, 0);
        const velk::Time day(1, 0, 0, 0, 0);
        const velk::Time oneMicrosecond = velk::Time::fromMicroseconds(velk::Z(1));
        osg::ref_ptr<Telescope> observing =
            gateTelescope("Observing", t - day, t + day, velk::Double("0"));
        osg::ref_ptr<Telescope> finished =
            gateTelescope("Finished", t - day - day, t - day, velk::Double("0"));
        f.run.telescopes = {observing, finished};
        for (const osg::ref_ptr<Telescope>& telescope : f.run.telescopes) {
            telescope->tpHistory.clear();
            // out of time order: an hour, a day and a microsecond, a day, two days old
            for (const velk::Time& age : {hour, day + oneMicrosecond, day, day + day}) {
                telescope->tpHistory.push_back(TP{velk::Vector(1, 0, 0), t - age});
            }
        }
        surveyStep(f.run, t, mode);
        for (const osg::ref_ptr<Telescope>& telescope : f.run.telescopes) {
            SCOPED_TRACE(telescope->name);
            std::vector<velk::Time> times;
            for (const TP& past : telescope->tpHistory) {
                times.push_back(past.t);
            }
            // the observing telescope may have added its pointing of this step
            if (times.size() == 3) {
                EXPECT_EQ(times.back(), t);
                times.pop_back();
            }
            EXPECT_EQ(times, (std::vector<velk::Time>{t - day, t - hour}));
        }
    }
}

// --- the values a sighting records ------------------------------------------------------------

// A NEO's heliocentric position at t from its own elements, in C doubles: the mean anomaly
// carried from the epoch at the mean motion sqrt(mu / a^3), Kepler's equation solved by Newton's
// method, the ellipse's point turned by the argument of pericentre, the inclination and the
// node.
Vec3 heliocentricPosition(const NEO& neo, const velk::Time& t) {
    const velk::Orbit& o = neo.orbit;
    const double a = o.a.get_d(), e = o.e.get_d(), mu = o.mu.get_d();
    const double dt = (t - neo.epoch).get_d().get_d();
    const double M = std::fmod(o.M.get_d() + std::sqrt(mu / (a * a * a)) * dt, 2 * M_PI);
    double E = M;
    for (int i = 0; i < 50; ++i) {
        E -= (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
    }
    const double x = a * (std::cos(E) - e);
    const double y = a * std::sqrt(1 - e * e) * std::sin(E);
    const double w = o.pericenter.get_d(), n = o.node.get_d(), i = o.i.get_d();
    // in the orbital plane, turned by w about its pole, tilted by i about the node line, turned
    // by the node about the ecliptic pole
    const double xw = x * std::cos(w) - y * std::sin(w);
    const double yw = x * std::sin(w) + y * std::cos(w);
    const double yi = yw * std::cos(i);
    const double zi = yw * std::sin(i);
    return {xw * std::cos(n) - yi * std::sin(n), xw * std::sin(n) + yi * std::cos(n), zi};
}

Vec3 plus(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

double length(const Vec3& a) {
    return std::sqrt(dot(a, a));
}

// What a sighting of the NEO from the telescope at t is, computed apart from the program from
// the ephemeris states of the Sun and the Earth and the NEO's own elements.
struct IndependentSighting {
    double neo2obs, neo2sun;  // distances, metres
    double phaseAngle_RAD;    // the Sun-NEO-observer angle
    double magnitudeTerms;    // phase term (G = 0.15) + 5 log10(r Delta), r and Delta in AU
};

IndependentSighting independentSighting(Telescope& telescope, const NEO& neo, const velk::Time& t) {
    const Vec3 sun = positionFrom("SUN", t, "SSB");
    const Vec3 observer = plus(positionFrom("EARTH", t, "SSB"), geocentricObserver(telescope, t));
    const Vec3 position = plus(sun, heliocentricPosition(neo, t));
    const Vec3 toObserver = minus(observer, position);
    const Vec3 toSun = minus(sun, position);
    IndependentSighting s;
    s.neo2obs = length(toObserver);
    s.neo2sun = length(toSun);
    s.phaseAngle_RAD = std::acos(dot(toObserver, toSun) / (s.neo2obs * s.neo2sun));
    // the IAU H,G system (Bowell et al. 1989)
    const double G = 0.15, x = std::tan(s.phaseAngle_RAD / 2);
    const double phaseTerm = -2.5
                             * std::log10((1 - G) * std::exp(-3.33 * std::pow(x, 0.63))
                                          + G * std::exp(-1.87 * std::pow(x, 1.22)));
    const double au = velk::FromUnits(velk::one(), velk::Unit::AU, velk::Z(1)).get_d();
    s.magnitudeTerms = phaseTerm + 5 * std::log10(s.neo2sun / au * (s.neo2obs / au));
    return s;
}

// A NEO in the field of a telescope (limiting magnitude 21.5) at midnight of 2008-04-06 at
// Mauna Kea: what its log holds, in memory and in its file, is what the independent geometry
// gives. The real NEO's absolute magnitude is set so that its apparent magnitude falls on the
// ramp of the detection probability (about 21.3), not on one of its clamped ends.
//
// The two computations differ by the rounding of C doubles: states of 1.5e11 m to some 1e-5 m,
// the Kepler solution to 1e-16 of the orbit (a few 1e-5 m): the distances agree to about
// 1e-15 of themselves and the angle to about 1e-15 rad, far inside the tolerances, which are
// in turn far below what a wrong quantity (the other distance, degrees for radians, the angle
// at another body) would be off by.
TEST(StepTest, RecordedSightingHoldsTheIndependentlyComputedGeometry) {
    for (const Population population : {Population::Real, Population::Synthetic}) {
        const bool real = population == Population::Real;
        SCOPED_TRACE(real ? "Real" : "Synthetic");
        RealSkyRun f;
        const velk::Time t = f.run.J2000 + days(3016) + velk::Time(0, 22, 0, 0, 0);
        const velk::Double a_min("0.8"), a_max("2.5"), e_min("0"), e_max("0.5"), i("0");
        osg::ref_ptr<NEO> neo;
        if (real) {
            osg::ref_ptr<RealNEO::NEOFactory> factory =
                new RealNEO::NEOFactory(a_min, a_max, e_min, e_max, i, i, 7);
            neo = factory->sampleRealNEO(f.run.J2000, velk::Double("10"), velk::Double("0.5"));
            f.run.realNEOs.push_back(neo);
        } else {
            osg::ref_ptr<SyntheticNEO::NEOFactory> factory =
                new SyntheticNEO::NEOFactory(a_min, a_max, e_min, e_max, i, i, 8);
            neo = factory->sampleNEO(f.run.J2000);
            f.run.syntheticNEOs.push_back(neo);
        }
        ASSERT_TRUE(neo.valid());
        osg::ref_ptr<AimingTelescope> aiming =
            survey_test::opened(new AimingTelescope(t, t + velk::Time::fromMicroseconds(velk::Z(1)),
                                                    "Aiming", neo.get(), Placement::Inside));
        f.run.telescopes.push_back(aiming.get());
        const IndependentSighting expected = independentSighting(*aiming, *neo, t);
        const double H = 21.3 - expected.magnitudeTerms;
        if (real) {
            neo->setH(velk::Double(H));
        }
        f.start(t);
        ASSERT_EQ(runMainLoop(f.run), 1);

        const double au = velk::FromUnits(velk::one(), velk::Unit::AU, velk::Z(1)).get_d();
        const std::string line = readFile(neo->logFileName());
        if (RealNEO* r = dynamic_cast<RealNEO*>(neo.get())) {
            ASSERT_EQ(r->logEntries.size(), 1u);
            const double p = r->logEntries.begin()->second->probability.get().get_d();
            const double V = H + expected.magnitudeTerms;
            const double expectedP = 0.5 + 0.45 * (21.5 - V);
            ASSERT_GT(expectedP, 0.1);
            ASSERT_LT(expectedP, 0.9);
            EXPECT_NEAR(p, expectedP, 1e-10);
            double fileP = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%*s %lf", &fileP), 1) << line;
            EXPECT_NEAR(fileP, expectedP, 1e-9);
        } else {
            SyntheticNEO& s = dynamic_cast<SyntheticNEO&>(*neo);
            ASSERT_EQ(s.logEntries.size(), 1u);
            const SyntheticNEO::LogEntry& e = *s.logEntries.begin()->second;
            EXPECT_NEAR(e.neo2obs.get().get_d() / expected.neo2obs, 1, 1e-12);
            EXPECT_NEAR(e.neo2sun.get().get_d() / expected.neo2sun, 1, 1e-12);
            EXPECT_NEAR(e.phaseAngle.get().get_d(), expected.phaseAngle_RAD, 1e-12);
            EXPECT_EQ(e.limitingMagnitude.get(), velk::Double("21.5"));
            // the file: AU and degrees
            double obs_AU = 0, sun_AU = 0, phase_DEG = 0, m = 0;
            ASSERT_EQ(
                std::sscanf(line.c_str(), "%*s %lf %lf %lf %lf", &obs_AU, &sun_AU, &phase_DEG, &m),
                4)
                << line;
            EXPECT_NEAR(obs_AU, expected.neo2obs / au, 1e-9);
            EXPECT_NEAR(sun_AU, expected.neo2sun / au, 1e-9);
            EXPECT_NEAR(phase_DEG, expected.phaseAngle_RAD * 180 / M_PI, 1e-9);
            EXPECT_EQ(m, 21.5);
        }
    }
}

}  // namespace
