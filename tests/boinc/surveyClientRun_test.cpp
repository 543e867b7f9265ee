// The survey program run as the one task of a real BOINC client through
// scripts/boinc-client-run, on a small copy of examples/quickstart. Under the client the
// program is not standalone: it reads its inputs (the optional sighting logs included) and
// writes its final tables through the client's link files, keeps its checkpoint, generator
// states and pointing logs in its slot, writes no sampled populations, reports its progress
// and exits through boinc_finish. Its tables are those of a standalone run of the same inputs,
// also when the client stops the task after a checkpoint and a second client run resumes it.

#include "clientRun.h"
#include "support/testData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using boinc_client_test::client_status;
using boinc_client_test::harness_task;
using boinc_client_test::kProjectDir;
using boinc_client_test::resume;
using boinc_client_test::run;
using boinc_client_test::shell_quoted;
using boinc_client_test::soft_link_to;
using boinc_client_test::task_stderr;
using test_support::readFile;
using test_support::ScratchDirectory;
using test_support::writeFile;

const std::string kSurvey = SURVEY_PROGRAM;
const fs::path kExample = fs::path(VELK_SOURCE_DIR) / "examples/quickstart";
const test_support::DataFile kKernel = test_support::dataFile("de405.bsp");

// Population requests ("count seed" a line) and the example's three telescopes over six nights
// in place of its two. Together they make the task compute for about 10 to 15 s of CPU time on
// a workstation: long enough for a client that allows a checkpoint every second to stop it
// after its first checkpoints and well before its end, short enough to keep the test to about
// a minute.
const std::string kRealRequests = "12000 1\n";
const std::string kSyntheticRequests = "6000 101\n";
const std::string kTelescopes =
    "1 3016 3022 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"
    "2 3016 3022 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n"
    "1 3016 3022 33 19.5 4.0 65 20 20 1 60 5 691 KittPeak\n";
// The client stops the interrupted task this long after starting it, s: past its first
// checkpoint (the main loop starts within a second, a checkpoint follows a second later, and a
// loaded machine may take several times as long) and well before its end.
const std::string kStopAfter_s = "6";

// The final tables, the task's outputs.
const std::vector<std::string> kTables = {"NEO.real.dat", "NEO.synthetic.dat"};
// The sampled populations, which only a standalone run writes.
const std::vector<std::string> kSampledPopulations = {"realNEO.dat", "syntheticNEO.dat"};
// What the run keeps in its working directory: the time of its last checkpoint, and each of
// the example's telescopes' generator state and pointing log.
const std::vector<std::string> kWorkingFiles = {
    "checkpoint.dat",           "sky.RNG.568.MaunaKea.bin", "sky.RNG.G96.MtLemmon.bin",
    "sky.RNG.691.KittPeak.bin", "tp.568.MaunaKea.log",      "tp.G96.MtLemmon.log",
    "tp.691.KittPeak.log"};

// The survey's inputs by logical name (the population requests written in `directory`),
// without the one named `left_out`.
std::map<std::string, fs::path> survey_inputs(const fs::path& directory,
                                              const std::string& left_out = "") {
    writeFile(directory / "real.gen", kRealRequests);
    writeFile(directory / "synthetic.gen", kSyntheticRequests);
    writeFile(directory / "telescopes.conf", kTelescopes);
    std::map<std::string, fs::path> inputs = {
        {"param.conf",       kExample / "param.conf"      },
        {"telescope.conf",   directory / "telescopes.conf"},
        {"obscode.dat",      kExample / "obscode.dat"     },
        {"de405.bsp",        kKernel.path                 },
        {"realNEO.gen",      directory / "real.gen"       },
        {"syntheticNEO.gen", directory / "synthetic.gen"  },
    };
    inputs.erase(left_out);
    return inputs;
}

// The harness's arguments that give the task these inputs and the tables as outputs.
std::string task_arguments(const std::map<std::string, fs::path>& inputs) {
    std::string arguments;
    for (const auto& [logical, path] : inputs) {
        arguments += " --input " + logical + "=" + shell_quoted(path);
    }
    for (const std::string& table : kTables) {
        arguments += " --output " + table;
    }
    return arguments;
}

// Runs the survey program without a client in `directory`, where each input sits under its
// logical name as a standalone run opens it; returns its exit status. Its stderr goes to
// "stderr.txt" there.
int run_standalone(const fs::path& directory, const std::map<std::string, fs::path>& inputs) {
    fs::create_directories(directory);
    for (const auto& [logical, path] : inputs) {
        fs::create_symlink(path, directory / logical);
    }
    return run("cd " + shell_quoted(directory) + " && " + shell_quoted(kSurvey) + " 2>stderr.txt");
}

std::set<std::string> names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The end of a long text, enough to see why a run failed.
std::string tail_of(const std::string& text) {
    const std::size_t kShown = 3000;
    return text.size() <= kShown ? text : "..." + text.substr(text.size() - kShown);
}

// Every task reads the DE405 kernel of the data directories.
class SurveyClientRunTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kKernel) << kKernel.missing; }
};

TEST_F(SurveyClientRunTest, TasksWriteStandaloneTablesThroughLinksAlsoWhenStoppedAndResumed) {
    ScratchDirectory scratch;
    const auto inputs = survey_inputs(scratch.path());
    const std::string arguments = task_arguments(inputs);
    const fs::path whole = scratch.path() / "whole";
    const fs::path parts = scratch.path() / "parts";
    const fs::path alone = scratch.path() / "alone";

    // The uninterrupted task's data directory is written before the client runs, so that what
    // the task adds to the project directory shows.
    ASSERT_EQ(harness_task("prepare", whole, kSurvey, arguments), 0);
    const std::set<std::string> prepared = names_in(whole / kProjectDir);
    auto uninterrupted = std::async(std::launch::async, [&] { return resume(whole); });
    auto standalone = std::async(std::launch::async, [&] { return run_standalone(alone, inputs); });

    // A task that the client stops part-way, after its first checkpoints.
    ASSERT_EQ(
        harness_task("run", parts, kSurvey, arguments + " --exit-after-app-start " + kStopAfter_s),
        0)
        << readFile(parts / "client.log");
    {
        SCOPED_TRACE("stopped by the client");
        auto stopped = client_status(parts);
        const std::string first_stderr = task_stderr(parts);
        EXPECT_EQ(stopped["finished"], "0") << tail_of(first_stderr);
        const fs::path slot = stopped["slot"];
        ASSERT_TRUE(fs::exists(slot / "checkpoint.dat")) << tail_of(first_stderr);
        EXPECT_EQ(first_stderr.find("started from a checkpoint"), std::string::npos);
        for (const std::string& table : kTables) {
            EXPECT_FALSE(fs::exists(stopped["output:" + table])) << table;
        }
        // The client saw the task's progress and the CPU time of its last checkpoint.
        const double fraction = std::atof(stopped["fraction_done"].c_str());
        EXPECT_GT(fraction, 0.0);
        EXPECT_LT(fraction, 1.0);
        EXPECT_GT(std::atof(stopped["checkpoint_cpu_time"].c_str()), 0.0)
            << stopped["checkpoint_cpu_time"];
    }

    ASSERT_EQ(resume(parts), 0) << readFile(parts / "client.log");
    auto resumed = client_status(parts);
    {
        SCOPED_TRACE("resumed by a second client run");
        const std::string second_stderr = task_stderr(parts);
        EXPECT_EQ(resumed["exit_status"], "0") << tail_of(second_stderr);
        EXPECT_EQ(resumed["finished"], "1") << tail_of(second_stderr);
        // It went on from the checkpoint in its slot, not from the beginning.
        EXPECT_NE(second_stderr.find(" -- this run was started from a checkpoint -- "),
                  std::string::npos)
            << tail_of(second_stderr);
    }

    ASSERT_EQ(uninterrupted.get(), 0) << readFile(whole / "client.log");
    auto straight = client_status(whole);
    const fs::path slot = straight["slot"];
    {
        SCOPED_TRACE("uninterrupted");
        EXPECT_EQ(straight["exit_status"], "0") << tail_of(task_stderr(whole));
        EXPECT_EQ(straight["finished"], "1") << tail_of(task_stderr(whole));
        // Each table is in the project directory under its physical name, and the slot holds
        // under its logical name the client's link file that pointed the task to it. The task
        // added nothing else to the project directory.
        std::set<std::string> added;
        for (const std::string& name : names_in(whole / kProjectDir)) {
            if (prepared.count(name) == 0) {
                added.insert(name);
            }
        }
        std::set<std::string> outputs;
        for (const std::string& table : kTables) {
            SCOPED_TRACE(table);
            const fs::path physical = straight["output:" + table];
            EXPECT_EQ(physical.parent_path(), whole / kProjectDir);
            EXPECT_EQ(readFile(slot / table), soft_link_to(physical));
            outputs.insert(physical.filename().string());
        }
        EXPECT_EQ(added, outputs);
        // The run's own files are in its working directory, the slot.
        for (const std::string& name : kWorkingFiles) {
            EXPECT_TRUE(fs::exists(slot / name)) << name;
        }
    }
    // Not standalone under the client: no sampled populations anywhere.
    for (const fs::path& directory :
         {slot, whole / kProjectDir, fs::path(resumed["slot"]), parts / kProjectDir}) {
        for (const std::string& name : kSampledPopulations) {
            EXPECT_FALSE(fs::exists(directory / name)) << directory / name;
        }
    }

    ASSERT_EQ(standalone.get(), 0) << tail_of(readFile(alone / "stderr.txt"));
    for (const std::string& name : kSampledPopulations) {
        EXPECT_TRUE(fs::exists(alone / name)) << name;
    }
    // The client changes what the run writes besides its tables, never the tables.
    for (const std::string& table : kTables) {
        SCOPED_TRACE(table);
        const std::string expected = readFile(alone / table);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(readFile(straight["output:" + table]), expected);
        EXPECT_EQ(readFile(resumed["output:" + table]), readFile(straight["output:" + table]));
    }
}

TEST_F(SurveyClientRunTest, TaskWithoutRealPopulationRequestsEndsWithExitStatusOne) {
    ScratchDirectory scratch;
    const fs::path data = scratch.path() / "client";
    ASSERT_EQ(harness_task("run", data, kSurvey,
                           task_arguments(survey_inputs(scratch.path(), "realNEO.gen"))),
              0)
        << readFile(data / "client.log");

    auto values = client_status(data);
    const std::string err = task_stderr(data);
    EXPECT_EQ(values["exit_status"], "1") << tail_of(err);
    EXPECT_EQ(values["finished"], "1");
    EXPECT_NE(err.find("cannot open file realNEO.gen"), std::string::npos) << tail_of(err);
    for (const std::string& table : kTables) {
        EXPECT_FALSE(fs::exists(values["output:" + table])) << table;
    }
}

TEST_F(SurveyClientRunTest, TaskReplaysSightingLogsGivenThroughLinks) {
    // A standalone run of a small population writes the tables; a task given them as its
    // sighting logs, with telescopes whose windows are one instant, the stop time, after the
    // nights of the tables (so that it observes nothing itself), must write them again.
    ScratchDirectory scratch;
    auto inputs = survey_inputs(scratch.path());
    inputs["telescope.conf"] = kExample / "telescope.conf";  // the example's two nights
    writeFile(scratch.path() / "small-real.gen", "300 1\n");
    writeFile(scratch.path() / "small-synthetic.gen", "150 101\n");
    inputs["realNEO.gen"] = scratch.path() / "small-real.gen";
    inputs["syntheticNEO.gen"] = scratch.path() / "small-synthetic.gen";
    const fs::path alone = scratch.path() / "alone";
    ASSERT_EQ(run_standalone(alone, inputs), 0) << tail_of(readFile(alone / "stderr.txt"));

    writeFile(scratch.path() / "idle.conf",
              "1 3019 3019 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"
              "2 3019 3019 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n");
    inputs["telescope.conf"] = scratch.path() / "idle.conf";
    inputs["NEO.real.log"] = alone / "NEO.real.dat";
    inputs["NEO.synthetic.log"] = alone / "NEO.synthetic.dat";
    const fs::path data = scratch.path() / "client";
    ASSERT_EQ(harness_task("run", data, kSurvey, task_arguments(inputs)), 0)
        << readFile(data / "client.log");

    auto values = client_status(data);
    const std::string err = task_stderr(data);
    EXPECT_EQ(values["exit_status"], "0") << tail_of(err);
    EXPECT_EQ(values["finished"], "1");
    EXPECT_EQ(err.find("no matching"), std::string::npos) << tail_of(err);
    for (const std::string& table : kTables) {
        SCOPED_TRACE(table);
        const std::string expected = readFile(alone / table);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(readFile(values["output:" + table]), expected);
    }
}

}  // namespace
