#ifndef SURVEY_TELESCOPE_H
#define SURVEY_TELESCOPE_H

#include "solarSystem/observatory.h"
#include "velk/cache.h"
#include "velk/double.h"
#include "velk/matrix.h"
#include "velk/rng.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <list>
#include <osg/Referenced>
#include <osg/ref_ptr>
#include <string>

class SyntheticNEO;
class Telescope;

// One chosen telescope pointing.
struct TP {
    velk::Vector u;  // unit pointing direction, ecliptic frame of the ephemeris (ECLIPJ2000)
    velk::Time t;    // time the pointing was taken
};

// Pointings are ordered by their time alone.
bool operator<(const TP& a, const TP& b);

// The survey's telescopes, in the order of "telescope.conf".
typedef std::list<osg::ref_ptr<Telescope>> TelescopeList;

// The synthetic NEO population, as the sieve strategy reads it.
typedef std::list<osg::ref_ptr<SyntheticNEO>> SyntheticNEOList;

// An open POSIX file descriptor, closed when the holder goes; -1 when nothing is held.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// A survey telescope: its observing window, optics, observing limits, site and the state that
// makes it step through its window and survive a restart (last observing step, past pointings,
// pointing log "tp.<obscode>.<name>.log").
//
// The pointing log holds one line per chosen pointing, formatted with
//   "%.5Ff %Zi %+.12Ff %+.12Ff %+.12Ff %7.3Ff %+7.3Ff %7.3Ff %.3Ff [%s]" and ended by "\r\n":
// Julian date; time in microseconds since Julian date -0.5; x, y, z of the unit pointing
// (ecliptic frame); ecliptic longitude from opposition, degrees in [0, 360); ecliptic latitude,
// degrees; angle from opposition, degrees; observer-Sun distance, AU; the telescope's name.
class Telescope : public osg::Referenced {
public:
    // Builds a telescope and opens its pointing log (created with permissions 0644 when
    // missing, neither emptied nor appended to: the position starts at 0).
    // Given:     tStart, tStop                window of observation, times
    //            limitingMagnitude            faintest apparent magnitude reached, mag
    //            FOV_DEG                      full width of the field of view, degrees
    //            maxZenithDistanceAngle_DEG   largest angle from the zenith, degrees
    //            minMoonDistanceAngle_DEG     smallest angle from the Moon, degrees
    //            minMoonPhase_DEG             smallest Moon phase angle to observe at, degrees
    //            recycleTime_DAY              age after which a pointing stops blocking, days
    //            dutyCycle_SEC                one duty cycle, seconds
    //            dutyCycleMultiplicity        duty cycles per observing step
    //            obscode                      observatory code (key of "obscode.dat")
    //            name                         the telescope's unique name
    // Notes:     a pointing log that cannot be opened is reported at error level; appending to
    //            it then reports each lost line and the replay finds nothing.
    Telescope(const velk::Time& tStart, const velk::Time& tStop,
              const velk::Double& limitingMagnitude, const velk::Double& FOV_DEG,
              const velk::Double& maxZenithDistanceAngle_DEG,
              const velk::Double& minMoonDistanceAngle_DEG, const velk::Double& minMoonPhase_DEG,
              int recycleTime_DAY, int dutyCycle_SEC, int dutyCycleMultiplicity,
              const std::string& obscode, const std::string& name);

    // The pointing strategy: chooses where to point at t and, on success, records the
    // pointing in the history, the last observation time and the pointing log.
    // Given:     t              the time of the step
    //            telescopes     the whole list (their past pointings block overlapping fields)
    //            syntheticNEOs  the synthetic population (sieve strategy only)
    //            detectionProbabilityThreshold  the survey's threshold
    //            S, L, O        barycentric positions of the Sun, the Moon and the observer, m,
    //                           ecliptic frame
    //            Z              the observer's zenith direction, unit vector, ecliptic frame
    //            cacheNEOVector the NEO position-cache switch
    // Returned:  bool           true when a pointing was chosen (then written to pointing)
    virtual bool sampleTP(TP& pointing, const velk::Time& t, const TelescopeList& telescopes,
                          const SyntheticNEOList& syntheticNEOs,
                          const velk::Double& detectionProbabilityThreshold, const velk::Vector& S,
                          const velk::Vector& L, const velk::Vector& O, const velk::Vector& Z,
                          int cacheNEOVector) = 0;

    // Records t as the time of the latest observing step.
    virtual void setLastObservationTime(const velk::Time& t);

    // A checkpoint is written in two phases around the rename of "checkpoint.dat", its one
    // commit point: writeCheckpoint(t) makes the state for t durable beside the state of the
    // previous checkpoint, commitCheckpoint(t) puts it in place once "checkpoint.dat" holds t,
    // and readCheckpoint(T) first finishes a commit that a crash interrupted. So whatever
    // instant a run is stopped at, a restart finds the state of the time in "checkpoint.dat".

    // First phase of a checkpoint at t: flushes the pointing log (whose lines up to t the
    // restart replays) to disk.
    // Notes:     a failed flush is reported at error level; the run goes on.
    virtual void writeCheckpoint(const velk::Time& t);

    // Second phase, after "checkpoint.dat" holds t: nothing for this class.
    virtual void commitCheckpoint(const velk::Time& t);

    // Restart: replays the pointing log into the history up to the checkpoint time t.
    // Given:     t  the checkpoint time
    // Notes:     lines are taken from the start while they parse and their time is not later
    //            than t; each sets the last observation time. The log is then cut at the first
    //            line not taken, so later appends never leave a stale tail; a failed cut is
    //            reported at error level.
    virtual void readCheckpoint(const velk::Time& t);

    // Start without a checkpoint: removes what interrupted checkpoints left behind; nothing
    // for this class.
    virtual void discardCheckpoint();

    // The earliest time, not before tMin, at which the telescope may observe next: on the grid
    // last observation + k * dutyCycleStep (k whole), or tMin itself before the first step.
    // Given:     tMin  the earliest time the caller considers
    // Returned:  time  tStart when tMin is before it; last + step when tMin equals last
    // Notes:     tMin after tStop is reported at error level and returned unchanged; so is a
    //            duty-cycle step that is not positive.
    velk::Time nextObservationTime(const velk::Time& tMin) const;

    // The telescope's site record, read from "obscode.dat" (resolved through the BOINC API) on
    // the first call and kept. A code missing from the table, or a table that cannot be read
    // whole (a read error, damaged or truncated compressed data; reported at error level),
    // gives a record with every value unset.
    const velkSolarSystem::Observatory& getObservatory();

    // Whether the site can place the observer: the code is in "obscode.dat" with its longitude
    // and both parallax constants.
    // Returned:  bool  false (with an error report naming the telescope and the code) when the
    //                  table cannot be read, lacks the code, or lacks a coordinate of it
    bool hasObservatoryCoordinates();

    // Appends one line for a chosen pointing to the pointing log, inside a BOINC critical
    // section.
    // Given:     pointing  the chosen pointing (unit vector, ecliptic frame; time)
    //            S, O      barycentric positions of the Sun and the observer, current length
    //                      unit, ecliptic frame
    // Notes:     a failed write is reported at error level.
    void appendPointingLog(const TP& pointing, const velk::Vector& S, const velk::Vector& O);

    // Empties the pointing log, for a run that starts without a checkpoint.
    // Returned:  bool  false (reported at error level) when the log cannot be emptied
    bool clearPointingLog();

    // Sorts the past pointings by time (stable) and forgets those older than recycleTime at t;
    // a pointing exactly recycleTime old stays.
    void purgeTPHistory(const velk::Time& t);

    // Observing state, changed by the main loop, the strategies and the restart.
    FileDescriptor tpLogFD;                                 // the pointing log
    std::list<TP> tpHistory;                                // past pointings
    velk::Cache<velkSolarSystem::Observatory> observatory;  // site, read on first request
    velk::Cache<velk::Time> lastObservationTime;            // latest observing step

    // Settings from "telescope.conf".
    const velk::Time tStart;                        // start of the observing window
    const velk::Time tStop;                         // end of the observing window
    const velk::Double limitingMagnitude;           // faintest apparent magnitude, mag
    const velk::Double FOV_DEG;                     // full field width, degrees
    const velk::Double maxZenithDistanceAngle_DEG;  // zenith-distance limit, degrees
    const velk::Double minMoonDistanceAngle_DEG;    // Moon-distance limit, degrees
    const velk::Double minMoonPhase_DEG;            // Moon-phase gate, degrees
    const int recycleTime_DAY;                      // days a pointing blocks its field
    const int dutyCycle_SEC;                        // one duty cycle, seconds
    const int dutyCycleMultiplicity;                // duty cycles per observing step
    const std::string obscode;                      // observatory code
    const std::string name;                         // unique telescope name

    // Derived once at construction.
    const velk::Time dutyCycleStep;                 // dutyCycle_SEC * dutyCycleMultiplicity
    const velk::Time recycleTime;                   // recycleTime_DAY days
    const velk::Double FOV_RAD;                     // full field width, radians
    const velk::Double fieldRadius_RAD;             // 1.15 * FOV_RAD / 2, radians
    const velk::Double cosFieldRadius;              // cos(fieldRadius_RAD)
    const velk::Double maxZenithDistanceAngle_RAD;  // zenith-distance limit, radians
    const velk::Double cosMaxZenithDistanceAngle;   // its cosine
    const velk::Double cosMinMoonDistanceAngle;     // cosine of the Moon-distance limit
    const velk::Matrix equatorialToEcliptic;        // rotation about x by -obliquity(J2000)

protected:
    ~Telescope() override;
};

// A telescope with a single pointing strategy and its own seeded generator, whose raw state is
// checkpointed in "sky.RNG.<obscode>.<name>.bin" (a plain name in the working directory).
class SingleModeTelescope : public Telescope {
public:
    // The telescope's arguments, then the seed of its generator.
    SingleModeTelescope(const velk::Time& tStart, const velk::Time& tStop,
                        const velk::Double& limitingMagnitude, const velk::Double& FOV_DEG,
                        const velk::Double& maxZenithDistanceAngle_DEG,
                        const velk::Double& minMoonDistanceAngle_DEG,
                        const velk::Double& minMoonPhase_DEG, int recycleTime_DAY,
                        int dutyCycle_SEC, int dutyCycleMultiplicity, const std::string& obscode,
                        const std::string& name, int randomSeed);

    // First phase of a checkpoint at t: flushes the pointing log, then writes the generator
    // state to "<state file>.tmp", flushes it to disk and renames it to "<state file>.<us>",
    // us the decimal microsecond count of t. The state file itself still holds the state of
    // the previous checkpoint.
    // Notes:     a file that cannot be opened, written or renamed is reported at error level
    //            and ends the run (boinc_finish, status 1).
    void writeCheckpoint(const velk::Time& t) override;

    // Second phase, after "checkpoint.dat" holds t: renames "<state file>.<us>" over the state
    // file.
    // Notes:     a failed rename is reported at error level and ends the run (boinc_finish,
    //            status 1); the restart would finish it.
    void commitCheckpoint(const velk::Time& t) override;

    // Restart at the checkpoint time t: a "<state file>.<us>" of t, complete since it was made
    // before "checkpoint.dat" named t, is renamed over the state file (a commit interrupted
    // by a crash is finished); state files of other times are removed (a checkpoint whose
    // time never reached "checkpoint.dat"). Then reads the generator state and replays the
    // pointing log (Telescope::readCheckpoint).
    // Notes:     a state file that cannot be renamed into place or opened, or holds less than a
    //            whole state, is reported at error level and ends the run (boinc_finish,
    //            status 1); a leftover that cannot be removed is reported at warning level.
    void readCheckpoint(const velk::Time& t) override;

    // Start without a checkpoint: removes every "<state file>.<us>" and "<state file>.tmp".
    void discardCheckpoint() override;

    // Name of the generator state file, "sky.RNG.<obscode>.<name>.bin".
    std::string stateFileName() const;

    // Name of the state written for the checkpoint at t: "<state file>.<us>".
    std::string stateFileName(const velk::Time& t) const;

    osg::ref_ptr<velk::RNG> rng;  // the telescope's generator, seeded from "telescope.conf"

protected:
    ~SingleModeTelescope() override;
};

// Survey mode 1: searches around the anti-solar point.
class OppositionTelescope : public SingleModeTelescope {
public:
    using SingleModeTelescope::SingleModeTelescope;

    bool sampleTP(TP& pointing, const velk::Time& t, const TelescopeList& telescopes,
                  const SyntheticNEOList& syntheticNEOs,
                  const velk::Double& detectionProbabilityThreshold, const velk::Vector& S,
                  const velk::Vector& L, const velk::Vector& O, const velk::Vector& Z,
                  int cacheNEOVector) override;

protected:
    ~OppositionTelescope() override;
};

// Survey mode 2: points at the field of synthetic NEOs with the largest summed detection
// probability.
class SieveTelescope : public SingleModeTelescope {
public:
    using SingleModeTelescope::SingleModeTelescope;

    bool sampleTP(TP& pointing, const velk::Time& t, const TelescopeList& telescopes,
                  const SyntheticNEOList& syntheticNEOs,
                  const velk::Double& detectionProbabilityThreshold, const velk::Vector& S,
                  const velk::Vector& L, const velk::Vector& O, const velk::Vector& Z,
                  int cacheNEOVector) override;

protected:
    ~SieveTelescope() override;
};

// Whether a word of "telescope.conf" may become part of a file name: 1 to 64 characters of
// A-Z, a-z, 0-9, "_", "+", "-" and ".", not starting with ".".
bool isSafeFileNameWord(const std::string& word);

// Reads the telescope list "telescope.conf" and appends its telescopes in file order, printing
// each line's settings on standard error.
// Given:     telescopes  the list to append to (normally empty)
//            fileName    physical name of the file
// Returned:  bool        true when the whole file was read
// Notes:     lines that are empty, start with "#" or give fewer than 14 fields are skipped
//            silently; a line of unknown mode is reported ("unknown mode %i"), takes its name
//            and builds nothing. False, with the telescopes read so far left in the list, when
//            the file cannot be opened (no report), a name repeats ("name [%s] used more than
//            once"), a name or observatory code is not a safe file-name word, or a duty-cycle
//            step is zero or negative (each reported at error level with its line).
bool readTelescope(TelescopeList& telescopes, const std::string& fileName);

// Start-up check of every telescope's site, before the first step: each telescope whose
// observatory code cannot place the observer is reported (see hasObservatoryCoordinates), and
// if there is any the run ends through boinc_finish with status 1.
void checkObservatories(const TelescopeList& telescopes);

#endif
