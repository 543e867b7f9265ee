#ifndef TESTS_SURVEY_FILESYSTEMFAILURES_H
#define TESTS_SURVEY_FILESYSTEMFAILURES_H

// Failures of the file system injected into the program's own calls (FileSystemCalls): a
// write that finds the disk full or passes the file-size limit, a read, a flush or a
// truncation that meets an I/O error.

#include "survey/fileHandles.h"

#include <cerrno>
#include <cstddef>
#include <sys/types.h>

namespace survey_test {

inline ssize_t readMeetsAnIOError(int, void*, std::size_t) {
    errno = EIO;
    return -1;
}

inline ssize_t writeFindsTheDiskFull(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

inline ssize_t writeBeyondTheSizeLimit(int, const void*, std::size_t) {
    errno = EFBIG;
    return -1;
}

inline int syncMeetsAnIOError(int) {
    errno = EIO;
    return -1;
}

inline int truncationMeetsAnIOError(int, off_t) {
    errno = EIO;
    return -1;
}

// While it lives, the program's file system calls are those the test sets in calls(); the
// system's own are put back when it goes.
class InjectedFailures {
public:
    InjectedFailures() : saved_(fileSystemCalls()) {}
    ~InjectedFailures() { fileSystemCalls() = saved_; }
    InjectedFailures(const InjectedFailures&) = delete;
    InjectedFailures& operator=(const InjectedFailures&) = delete;

    FileSystemCalls& calls() { return fileSystemCalls(); }

private:
    FileSystemCalls saved_;
};

}  // namespace survey_test

#endif
