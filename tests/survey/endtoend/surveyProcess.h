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

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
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

// How a child run of the program ended.
struct ChildRun {
    int status = -1;            // exit status; -1 when it did not exit normally
    int signal = 0;             // the signal that ended it, when one did
    std::string processStderr;  // what it wrote to its own standard error
};

// Runs the program in the working directory. inChild runs in the child before the program
// starts (it may only make system calls); it returns false to give up (the child then exits
// with status 125).
inline ChildRun runSurveyProcess(const std::function<bool()>& inChild = nullptr) {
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
    if (child > 0 && waitpid(child, &status, 0) == child) {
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

// The example's telescopes with windows of one instant, the stop time, after the example's
// nights: the stop time is never simulated, so the run makes no step, but it opens their
// pointing logs and writes its sampled populations and tables, and every record of the
// example's tables lies in the survey's times.
inline const char* const kIdleTelescopes =
    "1 3019 3019 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"
    "2 3019 3019 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n";

}  // namespace survey_test

#endif
