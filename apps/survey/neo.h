#ifndef SURVEY_NEO_H
#define SURVEY_NEO_H

#include "survey/neoMagnitude.h"
#include "velk/cache.h"
#include "velk/double.h"
#include "velk/orbit.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <list>
#include <map>
#include <osg/Referenced>
#include <osg/ref_ptr>
#include <string>
#include <utility>

// The last computed barycentric position of a NEO, kept by the sky geometry (neoGeometry.h)
// for its fast reject. A set record always has all three fields set.
struct r_Cache {
    velk::Cache<velk::Time> time;        // time of the cached position
    velk::Cache<velk::Vector> position;  // barycentric position at that time, length unit
    velk::Cache<velk::Double> maxSpeed;  // speed at perihelion, length unit / time unit
    // The same record in C doubles (each value truncated from its Double), for the pre-filter
    // of the fast reject (fastRejectedInDoubles, neoGeometry.h). The sky geometry fills it
    // with the three fields; a record made elsewhere leaves it unset and is never pre-filtered.
    struct InDoubles {
        bool isSet = false;
        long long time_us = 0;           // time as a count of microseconds
        double position[3] = {0, 0, 0};  // length unit
        double positionLength = 0;       // |position|, length unit
        double maxSpeed = 0;             // length unit / time unit
    } inDoubles;
};

// Key of a NEO's in-memory log: the time of the sighting, then the name of the telescope that
// made it. Two telescopes on the same time grid can see the same NEO at the same instant; each
// sighting keeps its own entry. Ordered by time (microsecond count), then by name.
typedef std::pair<velk::Time, std::string> NEOLogKey;

// A NEO found inside a telescope's field at one step of the main loop: what the NEO records of
// it. Vectors are in the ecliptic frame of the ephemeris, current length unit.
struct Sighting {
    velk::Time t;                    // time of the step
    std::string telescopeName;       // the telescope whose field holds the NEO
    velk::Double limitingMagnitude;  // that telescope's limiting magnitude, mag
    velk::Double V;                  // the NEO's apparent magnitude, mag
    velk::Vector neo2obs;            // NEO -> observer
    velk::Vector neo2sun;            // NEO -> Sun
    velk::Double phaseAngle;         // Sun-NEO-observer angle, radians
    velk::Double threshold;          // the survey's detection-probability threshold (for H)
    bool standalone = false;         // a standalone run: the sighting is reported at debug level
};

class NEO;

// A NEO population, sorted by compareNEOByIdAndSeed (startup.h).
typedef std::list<osg::ref_ptr<NEO>> NEOList;

// One simulated near-Earth object: its identity (random seed of its population request, id
// within that request), its Keplerian orbit about the Sun with the orbit's epoch, the cached
// position of the sky geometry and its log of sightings.
//
// The log is kept in memory and in the file "NEO.<seed>.<id>.log" in the working directory,
// which is rewritten in full at every accepted entry and reloaded when the NEO is created, so
// the log survives a restart that regenerates the NEO from its seed.
class NEO : public osg::Referenced {
public:
    // Base of the log entries of both populations.
    class LogEntry : public osg::Referenced {
    protected:
        ~LogEntry() override {}
    };

    NEO(int id, int randomSeed);

    // Given:     H  Double  absolute magnitude, mag
    // Returned:  bool  true when stored
    virtual bool setH(const velk::Double& H) = 0;
    // Given:     t          Time    time of the observation
    //            threshold  Double  the survey's detection-probability threshold
    // Returned:  Double  absolute magnitude, mag
    virtual velk::Double getH(const velk::Time& t, const velk::Double& threshold) = 0;
    // Adds a sighting at t to the log and rewrites the log file.
    // Given:     t      Time      time of the sighting
    //            entry  LogEntry  the entry, of the NEO's own population; others are ignored
    // Notes:     a log file that cannot be rewritten ends the run (rewriteLogFile).
    virtual void insertLogEntry(const velk::Time& t, LogEntry* entry) = 0;
    // Adds a sighting at t to the log as insertLogEntry does, without rewriting the log file:
    // a batch of sightings (the replay of earlier records) rewrites it once (rewriteLog).
    // Returned:  bool  true when the entry was stored
    virtual bool storeLogEntry(const velk::Time& t, LogEntry* entry) = 0;
    // Rewrites the log file from the log inside a BOINC critical section (rewriteLogFile).
    virtual void rewriteLog() const = 0;
    // Returned:  Double  probability that the NEO has been detected at least once up to t
    virtual velk::Double detectionProbabilityFromLog(const velk::Time& t) = 0;
    // Restart: sets aside the sightings later than t (work done after the checkpoint at t, or
    // by an earlier run, which the restarted run makes again). They leave the log, but the log
    // file keeps them, so that a run that fails before it makes them again changes nothing:
    // each stays in the file until the run records the same sighting (insertLogEntry), a
    // checkpoint passes its time or the run ends (forgetLaterEntries). The file is not
    // rewritten here.
    // Given:     t  Time  the checkpoint time
    virtual void dropLogEntriesAfter(const velk::Time& t) = 0;
    // Forgets the sightings set aside (dropLogEntriesAfter) at or before upTo, or all of them
    // when upTo is unset, and then rewrites the log file if any was forgotten (a log file that
    // cannot be rewritten ends the run). The caller holds a BOINC critical section (that of a
    // checkpoint, or of the end of the run).
    // Given:     upTo  Cache<Time>  a checkpoint time, or unset at the end of the run
    virtual void forgetLaterEntries(const velk::Cache<velk::Time>& upTo) = 0;

    // Records a sighting from the main loop in the log, with its debug reports in a standalone
    // run (the population's own "... NEO in FOV: ..." lines).
    virtual void recordSighting(const Sighting& sighting) = 0;
    // Returned:  string  every entry of the log as lines of the population's final table
    //                    ("NEO.real.dat" or "NEO.synthetic.dat"), in key order
    virtual std::string recordLines() const = 0;
    // Given:     threshold  the survey's detection-probability threshold (for H)
    // Returned:  string     the NEO's line of its population's sampled file ("realNEO.dat" or
    //                       "syntheticNEO.dat"), ended by "\r\n": seed, id, a in AU, e, i in
    //                       degrees, and H at J2000 for a real NEO
    virtual std::string sampledLine(const velk::Double& threshold) = 0;

    // The name of this NEO's log file, "NEO.<randomSeed>.<id>.log".
    std::string logFileName() const;

    int id;
    int randomSeed;
    velk::Orbit orbit;  // about the Sun, current units
    velk::Time epoch;   // time at which orbit.M holds
    velk::Cache<r_Cache> positionCache;

protected:
    ~NEO() override {}

    // Rewrites the log file from the given lines (each already ended by "\r\n") inside a BOINC
    // critical section, replacing it whole (replaceFile.h).
    // Notes:     a log file that cannot be written is reported (replaceFile) and ends the run
    //            (endRun, status 1): the previous file stays as it was, and no later checkpoint
    //            can stand for a log that is not on disk.
    void rewriteLogFile(const std::string& content) const;
    // The same inside a critical section that the caller holds.
    void writeLogFile(const std::string& content) const;
};

// The reload of the per-NEO log files, which each NEO makes when it is created. The run writes a
// log whole, to a temporary file renamed into place (replaceFile.h), so that neither a kill nor
// a full disk leaves a part of a line in it: every line of a log is a whole line of its NEO's
// form, ended by its line end. A line that is not is damage done from outside the program, and
// a NEO that passed over it would lose its sighting from the run's tables, which would then
// belong to another survey than the one the logs hold; such a line is "damaged":
//   - it holds a NUL byte, or more than kMaxInputLineLength characters;
//   - the file ends inside it (no line end follows it: the file may have been cut);
//   - its words are not exactly the fields of the form: fewer (an empty line, a line cut
//     short, one without its telescope name) or more;
//   - the time is not a whole word of decimal digits (with an optional sign), another number
//     is not a whole-word number (parseReal, inputText.h: "123abc", "0.5x", "nan" are none),
//     or the telescope name is not a safe file-name word (isSafeFileNameWord, inputText.h),
//     as every telescope name of the run is.
// Every line the program writes passes: its numbers are plain decimals of the sizes a run
// computes, its names those of "telescope.conf". The reload stops at the first damaged line of
// a file, reported at error level with the file and the line.
//
// A run may create two million NEOs: the reports of all their reloads (a damaged line, a
// byte-order mark skipped) share the bound of the reports about one file (FileReports, under
// the name "per-NEO logs"), so that at most kMaxReportsPerFile files are named, the others
// counted.

// What the reloads found, over the NEOs created since the last endLogReloads.
struct LogReloads {
    int damagedFiles = 0;     // log files with a damaged line
    std::string firstDamage;  // "<file> line <n>" of the first damaged line found
};

// Sums up the reports of the reloads held back, and starts the count afresh.
// Returned:  LogReloads  what the reloads found since the last call
LogReloads endLogReloads();

// One record of a final table read back for replay ("NEO.real.log", "NEO.synthetic.log"): the
// NEO it names and the log entry it holds.
struct NEORecord {
    velk::Time t;  // time of the sighting
    int randomSeed = 0;
    int id = 0;
    osg::ref_ptr<NEO::LogEntry> entry;
};

// A NEO of the real population: it has an absolute magnitude of its own and logs the detection
// probability of each sighting (only sightings with a probability above zero are kept).
class RealNEO : public NEO {
public:
    class LogEntry : public NEO::LogEntry {
    public:
        velk::Cache<velk::Double> probability;   // detection probability of the sighting
        velk::Cache<std::string> telescopeName;  // one word
    protected:
        ~LogEntry() override {}
    };
    class NEOFactory;  // neoFactory.h

    // Creates the NEO and reloads its log file "NEO.<randomSeed>.<id>.log" if there is one,
    // read as InputTextFile reads (inputText.h: a line ends at "\n", "\r\n" or a lone "\r";
    // a byte-order mark at the start is skipped, with a warning). File line: "%Zi %.9Ff %s\r\n"
    // (time in microseconds, probability, telescope name). A line whose probability is not
    // above zero is passed over; a later line with the same time and name replaces an earlier
    // one. A damaged line (see the reload of the per-NEO logs, above) is reported and ends the
    // reload: the file is counted as damaged (endLogReloads), and the start-up ends the run
    // before it writes anything (startUp, startup.h). A log file that exists
    // but cannot be read whole (not a regular file, openInput, or a read error; reported at
    // error level) ends the run at once (endRun, status 1).
    RealNEO(int id, int randomSeed);

    bool setH(const velk::Double& H) override;
    // Returned:  Double  the stored H (t and threshold take no part)
    velk::Double getH(const velk::Time& t, const velk::Double& threshold) override;
    // Stores a RealNEO::LogEntry with a probability above zero under (t, telescope name) and
    // rewrites the log file; anything else is ignored.
    void insertLogEntry(const velk::Time& t, NEO::LogEntry* entry) override;
    bool storeLogEntry(const velk::Time& t, NEO::LogEntry* entry) override;
    void rewriteLog() const override;
    // Returned:  Double  1 - prod(1 - p) over the entries at or before t (0 without any)
    velk::Double detectionProbabilityFromLog(const velk::Time& t) override;
    void dropLogEntriesAfter(const velk::Time& t) override;
    // Reports in a standalone run "real NEO in FOV: ..." (and, when the probability is above
    // zero, "real NEO potentially observed: ..."); stores an entry of the detection
    // probability of V at the telescope's limiting magnitude (kept when above zero).
    void recordSighting(const Sighting& sighting) override;
    std::string recordLines() const override;
    // "%10i %12i %12.9Ff %12.10Ff %12.8Ff %5.2Ff\r\n": seed, id, a AU, e, i deg, H
    std::string sampledLine(const velk::Double& threshold) override;
    // Returned:  string  the log file's text: "%Zi %.9Ff %s\r\n" per entry of the log and per
    //                    sighting set aside, in key order
    std::string logContent() const;

    // One line of "NEO.real.dat": "%Zi %10i %10i %11.9Ff %s\r\n" (time in microseconds, seed,
    // id, probability, telescope name), cut at 1023 characters.
    std::string recordLine(const velk::Time& t, const LogEntry& entry) const;
    // Reads a line of that form ("%Zi %d %d %Ff %s").
    // Returned:  bool  false when the line does not give all five fields
    static bool readRecord(const char* line, NEORecord& record);
    void forgetLaterEntries(const velk::Cache<velk::Time>& upTo) override;

    velk::Cache<velk::Double> H;
    std::map<NEOLogKey, osg::ref_ptr<LogEntry>> logEntries;
    // Sightings set aside by dropLogEntriesAfter, kept in the log file only; never the key of
    // an entry of logEntries.
    std::map<NEOLogKey, osg::ref_ptr<LogEntry>> laterEntries;

protected:
    ~RealNEO() override {}
};

// A NEO of the synthetic population: a test object without an absolute magnitude of its own.
// It logs the geometry of each sighting, from which getH solves the magnitude at which the
// NEO would have been detected with the survey's threshold probability.
class SyntheticNEO : public NEO {
public:
    class LogEntry : public NEO::LogEntry {
    public:
        velk::Cache<velk::Double> neo2obs;            // NEO-observer distance, length unit
        velk::Cache<velk::Double> neo2sun;            // NEO-Sun distance, length unit
        velk::Cache<velk::Double> phaseAngle;         // Sun-NEO-observer angle, radians
        velk::Cache<velk::Double> limitingMagnitude;  // of the observing telescope, mag
        velk::Cache<std::string> telescopeName;       // one word
    protected:
        ~LogEntry() override {}
    };
    class NEOFactory;  // neoFactory.h

    // Creates the NEO and reloads its log file if there is one, as a RealNEO does. File line:
    // "%Zi %12.9Ff %12.9Ff %13.9Ff %6.3Ff %s\r\n" (time in microseconds, NEO-observer and
    // NEO-Sun distances in AU, phase angle in degrees, limiting magnitude, telescope name).
    SyntheticNEO(int id, int randomSeed);

    // Reports "cannot set H in a SyntheticNEO" at error level; returns false.
    bool setH(const velk::Double& H) override;
    // The absolute magnitude at which the cumulative detection probability of the sightings at
    // or before t equals threshold, solved from the terms of those sightings (syntheticMagnitude,
    // neoMagnitude.h), which it keeps with the solution until the log changes.
    // Returned:  Double  H, mag; -100 without a sighting at or before t. When the residual has
    //                    the same sign at both bracket ends (no root inside), an error is
    //                    reported and the lower end is returned if the NEO would be detected
    //                    at every magnitude tried, the upper end if at none.
    velk::Double getH(const velk::Time& t, const velk::Double& threshold) override;
    // Stores a SyntheticNEO::LogEntry under (t, telescope name) and rewrites the log file.
    void insertLogEntry(const velk::Time& t, NEO::LogEntry* entry) override;
    bool storeLogEntry(const velk::Time& t, NEO::LogEntry* entry) override;
    void rewriteLog() const override;
    // Reports "you should not need to call this..." at error level; returns 0.
    velk::Double detectionProbabilityFromLog(const velk::Time& t) override;
    void dropLogEntriesAfter(const velk::Time& t) override;
    // Reports in a standalone run "synthetic NEO in FOV: ..."; stores an entry of the
    // sighting's geometry and the telescope's limiting magnitude.
    void recordSighting(const Sighting& sighting) override;
    std::string recordLines() const override;
    // "%10i %12i %12.9Ff %12.10Ff %12.8Ff\r\n": seed, id, a AU, e, i deg
    std::string sampledLine(const velk::Double& threshold) override;
    // Returned:  string  the log file's text, one line per entry of the log and per sighting set
    //                    aside, in key order
    std::string logContent() const;

    // Restart: gives every entry made by a telescope named in limits that telescope's limiting
    // magnitude, which the sighting held when it was made and the log file keeps to three
    // decimals only; entries of other telescopes keep the file's value. The file is not
    // rewritten; what getH kept from the entries is dropped.
    // Given:     limits  telescope name -> limiting magnitude, mag
    void restoreLimitingMagnitudes(const std::map<std::string, velk::Double>& limits);

    // One line of "NEO.synthetic.dat": "%Zi %10i %10i %12.9Ff %12.9Ff %13.9Ff %6.3Ff %s\r\n"
    // (time in microseconds, seed, id, NEO-observer and NEO-Sun distances in AU, phase angle
    // in degrees, limiting magnitude, telescope name), cut at 1023 characters.
    std::string recordLine(const velk::Time& t, const LogEntry& entry) const;
    // Reads a line of that form ("%Zi %d %d %Ff %Ff %Ff %Ff %s"), distances back to the
    // current length unit and the angle to radians.
    // Returned:  bool  false when the line does not give all eight fields
    static bool readRecord(const char* line, NEORecord& record);
    void forgetLaterEntries(const velk::Cache<velk::Time>& upTo) override;

    std::map<NEOLogKey, osg::ref_ptr<LogEntry>> logEntries;
    // Sightings set aside by dropLogEntriesAfter, kept in the log file only; never the key of
    // an entry of logEntries.
    std::map<NEOLogKey, osg::ref_ptr<LogEntry>> laterEntries;

protected:
    ~SyntheticNEO() override {}

private:
    // getH's terms and result, kept until the log changes (neoMagnitude.h).
    SyntheticMagnitudeMemo magnitudeMemo;
};

#endif
