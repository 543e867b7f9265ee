// Loaded into the survey program (LD_PRELOAD) by the tests of the run's locks: it holds back the
// removal of "boinc_lockfile" that the BOINC API makes at the end of a run, after it has released
// its lock on the file, until the test lets it go on, so that the test can start other runs in
// that interval.
//
// VELK_TEST_UNLINK_GATE names a directory. A process that reaches the removal creates
// "held.<pid>" there and waits until "go.<pid>" is there too (at most 300 s), then removes the
// file. Without the variable, and for every other name, unlink is the system's own.

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The removal that is held back, by the last component of its path.
const char* const kHeldName = "boinc_lockfile";

// The most 10 ms waits for the test to let the removal go on: 300 s.
constexpr int kMostWaits = 30000;

using UnlinkCall = int (*)(const char*);

bool isHeldName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, kHeldName) == 0;
}

}  // namespace

extern "C" int unlink(const char* path) {
    static const UnlinkCall systemUnlink = reinterpret_cast<UnlinkCall>(dlsym(RTLD_NEXT, "unlink"));
    const char* gate = std::getenv("VELK_TEST_UNLINK_GATE");
    if (gate != nullptr && path != nullptr && isHeldName(path)) {
        const std::string pid = std::to_string(::getpid());
        const std::string held = std::string(gate) + "/held." + pid;
        const std::string go = std::string(gate) + "/go." + pid;
        const int mark = ::open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (mark >= 0) {
            ::close(mark);
        }
        for (int waits = 0; waits < kMostWaits && ::access(go.c_str(), F_OK) != 0; ++waits) {
            ::usleep(10000);
        }
    }
    return systemUnlink(path);
}
