#ifndef VELK_SPK_KERNEL_H
#define VELK_SPK_KERNEL_H

#include <array>
#include <string>
#include <vector>

// One SPK kernel, read whole into memory.
//
// An SPK kernel is a binary DAF file ("DAF/SPK "): 1024-byte records; record 1 the file record
// (summary format ND = 2, NI = 6, first summary record FWARD, binary format "LTL-IEEE" or
// "BIG-IEEE"); a chain of summary records (NEXT, PREV, NSUM, then NSUM summaries of five
// doubles), each followed by its record of 40-character segment names. A summary gives the
// segment's time span (TDB seconds past J2000, both ends inclusive) and six packed integers:
// target, centre, frame, segment type and the first and last 8-byte word (from 1) of its data.
// Reference: NAIF, "DAF Required Reading" and "SPK Required Reading" (public file formats).
namespace velkSPK {

// A Cartesian state: position km, velocity km/s.
struct State {
    std::array<double, 3> position_km{};
    std::array<double, 3> velocity_km_s{};
};

// One SPK segment: the motion of `target` relative to `centre` over [start_s, end_s].
// Types 2 (Chebyshev position; velocity from its derivative) and 3 (Chebyshev position and
// velocity) carry their records, converted to this machine's byte order; segments of other
// types keep their summary only and are an error when they are asked for a state.
struct Segment {
    std::string name;      // the segment name from the name record, blanks at the end removed
    int target = 0;        // body code
    int centre = 0;        // body code of the origin
    int frame = 0;         // frame code of the components
    int type = 0;          // SPK segment type
    double start_s = 0.0;  // TDB seconds past J2000, inclusive
    double end_s = 0.0;    // TDB seconds past J2000, inclusive

    // Chebyshev types only.
    double init_s = 0.0;          // start of the first record's interval, TDB s past J2000
    double intlen_s = 0.0;        // length of each record's interval, s
    int recordSize = 0;           // doubles per record: 2 + 3 nc (type 2) or 2 + 6 nc (type 3)
    int recordCount = 0;          // number of records
    int coefficientCount = 0;     // nc, coefficients per component
    std::vector<double> records;  // recordCount records: MID_s, RADIUS_s, coefficients (km)

    // Whether the segment's span holds the time (both ends inclusive).
    bool covers(double et_s) const { return start_s <= et_s && et_s <= end_s; }
};

// The state of a Chebyshev segment's target relative to its centre, in the segment's frame.
// Given:     segment  Segment  of type 2 or 3
//            et_s     double   TDB seconds past J2000, inside the segment's span
// Returned:  State    km, km/s
// Notes:     reader errors (errorOutput.h): a segment of another type ("UNSUPPORTEDTYPE"); a
//            time that the chosen record does not cover (beyond the rounding of et - MID),
//            as when a segment states a longer span than its records cover ("SPKINSUFFDATA":
//            no extrapolation); a state that comes out not finite ("DAMAGEDKERNEL").
// Reference: the record is chosen as floor((et - INIT) / INTLEN), clamped to the records; the
//            argument is s = (et - MID) / RADIUS; T_0 = 1, T_1 = s, T_k+1 = 2 s T_k - T_k-1.
State evaluateSegment(const Segment& segment, double et_s);

// The record of a Chebyshev segment that a time is evaluated with: floor((et - INIT) / INTLEN),
// clamped to the segment's records.
long recordIndex(const Segment& segment, double et_s);

// Whether a record of a Chebyshev segment holds a time: |et - MID| <= RADIUS, beyond the
// rounding of et - MID (polynomials are not extrapolated).
bool recordHolds(const Segment& segment, long index, double et_s);

// Whether evaluateSegment answers at every time of a span inside the segment's time span: the
// segment is of type 2 or 3 and each time's record holds it.
// Given:     segment        Segment
//            from_s, to_s   double   TDB seconds past J2000, from_s <= to_s
// Returned:  bool           false with missing_s set to a time of the span that would be a
//                           reader error (the span's start for a segment of another type)
bool segmentAnswers(const Segment& segment, double from_s, double to_s, double& missing_s);

// A kernel read from a file.
class Kernel {
public:
    // Reads and checks the whole file, keeps its segments, and closes it. Opens no other file,
    // whatever the file holds.
    // Given:     fileName  std::string  path of a binary SPK kernel in either byte order
    // Returned:  Kernel    the segments in file order (summary-record chain order)
    // Notes:     a missing or unreadable file, a file that is not a binary SPK kernel, or a
    //            damaged one (among others, a Chebyshev coefficient that is not a finite
    //            number) is a reader error: reported to the error output, process ended.
    static Kernel read(const std::string& fileName);

    // Reads and checks the whole file open on a descriptor, from its first byte, as read(name)
    // reads the named file: a file checked through the descriptor is the file read, whatever
    // has taken its name since.
    // Given:     fileName    std::string  the kernel's name: for reports and fileName() only
    //            descriptor  int          open for reading on a regular file; it stays the
    //                                     caller's, open, and its position is not moved
    // Returned:  Kernel      as read(name)
    // Notes:     a descriptor that cannot be read from its first byte (not open, a pipe) is
    //            a reader error ("READFAILED"), as are the faults read(name) finds in the file.
    static Kernel read(const std::string& fileName, int descriptor);

    const std::string& fileName() const { return fileName_; }
    // The internal file name of the file record, blanks at the end removed.
    const std::string& internalName() const { return internalName_; }
    const std::vector<Segment>& segments() const { return segments_; }

private:
    // The kernel of a file's bytes, checked as read() describes.
    static Kernel fromBytes(const std::string& fileName, std::vector<unsigned char> bytes);

    std::string fileName_;
    std::string internalName_;
    std::vector<Segment> segments_;
};

}  // namespace velkSPK

#endif
