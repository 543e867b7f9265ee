#ifndef SURVEY_RESTART_H
#define SURVEY_RESTART_H

#include "survey/surveyRun.h"
#include "survey/telescope.h"
#include "velk/time.h"

#include <cstdint>
#include <string>
#include <vector>

// Checkpoint and restart. A checkpoint holds the simulated time in "checkpoint.dat" (its
// microsecond count as "%Zi" CR LF) and every telescope's state (its pointing log and generator
// state, telescope.h); each NEO's log file is its own restart state (neo.h). What the
// checkpoints of a working directory belong to, the inputs as the run parsed them, is recorded
// in "checkpoint.inputs" (inputRecord) before the first of them is written. A restart checks
// that record against its own inputs, reads the time back, lets every telescope restore its
// state, sets aside the NEO sightings after the checkpoint and makes the steps up to it again
// with the gates alone (retraceSteps).
//
// A restart changes no file before the run makes its steps again: the pointing logs are written
// over from the checkpoint on, the NEO logs keep the sightings after it until the run makes them
// again, so a run that repeats a finished one and fails part-way leaves its files as they were.
// What an earlier run left that this one does not write again is dropped at the next
// checkpoint, or at the end of the run (finishRestartState).

// Writes a checkpoint: every NEO log of the populations rewritten without the sightings up to
// t that an earlier run left and this one did not make again (NEO::forgetLaterEntries), every
// telescope's state for t (Telescope::prepareCheckpoint), then the simulated time in
// "checkpoint.dat" (writeTimeFile), whose rename is the commit point, then every telescope's
// state put in place (Telescope::commitCheckpoint). A crash at any instant leaves either the
// previous checkpoint or this one for the restart (readCheckpoint).
// Given:     t            the simulated time
//            telescopes   the telescopes whose states are saved
//            populations  the NEO lists of the run (none in tests of the telescopes alone)
// Returned:  bool         false when the time file could not be written (reported by
//                         replaceFile); the states written for t are then removed and the
//                         previous checkpoint stays in force
bool writeCheckpoint(const velk::Time& t, const TelescopeList& telescopes,
                     const std::vector<const NEOList*>& populations = {});

// Writes "checkpoint.dat" alone: t's microsecond count as "%Zi" CR LF, replacing the file
// durably (replaceFile).
// Returned:  bool  false when it could not be written (reported at error level)
bool writeTimeFile(const velk::Time& t);

// What "checkpoint.dat" held.
enum class CheckpointTime {
    Absent,      // no file: a fresh start
    Restored,    // one integer (white space around it allowed): the time of the checkpoint
    Damaged,     // anything else a regular file may hold (reported at error level): the run
                 // starts from the beginning
    Unreadable,  // not a regular file, or a read error (reported at error level and noted as
                 // the reason the run ends with, noteFailure): the run cannot tell where its
                 // work stands and must not redo it
};

// Reads the time of the checkpoint in "checkpoint.dat" (openInput: a regular file), when there
// is one. A UTF-8 byte-order mark before the integer is skipped with a warning.
// Returned:  CheckpointTime  Restored with t set; otherwise t unchanged, and for Unreadable
//                            failure set to the report
CheckpointTime readCheckpointTime(velk::Time& t, std::string& failure);

// Restores run.t and every telescope's state from "checkpoint.dat" when it exists; each
// telescope first finishes a checkpoint whose commit a crash interrupted
// (Telescope::readCheckpoint).
// Returned:  bool  true when the run was restored
// Notes:     a "checkpoint.dat" that does not hold exactly one integer is reported at error level
//            and treated as absent (the run starts from the beginning); one that cannot be read
//            ends the run (endRun, status 1).
bool readCheckpoint(SurveyRun& run);

// The inputs of a run as it parsed them, one line each, in the text that "checkpoint.inputs"
// holds: a header line ("survey inputs 2"); the nine survey parameters that take part in the
// results (not the cache switch, which changes the speed only); every telescope in list order
// with its strategy, settings, generator seed and site; the NEOs generated per population
// request seed; the records of the replay inputs "NEO.real.log" and "NEO.synthetic.log" (their
// number and a 64-bit FNV-1a digest of the lines that parse); and what the run reads of the
// ephemeris kernel (SurveyRun::ephemerisData). Two runs whose records are equal make the same
// steps and sightings, so a checkpoint of one may serve the other.
// Given:     run  the run after start-up (parameters, telescopes, populations, ephemeris data)
// Returned:  bool    false when a replay input exists but cannot be read whole (reported at
//                    error level); its line then says "unreadable"
//            record  the record, lines ended by "\n"
bool inputRecord(const SurveyRun& run, std::string& record);
std::string inputRecord(const SurveyRun& run);

// What is wrong with the text of a "checkpoint.inputs", for a report: "" when it has the form
// of a record (printable text in whole lines, a record's header first, every other line of a
// record's kinds); otherwise what makes it damaged ("its last line is cut: [...]", ...).
std::string recordDamage(const std::string& recorded);

// Whether a checkpoint recorded with one record may be continued by a run of another:
// Returned:  string  "" when it may: the two are equal, or differ only in the order of telescopes
//                    whose simulated windows do not overlap (of two telescopes that may share a
//                    step, the one stepped second sees the other's pointing and sightings of
//                    that step, so their order takes part in the results); otherwise why not:
//                    the recorded text is damaged (recordDamage), was written by the earlier
//                    program (without the ephemeris data), or "checkpoint.dat belongs to other
//                    inputs: ..." with the first line that differs or the two telescopes whose
//                    order changed
std::string restartRefusal(const std::string& recorded, const std::string& current,
                           const TelescopeList& telescopes, const velk::Time& J2000);

// Reads "checkpoint.inputs" whole (openInput, readWhole): at most maxBytes. A UTF-8 byte-order
// mark at its start is skipped with a warning, and every line end ("\r\n", a lone "\r") is
// read as "\n".
// Returned:  bool     true with content set; false with failure set to the report (a file that is
//                     missing, with missing set, or not a regular file, larger than maxBytes,
//                     or a read error)
bool readRecordFile(std::uintmax_t maxBytes, std::string& content, std::string& failure,
                    bool& missing);

// The restart point of a run, before earlier records are replayed: run.t is J2000 or the time
// restored from "checkpoint.dat" (run.restarted tells which).
//   - Every telescope's pointing log must be open (openPointingLog), those of the telescopes
//     left out of the list (run.leftOutTelescopes) included, and every replay input
//     readable (inputRecord); otherwise the run ends (endRun, status 1) before anything is
//     written. So does a "checkpoint.dat" that cannot be read (readCheckpointTime).
//   - With a checkpoint, "checkpoint.inputs" must be readable and hold this run's inputRecord,
//     but for the order of telescopes that cannot share a step (restartRefusal), and the
//     checkpoint time must lie in the survey's times [J2000, stop time); otherwise the run
//     does not mix the two and ends with status 1, reporting at error level why and asking for
//     a clean directory. Otherwise every telescope restores its state.
//   - Without one, what interrupted checkpoints left is removed and "checkpoint.inputs" is
//     written (replaceFile) before any checkpoint can be; a record that cannot be written ends
//     the run with status 1.
// Then every synthetic NEO takes the limiting magnitude of its sightings back from the
// telescopes of their names (the log files hold three decimals of it), and every NEO sets aside
// the sightings after the restart point (all of them without a checkpoint), as the run makes
// them again; no file is changed for that.
void resumeFromCheckpoint(SurveyRun& run);

// The end of a run that made all its steps, before its tables: every pointing log is cut after
// the last line the run wrote (Telescope::cutPointingLog), the log of a telescope left out of
// the list, which the run never writes, to nothing; and every NEO log that still holds
// sightings of an earlier run that this one did not make again is rewritten without them
// (NEO::forgetLaterEntries). A failure ends the run (endRun, status 1).
void finishRestartState(SurveyRun& run);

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
                         const ClientCheckpointCalls& calls,
                         const std::vector<const NEOList*>& populations = {});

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
