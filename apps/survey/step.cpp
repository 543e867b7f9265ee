#include "survey/step.h"

#include "solarSystem/calendar.h"
#include "survey/neoGeometry.h"
#include "survey/pointingStrategy.h"

#include <boinc/boinc_api.h>

namespace {

// Astronomical twilight: the Sun at least 18 degrees below the horizon, degrees.
constexpr double kDarknessLimit_DEG = -18.0;

// acos of a cosine computed from unit vectors, which rounding may push just beyond [-1, 1].
velk::Double clampedAcos(const velk::Double& x) {
    if (x > velk::one()) {
        return velk::acos(velk::one());
    }
    if (x < -velk::one()) {
        return velk::acos(-velk::one());
    }
    return velk::acos(x);
}

bool inWindow(const Telescope& telescope, const velk::Time& t) {
    return telescope.tStart <= t && t <= telescope.tStop;
}

bool passesGates(const Telescope& telescope, const SiteSky& sky) {
    return passesDarknessGate(sky.sunAltitude_DEG)
           && passesMoonGate(sky.moonPhase_RAD, telescope.minMoonPhase_DEG);
}

// How a telescope's turn went, as far as its last observation time is concerned.
enum class Turn {
    TurnedAway,   // a gate failed
    NotAdmitted,  // the gates passed, but the telescope may not observe yet
    Searched,     // admitted: its strategy searched for a pointing, found or not
};

// The rule of the last observation time, for every turn of a telescope in its window.
void endTurn(Telescope& telescope, const velk::Time& t, Turn turn) {
    if (turn != Turn::NotAdmitted) {
        telescope.setLastObservationTime(t);
    }
}

// Every NEO of both populations inside the chosen field (strictly) records its sighting.
void recordSightings(SurveyRun& run, const Telescope& telescope, const velk::Time& t,
                     const SiteSky& sky, const TP& pointing) {
    Sighting sighting;
    sighting.t = t;
    sighting.telescopeName = telescope.name;
    sighting.limitingMagnitude = telescope.limitingMagnitude;
    sighting.threshold = run.threshold;
    sighting.standalone = boinc_is_standalone() != 0;
    const FieldInDoubles field =
        fieldInDoubles(t, sky.observer, pointing.u, telescope.fieldRadius_RAD, run.cacheNEOVector);
    for (const NEOList* population : {&run.realNEOs, &run.syntheticNEOs}) {
        for (const osg::ref_ptr<NEO>& neo : *population) {
            if (fastRejectedInDoubles(*neo, field)) {
                continue;  // outside the field: computeNEOGeometry would reject it from its cache
            }
            velk::Vector u;
            computeNEOGeometry(u, sighting.V, sighting.neo2obs, sighting.neo2sun,
                               sighting.phaseAngle, *neo, t, sky.sun, sky.observer, pointing.u,
                               telescope.fieldRadius_RAD, telescope.cosFieldRadius, run.threshold,
                               run.cacheNEOVector);
            if (u * pointing.u > telescope.cosFieldRadius) {
                neo->recordSighting(sighting);
            }
        }
    }
}

}  // namespace

SiteSky siteSky(const SurveyRun& run, Telescope& telescope, const velk::Time& t) {
    const velkSolarSystem::Observatory& site = telescope.getObservatory();
    const velk::Double lon = site.lon.get();
    const velk::Double pxy = site.pxy.get();
    const velk::Vector s(pxy * velk::cos(lon), pxy * velk::sin(lon), site.pz.get());
    velk::Matrix G = velk::Matrix::identity();
    G.rotZ(velkSolarSystem::gmst(t));
    const velk::Matrix& E = telescope.equatorialToEcliptic;

    SiteSky sky;
    velk::Vector earth;
    run.bodies->getInterpolatedPosition(earth, run.earth.get(), t);
    run.bodies->getInterpolatedPosition(sky.sun, run.sun.get(), t);
    run.bodies->getInterpolatedPosition(sky.moon, run.moon.get(), t);
    sky.observer = earth + E * (G * s);
    sky.zenith = (E * (G * s.normalized())).normalized();

    const velk::Double sunAltitude =
        velk::halfpi() - clampedAcos(sky.zenith * (sky.sun - sky.observer).normalized());
    sky.sunAltitude_DEG = sunAltitude * velk::radToDeg();
    sky.moonPhase_RAD =
        clampedAcos((sky.sun - sky.moon).normalized() * (sky.observer - sky.moon).normalized());
    return sky;
}

bool passesDarknessGate(const velk::Double& sunAltitude_DEG) {
    return sunAltitude_DEG.get_d() <= kDarknessLimit_DEG;
}

bool passesMoonGate(const velk::Double& moonPhase_RAD, const velk::Double& minMoonPhase_DEG) {
    return moonPhase_RAD >= minMoonPhase_DEG * velk::degToRad();
}

void telescopeStep(SurveyRun& run, Telescope& telescope, const velk::Time& t, StepMode mode) {
    if (mode == StepMode::GatesOnly) {
        // A pointing found at t is in the pointing log, so the telescope is not admitted now
        // unless its search found none. An admitted telescope records t whichever way the
        // gates go, so they are judged only for one that is not.
        if (telescope.admitted(t)) {
            endTurn(telescope, t, Turn::Searched);
        } else {
            const bool passed = passesGates(telescope, siteSky(run, telescope, t));
            endTurn(telescope, t, passed ? Turn::NotAdmitted : Turn::TurnedAway);
        }
        return;
    }

    const SiteSky sky = siteSky(run, telescope, t);
    if (!passesGates(telescope, sky)) {
        endTurn(telescope, t, Turn::TurnedAway);
        return;
    }
    TP pointing;
    pointing.u = velk::Vector(velk::zero(), velk::zero(), velk::zero());
    pointing.t = velk::Time::fromMicroseconds(velk::Z(0));
    const Sampling sampling = telescope.sampleTP(pointing, t, run.telescopes, run.syntheticNEOs,
                                                 run.threshold, sky, run.cacheNEOVector);
    endTurn(telescope, t, sampling == Sampling::NotAdmitted ? Turn::NotAdmitted : Turn::Searched);
    if (sampling == Sampling::Found) {
        recordSightings(run, telescope, t, sky, pointing);
    }
}

void surveyStep(SurveyRun& run, const velk::Time& t, StepMode mode) {
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        telescope->purgeTPHistory(t);
    }
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        if (inWindow(*telescope, t)) {
            telescopeStep(run, *telescope, t, mode);
        }
    }
}

velk::Time nextStepTime(const TelescopeList& telescopes, const velk::Time& t,
                        const velk::Time& stopTime) {
    velk::Time next = stopTime;
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        if (!(telescope->tStop < t)) {
            const velk::Time m = telescope->nextObservationTime(t);
            if (m <= next) {
                next = m;
            }
        }
    }
    return next;
}
