#include "survey/startup.h"

#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "spice/spiceBodyPosVelCallback.h"
#include "survey/boincRun.h"
#include "survey/inputFile.h"
#include "survey/inputText.h"
#include "survey/neoFactory.h"
#include "survey/telescopeList.h"
#include "velk/debug.h"
#include "velk/ibps.h"
#include "velk/unit.h"
#include "velkInputOutput/mpcObsCodeFile.h"

#include <algorithm>
#include <boinc/boinc_api.h>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>

namespace {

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
    // The telescope name of a replayed record's entry, and its field in the record line.
    std::string (*recordName)(const NEO::LogEntry& entry);
    int nameField;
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

template <class Entry>
std::string recordName(const NEO::LogEntry& entry) {
    return static_cast<const Entry&>(entry).telescopeName.getRef();
}

const PopulationKind& kindOf(Population population) {
    static const PopulationKind kinds[] = {
        {"generating %i realNEOs, randomSeed: %i",
         "duplicate entry: already generated %i realNEOs using randomSeed: %i", "CONFLICT entry: already generated %i realNEOs using randomSeed: %i [now requested %i]",
         "log entry for real NEO, randomSeed: %i   id: %i",      "no matching real NEO found, randomSeed: %i   id: %i",      &makeFactory<RealNEO::NEOFactory>,
         &sampleReal,                                                                                                                                                             &RealNEO::readRecord,      &recordName<RealNEO::LogEntry>, 5},
        {"generating %i syntheticNEOs, randomSeed: %i",
         "duplicate entry: already generated %i realNEOs, randomSeed: %i",      "CONFLICT entry: already generated %i realNEOs, randomSeed: %i",
         "log entry for synthetic NEO, randomSeed: %i   id: %i", "no matching synthetic NEO found, randomSeed: %i   id: %i",
         &makeFactory<SyntheticNEO::NEOFactory>,                                                                                                                &sampleSynthetic, &SyntheticNEO::readRecord,
         &recordName<SyntheticNEO::LogEntry>,                                                                                                                                                                                                8},
    };
    return kinds[static_cast<int>(population)];
}

// Ends the run whose per-NEO logs hold damaged lines (neo.h), before it writes anything. What
// the user can do depends on whether the run would restart from a checkpoint: a restart uses
// the sightings of the logs, a run from the beginning sets them all aside.
[[noreturn]] void refuseDamagedLogs(const LogReloads& reloads) {
    const int more = reloads.damagedFiles - 1;
    const std::string which =
        reloads.firstDamage + " is damaged"
        + (more > 0 ? formatted(" (and %i more per-NEO log%s)", more, more == 1 ? "" : "s")
                    : std::string());
    const std::string outside =
        ": the program writes each per-NEO log whole, so the damage was done outside it";
    const std::string ends = "; the run ends here, before writing anything: ";
    if (!openInput("checkpoint.dat", kAnySize).missing) {
        endRunOnFailure(which + outside
                            + ", and a restart that passed over the line would write tables "
                              "without its sighting"
                            + ends
                            + "start it in a clean directory (or remove checkpoint.dat and the "
                              "damaged logs to start this one from the beginning)",
                        which + "; start the run in a clean directory");
    }
    endRunOnFailure(which + outside + ends
                        + "remove the damaged logs (this run starts from the beginning and "
                          "does not use what they hold) or start it in a clean directory",
                    which + "; remove the damaged logs or start the run in a clean directory");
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

namespace {

// Largest request file read: 16 MB hold more than a million request lines with comments.
constexpr std::uintmax_t kMaxRequestFileBytes = 16 << 20;

// Largest observatory-code table read: the Minor Planet Center's list holds some thousand
// lines of 80 characters, a few hundred kB.
constexpr std::uintmax_t kMaxObservatoryTableBytes = 16 << 20;

// Largest kernel read: the reader holds the whole file in memory. DE405 over its six centuries
// takes some 100 MB.
constexpr std::uintmax_t kMaxKernelBytes = std::uintmax_t(1) << 30;

// Opens an input that a library's own reader reads, checking that it is a regular file of at
// most maxBytes (openInput): the reader is then handed the descriptor, not the name, so that
// it reads the file checked here whatever takes the name meanwhile. A refusal is reported at
// error level, and the descriptor returned is then not valid.
FileDescriptor checkedInputFile(const std::string& fileName, const std::uintmax_t maxBytes) {
    OpenedInput input = openInput(fileName, maxBytes);
    if (!input.file.valid()) {
        VELK_ERROR("%s", input.refusal.c_str());
    }
    return std::move(input.file);
}

// Reads the observatory-code table once from its checked descriptor and gives every telescope
// its site (a table that cannot be read whole, reported by the reader, gives none).
void readSites(const TelescopeList& telescopes, const std::string& fileName,
               const FileDescriptor& file) {
    osg::ref_ptr<velkInputOutput::MPCObsCodeFile> table = new velkInputOutput::MPCObsCodeFile;
    table->setFileName(fileName);
    const bool whole = table->readFrom(file.get());
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        telescope->takeObservatory(whole ? &table->data.observatories : nullptr);
    }
}

// "<origin of a>: <value of a> is above <b> <value of b> (<origin of b>)" when a > b.
bool checkOrder(const ParameterFile& parameters, const char* minName,
                const velk::Cache<velk::Double>& min, const char* maxName,
                const velk::Cache<velk::Double>& max) {
    if (!(min.getRef() > max.getRef())) {
        return true;
    }
    VELK_ERROR("%s: %Fg is above %s %Fg (%s)", parameters.origin(minName).c_str(),
               min.getRef().get_mpf_t(), maxName, max.getRef().get_mpf_t(),
               parameters.origin(maxName).c_str());
    return false;
}

}  // namespace

bool checkParameters(const ParameterFile& parameters) {
    bool usable = true;
    const velk::Double threshold = parameters.detectionProbabilityThreshold.get();
    if (threshold < velk::zero() || threshold > velk::one()) {
        VELK_ERROR("%s: %Fg is outside [0, 1]",
                   parameters.origin("detectionProbabilityThreshold").c_str(),
                   threshold.get_mpf_t());
        usable = false;
    }
    // Limits in the wrong order would make every draw fall outside them.
    usable = checkOrder(parameters, "orbit_a_AU_min", parameters.orbit_a_AU_min, "orbit_a_AU_max",
                        parameters.orbit_a_AU_max)
             && usable;
    usable = checkOrder(parameters, "orbit_e_min", parameters.orbit_e_min, "orbit_e_max",
                        parameters.orbit_e_max)
             && usable;
    usable = checkOrder(parameters, "orbit_i_DEG_min", parameters.orbit_i_DEG_min,
                        "orbit_i_DEG_max", parameters.orbit_i_DEG_max)
             && usable;
    // An orbit with e >= 1 is not closed: its geometry divides by 1 - e.
    if (!(parameters.orbit_e_max.get() < velk::one())) {
        VELK_ERROR("%s: %Fg admits eccentricities of 1 and above, which are no closed orbits",
                   parameters.origin("orbit_e_max").c_str(),
                   parameters.orbit_e_max.get().get_mpf_t());
        usable = false;
    }
    // Hmax is a magnitude of the survey's span; Ha, the mean of Hmax - H, a width within it.
    // Only the size of the Laplace deviate of width Ha enters H, and its size is the same for
    // either sign of the width (NEOFactory::sampleRealNEO draws it with |Ha|).
    const velk::Double Hmax = parameters.Hmax.get();
    if (!(Hmax >= kMinAbsoluteMagnitude && Hmax <= kMaxAbsoluteMagnitude)) {
        VELK_ERROR("%s: %Fg is outside [%g, %g], the absolute magnitudes the survey works with",
                   parameters.origin("Hmax").c_str(), Hmax.get_mpf_t(), kMinAbsoluteMagnitude,
                   kMaxAbsoluteMagnitude);
        usable = false;
    }
    const velk::Double Ha = parameters.Ha.get();
    const double span = kMaxAbsoluteMagnitude - kMinAbsoluteMagnitude;
    if (!(Ha >= -span && Ha <= span)) {
        VELK_ERROR(
            "%s: %Fg is outside [%g, %g]: the width of the spread of absolute magnitudes "
            "below Hmax is no wider than the %g magnitudes the survey works with",
            parameters.origin("Ha").c_str(), Ha.get_mpf_t(), -span, span, span);
        usable = false;
    } else if (Ha < 0) {
        const velk::Double width = -Ha;
        VELK_WARNING(
            "%s: %Fg is negative; its sign is not used: the absolute magnitudes spread "
            "below Hmax as for a width of %Fg",
            parameters.origin("Ha").c_str(), Ha.get_mpf_t(), width.get_mpf_t());
    }
    if (!NEOFactory::checkLimits(parameters.orbit_a_AU_min.get(), parameters.orbit_a_AU_max.get(),
                                 parameters.orbit_e_min.get(), parameters.orbit_e_max.get(),
                                 parameters.orbit_i_DEG_min.get(),
                                 parameters.orbit_i_DEG_max.get())) {
        VELK_ERROR(
            "the orbit limits of the survey parameters (%s) admit no NEO",
            parameters.sourceName.empty() ? "not read from a file" : parameters.sourceName.c_str());
        usable = false;
    }
    return usable;
}

namespace {

// The simulated part of a telescope's window, both ends included.
struct SimulatedWindow {
    velk::Time from, to;
    const Telescope* telescope;
};

// The simulated parts of the windows, in list order; a window that ends before J2000 has none.
std::vector<SimulatedWindow> simulatedWindows(const TelescopeList& telescopes,
                                              const velk::Time& J2000) {
    std::vector<SimulatedWindow> windows;
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        // The part of a window before J2000 is never simulated.
        const velk::Time from = telescope->tStart < J2000 ? J2000 : telescope->tStart;
        if (!(telescope->tStop < from)) {
            windows.push_back({from, telescope->tStop, telescope.get()});
        }
    }
    return windows;
}

// A distance between two bodies that the ephemeris must give at every time of a window.
struct DistanceRange {
    const char* body;      // SPICE name of the body
    const char* observer;  // SPICE name of the body it is seen from
    velk::Unit::LengthUnit unit;
    const char* unitName;
    double min, max;   // the range, in unit
    const char* what;  // where the body truly lies, for the report
};

const DistanceRange kDistanceRanges[] = {
    {"EARTH", "SUN",   velk::Unit::AU, "AU", 0.97,         1.03,
     "the Earth's orbit runs from 0.983 to 1.017 AU from the Sun"     },
    {"MOON",  "EARTH", velk::Unit::KM, "km", 0.9 * 384400, 1.1 * 384400,
     "the Moon's orbit runs from 356,400 to 406,700 km from the Earth"},
};

// Whether the ephemeris gives each distance within its range at the start of a window, at
// every day after it and at its stop; the first time it does not is reported.
bool checkDistances(const SimulatedWindow& window, const std::string& kernelName,
                    FileReports& reports) {
    velkSPICE::SPICE* spice = velkSPICE::SPICE::obj();
    const velk::Time day(1, 0, 0, 0, 0);
    bool usable = true;
    for (const DistanceRange& range : kDistanceRanges) {
        for (velk::Time t = window.from;; t += day) {
            const velk::Time at = t < window.to ? t : window.to;
            velk::Vector r, v;
            spice->getPosVel(range.body, at, range.observer, r, v);
            const double d = velk::FromUnits(r.length(), range.unit, velk::Z(-1)).get_d();
            if (!(d >= range.min && d <= range.max)) {
                reports.error(
                    formatted("%s gives the %s %g %s from the %s at JD %.5Ff, in the window of "
                              "telescope [%s]; %s: its data are damaged",
                              kernelName.c_str(), range.body, d, range.unitName, range.observer,
                              velkSolarSystem::timeToJulian(at).get_mpf_t(),
                              window.telescope->name.c_str(), range.what));
                usable = false;
                break;
            }
            if (!(at < window.to)) {
                break;
            }
        }
    }
    return usable;
}

}  // namespace

bool checkEphemeris(const TelescopeList& telescopes, const velk::Time& J2000,
                    const std::string& kernelName) {
    velkSPICE::SPICE* spice = velkSPICE::SPICE::obj();
    // Up to three reports for each telescope window, bounded as those about a file's lines.
    FileReports reports(kernelName);
    bool usable = true;
    for (const SimulatedWindow& window : simulatedWindows(telescopes, J2000)) {
        bool covered = true;
        for (const char* body : {"SUN", "EARTH", "MOON"}) {
            std::string gap;
            if (!spice->covers(body, window.from, window.to, gap)) {
                reports.error(formatted(
                    "%s cannot give the %s from JD %.5Ff to JD %.5Ff, the window of telescope "
                    "[%s]: %s",
                    kernelName.c_str(), body,
                    velkSolarSystem::timeToJulian(window.from).get_mpf_t(),
                    velkSolarSystem::timeToJulian(window.to).get_mpf_t(),
                    window.telescope->name.c_str(), gap.c_str()));
                covered = false;
            }
        }
        usable = covered && checkDistances(window, kernelName, reports) && usable;
    }
    return usable;
}

std::string ephemerisDigest(const TelescopeList& telescopes, const velk::Time& J2000,
                            const std::string& kernelName) {
    std::vector<SimulatedWindow> windows = simulatedWindows(telescopes, J2000);
    std::sort(windows.begin(), windows.end(),
              [](const SimulatedWindow& a, const SimulatedWindow& b) { return a.from < b.from; });
    // Overlapping windows merged: the times read, whatever the order of the telescopes.
    std::vector<std::pair<velk::Time, velk::Time>> spans;
    for (const SimulatedWindow& window : windows) {
        if (!spans.empty() && !(spans.back().second < window.from)) {
            if (spans.back().second < window.to) {
                spans.back().second = window.to;
            }
        } else {
            spans.emplace_back(window.from, window.to);
        }
    }
    velkSPICE::SPICE* spice = velkSPICE::SPICE::obj();
    std::uint64_t digest = 14695981039346656037ULL;
    for (const char* body : {"SUN", "EARTH", "MOON"}) {
        for (const auto& span : spans) {
            spice->addDataDigest(body, span.first, span.second, digest);
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64, digest);
    return kernelName + " data=" + text;
}

namespace {

// Whether a line is meant as a request: its first character other than a blank is a digit, or a
// sign or a decimal point followed by one. A line that begins with a word is a header or a note.
bool beginsWithANumber(const std::string& text) {
    const std::size_t p = text.find_first_not_of(" \t\r\v\f");
    if (p == std::string::npos) {
        return false;
    }
    const std::size_t digit = text[p] == '+' || text[p] == '-' || text[p] == '.' ? p + 1 : p;
    return digit < text.size() && text[digit] >= '0' && text[digit] <= '9';
}

}  // namespace

bool readRequests(const std::string& fileName, RequestList& requests, FileReports& reports) {
    InputTextFile file(fileName, kMaxRequestFileBytes, true, &reports);
    if (!file.isOpen()) {
        return false;
    }
    bool usable = true;
    InputLine line;
    while (file.nextEntry(line, usable)) {
        const std::vector<std::string> words = splitWords(line.text);
        const std::string where = file.where(line);
        const char* const fieldNames[2] = {"field 1 (count)", "field 2 (seed)"};
        long long values[2] = {0, 0};
        IntegerWord read[2] = {IntegerWord::NotAnInteger, IntegerWord::NotAnInteger};
        for (std::size_t k = 0; k < 2 && k < words.size(); ++k) {
            read[k] = parseInteger(words[k], INT_MIN, INT_MAX, values[k]);
        }
        // A request is a line that begins with two integers. A line that begins with a word (a
        // header, a note) is no request and is passed over; one that begins with a number is a
        // request, and one that does not give its two integers (cut short, a count of 1.5) is
        // damaged: skipped, its NEOs would be missing from a run that seemed to succeed.
        if (read[0] == IntegerWord::NotAnInteger || read[1] == IntegerWord::NotAnInteger) {
            if (beginsWithANumber(line.text)) {
                file.report(true, where + ": " + shown(line.text)
                                      + " begins with a number but is not a request (a count and "
                                        "a seed, two integers)");
                usable = false;
            } else {
                file.report(false, where + ": " + shown(line.text)
                                       + " is not a request (a count and a seed); line skipped");
            }
            continue;
        }
        std::vector<std::string> fields;
        file.fields(line, 2, "count seed", fields);
        bool lineUsable = true;
        for (int k = 0; k < 2; ++k) {
            if (read[k] == IntegerWord::OutOfRange) {
                file.report(true, where + ", " + fieldNames[k] + ": " + shown(words[k])
                                      + " is outside the range of int");
                lineUsable = false;
            }
        }
        if (lineUsable && values[0] < 0) {
            file.report(true,
                        where + ", " + fieldNames[0] + ": " + shown(words[0]) + " is negative");
            lineUsable = false;
        }
        if (lineUsable && values[0] > kMaxRequestedNEOs) {
            file.report(true,
                        formatted("%s, %s: %s is above the limit of %lli NEOs a run", where.c_str(),
                                  fieldNames[0], shown(words[0]).c_str(), kMaxRequestedNEOs));
            lineUsable = false;
        }
        if (!lineUsable) {
            usable = false;
            continue;
        }
        PopulationRequest request;
        request.line = line.number;
        request.count = static_cast<unsigned int>(values[0]);
        request.seed = static_cast<int>(values[1]);
        requests.push_back(request);
    }
    return usable && !file.failed();
}

bool checkRequests(const std::string& realFile, const RequestList& real,
                   FileReports& syntheticReports, const RequestList& synthetic) {
    bool usable = true;
    std::map<int, int> realSeeds;  // seed -> line of its first request in the real file
    long long total = 0;           // NEOs the first request of each seed generates
    for (const PopulationRequest& request : real) {
        if (realSeeds.emplace(request.seed, request.line).second) {
            total += request.count;
        }
    }
    std::map<int, int> syntheticSeeds;
    for (const PopulationRequest& request : synthetic) {
        const auto used = realSeeds.find(request.seed);
        if (used != realSeeds.end()) {
            syntheticReports.error(formatted(
                "%s line %i, field 2 (seed): randomSeed %i is already used by %s line %i; a "
                "seed serves one request over both files, so this request would generate no NEO",
                syntheticReports.fileName().c_str(), request.line, request.seed, realFile.c_str(),
                used->second));
            usable = false;
        } else if (syntheticSeeds.emplace(request.seed, request.line).second) {
            total += request.count;
        }
    }
    if (total > kMaxRequestedNEOs) {
        VELK_ERROR("%s and %s request %lli NEOs in all, above the limit of %lli NEOs a run",
                   realFile.c_str(), syntheticReports.fileName().c_str(), total, kMaxRequestedNEOs);
        usable = false;
    }
    return usable;
}

void generatePopulation(Population population, const RequestList& lines,
                        const ParameterFile& parameters, const velk::Time& J2000,
                        RequestTable& requests, NEOList& neos, FileReports& reports) {
    const PopulationKind& kind = kindOf(population);
    for (const PopulationRequest& request : lines) {
        const int count = static_cast<int>(request.count);
        const int seed = request.seed;
        const auto used = requests.find(seed);
        if (used != requests.end()) {
            const unsigned int recorded = used->second.get();
            if (recorded == request.count) {
                reports.debug(formatted(kind.duplicateRequest, recorded, seed));
            } else {
                reports.debug(formatted(kind.conflictingRequest, recorded, seed, count));
            }
            continue;
        }
        requests[seed].set(request.count);
        reports.debug(formatted(kind.generating, count, seed));
        // A factory seeds its generator, which takes about a millisecond: a request of no NEO
        // needs none.
        if (request.count == 0) {
            continue;
        }
        const velk::Double aMin = parameters.orbit_a_AU_min.get();
        const velk::Double aMax = parameters.orbit_a_AU_max.get();
        const velk::Double eMin = parameters.orbit_e_min.get();
        const velk::Double eMax = parameters.orbit_e_max.get();
        const velk::Double iMin = parameters.orbit_i_DEG_min.get();
        const velk::Double iMax = parameters.orbit_i_DEG_max.get();
        const osg::ref_ptr<NEOFactory> factory =
            kind.makeFactory(aMin, aMax, eMin, eMax, iMin, iMax, seed);
        for (unsigned int k = 0; k < request.count; ++k) {
            const osg::ref_ptr<NEO> neo = kind.sample(*factory, J2000, parameters);
            if (!neo) {
                break;  // the factory gave up (reported); more draws would give up as well
            }
            neos.push_back(neo);
        }
    }
    reports.summarize();
}

bool replayRecords(Population population, const std::string& fileName, const NEOList& neos,
                   const velk::Time& validFrom, const velk::Time& validTo) {
    const PopulationKind& kind = kindOf(population);
    InputTextFile file(fileName, kAnySize, false);
    if (!file.isOpen()) {
        if (file.missing()) {
            return true;
        }
        noteFailure(file.refusal());
        return false;
    }
    // The NEOs by (seed, id): a record goes to the first of the list that has its pair.
    std::map<std::pair<int, int>, NEO*> index;
    for (const osg::ref_ptr<NEO>& neo : neos) {
        index.emplace(std::make_pair(neo->randomSeed, neo->id), neo.get());
    }
    std::set<const NEO*> touched;  // NEOs that took a record
    std::vector<const NEO*> touchedInOrder;
    InputLine line;
    while (file.next(line)) {
        if (!file.checkText(line, "; record skipped")) {
            continue;
        }
        NEORecord record;
        if (!kind.readRecord(line.text.c_str(), record)) {
            continue;
        }
        const std::string where = file.where(line);
        const std::string name = kind.recordName(*record.entry);
        if (!isSafeFileNameWord(name)) {
            file.report(true,
                        formatted("%s, field %i (telescope name): %s is not 1 to 64 characters "
                                  "of A-Z a-z 0-9 _ + - . (not starting with .); record "
                                  "skipped",
                                  where.c_str(), kind.nameField, shown(name).c_str()));
            continue;
        }
        if (record.t < validFrom || !(record.t < validTo)) {
            file.report(true, formatted("%s, field 1 (time): %Zi us is outside the survey's times "
                                        "[%Zi, %Zi) us (from J2000 to the stop time); record "
                                        "skipped",
                                        where.c_str(), record.t.getZ().get_mpz_t(),
                                        validFrom.getZ().get_mpz_t(), validTo.getZ().get_mpz_t()));
            continue;
        }
        if (population == Population::Real) {
            const velk::Double& p =
                static_cast<const RealNEO::LogEntry&>(*record.entry).probability.getRef();
            if (p < velk::zero() || p > velk::one()) {
                file.report(true, formatted("%s, field 4 (probability): %Fg is outside [0, 1]; "
                                            "record skipped",
                                            where.c_str(), p.get_mpf_t()));
                continue;
            }
        }
        if (boinc_is_standalone()) {
            file.trace(formatted(kind.replayedRecord, record.randomSeed, record.id));
        }
        const auto match = index.find(std::make_pair(record.randomSeed, record.id));
        if (match == index.end()) {
            file.report(true, formatted(kind.unmatchedRecord, record.randomSeed, record.id));
            continue;
        }
        // Each NEO's log file is rewritten once, after its last record: a NEO of many records
        // would otherwise write its growing log once per record.
        NEO* neo = match->second;
        if (neo->storeLogEntry(record.t, record.entry.get()) && touched.insert(neo).second) {
            touchedInOrder.push_back(neo);
        }
        file.trace("match found");
    }
    for (const NEO* neo : touchedInOrder) {
        neo->rewriteLog();
    }
    if (file.failed()) {
        noteFailure(file.refusal());
        return false;
    }
    return true;
}

void startUp(SurveyRun& run) {
    velk::Debug::obj()->initTimer();
    beginRun();
    velkSPICE::SPICE::setErrorOutput("cspice.error");

    // Every input is read and checked before the first output file is created or changed, and
    // the faults of all of them are reported before the run ends for any: an input is checked
    // as far as the inputs it depends on could be read.
    bool usable = true;
    run.parameters = new ParameterFile;
    if (run.parameters->read(resolveFileName("param.conf"))) {
        run.parameters->print();
        usable = checkParameters(*run.parameters);
    } else {
        usable = false;
    }
    if (!usable) {
        VELK_ERROR("the survey parameters cannot be used");
    }

    run.J2000 = velkSolarSystem::J2000();
    const bool telescopesRead =
        readTelescope(run.telescopes, resolveFileName("telescope.conf"), &run.leftOutTelescopes);
    if (!telescopesRead) {
        VELK_ERROR("problems while reading telescope configuration file");
        usable = false;
    }
    const std::string sites = resolveFileName("obscode.dat");
    const FileDescriptor sitesFile = checkedInputFile(sites, kMaxObservatoryTableBytes);
    if (!sitesFile.valid()) {
        VELK_ERROR("the observatory-code table cannot be used");
        usable = false;
    } else if (telescopesRead) {
        readSites(run.telescopes, sites, sitesFile);
        if (!checkObservatories(run.telescopes)) {
            VELK_ERROR("a telescope's site cannot be used");
            usable = false;
        }
    }

    const std::string realFile = resolveFileName("realNEO.gen");
    const std::string syntheticFile = resolveFileName("syntheticNEO.gen");
    RequestList real, synthetic;
    FileReports realReports(realFile), syntheticReports(syntheticFile);
    const bool realRead = readRequests(realFile, real, realReports);
    const bool syntheticRead = readRequests(syntheticFile, synthetic, syntheticReports);
    const bool requestsUsable =
        realRead && syntheticRead && checkRequests(realFile, real, syntheticReports, synthetic);
    realReports.summarize();
    syntheticReports.summarize();
    if (!requestsUsable) {
        VELK_ERROR("the population requests cannot be used");
        usable = false;
    }

    // The replay inputs are optional, but one that is there must be a file (read later, after
    // the restart point).
    for (const char* replay : {"NEO.real.log", "NEO.synthetic.log"}) {
        const OpenedInput input = openInput(resolveFileName(replay), kAnySize);
        if (!input.file.valid() && !input.missing) {
            VELK_ERROR("%s", input.refusal.c_str());
            usable = false;
        }
    }

    // Last, as a kernel that the reader finds damaged ends the process there.
    velkSPICE::SPICE* spice = velkSPICE::SPICE::obj();
    spice->defaultObserver.set("SSB");
    const std::string kernel = resolveFileName("de405.bsp");
    const FileDescriptor kernelFile = checkedInputFile(kernel, kMaxKernelBytes);
    if (!kernelFile.valid()) {
        VELK_ERROR("the ephemeris kernel cannot be used");
        usable = false;
    } else {
        spice->loadKernel(kernel, kernelFile.get());
        if (telescopesRead) {
            if (checkEphemeris(run.telescopes, run.J2000, kernel)) {
                run.ephemerisData = ephemerisDigest(run.telescopes, run.J2000, "de405.bsp");
            } else {
                VELK_ERROR("the ephemeris kernel cannot be used for the telescope windows");
                usable = false;
            }
        }
    }
    if (!usable) {
        VELK_ERROR("the inputs above cannot be used; the run ends here, before writing anything");
        endRun(1);
    }

    run.stopTime = run.J2000;
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        if (!(telescope->tStop < run.stopTime)) {
            run.stopTime = telescope->tStop;
        }
    }
    run.threshold = run.parameters->detectionProbabilityThreshold.get();
    run.cacheNEOVector = run.parameters->cacheNEOVector.get() != 0;
    VELK_DEBUG(run.cacheNEOVector ? "cacheNEOVector ENABLED" : "cacheNEOVector DISABLED");

    RequestTable requests;
    generatePopulation(Population::Real, real, *run.parameters, run.J2000, requests, run.realNEOs,
                       realReports);
    generatePopulation(Population::Synthetic, synthetic, *run.parameters, run.J2000, requests,
                       run.syntheticNEOs, syntheticReports);
    // Each NEO reloaded its log when it was created.
    const LogReloads reloads = endLogReloads();
    if (reloads.damagedFiles > 0) {
        refuseDamagedLogs(reloads);
    }
    run.realNEOs.sort(compareNEOByIdAndSeed);
    run.syntheticNEOs.sort(compareNEOByIdAndSeed);

    openPointingLogs(run.telescopes);
    openPointingLogs(run.leftOutTelescopes);
}
