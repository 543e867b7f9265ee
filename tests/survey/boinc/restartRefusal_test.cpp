// A working directory whose checkpoint belongs to other inputs is never continued: the run
// reports the first difference, asks for a clean directory and ends with status 1 before it
// changes any file. So does a run whose pointing log could not be opened, and a fresh start whose
// pointing log cannot be emptied. Each runs as a death test in a temporary directory of its own.
#include "solarSystem/calendar.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/fileSystemFailures.h"
#include "survey/neo.h"
#include "survey/oppositionTelescope.h"
#include "survey/restart.h"
#include "survey/telescopeFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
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

// Every entry of the working directory with its content ("<directory>" for a directory, "<not
// a file>" for a FIFO, which is not read).
std::map<std::string, std::string> filesOfTheDirectory() {
    std::map<std::string, std::string> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(".")) {
        files[entry.path().filename().string()] = entry.is_directory() ? std::string("<directory>")
                                                  : entry.is_regular_file()
                                                      ? readFile(entry.path())
                                                      : std::string("<not a file>");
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

// A fresh start changes nothing an earlier run left but the record of its inputs: the pointing
// log and a per-NEO log stay as they were until the run writes over them, so a run that fails
// before that leaves them whole.
TEST_F(RestartRefusalTest, FreshStartChangesNothingButTheRecordOfItsInputs) {
    SurveyRun run = runWithTelescope("20.5");
    for (int second = 1; second <= 3; ++second) {
        run.telescopes.front()->appendPointingLog(
            TP{velk::Vector(1, 0, 0), run.J2000 + velk::Time(0, 0, 0, second, 0)},
            velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    }
    writeFile("NEO.1.0.log", "211813531201000000 0.500000000 T\r\n");
    run.realNEOs.push_back(new RealNEO(0, 1));
    std::map<std::string, std::string> before = filesOfTheDirectory();
    ASSERT_EQ(countOf(before.at("tp.568.T.log"), "\r\n"), 3);
    testing::internal::CaptureStderr();
    resumeFromCheckpoint(run);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(run.restarted);
    std::map<std::string, std::string> after = filesOfTheDirectory();
    EXPECT_EQ(after.at("checkpoint.inputs"), inputRecord(run));
    after.erase("checkpoint.inputs");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(static_cast<RealNEO&>(*run.realNEOs.front()).logEntries.empty());
}

// A checkpoint that a run of these inputs cannot have written, or a "checkpoint.dat" that cannot
// be read, ends the run before it changes anything: starting again from the beginning would
// redo, and rewrite, the work the checkpoint stands for.
TEST_F(RestartRefusalTest, CheckpointThatCannotBeUsedEndsTheRunWithoutChangingAFile) {
    struct Case {
        const char* name;
        std::function<void(const SurveyRun&)> prepare;
        bool readError;
        const char* report;
    };
    const auto timeFile = [](const velk::Time& t) {
        writeFile("checkpoint.dat", t.getZ().get_str() + "\r\n");
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"TimeAtTheStopTime", [&](const SurveyRun& run) { timeFile(run.stopTime); }, false,
         "error: checkpoint.dat holds the time 211813617600000000 us, outside the survey's times "
         "\\[211813531200000000, 211813617600000000\\) us \\(from J2000 to the stop time\\); no "
         "step of a run of these inputs is made at that time, so the run does not go on: start it "
         "in a clean directory"},
        {"TimeBeforeJ2000", [&](const SurveyRun& run) {
             timeFile(run.J2000 - velk::Time(0, 0, 0, 1, 0)); }, false,
         "error: checkpoint.dat holds the time 211813531199000000 us, outside the survey's times"},
        {"TimeFileIsADirectory", [](const SurveyRun&) {
             std::filesystem::create_directory("checkpoint.dat"); }, false,
         "error: checkpoint.dat is a directory, not a file\n(.|\n)*error: the run ends with exit "
         "status 1: checkpoint.dat is a directory, not a file"},
        {"TimeFileIsAFIFO", [](const SurveyRun&) { ::mkfifo("checkpoint.dat", 0644); }, false,
         "error: checkpoint.dat is a FIFO, not a file"},
        {"TimeFileMeetsAReadError", [&](const SurveyRun& run) { timeFile(run.J2000); }, true,
         "error: the run ends with exit status 1: cannot read file checkpoint.dat: Input/output "
         "error"},
        {"RecordIsADirectory", [&](const SurveyRun& run) {
             timeFile(run.J2000);
             std::filesystem::remove("checkpoint.inputs");
             std::filesystem::create_directory("checkpoint.inputs"); }, false,
         "error: checkpoint.inputs is a directory, not a file: it cannot tell which inputs "
         "checkpoint.dat belongs to; a restart might mix the results of different inputs, so the "
         "run does not go on"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        SurveyRun run = runWithTelescope("20.5");
        writeFile("checkpoint.inputs", inputRecord(run));
        c.prepare(run);
        const std::map<std::string, std::string> before = filesOfTheDirectory();
        survey_test::InjectedFailures injected;
        if (c.readError) {
            injected.calls().read = survey_test::readMeetsAnIOError;
        }
        EXPECT_EXIT(resumeFromCheckpoint(run), ::testing::ExitedWithCode(1), c.report);
        EXPECT_EQ(filesOfTheDirectory(), before);
    }
}

}  // namespace
