#include "survey/neo.h"

#include "survey/scopeGuards.h"
#include "velk/debug.h"
#include "velk/unit.h"

#include <gmp.h>

#include <boinc/boinc_api.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

struct LineFree {
    void operator()(char* p) const { std::free(p); }
};

// Calls parseLine(line, nameBuffer) for every line of the file (without its line end); a
// missing file is an empty log.
// Erases the entries of a NEO log later than t; true when any was erased.
template <typename Map>
bool eraseEntriesAfter(Map& entries, const velk::Time& t) {
    bool erased = false;
    for (auto item = entries.begin(); item != entries.end();) {
        if (item->first.first > t) {
            item = entries.erase(item);
            erased = true;
        } else {
            ++item;
        }
    }
    return erased;
}

template <class Parse>
void forEachLogLine(const std::string& fileName, Parse parseLine) {
    UniqueFile file(std::fopen(fileName.c_str(), "rb"));
    if (!file) {
        return;
    }
    char* raw = nullptr;
    std::size_t capacity = 0;
    ssize_t length;
    while ((length = ::getline(&raw, &capacity, file.get())) != -1) {
        std::unique_ptr<char, LineFree> hold(raw);
        std::vector<char> name(static_cast<std::size_t>(length) + 1, '\0');
        parseLine(raw, name.data());
        hold.release();
    }
    std::free(raw);
}

// Appends one printf-formatted line (GMP conversions) to content.
template <class... Args>
void appendLine(std::string& content, const char* format, Args... args) {
    char* line = nullptr;
    int n = gmp_asprintf(&line, format, args...);
    if (n >= 0 && line != nullptr) {
        content.append(line, static_cast<std::size_t>(n));
    }
    // gmp_asprintf allocates through GMP's allocator, which is malloc unless replaced.
    void (*freeFunction)(void*, std::size_t);
    mp_get_memory_functions(nullptr, nullptr, &freeFunction);
    if (line != nullptr) {
        freeFunction(line, std::strlen(line) + 1);
    }
}

}  // namespace

NEO::NEO(int id_, int randomSeed_) : id(id_), randomSeed(randomSeed_) {}

std::string NEO::logFileName() const {
    char name[1024];
    std::snprintf(name, sizeof(name), "NEO.%i.%i.log", randomSeed, id);
    return name;
}

bool NEO::rewriteLogFile(const std::string& content) const {
    const std::string fileName = logFileName();
    const std::string temporary = fileName + ".tmp";
    CriticalSection section;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        VELK_ERROR("cannot open file [%s] for writing: %s; [%s] keeps its previous content",
                   temporary.c_str(), std::strerror(errno), fileName.c_str());
        return false;
    }
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    ok = ok && std::fflush(file) == 0;
    ok = ok && ::fsync(::fileno(file)) == 0;
    const int savedErrno = errno;
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        VELK_ERROR("cannot write file [%s]: %s; [%s] keeps its previous content", temporary.c_str(),
                   std::strerror(savedErrno ? savedErrno : errno), fileName.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), fileName.c_str()) != 0) {
        VELK_ERROR("cannot rename [%s] to [%s]: %s; [%s] keeps its previous content",
                   temporary.c_str(), fileName.c_str(), std::strerror(errno), fileName.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// RealNEO

RealNEO::RealNEO(int id_, int randomSeed_) : NEO(id_, randomSeed_) {
    const std::string fileName = logFileName();
    forEachLogLine(fileName, [&](const char* line, char* name) {
        velk::Z us;
        velk::Double p;
        if (gmp_sscanf(line, "%Zi %Ff %s", us.get_mpz_t(), p.get_mpf_t(), name) != 3) {
            VELK_ERROR("skipping a line of [%s] without all its fields: [%s]", fileName.c_str(),
                       line);
            return;
        }
        if (p > 0) {
            osg::ref_ptr<LogEntry> entry = new LogEntry;
            entry->probability = p;
            entry->telescopeName = std::string(name);
            logEntries[NEOLogKey(velk::Time::fromMicroseconds(us), name)] = entry;
        }
    });
}

bool RealNEO::setH(const velk::Double& H_) {
    H = H_;
    return true;
}

velk::Double RealNEO::getH(const velk::Time&, const velk::Double&) {
    return H.get();
}

void RealNEO::insertLogEntry(const velk::Time& t, NEO::LogEntry* entry) {
    LogEntry* real = dynamic_cast<LogEntry*>(entry);
    if (real == nullptr || !(real->probability.get() > 0)) {
        return;
    }
    logEntries[NEOLogKey(t, real->telescopeName.get())] = real;
    rewriteLogFile(logContent());
}

void RealNEO::dropLogEntriesAfter(const velk::Time& t) {
    if (eraseEntriesAfter(logEntries, t)) {
        rewriteLogFile(logContent());
    }
}

std::string RealNEO::logContent() const {
    std::string content;
    for (const auto& item : logEntries) {
        const velk::Double p = item.second->probability.get();
        const std::string name = item.second->telescopeName.get();
        appendLine(content, "%Zi %.9Ff %s\r\n", item.first.first.getZ().get_mpz_t(), p.get_mpf_t(),
                   name.c_str());
    }
    return content;
}

velk::Double RealNEO::detectionProbabilityFromLog(const velk::Time& t) {
    velk::Double prod = 1;
    for (const auto& item : logEntries) {
        if (item.first.first > t) {
            break;
        }
        prod = prod * (1 - item.second->probability.get());
    }
    return 1 - prod;
}

// ---------------------------------------------------------------------------------------------
// SyntheticNEO

SyntheticNEO::SyntheticNEO(int id_, int randomSeed_) : NEO(id_, randomSeed_) {
    const std::string fileName = logFileName();
    forEachLogLine(fileName, [&](const char* line, char* name) {
        velk::Z us;
        velk::Double d1, d2, alpha, m;
        if (gmp_sscanf(line, "%Zi %Ff %Ff %Ff %Ff %s", us.get_mpz_t(), d1.get_mpf_t(),
                       d2.get_mpf_t(), alpha.get_mpf_t(), m.get_mpf_t(), name)
            != 6) {
            VELK_ERROR("skipping a line of [%s] without all its fields: [%s]", fileName.c_str(),
                       line);
            return;
        }
        osg::ref_ptr<LogEntry> entry = new LogEntry;
        entry->neo2obs = velk::FromUnits(d1, velk::Unit::AU, 1);
        entry->neo2sun = velk::FromUnits(d2, velk::Unit::AU, 1);
        entry->phaseAngle = velk::Double(alpha * velk::degToRad());
        entry->limitingMagnitude = m;
        entry->telescopeName = std::string(name);
        logEntries[NEOLogKey(velk::Time::fromMicroseconds(us), name)] = entry;
    });
}

bool SyntheticNEO::setH(const velk::Double&) {
    VELK_ERROR("cannot set H in a SyntheticNEO");
    return false;
}

void SyntheticNEO::insertLogEntry(const velk::Time& t, NEO::LogEntry* entry) {
    LogEntry* synthetic = dynamic_cast<LogEntry*>(entry);
    if (synthetic == nullptr) {
        return;
    }
    logEntries[NEOLogKey(t, synthetic->telescopeName.get())] = synthetic;
    rewriteLogFile(logContent());
}

void SyntheticNEO::dropLogEntriesAfter(const velk::Time& t) {
    if (eraseEntriesAfter(logEntries, t)) {
        rewriteLogFile(logContent());
    }
}

std::string SyntheticNEO::logContent() const {
    std::string content;
    for (const auto& item : logEntries) {
        const LogEntry& e = *item.second;
        const velk::Double d1 = velk::FromUnits(e.neo2obs.get(), velk::Unit::AU, -1);
        const velk::Double d2 = velk::FromUnits(e.neo2sun.get(), velk::Unit::AU, -1);
        const velk::Double alpha = e.phaseAngle.get() * velk::radToDeg();
        const velk::Double m = e.limitingMagnitude.get();
        const std::string name = e.telescopeName.get();
        appendLine(content, "%Zi %12.9Ff %12.9Ff %13.9Ff %6.3Ff %s\r\n",
                   item.first.first.getZ().get_mpz_t(), d1.get_mpf_t(), d2.get_mpf_t(),
                   alpha.get_mpf_t(), m.get_mpf_t(), name.c_str());
    }
    return content;
}

velk::Double SyntheticNEO::detectionProbabilityFromLog(const velk::Time&) {
    VELK_ERROR("you should not need to call this...");
    return 0;
}
