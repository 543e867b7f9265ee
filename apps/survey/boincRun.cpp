#include "survey/boincRun.h"

#include <boinc/boinc_api.h>
#include <cstdlib>

std::string resolveFileName(const std::string& logical) {
    std::string physical;
    boinc_resolve_filename_s(logical.c_str(), physical);
    return physical;
}

void endRun(int status) {
    boinc_finish(status);
    std::_Exit(status);  // boinc_finish does not return; this only tells the compiler so
}

CriticalSection::CriticalSection() {
    boinc_begin_critical_section();
}

CriticalSection::~CriticalSection() {
    boinc_end_critical_section();
}
