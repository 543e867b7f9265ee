/*
 * Holds the loaded SPK kernels and answers state and frame-rotation queries by chaining segments
 * from a body through their centres to the solar-system barycentre. Each load or unload rebuilds
 * byTarget_, an index from target code to segments in priority order, so find returns the
 * highest-priority segment that covers a time. state sums the chains of the target and the
 * observer in J2000 and subtracts one from the other. covers and addDataDigest walk the same
 * chains over a span, split into pieces wherever the chosen segment can change, and report
 * problems through their results instead of through fail.
 */
#include "spk/ephemeris.h"

#include "spk/bodies.h"
#include "spk/errorOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace velkSPK {

namespace {

// The Julian date of J2000 (2000-01-01 12:00) and the seconds of a day, for reports.
constexpr double kJulianDateOfJ2000 = 2451545.0;
constexpr double kSecondsPerDay = 86400.0;

// An unknown name is reported as IDCODENOTFOUND through fail.
int bodyCodeOrFail(const std::string& name) {
    int code = 0;
    if (!bodyCode(name, code)) {
        fail("IDCODENOTFOUND", "The body name \"%s\" is not known.", name.c_str());
    }
    return code;
}

int frameCodeOrFail(const std::string& name) {
    int code = 0;
    if (!frameCode(name, code)) {
        fail("UNKNOWNFRAME",
             "The reference frame \"%s\" is not known; the frames are J2000 and ECLIPJ2000.",
             name.c_str());
    }
    return code;
}

// A NaN or infinite time is rejected before any segment is searched.
void checkTime(const double et_s) {
    if (!std::isfinite(et_s)) {
        fail("BADTIME", "The ephemeris time %g is not a finite number of seconds.", et_s);
    }
}

}  // namespace

void Ephemeris::load(const std::string& fileName) {
    add(Kernel::read(fileName));
}

void Ephemeris::load(const std::string& fileName, const int descriptor) {
    add(Kernel::read(fileName, descriptor));
}

// Any kernel already loaded under the same file name is removed first. Reloading a name therefore
// replaces that kernel and gives it top priority, instead of keeping two copies.
void Ephemeris::add(Kernel kernel) {
    const std::string fileName = kernel.fileName();
    kernels_.erase(std::remove_if(kernels_.begin(), kernels_.end(),
                                  [&](const Kernel& k) { return k.fileName() == fileName; }),
                   kernels_.end());
    kernels_.push_back(std::move(kernel));
    // The index holds pointers to segments of the kernels_ entries, so it is rebuilt after every
    // change; this also drops the pointers of removed kernels.
    rebuildIndex();
}

void Ephemeris::unload(const std::string& fileName) {
    kernels_.erase(std::remove_if(kernels_.begin(), kernels_.end(),
                                  [&](const Kernel& k) { return k.fileName() == fileName; }),
                   kernels_.end());
    // For a name that is not loaded nothing is erased, and the rebuilt index is the same as
    // before.
    rebuildIndex();
}

void Ephemeris::rebuildIndex() {
    byTarget_.clear();
    // The newest kernel is walked first, and within a kernel the last segment first. Example: if
    // kernels A then B both carry Earth segments, Earth's list holds B's segments, last first,
    // followed by A's.
    for (auto k = kernels_.rbegin(); k != kernels_.rend(); ++k) {
        const std::vector<Segment>& segments = k->segments();
        for (auto s = segments.rbegin(); s != segments.rend(); ++s) {
            byTarget_[s->target].push_back(&*s);
        }
    }
}

const Segment* Ephemeris::find(const int body, const double et_s) const {
    const auto it = byTarget_.find(body);
    if (it == byTarget_.end()) {
        return nullptr;
    }
    for (const Segment* s : it->second) {
        // The first covering segment in priority order answers, which hides older data for the
        // same time.
        if (s->covers(et_s)) {
            return s;
        }
    }
    return nullptr;
}

State Ephemeris::barycentric(const int body, const double et_s) const {
    State sum;
    int current = body;
    // Each pass adds one segment's offset of current from its centre, then moves to that centre.
    // Example: if MOON's segment has centre 3 and the segment of 3 has centre 0, the sum takes two
    // links.
    for (int links = 0; current != kSolarSystemBarycentre; ++links) {
        // A cycle among segment centres would otherwise loop for ever; it is reported after
        // kMaxCentreChain links.
        if (links == kMaxCentreChain) {
            fail("CENTRECHAIN",
                 "The segments for body %s do not lead to the solar-system barycentre within "
                 "%d links at ET %.6f s.",
                 bodyName(body).c_str(), kMaxCentreChain, et_s);
        }
        const Segment* segment = find(current, et_s);
        if (segment == nullptr) {
            // The report says whether the target itself or a centre reached on the way lacks data.
            if (current == body) {
                fail("SPKINSUFFDATA",
                     "No loaded kernel has data for body %s (code %d) at ET %.6f s past J2000 "
                     "(TDB).",
                     bodyName(current).c_str(), current, et_s);
            }
            fail("SPKINSUFFDATA",
                 "No loaded kernel has data for body %s (code %d), the centre reached from body "
                 "%s, at ET %.6f s past J2000 (TDB).",
                 bodyName(current).c_str(), current, bodyName(body).c_str(), et_s);
        }
        if (segment->frame != kFrameJ2000 && segment->frame != kFrameEclipJ2000) {
            fail("UNKNOWNFRAME",
                 "The segment \"%s\" for body %s is given in frame %d, which is not known.",
                 segment->name.c_str(), bodyName(current).c_str(), segment->frame);
        }
        State link = evaluateSegment(*segment, et_s);
        // Links given in ECLIPJ2000 are rotated into J2000 before summing, so that every link is
        // added in one frame.
        if (segment->frame != kFrameJ2000) {
            const Rotation toJ2000 = frameRotation(segment->frame, kFrameJ2000);
            link.position_km = rotate(toJ2000, link.position_km);
            link.velocity_km_s = rotate(toJ2000, link.velocity_km_s);
        }
        for (int i = 0; i < 3; ++i) {
            sum.position_km[i] += link.position_km[i];
            sum.velocity_km_s[i] += link.velocity_km_s[i];
        }
        current = segment->centre;
    }
    return sum;
}

bool Ephemeris::covers(const std::string& target, const double from_s, const double to_s,
                       std::string& gap) const {
    int code = 0;
    if (!bodyCode(target, code)) {
        gap = "the body name \"" + target + "\" is not known";
        return false;
    }
    // The name is checked before the kernels, which decides which gap is reported when both are
    // missing.
    if (kernels_.empty()) {
        gap = "no SPK kernel is loaded";
        return false;
    }
    // The negated form also rejects NaN, because every comparison with NaN is false.
    if (!(std::isfinite(from_s) && std::isfinite(to_s) && from_s <= to_s)) {
        gap = "the span is not an interval of finite times";
        return false;
    }
    return coversCode(code, from_s, to_s, 0, gap);
}

// Example: for the span [0, 100] with one segment ending at 40, the ends are {0, 40, 100}, giving
// the pieces [0,0], [0,40], [40,40], [40,100] and [100,100].
std::vector<std::pair<double, double>> Ephemeris::piecesOf(const int body, const double from_s,
                                                           const double to_s) const {
    // The segment chosen for the body changes only at the ends of its segments' spans: each end
    // inside the span is a piece alone, and between two of them one segment answers.
    std::vector<double> ends = {from_s, to_s};
    const auto it = byTarget_.find(body);
    if (it != byTarget_.end()) {
        for (const Segment* s : it->second) {
            for (const double x : {s->start_s, s->end_s}) {
                if (from_s < x && x < to_s) {
                    ends.push_back(x);
                }
            }
        }
    }
    std::sort(ends.begin(), ends.end());
    // Equal ends are merged; when from_s equals to_s the result is the single point piece.
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    std::vector<std::pair<double, double>> pieces;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        pieces.emplace_back(ends[i], ends[i]);
        if (i + 1 < ends.size()) {
            pieces.emplace_back(ends[i], ends[i + 1]);
        }
    }
    return pieces;
}

bool Ephemeris::coversCode(const int body, const double from_s, const double to_s, const int depth,
                           std::string& gap) const {
    // The barycentre is the root of every chain, so it is always covered.
    if (body == kSolarSystemBarycentre) {
        return true;
    }
    char text[512];
    if (depth == kMaxCentreChain) {
        std::snprintf(text, sizeof text,
                      "the segments for body %s do not lead to the solar-system barycentre "
                      "within %d links",
                      bodyName(body).c_str(), kMaxCentreChain);
        gap = text;
        return false;
    }
    for (const auto& piece : piecesOf(body, from_s, to_s)) {
        // The midpoint chooses the segment: for a point piece it is the point itself, and for a
        // stretch it lies inside the stretch, away from any segment end.
        const double mid_s = piece.first + (piece.second - piece.first) / 2;
        const Segment* segment = find(body, mid_s);
        if (segment == nullptr) {
            // No segment ends inside a piece, so its data are missing all over it. A stretch
            // comes after the point that begins it, which was found covered: the data end there.
            if (piece.first == piece.second) {
                std::snprintf(text, sizeof text,
                              "no loaded kernel has data for body %s (code %d) at ET %.6f s past "
                              "J2000 (TDB), JD %.5f",
                              bodyName(body).c_str(), body, piece.first,
                              kJulianDateOfJ2000 + piece.first / kSecondsPerDay);
            } else {
                std::snprintf(text, sizeof text,
                              "no loaded kernel has data for body %s (code %d) after ET %.6f s "
                              "past J2000 (TDB), JD %.5f, where its data end",
                              bodyName(body).c_str(), body, piece.first,
                              kJulianDateOfJ2000 + piece.first / kSecondsPerDay);
            }
            gap = text;
            return false;
        }
        double missing_s = 0.0;
        if (segment->frame != kFrameJ2000 && segment->frame != kFrameEclipJ2000) {
            std::snprintf(text, sizeof text,
                          "the segment \"%s\" for body %s is given in frame %d, which is not "
                          "known",
                          segment->name.c_str(), bodyName(body).c_str(), segment->frame);
            gap = text;
            return false;
        }
        // segmentAnswers sets missing_s to the time the segment cannot serve, which the report
        // shows.
        if (!segmentAnswers(*segment, piece.first, piece.second, missing_s)) {
            std::snprintf(text, sizeof text,
                          "the segment \"%s\" for body %s (SPK type %d) cannot give its state "
                          "at ET %.6f s past J2000 (TDB)",
                          segment->name.c_str(), bodyName(body).c_str(), segment->type, missing_s);
            gap = text;
            return false;
        }
        // The centre must be covered over the same piece, one link deeper. The deeper call's gap
        // is passed up unchanged.
        if (!coversCode(segment->centre, piece.first, piece.second, depth + 1, gap)) {
            return false;
        }
    }
    return true;
}

bool Ephemeris::addDataDigest(const std::string& target, const double from_s, const double to_s,
                              std::uint64_t& digest) const {
    std::string gap;
    int code = 0;
    // covers runs first, so a digest is taken only over spans that coversCode accepts. bodyCode is
    // repeated because covers does not return the code.
    if (!covers(target, from_s, to_s, gap) || !bodyCode(target, code)) {
        return false;
    }
    return digestCode(code, from_s, to_s, 0, digest);
}

bool Ephemeris::digestCode(const int body, const double from_s, const double to_s, const int depth,
                           std::uint64_t& digest) const {
    if (body == kSolarSystemBarycentre) {
        return true;
    }
    if (depth == kMaxCentreChain) {
        return false;
    }
    // 64-bit FNV-1a over the bytes of each value, in this machine's order.
    const auto add = [&digest](const void* data, const std::size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            // The multiplier is the 64-bit FNV prime. The starting value is whatever digest the
            // caller passes in, so successive calls chain into one digest.
            digest = (digest ^ bytes[i]) * 1099511628211ULL;
        }
    };
    for (const auto& piece : piecesOf(body, from_s, to_s)) {
        const Segment* segment = find(body, piece.first + (piece.second - piece.first) / 2);
        if (segment == nullptr) {
            return false;
        }
        // The segment's header values are hashed too, so the same coefficients stored under
        // another centre, frame or type give a different digest.
        for (const int value : {segment->target, segment->centre, segment->frame, segment->type,
                                segment->recordSize, segment->coefficientCount}) {
            add(&value, sizeof value);
        }
        // Which record a time is evaluated with follows from INIT and INTLEN.
        add(&segment->init_s, sizeof segment->init_s);
        add(&segment->intlen_s, sizeof segment->intlen_s);
        // Records are stored back to back, record k starting at k * recordSize. Every record from
        // the one for the piece's start to the one for its end is hashed.
        const long first = recordIndex(*segment, piece.first);
        const long last = recordIndex(*segment, piece.second);
        for (long k = first; k <= last; ++k) {
            add(segment->records.data() + k * segment->recordSize,
                static_cast<std::size_t>(segment->recordSize) * sizeof(double));
        }
        if (!digestCode(segment->centre, piece.first, piece.second, depth + 1, digest)) {
            return false;
        }
    }
    return true;
}

State Ephemeris::stateOfCodes(const int target, const double et_s, const int frame,
                              const int observer) const {
    // The time and the presence of kernels are checked before any body is looked up.
    checkTime(et_s);
    if (kernels_.empty()) {
        fail("NOLOADEDFILES", "No SPK kernel is loaded; a state of body %s cannot be found.",
             bodyName(target).c_str());
    }
    const Rotation toFrame = frameRotation(kFrameJ2000, frame);
    // Both states are summed from the barycentre in J2000. Links that the two chains share, such
    // as a common barycentre, cancel in the subtraction up to rounding.
    const State t = barycentric(target, et_s);
    const State o = barycentric(observer, et_s);
    State relative;
    for (int i = 0; i < 3; ++i) {
        relative.position_km[i] = t.position_km[i] - o.position_km[i];
        relative.velocity_km_s[i] = t.velocity_km_s[i] - o.velocity_km_s[i];
    }
    // Only the final difference is rotated into the requested frame.
    if (frame != kFrameJ2000) {
        relative.position_km = rotate(toFrame, relative.position_km);
        relative.velocity_km_s = rotate(toFrame, relative.velocity_km_s);
    }
    return relative;
}

State Ephemeris::state(const std::string& target, const double et_s, const std::string& frame,
                       const std::string& aberration, const std::string& observer) const {
    // The count is raised before any check, so queries that then fail are counted as well.
    ++stateQueries_;
    const int targetCode = bodyCodeOrFail(target);
    const int observerCode = bodyCodeOrFail(observer);
    const int frameCodeValue = frameCodeOrFail(frame);
    // The correction is compared after folding, so "none" and " None " are accepted.
    if (foldName(aberration) != "NONE") {
        fail("UNSUPPORTEDCORRECTION",
             "The aberration correction \"%s\" is not supported; only \"NONE\" (geometric "
             "states) is.",
             aberration.c_str());
    }
    return stateOfCodes(targetCode, et_s, frameCodeValue, observerCode);
}

Rotation Ephemeris::rotation(const std::string& from, const std::string& to,
                             const double et_s) const {
    const int fromCode = frameCodeOrFail(from);
    const int toCode = frameCodeOrFail(to);
    checkTime(et_s);
    // The rotation depends only on the two frame codes; et_s is checked but not otherwise used.
    return frameRotation(fromCode, toCode);
}

Ephemeris& ephemeris() {
    // A function-local static is created on the first call, and C++ makes that creation
    // thread-safe. Its later use is serialised by the bridge's mutex for calls that go through the
    // bridge.
    static Ephemeris instance;
    return instance;
}

}  // namespace velkSPK
