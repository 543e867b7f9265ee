#include "survey/startup.h"

#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "spice/spiceBodyPosVelCallback.h"
#include "spk/errorOutput.h"
#include "survey/boincRun.h"
#include "survey/fileHandles.h"
#include "survey/neoFactory.h"
#include "survey/telescopeList.h"
#include "velk/debug.h"
#include "velk/ibps.h"
#include "velk/unit.h"

#include <boinc/boinc_api.h>
#include <boinc/filesys.h>
#include <cstdio>

namespace {

// Size of the line buffers: a line holds at most 1023 bytes.
constexpr int kLineBufferSize = 1024;

// What the start-up does differently for the two populations: the texts of its reports, the
// factory of a request and the form of a replayed record.
struct PopulationKind {
    const char* generating;          // count, seed
    const char* duplicateRequest;    // recorded count, seed
    const char* conflictingRequest;  // recorded count, seed, requested count
    const char* replayedRecord;      // seed, id
    const char* unmatchedRecord;     // seed, id
    osg::ref_ptr<NEOFactory> (*makeFactory)(const velk::Double& aMin, const velk::Double& aMax,
                                            const velk::Double& eMin, const velk::Double& eMax,
                                            const velk::Double& iMin, const velk::Double& iMax,
                                            int seed);
    // One NEO from a factory that makeFactory made; null when the factory gave up.
    osg::ref_ptr<NEO> (*sample)(NEOFactory& factory, const velk::Time& epoch,
                                const ParameterFile& parameters);
    bool (*readRecord)(const char* line, NEORecord& record);
};

template <class Factory>
osg::ref_ptr<NEOFactory> makeFactory(const velk::Double& aMin, const velk::Double& aMax,
                                     const velk::Double& eMin, const velk::Double& eMax,
                                     const velk::Double& iMin, const velk::Double& iMax, int seed) {
    return new Factory(aMin, aMax, eMin, eMax, iMin, iMax, seed);
}

// Hmax and Ha are read for every NEO.
osg::ref_ptr<NEO> sampleReal(NEOFactory& factory, const velk::Time& epoch,
                             const ParameterFile& parameters) {
    return static_cast<RealNEO::NEOFactory&>(factory).sampleRealNEO(epoch, parameters.Hmax.get(),
                                                                    parameters.Ha.get());
}

osg::ref_ptr<NEO> sampleSynthetic(NEOFactory& factory, const velk::Time& epoch,
                                  const ParameterFile&) {
    return factory.sampleNEO(epoch);
}

const PopulationKind& kindOf(Population population) {
    static const PopulationKind kinds[] = {
        {"generating %i realNEOs, randomSeed: %i",
         "duplicate entry: already generated %i realNEOs using randomSeed: %i", "CONFLICT entry: already generated %i realNEOs using randomSeed: %i [now requested %i]",
         "log entry for real NEO, randomSeed: %i   id: %i",      "no matching real NEO found, randomSeed: %i   id: %i",      &makeFactory<RealNEO::NEOFactory>,
         &sampleReal,                                                                                                                                                             &RealNEO::readRecord     },
        {"generating %i syntheticNEOs, randomSeed: %i",
         "duplicate entry: already generated %i realNEOs, randomSeed: %i",      "CONFLICT entry: already generated %i realNEOs, randomSeed: %i",
         "log entry for synthetic NEO, randomSeed: %i   id: %i", "no matching synthetic NEO found, randomSeed: %i   id: %i",
         &makeFactory<SyntheticNEO::NEOFactory>,                                                                                                                &sampleSynthetic, &SyntheticNEO::readRecord},
    };
    return kinds[static_cast<int>(population)];
}

}  // namespace

bool compareNEOByIdAndSeed(const osg::ref_ptr<NEO>& a, const osg::ref_ptr<NEO>& b) {
    const unsigned int idA = static_cast<unsigned int>(a->id);
    const unsigned int idB = static_cast<unsigned int>(b->id);
    if (idA != idB) {
        return idA < idB;
    }
    return a->randomSeed < b->randomSeed;
}

osg::ref_ptr<velk::Body> makeSPICEBody(const std::string& name, const velk::Double& mass) {
    osg::ref_ptr<velk::Body> body = new velk::Body;
    body->setName(name);
    body->setMass(mass);
    velk::IBPS state;
    state.translational = new velkSPICE::SpiceBodyPosVelCallback(name);
    body->initialConditions.set(state);
    return body;
}

void buildBodies(SurveyRun& run) {
    run.bodies = new velk::BodyGroup;
    run.sun = makeSPICEBody("SUN", velk::FromUnits(velk::one(), velk::Unit::MSUN));
    run.earth = makeSPICEBody("EARTH", velk::FromUnits(velk::one(), velk::Unit::MEARTH));
    run.moon = makeSPICEBody("MOON", velk::zero());
    run.bodies->addBody(run.sun.get());
    run.bodies->addBody(run.earth.get());
    run.bodies->addBody(run.moon.get());
}

bool checkParameters(const ParameterFile& parameters) {
    bool usable = true;
    const velk::Double threshold = parameters.detectionProbabilityThreshold.get();
    if (threshold < velk::zero() || threshold > velk::one()) {
        VELK_ERROR("detectionProbabilityThreshold %Fg is outside [0, 1]", threshold.get_mpf_t());
        usable = false;
    }
    if (!NEOFactory::checkLimits(parameters.orbit_a_AU_min.get(), parameters.orbit_a_AU_max.get(),
                                 parameters.orbit_e_min.get(), parameters.orbit_e_max.get(),
                                 parameters.orbit_i_DEG_min.get(),
                                 parameters.orbit_i_DEG_max.get())) {
        VELK_ERROR("the orbit limits of the survey parameters admit no NEO");
        usable = false;
    }
    return usable;
}

bool generatePopulation(Population population, const std::string& fileName,
                        const ParameterFile& parameters, const velk::Time& J2000,
                        RequestTable& requests, NEOList& neos) {
    const PopulationKind& kind = kindOf(population);
    const UniqueFile file(boinc_fopen(fileName.c_str(), "r"));
    if (!file) {
        VELK_ERROR("cannot open file %s", fileName.c_str());
        return false;
    }
    char line[kLineBufferSize];
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        int count = 0;
        int seed = 0;
        if (std::sscanf(line, "%d %d", &count, &seed) != 2) {
            continue;
        }
        if (count < 0) {
            VELK_ERROR("negative count %i in %s, randomSeed: %i: request ignored", count,
                       fileName.c_str(), seed);
            continue;
        }
        const unsigned int requested = static_cast<unsigned int>(count);
        const auto used = requests.find(seed);
        if (used != requests.end()) {
            const unsigned int recorded = used->second.get();
            if (recorded == requested) {
                VELK_DEBUG(kind.duplicateRequest, recorded, seed);
            } else {
                VELK_DEBUG(kind.conflictingRequest, recorded, seed, count);
            }
            continue;
        }
        requests[seed].set(requested);
        VELK_DEBUG(kind.generating, count, seed);
        const velk::Double aMin = parameters.orbit_a_AU_min.get();
        const velk::Double aMax = parameters.orbit_a_AU_max.get();
        const velk::Double eMin = parameters.orbit_e_min.get();
        const velk::Double eMax = parameters.orbit_e_max.get();
        const velk::Double iMin = parameters.orbit_i_DEG_min.get();
        const velk::Double iMax = parameters.orbit_i_DEG_max.get();
        const osg::ref_ptr<NEOFactory> factory =
            kind.makeFactory(aMin, aMax, eMin, eMax, iMin, iMax, seed);
        for (unsigned int k = 0; k < requested; ++k) {
            const osg::ref_ptr<NEO> neo = kind.sample(*factory, J2000, parameters);
            if (!neo) {
                break;  // the factory gave up (reported); more draws would give up as well
            }
            neos.push_back(neo);
        }
    }
    return true;
}

void replayRecords(Population population, const std::string& fileName, const NEOList& neos) {
    const PopulationKind& kind = kindOf(population);
    const UniqueFile file(boinc_fopen(fileName.c_str(), "r"));
    if (!file) {
        return;
    }
    char line[kLineBufferSize];
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        NEORecord record;
        if (!kind.readRecord(line, record)) {
            continue;
        }
        if (boinc_is_standalone()) {
            VELK_DEBUG(kind.replayedRecord, record.randomSeed, record.id);
        }
        NEO* match = nullptr;
        for (const osg::ref_ptr<NEO>& neo : neos) {
            if (neo->id == record.id && neo->randomSeed == record.randomSeed) {
                match = neo.get();
                break;
            }
        }
        if (match == nullptr) {
            VELK_ERROR(kind.unmatchedRecord, record.randomSeed, record.id);
            continue;
        }
        match->insertLogEntry(record.t, record.entry.get());
        VELK_DEBUG("match found");
    }
}

void startUp(SurveyRun& run) {
    velk::Debug::obj()->initTimer();
    beginRun();
    velkSPK::setErrorOutput("cspice.error");

    run.parameters = new ParameterFile;
    const std::string parameterFile = resolveFileName("param.conf");
    const bool parametersRead = run.parameters->read(parameterFile);
    run.parameters->print();
    if (!checkParameters(*run.parameters)) {
        if (!parametersRead) {
            VELK_ERROR("cannot open file %s", parameterFile.c_str());
        }
        VELK_ERROR("the survey parameters cannot be used; the run ends here");
        endRun(1);
    }

    run.J2000 = velkSolarSystem::J2000();
    if (!readTelescope(run.telescopes, resolveFileName("telescope.conf"))) {
        VELK_ERROR("problems while reading telescope configuration file");
        endRun(1);
    }
    checkObservatories(run.telescopes);

    run.stopTime = run.J2000;
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        if (!(telescope->tStop < run.stopTime)) {
            run.stopTime = telescope->tStop;
        }
    }
    run.threshold = run.parameters->detectionProbabilityThreshold.get();
    run.cacheNEOVector = run.parameters->cacheNEOVector.get() != 0;
    VELK_DEBUG(run.cacheNEOVector ? "cacheNEOVector ENABLED" : "cacheNEOVector DISABLED");

    velkSPICE::SPICE* spice = velkSPICE::SPICE::obj();
    spice->defaultObserver.set("SSB");
    spice->loadKernel(resolveFileName("de405.bsp"));

    RequestTable requests;
    if (!generatePopulation(Population::Real, resolveFileName("realNEO.gen"), *run.parameters,
                            run.J2000, requests, run.realNEOs)
        || !generatePopulation(Population::Synthetic, resolveFileName("syntheticNEO.gen"),
                               *run.parameters, run.J2000, requests, run.syntheticNEOs)) {
        endRun(1);
    }
    run.realNEOs.sort(compareNEOByIdAndSeed);
    run.syntheticNEOs.sort(compareNEOByIdAndSeed);
}
