#include "survey/telescopeList.h"

#include "solarSystem/calendar.h"
#include "survey/boincRun.h"
#include "survey/fileHandles.h"
#include "survey/oppositionTelescope.h"
#include "survey/sieveTelescope.h"
#include "velk/debug.h"

#include <gmp.h>

#include <boinc/filesys.h>
#include <cstdio>
#include <set>

namespace {

// Size of the line buffer: a line holds at most 1023 bytes.
constexpr int kLineBufferSize = 1024;

// Longest telescope name or observatory code accepted in "telescope.conf".
constexpr std::size_t kMaxFileNameWordLength = 64;

}  // namespace

bool isSafeFileNameWord(const std::string& word) {
    if (word.empty() || word.size() > kMaxFileNameWordLength || word[0] == '.') {
        return false;
    }
    for (const char c : word) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
                             || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-'
                             || c == '.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool readTelescope(TelescopeList& telescopes, const std::string& fileName) {
    const UniqueFile file(boinc_fopen(fileName.c_str(), "r"));
    if (!file) {
        return false;
    }
    std::set<std::string> names;
    char line[kLineBufferSize];
    int lineNumber = 0;
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        ++lineNumber;
        if (line[0] == '\0' || line[0] == '#') {
            continue;
        }
        int mode = 0, start_DAY = 0, stop_DAY = 0, randomSeed = 0;
        velk::Double limitingMagnitude, FOV_DEG, maxZenithDistanceAngle_DEG,
            minMoonDistanceAngle_DEG, minMoonPhase_DEG;
        int recycleTime_DAY = 0, dutyCycle_SEC = 0, dutyCycleMultiplicity = 0;
        // Every word fits: a line holds at most 1023 bytes.
        char obscode[kLineBufferSize], name[kLineBufferSize];
        const int fields =
            gmp_sscanf(line, "%d %d %d %d %Ff %Ff %Ff %Ff %Ff %d %d %d %s %s", &mode, &start_DAY,
                       &stop_DAY, &randomSeed, limitingMagnitude.get_mpf_t(), FOV_DEG.get_mpf_t(),
                       maxZenithDistanceAngle_DEG.get_mpf_t(), minMoonDistanceAngle_DEG.get_mpf_t(),
                       minMoonPhase_DEG.get_mpf_t(), &recycleTime_DAY, &dutyCycle_SEC,
                       &dutyCycleMultiplicity, obscode, name);
        if (fields < 14) {
            continue;
        }

        // The name and the code become parts of file names ("tp.%s.%s.log", "sky.RNG.%s.%s.bin").
        if (!isSafeFileNameWord(name)) {
            VELK_ERROR(
                "line %i: telescope name [%s] is not 1 to 64 characters of A-Z a-z 0-9 _ + - . "
                "(not starting with .)",
                lineNumber, name);
            return false;
        }
        if (!isSafeFileNameWord(obscode)) {
            VELK_ERROR(
                "line %i: observatory code [%s] is not 1 to 64 characters of A-Z a-z 0-9 _ + - . "
                "(not starting with .)",
                lineNumber, obscode);
            return false;
        }
        // A step that is not positive never advances the telescope's time.
        if (velk::Z(dutyCycle_SEC) * dutyCycleMultiplicity <= 0) {
            VELK_ERROR("line %i: telescope [%s]: duty-cycle step %i s x %i is not positive",
                       lineNumber, name, dutyCycle_SEC, dutyCycleMultiplicity);
            return false;
        }
        if (!names.insert(name).second) {
            VELK_ERROR("name [%s] used more than once", name);
            return false;
        }

        const velk::Time j2000 = velkSolarSystem::J2000();
        const velk::Time tStart = j2000 + velk::Time(start_DAY, 0, 0, 0, 0);
        const velk::Time tStop = j2000 + velk::Time(stop_DAY, 0, 0, 0, 0);
        switch (mode) {
            case 1:
                telescopes.push_back(new OppositionTelescope(
                    tStart, tStop, limitingMagnitude, FOV_DEG, maxZenithDistanceAngle_DEG,
                    minMoonDistanceAngle_DEG, minMoonPhase_DEG, recycleTime_DAY, dutyCycle_SEC,
                    dutyCycleMultiplicity, obscode, name, randomSeed));
                break;
            case 2:
                telescopes.push_back(new SieveTelescope(
                    tStart, tStop, limitingMagnitude, FOV_DEG, maxZenithDistanceAngle_DEG,
                    minMoonDistanceAngle_DEG, minMoonPhase_DEG, recycleTime_DAY, dutyCycle_SEC,
                    dutyCycleMultiplicity, obscode, name, randomSeed));
                break;
            default:
                VELK_ERROR("unknown mode %i", mode);
                break;
        }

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
                    start_DAY, stop_DAY, randomSeed, limitingMagnitude.get_mpf_t(),
                    FOV_DEG.get_mpf_t(), maxZenithDistanceAngle_DEG.get_mpf_t(),
                    minMoonDistanceAngle_DEG.get_mpf_t(), minMoonPhase_DEG.get_mpf_t(),
                    recycleTime_DAY, dutyCycle_SEC, dutyCycleMultiplicity, obscode, name);
    }
    return true;
}

void checkObservatories(const TelescopeList& telescopes) {
    bool usable = true;
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        usable = telescope->hasObservatoryCoordinates() && usable;
    }
    if (!usable) {
        endRun(1);
    }
}
