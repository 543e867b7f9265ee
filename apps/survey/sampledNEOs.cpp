#include "survey/sampledNEOs.h"

#include "solarSystem/calendar.h"
#include "survey/scopeGuards.h"
#include "velk/debug.h"
#include "velk/unit.h"

#include <gmp.h>

#include <cstdio>
#include <memory>

void dumpSampledNEOs(const std::list<osg::ref_ptr<NEO>>& neos, const std::string& fileName,
                     const velk::Double& threshold) {
    UniqueFile file(std::fopen(fileName.c_str(), "wb"));
    if (!file) {
        VELK_DEBUG("cannot open file [%s] for writing...", fileName.c_str());
        return;
    }
    for (const osg::ref_ptr<NEO>& neo : neos) {
        const bool isReal = dynamic_cast<RealNEO*>(neo.get()) != nullptr;
        const bool isSynthetic = dynamic_cast<SyntheticNEO*>(neo.get()) != nullptr;
        if (!isReal && !isSynthetic) {
            VELK_DEBUG("case not handled");
            continue;
        }
        const velk::Double a = velk::FromUnits(neo->orbit.a, velk::Unit::AU, -1);
        const velk::Double i = neo->orbit.i * velk::radToDeg();
        if (isReal) {
            const velk::Double H = neo->getH(velkSolarSystem::J2000(), threshold);
            gmp_fprintf(file.get(), "%10i %12i %12.9Ff %12.10Ff %12.8Ff %5.2Ff\r\n",
                        neo->randomSeed, neo->id, a.get_mpf_t(), neo->orbit.e.get_mpf_t(),
                        i.get_mpf_t(), H.get_mpf_t());
        } else {
            gmp_fprintf(file.get(), "%10i %12i %12.9Ff %12.10Ff %12.8Ff\r\n", neo->randomSeed,
                        neo->id, a.get_mpf_t(), neo->orbit.e.get_mpf_t(), i.get_mpf_t());
        }
    }
}
