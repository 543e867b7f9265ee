#ifndef SURVEY_STEP_H
#define SURVEY_STEP_H

#include "survey/surveyRun.h"
#include "survey/telescope.h"
#include "velk/double.h"
#include "velk/time.h"

// One step of the survey: at its time every telescope whose window holds it takes its turn.
// A turn places the observer and the Sun and the Moon in the telescope's sky, applies the
// darkness and Moon-phase gates, lets the telescope's strategy choose a pointing and records
// every NEO inside the chosen field. Whatever way the turn goes, one rule sets the telescope's
// last observation time (telescopeStep), in the main loop and in the restart's retrace alike.

// How a step treats the telescopes.
enum class StepMode {
    Search,     // the strategies search and the NEOs in a chosen field are recorded
    GatesOnly,  // the step was made before the checkpoint the run restarted from, so its
                // pointings are in the logs and its search is not made again (the generator
                // state is the one after it): only the last observation times are set
};

// What the site of a telescope sees at t: the Sun, the Earth and the Moon from the body group
// at t, the observer at the site (Greenwich mean sidereal time and the J2000 obliquity placing
// the site vector of the telescope's observatory), its zenith, the Sun's altitude and the
// Moon's phase angle.
// Given:     run        the body group
//            telescope  the telescope (its observatory is read on the first call)
//            t          the time
SiteSky siteSky(const SurveyRun& run, Telescope& telescope, const velk::Time& t);

// Darkness gate: the Sun's altitude, as a C double, at most -18 degrees.
bool passesDarknessGate(const velk::Double& sunAltitude_DEG);

// Moon-phase gate: the phase angle (0 at full Moon) at least the telescope's limit.
// Given:     moonPhase_RAD     Sun-Moon-observer angle, radians
//            minMoonPhase_DEG  the telescope's limit, degrees
bool passesMoonGate(const velk::Double& moonPhase_RAD, const velk::Double& minMoonPhase_DEG);

// One telescope's turn at t, for a telescope whose window holds t. In Search mode: the site's
// sky, the gates, the strategy (Telescope::sampleTP) and, when it chose a pointing, every NEO
// of both populations inside the field recorded (NEO::recordSighting). In GatesOnly mode the
// same turn is reduced to what it leaves in the last observation time, without a search.
// The last observation time becomes t unless the telescope passes the gates and is not
// admitted: a failed gate and a search that found nothing, which leave no line in the pointing
// log, move the telescope on by one duty-cycle step just as a pointing does.
void telescopeStep(SurveyRun& run, Telescope& telescope, const velk::Time& t, StepMode mode);

// One step at t: every telescope's past pointings sorted and purged (Telescope::purgeTPHistory),
// then every telescope whose window [tStart, tStop] holds t takes its turn, in list order.
void surveyStep(SurveyRun& run, const velk::Time& t, StepMode mode);

// The time of the step after t: the earliest next observation time of the telescopes whose
// window has not ended at t, or the stop time.
velk::Time nextStepTime(const TelescopeList& telescopes, const velk::Time& t,
                        const velk::Time& stopTime);

#endif
