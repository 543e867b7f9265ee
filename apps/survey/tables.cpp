/*
 * Writes each population's final table as its NEOs' record lines, ordered by id then seed, and
 * replaces the file whole.
 */
#include "survey/tables.h"

#include "survey/boincRun.h"
#include "survey/replaceFile.h"
#include "survey/startup.h"

bool writeTable(const std::string& fileName, NEOList& neos) {
    // Sorts the list in place, so the population keeps this order after the call.
    neos.sort(compareNEOByIdAndSeed);
    std::string content;
    for (const osg::ref_ptr<NEO>& neo : neos) {
        content += neo->recordLines();
    }
    return replaceFile(fileName, content);
}

bool writeTables(SurveyRun& run) {
    // Both tables are written before the results are combined, so the synthetic table is still
    // written when the real one fails.
    const bool realWritten = writeTable(resolveFileName("NEO.real.dat"), run.realNEOs);
    const bool syntheticWritten =
        writeTable(resolveFileName("NEO.synthetic.dat"), run.syntheticNEOs);
    return realWritten && syntheticWritten;
}
