#ifndef SURVEY_TARVIC_H
#define SURVEY_TARVIC_H

#include "survey/surveyRun.h"
#include "velk/time.h"

// The survey program: a run from its input files to its final observation tables, stage by
// stage. Start-up (startup.h), restart point and retrace (restart.h), the main loop here, each
// of its steps (step.h), checkpoints (restart.h) and the final tables (tables.h).

// The main loop, from run.t until the next observation time reaches run.stopTime: each step at
// the earliest next observation time of the telescopes (surveyStep), then the fraction done
// handed to the BOINC API (progressFraction from progressStart) and a checkpoint when one is
// due (every 256 steps of the process in a standalone run, when the API asks for one under a
// client: checkpointForClient). A restart resumes after the checkpointed step; when its steps
// could not be retraced (retraceSteps) and a telescope's next observation time is that step's
// time again, that step is made in StepMode::GatesOnly.
// Returned:  int  the number of steps made
// Notes:     a checkpoint that cannot be written ends the run (endRun, status 1), the previous
//            checkpoint staying in force.
int runMainLoop(SurveyRun& run);

// Where the progress of a run starts: the earliest start of the observing window of a
// telescope that observes in the run (whose window ends at or after J2000), never before J2000;
// J2000 when no telescope observes.
velk::Time progressStart(const TelescopeList& telescopes, const velk::Time& J2000);

// Fraction done: (t - start) / (stopTime - start); 0 when the span is zero.
double progressFraction(const velk::Time& t, const velk::Time& start, const velk::Time& stopTime);

// The whole program: start-up, restart point, replay of earlier records, sampled populations
// (standalone runs), retrace, main loop, the end of the restart state (finishRestartState),
// tables. Ends through endRun: status 0, or 1 when the run cannot start, an input cannot be
// used, the checkpoint belongs to other inputs or restart state cannot be used, a replay input
// cannot be read whole, or an output or restart state (a sampled population, a log, a
// checkpoint, a table) cannot be written.
int runSurvey();

#endif
