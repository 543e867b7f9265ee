#include "survey/restart.h"

#include "solarSystem/calendar.h"
#include "survey/boincRun.h"
#include "survey/fileHandles.h"
#include "survey/inputFile.h"
#include "survey/inputText.h"
#include "survey/oppositionTelescope.h"
#include "survey/replaceFile.h"
#include "survey/sieveTelescope.h"
#include "survey/step.h"
#include "velk/cache.h"
#include "velk/debug.h"

#include <gmp.h>

#include <boinc/boinc_api.h>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

// The file that records what the checkpoints of the working directory belong to.
const char* const kInputRecordFile = "checkpoint.inputs";

// The first line of the record. The record of the earlier program began with "survey inputs"
// alone and held neither the ephemeris data nor the telescope order rule of this one.
const char* const kRecordHeader = "survey inputs 2";
const char* const kEarlierRecordHeader = "survey inputs";

// The words that begin the other lines of a record.
const char* const kRecordLineKinds[] = {"parameter ", "telescope ", "population ", "replay ",
                                        "ephemeris "};

// Largest "checkpoint.dat" read: one integer of some twenty digits and its line end.
constexpr std::uintmax_t kMaxTimeFileBytes = 1024;

// How much longer than this run's record a "checkpoint.inputs" is read: a record of other
// inputs may be longer, by other telescopes or populations, and the difference is reported.
constexpr std::uintmax_t kRecordReadMargin = 1 << 20;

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
// the file is missing, or "... unreadable" when it cannot be read whole (reported at error
// level: not a regular file, a read error).
// Returned:  bool  false for an unreadable file
bool replayLine(const char* logical, bool (*readRecord)(const char*, NEORecord&),
                std::string& text) {
    // Read and reported on by the replay before: this reading writes no report.
    const std::string name = resolveFileName(logical);
    FileReports unwritten(name, false);
    InputTextFile file(name, kAnySize, false, &unwritten);
    if (!file.isOpen()) {
        text = std::string("replay ") + logical + (file.missing() ? " none\n" : " unreadable\n");
        return file.missing();
    }
    std::uint64_t digest = 14695981039346656037ULL;
    unsigned long records = 0;
    InputLine line;
    while (file.next(line)) {
        NEORecord record;
        if (line.hasNul || line.tooLong || !readRecord(line.text.c_str(), record)) {
            continue;
        }
        ++records;
        for (const char c : line.text + "\n") {
            digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
    }
    if (file.failed()) {
        text = std::string("replay ") + logical + " unreadable\n";
        return false;
    }
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " records=%lu digest=%016" PRIx64 "\n", records, digest);
    text = std::string("replay ") + logical + numbers;
    return true;
}

// Ends the run whose checkpoint cannot be continued: the report gives why and what to do.
[[noreturn]] void refuseRestart(const std::string& why, const char* consequence) {
    const std::string text = why + "; " + consequence
                             + ", so the run does not go on: start it in a clean directory (or "
                               "remove checkpoint.dat to start this one from the beginning)";
    endRunOnFailure(text, why + "; start the run in a clean directory");
}

const char* const kWouldMix = "a restart would mix the results of different inputs";

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The name of a telescope line of a record: its second word.
std::string telescopeNameOf(const std::string& line) {
    const std::size_t start = std::strlen("telescope ");
    return line.substr(start, line.find(' ', start) - start);
}

// Whether two telescopes may see each other's pointings of one step: their simulated windows
// share an instant. Of two telescopes, the sky test of the one whose limiting magnitude is not
// 1.05 or more above the other's reads the other's pointings, and a sieve telescope reads the
// sightings the other records at the same time; telescopes are stepped in list order, so the
// one stepped second sees what the first did at that time, and their order matters.
bool mayShareSteps(const Telescope& a, const Telescope& b, const velk::Time& J2000) {
    const velk::Time aFrom = a.tStart < J2000 ? J2000 : a.tStart;
    const velk::Time bFrom = b.tStart < J2000 ? J2000 : b.tStart;
    return !(a.tStop < bFrom) && !(b.tStop < aFrom);
}

}  // namespace

std::string recordDamage(const std::string& recorded) {
    if (recorded.empty()) {
        return "it is empty";
    }
    for (const char c : recorded) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c != '\n' && (u < 32 || u > 126)) {
            return "it holds a byte that is not printable text";
        }
    }
    if (recorded.back() != '\n') {
        return "its last line is cut: " + shown(recorded.substr(recorded.rfind('\n') + 1));
    }
    const std::vector<std::string> lines = textLines(recorded);
    if (lines.front() != kRecordHeader && lines.front() != kEarlierRecordHeader) {
        return "its first line " + shown(lines.front()) + " is not \"" + kRecordHeader + "\"";
    }
    for (std::size_t k = 1; k < lines.size(); ++k) {
        bool known = false;
        for (const char* kind : kRecordLineKinds) {
            known = known || startsWith(lines[k], kind);
        }
        if (!known) {
            return "its line " + std::to_string(k + 1) + " " + shown(lines[k])
                   + " is no line of a record";
        }
    }
    return "";
}

std::string restartRefusal(const std::string& recorded, const std::string& current,
                           const TelescopeList& telescopes, const velk::Time& J2000) {
    const std::string damage = recordDamage(recorded);
    if (!damage.empty()) {
        return std::string(kInputRecordFile) + " is damaged (" + damage
               + "): it cannot tell which inputs checkpoint.dat belongs to";
    }
    if (recorded == current) {
        return "";
    }
    const std::vector<std::string> was = textLines(recorded);
    const std::vector<std::string> is = textLines(current);
    if (was.front() == kEarlierRecordHeader) {
        return std::string(kInputRecordFile)
               + " was written by an earlier version of the program, which did not record the "
                 "ephemeris data that checkpoint.dat was computed with";
    }
    // The same lines, but for the order of the telescopes?
    std::vector<std::string> wasOthers, isOthers, wasNames;
    std::multiset<std::string> wasTelescopes, isTelescopes;
    for (const std::string& line : was) {
        if (startsWith(line, "telescope ")) {
            wasTelescopes.insert(line);
            wasNames.push_back(telescopeNameOf(line));
        } else {
            wasOthers.push_back(line);
        }
    }
    for (const std::string& line : is) {
        if (startsWith(line, "telescope ")) {
            isTelescopes.insert(line);
        } else {
            isOthers.push_back(line);
        }
    }
    if (wasOthers == isOthers && wasTelescopes == isTelescopes) {
        std::map<std::string, std::size_t> recordedPlace;
        for (std::size_t k = 0; k < wasNames.size(); ++k) {
            recordedPlace[wasNames[k]] = k;
        }
        for (auto a = telescopes.begin(); a != telescopes.end(); ++a) {
            for (auto b = std::next(a); b != telescopes.end(); ++b) {
                if (recordedPlace[(*a)->name] > recordedPlace[(*b)->name]
                    && mayShareSteps(**a, **b, J2000)) {
                    return "checkpoint.dat belongs to other inputs: telescope [" + (*a)->name
                           + "] comes before telescope [" + (*b)->name
                           + "] now and after it in " + kInputRecordFile
                           + "; their windows overlap, so the one stepped second at a time sees "
                             "what the other did then, and the results depend on their order";
                }
            }
        }
        return "";
    }
    // The first line in which the two differ, quoted; "(none)" past the end of one.
    for (std::size_t k = 0;; ++k) {
        const bool moreWas = k < was.size();
        const bool moreIs = k < is.size();
        if (!moreWas || !moreIs || was[k] != is[k]) {
            return "checkpoint.dat belongs to other inputs: "
                   + (moreWas ? "\"" + was[k] + "\"" : std::string("(none)")) + " in "
                   + kInputRecordFile + " is "
                   + (moreIs ? "\"" + is[k] + "\"" : std::string("(none)")) + " now";
        }
    }
}

bool readRecordFile(const std::uintmax_t maxBytes, std::string& content, std::string& failure,
                    bool& missing) {
    OpenedInput input = openInput(kInputRecordFile, kAnySize);
    missing = input.missing;
    if (!input.file.valid()) {
        failure = input.refusal;
        return false;
    }
    const int error = readWhole(input.file, maxBytes, content);
    if (error == EFBIG) {
        failure = std::string(kInputRecordFile) + " holds " + std::to_string(input.size)
                  + " bytes, more than a record of these inputs";
        return false;
    }
    if (error != 0) {
        failure = std::string("cannot read file ") + kInputRecordFile + ": " + std::strerror(error);
        return false;
    }
    // As the other text files: a byte-order mark skipped, and any line end read as "\n" (a
    // line end before the end of the file is kept, a cut last line stays cut).
    if (beginsWithByteOrderMark(content)) {
        VELK_WARNING("%s", byteOrderMarkSkipped(kInputRecordFile).c_str());
        content.erase(0, 3);
    }
    std::string plain;
    for (std::size_t p = 0; p < content.size();) {
        const LineSpan line = lineAt(content, p);
        plain.append(content, p, line.length);
        if (line.next > p + line.length) {
            plain += '\n';
        }
        p = line.next;
    }
    content = plain;
    return true;
}

namespace {

// Checks that the checkpoint in the working directory belongs to the run's inputs; a missing,
// unreadable, damaged or different record ends the run.
void checkInputRecord(const std::string& record, const SurveyRun& run) {
    std::string recorded, failure;
    bool missing = false;
    if (!readRecordFile(record.size() + kRecordReadMargin, recorded, failure, missing)) {
        if (missing) {
            refuseRestart(std::string("checkpoint.dat has no record of the inputs it belongs to (")
                              + kInputRecordFile + " cannot be read)",
                          kWouldMix);
        }
        refuseRestart(failure + ": it cannot tell which inputs checkpoint.dat belongs to",
                      "a restart might mix the results of different inputs");
    }
    const std::string refusal = restartRefusal(recorded, record, run.telescopes, run.J2000);
    if (!refusal.empty()) {
        refuseRestart(refusal, startsWith(refusal, "checkpoint.dat belongs to other inputs")
                                   ? kWouldMix
                                   : "a restart might mix the results of different inputs");
    }
}

}  // namespace

bool writeCheckpoint(const velk::Time& t, const TelescopeList& telescopes,
                     const std::vector<const NEOList*>& populations) {
    if (boinc_is_standalone()) {
        VELK_DEBUG("muSec: %Zi   JD: %.5Ff", t.getZ().get_mpz_t(),
                   velkSolarSystem::timeToJulian(t).get_mpf_t());
    }
    // The NEO logs a checkpoint at t stands for hold nothing up to t that the run did not
    // record: what an earlier run left there and this one did not make again goes first.
    for (const NEOList* population : populations) {
        for (const osg::ref_ptr<NEO>& neo : *population) {
            neo->forgetLaterEntries(velk::Cache<velk::Time>(t));
        }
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

CheckpointTime readCheckpointTime(velk::Time& t, std::string& failure) {
    const OpenedInput input = openInput("checkpoint.dat", kAnySize);
    if (!input.file.valid() && input.missing) {
        return CheckpointTime::Absent;
    }
    std::string content;
    const int error = input.file.valid() ? readWhole(input.file, kMaxTimeFileBytes, content) : 0;
    if (!input.file.valid() || (error != 0 && error != EFBIG)) {
        failure = input.file.valid()
                      ? std::string("cannot read file checkpoint.dat: ") + std::strerror(error)
                      : input.refusal;
        reportFailure(failure);
        return CheckpointTime::Unreadable;
    }
    if (beginsWithByteOrderMark(content)) {
        VELK_WARNING("%s", byteOrderMarkSkipped("checkpoint.dat").c_str());
        content.erase(0, 3);
    }
    velk::Z count(0);
    char rest[2] = {0, 0};
    // Exactly one integer, followed by nothing but white space.
    if (error == EFBIG || content.find('\0') != std::string::npos
        || gmp_sscanf(content.c_str(), "%Zi %1s", count.get_mpz_t(), rest) != 1) {
        VELK_ERROR("checkpoint.dat does not hold one integer; starting from the beginning");
        return CheckpointTime::Damaged;
    }
    t = velk::Time::fromMicroseconds(count);
    return CheckpointTime::Restored;
}

// The telescopes' states of the checkpoint at run.t. Every pointing log is checked first, each
// damaged line reported: a damaged log ends the run before a telescope finishes a commit that a
// crash interrupted, so having changed no file.
void restoreTelescopes(SurveyRun& run) {
    VELK_DEBUG("restoring from latest checkpoint data...");
    std::string damage;
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        const std::string fault = telescope->checkPointingLog(run.t);
        if (damage.empty()) {
            damage = fault;
        }
    }
    if (!damage.empty()) {
        refuseRestart(damage, "the pointings up to the checkpoint cannot be restored");
    }
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        telescope->readCheckpoint(run.t);
    }
}

bool readCheckpoint(SurveyRun& run) {
    std::string failure;
    switch (readCheckpointTime(run.t, failure)) {
        case CheckpointTime::Restored:
            restoreTelescopes(run);
            return true;
        case CheckpointTime::Unreadable:
            endRun(1);
        case CheckpointTime::Absent:
        case CheckpointTime::Damaged:
            break;
    }
    return false;
}

bool inputRecord(const SurveyRun& run, std::string& record) {
    record = std::string(kRecordHeader) + "\n";
    if (run.parameters.valid()) {
        const ParameterFile& p = *run.parameters;
        // The cache switch changes the speed of the NEO geometry, not its results: it is not
        // recorded, and a restart may change it.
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
    std::string real, synthetic;
    const bool replayable = replayLine("NEO.real.log", &RealNEO::readRecord, real)
                            & replayLine("NEO.synthetic.log", &SyntheticNEO::readRecord, synthetic);
    record += real + synthetic;
    record +=
        "ephemeris " + (run.ephemerisData.empty() ? std::string("none") : run.ephemerisData) + "\n";
    return replayable;
}

std::string inputRecord(const SurveyRun& run) {
    std::string record;
    inputRecord(run, record);
    return record;
}

void resumeFromCheckpoint(SurveyRun& run) {
    // Every telescope's log is open before anything is written for the run.
    for (const TelescopeList* telescopes : {&run.telescopes, &run.leftOutTelescopes}) {
        for (const osg::ref_ptr<Telescope>& telescope : *telescopes) {
            if (!telescope->tpLogFD.valid()) {
                endRun(1);
            }
        }
    }

    std::string record;
    if (!inputRecord(run, record)) {
        endRun(1);  // a replay input that cannot be read whole (reported)
    }
    run.t = run.J2000;
    std::string failure;
    const CheckpointTime found = readCheckpointTime(run.t, failure);
    if (found == CheckpointTime::Unreadable) {
        // Starting from the beginning would recompute, and rewrite, what the checkpoint holds.
        endRun(1);
    }
    run.restarted = found == CheckpointTime::Restored;
    if (run.restarted) {
        checkInputRecord(record, run);
        if (run.t < run.J2000 || !(run.t < run.stopTime)) {
            refuseRestart(formatted("checkpoint.dat holds the time %Zi us, outside the survey's "
                                    "times [%Zi, %Zi) us (from J2000 to the stop time)",
                                    run.t.getZ().get_mpz_t(), run.J2000.getZ().get_mpz_t(),
                                    run.stopTime.getZ().get_mpz_t()),
                          "no step of a run of these inputs is made at that time");
        }
        restoreTelescopes(run);
    } else {
        // The pointing logs were opened at their start, which the run writes over; what an
        // earlier run left beyond the lines of this one is cut at its first checkpoint or at
        // its end (Telescope::cutPointingLog).
        for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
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
    // (or, without a checkpoint, by an earlier run). Every sighting of the run is at J2000 or
    // later. The files keep them until the run makes them again, a checkpoint passes them or
    // the run ends (NEO::dropLogEntriesAfter).
    const velk::Time keepUpTo =
        run.restarted ? run.t : run.J2000 - velk::Time::fromMicroseconds(velk::Z(1));
    for (const NEOList* population : {&run.realNEOs, &run.syntheticNEOs}) {
        for (const osg::ref_ptr<NEO>& neo : *population) {
            neo->dropLogEntriesAfter(keepUpTo);
        }
    }
}

void finishRestartState(SurveyRun& run) {
    CriticalSection section;
    // A log that the run never wrote is cut at its start: what an earlier run left goes.
    for (const TelescopeList* telescopes : {&run.telescopes, &run.leftOutTelescopes}) {
        for (const osg::ref_ptr<Telescope>& telescope : *telescopes) {
            telescope->cutPointingLog();
        }
    }
    for (const NEOList* population : {&run.realNEOs, &run.syntheticNEOs}) {
        for (const osg::ref_ptr<NEO>& neo : *population) {
            neo->forgetLaterEntries(velk::Cache<velk::Time>());
        }
    }
}

const ClientCheckpointCalls& boincCheckpointCalls() {
    static const ClientCheckpointCalls calls = {
        &boinc_time_to_checkpoint, &boinc_checkpoint_completed, &boinc_end_critical_section};
    return calls;
}

bool checkpointForClient(const velk::Time& t, const TelescopeList& telescopes,
                         const ClientCheckpointCalls& calls,
                         const std::vector<const NEOList*>& populations) {
    if (!calls.timeToCheckpoint()) {
        return true;
    }
    if (writeCheckpoint(t, telescopes, populations)) {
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
