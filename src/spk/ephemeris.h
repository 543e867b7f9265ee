#ifndef VELK_SPK_EPHEMERIS_H
#define VELK_SPK_EPHEMERIS_H

#include "spk/frames.h"
#include "spk/kernel.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The set of loaded SPK kernels and the questions asked of it: the geometric state of a body
// relative to another, and the rotation between two frames.
//
// Segment choice: among the segments for a body whose span holds the time, the one of the
// kernel loaded last, and within a kernel the one that comes later in the file.
// A body's state relative to the solar-system barycentre is the sum of the segments found by
// following segment centres down to the barycentre (e.g. MOON relative to EARTH BARYCENTER
// plus EARTH BARYCENTER relative to SSB); a state relative to an observer is the target's
// barycentric state minus the observer's.
//
// Not thread-safe: callers serialise every call (the ephemeris bridge holds its mutex).
namespace velkSPK {

// Longest chain of segment centres followed from a body to the barycentre.
constexpr int kMaxCentreChain = 64;

class Ephemeris {
public:
    // Reads a kernel whole and puts it above every kernel loaded before. Loading a file name
    // that is already loaded reads it again and moves it to the top.
    // Given:     fileName  std::string  path of a binary SPK kernel
    // Notes:     read errors end the process (Kernel::read).
    void load(const std::string& fileName);

    // The same for the kernel open on a descriptor (Kernel::read with a descriptor): the file
    // checked through the descriptor is the file read, whatever has taken its name since.
    // Given:     fileName    std::string  the name the kernel is loaded under (unload, reports)
    //            descriptor  int          open for reading on a regular file; it stays the
    //                                     caller's, open, and its position is not moved
    void load(const std::string& fileName, int descriptor);

    // Forgets the kernel loaded under this file name; nothing happens when none is.
    void unload(const std::string& fileName);

    // Number of loaded kernels.
    std::size_t kernelCount() const { return kernels_.size(); }

    // Number of calls of state() so far (the cost counter of callers that cache states).
    std::size_t stateQueries() const { return stateQueries_; }

    // The geometric state of a target relative to an observer.
    // Given:     target      std::string  body name or code (bodies.h)
    //            et_s        double       TDB seconds past J2000
    //            frame       std::string  "J2000" or "ECLIPJ2000", the frame of the result
    //            aberration  std::string  "NONE" (the only correction accepted)
    //            observer    std::string  body name or code
    // Returned:  State  position km, velocity km/s, of target minus observer, in `frame`
    // Notes:     an unknown body or frame, another aberration correction, a time that is not
    //            a finite number, no loaded kernel, or no segment covering the time along
    //            either chain is a reader error: reported, process ended.
    State state(const std::string& target, double et_s, const std::string& frame,
                const std::string& aberration, const std::string& observer) const;

    // Whether state() would answer for a body relative to the barycentre at every time of a
    // span: at each time, the segment chosen for the body and for every centre reached from it
    // is in a known frame and its records hold the time (segmentAnswers).
    // Given:     target        std::string  body name or code (bodies.h)
    //            from_s, to_s  double       TDB seconds past J2000, from_s <= to_s
    // Returned:  bool          false with gap describing the first fault found (no kernel, an
    //                          unknown body, data for a body that end inside the span or begin
    //                          after its start, with the first time they miss, a segment the
    //                          reader cannot evaluate there)
    // Notes:     never a reader error: nothing is reported and the process goes on.
    bool covers(const std::string& target, double from_s, double to_s, std::string& gap) const;

    // Adds to a digest the data that state() reads for a body relative to the barycentre at the
    // times of a span: along the chain of centres, for every piece of the span over which one
    // segment answers, that segment's body, centre, frame, type and record layout, and every
    // record that a time of the piece is evaluated with. Sets of kernels that leave the same
    // digest give the same states at every time of the span, whatever else they hold (other
    // bodies, other times, comments).
    // Given:     target        std::string    body name or code (bodies.h)
    //            from_s, to_s  double         TDB seconds past J2000, a span covers() accepts
    //            digest        std::uint64_t  in/out: a 64-bit FNV-1a digest (offset basis
    //                                         14695981039346656037 to start one)
    // Returned:  bool          false when covers() would be false for the span (the digest is
    //                          then of no use)
    // Notes:     never a reader error.
    bool addDataDigest(const std::string& target, double from_s, double to_s,
                       std::uint64_t& digest) const;

    // The same for body and frame codes.
    State stateOfCodes(int target, double et_s, int frame, int observer) const;

    // The rotation from one frame into another at a time.
    // Given:     from, to  std::string  "J2000" or "ECLIPJ2000"
    //            et_s      double       TDB seconds past J2000 (the frames are inertial: unused
    //                                   beyond being checked finite)
    // Returned:  Rotation  row by row; v_to = R v_from
    // Notes:     unknown frames are a reader error.
    Rotation rotation(const std::string& from, const std::string& to, double et_s) const;

private:
    // Puts a kernel read above every kernel loaded before, in place of one of its name.
    void add(Kernel kernel);
    // State of a body relative to the barycentre in J2000.
    State barycentric(int body, double et_s) const;
    // covers() for a body code, depth links down the chain of centres.
    bool coversCode(int body, double from_s, double to_s, int depth, std::string& gap) const;
    // addDataDigest() for a body code, depth links down the chain of centres.
    bool digestCode(int body, double from_s, double to_s, int depth, std::uint64_t& digest) const;
    // The pieces of a span over which the segment chosen for a body stays the same: every end
    // of one of its segments inside the span alone, and the open stretches between them, in
    // time order, each as its first and last time.
    std::vector<std::pair<double, double>> piecesOf(int body, double from_s, double to_s) const;
    // The segment chosen for a body at a time, or null.
    const Segment* find(int body, double et_s) const;
    void rebuildIndex();

    std::vector<Kernel> kernels_;  // in load order
    // For every target, its segments from the highest priority down.
    std::unordered_map<int, std::vector<const Segment*>> byTarget_;
    mutable std::size_t stateQueries_ = 0;
};

// The process-wide ephemeris, created on first use and kept for the rest of the run.
Ephemeris& ephemeris();

}  // namespace velkSPK

#endif
