#include "survey/boincRun.h"

#include "survey/fileHandles.h"
#include "velk/debug.h"

#include <boinc/boinc_api.h>
#include <boinc/error_numbers.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock file the API takes in the working directory, and the file it writes when the run
// finishes.
const char* const kLockFile = "boinc_lockfile";
const char* const kFinishFile = "boinc_finish_called";

// The process's own standard error before the API redirected it; -1 until it is kept.
int processStandardError = -1;

// The latest noted reason of a failure.
std::string& failureReason() {
    static std::string reason;
    return reason;
}

// Writes one line to the process's own standard error, when it was kept.
void tellProcessStandardError(const std::string& text) {
    if (processStandardError < 0) {
        return;
    }
    const std::string line = "survey: " + text + "\n";
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(processStandardError, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// Says why the run cannot start, on the process's own standard error, and exits with status 1.
[[noreturn]] void cannotStart(const std::string& reason) {
    tellProcessStandardError("cannot start: " + reason);
    std::exit(1);
}

// The process holding a lock on the API's lock file in the working directory; 0 when none
// does (or the file is missing).
pid_t lockFileHolder() {
    const FileDescriptor file(::open(kLockFile, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) {
        return 0;
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(file.get(), F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) {
        return 0;
    }
    return lock.l_pid;
}

// Whether the API will find a client's description of the task, "init_data.xml" (it runs
// standalone when it cannot read one).
bool underClient() {
    const FileDescriptor file(::open("init_data.xml", O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return file.valid();
}

// The lock this process holds on the API's lock file, for the whole run: a lock of the process
// is shared by all its descriptors of the file (so the API's own lock on it is granted at once)
// and would be released by the close of any of them.
FileDescriptor& heldLockFile() {
    static FileDescriptor file;
    return file;
}

// Takes the lock on the API's lock file before the API does, as the API takes it (a write lock
// on the whole file, created with permissions 0664 when missing), so that a lock that cannot be
// had is known at once: the API would try for 35 s and then exit with status 0, having done
// nothing. A lock file that cannot be opened or locked ends the run; one that another process
// holds too in a standalone run, where no earlier instance of the task is to end first.
void takeLockFile(const bool standalone) {
    // Without O_NONBLOCK the open of a FIFO for writing would wait for a reader.
    FileDescriptor file(::open(kLockFile, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0664));
    if (!file.valid()) {
        cannotStart(std::string(kLockFile) + " cannot be opened: " + std::strerror(errno));
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(file.get(), F_SETLK, &lock) == 0) {
        heldLockFile().reset(file.release());
        return;
    }
    if (errno != EACCES && errno != EAGAIN) {
        cannotStart(std::string(kLockFile) + " cannot be locked: " + std::strerror(errno));
    }
    // Under a client the API waits for an earlier instance of the task in the slot to end.
    if (standalone) {
        cannotStart("another run is going on in this working directory (process "
                    + std::to_string(lockFileHolder()) + " holds " + kLockFile + ")");
    }
}

}  // namespace

void keepProcessStandardError() {
    if (processStandardError < 0) {
        processStandardError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    }
}

void beginRun() {
    keepProcessStandardError();
    std::signal(SIGXFSZ, SIG_IGN);
    // A run writes its outputs and restart state beside its inputs; a stderr.txt that can be
    // written would hide a directory that cannot, until the first file the run creates.
    if (::faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        cannotStart(std::string("the working directory cannot be written: ")
                    + std::strerror(errno));
    }
    takeLockFile(!underClient());
    errno = 0;
    const int result = boinc_init();
    const int error = errno;
    if (result != 0) {
        std::string reason = "the BOINC API cannot start (error " + std::to_string(result) + ": "
                             + boincerror(result) + ")";
        // The API redirects descriptor 2 to "stderr.txt" first; when that fails the descriptor
        // is left closed.
        if (result == ERR_FOPEN && ::fcntl(STDERR_FILENO, F_GETFD) < 0) {
            reason += ": stderr.txt cannot be opened for appending in the working directory";
            if (error != 0) {
                reason += std::string(": ") + std::strerror(error);
            }
        }
        cannotStart(reason);
    }
    // The API's own handlers are in place now; a write beyond the file-size limit must still
    // fail rather than kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string resolveFileName(const std::string& logical) {
    // The API reads a regular file of the slot to see whether it names another one; it would
    // wait on a FIFO. Whatever else has the name stands for itself, and the one who opens it
    // finds out what it is (openInput, openPointingLog).
    struct stat status;
    if (::stat(logical.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return logical;
    }
    std::string physical;
    boinc_resolve_filename_s(logical.c_str(), physical);
    return physical;
}

void noteFailure(const std::string& reason) {
    failureReason() = reason;
}

void reportFailure(const std::string& text) {
    VELK_ERROR("%s", text.c_str());
    noteFailure(text);
}

void endRun(int status) {
    const std::string& noted = failureReason();
    std::string reason;
    if (status != 0) {
        reason = noted.empty() ? "see the errors above" : noted;
        VELK_ERROR("the run ends with exit status %i: %s", status, reason.c_str());
    } else {
        reason = "the run is complete";
    }
    // Lines that standard error could not take leave its error indicator set.
    const bool linesLost = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
    if (linesLost) {
        tellProcessStandardError("exit status " + std::to_string(status) + ": " + reason
                                 + " (stderr.txt could not take every line of the run)");
    }
    // The API writes its finish file through whatever has the name: a link in its place is
    // removed, so that the file written is one of the run's own.
    removeUnlessOwnFile(kFinishFile);
    boinc_finish(status);
    std::_Exit(status);  // boinc_finish does not return; this only tells the compiler so
}

void endRunOnFailure(const std::string& text) {
    endRunOnFailure(text, text);
}

void endRunOnFailure(const std::string& text, const std::string& reason) {
    VELK_ERROR("%s", text.c_str());
    noteFailure(reason);
    endRun(1);
}

CriticalSection::CriticalSection() {
    boinc_begin_critical_section();
}

CriticalSection::~CriticalSection() {
    boinc_end_critical_section();
}
