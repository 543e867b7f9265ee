// Loaded into the survey program (LD_PRELOAD) by the tests of inputs replaced while the run
// reads them. The first time the program takes the status (fstat) of an open file whose path
// is SWAP_WATCHED, that is, while it checks what it has opened, the file's name SWAP_NAME is
// given at once to SWAP_REPLACEMENT (a rename, atomic): what opens the name from then on finds
// the replacement, what reads the open file finds the file that was checked. A rename that
// fails ends the process with status 97, so that no run passes without its swap.
//
// <sys/stat.h> is not included: its declarations of the two calls carry attributes that these
// definitions need not repeat.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

struct stat;
struct stat64;

namespace {

bool swapped = false;

void swapIfWatched(const int fd) {
    const char* const watched = std::getenv("SWAP_WATCHED");
    const char* const name = std::getenv("SWAP_NAME");
    const char* const replacement = std::getenv("SWAP_REPLACEMENT");
    if (swapped || watched == nullptr || name == nullptr || replacement == nullptr) {
        return;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length < 0) {
        return;
    }
    path[length] = '\0';
    if (std::strcmp(path, watched) != 0) {
        return;
    }
    swapped = true;
    if (std::rename(replacement, name) != 0) {
        _exit(97);
    }
}

template <class Call>
Call next(const char* symbol) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int fstat(int fd, struct stat* status) {
    static const auto real = next<int (*)(int, struct stat*)>("fstat");
    const int result = real(fd, status);
    swapIfWatched(fd);
    return result;
}

extern "C" int fstat64(int fd, struct stat64* status) {
    static const auto real = next<int (*)(int, struct stat64*)>("fstat64");
    const int result = real(fd, status);
    swapIfWatched(fd);
    return result;
}
