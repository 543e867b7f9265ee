#ifndef SURVEY_BOINCRUN_H
#define SURVEY_BOINCRUN_H

#include <string>

// The run as the BOINC API sees it: its start, file names resolved through the client,
// critical sections around writes a restart depends on, and the end of the run. A standalone
// run has no client: every name is the plain name of a file in the working directory.

// Starts the run through the BOINC API (boinc_init), in a standalone run as under a client.
// Before that it keeps a duplicate of the process's own standard error (keepProcessStandardError),
// since the API redirects descriptor 2 to "stderr.txt", and ignores SIGXFSZ, so that a write
// beyond the file-size limit fails with EFBIG, like any failed write, instead of killing the
// process. It then makes sure that the working directory can be written, finds out whether the
// API will look for a client (it does when "init_data.xml" is a file that the API's parser
// takes; a missing file, or one that does not parse, means a standalone run), and takes two
// locks: the one that the API takes on "boinc_lockfile" itself, as the API takes it, and one on
// the working directory that the process holds until it ends. The API, when it cannot have its
// lock, waits 35 s for it and then exits with status 0 having done nothing; and it releases its
// lock at the end of a run before it removes the file, so that lock alone would let a run that
// opens the file in between, and every run after it, go on beside another. In a standalone run
// a lock that another process holds ends the run at once. Under a client a held lock on
// "boinc_lockfile" is left to the API, whose wait lets an earlier instance in the slot end; the
// lock on the directory is waited for as long, and when it is still held after 35 s the run
// ends as the API's would: the client is asked to start the task again in 600 s
// (boinc_temporary_exit) and the process exits with status 0.
// Notes:     a run that cannot start says why on the process's standard error, in one line
//            starting "survey: cannot start: ", and exits with status 1: the working directory
//            cannot be written ("... the working directory cannot be written: <reason>"),
//            "init_data.xml" is there but is no regular file or cannot be opened ("...
//            init_data.xml is a FIFO, not a file", as openInput says it), the lock file cannot
//            be opened or locked ("... boinc_lockfile cannot be opened: Is a directory"), the
//            directory cannot be locked ("... the working directory cannot be locked:
//            <reason>"), another process holds a lock in a standalone run ("... another run is
//            going on in this working directory (process <pid> holds boinc_lockfile)", or
//            "(it holds the lock on the directory)"), or boinc_init fails ("... the BOINC API
//            cannot start (error <code>: <text>)", with "stderr.txt cannot be opened for
//            appending in the working directory: <reason>" for the API's error -108).
void beginRun();

// Keeps a duplicate of the process's standard error as it is now, for endRun's last words.
void keepProcessStandardError();

// The physical name of a logical file name: the name itself in a standalone run
// (boinc_is_standalone), also when the file of that name holds a client's link; under a client
// the slot's link target (boinc_resolve_filename_s). A name that stands for something other
// than a regular file (a directory, a device, a FIFO, which the API's reading would wait on) is
// its own physical name.
// Given:     logical  the name the program uses ("param.conf", "tp.568.T.log", ...)
// Returned:  string   the name to open
std::string resolveFileName(const std::string& logical);

// Notes the one-line reason of a failure that ends, or may end, the run (a write of an output
// or of restart state that cannot be made), as it was reported; endRun gives the latest one.
void noteFailure(const std::string& reason);

// Reports a failure that ends, or may end, the run at error level, in one line, and notes it as
// the reason the run ends with (noteFailure); the caller decides whether the run goes on.
// Given:     text  the report
void reportFailure(const std::string& text);

// Ends the run through the BOINC API (boinc_finish), which reports the status to the client
// and exits the process; never returns.
// Given:     status  0 for a completed run, 1 for a run that cannot go on
// Notes:     the API writes its file "boinc_finish_called" through whatever has that name: a
//            symbolic link or a further hard link in its place is removed first
//            (removeUnlessOwnFile, fileHandles.h).
//            A status other than 0 is reported at error level with its reason, the latest
//            noted one ("the run ends with exit status 1: <reason>"; without a noted reason:
//            "... see the errors above"). When standard error ("stderr.txt" after beginRun)
//            could not take every line written to it (a full disk, the file-size limit), the
//            status and the reason also go, in one line, to the process's own standard error
//            kept by keepProcessStandardError: "survey: exit status <status>: <reason>".
[[noreturn]] void endRun(int status);

// A failure that the run cannot go on from: reports it at error level, notes its reason
// (noteFailure) and ends the run with status 1 (endRun), in that order.
// Given:     text    the report, one line
//            reason  the reason the run ends with, when shorter than the report; the report
//                    itself when not given
[[noreturn]] void endRunOnFailure(const std::string& text);
[[noreturn]] void endRunOnFailure(const std::string& text, const std::string& reason);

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
