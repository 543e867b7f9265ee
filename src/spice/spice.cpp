/*
 * Connects the program's times, units and threads to the process-wide ephemeris reader. Each query
 * turns the system time into ephemeris seconds with ET, calls the reader with the bridge's mutex
 * held, and after the lock is released turns the reader's kilometres and seconds into the current
 * units. Loading and unloading kernels pass straight to the reader under the same mutex, so reader
 * calls made through the bridge never overlap. obj() creates the single bridge on first use, and
 * the destructor clears that pointer only when it points at the object being destroyed.
 */
#include "spice/spice.h"

#include "solarSystem/calendar.h"
#include "spk/ephemeris.h"
#include "spk/errorOutput.h"
#include "velk/unit.h"

#include <QMutexLocker>
#include <cmath>
#include <limits>
#include <mutex>

namespace velkSPICE {

namespace {

// Frame and aberration correction of every state query: ecliptic and equinox of J2000,
// geometric positions.
const char* const kStateFrame = "ECLIPJ2000";
const char* const kAberrationCorrection = "NONE";

// The double nearest to x. (A plain conversion truncates toward zero, and a span of whole
// seconds computed through the inexact factor 1e-6 lies a hair below its value: one day would
// become 86399.999999999985 s, and the Moon would move by micrometres.)
double nearestDouble(const velk::Double& x) {
    const double toward = x.get_d();
    // The other candidate is the next double farther from zero. The sign of x picks the direction,
    // so negative spans are handled the same way as positive ones.
    const double away = std::nextafter(toward, x >= 0 ? std::numeric_limits<double>::infinity()
                                                      : -std::numeric_limits<double>::infinity());
    const velk::Double errorToward = velk::abs(x - velk::Double(toward));
    const velk::Double errorAway = velk::abs(x - velk::Double(away));
    // On a tie the truncated value is kept.
    return errorAway < errorToward ? away : toward;
}

velk::Matrix toMatrix(const velkSPK::Rotation& m) {
    // The nine elements are copied in the reader's order, so the matrix keeps the reader's element
    // layout.
    return velk::Matrix(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

}  // namespace

SPICE* SPICE::instance = nullptr;

void SPICE::setErrorOutput(const std::string& fileName) {
    velkSPK::setErrorOutput(fileName);
}

SPICE* SPICE::obj() {
    // Created once, however many threads ask first.
    static std::mutex creation;
    // The lock is taken on every call, not only the first, so no thread can read instance while
    // another thread is writing it.
    const std::lock_guard<std::mutex> lock(creation);
    if (!instance) {
        instance = new SPICE;
    }
    return instance;
}

SPICE::SPICE() : defaultObserver(std::string("SSB")), defaultFrame(std::string("ECLIPJ2000")) {}

SPICE::~SPICE() {
    // SPICE() is public, so other bridges can be built; destroying one of them leaves the
    // process-wide pointer alone.
    if (instance == this) {
        instance = nullptr;
    }
}

void SPICE::loadKernel(const std::string& name) {
    const QMutexLocker lock(&mutex);
    velkSPK::ephemeris().load(name);
}

void SPICE::loadKernel(const std::string& name, const int descriptor) {
    const QMutexLocker lock(&mutex);
    velkSPK::ephemeris().load(name, descriptor);
}

void SPICE::unloadKernel(const std::string& name) {
    const QMutexLocker lock(&mutex);
    velkSPK::ephemeris().unload(name);
}

double SPICE::ET(const velk::Time& t) {
    // The span is taken in whole microseconds of velk::Time and converted to seconds as a
    // velk::Double. It is rounded to a double only once, at the end; for example, one day after
    // J2000 gives exactly 86400.
    const velk::Time span = t - velkSolarSystem::J2000();
    const velk::Double span_US(span.getCount());
    const velk::Double span_S = velk::FromUnits(
        velk::FromUnits(span_US, velk::Unit::MICROSECOND, 1), velk::Unit::SECOND, -1);
    return nearestDouble(span_S);
}

velk::Matrix SPICE::rotationMatrix(const std::string& frame, const velk::Time& t) {
    // The frame is copied before locking, so the mutex guards only the reader call.
    const std::string from = defaultFrame.get();
    velkSPK::Rotation m;
    {
        const QMutexLocker lock(&mutex);
        m = velkSPK::ephemeris().rotation(from, frame, ET(t));
    }
    return toMatrix(m);
}

velk::Matrix SPICE::inverseRotationMatrix(const std::string& frame, const velk::Time& t) {
    const std::string to = defaultFrame.get();
    velkSPK::Rotation m;
    {
        const QMutexLocker lock(&mutex);
        // This is the same call as rotationMatrix with the two frames swapped.
        m = velkSPK::ephemeris().rotation(frame, to, ET(t));
    }
    return toMatrix(m);
}

void SPICE::getPosVel(const std::string& target, const velk::Time& t, const std::string& observer,
                      velk::Vector& r, velk::Vector& v) {
    velkSPK::State s;
    {
        const QMutexLocker lock(&mutex);
        // The frame is the fixed kStateFrame, not defaultFrame.
        s = velkSPK::ephemeris().state(target, ET(t), kStateFrame, kAberrationCorrection, observer);
    }
    // km into the current length unit; km/s into the current length per time unit.
    velk::Double position[3], velocity[3];
    for (int i = 0; i < 3; ++i) {
        position[i] = velk::FromUnits(velk::Double(s.position_km[i]), velk::Unit::KM, 1);
        // Kilometres per second are converted in two steps: kilometres into the length unit, then
        // divided by the second.
        velocity[i] =
            velk::FromUnits(velk::FromUnits(velk::Double(s.velocity_km_s[i]), velk::Unit::KM, 1),
                            velk::Unit::SECOND, -1);
    }
    r.set(position[0], position[1], position[2]);
    v.set(velocity[0], velocity[1], velocity[2]);
}

bool SPICE::covers(const std::string& target, const velk::Time& from, const velk::Time& to,
                   std::string& gap) {
    const QMutexLocker lock(&mutex);
    return velkSPK::ephemeris().covers(target, ET(from), ET(to), gap);
}

bool SPICE::addDataDigest(const std::string& target, const velk::Time& from, const velk::Time& to,
                          std::uint64_t& digest) {
    const QMutexLocker lock(&mutex);
    return velkSPK::ephemeris().addDataDigest(target, ET(from), ET(to), digest);
}

void SPICE::getPosVel(const std::string& target, const velk::Time& t, velk::Vector& r,
                      velk::Vector& v) {
    // This overload must not lock: the overload it calls takes the mutex itself, and QMutex is not
    // recursive.
    const std::string observer = defaultObserver.get();
    getPosVel(target, t, observer, r, v);
}

}  // namespace velkSPICE
