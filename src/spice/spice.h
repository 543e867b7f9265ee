#ifndef VELK_SPICE_SPICE_H
#define VELK_SPICE_SPICE_H

#include "velk/cache.h"
#include "velk/matrix.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <QMutex>
#include <cstdint>
#include <string>

namespace velkSPICE {

// The one door to the ephemeris reader (src/spk/): loads and unloads SPK kernels, turns the
// system's times into ephemeris time, and asks for states of bodies and rotations between
// frames. Every reader call is made with the bridge's mutex held; unit conversions of the
// results are made after it is released.
//
// Reader failures (unknown body or frame, no kernel data for the time, unreadable kernel) are
// reported by the reader into its error output ("cspice.error" once the program has set it)
// and end the process; nothing returns to the caller.
//
// Process-wide: created on first use (obj()) with observer "SSB" and frame "ECLIPJ2000", kept
// until the process ends.
class SPICE {
public:
    // The process-wide object, null until first use.
    static SPICE* instance;

    // The process-wide object, created with the default observer and frame when still null,
    // under a lock, so that threads asking at once all get the one object.
    static SPICE* obj();

    // Sends the reports of the reader's failures, from now on, to a file, appended to
    // (created when missing): the program's "cspice.error". It does not create the bridge, so
    // the program sets it at start-up, before anything asks the reader.
    // Given:     fileName  std::string  path of the error file; "" sends the reports to
    //                                   standard error, where they go until this is called
    // Notes:     a report that cannot be written to the file goes to standard error instead;
    //            when it went to the file, one line on standard error names the failure and
    //            the file. Not locked: the main thread sets it before other threads start.
    static void setErrorOutput(const std::string& fileName);

    // A bridge with defaultObserver "SSB" and defaultFrame "ECLIPJ2000", both set.
    SPICE();
    // Nulls `instance` when it points here.
    virtual ~SPICE();

    // Loads a kernel: its data answer later queries, above every kernel loaded before.
    // Given:     name  std::string  path of a binary SPK kernel
    void loadKernel(const std::string& name);

    // Loads the kernel open on a descriptor, from its first byte: the file checked through the
    // descriptor is the file read, whatever has taken its name since.
    // Given:     name        std::string  the name it is loaded under (unloadKernel, reports)
    //            descriptor  int          open for reading on a regular file; it stays the
    //                                     caller's, open, and its position is not moved
    void loadKernel(const std::string& name, int descriptor);

    // Forgets a kernel loaded under this name (nothing happens for another name).
    void unloadKernel(const std::string& name);

    // Ephemeris time of a system time.
    // Given:     t  velk::Time  an instant of the system's one time scale
    // Returned:  double  seconds since J2000 (2000-01-01 12:00) on that scale, handed to the
    //                    reader as TDB seconds past J2000 without any time-scale correction;
    //                    the double nearest to the exact microsecond span (rounded, not
    //                    truncated: a whole day is 86400 s exactly)
    static double ET(const velk::Time& t);

    // The rotation from defaultFrame into `frame` at t.
    // Given:     frame  std::string  "J2000" or "ECLIPJ2000"
    //            t      velk::Time   instant
    // Returned:  velk::Matrix  row by row; v_frame = M v_default
    // Notes:     an unset defaultFrame reports "returning unset value" and its stored value is
    //            used.
    velk::Matrix rotationMatrix(const std::string& frame, const velk::Time& t);

    // The rotation from `frame` into defaultFrame at t (the inverse of rotationMatrix).
    velk::Matrix inverseRotationMatrix(const std::string& frame, const velk::Time& t);

    // The geometric state of a body relative to an observer, in ECLIPJ2000 whatever
    // defaultFrame holds.
    // Given:     target    std::string  body name ("SUN", "EARTH", "MOON", ...)
    //            t         velk::Time   instant
    //            observer  std::string  body name of the origin
    // Returned:  r  velk::Vector  position, current length unit, ECLIPJ2000
    //            v  velk::Vector  velocity, current length unit per current time unit
    void getPosVel(const std::string& target, const velk::Time& t, const std::string& observer,
                   velk::Vector& r, velk::Vector& v);

    // Whether getPosVel would answer for a body relative to the solar-system barycentre at
    // every time from `from` to `to`, both included (velkSPK::Ephemeris::covers); never a
    // reader error.
    // Given:     target    std::string  body name ("SUN", "EARTH", "MOON", ...)
    //            from, to  velk::Time   the span, from not after to
    // Returned:  bool  false with gap describing the first time or body without usable data
    bool covers(const std::string& target, const velk::Time& from, const velk::Time& to,
                std::string& gap);

    // Adds to a digest the data that getPosVel reads for a body relative to the solar-system
    // barycentre at the times from `from` to `to` (velkSPK::Ephemeris::addDataDigest): the
    // same digest, the same states at each of those times. Never a reader error.
    // Given:     target    std::string    body name ("SUN", "EARTH", "MOON", ...)
    //            from, to  velk::Time     a span that covers() accepts
    //            digest    std::uint64_t  in/out: a 64-bit FNV-1a digest
    // Returned:  bool  false when covers() would be false for the span
    bool addDataDigest(const std::string& target, const velk::Time& from, const velk::Time& to,
                       std::uint64_t& digest);

    // The same relative to defaultObserver (an unset one reports "returning unset value" and
    // its stored value is used).
    void getPosVel(const std::string& target, const velk::Time& t, velk::Vector& r,
                   velk::Vector& v);

    // The observing body used when none is given.
    velk::Cache<std::string> defaultObserver;
    // The frame that the rotation operations turn from and to.
    velk::Cache<std::string> defaultFrame;

private:
    SPICE(const SPICE&) = delete;
    SPICE& operator=(const SPICE&) = delete;

    // Held around every reader call; not recursive.
    QMutex mutex;
};

}  // namespace velkSPICE

#endif
