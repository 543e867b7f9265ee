#ifndef SURVEY_TABLES_H
#define SURVEY_TABLES_H

#include "survey/neo.h"
#include "survey/surveyRun.h"

#include <string>

// The final observation tables "NEO.real.dat" and "NEO.synthetic.dat": one record line for every
// entry of every NEO's log (NEO::recordLines), NEOs by ascending id, ties by ascending seed
// (compareNEOByIdAndSeed), each NEO's entries in time order. Their line forms are also those of
// the replay inputs "NEO.real.log" and "NEO.synthetic.log" (replayRecords).

// Writes one final table from a population (sorted first), replacing fileName whole
// (replaceFile): the file holds the previous content or the complete new table, never a part
// of it nor a tail of a longer earlier file.
// Returned:  bool  false when the table could not be written (reported at error level)
bool writeTable(const std::string& fileName, NEOList& neos);

// Writes both final tables of a run (names resolved through the BOINC API).
// Returned:  bool  true when both were written
bool writeTables(SurveyRun& run);

#endif
