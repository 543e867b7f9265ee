#ifndef SURVEY_STARTUP_H
#define SURVEY_STARTUP_H

#include "survey/inputText.h"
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
// the BOINC API (beginRun, also in a standalone run), the ephemeris error output
// ("cspice.error", SPICE::setErrorOutput), and every input read and checked before any output file is created or
// changed: the survey parameters ("param.conf", printed and checked), the telescope list
// ("telescope.conf") and its sites ("obscode.dat"), both request files ("realNEO.gen",
// "syntheticNEO.gen"; readRequests, checkRequests), the replay inputs ("NEO.real.log",
// "NEO.synthetic.log"; when there, regular files), the ephemeris kernel ("de405.bsp") and its
// data for every telescope window (checkEphemeris, ephemerisDigest); then the stop time, the
// threshold and the cache switch, both populations generated and sorted (each NEO reloads its
// log: per-NEO logs with a damaged line, neo.h, end the run there, with what to do), and the
// pointing logs of every telescope line opened (openPointingLogs), those of the telescopes left
// out of the list included: the first files the run creates. Every file name is resolved through the BOINC
// API, and every input file is opened through openInput (inputFile.h); the observatory-code
// table and the kernel are then read from the descriptor that was checked, never opened again
// by name, so that a file put in their place meanwhile is never read.
// Given:     run  an empty run state, filled here
// Notes:     an input that cannot be used is reported at error level, naming the file (and the
//            line and field where there is one); the faults of every input are reported, as
//            far as the inputs they depend on can be read, before the run ends for them
//            (endRun, status 1), having written nothing. A kernel the ephemeris reader cannot
//            read ends the process through the reader (its report in "cspice.error", a pointer
//            to it on standard error), after the reports of the other inputs. A run that cannot
//            start (beginRun) ends with status 1 as well.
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

// The range of absolute magnitudes the survey works with, mag: the span over which the
// magnitude of a synthetic NEO is bracketed (from 15 down to -65 and up to 95 in steps of 5).
constexpr double kMinAbsoluteMagnitude = -65;
constexpr double kMaxAbsoluteMagnitude = 95;

// Checks the survey parameters that would otherwise crash, hang or mislead the run: the
// threshold in [0, 1]; each orbit limit not above its maximum (a, e, i); an eccentricity
// limit below 1 (a closed orbit); orbit limits that the NEO factories can sample from
// (NEOFactory::checkLimits); Hmax an absolute magnitude the survey works with (in
// [kMinAbsoluteMagnitude, kMaxAbsoluteMagnitude]) and Ha, the width of the Laplace deviate
// subtracted from it, at most kMaxAbsoluteMagnitude - kMinAbsoluteMagnitude in size: no wider
// than the whole span (|Ha| is the mean of Hmax - H). A negative Ha is accepted with a warning
// that its sign is not used: the size of the deviate does not depend on it.
bool checkParameters(const ParameterFile& parameters);

// Checks that the loaded ephemeris answers the Sun, the Earth and the Moon relative to the
// solar-system barycentre over the simulated part of every telescope window, from the later of
// its start and J2000 to its stop, both ends included; and that what it answers is the Sun, the
// Earth and the Moon: at the start of the window, at every day of it and at its stop, the
// Earth within 3 percent of 1 AU from the Sun (its orbit runs from 0.983 to 1.017 AU) and the
// Moon within 10 percent of 384,400 km from the Earth (its orbit runs from 356,400 to 406,700
// km). A kernel's records are days long, so every record a window reads is tried.
// Given:     kernelName  the kernel's file name, for reports
// Returned:  bool        false (each fault reported at error level, naming the kernel, the body,
//                        the telescope and its window, and the first time the kernel does not
//                        cover or gives a distance out of range; the reports bounded as those
//                        about one file, FileReports) when the run cannot use it
bool checkEphemeris(const TelescopeList& telescopes, const velk::Time& J2000,
                    const std::string& kernelName);

// What the run reads of the loaded ephemeris (velkSPICE::SPICE::addDataDigest): the data for
// the Sun, the Earth and the Moon over the simulated parts of the telescope windows, merged
// where they overlap, so that neither the order of the telescopes nor anything else the kernel
// holds takes part.
// Given:     kernelName  the kernel's logical name, the text's first word
// Returned:  string      "<kernelName> data=<16 hexadecimal digits>"; for windows checkEphemeris
//                        accepts
std::string ephemerisDigest(const TelescopeList& telescopes, const velk::Time& J2000,
                            const std::string& kernelName);

// Reads and checks a request file. Blank lines and lines whose first character other than a
// blank is "#" are skipped; a line that begins with two integers (whole words) is a request:
// the count (0 to kMaxRequestedNEOs) and the seed (the range of int); text after them is
// ignored, with a warning unless it is a comment (starting with "#"). A line that begins with a
// word (a header, a note) is not a request and is skipped with a warning; one that begins with a
// number (a digit, or a sign or a decimal point and a digit) but not with two integers ("50",
// "1.5 7", a line cut short) is refused.
// Given:     fileName  physical name of the request file (a regular file of at most 16 MB,
//                      openInput)
//            reports   the bound of the reports about the file (FileReports), for the reading
//                      and the checks after it; the caller sums them up
// Returned:  bool      true when the file can be used; requests then holds its lines in order
// Notes:     every fault is reported at error level with the file, the line and the field ("%s
//            line %i, field %i (count): ..."); a file that cannot be opened or is refused, and
//            a line with a NUL byte or longer than 1023 characters (not a comment) are
//            reported too.
bool readRequests(const std::string& fileName, RequestList& requests, FileReports& reports);

// Checks the requests of both files together, before anything is generated: a seed of
// "syntheticNEO.gen" already used in "realNEO.gen" would generate nothing (a seed serves one
// request over both files), and the NEOs that would be generated (the first request of each
// seed) must not exceed kMaxRequestedNEOs in all.
// Given:     syntheticReports  the reports about "syntheticNEO.gen" (readRequests), which name it
// Returned:  bool  false (each fault reported at error level, with both files and lines; the
//                  seeds used twice within the bound of syntheticReports)
bool checkRequests(const std::string& realFile, const RequestList& real,
                   FileReports& syntheticReports, const RequestList& synthetic);

// Generates the NEOs of one request file's requests, in order, and appends them to neos. Each
// request is reported at debug level: generated ("generating ..."), or, when its seed was used
// before (same or other count), not ("duplicate entry: ...", "CONFLICT entry: ..."). A count of
// 0 generates nothing and costs no factory.
// Given:     population  which factory to use and which messages to write
//            lines       the requests of the file (readRequests)
//            parameters  orbit limits, Hmax and Ha
//            J2000       epoch of the sampled orbits
//            requests    in/out: seeds already used, over both files
//            reports     the reports about the file: the debug lines are bounded there and
//                        summed up at the end
void generatePopulation(Population population, const RequestList& lines,
                        const ParameterFile& parameters, const velk::Time& J2000,
                        RequestTable& requests, NEOList& neos, FileReports& reports);

// Replays earlier records (the line forms of the population's final table, NEO::recordLines)
// into the sorted population. A missing file is skipped silently, a line without all its
// fields silently. A record is reported at error level, naming the file, the line and the
// field, and skipped when its telescope name is not a safe file-name word
// (isSafeFileNameWord), its time is outside the survey's times [J2000, stop time), its real
// probability outside [0, 1], or its line is longer than 1023 characters or holds a NUL byte;
// records matching no NEO are reported at error level. The reports about the file, and the
// debug lines of its records, are bounded (FileReports). The records are stored in their NEOs'
// logs (NEO::storeLogEntry) and each NEO that took one rewrites its log file once, after the
// last record (NEO::rewriteLog).
// Given:     validFrom, validTo  the survey's times: J2000 and the run's stop time
// Returned:  bool  false when the file exists but cannot be replayed whole: it is not a regular
//                  file (openInput), or a read fails (reported at error level, and noted as the
//                  reason the run ends with); the records before are replayed
bool replayRecords(Population population, const std::string& fileName, const NEOList& neos,
                   const velk::Time& validFrom, const velk::Time& validTo);

#endif
