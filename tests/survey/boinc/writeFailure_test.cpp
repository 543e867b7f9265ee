// Writes that a run cannot make (a full disk, the file-size limit, a disk that fails) end it
// with status 1 at once, reported with their reason: no later checkpoint, which would stand
// for what is not on disk, is ever written, and the last good one stays in force. Each runs as
// a death test in a temporary directory of its own; the parent then looks at what the child
// left.
#include "solarSystem/calendar.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/boincRun.h"
#include "survey/fileSystemFailures.h"
#include "survey/neo.h"
#include "survey/neoFixtures.h"
#include "survey/oppositionTelescope.h"
#include "survey/restart.h"
#include "survey/telescopeFixtures.h"
#include "velk/debug.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using survey_test::InjectedFailures;
using survey_test::realEntry;
using survey_test::seconds;
using survey_test::us;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

class WriteFailureTest : public ::testing::Test {
protected:
    ScratchWorkingDirectory scratch_;
};

TEST_F(WriteFailureTest, NEOLogThatCannotBeRewrittenEndsTheRunAndKeepsThePreviousFile) {
    osg::ref_ptr<RealNEO> neo = new RealNEO(0, 2);
    neo->insertLogEntry(us(10), realEntry(0.5, "A").get());
    const std::string before = readFile("NEO.2.0.log");
    struct Case {
        const char* name;
        void (*inject)();
        const char* report;
    };
    const std::vector<Case> cases = {
        {"DiskFull",            [] { fileSystemCalls().write = survey_test::writeFindsTheDiskFull; },
         "cannot write file NEO.2.0.log.tmp: No space left on device"},
        {"IOErrorOnTheFlush",   [] { fileSystemCalls().fsync = survey_test::syncMeetsAnIOError; },
         "cannot write file NEO.2.0.log.tmp: Input/output error"     },
        {"DirectoryInItsPlace", [] { std::filesystem::create_directories("NEO.2.0.log.tmp/x"); },
         "cannot open file NEO.2.0.log.tmp: Is a directory"          },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InjectedFailures injected;
        c.inject();
        EXPECT_EXIT(neo->insertLogEntry(us(20), realEntry(0.5, "A").get()),
                    ::testing::ExitedWithCode(1),
                    std::string("error: ") + c.report + "\n(.|\n)*error: the run ends with exit "
                        "status 1: " + c.report);
        EXPECT_EQ(readFile("NEO.2.0.log"), before);
    }
}

// A per-NEO log that is there but cannot be read whole would be reloaded in part and written
// back in part at the next sighting: the run ends instead.
// So does one that is not a file (a device would feed it without end).
TEST_F(WriteFailureTest, NEOLogThatCannotBeReadEndsTheRun) {
    std::filesystem::create_directory("NEO.2.0.log");
    EXPECT_EXIT(osg::ref_ptr<RealNEO> neo = new RealNEO(0, 2), ::testing::ExitedWithCode(1),
                "error: NEO.2.0.log is a directory, not a file\n(.|\n)*error: the run ends with "
                "exit status 1: NEO.2.0.log is a directory, not a file");
    std::filesystem::create_symlink("/dev/zero", "NEO.3.0.log");
    EXPECT_EXIT(osg::ref_ptr<SyntheticNEO> neo = new SyntheticNEO(0, 3),
                ::testing::ExitedWithCode(1),
                "error: NEO.3.0.log is a character device, not a file");
}

// A telescope whose pointing log is "tp.568.T.log" in the working directory.
osg::ref_ptr<OppositionTelescope> telescopeT() {
    return survey_test::makeTelescope("T", seconds(0), seconds(100000));
}

const velk::Vector kSun(velk::Double("149597870660"), 0, 0);

TEST_F(WriteFailureTest, PointingLogThatCannotBeWrittenEndsTheRun) {
    struct Case {
        const char* name;
        void (*inject)();
        int operation;  // 0 append a line, 1 cut and flush for a checkpoint, 2 replay at the
                        // restart, 3 cut at the end of the run
        const char* report;
    };
    const std::vector<Case> cases = {
        {"AppendFindsTheDiskFull",
         [] { fileSystemCalls().write = survey_test::writeFindsTheDiskFull; },                                0,
         "cannot write the pointing log of telescope \\[T\\]: No space left on device"                                                                                                  },
        {"AppendBeyondTheFileSizeLimit",
         [] { fileSystemCalls().write = survey_test::writeBeyondTheSizeLimit; },                              0,
         "cannot write the pointing log of telescope \\[T\\]: File too large"                                                                                                           },
        {"FlushMeetsAnIOError",
         [] { fileSystemCalls().fdatasync = survey_test::syncMeetsAnIOError; },                               1,
         "cannot flush the pointing log of telescope \\[T\\] to disk: Input/output error"                                                                                               },
        {"CutForACheckpointMeetsAnIOError",
         [] { fileSystemCalls().ftruncate = survey_test::truncationMeetsAnIOError; },                         1,
         "cannot cut the pointing log of telescope \\[T\\] at byte [0-9]+: Input/output error"                                                                                          },
        {"CutAtTheEndMeetsAnIOError",
         [] { fileSystemCalls().ftruncate = survey_test::truncationMeetsAnIOError; },                         3,
         "cannot cut the pointing log of telescope \\[T\\] at byte [0-9]+: Input/output error"                                                                                          },
 // a log read in part would be cut after the part
        {"ReplayMeetsAReadError",           [] { fileSystemCalls().read = survey_test::readMeetsAnIOError; },
         2,                                                                                                      "cannot read the pointing log of telescope \\[T\\]: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        osg::ref_ptr<OppositionTelescope> telescope = telescopeT();
        telescope->appendPointingLog(TP{velk::Vector(1, 0, 0), seconds(10)}, kSun, velk::Vector());
        telescope->appendPointingLog(TP{velk::Vector(0, 1, 0), seconds(20)}, kSun, velk::Vector());
        const std::string before = readFile("tp.568.T.log");
        const InjectedFailures injected;
        c.inject();
        const std::string expected =
            std::string("error: ") + c.report
            + "\n(.|\n)*error: the run ends with exit status 1: " + c.report;
        switch (c.operation) {
            case 0:
                EXPECT_EXIT(telescope->appendPointingLog(TP{velk::Vector(0, 0, 1), seconds(30)},
                                                         kSun, velk::Vector()),
                            ::testing::ExitedWithCode(1), expected);
                break;
            case 1:
                EXPECT_EXIT(telescope->Telescope::prepareCheckpoint(seconds(20)),
                            ::testing::ExitedWithCode(1), expected);
                break;
            case 2:
                EXPECT_EXIT(telescope->Telescope::readCheckpoint(seconds(10)),
                            ::testing::ExitedWithCode(1), expected);
                break;
            default:
                EXPECT_EXIT(telescope->cutPointingLog(), ::testing::ExitedWithCode(1), expected);
                break;
        }
        EXPECT_EQ(readFile("tp.568.T.log"), before);
    }
}

// A checkpoint is committed only when its pointing logs are on disk: a log whose flush fails
// ends the run before "checkpoint.dat" names the new time, and the previous checkpoint, its
// generator state included, stays in force.
TEST_F(WriteFailureTest, CheckpointWhosePointingLogCannotBeFlushedIsNotCommitted) {
    osg::ref_ptr<OppositionTelescope> telescope = telescopeT();
    ASSERT_TRUE(writeCheckpoint(us(5), {telescope}));
    const std::string state = readFile("sky.RNG.568.T.bin");
    const InjectedFailures injected;
    fileSystemCalls().fdatasync = survey_test::syncMeetsAnIOError;
    EXPECT_EXIT(writeCheckpoint(us(77), {telescope}), ::testing::ExitedWithCode(1),
                "error: cannot flush the pointing log of telescope \\[T\\] to disk");
    EXPECT_EQ(readFile("checkpoint.dat"), "5\r\n");
    EXPECT_EQ(readFile("sky.RNG.568.T.bin"), state);
}

// The last words of a run: in stderr.txt (here the test's standard error) always; on the
// process's own standard error (kept before the API redirects descriptor 2; here a file) too
// when stderr.txt could not take every line.
struct LastWordsCase {
    const char* name;
    bool stderrFull;    // standard error on a full device
    const char* noted;  // the noted reason, or nullptr
    int status;
    const char* expected;  // the process's own standard error afterwards
};

TEST_F(WriteFailureTest, LastWordsReachTheProcessStandardErrorWhenStderrCannotTakeThem) {
    const std::vector<LastWordsCase> cases = {
        {"FailureWhileStderrTakesLines", false, "cannot write file T: No space left on device", 1,
         ""                                 },
        {"FailureWhileStderrIsFull",     true,  "cannot write file T: No space left on device", 1,
         "survey: exit status 1: cannot write file T: No space left on device (stderr.txt could "
         "not take every line of the run)\n"},
        {"FailureWithoutANotedReason",   true,  nullptr,                                        1,
         "survey: exit status 1: see the errors above (stderr.txt could not take every line of "
         "the run)\n"                       },
        {"CompletedWhileStderrIsFull",   true,  nullptr,                                        0,
         "survey: exit status 0: the run is complete (stderr.txt could not take every line of "
         "the run)\n"                       },
    };
    for (const LastWordsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        writeFile("process-stderr.txt", "");
        const auto lastWords = [&c] {
            // the process's own standard error is the file; the test's pipe stays descriptor 2
            const int pipe = ::dup(STDERR_FILENO);
            const int file = ::open("process-stderr.txt", O_WRONLY | O_APPEND);
            ::dup2(file, STDERR_FILENO);
            keepProcessStandardError();
            ::dup2(pipe, STDERR_FILENO);
            if (c.stderrFull) {
                std::freopen("/dev/full", "w", stderr);
            }
            VELK_DEBUG("a line of the run");
            noteFailure(c.noted != nullptr ? c.noted : "");
            endRun(c.status);
        };
        const std::string logged = c.status == 0
                                       ? ""
                                       : std::string("error: the run ends with exit status 1: ")
                                             + (c.noted ? c.noted : "see the errors above");
        EXPECT_EXIT(lastWords(), ::testing::ExitedWithCode(c.status),
                    c.stderrFull ? std::string() : logged);
        EXPECT_EQ(readFile("process-stderr.txt"), c.expected);
    }
}

}  // namespace
