// The survey program killed with SIGKILL at several instants and restarted in the same working
// directory must end with the same final tables, byte for byte, as an uninterrupted run.

#include "survey/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using survey_test::readFile;
using survey_test::ScratchDirectory;
using survey_test::writeFile;

// A small copy of the example: few NEOs, the example's three telescopes over two nights.
void copyFixture() {
    for (const fs::directory_entry& entry :
         fs::directory_iterator(VELK_SOURCE_DIR "/examples/quickstart")) {
        fs::copy_file(entry.path(), entry.path().filename());
    }
    fs::create_symlink(VELK_SHARED_DATA_DIR "/de405.bsp", "de405.bsp");
    writeFile("realNEO.gen", "300 1\n");
    writeFile("syntheticNEO.gen", "150 101\n");
}

pid_t startSurvey() {
    const pid_t child = fork();
    if (child == 0) {
        execl(SURVEY_PROGRAM, SURVEY_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Exit status of the child; -1 when it did not exit normally.
int waitFor(pid_t child) {
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string contentOrEmpty(const char* name) {
    return fs::exists(name) ? readFile(name) : std::string();
}

// How a run is interrupted before it is restarted.
struct KillCase {
    const char* name;
    int afterCheckpoints;  // kill right after this many new "checkpoint.dat" contents (0: none)
    int delay_MS;          // then, or from the start, wait this long before the kill
};

// Starts the program and kills it as the case says; false when it ended before the kill.
bool startAndKill(const KillCase& c) {
    const pid_t child = startSurvey();
    std::string seen = contentOrEmpty("checkpoint.dat");
    int checkpoints = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (checkpoints < c.afterCheckpoints && std::chrono::steady_clock::now() < limit) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            return false;
        }
        const std::string now = contentOrEmpty("checkpoint.dat");
        if (now != seen) {
            seen = now;
            ++checkpoints;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delay_MS));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

TEST(KillRestartTest, KilledAndRestartedRunsWriteTheUninterruptedTables) {
    std::string real, synthetic;
    {
        ScratchDirectory scratch;
        copyFixture();
        ASSERT_EQ(waitFor(startSurvey()), 0) << readFile("stderr.txt");
        real = readFile("NEO.real.dat");
        synthetic = readFile("NEO.synthetic.dat");
    }
    ASSERT_FALSE(real.empty());
    ASSERT_FALSE(synthetic.empty());

    std::mt19937 random(std::random_device{}());
    const int randomDelay_MS = std::uniform_int_distribution<int>(0, 4000)(random);
    std::vector<std::vector<KillCase>> cases;
    cases.push_back({
        KillCase{"RightAfterFirstCheckpoint", 1, 0}
    });
    cases.push_back({
        KillCase{"RightAfterSecondCheckpoint", 2, 0}
    });
    cases.push_back({
        KillCase{"BetweenCheckpoints", 1, 1000}
    });
    cases.push_back({
        KillCase{"DuringStartUp", 0, 300}
    });
    cases.push_back({
        KillCase{"RandomDelayAfterStart", 0, randomDelay_MS}
    });
    cases.push_back({
        KillCase{"TwiceRightAfterFirstCheckpoint", 1, 0},
        KillCase{"ThenAgain",                      1, 0}
    });
    for (const std::vector<KillCase>& kills : cases) {
        SCOPED_TRACE(std::string(kills.front().name) + " (random delay "
                     + std::to_string(randomDelay_MS) + " ms)");
        ScratchDirectory scratch;
        copyFixture();
        for (const KillCase& c : kills) {
            startAndKill(c);
        }
        ASSERT_EQ(waitFor(startSurvey()), 0) << readFile("stderr.txt");
        EXPECT_EQ(readFile("NEO.real.dat"), real);
        EXPECT_EQ(readFile("NEO.synthetic.dat"), synthetic);
    }
}

// The fixture's telescopes step on a common 300 s grid; a standalone run checkpoints every 256
// steps of the process, so successive checkpoint times are 256 * 300 s apart.
TEST(KillRestartTest, StandaloneRunCheckpointsEvery256Steps) {
    ScratchDirectory scratch;
    copyFixture();
    ASSERT_EQ(waitFor(startSurvey()), 0) << readFile("stderr.txt");
    const std::string err = readFile("stderr.txt");
    std::vector<long long> times_US;
    const std::regex checkpointLine("muSec: ([0-9]+)");
    for (std::sregex_iterator m(err.begin(), err.end(), checkpointLine), end; m != end; ++m) {
        times_US.push_back(std::stoll((*m)[1].str()));
    }
    ASSERT_GE(times_US.size(), 2u);
    for (std::size_t i = 1; i < times_US.size(); ++i) {
        EXPECT_EQ(times_US[i] - times_US[i - 1], 256LL * 300 * 1000000) << i;
    }
    EXPECT_EQ(readFile("checkpoint.dat"), std::to_string(times_US.back()) + "\r\n");
}

}  // namespace
