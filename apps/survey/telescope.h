#ifndef SURVEY_TELESCOPE_H
#define SURVEY_TELESCOPE_H

#include "solarSystem/observatory.h"
#include "survey/fileHandles.h"
#include "survey/neo.h"
#include "survey/pointingLog.h"
#include "velk/cache.h"
#include "velk/double.h"
#include "velk/matrix.h"
#include "velk/rng.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <list>
#include <map>
#include <memory>
#include <osg/Referenced>
#include <osg/ref_ptr>
#include <string>

class Telescope;

// The survey's telescopes, in the order of "telescope.conf".
typedef std::list<osg::ref_ptr<Telescope>> TelescopeList;

// What a telescope's site sees at one time: barycentric positions in the ecliptic frame of the
// ephemeris (ECLIPJ2000), current length unit, and the two angles the main loop's gates judge.
struct SiteSky {
    velk::Vector sun;              // the Sun
    velk::Vector moon;             // the Moon
    velk::Vector observer;         // the observer at the site
    velk::Vector zenith;           // the site's zenith, unit vector
    velk::Double sunAltitude_DEG;  // the Sun's altitude above the horizon, degrees
    velk::Double moonPhase_RAD;    // Sun-Moon-observer angle, 0 at full Moon, radians
};

// How a telescope's pointing strategy answered at one time.
enum class Sampling {
    NotAdmitted,  // outside the window, or less than one duty-cycle step after the last step
    NoneFound,    // admitted, but no candidate passed the sky test: nothing recorded
    Found,        // a pointing was chosen and recorded
};

// A survey telescope: its observing window, optics, observing limits, site and the state that
// makes it step through its window and survive a restart (last observing step, past pointings,
// pointing log "tp.<obscode>.<name>.log", pointingLog.h). Its pointing strategy is the class
// derived from it: OppositionTelescope or SieveTelescope.
class Telescope : public osg::Referenced {
public:
    // Builds a telescope; its pointing log is not open yet (openPointingLog).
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
    Telescope(const velk::Time& tStart, const velk::Time& tStop,
              const velk::Double& limitingMagnitude, const velk::Double& FOV_DEG,
              const velk::Double& maxZenithDistanceAngle_DEG,
              const velk::Double& minMoonDistanceAngle_DEG, const velk::Double& minMoonPhase_DEG,
              int recycleTime_DAY, int dutyCycle_SEC, int dutyCycleMultiplicity,
              const std::string& obscode, const std::string& name);

    // The pointing strategy: admits the telescope at t (admitted), then chooses
    // where to point and, on success, records the pointing in the history, the last
    // observation time and the pointing log (pointing::recordSuccess).
    // Given:     t              the time of the step
    //            telescopes     the whole list (their past pointings block overlapping fields)
    //            syntheticNEOs  the synthetic population (sieve strategy only)
    //            detectionProbabilityThreshold  the survey's threshold (sieve strategy only)
    //            sky            what the site sees at t
    //            cacheNEOVector the NEO position-cache switch (sieve strategy only)
    // Returned:  Sampling       Found with the pointing written to pointing, NoneFound, or
    //                           NotAdmitted (then nothing is drawn or recorded)
    Sampling sampleTP(TP& pointing, const velk::Time& t, const TelescopeList& telescopes,
                      const NEOList& syntheticNEOs,
                      const velk::Double& detectionProbabilityThreshold, const SiteSky& sky,
                      bool cacheNEOVector);

    // Opens the telescope's pointing log "tp.<obscode>.<name>.log" (openPointingLog in
    // pointingLog.h: created with permissions 0644 when missing, neither emptied nor appended
    // to, the position at 0), closing a log opened before.
    // Notes:     a pointing log that cannot be opened is reported at error level; appending to
    //            it then reports each lost line and the replay finds nothing.
    void openPointingLog();

    // Records t as the time of the latest observing step.
    virtual void setLastObservationTime(const velk::Time& t);

    // A checkpoint is written in two phases around the rename of "checkpoint.dat", its one
    // commit point: prepareCheckpoint(t) makes the state for t durable beside the state of the
    // previous checkpoint, commitCheckpoint(t) puts it in place once "checkpoint.dat" holds t,
    // and readCheckpoint(T) first finishes a commit that a crash interrupted. So whatever
    // instant a run is stopped at, a restart finds the state of the time in "checkpoint.dat".

    // First phase of a checkpoint at t: cuts the pointing log after the lines this run wrote
    // (cutPointingLog: whatever an earlier run left beyond them goes) and flushes it (its lines
    // up to t are what the restart replays) to disk.
    // Notes:     a failed cut or flush is reported at error level and ends the run (endRun,
    //            status 1): the checkpoint is not committed, and the previous one stays in force.
    // The caller holds the checkpoint's BOINC critical section.
    virtual void prepareCheckpoint(const velk::Time& t);

    // Second phase, after "checkpoint.dat" holds t: nothing for this class.
    virtual void commitCheckpoint(const velk::Time& t);

    // Restart, before any telescope restores its state: reads the pointing log and finds what
    // its replay up to the checkpoint time t takes (replayPointingLog, pointingLog.h), kept for
    // readCheckpoint(t), which then does not read the log again.
    // Given:     t       the checkpoint time
    // Returned:  string  "" when the log can be replayed; otherwise, each damaged line reported
    //                    at error level before, "tp.<obscode>.<name>.log, the pointing log of
    //                    telescope [<name>], is damaged at or before the checkpoint at <us> us
    //                    in checkpoint.dat (line <n>[, and <k> more])"
    // Notes:     a log that cannot be read to its end is reported at error level and ends the
    //            run (endRun, status 1).
    std::string checkPointingLog(const velk::Time& t);

    // Restart: replays the pointing log into the history up to the checkpoint time t
    // (checkPointingLog, unless it was called for t).
    // Given:     t  the checkpoint time
    // Notes:     the lines taken (whole pointing lines from the start, after a UTF-8
    //            byte-order mark, skipped with a warning, up to the first one later than t)
    //            each set the last observation time. A line ends at "\n", "\r\n" or a lone
    //            "\r". Later lines are written from the first line not taken on, over what
    //            follows it, which stays until the next checkpoint or the end of the run cuts
    //            the log (cutPointingLog): a run that repeats a finished one rewrites the same
    //            lines and, should it fail, leaves the log as it was. A log that cannot be read
    //            to its end, or that is damaged at or before t, is reported at error level and
    //            ends the run (endRun, status 1).
    virtual void readCheckpoint(const velk::Time& t);

    // Start without a checkpoint: removes what interrupted checkpoints left behind; nothing
    // for this class.
    virtual void discardCheckpoint();

    // Whether the telescope may observe at t: t inside [tStart, tStop] and at least one
    // duty-cycle step after its latest observing step (any t in the window before its first
    // step). Both pointing strategies are admitted by it before their search (sampleTP).
    // Given:     t     the time of the step
    // Returned:  bool  true when admitted
    bool admitted(const velk::Time& t) const;

    // The earliest time, not before tMin, at which the telescope may observe next: on the grid
    // last observation + k * dutyCycleStep (k whole), or tMin itself before the first step.
    // Given:     tMin  the earliest time the caller considers
    // Returned:  time  tStart when tMin is before it; last + step when tMin equals last
    // Notes:     tMin after tStop is reported at error level and returned unchanged; so is a
    //            duty-cycle step that is not positive.
    velk::Time nextObservationTime(const velk::Time& tMin) const;

    // The telescope's site record, read from "obscode.dat" (resolved through the BOINC API) on
    // the first call and kept, unless takeObservatory gave it before. A code missing from the
    // table, or a table that cannot be read whole (a read error, damaged or truncated
    // compressed data; reported at error level), gives a record with every value unset.
    const velkSolarSystem::Observatory& getObservatory();

    // Takes the site record from an observatory-code table read before, as the one that
    // getObservatory returns from now on (the start-up reads the table once, from the file it
    // checked, for every telescope).
    // Given:     sites  the table's records by code; null for a table that could not be read
    //                   whole
    // Notes:     a code missing from the table, or a null table, gives a record with every
    //            value unset.
    void takeObservatory(const std::map<std::string, velkSolarSystem::Observatory>* sites);

    // Whether the site can place the observer: the code is in "obscode.dat" with its longitude
    // and both parallax constants, and the site lies on or near the Earth's surface: rho, its
    // distance from the Earth's centre, within 0.98 to 1.02 Earth radii (every ground site of
    // the table lies within 0.996 to 1.002).
    // Returned:  bool  false (with an error report naming the telescope, the code and, for a
    //                  distance out of range, the fields and rho) when the table cannot be
    //                  read, lacks the code, lacks a coordinate of it, gives both parallax
    //                  constants 0 (rho = 0, as code 500 "Geocentric"), or another rho out of
    //                  range
    bool hasObservatoryCoordinates();
    // The same check, reported by the caller.
    // Returned:  string  the error report hasObservatoryCoordinates writes; empty when the site
    //                    can place the observer
    std::string siteFault();

    // Appends one line for a chosen pointing to the pointing log (pointingLogLine), inside a
    // BOINC critical section.
    // Given:     pointing  the chosen pointing (unit vector, ecliptic frame; time)
    //            S, O      barycentric positions of the Sun and the observer, current length
    //                      unit, ecliptic frame
    // Notes:     a failed write (a full disk, EFBIG beyond the file-size limit, an I/O error)
    //            is reported at error level and ends the run (endRun, status 1): the
    //            checkpoints after it, which would stand for the lost line, are never written.
    void appendPointingLog(const TP& pointing, const velk::Vector& S, const velk::Vector& O);

    // Cuts the pointing log at the descriptor's position, after the last line the run wrote:
    // what an earlier run left beyond it goes. The caller holds a BOINC critical section.
    // Notes:     a failure is reported at error level and ends the run (endRun, status 1).
    void cutPointingLog();

    // Sorts the past pointings by time (stable) and forgets those older than recycleTime at t;
    // a pointing exactly recycleTime old stays.
    void purgeTPHistory(const velk::Time& t);

    // Detection probability of a NEO of apparent magnitude V by this telescope: the ramp of
    // detectionProbability (neoMagnitude.h) at the telescope's own limiting magnitude.
    // Given:     V  Double  apparent magnitude, mag
    // Returned:  Double  in [0, 1]; 0.5 at V = limitingMagnitude
    velk::Double detectionProbability(const velk::Double& V) const;

    // Observing state, changed by the main loop, the strategies and the restart.
    FileDescriptor tpLogFD;                                 // the pointing log (openPointingLog)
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

    // The strategy's search, once the telescope is admitted at t (the pointing's time already
    // set to t): chooses a field and records it with pointing::recordSuccess, or reports at
    // debug level "telescope [%s] did not find any good TP..." and records nothing. The
    // arguments are those of sampleTP.
    // Returned:  bool  true when a pointing was chosen
    virtual bool searchTP(TP& pointing, const velk::Time& t, const TelescopeList& telescopes,
                          const NEOList& syntheticNEOs,
                          const velk::Double& detectionProbabilityThreshold, const SiteSky& sky,
                          bool cacheNEOVector) = 0;

private:
    // What checkPointingLog found, for readCheckpoint at the same time.
    struct CheckedLog {
        velk::Time t;
        PointingLogReplay replay;
    };
    std::unique_ptr<CheckedLog> checkedLog_;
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
    // state as "<state file>.<us>", us the decimal microsecond count of t, replacing it
    // durably through "<state file>.tmp" (replaceFile). The state file itself still holds the
    // state of the previous checkpoint.
    // Notes:     a state that cannot be written is reported (replaceFile) and ends the run
    //            (endRun, status 1).
    void prepareCheckpoint(const velk::Time& t) override;

    // Second phase, after "checkpoint.dat" holds t: renames "<state file>.<us>" over the state
    // file.
    // Notes:     a failed rename is reported at error level and ends the run (endRun, status
    //            1); the restart would finish it.
    void commitCheckpoint(const velk::Time& t) override;

    // Restart at the checkpoint time t: a "<state file>.<us>" of t, complete since it was made
    // before "checkpoint.dat" named t, is renamed over the state file (a commit interrupted
    // by a crash is finished); state files of other times are removed (a checkpoint whose
    // time never reached "checkpoint.dat"). Then reads the generator state and replays the
    // pointing log (Telescope::readCheckpoint).
    // Notes:     a state file that cannot be renamed into place or opened (openInput: a regular
    //            file), or that is not one whole state, is reported at error level, naming the
    //            checkpoint time that asks for it, and ends the run (endRun, status 1); a
    //            leftover that cannot be removed is reported at warning level.
    void readCheckpoint(const velk::Time& t) override;

    // Start without a checkpoint: removes every "<state file>.<us>" and "<state file>.tmp".
    void discardCheckpoint() override;

    // Name of the generator state file, "sky.RNG.<obscode>.<name>.bin".
    std::string stateFileName() const;

    // Name of the state written for the checkpoint at t: "<state file>.<us>".
    std::string stateFileName(const velk::Time& t) const;

    const int randomSeed;         // the seed of its generator, from "telescope.conf"
    osg::ref_ptr<velk::RNG> rng;  // the telescope's generator, seeded with randomSeed

protected:
    ~SingleModeTelescope() override;
};

#endif
