#ifndef SURVEY_SAMPLEDNEOS_H
#define SURVEY_SAMPLEDNEOS_H

#include "survey/neo.h"
#include "velk/double.h"

#include <list>
#include <osg/ref_ptr>
#include <string>

// Writes one population as sampled to fileName (plain name, working directory), one line per
// NEO ended by "\r\n":
//   RealNEO:      "%10i %12i %12.9Ff %12.10Ff %12.8Ff %5.2Ff" seed, id, a AU, e, i deg, H
//   SyntheticNEO: "%10i %12i %12.9Ff %12.10Ff %12.8Ff"        seed, id, a AU, e, i deg
// The class of each NEO decides its line (NEO::sampledLine); a null entry is reported ("case not
// handled") and skipped. The file is replaced whole (replaceFile): it holds its previous content
// or every line, and a symbolic link or further hard link in its place is replaced, never
// written through.
// Given:     neos       the population, in the order of the lines
//            fileName   "realNEO.dat" or "syntheticNEO.dat"
//            threshold  the survey's detection-probability threshold (passed to getH)
// Returned:  bool       false when the file could not be written (reported at error level)
bool dumpSampledNEOs(const std::list<osg::ref_ptr<NEO>>& neos, const std::string& fileName,
                     const velk::Double& threshold);

#endif
