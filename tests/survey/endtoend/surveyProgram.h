#ifndef TESTS_SURVEY_ENDTOEND_SURVEYPROGRAM_H
#define TESTS_SURVEY_ENDTOEND_SURVEYPROGRAM_H

// The survey program run as a child process in the working directory, and the example input
// set it runs on.

#include "support/testData.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// Copies the example input set into the working directory and links the ephemeris kernel
// there ("de405.bsp", a symbolic link to the data file: remove it before writing a kernel of
// one's own in its place).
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

}  // namespace survey_test

#endif
