/*
 * Keeps one shared diagnostic channel, created on first demand, that assembles each message in
 * four calls and writes finished lines to standard error. set appends an empty entry, trace fills
 * the oldest entry still lacking a header, and printf or vprintf fills the newest entry still
 * lacking text. done prints and clears every entry once all are complete. The entry list is
 * guarded by lock_.
 */
#include "velk/debug.h"

#include <gmp.h>

#include <cstdio>
#include <mutex>

namespace velk {

namespace {
Debug* instance = nullptr;
}

Debug* Debug::obj() {
    // Created once, however many threads report first.
    static std::mutex creation;
    const std::lock_guard<std::mutex> lock(creation);
    if (!instance) {
        instance = new Debug;
    }
    return instance;
}

Debug::Debug() = default;

Debug::~Debug() {
    // Only the registered instance clears the pointer, so the next obj() call builds a fresh one.
    if (instance == this) {
        instance = nullptr;
    }
}

void Debug::initTimer() {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        VELK_DEBUG("problems in velk::Debug::initTimer()...");
        return;
    }
    start_ = now;
    timerOn_ = true;
}

void Debug::elapsed(const timespec& start, const timespec& now, long& seconds,
                    long& microseconds) {
    long nanoseconds;
    // Borrows a second when needed: start 1.9 s, now 3.1 s gives seconds 1, nanoseconds 200000000,
    // microseconds 200000.
    if (now.tv_nsec >= start.tv_nsec) {
        seconds = now.tv_sec - start.tv_sec;
        nanoseconds = now.tv_nsec - start.tv_nsec;
    } else {
        seconds = now.tv_sec - start.tv_sec - 1;
        nanoseconds = now.tv_nsec - start.tv_nsec + 1000000000L;
    }
    microseconds = nanoseconds / 1000;
}

void Debug::set() {
    QMutexLocker locker(&lock_);
    entries_.emplace_back();
}

void Debug::trace(int level, const char* file, int line, const char* function) {
    const std::time_t wall = std::time(nullptr);
    std::tm local{};
    localtime_r(&wall, &local);

    // gmp_snprintf cuts a longer header to 1023 characters.
    char buffer[kPartBufferSize];
    buffer[0] = '\0';  // stays empty should the formatting fail
    if (timerOn_) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long seconds = 0;
        long microseconds = 0;
        elapsed(start_, now, seconds, microseconds);
        gmp_snprintf(buffer, sizeof buffer, "VELK[%02i:%02i:%02i][%06i.%06i][%s:%i|%s] %s ",
                     local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(seconds),
                     static_cast<int>(microseconds), file, line, function, typeName(level));
    } else {
        gmp_snprintf(buffer, sizeof buffer, "VELK[%02i:%02i:%02i][%s:%i|%s] %s ", local.tm_hour,
                     local.tm_min, local.tm_sec, file, line, function, typeName(level));
    }

    QMutexLocker locker(&lock_);
    // A message reported while an outer message's arguments are evaluated gets its set and trace
    // in between, so the oldest entry without a header is always the newest one started.
    for (Entry& entry : entries_) {
        if (!entry.headerSet) {
            entry.header = buffer;
            entry.headerSet = true;
            return;
        }
    }
}

void Debug::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}

void Debug::vprintf(const char* format, va_list args) {
    char buffer[kPartBufferSize];
    buffer[0] = '\0';  // stays empty should the formatting fail
    gmp_vsnprintf(buffer, sizeof buffer, format, args);

    QMutexLocker locker(&lock_);
    // Searching from the back puts the text of a nested message into its own entry, before the
    // outer printf fills the outer one.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (!entry->messageSet) {
            entry->message = buffer;
            entry->messageSet = true;
            return;
        }
    }
}

void Debug::done() {
    QMutexLocker locker(&lock_);
    for (const Entry& entry : entries_) {
        // While any entry is incomplete, all entries wait for the outermost done, which then
        // prints them in the order they were started.
        if (!entry.headerSet || !entry.messageSet) {
            return;
        }
    }
    char buffer[kLineBufferSize];
    for (const Entry& entry : entries_) {
        buffer[0] = '\0';
        gmp_snprintf(buffer, sizeof buffer, "%s%s", entry.header.c_str(), entry.message.c_str());
        print(buffer);
    }
    entries_.clear();
}

void Debug::print(const std::string& line) {
    gmp_fprintf(stderr, "%s\n", line.c_str());
}

const char* Debug::typeName(int level) const {
    switch (level) {
        case DEBUG:   return "debug:";
        case WARNING: return "warning:";
        case ERROR:   return "error:";
        default:      return "";
    }
}

}  // namespace velk
