// A working directory whose checkpoint belongs to other inputs is never continued: the run
// reports the first difference, asks for a clean directory and ends with status 1 before it
// changes any file. So does a run whose pointing log could not be opened, and a fresh start whose
// pointing log cannot be emptied. Each runs as a death test in a temporary directory of its own.
#include "solarSystem/calendar.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/fileSystemFailures.h"
#include "survey/oppositionTelescope.h"
#include "survey/restart.h"
#include "survey/telescopeFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// A run of one opposition telescope "T" of the given limiting magnitude, window J2000 to one
// day later, and no NEOs.
SurveyRun runWithTelescope(const char* limitingMagnitude) {
    SurveyRun run;
    run.J2000 = velkSolarSystem::J2000();
    run.stopTime = run.J2000 + velk::Time(1, 0, 0, 0, 0);
    run.telescopes.push_back(survey_test::opened(new OppositionTelescope(
        run.J2000, run.stopTime, velk::Double(limitingMagnitude), velk::Double("2"),
        velk::Double("60"), velk::Double("30"), velk::Double("90"), 1, 30, 4, "568", "T", 7)));
    return run;
}

// Every entry of the working directory with its content ("<directory>" for a directory).
std::map<std::string, std::string> filesOfTheDirectory() {
    std::map<std::string, std::string> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(".")) {
        files[entry.path().filename().string()] =
            entry.is_directory() ? std::string("<directory>") : readFile(entry.path());
    }
    return files;
}

class RestartRefusalTest : public ::testing::Test {
protected:
    ScratchWorkingDirectory scratch_;
};

TEST_F(RestartRefusalTest, CheckpointOfOtherInputsIsNotContinued) {
    const velk::Time checkpoint = velkSolarSystem::J2000() + velk::Time(0, 1, 0, 0, 0);
    struct Case {
        const char* name;
        const char* recordedMagnitude;  // the run that wrote the checkpoint; nullptr: no record
        const char* report;
    };
    const std::vector<Case> cases = {
        {"EditedLimitingMagnitude", "21.0004",
         "error: checkpoint.dat belongs to other inputs: \"telescope T [^\"]* "
         "limitingMagnitude=21.0004 [^\"]*\" in checkpoint.inputs is \"telescope T [^\"]* "
         "limitingMagnitude=20.5 [^\"]*\" now; a restart would mix the results of different "
         "inputs, so the run does not go on: start it in a clean directory"},
        {"NoRecord",                nullptr,
         "error: checkpoint.dat has no record of the inputs it belongs to \\(checkpoint.inputs "
         "cannot be read\\)"                                               },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        if (c.recordedMagnitude != nullptr) {
            SurveyRun earlier = runWithTelescope(c.recordedMagnitude);
            writeFile("checkpoint.inputs", inputRecord(earlier));
            earlier.telescopes.front()->appendPointingLog(
                TP{velk::Vector(1, 0, 0), checkpoint + velk::Time(0, 0, 0, 1, 0)},
                velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
            ASSERT_TRUE(writeCheckpoint(checkpoint, earlier.telescopes));
        } else {
            writeFile("checkpoint.dat", checkpoint.getZ().get_str() + "\r\n");
        }
        SurveyRun run = runWithTelescope("20.5");
        const std::map<std::string, std::string> before = filesOfTheDirectory();
        EXPECT_EXIT(resumeFromCheckpoint(run), ::testing::ExitedWithCode(1), c.report);
        // nothing changed: the pointing log keeps the line after the checkpoint, the generator
        // state and the record are those of the earlier run
        EXPECT_EQ(filesOfTheDirectory(), before);
    }
}

TEST_F(RestartRefusalTest, RunWithAPointingLogThatCouldNotBeOpenedWritesNothing) {
    std::filesystem::create_directory("tp.568.T.log");
    testing::internal::CaptureStderr();
    SurveyRun run = runWithTelescope("20.5");
    testing::internal::GetCapturedStderr();
    const std::map<std::string, std::string> before = filesOfTheDirectory();
    EXPECT_EXIT(resumeFromCheckpoint(run), ::testing::ExitedWithCode(1),
                "error: the run ends with exit status 1: cannot open file tp.568.T.log as the "
                "pointing log of telescope \\[T\\]: Is a directory");
    EXPECT_EQ(filesOfTheDirectory(), before);
}

// A fresh start empties the pointing log an earlier attempt left; when that cannot be done (an
// I/O error), the stale lines would stay behind the new ones: the run ends before it writes
// anything, the record of its inputs included.
TEST_F(RestartRefusalTest, FreshStartWhosePointingLogCannotBeEmptiedEndsTheRun) {
    SurveyRun run = runWithTelescope("20.5");
    for (int second = 1; second <= 3; ++second) {
        run.telescopes.front()->appendPointingLog(
            TP{velk::Vector(1, 0, 0), run.J2000 + velk::Time(0, 0, 0, second, 0)},
            velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    }
    const std::map<std::string, std::string> before = filesOfTheDirectory();
    ASSERT_EQ(countOf(before.at("tp.568.T.log"), "\r\n"), 3);
    survey_test::InjectedFailures injected;
    injected.calls().ftruncate = survey_test::truncationMeetsAnIOError;
    EXPECT_EXIT(resumeFromCheckpoint(run), ::testing::ExitedWithCode(1),
                "error: cannot empty the pointing log of telescope \\[T\\]: Input/output "
                "error\n(.|\n)*error: the run ends with exit status 1: cannot empty the pointing "
                "log of telescope \\[T\\]: Input/output error");
    EXPECT_EQ(filesOfTheDirectory(), before);
}

}  // namespace
