/*
 * Reads binary SPK kernels into Kernel objects and evaluates their Chebyshev segments. A kernel is
 * read whole into memory and wrapped in an Image. The Image reads 32-bit integers and doubles at
 * byte offsets and swaps bytes when the file's declared order differs from the host's. fromBytes
 * checks the file record, then walks the chain of summary records and turns each summary into a
 * Segment. Type 2 and 3 segments also get their records copied and checked. recordIndex,
 * recordHolds, segmentAnswers and evaluateSegment then work only on these copies. Every fault ends
 * the process through fail.
 */
#include "spk/kernel.h"

#include "spk/bodies.h"
#include "spk/errorOutput.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <unistd.h>

namespace velkSPK {

namespace {

constexpr std::size_t kRecordBytes = 1024;
constexpr std::size_t kWordBytes = 8;
constexpr int kDoublesPerSummary = 2;   // ND of an SPK summary
constexpr int kIntegersPerSummary = 6;  // NI of an SPK summary
// Doubles take one word each and the integers are packed two to a word: 2 + (6 + 1) / 2 = 5 words
// per summary.
constexpr int kSummaryWords = kDoublesPerSummary + (kIntegersPerSummary + 1) / 2;
// A summary record has 128 words, and the first three are control words, so (128 - 3) / 5 = 25
// summaries fit in one record.
constexpr int kMaxSummariesPerRecord = (128 - 3) / kSummaryWords;
// 8 bytes times 5 words gives 40 bytes per name in the name record that follows a summary record.
constexpr std::size_t kNameBytes = 8 * kSummaryWords;  // 40 characters per segment name

// The validation string of the file record (bytes 699-726): line-end and 8-bit characters that
// a text-mode transfer would have altered.
constexpr char kFtpString[] = "FTPSTR:\r:\n:\r\n:\r\0:\x81:\x10\xce:ENDFTP";
constexpr std::size_t kFtpOffset = 699;
// sizeof counts the terminating null, which is not one of the compared bytes.
constexpr std::size_t kFtpLength = sizeof kFtpString - 1;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Checks the first byte in memory of the value 1: it is 1 only on a little-endian host.
bool hostIsLittleEndian() {
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Printable form of raw bytes for a report.
std::string printable(const unsigned char* p, const std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        // Every byte outside printable ASCII becomes '?', so a report never carries control bytes
        // from a damaged file.
        s += (p[i] >= 32 && p[i] < 127) ? static_cast<char>(p[i]) : '?';
    }
    return s;
}

std::string trimRight(std::string s) {
    // Names in the file are padded with blanks or nulls; only trailing padding is removed.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) {
        s.pop_back();
    }
    return s;
}

// The bytes of a file with its byte order, and reads of its numbers.
class Image {
public:
    Image(std::string fileName, std::vector<unsigned char> bytes)
        : fileName_(std::move(fileName)), bytes_(std::move(bytes)) {}

    // Stays false until fromBytes has read the byte-order marker; the text fields read before that
    // go through at() and never use it.
    void setSwap(const bool swap) { swap_ = swap; }
    const std::string& fileName() const { return fileName_; }
    std::size_t size() const { return bytes_.size(); }
    const unsigned char* at(const std::size_t offset) const { return bytes_.data() + offset; }
    // Counts whole records only; trailing bytes short of 1024 are not counted, and wordCount does
    // the same with 8-byte words.
    std::size_t recordCount() const { return bytes_.size() / kRecordBytes; }
    std::size_t wordCount() const { return bytes_.size() / kWordBytes; }

    // The bounds check in copy comes before any byte is taken, so a numeric read past the end ends
    // the process as a damaged kernel.
    std::int32_t int32(const std::size_t offset) const {
        unsigned char b[4];
        copy(offset, b, 4);
        std::int32_t v;
        std::memcpy(&v, b, 4);
        return v;
    }
    double float64(const std::size_t offset) const {
        unsigned char b[8];
        copy(offset, b, 8);
        double v;
        std::memcpy(&v, b, 8);
        return v;
    }
    // Word address (from 1) to byte offset.
    static std::size_t wordOffset(const long word) {
        // Word addresses count from 1: word 1 is byte 0, word 129 is byte 1024.
        return static_cast<std::size_t>(word - 1) * kWordBytes;
    }
    // Record number (from 1) to byte offset.
    static std::size_t recordOffset(const long record) {
        // Record 1 is byte 0 and record 2 begins at byte 1024.
        return static_cast<std::size_t>(record - 1) * kRecordBytes;
    }

    [[noreturn]] void damaged(const char* what) const {
        fail("DAMAGEDKERNEL", "The SPK kernel %s is damaged: %s.", fileName_.c_str(), what);
    }

private:
    void copy(const std::size_t offset, unsigned char* out, const std::size_t n) const {
        if (offset + n > bytes_.size()) {
            damaged("a read goes past the end of the file");
        }
        for (std::size_t i = 0; i < n; ++i) {
            // With swap_ set, bytes are taken in reverse. For example, an int32 stored big-endian
            // as 00 00 00 01 reads as 1 on a little-endian host.
            out[i] = bytes_[offset + (swap_ ? n - 1 - i : i)];
        }
    }

    std::string fileName_;
    std::vector<unsigned char> bytes_;
    bool swap_ = false;
};

// The bytes of the file open on a descriptor, from its first byte to its end, read without
// moving the descriptor's position.
std::vector<unsigned char> readDescriptor(const std::string& fileName, const int descriptor) {
    std::vector<unsigned char> bytes;
    // The file is appended in chunks of up to 64 KiB taken through this stack buffer.
    unsigned char buffer[1 << 16];
    for (;;) {
        // pread at the count of bytes already read never moves the descriptor's own offset, as
        // load(fileName, descriptor) promises its caller.
        const ssize_t n =
            ::pread(descriptor, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        // A read interrupted by a signal is retried, not treated as a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail("READFAILED", "The kernel file %s cannot be read: %s.", fileName.c_str(),
                 std::strerror(errno));
        }
        // Zero bytes means end of file. A file shorter than a record is rejected later, in
        // fromBytes.
        if (n == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

std::vector<unsigned char> readWholeFile(const std::string& fileName) {
    // Cleared so the report does not show a stale value from an earlier call.
    errno = 0;
    const FilePtr file(std::fopen(fileName.c_str(), "rb"));
    if (!file) {
        fail("NOSUCHFILE", "The kernel file %s cannot be opened: %s.", fileName.c_str(),
             std::strerror(errno));
    }
    // The FILE is used only for its descriptor, and it is closed when this function returns.
    return readDescriptor(fileName, fileno(file.get()));
}

// A double of the file that must hold a whole number in [lo, hi].
long wholeNumber(const Image& image, const double value, const long lo, const long hi,
                 const char* what) {
    // The negated test also rejects NaN, which fails every comparison, and the floor test rejects
    // fractions such as 3.5.
    if (!(value >= static_cast<double>(lo) && value <= static_cast<double>(hi))
        || value != std::floor(value)) {
        image.damaged(what);
    }
    return static_cast<long>(value);
}

// A Chebyshev segment holds its records first and then a four-word directory (INIT, INTLEN, RSIZE,
// N) in its last four words.
void readChebyshevData(const Image& image, const long begin, const long end, Segment& s) {
    const long words = end - begin + 1;
    // The minimum is the 4 directory words plus one record of MID, RADIUS and three
    // one-coefficient components: 9 words.
    if (words < 4 + 2 + 3) {
        image.damaged("a Chebyshev segment is too short for its directory and one record");
    }
    const std::size_t directory = Image::wordOffset(end - 3);
    s.init_s = image.float64(directory);
    s.intlen_s = image.float64(directory + 8);
    // Type 2 holds position coefficients only; type 3 adds velocity coefficients, giving six runs.
    const int componentCount = s.type == 2 ? 3 : 6;
    // RSIZE must allow one coefficient per component, 2 + components, and fit in the words left
    // after the directory.
    s.recordSize = static_cast<int>(
        wholeNumber(image, image.float64(directory + 16), 2 + componentCount, words - 4,
                    "a Chebyshev segment has an impossible record size"));
    s.recordCount =
        static_cast<int>(wholeNumber(image, image.float64(directory + 24), 1, words - 4,
                                     "a Chebyshev segment has an impossible record count"));
    // A record is MID, RADIUS and then equal-length runs. For example, type 2 with RSIZE 41 has
    // (41 - 2) / 3 = 13 coefficients per axis.
    if ((s.recordSize - 2) % componentCount != 0) {
        image.damaged("a Chebyshev record size does not fit its number of components");
    }
    // The records and the directory must fill the segment exactly: 10 records of 41 words need 414
    // words.
    if (static_cast<long>(s.recordCount) * s.recordSize + 4 != words) {
        image.damaged("a Chebyshev segment's length does not match its directory");
    }
    if (!(std::isfinite(s.init_s) && std::isfinite(s.intlen_s) && s.intlen_s > 0.0)) {
        image.damaged("a Chebyshev segment has an invalid interval length");
    }
    s.coefficientCount = (s.recordSize - 2) / componentCount;
    // Only the records are copied, not the directory, so records.size() equals recordCount *
    // recordSize.
    s.records.resize(static_cast<std::size_t>(words - 4));
    const std::size_t first = Image::wordOffset(begin);
    for (std::size_t i = 0; i < s.records.size(); ++i) {
        s.records[i] = image.float64(first + i * kWordBytes);
    }
    for (int r = 0; r < s.recordCount; ++r) {
        const double* rec = s.records.data() + static_cast<std::size_t>(r) * s.recordSize;
        // The radius must be finite and positive because evaluation divides by it.
        if (!(std::isfinite(rec[0]) && std::isfinite(rec[1]) && rec[1] > 0.0)) {
            image.damaged("a Chebyshev record has an invalid midpoint or radius");
        }
        for (int k = 2; k < s.recordSize; ++k) {
            if (!std::isfinite(rec[k])) {
                image.damaged("a Chebyshev record holds a coefficient that is not a finite number");
            }
        }
    }
}

// A summary is two doubles (start and end time) followed by six int32 values: target, centre,
// frame, type, and the first and last data word.
Segment readSummary(const Image& image, const std::size_t offset, std::string name) {
    Segment s;
    s.name = trimRight(std::move(name));
    s.start_s = image.float64(offset);
    s.end_s = image.float64(offset + 8);
    const std::size_t ints = offset + 8 * kDoublesPerSummary;
    s.target = image.int32(ints);
    s.centre = image.int32(ints + 4);
    s.frame = image.int32(ints + 8);
    s.type = image.int32(ints + 12);
    const long begin = image.int32(ints + 16);
    const long end = image.int32(ints + 20);
    // The negated test also rejects a NaN bound.
    if (!(s.start_s <= s.end_s)) {
        image.damaged("a segment's time span is empty or not a number");
    }
    // Data addresses are word numbers from 1 and must lie within the file's whole words.
    if (begin < 1 || end < begin || static_cast<std::size_t>(end) > image.wordCount()) {
        image.damaged("a segment's data addresses lie outside the file");
    }
    if (s.target == s.centre) {
        image.damaged("a segment gives a body relative to itself");
    }
    // Other types keep a summary with no records. They are refused only when evaluated
    // (evaluateSegment) or checked (segmentAnswers).
    if (s.type == 2 || s.type == 3) {
        readChebyshevData(image, begin, end, s);
    }
    return s;
}

}  // namespace

Kernel Kernel::read(const std::string& fileName) {
    return fromBytes(fileName, readWholeFile(fileName));
}

Kernel Kernel::read(const std::string& fileName, const int descriptor) {
    return fromBytes(fileName, readDescriptor(fileName, descriptor));
}

Kernel Kernel::fromBytes(const std::string& fileName, std::vector<unsigned char> bytes) {
    Image image(fileName, std::move(bytes));
    // The whole file record must be present before any of its fields are read.
    if (image.size() < kRecordBytes) {
        fail("NOTSPK", "The file %s is not a binary SPK kernel: it is shorter than one record.",
             fileName.c_str());
    }
    const unsigned char* record1 = image.at(0);
    if (std::memcmp(record1, "DAF/SPK ", 8) != 0) {
        fail("NOTSPK",
             "The file %s is not a binary SPK kernel: its identification word is \"%s\" where "
             "\"DAF/SPK \" is expected.",
             fileName.c_str(), printable(record1, 8).c_str());
    }
    // The identification word and the byte-order marker at byte 88 are text, so they are compared
    // before any swap is set.
    const bool little = std::memcmp(record1 + 88, "LTL-IEEE", 8) == 0;
    const bool big = std::memcmp(record1 + 88, "BIG-IEEE", 8) == 0;
    if (!little && !big) {
        fail("BADBINARYFORMAT",
             "The SPK kernel %s has the binary format \"%s\"; only \"LTL-IEEE\" and "
             "\"BIG-IEEE\" are read.",
             fileName.c_str(), printable(record1 + 88, 8).c_str());
    }
    // Bytes are swapped only when the file's order and the host's differ, for example a BIG-IEEE
    // file read on a little-endian host.
    image.setSwap(little != hostIsLittleEndian());

    // An all-null area is accepted as a file without the validation string; anything else must
    // match it byte for byte.
    bool ftpBlank = true;
    for (std::size_t i = 0; i < kFtpLength; ++i) {
        ftpBlank = ftpBlank && record1[kFtpOffset + i] == 0;
    }
    if (!ftpBlank && std::memcmp(record1 + kFtpOffset, kFtpString, kFtpLength) != 0) {
        image.damaged("its validation string is altered, as by a text-mode file transfer");
    }

    // Read after setSwap, so ND and NI come out in the file's byte order.
    const std::int32_t nd = image.int32(8);
    const std::int32_t ni = image.int32(12);
    if (nd != kDoublesPerSummary || ni != kIntegersPerSummary) {
        fail("NOTSPK",
             "The file %s is not a valid SPK kernel: its summaries have ND = %d and NI = %d "
             "where 2 and 6 are required.",
             fileName.c_str(), static_cast<int>(nd), static_cast<int>(ni));
    }

    Kernel kernel;
    kernel.fileName_ = fileName;
    // The internal name is the 60 bytes after the identification word, ND and NI.
    kernel.internalName_ = trimRight(std::string(reinterpret_cast<const char*>(record1 + 16), 60));

    // Walk the summary-record chain from FWARD. A record met again means the chain loops: it
    // is reported before the record's segments would be copied a second time.
    const long recordCount = static_cast<long>(image.recordCount());
    std::vector<bool> visited(static_cast<std::size_t>(recordCount) + 1, false);
    // The first summary record is the int32 at byte 76. A value of 0 ends the chain at once, which
    // leaves a kernel with no segments.
    long record = image.int32(76);
    while (record != 0) {
        // Record 1 is the file record, so summary records start at 2.
        if (record < 2 || record > recordCount) {
            image.damaged("a summary record lies outside the file");
        }
        if (visited[static_cast<std::size_t>(record)]) {
            image.damaged("its summary-record chain loops");
        }
        visited[static_cast<std::size_t>(record)] = true;
        const std::size_t offset = Image::recordOffset(record);
        // NEXT is the record's first double; it may be 0 to end the chain, or any record number up
        // to the last.
        const long next = wholeNumber(image, image.float64(offset), 0, recordCount,
                                      "a summary record's NEXT pointer is invalid");
        // The count is the record's third double and is capped at the 25 summaries one record can
        // hold.
        const long count = wholeNumber(image, image.float64(offset + 16), 0, kMaxSummariesPerRecord,
                                       "a summary record holds an impossible number of summaries");
        // Names live in the record after the summaries. When that record lies past the end of the
        // file, the segments get empty names instead of a failed read.
        const bool hasNames = record + 1 <= recordCount;
        const std::size_t names = hasNames ? Image::recordOffset(record + 1) : 0;
        for (long i = 0; i < count; ++i) {
            std::string name;
            if (hasNames) {
                name.assign(reinterpret_cast<const char*>(image.at(names + i * kNameBytes)),
                            kNameBytes);
            }
            // Summaries begin after the three control words, 24 bytes in, and lie 40 bytes apart.
            kernel.segments_.push_back(readSummary(
                image, offset + 24 + static_cast<std::size_t>(i) * kSummaryWords * kWordBytes,
                std::move(name)));
        }
        record = next;
    }
    return kernel;
}

// Assumes records equally spaced from INIT by INTLEN. For example, INIT 0, INTLEN 86400 and ET
// 200000 give floor(2.31) = 2. Times outside are clamped to the first or last record, so
// recordHolds must still confirm the time.
long recordIndex(const Segment& segment, const double et_s) {
    long index = static_cast<long>(std::floor((et_s - segment.init_s) / segment.intlen_s));
    if (index < 0) {
        index = 0;
    }
    if (index > segment.recordCount - 1) {
        index = segment.recordCount - 1;
    }
    return index;
}

bool recordHolds(const Segment& segment, const long index, const double et_s) {
    const double* rec = segment.records.data() + index * segment.recordSize;
    const double mid_s = rec[0];
    const double radius_s = rec[1];
    // The slack is the rounding of et - MID.
    const double slack_s = 4 * std::numeric_limits<double>::epsilon()
                           * std::max({std::fabs(et_s), std::fabs(mid_s), radius_s});
    return std::fabs(et_s - mid_s) <= radius_s + slack_s;
}

// Tells whether evaluateSegment would succeed at every time of [from_s, to_s] without calling
// fail. On false, missing_s is the first failing time found.
bool segmentAnswers(const Segment& segment, const double from_s, const double to_s,
                    double& missing_s) {
    if (segment.type != 2 && segment.type != 3) {
        // An unsupported type fails at the start of the span.
        missing_s = from_s;
        return false;
    }
    // The times of the span evaluated with record k form one interval; the record must hold
    // both of its ends.
    const long first = recordIndex(segment, from_s);
    const long last = recordIndex(segment, to_s);
    // Within record k the evaluated times run from the start of its INTLEN slot, or from_s for the
    // first record, to the end of the slot, or to_s for the last.
    for (long k = first; k <= last; ++k) {
        const double lo_s =
            k == first ? from_s : segment.init_s + static_cast<double>(k) * segment.intlen_s;
        const double hi_s =
            k == last ? to_s : segment.init_s + static_cast<double>(k + 1) * segment.intlen_s;
        // A record holds one interval around its midpoint, so holding both ends of a piece means
        // holding every time between them.
        for (const double et_s : {lo_s, std::min(hi_s, to_s)}) {
            if (!recordHolds(segment, k, et_s)) {
                missing_s = et_s;
                return false;
            }
        }
    }
    return true;
}

State evaluateSegment(const Segment& segment, const double et_s) {
    if (segment.type != 2 && segment.type != 3) {
        fail("UNSUPPORTEDTYPE",
             "The segment \"%s\" for body %s relative to %s has SPK type %d; only types 2 and 3 "
             "are supported.",
             segment.name.c_str(), bodyName(segment.target).c_str(),
             bodyName(segment.centre).c_str(), segment.type);
    }
    // Uses the same index choice as segmentAnswers, so a span that it accepts evaluates here
    // without failing.
    const long index = recordIndex(segment, et_s);
    const double* rec = segment.records.data() + index * segment.recordSize;
    const double mid_s = rec[0];
    const double radius_s = rec[1];
    // The record must hold the time: a segment may state a longer span than its records cover,
    // and its polynomials are not to be extrapolated.
    if (!recordHolds(segment, index, et_s)) {
        fail("SPKINSUFFDATA",
             "The segment \"%s\" for body %s relative to %s has no record for ET %.6f s past "
             "J2000 (TDB): its records stop short of its span [%.6f, %.6f] s, and the nearest one "
             "covers [%.6f, %.6f] s.",
             segment.name.c_str(), bodyName(segment.target).c_str(),
             bodyName(segment.centre).c_str(), et_s, segment.start_s, segment.end_s,
             mid_s - radius_s, mid_s + radius_s);
    }
    // Maps the time onto [-1, 1]: s = -1 at MID - RADIUS and +1 at MID + RADIUS.
    const double s = (et_s - mid_s) / radius_s;
    const int nc = segment.coefficientCount;
    const double* coefficients = rec + 2;

    State state;
    for (int axis = 0; axis < 3; ++axis) {
        const double* c = coefficients + axis * nc;
        // T_k(s) and its derivative T'_k(s) by the three-term recurrences.
        double t0 = 1.0, t1 = s;
        double d0 = 0.0, d1 = 1.0;
        double value = c[0];
        double slope = 0.0;
        // With one coefficient per axis the value is constant, c[0], and the slope stays 0.
        if (nc > 1) {
            value += c[1] * t1;
            slope += c[1] * d1;
        }
        for (int k = 2; k < nc; ++k) {
            const double t2 = 2.0 * s * t1 - t0;
            // Differentiating T_{k+1} = 2 s T_k - T_{k-1} gives T'_{k+1} = 2 T_k + 2 s T'_k -
            // T'_{k-1}.
            const double d2 = 2.0 * t1 + 2.0 * s * d1 - d0;
            value += c[k] * t2;
            slope += c[k] * d2;
            t0 = t1;
            t1 = t2;
            d0 = d1;
            d1 = d2;
        }
        state.position_km[axis] = value;
        if (segment.type == 2) {
            // The slope is per unit of s. Since ds/dt = 1 / RADIUS, dividing by RADIUS gives km
            // per second.
            state.velocity_km_s[axis] = slope / radius_s;
        } else {
            // Type 3 stores velocity as three further coefficient runs after the position runs,
            // summed directly without differentiating.
            const double* v = coefficients + (3 + axis) * nc;
            double tv0 = 1.0, tv1 = s;
            double speed = v[0];
            if (nc > 1) {
                speed += v[1] * tv1;
            }
            for (int k = 2; k < nc; ++k) {
                const double tv2 = 2.0 * s * tv1 - tv0;
                speed += v[k] * tv2;
                tv0 = tv1;
                tv1 = tv2;
            }
            state.velocity_km_s[axis] = speed;
        }
    }
    // Finite coefficients can still overflow; no caller is to receive a state that is not a
    // number.
    for (int axis = 0; axis < 3; ++axis) {
        if (!(std::isfinite(state.position_km[axis]) && std::isfinite(state.velocity_km_s[axis]))) {
            fail("DAMAGEDKERNEL",
                 "The segment \"%s\" for body %s relative to %s gives a state that is not a "
                 "finite number at ET %.6f s past J2000 (TDB): its coefficients are damaged.",
                 segment.name.c_str(), bodyName(segment.target).c_str(),
                 bodyName(segment.centre).c_str(), et_s);
        }
    }
    return state;
}

}  // namespace velkSPK
