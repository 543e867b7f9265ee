#ifndef TESTS_SURVEY_ENDTOEND_SURVEYPROCESS_H
#define TESTS_SURVEY_ENDTOEND_SURVEYPROCESS_H

// The survey program run as a child process in the working directory (plainly, or with what the test sets
// up in the child before the program starts (limits, capabilities) and its own standard error
// (the descriptor the program had before the BOINC API redirected it to "stderr.txt") kept),
// and the example input set it runs on.

#include "support/scratchDirectory.h"
#include "support/testData.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace survey_test {

// Runs the survey program in the working directory; returns its exit status (-1 when it did
// not exit normally).
inline int runSurvey() {
    const pid_t child = fork();
    if (child == 0) {
        execl(SURVEY_PROGRAM, SURVEY_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The longest a short run (the small example of copySmallExample, or inputs of its size) may
// take on a loaded machine; one that waits on an input or reads one without end is killed then.
constexpr int kSmallRunTimeLimit_S = 300;

// Waits for a child at most limit_S seconds (0: as long as it takes), killing it then.
// Returned:  pid_t     the child once it ended; -1 when the wait failed
//            status    its wait status
//            timedOut  whether it was killed for the time
inline pid_t waitWithin(pid_t child, int limit_S, int& status, bool& timedOut) {
    timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_S);
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, limit_S > 0 ? WNOHANG : 0)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            kill(child, SIGKILL);
            return waitpid(child, &status, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ended;
}

// Runs the survey program in the working directory and waits at most limit_S seconds for it: a
// run that takes longer (one that blocks on an input or never ends) is killed.
// Returned:  int       its exit status; -1 when it did not exit normally
//            timedOut  whether it was killed for the time
inline int runSurveyWithin(int limit_S, bool& timedOut) {
    timedOut = false;
    const pid_t child = fork();
    if (child == 0) {
        execl(SURVEY_PROGRAM, SURVEY_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitWithin(child, limit_S, status, timedOut) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// How a child run of the program ended.
struct ChildRun {
    int status = -1;            // exit status; -1 when it did not exit normally
    int signal = 0;             // the signal that ended it, when one did
    bool timedOut = false;      // killed after the time it was given
    std::string processStderr;  // what it wrote to its own standard error
};

// Runs the program in the working directory. inChild runs in the child before the program
// starts (it may only make system calls); it returns false to give up (the child then exits
// with status 125). A run given limit_S seconds (0: no limit) is killed when it takes longer.
inline ChildRun runSurveyProcess(const std::function<bool()>& inChild = nullptr, int limit_S = 0) {
    const test_support::ScratchDirectory elsewhere;
    const std::string processStderr = elsewhere.file("process-stderr.txt");
    test_support::writeFile(processStderr, "");
    const pid_t child = fork();
    if (child == 0) {
        const int err = ::open(processStderr.c_str(), O_WRONLY | O_APPEND);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0 || (inChild && !inChild())) {
            _exit(125);
        }
        execl(SURVEY_PROGRAM, SURVEY_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    ChildRun run;
    int status = 0;
    const pid_t ended = child > 0 ? waitWithin(child, limit_S, status, run.timedOut) : -1;
    if (ended == child) {
        if (WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            run.signal = WTERMSIG(status);
        }
    }
    run.processStderr = test_support::readFile(processStderr);
    return run;
}

// Copies the example input set and the ephemeris kernel into the working directory.
inline void copyExample() {
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(VELK_SOURCE_DIR "/examples/quickstart")) {
        fs::copy_file(entry.path(), entry.path().filename());
    }
    const test_support::DataFile kernel = test_support::dataFile("de405.bsp");
    ASSERT_TRUE(kernel) << kernel.missing;
    fs::create_symlink(kernel.path, "de405.bsp");
}

// A smaller copy of the example: fewer NEOs (300 real, 150 synthetic), the same telescopes.
inline void copySmallExample() {
    copyExample();
    test_support::writeFile("realNEO.gen", "300 1\n");
    test_support::writeFile("syntheticNEO.gen", "150 101\n");
}

// Every entry of the working directory whose name is not skipped: its bytes, the target of a
// symbolic link, or a mark for a directory or anything else that is no regular file (a FIFO is
// not read).
inline std::map<std::string, std::string> directorySnapshot(
    const std::function<bool(const std::string&)>& skipped) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (skipped(name)) {
            continue;
        }
        if (entry.is_symlink()) {
            files[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            files[name] = "directory";
        } else if (entry.is_regular_file()) {
            files[name] = test_support::readFile(entry.path());
        } else {
            files[name] = "not a file";
        }
    }
    return files;
}

// Files whose changes any run may make: its diagnostics and BOINC's own files.
inline bool isDiagnostic(const std::string& name) {
    return name == "stderr.txt" || name == "cspice.error" || name == "boinc_finish_called"
           || name == "boinc_lockfile";
}

// Every entry of the working directory but the diagnostics (directorySnapshot).
inline std::map<std::string, std::string> snapshot() {
    return directorySnapshot(isDiagnostic);
}

// Replaces a file of the working directory, never writing through a link in its place.
inline void replace(const std::string& name, const std::string& content) {
    std::filesystem::remove(name);
    test_support::writeFile(name, content);
}

// Copies a run's directory into the working directory (its links as links) without its
// stderr.txt, so that the stderr.txt of a run made there holds that run's lines alone.
inline void copyRunDirectory(const std::filesystem::path& from) {
    std::filesystem::copy(
        from, ".",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    std::filesystem::remove("stderr.txt");
}

// The example's telescopes with windows of one instant, the stop time, after the example's
// nights: the stop time is never simulated, so the run makes no step, but it opens their
// pointing logs and writes its sampled populations and tables, and every record of the
// example's tables lies in the survey's times.
inline const char* const kIdleTelescopes =
    "1 3019 3019 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"
    "2 3019 3019 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n";

}  // namespace survey_test

#endif
