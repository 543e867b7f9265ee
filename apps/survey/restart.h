#ifndef SURVEY_RESTART_H
#define SURVEY_RESTART_H

#include "survey/surveyRun.h"
#include "survey/telescope.h"
#include "velk/time.h"

// Checkpoint and restart. A checkpoint holds the simulated time in "checkpoint.dat" (its
// microsecond count as "%Zi" CR LF) and every telescope's state (its pointing log and generator
// state, telescope.h); each NEO's log file is its own restart state (neo.h). A restart reads the
// time back, lets every telescope restore its state, cuts the NEO logs back to the checkpoint
// and makes the steps up to it again with the gates alone (retraceSteps).

// Writes a checkpoint: every telescope's state for t (Telescope::prepareCheckpoint), then the
// simulated time in "checkpoint.dat" (writeTimeFile), whose rename is the commit point, then
// every telescope's state put in place (Telescope::commitCheckpoint). A crash at any instant
// leaves either the previous checkpoint or this one for the restart (readCheckpoint).
// Given:     t           the simulated time
//            telescopes  the telescopes whose states are saved
// Returned:  bool        false when the time file could not be written (reported by
//                        replaceFile); the states written for t are then removed and the
//                        previous checkpoint stays in force
bool writeCheckpoint(const velk::Time& t, const TelescopeList& telescopes);

// Writes "checkpoint.dat" alone: t's microsecond count as "%Zi" CR LF, replacing the file
// durably (replaceFile).
// Returned:  bool  false when it could not be written (reported at error level)
bool writeTimeFile(const velk::Time& t);

// Restores run.t and every telescope's state from "checkpoint.dat" when it exists; each
// telescope first finishes a checkpoint whose commit a crash interrupted
// (Telescope::readCheckpoint).
// Returned:  bool  true when the run was restored
// Notes:     a "checkpoint.dat" that does not hold exactly one integer is reported at error level
//            and treated as absent (the run starts from the beginning).
bool readCheckpoint(SurveyRun& run);

// The restart point of a run, before earlier records are replayed: run.t is J2000 or the time
// restored from "checkpoint.dat" (run.restarted tells which). Without a checkpoint every
// pointing log is emptied and what interrupted checkpoints left is removed; either way every NEO
// forgets the sightings after the restart point (all of them without a checkpoint), as the run
// makes them again.
void resumeFromCheckpoint(SurveyRun& run);

// Restart, after resumeFromCheckpoint and buildBodies: makes the observing state of every
// telescope at the checkpoint time run.t that of the run that wrote the checkpoint. A failed
// gate or a search that found nothing records a last observation time without a line in the
// pointing log, and the last observation time places every later step of the telescope; so the
// steps of the main loop from J2000 up to run.t are made again in StepMode::GatesOnly.
// Returned:  bool  false when the steps pass run.t without a step at it (the files do not come
//                  from this run's inputs): reported at warning level, and each telescope keeps
//                  the last observation time of its log
bool retraceSteps(SurveyRun& run);

#endif
