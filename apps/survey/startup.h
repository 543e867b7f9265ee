#ifndef SURVEY_STARTUP_H
#define SURVEY_STARTUP_H

#include "survey/neo.h"
#include "survey/parameter.h"
#include "survey/surveyRun.h"
#include "survey/telescope.h"
#include "velk/body.h"
#include "velk/cache.h"
#include "velk/double.h"
#include "velk/time.h"

#include <map>
#include <osg/ref_ptr>
#include <string>
#include <vector>

// The start of a run: its inputs read and checked, the ephemeris loaded, the NEO populations
// generated from their request files and earlier records replayed into them, and the body
// group of the Sun, the Earth and the Moon.

// The two NEO populations.
enum class Population { Real = 0, Synthetic = 1 };

// From a population request's random seed to the number of NEOs generated for it; one table
// for both request files, so a seed serves at most one request.
typedef std::map<int, velk::Cache<unsigned int>> RequestTable;

// Most NEOs one run may request over both request files together (each NEO takes about 2 kB
// of memory: 4 GB at the limit).
constexpr long long kMaxRequestedNEOs = 2000000;

// One population request: a line "count seed" of a request file.
struct PopulationRequest {
    int line = 0;            // the line of the file
    unsigned int count = 0;  // NEOs to generate, at most kMaxRequestedNEOs
    int seed = 0;            // random seed of the request's factory
};
typedef std::vector<PopulationRequest> RequestList;

// Everything of the start-up before the restart point, in this order: the diagnostic clock,
// the BOINC API (beginRun, also in a standalone run), the ephemeris error output ("cspice.error"), and
// every input read and checked before any output file is created or changed: the survey
// parameters ("param.conf", printed and checked), the telescope list ("telescope.conf") and
// its sites ("obscode.dat"), the stop time, the threshold and the cache switch, the ephemeris
// kernel ("de405.bsp") and its data for every telescope window (checkEphemeris), both request
// files ("realNEO.gen", "syntheticNEO.gen"; readRequests, checkRequests); then both
// populations generated and sorted, and the telescopes' pointing logs opened, the first files
// the run creates. Every file name is resolved through the BOINC API.
// Given:     run  an empty run state, filled here
// Notes:     an input that cannot be used is reported at error level, naming the file (and the
//            line and field where there is one), and ends the run (endRun, status 1) before
//            anything is written. A kernel the ephemeris reader cannot read ends the process
//            through the reader (its report in "cspice.error", a pointer to it on standard
//            error). A run that cannot start (beginRun) ends with status 1 as well.
void startUp(SurveyRun& run);

// List order of the NEOs: by id (as unsigned 32-bit values), ties by seed (signed).
// Returned:  bool  true when a comes before b
bool compareNEOByIdAndSeed(const osg::ref_ptr<NEO>& a, const osg::ref_ptr<NEO>& b);

// A body whose translation comes from the ephemeris bridge.
// Given:     name  SPICE body name ("SUN", "EARTH", "MOON"), also the body's name
//            mass  current mass unit
// Returned:  the body, with an initial state holding a SpiceBodyPosVelCallback for name
osg::ref_ptr<velk::Body> makeSPICEBody(const std::string& name, const velk::Double& mass);

// Builds the body group of the Sun, the Earth and the Moon driven by the ephemeris bridge.
void buildBodies(SurveyRun& run);

// Checks the survey parameters that would otherwise crash, hang or mislead the run: the
// threshold in [0, 1]; each orbit limit not above its maximum (a, e, i); an eccentricity
// limit below 1 (a closed orbit); orbit limits that the NEO factories can sample from
// (NEOFactory::checkLimits).
// Returned:  bool  false (each fault reported at error level, with the parameter's file and
//                  line) when the run cannot go on
bool checkParameters(const ParameterFile& parameters);

// Checks that the loaded ephemeris answers the Sun, the Earth and the Moon relative to the
// solar-system barycentre over the simulated part of every telescope window, from the later of
// its start and J2000 to its stop, both ends included.
// Given:     kernelName  the kernel's file name, for reports
// Returned:  bool        false (each gap reported at error level, naming the kernel, the body,
//                        the telescope and its window) when a query of the run would fail
bool checkEphemeris(const TelescopeList& telescopes, const velk::Time& J2000,
                    const std::string& kernelName);

// Reads and checks a request file. Blank lines and lines whose first character other than a
// blank is "#" are skipped; every other line holds exactly two integers, the count (0 to
// kMaxRequestedNEOs) and the seed (the range of int), optionally followed by a "#" comment.
// Given:     fileName  physical name of the request file
// Returned:  bool      true when the file can be used; requests then holds its lines in order
// Notes:     every fault is reported at error level with the file, the line and the field ("%s
//            line %i, field %i (count): ..."); a file that cannot be opened or is a directory,
//            and a line with a NUL byte or longer than 1023 characters are reported too.
bool readRequests(const std::string& fileName, RequestList& requests);

// Checks the requests of both files together, before anything is generated: a seed of
// "syntheticNEO.gen" already used in "realNEO.gen" would generate nothing (a seed serves one
// request over both files), and the NEOs that would be generated (the first request of each
// seed) must not exceed kMaxRequestedNEOs in all.
// Returned:  bool  false (each fault reported at error level, with both files and lines)
bool checkRequests(const std::string& realFile, const RequestList& real,
                   const std::string& syntheticFile, const RequestList& synthetic);

// Generates the NEOs of one request file's requests, in order, and appends them to neos. A
// request whose seed was used before (same or other count) generates nothing and is reported
// at debug level ("duplicate entry: ...", "CONFLICT entry: ..."); a count of 0 generates
// nothing.
// Given:     population  which factory to use and which messages to write
//            lines       the requests of the file (readRequests)
//            parameters  orbit limits, Hmax and Ha
//            J2000       epoch of the sampled orbits
//            requests    in/out: seeds already used, over both files
void generatePopulation(Population population, const RequestList& lines,
                        const ParameterFile& parameters, const velk::Time& J2000,
                        RequestTable& requests, NEOList& neos);

// Replays earlier records (the line forms of the population's final table, NEO::recordLines)
// into the sorted population. A missing file is skipped silently, a line without all its
// fields silently. A record is reported at error level, naming the file, the line and the
// field, and skipped when its telescope name is not a safe file-name word
// (isSafeFileNameWord), its time is outside the survey's times [J2000, stop time), its real
// probability outside [0, 1], or its line is longer than 1023 characters or holds a NUL byte;
// records matching no NEO are reported at error level.
// Given:     validFrom, validTo  the survey's times: J2000 and the run's stop time
void replayRecords(Population population, const std::string& fileName, const NEOList& neos,
                   const velk::Time& validFrom, const velk::Time& validTo);

#endif
