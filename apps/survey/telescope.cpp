#include "survey/telescope.h"

#include "solarSystem/calendar.h"
#include "survey/boincRun.h"
#include "survey/inputFile.h"
#include "survey/inputText.h"
#include "survey/neoMagnitude.h"
#include "survey/pointingLog.h"
#include "survey/replaceFile.h"
#include "velk/debug.h"
#include "velk/unit.h"
#include "velkInputOutput/mpcObsCodeFile.h"

#include <gsl/gsl_rng.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// Size of the line and name buffers: a line or a formatted name holds at most 1023 bytes.
constexpr int kLineBufferSize = 1024;

// "<format with two %s>" filled with the observatory code and the telescope name.
std::string fileName(const char* format, const std::string& obscode, const std::string& name) {
    char buffer[kLineBufferSize];
    std::snprintf(buffer, sizeof buffer, format, obscode.c_str(), name.c_str());
    return buffer;
}

// The distances from the Earth's centre at which a site may lie, Earth radii: a site on or near
// the surface (the polar radius is 0.997 equatorial radii, the highest observatories lie some
// 5 km, 0.0008 radii, above the equatorial radius) with two percent to spare.
constexpr double kMinSiteDistance_REARTH = 0.98;
constexpr double kMaxSiteDistance_REARTH = 1.02;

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

// Whether something has the name: a file, or a link even when it leads nowhere.
bool isPresent(const std::string& path) {
    struct stat entry;
    return ::lstat(path.c_str(), &entry) == 0 || errno != ENOENT;
}

}  // namespace

// --- Telescope ---------------------------------------------------------------------------------

Telescope::Telescope(const velk::Time& tStart, const velk::Time& tStop,
                     const velk::Double& limitingMagnitude, const velk::Double& FOV_DEG,
                     const velk::Double& maxZenithDistanceAngle_DEG,
                     const velk::Double& minMoonDistanceAngle_DEG,
                     const velk::Double& minMoonPhase_DEG, int recycleTime_DAY, int dutyCycle_SEC,
                     int dutyCycleMultiplicity, const std::string& obscode, const std::string& name)
    : tStart(tStart),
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

Sampling Telescope::sampleTP(TP& pointing, const velk::Time& t, const TelescopeList& telescopes,
                             const NEOList& syntheticNEOs,
                             const velk::Double& detectionProbabilityThreshold, const SiteSky& sky,
                             bool cacheNEOVector) {
    if (!admitted(t)) {
        return Sampling::NotAdmitted;
    }
    pointing.t = t;
    return searchTP(pointing, t, telescopes, syntheticNEOs, detectionProbabilityThreshold, sky,
                    cacheNEOVector)
               ? Sampling::Found
               : Sampling::NoneFound;
}

void Telescope::openPointingLog() {
    tpLogFD.reset(::openPointingLog(obscode, name));
}

void Telescope::appendPointingLog(const TP& pointing, const velk::Vector& S,
                                  const velk::Vector& O) {
    const std::string line = pointingLogLine(pointing, S, O, name) + "\r\n";
    CriticalSection section;
    if (!tpLogFD.writeAll(line.data(), line.size())) {
        endRunOnFailure("cannot write the pointing log of telescope [" + name
                        + "]: " + std::strerror(errno));
    }
}

void Telescope::cutPointingLog() {
    const int fd = tpLogFD.get();
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0 || fileSystemCalls().ftruncate(fd, end) != 0) {
        endRunOnFailure("cannot cut the pointing log of telescope [" + name + "] at byte "
                        + std::to_string(end) + ": " + std::strerror(errno));
    }
}

void Telescope::setLastObservationTime(const velk::Time& t) {
    lastObservationTime.set(t);
}

void Telescope::prepareCheckpoint(const velk::Time&) {
    // What follows the lines of this run was left by an earlier one, whose lines need not end
    // where this run's do: a restart from this checkpoint is not to read them.
    cutPointingLog();
    const int fd = tpLogFD.get();
    // A log on a file system or device without flushing (EINVAL, EROFS) has nothing to flush.
    if (fileSystemCalls().fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        endRunOnFailure("cannot flush the pointing log of telescope [" + name
                        + "] to disk: " + std::strerror(errno));
    }
}

void Telescope::commitCheckpoint(const velk::Time&) {}

std::string Telescope::checkPointingLog(const velk::Time& t) {
    checkedLog_.reset();
    // A log read in part would be cut after the part, dropping pointings of the checkpoint.
    std::string content;
    if (!readPointingLog(tpLogFD.get(), content)) {
        endRunOnFailure("cannot read the pointing log of telescope [" + name
                        + "]: " + std::strerror(errno));
    }
    const std::string log = fileName("tp.%s.%s.log", obscode, name);
    std::unique_ptr<CheckedLog> checked(new CheckedLog{t, PointingLogReplay()});
    {
        FileReports reports(log);
        checked->replay = replayPointingLog(content, t, name, reports);
    }
    const PointingLogReplay& replay = checked->replay;
    if (replay.damagedLines > 0) {
        const int more = replay.damagedLines - 1;
        return log + ", the pointing log of telescope [" + name
               + "], is damaged at or before the checkpoint at " + t.getZ().get_str()
               + " us in checkpoint.dat (line " + std::to_string(replay.firstDamagedLine)
               + (more > 0 ? ", and " + std::to_string(more) + " more" : std::string()) + ")";
    }
    checkedLog_ = std::move(checked);
    return "";
}

void Telescope::readCheckpoint(const velk::Time& t) {
    if (!checkedLog_ || checkedLog_->t != t) {
        const std::string damage = checkPointingLog(t);
        if (!damage.empty()) {
            endRunOnFailure(damage);
        }
    }
    const std::unique_ptr<CheckedLog> checked = std::move(checkedLog_);
    for (const TP& pointing : checked->replay.pointings) {
        tpHistory.push_back(pointing);
        setLastObservationTime(pointing.t);
    }

    // Later lines are written from the first line not taken on. What follows it stays until the
    // run writes over it, cuts the log at its next checkpoint or ends (cutPointingLog): a run
    // that repeats a finished one writes the same lines, and if it fails before its end the log
    // is as it was.
    const std::size_t p = checked->replay.resumeAt;
    if (::lseek(tpLogFD.get(), static_cast<off_t>(p), SEEK_SET) != static_cast<off_t>(p)) {
        endRunOnFailure("cannot set the pointing log of telescope [" + name + "] at byte "
                        + std::to_string(p) + ": " + std::strerror(errno));
    }
}

void Telescope::discardCheckpoint() {}

bool Telescope::admitted(const velk::Time& t) const {
    if (t < tStart || t > tStop) {
        return false;
    }
    if (lastObservationTime.isSet() && t - lastObservationTime.getRef() < dutyCycleStep) {
        return false;
    }
    return true;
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
    osg::ref_ptr<velkInputOutput::MPCObsCodeFile> table = new velkInputOutput::MPCObsCodeFile;
    table->setFileName(resolveFileName("obscode.dat"));
    const bool whole = table->read();
    takeObservatory(whole ? &table->data.observatories : nullptr);
    return observatory.getRef();
}

void Telescope::takeObservatory(
    const std::map<std::string, velkSolarSystem::Observatory>* const sites) {
    // A missing code yields an empty record (every value unset, empty name); so does a table
    // that could not be read whole (reported by the reader), whose rows may be partial or
    // damaged.
    velkSolarSystem::Observatory site;
    if (sites != nullptr) {
        const auto entry = sites->find(obscode);
        if (entry != sites->end()) {
            site = entry->second;
        }
    }
    observatory.set(site);
}

bool Telescope::hasObservatoryCoordinates() {
    const std::string fault = siteFault();
    if (!fault.empty()) {
        VELK_ERROR("%s", fault.c_str());
    }
    return fault.empty();
}

std::string Telescope::siteFault() {
    const velkSolarSystem::Observatory& site = getObservatory();
    if (site.lon.isSet() && site.pxy.isSet() && site.pz.isSet()) {
        // The observer's distance from the Earth's centre, Earth radii.
        const velk::Double rho = velk::FromUnits(
            velk::sqrt(site.pxy.getRef() * site.pxy.getRef() + site.pz.getRef() * site.pz.getRef()),
            velk::Unit::REARTH, velk::Z(-1));
        if (rho >= kMinSiteDistance_REARTH && rho <= kMaxSiteDistance_REARTH) {
            return "";
        }
        if (site.pxy.getRef() != 0 || site.pz.getRef() != 0) {
            return formatted(
                "telescope [%s]: observatory code [%s] (%s) in \"obscode.dat\", fields rho "
                "cos(phi') and rho sin(phi'): %Fg and %Fg put the site %Fg Earth radii from the "
                "Earth's centre, not on or near its surface (%g to %g Earth radii)",
                name.c_str(), obscode.c_str(), site.name.c_str(),
                velk::FromUnits(site.pxy.getRef(), velk::Unit::REARTH, velk::Z(-1)).get_mpf_t(),
                velk::FromUnits(site.pz.getRef(), velk::Unit::REARTH, velk::Z(-1)).get_mpf_t(),
                rho.get_mpf_t(), kMinSiteDistance_REARTH, kMaxSiteDistance_REARTH);
        }
        return formatted(
            "telescope [%s]: observatory code [%s] (%s) has no topocentric position in "
            "\"obscode.dat\" (both parallax constants are 0: the Earth's centre); the site has "
            "no zenith to observe from",
            name.c_str(), obscode.c_str(), site.name.c_str());
    }
    return formatted(
        "telescope [%s]: observatory code [%s] is not in \"obscode.dat\" with its longitude and "
        "parallax constants; the observer cannot be placed",
        name.c_str(), obscode.c_str());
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

velk::Double Telescope::detectionProbability(const velk::Double& V) const {
    return ::detectionProbability(V, limitingMagnitude);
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
      randomSeed(randomSeed),
      rng(new velk::RNG(randomSeed)) {}

SingleModeTelescope::~SingleModeTelescope() = default;

std::string SingleModeTelescope::stateFileName() const {
    return fileName("sky.RNG.%s.%s.bin", obscode, name);
}

std::string SingleModeTelescope::stateFileName(const velk::Time& t) const {
    return stateFileName() + "." + t.getZ().get_str();
}

void SingleModeTelescope::prepareCheckpoint(const velk::Time& t) {
    Telescope::prepareCheckpoint(t);
    // The raw state, byte for byte as gsl_rng_fwrite writes it, made durable before the rename
    // gives it the name of its checkpoint time: a state file of a time is always whole.
    gsl_rng* generator = rng->getRNG();
    const std::string state(static_cast<const char*>(gsl_rng_state(generator)),
                            gsl_rng_size(generator));
    if (!replaceFile(stateFileName(t), state, stateFileName() + ".tmp")) {
        endRun(1);
    }
}

void SingleModeTelescope::commitCheckpoint(const velk::Time& t) {
    if (!renameFile(stateFileName(t), stateFileName())) {
        endRun(1);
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
    if (isPresent(tagged) && !renameFile(tagged, source)) {
        endRun(1);
    }
    // What is left is of checkpoints whose time never reached "checkpoint.dat".
    discardCheckpoint();

    // The state of every telescope is written at every checkpoint; "checkpoint.dat" asks for
    // the one of its time.
    const std::string askedFor = "the generator state of telescope [" + name
                                 + "] for the checkpoint at " + t.getZ().get_str()
                                 + " us in checkpoint.dat";
    gsl_rng* generator = rng->getRNG();
    const std::size_t size = gsl_rng_size(generator);
    // Read into a buffer first: a short file leaves the generator untouched.
    std::string state, failure;
    const OpenedInput input = openInput(source, size);
    if (!input.file.valid()) {
        failure = input.refusal + ", " + askedFor;
    } else if (const int error = readWhole(input.file, size, state)) {
        failure = "cannot read file " + source + ", " + askedFor + ": " + std::strerror(error);
    } else if (state.size() != size) {
        failure = "cannot read file " + source + ", " + askedFor + ": "
                  + std::to_string(state.size()) + " of " + std::to_string(size) + " bytes";
    }
    if (!failure.empty()) {
        endRunOnFailure(failure);
    }
    std::memcpy(gsl_rng_state(generator), state.data(), size);
    Telescope::readCheckpoint(t);
}
