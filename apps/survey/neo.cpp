/*
 * Keeps each simulated NEO's log of sightings in memory and in a per-NEO text file, for two
 * populations: real NEOs, which log a detection probability per sighting, and synthetic NEOs,
 * which log the sighting geometry and solve an absolute magnitude from it. Each constructor
 * reloads the file through reloadLog, which checks every line against the population's field form
 * and stops at the first damaged line, counting it in state shared by all reloads until
 * endLogReloads. insertLogEntry rewrites the whole file for each accepted entry from logContent,
 * which merges the live log with the entries set aside on restart, so the file keeps both.
 * recordLine, readRecord and sampledLine write and read the lines of the population's final and
 * sampled tables.
 */
#include "survey/neo.h"

#include "solarSystem/calendar.h"
#include "survey/boincRun.h"
#include "survey/fileHandles.h"
#include "survey/inputFile.h"
#include "survey/inputText.h"
#include "survey/replaceFile.h"
#include "velk/debug.h"
#include "velk/unit.h"

#include <gmp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Size of the record-line buffers: a record line holds at most 1023 bytes.
constexpr int kLineBufferSize = 1024;

// Moves the entries of a NEO log later than t into later.
template <typename Map>
void setAsideEntriesAfter(Map& entries, Map& later, const velk::Time& t) {
    // erase returns the next iterator, so the loop stays valid while removing. Only the time is
    // compared, so an entry exactly at t stays: with t = 10 s and entries at 5, 10 and 12 s, only
    // the one at 12 s moves.
    for (auto item = entries.begin(); item != entries.end();) {
        if (item->first.first > t) {
            later[item->first] = item->second;
            item = entries.erase(item);
        } else {
            ++item;
        }
    }
}

// Erases the entries set aside at or before upTo (all when it is unset); true when any was.
template <typename Map>
bool eraseLaterEntries(Map& later, const velk::Cache<velk::Time>& upTo) {
    // The caller rewrites the log file only when this is true, so a call that erases nothing
    // leaves the file untouched.
    bool erased = false;
    for (auto item = later.begin(); item != later.end();) {
        // An unset upTo erases everything; otherwise only entries strictly later than upTo
        // survive. With upTo = 10 s, entries at 8 and 10 s go and one at 12 s stays.
        if (!upTo.isSet() || !(item->first.first > upTo.getRef())) {
            item = later.erase(item);
            erased = true;
        } else {
            ++item;
        }
    }
    return erased;
}

// Calls line(key, entry) for the entries of two logs with no key in common, in key order.
template <typename Map, typename Line>
void forEachInKeyOrder(const Map& log, const Map& later, Line line) {
    auto a = log.begin();
    auto b = later.begin();
    // Two-way merge of two sorted maps. With log keys at times 1 and 3 and a set-aside key at time
    // 2, the lines come out as 1, 2, 3.
    while (a != log.end() || b != later.end()) {
        // The second log's iterator is taken only when the first is used up or its key is smaller.
        // Equal keys would both be printed, but laterEntries never shares a key with logEntries.
        if (b == later.end() || (a != log.end() && a->first < b->first)) {
            line(a->first, *a->second);
            ++a;
        } else {
            line(b->first, *b->second);
            ++b;
        }
    }
}

// The kinds of the fields of a per-NEO log line.
enum class LogField {
    Time,  // microseconds, a decimal integer
    Real,  // a decimal number
    Name,  // a telescope name
};

// One field of the form of a per-NEO log line.
struct LogFieldSpec {
    const char* name;  // for reports
    LogField kind;
};

// The fields of the log lines of a population, in order; the last one is the telescope name.
const std::vector<LogFieldSpec> kRealLogFields = {
    {"time",        LogField::Time},
    {"probability", LogField::Real},
    {"telescope",   LogField::Name}
};
const std::vector<LogFieldSpec> kSyntheticLogFields = {
    {"time",              LogField::Time},
    {"neo2obs_AU",        LogField::Real},
    {"neo2sun_AU",        LogField::Real},
    {"phaseAngle_DEG",    LogField::Real},
    {"limitingMagnitude", LogField::Real},
    {"telescope",         LogField::Name}
};

// The values of a per-NEO log line.
struct LogLine {
    velk::Z time;                     // microseconds
    std::vector<velk::Double> reals;  // the Real fields, in order
    std::string name;                 // the telescope name
};

// Whether a word is a decimal integer: an optional sign, then digits only.
bool isDecimalInteger(const std::string& word) {
    // sign is the number of characters to skip before the digits: 1 for a leading '+' or '-', else
    // 0.
    const std::size_t sign = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    // The length test refuses both "" and a bare sign. "-12" gives true, while "+" and "1.5" give
    // false.
    return word.size() > sign && word.find_first_not_of("0123456789", sign) == std::string::npos;
}

// The names of the fields of a form, for reports: "time probability telescope".
std::string fieldNames(const std::vector<LogFieldSpec>& form) {
    std::string names;
    for (const LogFieldSpec& field : form) {
        // The separator goes only between names, so the result has no leading space.
        names += (names.empty() ? "" : " ") + std::string(field.name);
    }
    return names;
}

// Reads a per-NEO log line of the given form into values.
// Returned:  string  "" for a line of the form; otherwise what damages it, to follow the line's
//                    place in a report (", field 2 (probability): [0.5x] is not a number")
std::string readLogLine(const InputLine& line, const std::vector<LogFieldSpec>& form,
                        LogLine& values) {
    // A line with no line end is refused before its words are looked at, even if those words would
    // parse.
    if (!line.ended) {
        return ": " + shown(line.text)
               + " has no line end: the file ends inside the line, which may be cut short";
    }
    const std::vector<std::string> words = splitWords(line.text);
    // Both word-count checks come before any parsing, so a short or long line is reported as a
    // whole and no field is read.
    if (words.size() < form.size()) {
        return formatted(" holds %i of the %i fields (%s): %s", static_cast<int>(words.size()),
                         static_cast<int>(form.size()), fieldNames(form).c_str(),
                         shown(line.text).c_str());
    }
    if (words.size() > form.size()) {
        return formatted(": text after the %i fields (%s): %s", static_cast<int>(form.size()),
                         fieldNames(form).c_str(),
                         shown(textFromWord(line.text, form.size())).c_str());
    }
    // values is reused from line to line. reals must be emptied, while time and name are simply
    // overwritten by each good line.
    values.reals.clear();
    for (std::size_t k = 0; k < form.size(); ++k) {
        const std::string& word = words[k];
        const char* fault = nullptr;
        switch (form[k].kind) {
            case LogField::Time: {
                // As "%Zi" reads a decimal integer, the sign included.
                const std::string digits = word[0] == '+' ? word.substr(1) : word;
                // The test runs on the original word, so "+-5" and a bare "+" are refused even
                // though set_str would only see what follows the '+'. "+42" reads as 42.
                if (!isDecimalInteger(word) || values.time.set_str(digits, 10) != 0) {
                    fault = "is not an integer";
                }
                break;
            }
            case LogField::Real: {
                velk::Double x;
                if (parseReal(word, x)) {
                    values.reals.push_back(x);
                } else {
                    fault = "is not a number";
                }
                break;
            }
            case LogField::Name:
                // On failure the name is left as it was; the fault ends the line anyway.
                if (isSafeFileNameWord(word)) {
                    values.name = word;
                } else {
                    fault =
                        "is not a telescope name (1 to 64 characters of A-Z a-z 0-9 _ + - ., "
                        "not starting with .)";
                }
                break;
        }
        // The first bad field ends the check, and later fields are not examined. k + 1 numbers
        // fields from 1, so "5 0.5x A" is reported at field 2.
        if (fault != nullptr) {
            return formatted(", field %i (%s): %s %s", static_cast<int>(k + 1), form[k].name,
                             shown(word).c_str(), fault);
        }
    }
    return "";
}

// The bound shared by the reports of every reload, and what the reloads found.
struct LogReloadState {
    // Held by pointer so endLogReloads can destroy it and close its bound; the next reload makes a
    // fresh one.
    std::unique_ptr<FileReports> reports;
    LogReloads found;
};

// A function-local static, so every NEO's reload shares one report bound and one tally, created on
// the first reload after start-up or after each endLogReloads.
LogReloadState& logReloadState() {
    static LogReloadState state;
    if (!state.reports) {
        state.reports.reset(new FileReports("per-NEO logs"));
    }
    return state;
}

// What follows the report of a damaged line.
const char* const kDamagedLog = "; the log is damaged";

// Calls store(values) for every line of a per-NEO log file (without its line end), read with
// the given form, up to its first damaged line (neo.h), which is reported with the file and the
// line and counted (endLogReloads). A missing file is an empty log; one that cannot be read
// whole (not a regular file, a read error) ends the run at once: a log reloaded in part would
// be written back in part at the NEO's next sighting, losing the rest.
template <class Store>
void reloadLog(const std::string& fileName, const std::vector<LogFieldSpec>& form, Store store) {
    LogReloadState& state = logReloadState();
    // The shared FileReports is passed in, so a report about this file counts against the bound
    // common to all per-NEO logs.
    InputTextFile file(fileName, kAnySize, false, state.reports.get());
    InputLine line;
    LogLine values;
    while (file.next(line)) {
        // Only a fault that readLogLine finds is reported here; a line that checkText refuses is
        // not reported again below.
        bool damaged = !file.checkText(line, kDamagedLog);
        if (!damaged) {
            const std::string fault = readLogLine(line, form, values);
            damaged = !fault.empty();
            if (damaged) {
                file.report(true, file.where(line) + fault + kDamagedLog);
            }
        }
        if (damaged) {
            // Post-increment: only the first damaged file of the tally sets firstDamage.
            if (state.found.damagedFiles++ == 0) {
                state.found.firstDamage = file.where(line);
            }
            // Returning keeps the lines already stored and drops the damaged line and everything
            // after it.
            return;
        }
        store(values);
    }
    // The refusal or the read error is reported by the reader.
    if (file.failed() || (!file.isOpen() && !file.missing())) {
        // Summarizing first makes sure the held-back reports are written before the run stops.
        endLogReloads();
        noteFailure(file.refusal());
        endRun(1);
    }
}

// Appends one printf-formatted line (GMP conversions) to content.
template <class... Args>
void appendLine(std::string& content, const char* format, Args... args) {
    char* line = nullptr;
    // On success n is the length of the allocated text, with the terminating NUL not counted.
    int n = gmp_asprintf(&line, format, args...);
    if (n >= 0 && line != nullptr) {
        content.append(line, static_cast<std::size_t>(n));
    }
    // gmp_asprintf allocates through GMP's allocator, which is malloc unless replaced.
    void (*freeFunction)(void*, std::size_t);
    // GMP's free function takes the block's size, which strlen(line) + 1 recovers.
    mp_get_memory_functions(nullptr, nullptr, &freeFunction);
    if (line != nullptr) {
        freeFunction(line, std::strlen(line) + 1);
    }
}

}  // namespace

LogReloads endLogReloads() {
    LogReloadState& state = logReloadState();
    // Copied before the reset so the caller gets this batch's tally, while the next reload starts
    // from zero.
    const LogReloads found = state.found;
    state.reports->summarize();
    state.reports.reset();
    state.found = LogReloads();
    return found;
}

NEO::NEO(int id_, int randomSeed_) : id(id_), randomSeed(randomSeed_) {}

std::string NEO::logFileName() const {
    char name[1024];
    // randomSeed 7 and id 42 give "NEO.7.42.log".
    std::snprintf(name, sizeof(name), "NEO.%i.%i.log", randomSeed, id);
    return name;
}

void NEO::rewriteLogFile(const std::string& content) const {
    // The section lives until this function returns, so it covers the whole replacement of the
    // file.
    CriticalSection section;
    writeLogFile(content);
}

void NEO::writeLogFile(const std::string& content) const {
    // replaceFile has already reported the failure; ending with status 1 stops any later
    // checkpoint.
    if (!replaceFile(logFileName(), content)) {
        endRun(1);
    }
}

// ---------------------------------------------------------------------------------------------
// RealNEO

RealNEO::RealNEO(int id_, int randomSeed_) : NEO(id_, randomSeed_) {
    // Entries go straight into logEntries rather than through storeLogEntry, so the file is not
    // rewritten while it is read. A later line with the same time and name overwrites an earlier
    // one.
    reloadLog(logFileName(), kRealLogFields, [&](const LogLine& line) {
        const velk::Double& p = line.reals[0];
        // Same filter as storeLogEntry, so reloaded and newly recorded logs hold only positive
        // probabilities.
        if (p > 0) {
            osg::ref_ptr<LogEntry> entry = new LogEntry;
            entry->probability = p;
            entry->telescopeName = line.name;
            logEntries[NEOLogKey(velk::Time::fromMicroseconds(line.time), line.name)] = entry;
        }
    });
}

// Always stores the value and reports success.
bool RealNEO::setH(const velk::Double& H_) {
    H = H_;
    return true;
}

velk::Double RealNEO::getH(const velk::Time&, const velk::Double&) {
    return H.get();
}

void RealNEO::insertLogEntry(const velk::Time& t, NEO::LogEntry* entry) {
    // A refused entry leaves the file untouched.
    if (storeLogEntry(t, entry)) {
        rewriteLog();
    }
}

bool RealNEO::storeLogEntry(const velk::Time& t, NEO::LogEntry* entry) {
    LogEntry* real = dynamic_cast<LogEntry*>(entry);
    // A wrong population type, and probabilities of zero or below, are both refused.
    if (real == nullptr || !(real->probability.get() > 0)) {
        return false;
    }
    const NEOLogKey key(t, real->telescopeName.get());
    logEntries[key] = real;
    // Erasing the key from laterEntries keeps the two maps disjoint: a sighting made again
    // replaces the copy that was set aside.
    laterEntries.erase(key);
    return true;
}

void RealNEO::rewriteLog() const {
    rewriteLogFile(logContent());
}

void RealNEO::dropLogEntriesAfter(const velk::Time& t) {
    setAsideEntriesAfter(logEntries, laterEntries, t);
}

void RealNEO::forgetLaterEntries(const velk::Cache<velk::Time>& upTo) {
    if (eraseLaterEntries(laterEntries, upTo)) {
        // writeLogFile, not rewriteLogFile, because the caller already holds the critical section.
        writeLogFile(logContent());
    }
}

std::string RealNEO::logContent() const {
    std::string content;
    forEachInKeyOrder(logEntries, laterEntries, [&](const NEOLogKey& key, const LogEntry& entry) {
        const velk::Double p = entry.probability.get();
        const std::string name = entry.telescopeName.get();
        // The time is written as its microsecond count, the form that readLogLine reads back.
        appendLine(content, "%Zi %.9Ff %s\r\n", key.first.getZ().get_mpz_t(), p.get_mpf_t(),
                   name.c_str());
    });
    return content;
}

velk::Double RealNEO::detectionProbabilityFromLog(const velk::Time& t) {
    // The product of miss probabilities (1 - p) over the log's entries; set-aside entries take no
    // part. With p = 0.5 and 0.2 the product is 0.4 and the result 0.6.
    velk::Double prod = 1;
    for (const auto& item : logEntries) {
        if (item.first.first > t) {
            // The map is ordered by time first, so the first entry after t ends the scan.
            break;
        }
        prod = prod * (1 - item.second->probability.get());
    }
    return 1 - prod;
}

void RealNEO::recordSighting(const Sighting& sighting) {
    const velk::Time& t = sighting.t;
    const velk::Double JD = velkSolarSystem::timeToJulian(t);
    if (sighting.standalone) {
        const velk::Double H = getH(t, sighting.threshold);
        VELK_DEBUG(
            "real NEO in FOV: id: %10i   randomSeed: %10i   V: %5.2Ff   H: %5.2Ff   t: %.5Ff "
            "[%s]",
            id, randomSeed, sighting.V.get_mpf_t(), H.get_mpf_t(), JD.get_mpf_t(),
            sighting.telescopeName.c_str());
    }
    const velk::Double p = detectionProbability(sighting.V, sighting.limitingMagnitude);
    // An out-of-range p is only reported at debug level and is still stored.
    if (p < velk::zero() || p > velk::one()) {
        VELK_DEBUG("...probability problems...");
    }
    osg::ref_ptr<LogEntry> entry = new LogEntry;
    entry->probability.set(p);
    entry->telescopeName.set(sighting.telescopeName);
    // insertLogEntry drops the entry when p is not above zero, so a sighting with no chance of
    // detection leaves no trace in the log.
    insertLogEntry(t, entry.get());
    if (p > velk::zero() && sighting.standalone) {
        const velk::Double H = getH(t, sighting.threshold);
        VELK_DEBUG(
            "real NEO potentially observed: id: %10i   randomSeed: %10i   V: %5.2Ff   H: "
            "%5.2Ff   p: %4.2Ff   t: %.5Ff",
            id, randomSeed, sighting.V.get_mpf_t(), H.get_mpf_t(), p.get_mpf_t(), JD.get_mpf_t());
    }
}

std::string RealNEO::recordLine(const velk::Time& t, const LogEntry& entry) const {
    char line[kLineBufferSize];
    // gmp_snprintf stops at the buffer size, which gives the 1023-character cut.
    gmp_snprintf(line, sizeof line, "%Zi %10i %10i %11.9Ff %s\r\n", t.getZ().get_mpz_t(),
                 randomSeed, id, entry.probability.get().get_mpf_t(),
                 entry.telescopeName.get().c_str());
    return line;
}

std::string RealNEO::recordLines() const {
    std::string lines;
    // Only the live log is listed; set-aside entries are not written to the table.
    for (const auto& item : logEntries) {
        lines += recordLine(item.first.first, *item.second);
    }
    return lines;
}

bool RealNEO::readRecord(const char* line, NEORecord& record) {
    velk::Z time;
    velk::Double p;
    char name[kLineBufferSize];
    // %1023s keeps the name within the 1024-byte buffer. A return other than 5 means some field
    // was not converted.
    if (gmp_sscanf(line, "%Zi %d %d %Ff %1023s", time.get_mpz_t(), &record.randomSeed, &record.id,
                   p.get_mpf_t(), name)
        != 5) {
        return false;
    }
    record.t = velk::Time::fromMicroseconds(time);
    osg::ref_ptr<LogEntry> entry = new LogEntry;
    entry->probability.set(p);
    entry->telescopeName.set(name);
    record.entry = entry;
    return true;
}

std::string RealNEO::sampledLine(const velk::Double& threshold) {
    // Exponent -1 turns the current length unit into AU, the inverse of the 1 used when reading
    // logs.
    const velk::Double a = velk::FromUnits(orbit.a, velk::Unit::AU, -1);
    const velk::Double i = orbit.i * velk::radToDeg();
    // RealNEO's getH ignores both time and threshold, so this is just the stored H.
    const velk::Double H = getH(velkSolarSystem::J2000(), threshold);
    std::string line;
    appendLine(line, "%10i %12i %12.9Ff %12.10Ff %12.8Ff %5.2Ff\r\n", randomSeed, id, a.get_mpf_t(),
               orbit.e.get_mpf_t(), i.get_mpf_t(), H.get_mpf_t());
    return line;
}

// ---------------------------------------------------------------------------------------------
// SyntheticNEO

SyntheticNEO::SyntheticNEO(int id_, int randomSeed_) : NEO(id_, randomSeed_) {
    // Every well-formed line is kept; unlike the real population, no value is filtered out.
    reloadLog(logFileName(), kSyntheticLogFields, [&](const LogLine& line) {
        const velk::Double& d1 = line.reals[0];
        const velk::Double& d2 = line.reals[1];
        const velk::Double& alpha = line.reals[2];
        const velk::Double& m = line.reals[3];
        osg::ref_ptr<LogEntry> entry = new LogEntry;
        // Distances are stored in AU in the file and brought back to the current length unit here;
        // the angle goes from degrees to radians.
        entry->neo2obs = velk::FromUnits(d1, velk::Unit::AU, 1);
        entry->neo2sun = velk::FromUnits(d2, velk::Unit::AU, 1);
        entry->phaseAngle = velk::Double(alpha * velk::degToRad());
        entry->limitingMagnitude = m;
        entry->telescopeName = line.name;
        logEntries[NEOLogKey(velk::Time::fromMicroseconds(line.time), line.name)] = entry;
    });
}

// Always refuses and reports.
bool SyntheticNEO::setH(const velk::Double&) {
    VELK_ERROR("cannot set H in a SyntheticNEO");
    return false;
}

velk::Double SyntheticNEO::getH(const velk::Time& t, const velk::Double& threshold) {
    // Bring the memo in line with the log up to t: it keeps its longest prefix that is still
    // the log's, and takes the terms of the entries after it.
    SyntheticMagnitudeMemo& memo = magnitudeMemo;
    // count is how many log entries at or before t have been matched or appended so far.
    SyntheticDetectionParameters& record = memo.parameters;
    std::size_t count = 0;
    for (const auto& item : logEntries) {
        if (item.first.first > t) {
            break;
        }
        // Matching is by object identity, so an entry replaced under the same key is a new object
        // and forces its terms to be recomputed. With memo [A,B,C] and log [A,B,D,E], A and B
        // match and the rest become [D,E].
        if (count < memo.entries.size() && memo.entries[count].get() == item.second.get()) {
            ++count;
            continue;
        }
        // Only the first mismatch truncates; after it, count equals the memo size and every later
        // entry is simply appended.
        if (count < memo.entries.size()) {
            memo.entries.resize(count);
            record.sightings.resize(count);
        }
        const LogEntry& e = *item.second;
        memo.entries.emplace_back(&e);
        record.sightings.push_back(sightingTerms(e.neo2sun.get(), e.neo2obs.get(),
                                                 e.phaseAngle.get(), e.limitingMagnitude.get()));
        memo.solved = false;
        ++count;
    }
    // The memo holds entries beyond t, for example after an earlier call with a later t. Cut back
    // to the prefix up to t, with the solution cleared.
    if (count < memo.entries.size()) {
        memo.entries.resize(count);
        record.sightings.resize(count);
        memo.solved = false;
    }
    if (count == 0) {
        // With no sighting up to t there are no terms to solve; the sentinel -100 is returned
        // instead.
        return velk::Double(-100);
    }
    return syntheticMagnitude(memo, threshold);
}

void SyntheticNEO::insertLogEntry(const velk::Time& t, NEO::LogEntry* entry) {
    if (storeLogEntry(t, entry)) {
        rewriteLog();
    }
}

bool SyntheticNEO::storeLogEntry(const velk::Time& t, NEO::LogEntry* entry) {
    LogEntry* synthetic = dynamic_cast<LogEntry*>(entry);
    // Any SyntheticNEO::LogEntry is accepted; no field is checked.
    if (synthetic == nullptr) {
        return false;
    }
    const NEOLogKey key(t, synthetic->telescopeName.get());
    logEntries[key] = synthetic;
    laterEntries.erase(key);
    return true;
}

void SyntheticNEO::rewriteLog() const {
    rewriteLogFile(logContent());
}

void SyntheticNEO::dropLogEntriesAfter(const velk::Time& t) {
    setAsideEntriesAfter(logEntries, laterEntries, t);
}

void SyntheticNEO::forgetLaterEntries(const velk::Cache<velk::Time>& upTo) {
    if (eraseLaterEntries(laterEntries, upTo)) {
        writeLogFile(logContent());
    }
}

std::string SyntheticNEO::logContent() const {
    std::string content;
    forEachInKeyOrder(logEntries, laterEntries, [&](const NEOLogKey& key, const LogEntry& e) {
        const velk::Double d1 = velk::FromUnits(e.neo2obs.get(), velk::Unit::AU, -1);
        const velk::Double d2 = velk::FromUnits(e.neo2sun.get(), velk::Unit::AU, -1);
        const velk::Double alpha = e.phaseAngle.get() * velk::radToDeg();
        const velk::Double m = e.limitingMagnitude.get();
        const std::string name = e.telescopeName.get();
        appendLine(content, "%Zi %12.9Ff %12.9Ff %13.9Ff %6.3Ff %s\r\n",
                   key.first.getZ().get_mpz_t(), d1.get_mpf_t(), d2.get_mpf_t(), alpha.get_mpf_t(),
                   m.get_mpf_t(), name.c_str());
    });
    return content;
}

void SyntheticNEO::restoreLimitingMagnitudes(const std::map<std::string, velk::Double>& limits) {
    for (const auto& item : logEntries) {
        // The map key's second part is the telescope name.
        const auto limit = limits.find(item.first.second);
        if (limit != limits.end()) {
            // The map is iterated as const, but the entries are changed in place through their
            // ref_ptr.
            item.second->limitingMagnitude.set(limit->second);
        }
    }
    // The entries keep their identity after this in-place change, so getH's identity prefix would
    // keep stale terms. The memo is therefore cleared whole.
    magnitudeMemo = SyntheticMagnitudeMemo();
}

velk::Double SyntheticNEO::detectionProbabilityFromLog(const velk::Time&) {
    VELK_ERROR("you should not need to call this...");
    return 0;
}

void SyntheticNEO::recordSighting(const Sighting& sighting) {
    const velk::Time& t = sighting.t;
    if (sighting.standalone) {
        const velk::Double obs_AU =
            velk::FromUnits(sighting.neo2obs.length(), velk::Unit::AU, velk::Z(-1));
        const velk::Double sun_AU =
            velk::FromUnits(sighting.neo2sun.length(), velk::Unit::AU, velk::Z(-1));
        const velk::Double phase_DEG = sighting.phaseAngle * velk::radToDeg();
        const velk::Double JD = velkSolarSystem::timeToJulian(t);
        VELK_DEBUG(
            "synthetic NEO in FOV: id: %10i   randomSeed: %10i   neo2obs: %5.3Ff AU   neo2sun: "
            "%5.3Ff AU   phaseAngle: %7.4Ff DEG    t: %.5Ff [%s]",
            id, randomSeed, obs_AU.get_mpf_t(), sun_AU.get_mpf_t(), phase_DEG.get_mpf_t(),
            JD.get_mpf_t(), sighting.telescopeName.c_str());
    }
    osg::ref_ptr<LogEntry> entry = new LogEntry;
    // Only the vector lengths are logged; the directions are dropped.
    entry->neo2obs.set(sighting.neo2obs.length());
    entry->neo2sun.set(sighting.neo2sun.length());
    entry->phaseAngle.set(sighting.phaseAngle);
    entry->limitingMagnitude.set(sighting.limitingMagnitude);
    entry->telescopeName.set(sighting.telescopeName);
    insertLogEntry(t, entry.get());
}

std::string SyntheticNEO::recordLine(const velk::Time& t, const LogEntry& entry) const {
    const velk::Double neo2obs_AU =
        velk::FromUnits(entry.neo2obs.get(), velk::Unit::AU, velk::Z(-1));
    const velk::Double neo2sun_AU =
        velk::FromUnits(entry.neo2sun.get(), velk::Unit::AU, velk::Z(-1));
    const velk::Double phaseAngle_DEG = entry.phaseAngle.get() * velk::radToDeg();
    char line[kLineBufferSize];
    // Distances go out in AU and the angle in degrees, the same units the log file uses.
    gmp_snprintf(line, sizeof line, "%Zi %10i %10i %12.9Ff %12.9Ff %13.9Ff %6.3Ff %s\r\n",
                 t.getZ().get_mpz_t(), randomSeed, id, neo2obs_AU.get_mpf_t(),
                 neo2sun_AU.get_mpf_t(), phaseAngle_DEG.get_mpf_t(),
                 entry.limitingMagnitude.get().get_mpf_t(), entry.telescopeName.get().c_str());
    return line;
}

std::string SyntheticNEO::recordLines() const {
    std::string lines;
    // Set-aside entries are left out, as in the real population.
    for (const auto& item : logEntries) {
        lines += recordLine(item.first.first, *item.second);
    }
    return lines;
}

bool SyntheticNEO::readRecord(const char* line, NEORecord& record) {
    velk::Z time;
    velk::Double d1, d2, alpha, m;
    char name[kLineBufferSize];
    // %1023s bounds the name to its buffer; all eight conversions are needed for true.
    if (gmp_sscanf(line, "%Zi %d %d %Ff %Ff %Ff %Ff %1023s", time.get_mpz_t(), &record.randomSeed,
                   &record.id, d1.get_mpf_t(), d2.get_mpf_t(), alpha.get_mpf_t(), m.get_mpf_t(),
                   name)
        != 8) {
        return false;
    }
    record.t = velk::Time::fromMicroseconds(time);
    osg::ref_ptr<LogEntry> entry = new LogEntry;
    // Exponent 1 converts AU back to the current length unit, undoing recordLine.
    entry->neo2obs.set(velk::FromUnits(d1, velk::Unit::AU, velk::Z(1)));
    entry->neo2sun.set(velk::FromUnits(d2, velk::Unit::AU, velk::Z(1)));
    entry->phaseAngle.set(alpha * velk::degToRad());
    entry->limitingMagnitude.set(m);
    entry->telescopeName.set(name);
    record.entry = entry;
    return true;
}

// The threshold is unused: a synthetic NEO's line carries no H.
std::string SyntheticNEO::sampledLine(const velk::Double&) {
    const velk::Double a = velk::FromUnits(orbit.a, velk::Unit::AU, -1);
    const velk::Double i = orbit.i * velk::radToDeg();
    std::string line;
    appendLine(line, "%10i %12i %12.9Ff %12.10Ff %12.8Ff\r\n", randomSeed, id, a.get_mpf_t(),
               orbit.e.get_mpf_t(), i.get_mpf_t());
    return line;
}
