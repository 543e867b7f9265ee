#ifndef SURVEY_RESTART_H
#define SURVEY_RESTART_H

#include "survey/surveyRun.h"
#include "survey/telescope.h"
#include "velk/time.h"

// Checkpoint and restart. A checkpoint holds the simulated time in "checkpoint.dat" (its
// microsecond count as "%Zi" CR LF) and every telescope's state (its pointing log and generator
// state, telescope.h); each NEO's log file is its own restart state (neo.h). What the
// checkpoints of a working directory belong to, the inputs as the run parsed them, is recorded
// in "checkpoint.inputs" (inputRecord) before the first of them is written. A restart checks
// that record against its own inputs, reads the time back, lets every telescope restore its
// state, cuts the NEO logs back to the checkpoint and makes the steps up to it again with the
// gates alone (retraceSteps).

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

// Reads the time of the checkpoint in "checkpoint.dat", when there is one.
// Returned:  bool  true with t set when the file holds exactly one integer (white space around
//                  it allowed); false, with t unchanged, when the file is missing, or does not
//                  hold one integer (then reported at error level: the run starts from the
//                  beginning)
bool readCheckpointTime(velk::Time& t);

// Restores run.t and every telescope's state from "checkpoint.dat" when it exists; each
// telescope first finishes a checkpoint whose commit a crash interrupted
// (Telescope::readCheckpoint).
// Returned:  bool  true when the run was restored
// Notes:     a "checkpoint.dat" that does not hold exactly one integer is reported at error level
//            and treated as absent (the run starts from the beginning).
bool readCheckpoint(SurveyRun& run);

// The inputs of a run as it parsed them, one line each, in the text that "checkpoint.inputs"
// holds: the ten survey parameters; every telescope in list order with its strategy, settings,
// generator seed and site; the NEOs generated per population request seed; and the records of
// the replay inputs "NEO.real.log" and "NEO.synthetic.log" (their number and a 64-bit FNV-1a
// digest of the lines that parse). Two runs whose records are equal make the same steps and
// sightings, so a checkpoint of one may serve the other.
// Given:     run  the run after start-up (parameters, telescopes and populations)
// Returned:  string  the record, lines ended by "\n"
std::string inputRecord(const SurveyRun& run);

// The restart point of a run, before earlier records are replayed: run.t is J2000 or the time
// restored from "checkpoint.dat" (run.restarted tells which).
//   - Every telescope's pointing log must be open (openPointingLog); one that is not ends the
//     run (endRun, status 1) before anything is written.
//   - With a checkpoint, "checkpoint.inputs" must hold this run's inputRecord: when it is
//     missing or differs (an input was edited since the checkpoint was written), the run
//     does not mix the two and ends with status 1, reporting at error level the first line
//     that differs and asking for a clean directory. Otherwise every telescope restores its
//     state.
//   - Without one, every pointing log is emptied, what interrupted checkpoints left is removed
//     and "checkpoint.inputs" is written (replaceFile) before any checkpoint can be; a log that
//     cannot be emptied or a record that cannot be written ends the run with status 1.
// Then every synthetic NEO takes the limiting magnitude of its sightings back from the
// telescopes of their names (the log files hold three decimals of it), and every NEO forgets the
// sightings after the restart point (all of them without a checkpoint), as the run makes them
// again.
void resumeFromCheckpoint(SurveyRun& run);

// The calls of the BOINC API that a checkpoint under a client makes; tests put their own in
// place of the API's.
struct ClientCheckpointCalls {
    int (*timeToCheckpoint)();     // 1 when a checkpoint is due; then it enters a critical section
    int (*checkpointCompleted)();  // declares the checkpoint written; leaves that section
    void (*endCriticalSection)();  // leaves that section without declaring anything
};

// The API's own calls: boinc_time_to_checkpoint, boinc_checkpoint_completed and
// boinc_end_critical_section.
const ClientCheckpointCalls& boincCheckpointCalls();

// A checkpoint under a client, after a step at t: when the API says one is due (its critical
// section is then entered), writes it (writeCheckpoint) and declares it completed only once it
// is written. The section is left on every path, the declaration or its absence included, so
// the client's suspend, quit and abort requests are never held off for the rest of the run.
// Returned:  bool  false when a checkpoint was due and could not be written (nothing declared)
bool checkpointForClient(const velk::Time& t, const TelescopeList& telescopes,
                         const ClientCheckpointCalls& calls);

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
