#ifndef SURVEY_STARTUP_H
#define SURVEY_STARTUP_H

#include "survey/neo.h"
#include "survey/parameter.h"
#include "survey/surveyRun.h"
#include "velk/body.h"
#include "velk/cache.h"
#include "velk/double.h"
#include "velk/time.h"

#include <map>
#include <osg/ref_ptr>
#include <string>

// The start of a run: its inputs read and checked, the ephemeris loaded, the NEO populations
// generated from their request files and earlier records replayed into them, and the body
// group of the Sun, the Earth and the Moon.

// The two NEO populations.
enum class Population { Real = 0, Synthetic = 1 };

// From a population request's random seed to the number of NEOs generated for it; one table
// for both request files, so a seed serves at most one request.
typedef std::map<int, velk::Cache<unsigned int>> RequestTable;

// Everything of the start-up before the restart point, in this order: the diagnostic clock,
// the BOINC API (beginRun, also in a standalone run), the ephemeris error output ("cspice.error"), the
// survey parameters ("param.conf", printed and checked), J2000, the telescope list
// ("telescope.conf") and its sites, the stop time, the threshold and the cache switch, the
// ephemeris kernel ("de405.bsp"), and both populations generated ("realNEO.gen", then
// "syntheticNEO.gen") and sorted. Every file name is resolved through the BOINC API.
// Given:     run  an empty run state, filled here
// Notes:     unusable parameters, a telescope list that cannot be read ("problems while
//            reading telescope configuration file"), a site that cannot be placed and a request
//            file that cannot be opened are reported and end the run (endRun, status 1), as
//            does a run that cannot start (beginRun).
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

// Replays earlier records (the line forms of the population's final table, NEO::recordLines)
// into the sorted population; a missing file is skipped silently, a line without all its
// fields is skipped silently, records matching no NEO are reported at error level.
void replayRecords(Population population, const std::string& fileName, const NEOList& neos);

#endif
