#include "survey/restart.h"

#include "solarSystem/calendar.h"
#include "survey/boincRun.h"
#include "survey/fileHandles.h"
#include "survey/oppositionTelescope.h"
#include "survey/replaceFile.h"
#include "survey/sieveTelescope.h"
#include "survey/step.h"
#include "velk/cache.h"
#include "velk/debug.h"

#include <gmp.h>

#include <boinc/boinc_api.h>
#include <boinc/filesys.h>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

namespace {

// The file that records what the checkpoints of the working directory belong to.
const char* const kInputRecordFile = "checkpoint.inputs";

// Size of the line buffers: a line of a replay input holds at most 1023 bytes.
constexpr int kLineBufferSize = 1024;

// A parsed number as the record holds it: 30 significant digits, more than a value of the
// default precision (64 bits, some 19 digits) has, so values that differ anywhere differ here.
std::string recordText(const velk::Double& value) {
    char text[128];
    gmp_snprintf(text, sizeof text, "%.30Fg", value.get_mpf_t());
    return text;
}

template <class T>
std::string recordText(const velk::Cache<T>& value) {
    if (!value.isSet()) {
        return "unset";
    }
    std::ostringstream text;
    text << value.getRef();
    return text.str();
}

template <>
std::string recordText(const velk::Cache<velk::Double>& value) {
    return value.isSet() ? recordText(value.getRef()) : std::string("unset");
}

std::string telescopeLine(Telescope& telescope) {
    std::ostringstream line;
    const char* strategy = "other";
    if (dynamic_cast<OppositionTelescope*>(&telescope) != nullptr) {
        strategy = "opposition";
    } else if (dynamic_cast<SieveTelescope*>(&telescope) != nullptr) {
        strategy = "sieve";
    }
    line << "telescope " << telescope.name << " strategy=" << strategy
         << " tStart=" << telescope.tStart.getZ().get_str()
         << " tStop=" << telescope.tStop.getZ().get_str();
    if (const SingleModeTelescope* single = dynamic_cast<SingleModeTelescope*>(&telescope)) {
        line << " randomSeed=" << single->randomSeed;
    }
    line << " limitingMagnitude=" << recordText(telescope.limitingMagnitude)
         << " FOV_DEG=" << recordText(telescope.FOV_DEG)
         << " maxZenithDistanceAngle_DEG=" << recordText(telescope.maxZenithDistanceAngle_DEG)
         << " minMoonDistanceAngle_DEG=" << recordText(telescope.minMoonDistanceAngle_DEG)
         << " minMoonPhase_DEG=" << recordText(telescope.minMoonPhase_DEG)
         << " recycleTime_DAY=" << telescope.recycleTime_DAY
         << " dutyCycle_SEC=" << telescope.dutyCycle_SEC
         << " dutyCycleMultiplicity=" << telescope.dutyCycleMultiplicity
         << " obscode=" << telescope.obscode;
    // The site as the run placed it (read once, by the start-up's check of the sites).
    if (telescope.observatory.isSet()) {
        const velkSolarSystem::Observatory& site = telescope.observatory.getRef();
        line << " lon=" << recordText(site.lon) << " pxy=" << recordText(site.pxy)
             << " pz=" << recordText(site.pz);
    }
    return line.str();
}

// "population <which> randomSeed=<seed> count=<NEOs generated>" for every seed, in seed order.
std::string populationLines(const char* which, const NEOList& neos) {
    std::map<int, unsigned long> counts;
    for (const osg::ref_ptr<NEO>& neo : neos) {
        ++counts[neo->randomSeed];
    }
    std::string lines;
    for (const auto& seed : counts) {
        lines += std::string("population ") + which + " randomSeed=" + std::to_string(seed.first)
                 + " count=" + std::to_string(seed.second) + "\n";
    }
    return lines;
}

// "replay <logical name> records=<n> digest=<FNV-1a 64 of those lines>", or "... none" when
// the file cannot be opened.
std::string replayLine(const char* logical, bool (*readRecord)(const char*, NEORecord&)) {
    const std::string name = resolveFileName(logical);
    const UniqueFile file(boinc_fopen(name.c_str(), "r"));
    if (!file) {
        return std::string("replay ") + logical + " none\n";
    }
    std::uint64_t digest = 14695981039346656037ULL;
    unsigned long records = 0;
    char line[kLineBufferSize];
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        NEORecord record;
        if (!readRecord(line, record)) {
            continue;
        }
        ++records;
        for (const char* c = line; *c != '\0'; ++c) {
            digest = (digest ^ static_cast<unsigned char>(*c)) * 1099511628211ULL;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, " records=%lu digest=%016" PRIx64 "\n", records, digest);
    return std::string("replay ") + logical + text;
}

// The first line in which two records differ, quoted; "(none)" past the end of one.
void firstDifference(const std::string& recorded, const std::string& current, std::string& was,
                     std::string& is) {
    std::istringstream a(recorded), b(current);
    std::string lineA, lineB;
    for (;;) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) {
            was = is = "(none)";
            return;
        }
        if (!moreA || !moreB || lineA != lineB) {
            was = moreA ? "\"" + lineA + "\"" : "(none)";
            is = moreB ? "\"" + lineB + "\"" : "(none)";
            return;
        }
    }
}

// Ends the run whose checkpoint cannot be continued with these inputs.
[[noreturn]] void refuseRestart(const std::string& why) {
    const std::string text = why
                             + "; a restart would mix the results of different inputs, so the run "
                               "does not go on: start it in a clean directory (or remove "
                               "checkpoint.dat to start this one from the beginning)";
    VELK_ERROR("%s", text.c_str());
    noteFailure(why + "; start the run in a clean directory");
    endRun(1);
}

// Checks that the checkpoint in the working directory belongs to the run's inputs; a missing or
// different record ends the run.
void checkInputRecord(const std::string& record) {
    std::ifstream in(kInputRecordFile, std::ios::binary);
    if (!in) {
        refuseRestart(std::string("checkpoint.dat has no record of the inputs it belongs to (")
                      + kInputRecordFile + " cannot be read)");
    }
    const std::string recorded((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (recorded != record) {
        std::string was, is;
        firstDifference(recorded, record, was, is);
        refuseRestart("checkpoint.dat belongs to other inputs: " + was + " in " + kInputRecordFile
                      + " is " + is + " now");
    }
}

}  // namespace

bool writeCheckpoint(const velk::Time& t, const TelescopeList& telescopes) {
    if (boinc_is_standalone()) {
        VELK_DEBUG("muSec: %Zi   JD: %.5Ff", t.getZ().get_mpz_t(),
                   velkSolarSystem::timeToJulian(t).get_mpf_t());
    }
    // The rename of "checkpoint.dat" is the one commit point. Before it every telescope's
    // state for t is on disk beside the state of the previous checkpoint, which a crash then
    // leaves in force (the restart removes the new one); after it the new states are renamed
    // into place, and a crash part-way is finished by the restart, which finds the states of
    // the time in "checkpoint.dat" still under their checkpoint names.
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        telescope->prepareCheckpoint(t);
    }
    if (!writeTimeFile(t)) {
        for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
            telescope->discardCheckpoint();
        }
        return false;
    }
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        telescope->commitCheckpoint(t);
    }
    return true;
}

bool writeTimeFile(const velk::Time& t) {
    return replaceFile("checkpoint.dat", t.getZ().get_str() + "\r\n");
}

bool readCheckpointTime(velk::Time& t) {
    const UniqueFile file(boinc_fopen("checkpoint.dat", "r"));
    if (!file) {
        return false;
    }
    velk::Z count(0);
    char rest[2] = {0, 0};
    // Exactly one integer, followed by nothing but white space.
    const int fields = gmp_fscanf(file.get(), "%Zi %1s", count.get_mpz_t(), rest);
    if (fields != 1) {
        VELK_ERROR("checkpoint.dat does not hold one integer; starting from the beginning");
        return false;
    }
    t = velk::Time::fromMicroseconds(count);
    return true;
}

// The telescopes' states of the checkpoint at run.t.
void restoreTelescopes(SurveyRun& run) {
    VELK_DEBUG("restoring from latest checkpoint data...");
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        telescope->readCheckpoint(run.t);
    }
}

bool readCheckpoint(SurveyRun& run) {
    if (!readCheckpointTime(run.t)) {
        return false;
    }
    restoreTelescopes(run);
    return true;
}

std::string inputRecord(const SurveyRun& run) {
    std::string record = "survey inputs\n";
    if (run.parameters.valid()) {
        const ParameterFile& p = *run.parameters;
        const std::pair<const char*, std::string> parameters[] = {
            {"orbit_a_AU_min",                recordText(p.orbit_a_AU_min)               },
            {"orbit_a_AU_max",                recordText(p.orbit_a_AU_max)               },
            {"orbit_e_min",                   recordText(p.orbit_e_min)                  },
            {"orbit_e_max",                   recordText(p.orbit_e_max)                  },
            {"orbit_i_DEG_min",               recordText(p.orbit_i_DEG_min)              },
            {"orbit_i_DEG_max",               recordText(p.orbit_i_DEG_max)              },
            {"Hmax",                          recordText(p.Hmax)                         },
            {"Ha",                            recordText(p.Ha)                           },
            {"detectionProbabilityThreshold", recordText(p.detectionProbabilityThreshold)},
            {"cacheNEOVector",                recordText(p.cacheNEOVector)               },
        };
        for (const auto& parameter : parameters) {
            record += std::string("parameter ") + parameter.first + "=" + parameter.second + "\n";
        }
    }
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        record += telescopeLine(*telescope) + "\n";
    }
    record += populationLines("real", run.realNEOs);
    record += populationLines("synthetic", run.syntheticNEOs);
    record += replayLine("NEO.real.log", &RealNEO::readRecord);
    record += replayLine("NEO.synthetic.log", &SyntheticNEO::readRecord);
    return record;
}

void resumeFromCheckpoint(SurveyRun& run) {
    // Every telescope's log is open before anything is written for the run.
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        if (!telescope->tpLogFD.valid()) {
            endRun(1);
        }
    }

    const std::string record = inputRecord(run);
    run.t = run.J2000;
    run.restarted = readCheckpointTime(run.t);
    if (run.restarted) {
        checkInputRecord(record);
        restoreTelescopes(run);
    } else {
        for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
            if (!telescope->clearPointingLog()) {
                endRun(1);
            }
            telescope->discardCheckpoint();
        }
        // Every checkpoint of this run comes after the record of its inputs.
        if (!replaceFile(kInputRecordFile, record)) {
            endRun(1);
        }
    }

    // The log files keep a limiting magnitude to three decimals; the sightings of this run's
    // telescopes held the telescope's own.
    std::map<std::string, velk::Double> limits;
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        limits[telescope->name] = telescope->limitingMagnitude;
    }
    for (const osg::ref_ptr<NEO>& neo : run.syntheticNEOs) {
        if (SyntheticNEO* synthetic = dynamic_cast<SyntheticNEO*>(neo.get())) {
            synthetic->restoreLimitingMagnitudes(limits);
        }
    }
    // The NEO logs, reloaded with the NEOs, may hold sightings made after the restart point
    // (or, without a checkpoint, by an interrupted first attempt). Every sighting of the run is
    // at J2000 or later.
    const velk::Time keepUpTo =
        run.restarted ? run.t : run.J2000 - velk::Time::fromMicroseconds(velk::Z(1));
    for (const NEOList* population : {&run.realNEOs, &run.syntheticNEOs}) {
        for (const osg::ref_ptr<NEO>& neo : *population) {
            neo->dropLogEntriesAfter(keepUpTo);
        }
    }
}

const ClientCheckpointCalls& boincCheckpointCalls() {
    static const ClientCheckpointCalls calls = {
        &boinc_time_to_checkpoint, &boinc_checkpoint_completed, &boinc_end_critical_section};
    return calls;
}

bool checkpointForClient(const velk::Time& t, const TelescopeList& telescopes,
                         const ClientCheckpointCalls& calls) {
    if (!calls.timeToCheckpoint()) {
        return true;
    }
    if (writeCheckpoint(t, telescopes)) {
        calls.checkpointCompleted();
        return true;
    }
    calls.endCriticalSection();
    return false;
}

bool retraceSteps(SurveyRun& run) {
    const velk::Time checkpointTime = run.t;
    // The last observation times the log replay gave, kept in case the steps cannot be retraced.
    std::vector<velk::Cache<velk::Time>> replayed;
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        replayed.push_back(telescope->lastObservationTime);
        telescope->lastObservationTime.unset();
    }

    bool reached = false;
    for (velk::Time t = run.J2000; !(t > run.stopTime);) {
        t = nextStepTime(run.telescopes, t, run.stopTime);
        if (t >= run.stopTime || t > checkpointTime) {
            break;
        }
        surveyStep(run, t, StepMode::GatesOnly);
        if (t == checkpointTime) {
            reached = true;
            break;
        }
    }
    if (!reached) {
        std::size_t k = 0;
        for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
            telescope->lastObservationTime = replayed[k++];
        }
        VELK_WARNING(
            "the steps of the run do not reach the checkpoint time %Zi; each telescope goes on "
            "from the last pointing in its log",
            checkpointTime.getZ().get_mpz_t());
    }
    return reached;
}
