// Queries on the recorded samples of a body group: the state at or nearest to a time, the
// nearest time shared by all dynamic members, and the spans covered by their histories.

#include "velk/bodygroup.h"
#include "velk/debug.h"

#include <algorithm>
#include <vector>

namespace velk {

namespace {

// The time of a recorded state, read as a set-or-unset value.
const Time& timeOf(const IBPS& s) {
    return s.time.getRef();
}

}  // namespace

bool operator<(const TimeWithReference& a, const TimeWithReference& b) {
    if (a.reference != b.reference) {
        VELK_ERROR("inconsistent reference time");
    }
    // Distances are compared on the microsecond counts: with reference 10 s, candidates 8 s and 13
    // s give 2e6 and 3e6, so 8 s orders first.
    return abs(Z(a.t.getZ() - a.reference.getZ())) < abs(Z(b.t.getZ() - b.reference.getZ()));
}

bool BodyGroup::takesPart(const Body* b, bool onlyMassive) {
    if (!isDynamic(b)) {
        return false;
    }
    // A non-dynamic body never takes part, however massive; with onlyMassive false, the mass is
    // not read.
    return !onlyMassive || b->getMass() > epsilon();
}

bool BodyGroup::getClosestIBPS(IBPS& out, const Body* b, const Time& t) const {
    // Static bodies never touch the interval table, so this succeeds even when nothing was
    // recorded for them.
    if (!isDynamic(b)) {
        out = b->initialConditions.getRef();
        out.update(t);
        return true;
    }
    out.time.set(t);
    const BodyInterval* interval = getBodyInterval(b);
    if (interval == nullptr) {
        return false;
    }
    IBPS lower, upper;
    if (!interval->getSubInterval(out, lower, upper)) {
        return false;
    }
    // Example: samples at 4 s and 6 s with t = 5 s give toLower = toUpper = 1, so the 6 s sample
    // is taken; at t = 4.9 s, 0.9 < 1.1 picks the 4 s sample.
    const Double toLower = abs((timeOf(lower) - t).get_d());
    const Double toUpper = abs((timeOf(upper) - t).get_d());
    // A tie goes to the later sample.
    out = toLower < toUpper ? lower : upper;
    return true;
}

bool BodyGroup::getIBPS(IBPS& out, const Body* b, const Time& t) const {
    if (!isDynamic(b)) {
        out = b->initialConditions.getRef();
        return true;
    }
    out.time.set(t);
    const BodyInterval* interval = getBodyInterval(b);
    if (interval == nullptr) {
        return false;
    }
    IBPS lower, upper;
    // An exact hit is recognised by both bracketing samples having time t; for a t strictly
    // between samples the bounds differ from t, giving false with out only stamped t.
    if (!interval->getSubInterval(out, lower, upper) || timeOf(lower) != t || timeOf(upper) != t) {
        return false;
    }
    out = lower;
    return true;
}

bool BodyGroup::getClosestCommonTime(Time& out, const Time& reference, bool onlyMassive) const {
    // Participants are taken from bodies_ in order of addition, so the pivot is the first-added
    // body that takes part.
    std::vector<const Body*> members;
    for (const osg::ref_ptr<const Body>& b : bodies_) {
        if (takesPart(b.get(), onlyMassive)) {
            members.push_back(b.get());
        }
    }
    if (members.empty()) {
        return false;
    }
    const Body* pivot = members.front();
    // Only the pivot's sample times are candidates: a time shared by all other members but not
    // sampled by the pivot is never found.
    const BodyInterval* interval = getBodyInterval(pivot);
    if (interval == nullptr) {
        return false;
    }
    std::vector<TimeWithReference> candidates;
    for (const IBPS& sample : interval->data()) {
        candidates.push_back(TimeWithReference{timeOf(sample), reference});
    }
    // Nearest first; equal distances keep time order, so the earlier of two comes first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TimeWithReference& a, const TimeWithReference& b) { return a < b; });
    for (const TimeWithReference& candidate : candidates) {
        // The pivot is skipped since it holds the candidate by construction. Example: reference 5
        // s, pivot samples at 4, 6 and 8 s, another member at 6 and 8 s: 4 s and 6 s tie, 4 s is
        // tried first and fails, 6 s succeeds.
        const bool shared = std::all_of(members.begin() + 1, members.end(), [&](const Body* m) {
            IBPS state;
            return getIBPS(state, m, candidate.t);
        });
        if (shared) {
            out = candidate.t;
            return true;
        }
    }
    return false;
}

std::vector<std::pair<Time, Time>> BodyGroup::recordedSpans(bool onlyMassive) const {
    std::vector<std::pair<Time, Time>> spans;
    // Walks the recorded-state table, not bodies_, so a non-member whose states were recorded
    // through insertIBPS also contributes a span.
    for (auto entry = BodyIntervalHash.constBegin(); entry != BodyIntervalHash.constEnd();
         ++entry) {
        if (takesPart(entry.value().body.get(), onlyMassive)) {
            const BodyInterval* interval = entry.value().interval.get();
            spans.emplace_back(timeOf(interval->min().getRef()), timeOf(interval->max().getRef()));
        }
    }
    return spans;
}

bool BodyGroup::getCommonInterval(Time& start, Time& stop, bool onlyMassive) const {
    const std::vector<std::pair<Time, Time>> spans = recordedSpans(onlyMassive);
    if (spans.empty()) {
        VELK_DEBUG("common--------> done.");
        return false;
    }
    // Narrows the first span by each one: [0, 10] and [4, 12] give [4, 10]; a further [11, 20]
    // fails the overlap test since 11 > 10.
    Time spanStart = spans.front().first;
    Time spanStop = spans.front().second;
    for (const auto& [first, last] : spans) {
        if (!(first <= spanStop && last >= spanStart)) {
            VELK_DEBUG("no common interval found");
            return false;
        }
        spanStart = std::max(spanStart, first);
        spanStop = std::min(spanStop, last);
    }
    VELK_DEBUG("common--------> done.");
    start = spanStart;
    stop = spanStop;
    return true;
}

bool BodyGroup::getGlobalInterval(Time& start, Time& stop, bool onlyMassive) const {
    const std::vector<std::pair<Time, Time>> spans = recordedSpans(onlyMassive);
    if (spans.empty()) {
        VELK_WARNING("start and stop are unset...");
        return false;
    }
    // Widens instead: [0, 10] and [4, 12] give [0, 12], and a gap between two spans lies inside
    // the result.
    Time spanStart = spans.front().first;
    Time spanStop = spans.front().second;
    for (const auto& [first, last] : spans) {
        spanStart = std::min(spanStart, first);
        spanStop = std::max(spanStop, last);
    }
    start = spanStart;
    stop = spanStop;
    return true;
}

}  // namespace velk
