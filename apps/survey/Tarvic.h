#ifndef SURVEY_TARVIC_H
#define SURVEY_TARVIC_H

#include "survey/neo.h"
#include "survey/parameter.h"
#include "survey/telescope.h"
#include "velk/body.h"
#include "velk/bodygroup.h"
#include "velk/cache.h"
#include "velk/double.h"
#include "velk/matrix.h"
#include "velk/time.h"

#include <list>
#include <map>
#include <osg/ref_ptr>
#include <string>

// The survey program: start-up, the time-stepping loop over the telescopes' observing windows,
// checkpoints and the final observation tables.

// A NEO population, sorted by compareNEOByIdAndSeed.
typedef std::list<osg::ref_ptr<NEO>> NEOList;

// From a population request's random seed to the number of NEOs generated for it; one table
// for both request files, so a seed serves at most one request.
typedef std::map<int, velk::Cache<unsigned int>> RequestTable;

// The two NEO populations.
enum class Population { Real, Synthetic };

// Everything a run holds from start-up to its final tables.
struct SurveyRun {
    osg::ref_ptr<ParameterFile> parameters;
    TelescopeList telescopes;     // in the order of "telescope.conf"
    velk::Time J2000;             // origin of progress; epoch of the sampled orbits
    velk::Time stopTime;          // latest telescope stop, never before J2000
    velk::Double threshold;       // copy of detectionProbabilityThreshold
    bool cacheNEOVector = false;  // the NEO position-cache switch
    NEOList realNEOs;
    NEOList syntheticNEOs;
    SyntheticNEOList syntheticForSieve;    // the synthetic NEOs, as the sieve strategy reads them
    osg::ref_ptr<velk::BodyGroup> bodies;  // Sun, Earth, Moon
    osg::ref_ptr<velk::Body> sun, earth, moon;
    velk::Time t;            // current simulated time
    bool restarted = false;  // restored from "checkpoint.dat"
};

// List order of the NEOs: by id (as unsigned 32-bit values), ties by seed (signed).
// Returned:  bool  true when a comes before b
bool compareNEOByIdAndSeed(const osg::ref_ptr<NEO>& a, const osg::ref_ptr<NEO>& b);

// A body whose translation comes from the ephemeris bridge.
// Given:     name  SPICE body name ("SUN", "EARTH", "MOON"), also the body's name
//            mass  current mass unit
// Returned:  the body, with an initial state holding a SpiceBodyPosVelCallback for name
osg::ref_ptr<velk::Body> makeSPICEBody(const std::string& name, const velk::Double& mass);

// Checks the survey parameters that would otherwise crash or hang the run: the threshold in
// [0, 1] and orbit limits that the NEO factories can sample from.
// Returned:  bool  false (each fault reported at error level) when the run cannot go on
bool checkParameters(const ParameterFile& parameters);

// Reads one request file ("%d %d": count, seed per line; other lines skipped silently) and
// appends the generated NEOs to neos.
// Given:     population  which factory to use and which messages to write
//            fileName    physical name of the request file
//            parameters  orbit limits, Hmax and Ha
//            J2000       epoch of the sampled orbits
//            requests    in/out: seeds already used, over both files
// Returned:  bool        false when the file cannot be opened ("cannot open file %s" at error
//                        level); repeated seeds, negative counts (error) and counts of 0
//                        generate nothing
bool generatePopulation(Population population, const std::string& fileName,
                        const ParameterFile& parameters, const velk::Time& J2000,
                        RequestTable& requests, NEOList& neos);

// Replays earlier records ("NEO.real.log" / "NEO.synthetic.log" line forms) into the sorted
// population; a missing file is skipped silently, records matching no NEO are reported.
void replayRecords(Population population, const std::string& fileName, const NEOList& neos);

// The record line forms of the final tables (also read back by replayRecords).
// Real:      "%Zi %10i %10i %11.9Ff %s\r\n"  time, seed, id, probability, telescope
// Synthetic: "%Zi %10i %10i %12.9Ff %12.9Ff %13.9Ff %6.3Ff %s\r\n"  time, seed, id, neo2obs
//            and neo2sun in AU, phase angle in degrees, limiting magnitude, telescope
std::string realRecordLine(const velk::Time& t, const RealNEO& neo, const RealNEO::LogEntry& e);
std::string syntheticRecordLine(const velk::Time& t, const SyntheticNEO& neo,
                                const SyntheticNEO::LogEntry& e);

// Writes one final table: every log entry of every NEO of the list (sorted first), one record
// line each. The table is written whole to "<fileName>.tmp" in the same directory, flushed to
// disk and renamed over fileName, so the file holds the previous content or the complete new
// table, never a part of it nor a tail of a longer earlier file.
// Returned:  bool  false (reported at error level, the temporary removed) when the temporary
//                  cannot be opened, fully written or renamed into place
bool writeTable(Population population, const std::string& fileName, NEOList& neos);

// Darkness gate: the Sun's altitude, as a C double, at most -18 degrees.
bool passesDarknessGate(const velk::Double& sunAltitude_DEG);

// Moon-phase gate: the phase angle (0 at full Moon) at least the telescope's limit.
// Given:     moonPhase_RAD     Sun-Moon-observer angle, radians
//            minMoonPhase_DEG  the telescope's limit, degrees
bool passesMoonGate(const velk::Double& moonPhase_RAD, const velk::Double& minMoonPhase_DEG);

// Fraction done: (t - J2000) / (stopTime - J2000); 0 when the span is zero.
double progressFraction(const velk::Time& t, const velk::Time& J2000, const velk::Time& stopTime);

// Writes a checkpoint: every telescope's state for t (Telescope::writeCheckpoint), then the
// simulated time in "checkpoint.dat" (writeTimeFile), whose rename is the commit point, then
// every telescope's state put in place (Telescope::commitCheckpoint). A crash at any instant
// leaves either the previous checkpoint or this one for the restart (readCheckpoint).
// Given:     t           the simulated time, its microsecond count written as "%Zi" CR LF
//            telescopes  the telescopes whose states are saved
// Returned:  bool        false when the time file could not be written (reported at error
//                        level); the states written for t are then removed and the previous
//                        checkpoint stays in force
bool writeCheckpoint(const velk::Time& t, const TelescopeList& telescopes);

// Writes "checkpoint.dat" alone, atomically (temporary file, flush, fsync, rename, then the
// working directory synced).
// Returned:  bool  false when it could not be written (reported at error level)
bool writeTimeFile(const velk::Time& t);

// Restores t and every telescope's state from "checkpoint.dat" when it exists; each telescope
// first finishes a checkpoint whose commit a crash interrupted (Telescope::readCheckpoint).
// Returned:  bool  true when the run was restored
// Notes:     a "checkpoint.dat" that does not hold exactly one integer is reported at error level
//            and treated as absent (the run starts from the beginning).
bool readCheckpoint(SurveyRun& run);

// Restart, after readCheckpoint and buildBodies: makes the observing state of every telescope at
// the checkpoint time run.t that of the run that wrote the checkpoint. A failed gate or a search
// that found nothing records a last observation time without a line in the pointing log, and
// the last observation time places every later step of the telescope; so the steps of the
// main loop from J2000 up to run.t are made again with the gates alone, each telescope that
// has a pointing in its log at a step's time taking it as found there.
// Returned:  bool  false when the steps pass run.t without a step at it (the files do not come
//                  from this run's inputs): reported at warning level, and each telescope keeps
//                  the last observation time of its log
bool retraceSteps(SurveyRun& run);

// Builds the body group of the Sun, the Earth and the Moon driven by the ephemeris bridge.
void buildBodies(SurveyRun& run);

// One telescope's turn at time t: gates, strategy, NEO pass.
// Given:     searchedBefore  the step at t was made before the checkpoint the run restarted
//                            from (run.t is its time): only the gates are evaluated, and a
//                            telescope that passes them and is admitted, whose search at t
//                            found nothing (a pointing would be in its log), gets t as its
//                            last observation time without searching again
void telescopeStep(SurveyRun& run, Telescope& telescope, const velk::Matrix& E,
                   bool searchedBefore = false);

// The main loop, from run.t until the next observation time reaches run.stopTime.
// Returned:  int  the number of steps made
int runMainLoop(SurveyRun& run);

// The whole program: start-up, loop, tables. Ends through boinc_finish (status 0, or 1 on a
// fatal input problem).
int runSurvey();

#endif
