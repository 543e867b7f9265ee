#include "survey/sampledNEOs.h"

#include "survey/fileHandles.h"
#include "velk/debug.h"

#include <cstdio>

void dumpSampledNEOs(const std::list<osg::ref_ptr<NEO>>& neos, const std::string& fileName,
                     const velk::Double& threshold) {
    UniqueFile file(std::fopen(fileName.c_str(), "wb"));
    if (!file) {
        VELK_DEBUG("cannot open file [%s] for writing...", fileName.c_str());
        return;
    }
    for (const osg::ref_ptr<NEO>& neo : neos) {
        if (!neo) {
            VELK_DEBUG("case not handled");
            continue;
        }
        const std::string line = neo->sampledLine(threshold);
        std::fwrite(line.data(), 1, line.size(), file.get());
    }
}
