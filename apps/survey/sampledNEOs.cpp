/*
 * Gathers every non-null NEO's sampled line into one string, then writes that text whole through
 * replaceFile.
 */
#include "survey/sampledNEOs.h"

#include "survey/replaceFile.h"
#include "velk/debug.h"

bool dumpSampledNEOs(const std::list<osg::ref_ptr<NEO>>& neos, const std::string& fileName,
                     const velk::Double& threshold) {
    std::string content;
    for (const osg::ref_ptr<NEO>& neo : neos) {
        // A null entry adds no line; the NEOs after it still do.
        if (!neo) {
            VELK_DEBUG("case not handled");
            continue;
        }
        content += neo->sampledLine(threshold);
    }
    return replaceFile(fileName, content);
}
