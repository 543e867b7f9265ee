#ifndef SURVEY_SCOPEGUARDS_H
#define SURVEY_SCOPEGUARDS_H

#include <boinc/boinc_api.h>
#include <cstdio>
#include <memory>

// Closes a C stream when its holder goes out of scope.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
typedef std::unique_ptr<std::FILE, FileCloser> UniqueFile;

// Holds the BOINC critical section (no suspension or kill by the client) from its
// construction until it goes out of scope, on every path out of the scope.
class CriticalSection {
public:
    CriticalSection() { boinc_begin_critical_section(); }
    ~CriticalSection() { boinc_end_critical_section(); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
};

#endif
