#ifndef SURVEY_BOINCRUN_H
#define SURVEY_BOINCRUN_H

#include <string>

// The run as the BOINC API sees it: file names resolved through the client, critical sections
// around writes a restart depends on, and the end of the run. In a standalone run the API
// resolves a name to itself and holds no client to protect against.

// The physical name of a logical file name (boinc_resolve_filename_s): the name itself in a
// standalone run, the slot's link target under a client.
// Given:     logical  the name the program uses ("param.conf", "tp.568.T.log", ...)
// Returned:  string   the name to open
std::string resolveFileName(const std::string& logical);

// Ends the run through the BOINC API (boinc_finish), which reports the status to the client
// and exits the process; never returns.
// Given:     status  0 for a completed run, 1 for a run that cannot go on
[[noreturn]] void endRun(int status);

// Holds the BOINC critical section (no suspension or kill by the client) from its construction
// until it goes out of scope, on every path out of the scope.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
};

#endif
