#ifndef SURVEY_TARVIC_H
#define SURVEY_TARVIC_H

#include "survey/surveyRun.h"
#include "velk/time.h"

// The survey program: a run from its input files to its final observation tables, stage by
// stage. Start-up (startup.h), restart point and retrace (restart.h), the main loop here, each
// of its steps (step.h), checkpoints (restart.h) and the final tables (tables.h).

// The main loop, from run.t until the next observation time reaches run.stopTime: each step at
// the earliest next observation time of the telescopes (surveyStep), then the fraction done
// handed to the BOINC API and a checkpoint when one is due (every 256 steps of the process in
// a standalone run, when the API asks for one under a client). A restart resumes after the
// checkpointed step; when its steps could not be retraced (retraceSteps) and a telescope's next
// observation time is that step's time again, that step is made in StepMode::GatesOnly.
// Returned:  int  the number of steps made
int runMainLoop(SurveyRun& run);

// Fraction done: (t - J2000) / (stopTime - J2000); 0 when the span is zero.
double progressFraction(const velk::Time& t, const velk::Time& J2000, const velk::Time& stopTime);

// The whole program: start-up, restart point, replay of earlier records, sampled populations
// (standalone runs), retrace, main loop, tables. Ends through endRun (status 0, or 1 on a fatal
// input problem or a table that could not be written).
int runSurvey();

#endif
