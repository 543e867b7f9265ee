#include "survey/telescope.h"

#include "solarSystem/calendar.h"
#include "survey/scopeGuards.h"
#include "velk/unit.h"
#include "velkInputOutput/mpcObsCodeFile.h"

#include <gmp.h>
#include <gsl/gsl_rng.h>

#include <boinc/app_ipc.h>
#include <boinc/boinc_api.h>
#include <boinc/filesys.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Size of the line and name buffers: a line or a formatted name holds at most 1023 bytes.
constexpr int kLineBufferSize = 1024;

// Longest telescope name or observatory code accepted in "telescope.conf".
constexpr std::size_t kMaxFileNameWordLength = 64;

// "<format with two %s>" filled with the observatory code and the telescope name.
std::string fileName(const char* format, const std::string& obscode, const std::string& name) {
    char buffer[kLineBufferSize];
    std::snprintf(buffer, sizeof buffer, format, obscode.c_str(), name.c_str());
    return buffer;
}

// dutyCycle_SEC seconds, the microsecond count multiplied by the multiplicity.
velk::Time stepOf(int dutyCycle_SEC, int dutyCycleMultiplicity) {
    const velk::Time cycle(0, 0, 0, dutyCycle_SEC, 0);
    return velk::Time::fromMicroseconds(cycle.getZ() * dutyCycleMultiplicity);
}

// Rotation about the x axis by minus the mean obliquity of the ecliptic at J2000: equatorial
// coordinates to ecliptic ones.
velk::Matrix equatorialToEclipticJ2000() {
    velk::Matrix rotation = velk::Matrix::identity();
    rotation.rotX(-velkSolarSystem::obleqJ2000());
    return rotation;
}

// Opens the pointing log "tp.<obscode>.<name>.log" (resolved through the BOINC API) for
// reading and writing from position 0, creating it when missing: a restart replays the log
// before writing over it. Returns the descriptor, or -1 after a report.
int openPointingLog(const std::string& obscode, const std::string& name) {
    const std::string logical = fileName("tp.%s.%s.log", obscode, name);
    std::string physical;
    boinc_resolve_filename_s(logical.c_str(), physical);
    const int fd = ::open(physical.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        VELK_ERROR("cannot open file %s: %s", physical.c_str(), std::strerror(errno));
    }
    return fd;
}

// Writes all of a buffer at the descriptor's position; false with errno set on failure.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The whole content of a descriptor from position 0 (empty for an invalid descriptor).
std::string readAll(int fd) {
    std::string content;
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        return content;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content;
}

// Ends the run after a failure that a restart could not recover from.
[[noreturn]] void endRun() {
    boinc_finish(1);
    std::_Exit(1);  // boinc_finish does not return; this only tells the compiler so
}

}  // namespace

bool operator<(const TP& a, const TP& b) {
    return a.t < b.t;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// --- Telescope ---------------------------------------------------------------------------------

Telescope::Telescope(const velk::Time& tStart, const velk::Time& tStop,
                     const velk::Double& limitingMagnitude, const velk::Double& FOV_DEG,
                     const velk::Double& maxZenithDistanceAngle_DEG,
                     const velk::Double& minMoonDistanceAngle_DEG,
                     const velk::Double& minMoonPhase_DEG, int recycleTime_DAY, int dutyCycle_SEC,
                     int dutyCycleMultiplicity, const std::string& obscode, const std::string& name)
    : tpLogFD(openPointingLog(obscode, name)),
      tStart(tStart),
      tStop(tStop),
      limitingMagnitude(limitingMagnitude),
      FOV_DEG(FOV_DEG),
      maxZenithDistanceAngle_DEG(maxZenithDistanceAngle_DEG),
      minMoonDistanceAngle_DEG(minMoonDistanceAngle_DEG),
      minMoonPhase_DEG(minMoonPhase_DEG),
      recycleTime_DAY(recycleTime_DAY),
      dutyCycle_SEC(dutyCycle_SEC),
      dutyCycleMultiplicity(dutyCycleMultiplicity),
      obscode(obscode),
      name(name),
      dutyCycleStep(stepOf(dutyCycle_SEC, dutyCycleMultiplicity)),
      recycleTime(recycleTime_DAY, 0, 0, 0, 0),
      FOV_RAD(FOV_DEG * velk::degToRad()),
      // the field's angular radius: 15 per cent beyond half the field width
      fieldRadius_RAD(velk::Double("1.15") * (velk::Double("0.5") * FOV_RAD)),
      cosFieldRadius(velk::cos(fieldRadius_RAD)),
      maxZenithDistanceAngle_RAD(maxZenithDistanceAngle_DEG * velk::degToRad()),
      cosMaxZenithDistanceAngle(velk::cos(maxZenithDistanceAngle_RAD)),
      cosMinMoonDistanceAngle(velk::cos(minMoonDistanceAngle_DEG * velk::degToRad())),
      equatorialToEcliptic(equatorialToEclipticJ2000()) {}

Telescope::~Telescope() = default;

void Telescope::setLastObservationTime(const velk::Time& t) {
    lastObservationTime.set(t);
}

void Telescope::writeCheckpoint(const velk::Time&) {
    const int fd = tpLogFD.get();
    // A log on a file system or device without flushing (EINVAL, EROFS) has nothing to flush.
    if (fd >= 0 && ::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        VELK_ERROR("cannot flush the pointing log of telescope [%s] to disk: %s", name.c_str(),
                   std::strerror(errno));
    }
}

void Telescope::commitCheckpoint(const velk::Time&) {}

void Telescope::discardCheckpoint() {}

void Telescope::readCheckpoint(const velk::Time& t) {
    const int fd = tpLogFD.get();
    const std::string content = readAll(fd);

    std::size_t p = 0;  // start of the first line not taken
    while (p < content.size()) {
        const std::size_t end = content.find('\n', p);
        const std::size_t next = end == std::string::npos ? content.size() : end + 1;
        const std::string line = content.substr(p, next - p);

        velk::Z count;
        velk::Double x, y, z;
        const int converted = gmp_sscanf(line.c_str(), "%*Ff %Zi %Ff %Ff %Ff", count.get_mpz_t(),
                                         x.get_mpf_t(), y.get_mpf_t(), z.get_mpf_t());
        if (converted < 4) {
            break;
        }
        const velk::Time time = velk::Time::fromMicroseconds(count);
        if (time > t) {
            break;
        }
        tpHistory.push_back(TP{velk::Vector(x, y, z).normalized(), time});
        setLastObservationTime(time);
        p = next;
    }

    if (fd < 0) {
        return;
    }
    // Later appends start at the first line not taken; what follows it is dropped, so the log
    // never keeps lines of the interrupted run beyond the checkpoint.
    CriticalSection section;
    if (::ftruncate(fd, static_cast<off_t>(p)) != 0
        || ::lseek(fd, static_cast<off_t>(p), SEEK_SET) != static_cast<off_t>(p)) {
        VELK_ERROR("cannot cut the pointing log of telescope [%s] at byte %lu: %s", name.c_str(),
                   static_cast<unsigned long>(p), std::strerror(errno));
    }
}

velk::Time Telescope::nextObservationTime(const velk::Time& tMin) const {
    if (tMin < tStart) {
        return tStart;
    }
    if (tMin > tStop) {
        VELK_ERROR("should not call this method if tMin >= tStop");
        return tMin;
    }
    if (!lastObservationTime.isSet()) {
        return tMin;
    }
    const velk::Time& last = lastObservationTime.getRef();
    if (last == tMin) {
        return last + dutyCycleStep;
    }
    const velk::Z& step = dutyCycleStep.getZ();
    if (step <= 0) {
        VELK_ERROR("telescope [%s]: duty-cycle step %Zi us is not positive", name.c_str(),
                   step.get_mpz_t());
        return tMin;
    }
    // The grid point last + k step nearest to tMin on last's side (division truncates toward
    // zero), moved up one step when it falls short of tMin.
    const velk::Z k = (tMin - last).getZ() / step;
    velk::Time c = last + velk::Time::fromMicroseconds(k * step);
    if (c < tMin) {
        c += dutyCycleStep;
        if (c < tMin) {
            VELK_ERROR("problems");
        }
    }
    return c;
}

const velkSolarSystem::Observatory& Telescope::getObservatory() {
    if (observatory.isSet()) {
        return observatory.getRef();
    }
    std::string path;
    boinc_resolve_filename_s("obscode.dat", path);
    osg::ref_ptr<velkInputOutput::MPCObsCodeFile> table = new velkInputOutput::MPCObsCodeFile;
    table->setFileName(path);
    // A missing code yields an empty record (every value unset, empty name); so does a table
    // that cannot be read whole (reported by the reader), whose rows may be partial or damaged.
    const bool whole = table->read();
    observatory.set(whole ? table->data.observatories[obscode] : velkSolarSystem::Observatory());
    return observatory.getRef();
}

bool Telescope::hasObservatoryCoordinates() {
    const velkSolarSystem::Observatory& site = getObservatory();
    if (site.lon.isSet() && site.pxy.isSet() && site.pz.isSet()) {
        return true;
    }
    VELK_ERROR(
        "telescope [%s]: observatory code [%s] is not in \"obscode.dat\" with its longitude and "
        "parallax constants; the observer cannot be placed",
        name.c_str(), obscode.c_str());
    return false;
}

void Telescope::appendPointingLog(const TP& pointing, const velk::Vector& S,
                                  const velk::Vector& O) {
    const velk::Double& twopi = velk::twopi();
    const velk::Vector& u = pointing.u;
    // ecliptic longitude and latitude of the pointing
    const velk::Double lambda = velk::fmod(twopi + velk::atan2(u.y, u.x), twopi);
    const velk::Double beta = velk::halfpi() - velk::acos(u.z);
    // the anti-solar direction seen from the observer, and its longitude
    const velk::Vector A = (O - S).normalized();
    const velk::Double lambdaA = velk::fmod(twopi + velk::atan2(A.y, A.x), twopi);
    const velk::Double deltaLambda = velk::fmod(twopi + lambda - lambdaA, twopi);
    const velk::Double psi = velk::acos(u * A);
    const velk::Double sunDistance_AU =
        velk::FromUnits((S - O).length(), velk::Unit::AU, velk::Z(-1));
    const velk::Double& radToDeg = velk::radToDeg();
    const velk::Double julianDate = velkSolarSystem::timeToJulian(pointing.t);

    char line[kLineBufferSize + 2];
    gmp_snprintf(
        line, kLineBufferSize, "%.5Ff %Zi %+.12Ff %+.12Ff %+.12Ff %7.3Ff %+7.3Ff %7.3Ff %.3Ff [%s]",
        julianDate.get_mpf_t(), pointing.t.getZ().get_mpz_t(), u.x.get_mpf_t(), u.y.get_mpf_t(),
        u.z.get_mpf_t(), velk::Double(deltaLambda * radToDeg).get_mpf_t(),
        velk::Double(beta * radToDeg).get_mpf_t(), velk::Double(psi * radToDeg).get_mpf_t(),
        sunDistance_AU.get_mpf_t(), name.c_str());
    std::strcat(line, "\r\n");

    CriticalSection section;
    if (!writeAll(tpLogFD.get(), line, std::strlen(line))) {
        VELK_ERROR("cannot write the pointing log of telescope [%s]: %s", name.c_str(),
                   std::strerror(errno));
    }
}

bool Telescope::clearPointingLog() {
    CriticalSection section;
    if (::ftruncate(tpLogFD.get(), 0) != 0 || ::lseek(tpLogFD.get(), 0, SEEK_SET) != 0) {
        VELK_ERROR("cannot empty the pointing log of telescope [%s]: %s", name.c_str(),
                   std::strerror(errno));
        return false;
    }
    return true;
}

void Telescope::purgeTPHistory(const velk::Time& t) {
    tpHistory.sort();  // stable: equal times keep their order
    for (auto record = tpHistory.begin(); record != tpHistory.end();) {
        if (t - record->t > recycleTime) {
            record = tpHistory.erase(record);
        } else {
            ++record;
        }
    }
}

// --- SingleModeTelescope -----------------------------------------------------------------------

SingleModeTelescope::SingleModeTelescope(
    const velk::Time& tStart, const velk::Time& tStop, const velk::Double& limitingMagnitude,
    const velk::Double& FOV_DEG, const velk::Double& maxZenithDistanceAngle_DEG,
    const velk::Double& minMoonDistanceAngle_DEG, const velk::Double& minMoonPhase_DEG,
    int recycleTime_DAY, int dutyCycle_SEC, int dutyCycleMultiplicity, const std::string& obscode,
    const std::string& name, int randomSeed)
    : Telescope(tStart, tStop, limitingMagnitude, FOV_DEG, maxZenithDistanceAngle_DEG,
                minMoonDistanceAngle_DEG, minMoonPhase_DEG, recycleTime_DAY, dutyCycle_SEC,
                dutyCycleMultiplicity, obscode, name),
      rng(new velk::RNG(randomSeed)) {}

SingleModeTelescope::~SingleModeTelescope() = default;

std::string SingleModeTelescope::stateFileName() const {
    return fileName("sky.RNG.%s.%s.bin", obscode, name);
}

std::string SingleModeTelescope::stateFileName(const velk::Time& t) const {
    return stateFileName() + "." + t.getZ().get_str();
}

void SingleModeTelescope::writeCheckpoint(const velk::Time& t) {
    Telescope::writeCheckpoint(t);
    const std::string temporary = stateFileName() + ".tmp";
    const std::string tagged = stateFileName(t);
    gsl_rng* generator = rng->getRNG();
    const std::size_t size = gsl_rng_size(generator);

    UniqueFile file(std::fopen(temporary.c_str(), "wb"));
    if (!file) {
        VELK_ERROR("cannot open file %s", temporary.c_str());
        endRun();
    }
    // The raw state, byte for byte as gsl_rng_fwrite writes it, made durable before the rename
    // gives it the name of its checkpoint time: a state file of a time is always whole.
    const bool written = std::fwrite(gsl_rng_state(generator), 1, size, file.get()) == size
                         && std::fflush(file.get()) == 0 && ::fsync(fileno(file.get())) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        VELK_ERROR("cannot write file %s: %s", temporary.c_str(),
                   std::strerror(written ? errno : writeError));
        std::remove(temporary.c_str());
        endRun();
    }
    if (std::rename(temporary.c_str(), tagged.c_str()) != 0) {
        VELK_ERROR("cannot rename file %s to %s: %s", temporary.c_str(), tagged.c_str(),
                   std::strerror(errno));
        std::remove(temporary.c_str());
        endRun();
    }
}

void SingleModeTelescope::commitCheckpoint(const velk::Time& t) {
    const std::string tagged = stateFileName(t);
    const std::string target = stateFileName();
    if (std::rename(tagged.c_str(), target.c_str()) != 0) {
        VELK_ERROR("cannot rename file %s to %s: %s", tagged.c_str(), target.c_str(),
                   std::strerror(errno));
        endRun();
    }
}

void SingleModeTelescope::discardCheckpoint() {
    // "<state file>." followed by "tmp" or by a microsecond count (optional sign, digits). A
    // file of another telescope ends in ".bin", ".bin.tmp" or ".bin.<count>" after its own
    // "<obscode>.<name>", so it never has such a name.
    const std::string prefix = stateFileName() + ".";
    std::error_code error;
    std::vector<std::string> leftovers;
    for (std::filesystem::directory_iterator entry(".", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string file = entry->path().filename().string();
        if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string suffix = file.substr(prefix.size());
        const std::size_t digits = suffix[0] == '-' ? 1 : 0;
        const bool isCount = suffix.size() > digits
                             && suffix.find_first_not_of("0123456789", digits) == std::string::npos;
        if (isCount || suffix == "tmp") {
            leftovers.push_back(file);
        }
    }
    if (error) {
        VELK_WARNING("cannot list the working directory for leftover generator states: %s",
                     error.message().c_str());
    }
    for (const std::string& file : leftovers) {
        if (std::remove(file.c_str()) != 0) {
            VELK_WARNING("cannot remove leftover generator state %s: %s", file.c_str(),
                         std::strerror(errno));
        }
    }
}

void SingleModeTelescope::readCheckpoint(const velk::Time& t) {
    const std::string source = stateFileName();
    // The state of t, made durable before "checkpoint.dat" named t, is still under its
    // checkpoint name when a crash came between that commit and its rename into place.
    const std::string tagged = stateFileName(t);
    if (std::rename(tagged.c_str(), source.c_str()) != 0 && errno != ENOENT) {
        VELK_ERROR("cannot rename file %s to %s: %s", tagged.c_str(), source.c_str(),
                   std::strerror(errno));
        endRun();
    }
    // What is left is of checkpoints whose time never reached "checkpoint.dat".
    discardCheckpoint();

    gsl_rng* generator = rng->getRNG();
    const std::size_t size = gsl_rng_size(generator);
    {
        UniqueFile file(std::fopen(source.c_str(), "rb"));
        if (!file) {
            VELK_ERROR("cannot open file %s", source.c_str());
            endRun();
        }
        // Read into a buffer first: a short file leaves the generator untouched.
        std::vector<unsigned char> state(size);
        const std::size_t got = std::fread(state.data(), 1, size, file.get());
        if (got != size) {
            VELK_ERROR("cannot read the generator state from file %s: %lu of %lu bytes",
                       source.c_str(), static_cast<unsigned long>(got),
                       static_cast<unsigned long>(size));
            endRun();
        }
        std::memcpy(gsl_rng_state(generator), state.data(), size);
    }
    Telescope::readCheckpoint(t);
}

// --- the pointing strategies -------------------------------------------------------------------

OppositionTelescope::~OppositionTelescope() = default;

SieveTelescope::~SieveTelescope() = default;

// OppositionTelescope::sampleTP and SieveTelescope::sampleTP: pointingStrategy.cpp.

// --- the telescope list ------------------------------------------------------------------------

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
        endRun();
    }
}
