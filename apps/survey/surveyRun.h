#ifndef SURVEY_SURVEYRUN_H
#define SURVEY_SURVEYRUN_H

#include "survey/neo.h"
#include "survey/parameter.h"
#include "survey/telescope.h"
#include "velk/body.h"
#include "velk/bodygroup.h"
#include "velk/double.h"
#include "velk/time.h"

#include <osg/ref_ptr>
#include <string>

// Everything a run holds from start-up to its final tables, built by the start-up (startup.h),
// restored by the restart (restart.h), advanced by the main loop (Tarvic.h, step.h) and written
// out by the final tables (tables.h).
struct SurveyRun {
    osg::ref_ptr<ParameterFile> parameters;
    TelescopeList telescopes;  // in the order of "telescope.conf"
    // The telescopes left out of the list, their windows ending before J2000: they never
    // observe, but each has its pointing log, opened with the others and cut to nothing at the
    // end of the run.
    TelescopeList leftOutTelescopes;
    velk::Time J2000;             // origin of progress; epoch of the sampled orbits
    velk::Time stopTime;          // latest telescope stop, never before J2000
    velk::Double threshold;       // copy of detectionProbabilityThreshold
    bool cacheNEOVector = false;  // the NEO position-cache switch
    NEOList realNEOs;
    NEOList syntheticNEOs;
    osg::ref_ptr<velk::BodyGroup> bodies;  // Sun, Earth, Moon
    osg::ref_ptr<velk::Body> sun, earth, moon;
    velk::Time t;            // current simulated time
    bool restarted = false;  // restored from "checkpoint.dat"
    // What the run reads of the ephemeris kernel, as "checkpoint.inputs" records it:
    // "<kernel> data=<digest>" (ephemerisDigest, startup.h); empty before the kernel is checked.
    std::string ephemerisData;
};

#endif
