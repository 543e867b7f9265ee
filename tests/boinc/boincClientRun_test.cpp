// scripts/boinc-client-run runs a program as the one task of a real BOINC client (no project
// server, no network but loopback). These tests drive it with the stand-in application
// tests/boinc/standin.cpp and check what the client recorded: the task's exit status in
// client_state.xml, the output in the project directory reached through the slot's link
// file, the task not standalone, its fraction done seen by the client, and a task stopped by
// the client after a checkpoint and resumed by a second client run ending with the output of
// an uninterrupted run. Every run is bounded by the harness's own timeout.

#include "clientRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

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

const std::string kStandin = BOINC_STANDIN;

// Writes the stand-in's input (step count and pause per step) and runs it under the client in
// data directory `data`; extra is appended to the harness's command line.
int run_standin(const fs::path& data, const std::string& input, const std::string& extra = "") {
    const fs::path input_file = data.string() + ".in";
    writeFile(input_file, input);
    return harness_task(
        "run", data, kStandin,
        "--input standin.in=" + shell_quoted(input_file) + " --output standin.out " + extra);
}

// The stand-in run directly, without a client, in `directory` (its input under the logical
// name itself, as a standalone BOINC program opens it): the output an independent run gives.
std::string standalone_output(const fs::path& directory, const std::string& input) {
    fs::create_directories(directory);
    writeFile(directory / "standin.in", input);
    EXPECT_EQ(
        run("cd " + shell_quoted(directory) + " && " + shell_quoted(kStandin) + " 2>/dev/null"), 0);
    return readFile(directory / "standin.out");
}

// The output with its "standalone" line taken out.
std::string without_standalone_line(const std::string& output) {
    const auto at = output.find("standalone ");
    return at == std::string::npos ? output : output.substr(0, at);
}

TEST(BoincClientRunTest, UninterruptedRunEndsWithExitStatusZeroAndOutputInProjectDirectory) {
    ScratchDirectory scratch;
    const fs::path data = scratch.path() / "client";
    const std::string input = "30 50\n";
    ASSERT_EQ(run_standin(data, input), 0) << readFile(data / "client.log");

    auto values = client_status(data);
    EXPECT_EQ(values["exit_status"], "0");
    EXPECT_EQ(values["finished"], "1") << task_stderr(data);
    EXPECT_EQ(values["task_state"], "2");  // the client saw the process exit

    // The output sits in the project directory under its physical name, and the slot holds,
    // under the logical name, the client's link file that pointed the task to it.
    const fs::path output = values["output:standin.out"];
    EXPECT_EQ(output.parent_path(), data / kProjectDir);
    ASSERT_TRUE(fs::exists(output));
    EXPECT_EQ(readFile(data / "slots/0/standin.out"), soft_link_to(output));

    // Under the client the task is not standalone; otherwise it computes what a run without
    // a client computes.
    const std::string under_client = readFile(output);
    EXPECT_NE(under_client.find("standalone 0\n"), std::string::npos) << under_client;
    const std::string alone = standalone_output(scratch.path() / "alone", input);
    EXPECT_NE(alone.find("standalone 1\n"), std::string::npos) << alone;
    EXPECT_EQ(without_standalone_line(under_client), without_standalone_line(alone));
}

TEST(BoincClientRunTest, FailingTaskExitStatusReachesClientState) {
    // An input the stand-in cannot read makes it end with boinc_finish(2).
    ScratchDirectory scratch;
    const fs::path data = scratch.path() / "client";
    ASSERT_EQ(run_standin(data, "no numbers here\n"), 0) << readFile(data / "client.log");

    auto values = client_status(data);
    EXPECT_EQ(values["exit_status"], "2") << task_stderr(data);
    EXPECT_EQ(values["finished"], "1");
    EXPECT_FALSE(fs::exists(values["output:standin.out"]));
}

TEST(BoincClientRunTest, RunStoppedAfterCheckpointAndResumedEndsLikeUninterruptedRun) {
    // 150 steps of 0.1 s: a checkpoint about every second (disk_interval 1 s), and the
    // client stops the task 5 s after starting it, a third of the way through.
    const std::string input = "150 100\n";
    ScratchDirectory scratch;
    const fs::path whole = scratch.path() / "whole";
    const fs::path parts = scratch.path() / "parts";
    auto uninterrupted = std::async(std::launch::async, [&] { return run_standin(whole, input); });

    ASSERT_EQ(run_standin(parts, input, "--exit-after-app-start 5"), 0)
        << readFile(parts / "client.log");
    auto stopped = client_status(parts);
    const std::string first_stderr = task_stderr(parts);
    EXPECT_EQ(stopped["finished"], "0") << first_stderr;
    ASSERT_NE(first_stderr.find("checkpoint at step"), std::string::npos) << first_stderr;
    EXPECT_FALSE(fs::exists(stopped["output:standin.out"]));
    // The client saw the task's progress: a fraction done strictly between 0 and 1.
    const double fraction = std::atof(stopped["fraction_done"].c_str());
    EXPECT_GT(fraction, 0.0);
    EXPECT_LT(fraction, 1.0);

    ASSERT_EQ(resume(parts), 0) << readFile(parts / "client.log");
    auto resumed = client_status(parts);
    const std::string second_stderr = task_stderr(parts);
    EXPECT_EQ(resumed["exit_status"], "0");
    EXPECT_EQ(resumed["finished"], "1") << second_stderr;
    // The second client run restarted the task from its checkpoint, not from the beginning.
    const auto at = second_stderr.find("resumed from step ");
    ASSERT_NE(at, std::string::npos) << second_stderr;
    EXPECT_GT(std::atol(second_stderr.c_str() + at + 18), 0) << second_stderr;

    ASSERT_EQ(uninterrupted.get(), 0) << readFile(whole / "client.log");
    auto straight = client_status(whole);
    EXPECT_EQ(straight["exit_status"], "0");
    EXPECT_EQ(straight["finished"], "1");
    const std::string expected = readFile(straight["output:standin.out"]);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readFile(resumed["output:standin.out"]), expected);
}

}  // namespace
