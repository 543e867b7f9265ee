#include "survey/telescopeList.h"

#include "solarSystem/calendar.h"
#include "survey/inputText.h"
#include "survey/oppositionTelescope.h"
#include "survey/sieveTelescope.h"
#include "velk/debug.h"

#include <gmp.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>

namespace {

// Largest "telescope.conf" read: every telescope opens a log file of its own, so the list holds
// at most some thousand lines of at most 1023 characters, with their comments.
constexpr std::uintmax_t kMaxTelescopeFileBytes = 16 << 20;

// The fields of a line of "telescope.conf", numbered from 1 in reports.
constexpr int kFieldCount = 14;
enum Field {
    kMode,
    kStartDay,
    kStopDay,
    kRandomSeed,
    kLimitingMagnitude,
    kFOV,
    kMaxZenithDistance,
    kMinMoonDistance,
    kMinMoonPhase,
    kRecycleTime,
    kDutyCycle,
    kDutyCycleMultiplicity,
    kObscode,
    kName,
};
const char* const kFieldNames[kFieldCount] = {"mode",
                                              "start_DAY",
                                              "stop_DAY",
                                              "randomSeed",
                                              "limitingMagnitude",
                                              "FOV_DEG",
                                              "maxZenithDistanceAngle_DEG",
                                              "minMoonDistanceAngle_DEG",
                                              "minMoonPhase_DEG",
                                              "recycleTime_DAY",
                                              "dutyCycle_SEC",
                                              "dutyCycleMultiplicity",
                                              "obscode",
                                              "name"};

// The fields of one line, converted and checked one by one; every fault is reported with the
// file, the line and the field.
class LineFields {
public:
    LineFields(const InputTextFile& file, const InputLine& line, std::vector<std::string> words)
        : file_(file), line_(line), words_(std::move(words)) {}

    bool usable() const { return usable_; }
    const std::string& word(const Field field) const { return words_[field]; }

    // "<file> line <n>, field <k> (<name>)".
    std::string where(const Field field) const {
        return file_.where(line_) + ", field " + std::to_string(field + 1) + " ("
               + kFieldNames[field] + ")";
    }

    // Reports a fault of a field: "<where>: [word] <problem>".
    void refuse(const Field field, const std::string& problem) {
        file_.report(true, where(field) + ": " + shown(word(field)) + " " + problem);
        usable_ = false;
        converted_[field] = false;
    }

    // Reports the fault of a converted field when the condition does not hold.
    void require(const Field field, const bool condition, const std::string& problem) {
        if (converted_[field] && !condition) {
            refuse(field, problem);
        }
    }

    // The field as an int; 0 (reported) when it is not one.
    int integer(const Field field) {
        long long value = 0;
        switch (parseInteger(word(field), INT_MIN, INT_MAX, value)) {
            case IntegerWord::Valid:
                converted_[field] = true;
                return static_cast<int>(value);
            case IntegerWord::OutOfRange:
                refuse(field, "is outside the range of int");
                return 0;
            case IntegerWord::NotAnInteger:
                break;
        }
        refuse(field, "is not an integer");
        return 0;
    }

    // The field as a decimal number; 0 (reported) when it is not one.
    velk::Double real(const Field field) {
        velk::Double value;
        if (!parseReal(word(field), value)) {
            refuse(field, "is not a decimal number");
            return velk::zero();
        }
        converted_[field] = true;
        return value;
    }

    // The field as a word that may become part of a file name.
    std::string fileNameWord(const Field field) {
        converted_[field] = true;
        require(field, isSafeFileNameWord(word(field)),
                "is not 1 to 64 characters of A-Z a-z 0-9 _ + - . (not starting with .)");
        return word(field);
    }

    bool converted(const Field field) const { return converted_[field]; }

private:
    const InputTextFile& file_;
    const InputLine& line_;
    const std::vector<std::string> words_;
    bool converted_[kFieldCount] = {};
    bool usable_ = true;
};

// The settings of a line of 14 fields, each checked; false when any is refused (reported).
bool readSettings(LineFields& fields, TelescopeSettings& s) {
    s.mode = fields.integer(kMode);
    fields.require(kMode, s.mode == 1 || s.mode == 2, "is not 1 (opposition) or 2 (sieve)");
    s.start_DAY = fields.integer(kStartDay);
    s.stop_DAY = fields.integer(kStopDay);
    s.randomSeed = fields.integer(kRandomSeed);
    s.limitingMagnitude = fields.real(kLimitingMagnitude);
    s.FOV_DEG = fields.real(kFOV);
    s.maxZenithDistanceAngle_DEG = fields.real(kMaxZenithDistance);
    s.minMoonDistanceAngle_DEG = fields.real(kMinMoonDistance);
    s.minMoonPhase_DEG = fields.real(kMinMoonPhase);
    s.recycleTime_DAY = fields.integer(kRecycleTime);
    s.dutyCycle_SEC = fields.integer(kDutyCycle);
    s.dutyCycleMultiplicity = fields.integer(kDutyCycleMultiplicity);
    s.obscode = fields.fileNameWord(kObscode);
    s.name = fields.fileNameWord(kName);

    if (fields.converted(kStartDay) && fields.converted(kStopDay)) {
        fields.require(kStartDay, s.start_DAY <= s.stop_DAY,
                       "is after stop_DAY " + std::to_string(s.stop_DAY));
    }
    fields.require(kFOV, s.FOV_DEG > 0 && s.FOV_DEG < 180, "is outside (0, 180) degrees");
    fields.require(kMaxZenithDistance,
                   s.maxZenithDistanceAngle_DEG >= 0 && s.maxZenithDistanceAngle_DEG <= 90,
                   "is outside [0, 90] degrees");
    fields.require(kMinMoonDistance, s.minMoonDistanceAngle_DEG >= 0, "is negative");
    fields.require(kMinMoonPhase, s.minMoonPhase_DEG >= 0 && s.minMoonPhase_DEG <= 180,
                   "is outside [0, 180] degrees");
    fields.require(kRecycleTime, s.recycleTime_DAY >= 0, "is negative");
    // A duty-cycle step that is not positive never advances the telescope's time.
    fields.require(kDutyCycle, s.dutyCycle_SEC > 0, "is not a positive number of seconds");
    fields.require(kDutyCycleMultiplicity, s.dutyCycleMultiplicity > 0, "is not positive");
    return fields.usable();
}

osg::ref_ptr<Telescope> buildTelescope(const TelescopeSettings& s) {
    const velk::Time j2000 = velkSolarSystem::J2000();
    const velk::Time tStart = j2000 + velk::Time(s.start_DAY, 0, 0, 0, 0);
    const velk::Time tStop = j2000 + velk::Time(s.stop_DAY, 0, 0, 0, 0);
    if (s.mode == 1) {
        return new OppositionTelescope(tStart, tStop, s.limitingMagnitude, s.FOV_DEG,
                                       s.maxZenithDistanceAngle_DEG, s.minMoonDistanceAngle_DEG,
                                       s.minMoonPhase_DEG, s.recycleTime_DAY, s.dutyCycle_SEC,
                                       s.dutyCycleMultiplicity, s.obscode, s.name, s.randomSeed);
    }
    return new SieveTelescope(tStart, tStop, s.limitingMagnitude, s.FOV_DEG,
                              s.maxZenithDistanceAngle_DEG, s.minMoonDistanceAngle_DEG,
                              s.minMoonPhase_DEG, s.recycleTime_DAY, s.dutyCycle_SEC,
                              s.dutyCycleMultiplicity, s.obscode, s.name, s.randomSeed);
}

void printSettings(const TelescopeSettings& s) {
    gmp_fprintf(stderr,
                "------------------------------------------------\n"
                "start_DAY.................: %10i\n"
                "stop_DAY..................: %10i\n"
                "randomSeed................: %10i\n"
                "limitingMagnitude.........: %20.9Ff\n"
                "FOV_DEG...................: %20.9Ff\n"
                "maxZenithDistanceAngle_DEG: %20.9Ff\n"
                "minMoonDistanceAngle_DEG..: %20.9Ff\n"
                "minMoonPhase_DEG..........: %20.9Ff\n"
                "recycleTime_DAY...........: %10i\n"
                "dutyCycle_SEC.............: %10i\n"
                "dutyCycleMultiplicity.....: %10i\n"
                "obscode...................: %s\n"
                "name......................: %s\n",
                s.start_DAY, s.stop_DAY, s.randomSeed, s.limitingMagnitude.get_mpf_t(),
                s.FOV_DEG.get_mpf_t(), s.maxZenithDistanceAngle_DEG.get_mpf_t(),
                s.minMoonDistanceAngle_DEG.get_mpf_t(), s.minMoonPhase_DEG.get_mpf_t(),
                s.recycleTime_DAY, s.dutyCycle_SEC, s.dutyCycleMultiplicity, s.obscode.c_str(),
                s.name.c_str());
}

}  // namespace

bool readTelescopeSettings(const std::string& fileName, std::vector<TelescopeSettings>& settings,
                           std::vector<TelescopeSettings>& leftOut) {
    InputTextFile file(fileName, kMaxTelescopeFileBytes);
    if (!file.isOpen()) {
        return false;
    }
    bool usable = true;
    std::map<std::string, int> names;  // name -> line of its first use
    InputLine line;
    while (file.nextEntry(line, usable)) {
        std::vector<std::string> words;
        if (!file.fields(line, kFieldCount, "mode ... name", words)) {
            usable = false;
            continue;
        }
        LineFields fields(file, line, std::move(words));
        TelescopeSettings s;
        s.line = line.number;
        if (!readSettings(fields, s)) {
            usable = false;
            continue;
        }
        const auto first = names.emplace(s.name, s.line);
        if (!first.second) {
            file.report(
                true, formatted("%s: name [%s] used more than once (first on line %i)",
                                fields.where(kName).c_str(), s.name.c_str(), first.first->second));
            usable = false;
            continue;
        }
        // The simulated time starts at J2000: such a telescope would never take a step, nor
        // touch the steps of the others. It is left out of the list, its name kept taken.
        if (s.stop_DAY < 0) {
            file.report(false, fields.where(kStopDay) + ": " + shown(fields.word(kStopDay))
                                   + " ends the window before J2000, where the simulated time "
                                     "starts: telescope ["
                                   + s.name + "] never observes and is left out");
            leftOut.push_back(s);
            continue;
        }
        settings.push_back(s);
    }
    if (file.failed()) {
        return false;
    }
    if (usable && settings.empty()) {
        if (!leftOut.empty()) {
            VELK_ERROR(
                "%s holds no telescope whose window reaches J2000, where the simulated time "
                "starts",
                fileName.c_str());
        } else {
            VELK_ERROR("%s holds no telescope (every line is blank or a comment)",
                       fileName.c_str());
        }
        return false;
    }
    // The run ends before the latest stop, so J2000 itself is simulated only when a window
    // goes on after it: windows that all end at J2000 give the run no step.
    const bool endsAfterJ2000 =
        std::any_of(settings.begin(), settings.end(),
                    [](const TelescopeSettings& s) { return s.stop_DAY > 0; });
    if (usable && !endsAfterJ2000) {
        VELK_ERROR(
            "%s holds no telescope whose window ends after J2000 (stop_DAY 1 or later): the "
            "simulated time starts at J2000 and ends before the latest stop, so no telescope "
            "would observe",
            fileName.c_str());
        return false;
    }
    return usable;
}

bool readTelescope(TelescopeList& telescopes, const std::string& fileName, TelescopeList* leftOut) {
    std::vector<TelescopeSettings> settings, notObserving;
    if (!readTelescopeSettings(fileName, settings, notObserving)) {
        return false;
    }
    for (const TelescopeSettings& s : settings) {
        telescopes.push_back(buildTelescope(s));
        printSettings(s);
    }
    if (leftOut != nullptr) {
        for (const TelescopeSettings& s : notObserving) {
            leftOut->push_back(buildTelescope(s));
        }
    }
    return true;
}

void openPointingLogs(const TelescopeList& telescopes) {
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        telescope->openPointingLog();
    }
}

bool checkObservatories(const TelescopeList& telescopes) {
    // One report per telescope of the list, bounded as the reports about a file's lines.
    FileReports reports("obscode.dat");
    bool usable = true;
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        const std::string fault = telescope->siteFault();
        if (!fault.empty()) {
            reports.error(fault);
            usable = false;
        }
    }
    return usable;
}
