#include "survey/boincRun.h"

#include "survey/fileHandles.h"
#include "survey/inputFile.h"
#include "velk/debug.h"

#include <boinc/app_ipc.h>
#include <boinc/boinc_api.h>
#include <boinc/error_numbers.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The lock file the API takes in the working directory, the file it writes when the run
// finishes, and the client's description of the task, which tells the API that it runs under a
// client.
const char* const kLockFile = "boinc_lockfile";
const char* const kFinishFile = "boinc_finish_called";
const char* const kInitDataFile = "init_data.xml";

// When another process holds its lock, the API tries again 35 s later; when it still cannot
// have the lock then, it asks the client to start the task again in 600 s
// (boinc_temporary_exit) and exits with status 0, having done nothing. The run waits as long for
// its lock on the directory, trying every 0.1 s.
constexpr int kLockTries = 350;
constexpr std::chrono::milliseconds kLockRetryInterval(100);
constexpr int kTemporaryExitDelay_s = 600;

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

// Standard error sent to /dev/null for as long as the holder lives, then given back; left as
// it is when it was closed.
class MutedStandardError {
public:
    MutedStandardError() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) {
        const FileDescriptor null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (saved_.valid() && null.valid()) {
            ::dup2(null.get(), STDERR_FILENO);
        }
    }
    ~MutedStandardError() {
        if (saved_.valid()) {
            ::dup2(saved_.get(), STDERR_FILENO);
        }
    }
    MutedStandardError(const MutedStandardError&) = delete;
    MutedStandardError& operator=(const MutedStandardError&) = delete;

private:
    FileDescriptor saved_;
};

// Whether the API will look for a client when it starts: it does when "init_data.xml" is a file
// that its parser takes; without the file, or with one that does not parse (empty, cut short,
// not XML), it runs standalone. Looking for a client, it also needs the client's shared memory,
// which only the API itself can tell: boinc_is_standalone says after boinc_init. Whatever else
// has the name ends the run at once: the API's read would wait for ever on a FIFO, read a
// device without end, and crash on a file that it cannot open.
bool clientExpected() {
    OpenedInput input = openInput(kInitDataFile, kAnySize);
    if (input.missing) {
        return false;
    }
    if (!input.file.valid()) {
        cannotStart(input.refusal);
    }
    // The parser reads the file that was checked.
    const UniqueFile file(::fdopen(input.file.get(), "r"));
    if (!file) {
        cannotStart(std::string(kInitDataFile) + " cannot be read: " + std::strerror(errno));
    }
    input.file.release();  // the stream closes it
    APP_INIT_DATA data;
    // The parser says what it finds wrong on standard error; the API, which reads the file
    // again, says it in "stderr.txt", and until then the process's own standard error is kept
    // for the one line of a run that cannot start.
    const MutedStandardError muted;
    return parse_init_data_file(file.get(), data) == 0;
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

// The lock this process holds on the working directory until it ends.
FileDescriptor& heldDirectory() {
    static FileDescriptor directory;
    return directory;
}

// Tries once for the lock on the working directory.
// Returned:  bool  whether it is held now; false when another open of the directory holds it.
//                  Any other failure ends the run.
bool tryDirectoryLock(const FileDescriptor& directory) {
    if (::flock(directory.get(), LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK) {
        cannotStart(std::string("the working directory cannot be locked: ") + std::strerror(errno));
    }
    return false;
}

// The API's lock on its lock file keeps no later run out once the API has ended a run: it
// releases the lock and then removes the file, so a run that opens the file in between locks a
// file that is no longer there, which every run after it creates anew. The run therefore also
// locks the working directory itself (an exclusive flock, which no close of another descriptor
// releases) and holds that lock until the process ends, after everything the API does at the
// end of the run. A lock that another process holds ends a standalone run at once; under a
// client it is waited for as long as the API waits for its own, and when it is still held
// after 35 s the run ends as the API's does, asking the client to start the task again later.
void takeDirectoryLock(const bool standalone) {
    FileDescriptor directory(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        cannotStart(std::string("the working directory cannot be opened: ") + std::strerror(errno));
    }
    const std::string held =
        "another run is going on in this working directory (it holds the lock on the "
        "directory)";
    for (int tries = 1; !tryDirectoryLock(directory); ++tries) {
        if (standalone) {
            cannotStart(held);
        }
        if (tries == kLockTries) {
            tellProcessStandardError("cannot start yet: " + held
                                     + "; the client is to start the task again later");
            boinc_temporary_exit(kTemporaryExitDelay_s, held.c_str());
            std::_Exit(0);  // boinc_temporary_exit does not return; this only makes it plain
        }
        std::this_thread::sleep_for(kLockRetryInterval);
    }
    heldDirectory() = std::move(directory);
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
    const bool standalone = !clientExpected();
    takeLockFile(standalone);
    takeDirectoryLock(standalone);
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
    // Without a client no name stands for another file: a file that holds a client's link (a
    // slot copied elsewhere) is the file of that name, which the API would follow.
    if (boinc_is_standalone()) {
        return logical;
    }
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
