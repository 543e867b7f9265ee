#include "survey/Tarvic.h"

#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "spice/spiceBodyPosVelCallback.h"
#include "spk/errorOutput.h"
#include "survey/neoFactory.h"
#include "survey/neoGeometry.h"
#include "survey/pointingStrategy.h"
#include "survey/sampledNEOs.h"
#include "survey/scopeGuards.h"
#include "velk/debug.h"
#include "velk/ibps.h"
#include "velk/unit.h"

#include <gmp.h>

#include <boinc/boinc_api.h>
#include <boinc/filesys.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

// Size of the line buffers: a line holds at most 1023 bytes.
constexpr int kLineBufferSize = 1024;

// A standalone run writes a checkpoint every 256 steps of the process.
constexpr int kStandaloneCheckpointMask = 0xff;

// The physical name of a logical file name.
std::string resolve(const char* logical) {
    std::string physical;
    boinc_resolve_filename_s(logical, physical);
    return physical;
}

// Ends the run through the BOINC API; never returns.
[[noreturn]] void finish(int status) {
    boinc_finish(status);
    std::_Exit(status);  // boinc_finish does not return; this only tells the compiler so
}

// acos of a cosine computed from unit vectors, which rounding may push just beyond [-1, 1].
velk::Double clampedAcos(const velk::Double& x) {
    if (x > velk::one()) {
        return velk::acos(velk::one());
    }
    if (x < -velk::one()) {
        return velk::acos(-velk::one());
    }
    return velk::acos(x);
}

// Makes the renames made in a directory durable. File systems that cannot sync a directory
// (EINVAL) keep their own order; a failure only weakens the guarantee against a power loss,
// not against a crash of the process, so it is not reported.
void syncDirectory(const char* directory) {
    const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Astronomical twilight: the Sun at least 18 degrees below the horizon, degrees.
constexpr double kDarknessLimit_DEG = -18.0;

// Steps made by this process, counted in standalone runs only.
int standaloneSteps = 0;

// Where a telescope's site is at t and what it sees: barycentric ecliptic positions of the
// Sun, the Moon and the observer, the zenith direction, and whether both gates pass.
struct SiteSky {
    velk::Vector S, L, O, Z;
    bool gatesPass;
};

SiteSky siteSky(SurveyRun& run, Telescope& telescope, const velk::Matrix& E, const velk::Time& t) {
    const velkSolarSystem::Observatory& site = telescope.getObservatory();
    const velk::Double lon = site.lon.get();
    const velk::Double pxy = site.pxy.get();
    const velk::Vector s(pxy * velk::cos(lon), pxy * velk::sin(lon), site.pz.get());
    velk::Matrix G = velk::Matrix::identity();
    G.rotZ(velkSolarSystem::gmst(t));

    SiteSky sky;
    velk::Vector earthPosition;
    run.bodies->getInterpolatedPosition(earthPosition, run.earth.get(), t);
    run.bodies->getInterpolatedPosition(sky.S, run.sun.get(), t);
    run.bodies->getInterpolatedPosition(sky.L, run.moon.get(), t);
    sky.O = earthPosition + E * (G * s);
    sky.Z = (E * (G * s.normalized())).normalized();

    const velk::Double sunAltitude =
        velk::halfpi() - clampedAcos(sky.Z * (sky.S - sky.O).normalized());
    const velk::Double moonPhase =
        clampedAcos((sky.S - sky.L).normalized() * (sky.O - sky.L).normalized());
    const velk::Double sunAltitude_DEG = sunAltitude * velk::radToDeg();
    sky.gatesPass = passesDarknessGate(sunAltitude_DEG)
                    && passesMoonGate(moonPhase, telescope.minMoonPhase_DEG);
    return sky;
}

// The time of the step after t: the earliest next observation time of the telescopes whose
// window has not ended at t, or the stop time.
velk::Time nextStepTime(const TelescopeList& telescopes, const velk::Time& t,
                        const velk::Time& stopTime) {
    velk::Time next = stopTime;
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        if (!(telescope->tStop < t)) {
            const velk::Time m = telescope->nextObservationTime(t);
            if (m <= next) {
                next = m;
            }
        }
    }
    return next;
}

bool inWindow(const Telescope& telescope, const velk::Time& t) {
    return telescope.tStart <= t && t <= telescope.tStop;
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
    const bool real = population == Population::Real;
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
            if (real && recorded == requested) {
                VELK_DEBUG("duplicate entry: already generated %i realNEOs using randomSeed: %i",
                           recorded, seed);
            } else if (real) {
                VELK_DEBUG(
                    "CONFLICT entry: already generated %i realNEOs using randomSeed: %i "
                    "[now requested %i]",
                    recorded, seed, count);
            } else if (recorded == requested) {
                VELK_DEBUG("duplicate entry: already generated %i realNEOs, randomSeed: %i",
                           recorded, seed);
            } else {
                VELK_DEBUG("CONFLICT entry: already generated %i realNEOs, randomSeed: %i",
                           recorded, seed);
            }
            continue;
        }
        requests[seed].set(requested);
        VELK_DEBUG(real ? "generating %i realNEOs, randomSeed: %i"
                        : "generating %i syntheticNEOs, randomSeed: %i",
                   count, seed);
        osg::ref_ptr<NEOFactory> factory;
        const velk::Double aMin = parameters.orbit_a_AU_min.get();
        const velk::Double aMax = parameters.orbit_a_AU_max.get();
        const velk::Double eMin = parameters.orbit_e_min.get();
        const velk::Double eMax = parameters.orbit_e_max.get();
        const velk::Double iMin = parameters.orbit_i_DEG_min.get();
        const velk::Double iMax = parameters.orbit_i_DEG_max.get();
        if (real) {
            factory = new RealNEO::NEOFactory(aMin, aMax, eMin, eMax, iMin, iMax, seed);
        } else {
            factory = new SyntheticNEO::NEOFactory(aMin, aMax, eMin, eMax, iMin, iMax, seed);
        }
        for (unsigned int k = 0; k < requested; ++k) {
            osg::ref_ptr<NEO> neo;
            if (real) {
                neo = static_cast<RealNEO::NEOFactory*>(factory.get())
                          ->sampleRealNEO(J2000, parameters.Hmax.get(), parameters.Ha.get());
            } else {
                neo = factory->sampleNEO(J2000);
            }
            if (!neo) {
                break;  // the factory gave up (reported); more draws would give up as well
            }
            neos.push_back(neo);
        }
    }
    return true;
}

void replayRecords(Population population, const std::string& fileName, const NEOList& neos) {
    const bool real = population == Population::Real;
    const UniqueFile file(boinc_fopen(fileName.c_str(), "r"));
    if (!file) {
        return;
    }
    char line[kLineBufferSize];
    char name[kLineBufferSize];
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        velk::Z time;
        int seed = 0;
        int id = 0;
        velk::Double values[4];
        int fields;
        if (real) {
            fields = gmp_sscanf(line, "%Zi %d %d %Ff %1023s", time.get_mpz_t(), &seed, &id,
                                values[0].get_mpf_t(), name);
            if (fields != 5) {
                continue;
            }
        } else {
            fields = gmp_sscanf(line, "%Zi %d %d %Ff %Ff %Ff %Ff %1023s", time.get_mpz_t(), &seed,
                                &id, values[0].get_mpf_t(), values[1].get_mpf_t(),
                                values[2].get_mpf_t(), values[3].get_mpf_t(), name);
            if (fields != 8) {
                continue;
            }
        }
        if (boinc_is_standalone()) {
            VELK_DEBUG(real ? "log entry for real NEO, randomSeed: %i   id: %i"
                            : "log entry for synthetic NEO, randomSeed: %i   id: %i",
                       seed, id);
        }
        NEO* match = nullptr;
        for (const osg::ref_ptr<NEO>& neo : neos) {
            if (neo->id == id && neo->randomSeed == seed) {
                match = neo.get();
                break;
            }
        }
        if (match == nullptr) {
            VELK_ERROR(real ? "no matching real NEO found, randomSeed: %i   id: %i"
                            : "no matching synthetic NEO found, randomSeed: %i   id: %i",
                       seed, id);
            continue;
        }
        const velk::Time t = velk::Time::fromMicroseconds(time);
        if (real) {
            osg::ref_ptr<RealNEO::LogEntry> entry = new RealNEO::LogEntry;
            entry->probability.set(values[0]);
            entry->telescopeName.set(name);
            match->insertLogEntry(t, entry.get());
        } else {
            osg::ref_ptr<SyntheticNEO::LogEntry> entry = new SyntheticNEO::LogEntry;
            entry->neo2obs.set(velk::FromUnits(values[0], velk::Unit::AU, velk::Z(1)));
            entry->neo2sun.set(velk::FromUnits(values[1], velk::Unit::AU, velk::Z(1)));
            entry->phaseAngle.set(values[2] * velk::degToRad());
            entry->limitingMagnitude.set(values[3]);
            entry->telescopeName.set(name);
            match->insertLogEntry(t, entry.get());
        }
        VELK_DEBUG("match found");
    }
}

std::string realRecordLine(const velk::Time& t, const RealNEO& neo, const RealNEO::LogEntry& e) {
    char line[kLineBufferSize];
    gmp_snprintf(line, sizeof line, "%Zi %10i %10i %11.9Ff %s\r\n", t.getZ().get_mpz_t(),
                 neo.randomSeed, neo.id, e.probability.get().get_mpf_t(),
                 e.telescopeName.get().c_str());
    return line;
}

std::string syntheticRecordLine(const velk::Time& t, const SyntheticNEO& neo,
                                const SyntheticNEO::LogEntry& e) {
    const velk::Double neo2obs_AU = velk::FromUnits(e.neo2obs.get(), velk::Unit::AU, velk::Z(-1));
    const velk::Double neo2sun_AU = velk::FromUnits(e.neo2sun.get(), velk::Unit::AU, velk::Z(-1));
    const velk::Double phaseAngle_DEG = e.phaseAngle.get() * velk::radToDeg();
    char line[kLineBufferSize];
    gmp_snprintf(line, sizeof line, "%Zi %10i %10i %12.9Ff %12.9Ff %13.9Ff %6.3Ff %s\r\n",
                 t.getZ().get_mpz_t(), neo.randomSeed, neo.id, neo2obs_AU.get_mpf_t(),
                 neo2sun_AU.get_mpf_t(), phaseAngle_DEG.get_mpf_t(),
                 e.limitingMagnitude.get().get_mpf_t(), e.telescopeName.get().c_str());
    return line;
}

bool writeTable(Population population, const std::string& fileName, NEOList& neos) {
    neos.sort(compareNEOByIdAndSeed);
    std::string content;
    for (const osg::ref_ptr<NEO>& neo : neos) {
        if (population == Population::Real) {
            const RealNEO* real = dynamic_cast<const RealNEO*>(neo.get());
            if (real == nullptr) {
                continue;
            }
            for (const auto& entry : real->logEntries) {
                content += realRecordLine(entry.first.first, *real, *entry.second);
            }
        } else {
            const SyntheticNEO* synthetic = dynamic_cast<const SyntheticNEO*>(neo.get());
            if (synthetic == nullptr) {
                continue;
            }
            for (const auto& entry : synthetic->logEntries) {
                content += syntheticRecordLine(entry.first.first, *synthetic, *entry.second);
            }
        }
    }
    // Written whole beside the table and renamed over it: a crash leaves the previous file or
    // the complete new table, never a part, and nothing of a longer previous table survives.
    const std::string temporary = fileName + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        VELK_ERROR("cannot open file %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    bool written = true;
    for (std::size_t done = 0; written && done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            errno = EIO;  // a write that makes no progress
        }
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    written = written && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        VELK_ERROR("cannot write file %s: %s", temporary.c_str(),
                   std::strerror(written ? errno : writeError));
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), fileName.c_str()) != 0) {
        VELK_ERROR("cannot rename file %s to %s: %s", temporary.c_str(), fileName.c_str(),
                   std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    const std::string directory = std::filesystem::path(fileName).parent_path().string();
    syncDirectory(directory.empty() ? "." : directory.c_str());
    return true;
}

bool passesDarknessGate(const velk::Double& sunAltitude_DEG) {
    return sunAltitude_DEG.get_d() <= kDarknessLimit_DEG;
}

bool passesMoonGate(const velk::Double& moonPhase_RAD, const velk::Double& minMoonPhase_DEG) {
    return moonPhase_RAD >= minMoonPhase_DEG * velk::degToRad();
}

double progressFraction(const velk::Time& t, const velk::Time& J2000, const velk::Time& stopTime) {
    const velk::Time span = stopTime - J2000;
    if (span.getZ() == 0) {
        return 0.0;
    }
    return velk::Double((t - J2000).get_d() / span.get_d()).get_d();
}

bool writeTimeFile(const velk::Time& t) {
    const std::string target = "checkpoint.dat";
    const std::string temporary = target + ".tmp";
    std::FILE* file = boinc_fopen(temporary.c_str(), "w");
    if (file == nullptr) {
        VELK_ERROR("cannot open file %s: %s; checkpoint not written", temporary.c_str(),
                   std::strerror(errno));
        return false;
    }
    // The time made durable before the rename puts it in place of the previous one, so a crash
    // at any instant leaves either the previous or the new whole time in "checkpoint.dat".
    const bool written = gmp_fprintf(file, "%Zi\r\n", t.getZ().get_mpz_t()) > 0
                         && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        VELK_ERROR("cannot write file %s: %s; checkpoint not written", temporary.c_str(),
                   std::strerror(written ? errno : writeError));
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        VELK_ERROR("cannot rename file %s to %s: %s; checkpoint not written", temporary.c_str(),
                   target.c_str(), std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    syncDirectory(".");
    return true;
}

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
        telescope->writeCheckpoint(t);
    }
    syncDirectory(".");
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

bool readCheckpoint(SurveyRun& run) {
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
    VELK_DEBUG("restoring from latest checkpoint data...");
    run.t = velk::Time::fromMicroseconds(count);
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        telescope->readCheckpoint(run.t);
    }
    return true;
}

bool retraceSteps(SurveyRun& run) {
    const velk::Time checkpointTime = run.t;
    velk::Matrix E = velk::Matrix::identity();
    E.rotX(-velkSolarSystem::obleqJ2000());
    // The pointings of each telescope up to the checkpoint, replayed from its log; the last
    // observation times the replay gave are kept in case the steps cannot be retraced.
    std::vector<std::set<velk::Z>> pointed;
    std::vector<velk::Cache<velk::Time>> replayed;
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        pointed.emplace_back();
        for (const TP& pointing : telescope->tpHistory) {
            pointed.back().insert(pointing.t.getZ());
        }
        replayed.push_back(telescope->lastObservationTime);
        telescope->lastObservationTime.unset();
    }

    // The steps of the main loop from its start, each telescope's turn reduced to what it
    // leaves in the last observation time: a failed gate, a pointing (in the log at that time)
    // and a search that found none while the telescope was admitted each record t.
    bool reached = false;
    for (velk::Time t = run.J2000; !(t > run.stopTime);) {
        t = nextStepTime(run.telescopes, t, run.stopTime);
        if (t >= run.stopTime || t > checkpointTime) {
            break;
        }
        std::size_t k = 0;
        for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
            if (inWindow(*telescope, t)
                && (pointed[k].count(t.getZ()) > 0 || pointing::admitted(*telescope, t)
                    || !siteSky(run, *telescope, E, t).gatesPass)) {
                telescope->setLastObservationTime(t);
            }
            ++k;
        }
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

void buildBodies(SurveyRun& run) {
    run.bodies = new velk::BodyGroup;
    run.sun = makeSPICEBody("SUN", velk::FromUnits(velk::one(), velk::Unit::MSUN));
    run.earth = makeSPICEBody("EARTH", velk::FromUnits(velk::one(), velk::Unit::MEARTH));
    run.moon = makeSPICEBody("MOON", velk::zero());
    run.bodies->addBody(run.sun.get());
    run.bodies->addBody(run.earth.get());
    run.bodies->addBody(run.moon.get());
}

void telescopeStep(SurveyRun& run, Telescope& telescope, const velk::Matrix& E,
                   bool searchedBefore) {
    const velk::Time& t = run.t;
    const velk::Double& r = telescope.fieldRadius_RAD;
    const velk::Double& c = telescope.cosFieldRadius;

    const SiteSky sky = siteSky(run, telescope, E, t);
    const velk::Vector& S = sky.S;
    const velk::Vector& L = sky.L;
    const velk::Vector& O = sky.O;
    const velk::Vector& Z = sky.Z;
    if (!sky.gatesPass) {
        telescope.setLastObservationTime(t);
        return;
    }

    const bool admitted = pointing::admitted(telescope, t);
    if (searchedBefore) {
        // The step before the checkpoint ran the search at t: a pointing it found is in the
        // pointing log, which makes the telescope not admitted now, so an admitted telescope
        // found none there. Its generator state is the one after that search: searching again
        // would draw numbers the uninterrupted run never drew.
        if (admitted) {
            telescope.setLastObservationTime(t);
        }
        return;
    }

    TP tp;
    tp.u = velk::Vector(velk::zero(), velk::zero(), velk::zero());
    tp.t = velk::Time::fromMicroseconds(velk::Z(0));
    if (!telescope.sampleTP(tp, t, run.telescopes, run.syntheticForSieve, run.threshold, S, L, O, Z,
                            run.cacheNEOVector ? 1 : 0)) {
        // A strategy that finds no pointing may fail again identically at this t (the sieve
        // draws no random numbers): move the telescope on by one step, as after a failed gate.
        if (admitted) {
            telescope.setLastObservationTime(t);
        }
        return;
    }

    const bool standalone = boinc_is_standalone() != 0;
    for (const NEOList* list : {&run.realNEOs, &run.syntheticNEOs}) {
        for (const osg::ref_ptr<NEO>& neo : *list) {
            velk::Vector u, neo2obs, neo2sun;
            velk::Double V, phaseAngle;
            computeNEOGeometry(u, V, neo2obs, neo2sun, phaseAngle, *neo, t, S, O, tp.u, r, c,
                               run.threshold, run.cacheNEOVector);
            if (!(u * tp.u > c)) {
                continue;
            }
            if (RealNEO* real = dynamic_cast<RealNEO*>(neo.get())) {
                const velk::Double JD = velkSolarSystem::timeToJulian(t);
                if (standalone) {
                    const velk::Double H = real->getH(t, run.threshold);
                    VELK_DEBUG(
                        "real NEO in FOV: id: %10i   randomSeed: %10i   V: %5.2Ff   H: "
                        "%5.2Ff   t: %.5Ff [%s]",
                        real->id, real->randomSeed, V.get_mpf_t(), H.get_mpf_t(), JD.get_mpf_t(),
                        telescope.name.c_str());
                }
                const velk::Double p = detectionProbability(V, telescope.limitingMagnitude);
                if (p < velk::zero() || p > velk::one()) {
                    VELK_DEBUG("...probability problems...");
                }
                osg::ref_ptr<RealNEO::LogEntry> entry = new RealNEO::LogEntry;
                entry->probability.set(p);
                entry->telescopeName.set(telescope.name);
                real->insertLogEntry(t, entry.get());
                if (p > velk::zero() && standalone) {
                    const velk::Double H = real->getH(t, run.threshold);
                    VELK_DEBUG(
                        "real NEO potentially observed: id: %10i   randomSeed: %10i   V: "
                        "%5.2Ff   H: %5.2Ff   p: %4.2Ff   t: %.5Ff",
                        real->id, real->randomSeed, V.get_mpf_t(), H.get_mpf_t(), p.get_mpf_t(),
                        JD.get_mpf_t());
                }
            } else if (SyntheticNEO* synthetic = dynamic_cast<SyntheticNEO*>(neo.get())) {
                if (standalone) {
                    const velk::Double obs_AU =
                        velk::FromUnits(neo2obs.length(), velk::Unit::AU, velk::Z(-1));
                    const velk::Double sun_AU =
                        velk::FromUnits(neo2sun.length(), velk::Unit::AU, velk::Z(-1));
                    const velk::Double phase_DEG = phaseAngle * velk::radToDeg();
                    const velk::Double JD = velkSolarSystem::timeToJulian(t);
                    VELK_DEBUG(
                        "synthetic NEO in FOV: id: %10i   randomSeed: %10i   neo2obs: "
                        "%5.3Ff AU   neo2sun: %5.3Ff AU   phaseAngle: %7.4Ff DEG    t: "
                        "%.5Ff [%s]",
                        synthetic->id, synthetic->randomSeed, obs_AU.get_mpf_t(),
                        sun_AU.get_mpf_t(), phase_DEG.get_mpf_t(), JD.get_mpf_t(),
                        telescope.name.c_str());
                }
                osg::ref_ptr<SyntheticNEO::LogEntry> entry = new SyntheticNEO::LogEntry;
                entry->neo2obs.set(neo2obs.length());
                entry->neo2sun.set(neo2sun.length());
                entry->phaseAngle.set(phaseAngle);
                entry->limitingMagnitude.set(telescope.limitingMagnitude);
                entry->telescopeName.set(telescope.name);
                synthetic->insertLogEntry(t, entry.get());
            } else {
                VELK_DEBUG("case not handled");
            }
        }
    }
}

int runMainLoop(SurveyRun& run) {
    velk::Matrix E = velk::Matrix::identity();
    E.rotX(-velkSolarSystem::obleqJ2000());
    int steps = 0;
    // A restart resumes after the checkpointed step. When its steps could not be retraced
    // (retraceSteps) and a telescope's next observation time is that step's time again, the
    // step is made again with the gates alone.
    const bool restarted = run.restarted;
    const velk::Time checkpointTime = run.t;
    while (!(run.t > run.stopTime)) {
        run.t = nextStepTime(run.telescopes, run.t, run.stopTime);
        if (run.t >= run.stopTime) {
            break;
        }
        for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
            telescope->purgeTPHistory(run.t);
        }
        const bool searchedBefore = restarted && steps == 0 && run.t == checkpointTime;
        for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
            if (inWindow(*telescope, run.t)) {
                telescopeStep(run, *telescope, E, searchedBefore);
            }
        }
        ++steps;

        double fraction = progressFraction(run.t, run.J2000, run.stopTime);
        if (fraction < 0.0) {
            fraction = 0.0;
        } else if (fraction > 1.0) {
            fraction = 1.0;
        }
        boinc_fraction_done(fraction);

        if (boinc_is_standalone()) {
            ++standaloneSteps;
            if ((standaloneSteps & kStandaloneCheckpointMask) == 0) {
                CriticalSection section;
                writeCheckpoint(run.t, run.telescopes);
            }
        } else if (boinc_time_to_checkpoint()) {
            // Declared completed only when the time file is in place.
            CriticalSection section;
            if (writeCheckpoint(run.t, run.telescopes)) {
                boinc_checkpoint_completed();
            }
        }
    }
    return steps;
}

int runSurvey() {
    velk::Debug::obj()->initTimer();
    boinc_init();
    velkSPK::setErrorOutput("cspice.error");

    SurveyRun run;
    run.parameters = new ParameterFile;
    const std::string parameterFile = resolve("param.conf");
    const bool parametersRead = run.parameters->read(parameterFile);
    run.parameters->print();
    if (!checkParameters(*run.parameters)) {
        if (!parametersRead) {
            VELK_ERROR("cannot open file %s", parameterFile.c_str());
        }
        VELK_ERROR("the survey parameters cannot be used; the run ends here");
        finish(1);
    }

    run.J2000 = velkSolarSystem::J2000();
    if (!readTelescope(run.telescopes, resolve("telescope.conf"))) {
        VELK_ERROR("problems while reading telescope configuration file");
        finish(1);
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
    spice->loadKernel(resolve("de405.bsp"));

    RequestTable requests;
    if (!generatePopulation(Population::Real, resolve("realNEO.gen"), *run.parameters, run.J2000,
                            requests, run.realNEOs)
        || !generatePopulation(Population::Synthetic, resolve("syntheticNEO.gen"), *run.parameters,
                               run.J2000, requests, run.syntheticNEOs)) {
        finish(1);
    }
    run.realNEOs.sort(compareNEOByIdAndSeed);
    run.syntheticNEOs.sort(compareNEOByIdAndSeed);
    for (const osg::ref_ptr<NEO>& neo : run.syntheticNEOs) {
        if (SyntheticNEO* synthetic = dynamic_cast<SyntheticNEO*>(neo.get())) {
            run.syntheticForSieve.push_back(synthetic);
        }
    }

    // The restart point first: the NEO logs, reloaded with the NEOs, may hold sightings made
    // after it (or, without a checkpoint, by an interrupted first attempt); those are dropped,
    // as the run makes them again, before the replayed records go in.
    run.t = run.J2000;
    run.restarted = readCheckpoint(run);
    if (!run.restarted) {
        for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
            telescope->clearPointingLog();
            telescope->discardCheckpoint();
        }
    }
    // Every sighting of the run is at J2000 or later.
    const velk::Time keepUpTo =
        run.restarted ? run.t : run.J2000 - velk::Time::fromMicroseconds(velk::Z(1));
    for (const NEOList* population : {&run.realNEOs, &run.syntheticNEOs}) {
        for (const osg::ref_ptr<NEO>& neo : *population) {
            neo->dropLogEntriesAfter(keepUpTo);
        }
    }

    replayRecords(Population::Real, resolve("NEO.real.log"), run.realNEOs);
    replayRecords(Population::Synthetic, resolve("NEO.synthetic.log"), run.syntheticNEOs);

    if (boinc_is_standalone()) {
        dumpSampledNEOs(run.realNEOs, "realNEO.dat", run.threshold);
        dumpSampledNEOs(run.syntheticNEOs, "syntheticNEO.dat", run.threshold);
    }

    buildBodies(run);
    if (run.restarted) {
        retraceSteps(run);
    }

    runMainLoop(run);

    if (run.restarted) {
        VELK_DEBUG(" -- this run was started from a checkpoint -- ");
    }
    const bool realWritten = writeTable(Population::Real, resolve("NEO.real.dat"), run.realNEOs);
    const bool syntheticWritten =
        writeTable(Population::Synthetic, resolve("NEO.synthetic.dat"), run.syntheticNEOs);
    finish(realWritten && syntheticWritten ? 0 : 1);
}
