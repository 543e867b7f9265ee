// The survey program killed with SIGKILL at several instants and restarted in the same working
// directory must end with the same final tables, byte for byte, as an uninterrupted run. After
// every kill, before the restart, the files a restart reads are inspected: the time file, the
// generator states, the pointing logs and the NEO logs up to the checkpoint time, and the
// tables.
//
// Kills land at chosen instants in three ways: after a delay or a number of new checkpoints
// (polling "checkpoint.dat"); as soon as a file of a checkpoint appears; and, exactly, right
// after each rename the program makes of a file other than a per-NEO log (the child runs under
// a seccomp filter that stops it at every rename system call for this test to look at).

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/endtoend/surveyProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// A small copy of the example: few NEOs, the example's three telescopes over two nights, all
// with steps of 300 s. With mixed steps, the Mount Lemmon telescope steps every 420 s and the
// Kitt Peak one every 135 s: the loop steps on the union of the three grids, and a telescope's
// failed gates, absent from its pointing log, place its later steps. The Mount Lemmon sieve
// then also has a limiting magnitude with four decimals, one more than its sightings keep in
// their log files, from which a restart reloads them.
void copyFixture(bool mixedSteps = false) {
    survey_test::copySmallExample();
    if (mixedSteps) {
        std::string list = readFile("telescope.conf");
        for (const auto& change : {std::make_pair(" 60 5 G96 MtLemmon", " 60 7 G96 MtLemmon"),
                                   std::make_pair(" 60 5 691 KittPeak", " 45 3 691 KittPeak"),
                                   std::make_pair(" 21.0 2.5 ", " 21.0004 2.5 ")}) {
            const std::size_t at = list.find(change.first);
            ASSERT_NE(at, std::string::npos) << change.first;
            list.replace(at, std::string(change.first).size(), change.second);
        }
        writeFile("telescope.conf", list);
    }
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

// --- files of the working directory --------------------------------------------------------

const std::regex kNEOLogName(R"(NEO\.-?[0-9]+\.-?[0-9]+\.log)");
const std::regex kPointingLogName(R"(tp\..*\.log)");
const std::regex kStateName(R"(sky\.RNG\..*\.bin)");
const std::regex kStateOfATimeName(R"((sky\.RNG\..*\.bin)\.(-?[0-9]+))");

// A generator state beside the one in place: under a checkpoint time, or a temporary.
const std::regex kStateLeftoverName(R"(sky\.RNG\..*\.bin\..+)");

// Name -> content of the files whose names match a pattern.
std::map<std::string, std::string> filesMatching(const std::regex& pattern) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, pattern)) {
            files[name] = readFile(name);
        }
    }
    return files;
}

// The time, in microseconds, of a pointing-log line (second field) or a NEO-log line (first
// field); false when the line does not parse as a whole record of its kind.
bool pointingLineTime(const std::string& line, long long& time_US) {
    double x, y, z;
    return std::sscanf(line.c_str(), "%*f %lld %lf %lf %lf", &time_US, &x, &y, &z) == 4;
}

bool neoLineTime(const std::string& line, long long& time_US) {
    return std::sscanf(line.c_str(), "%lld", &time_US) == 1;
}

std::vector<std::string> linesOf(const std::string& content) {
    std::vector<std::string> lines;
    for (std::size_t p = 0; p < content.size();) {
        const std::size_t end = content.find('\n', p);
        const std::size_t next = end == std::string::npos ? content.size() : end + 1;
        lines.push_back(content.substr(p, next - p));
        p = next;
    }
    return lines;
}

// The leading lines that parse and are not later than t, as a restart replays them.
std::string leadingLinesUpTo(const std::string& content, long long t_US,
                             bool (*timeOf)(const std::string&, long long&)) {
    std::string taken;
    for (const std::string& line : linesOf(content)) {
        long long time_US = 0;
        if (!timeOf(line, time_US) || time_US > t_US) {
            break;
        }
        taken += line;
    }
    return taken;
}

// What an uninterrupted run leaves: the tables, the logs, the size of a generator state (as
// gsl_rng_size gave it to the program) and the times of its checkpoints.
struct Reference {
    std::string real, synthetic;
    std::map<std::string, std::string> pointingLogs;
    std::map<std::string, std::string> neoLogs;
    std::vector<std::string> stateFiles;
    std::uintmax_t stateSize = 0;
    std::vector<long long> checkpoints_US;
};

Reference collectReference() {
    Reference reference;
    reference.real = readFile("NEO.real.dat");
    reference.synthetic = readFile("NEO.synthetic.dat");
    reference.pointingLogs = filesMatching(kPointingLogName);
    reference.neoLogs = filesMatching(kNEOLogName);
    for (const auto& state : filesMatching(kStateName)) {
        reference.stateFiles.push_back(state.first);
        reference.stateSize = state.second.size();
    }
    const std::string err = readFile("stderr.txt");
    const std::regex checkpointLine("muSec: ([0-9]+)");
    for (std::sregex_iterator m(err.begin(), err.end(), checkpointLine), end; m != end; ++m) {
        reference.checkpoints_US.push_back(std::stoll((*m)[1].str()));
    }
    return reference;
}

// The files a restart reads, as a kill left them, against the uninterrupted run: whatever the
// instant of the kill, the restart must find one whole checkpoint.
void inspectRestartFiles(const Reference& reference) {
    SCOPED_TRACE("restart files after the kill");
    const bool timed = fs::exists("checkpoint.dat");
    long long t_US = 0;
    if (timed) {
        const std::string time = readFile("checkpoint.dat");
        ASSERT_TRUE(std::regex_match(time, std::regex("-?[0-9]+\r\n"))) << "[" << time << "]";
        t_US = std::stoll(time);
    }

    // every generator state, in place or under its checkpoint time, is whole
    for (const std::regex* pattern : {&kStateName, &kStateOfATimeName}) {
        for (const auto& state : filesMatching(*pattern)) {
            EXPECT_EQ(state.second.size(), reference.stateSize) << state.first;
        }
    }
    if (timed) {
        // and every telescope has a state for the checkpoint: in place, or still under the
        // checkpoint's time when the kill came before it was renamed
        for (const std::string& state : reference.stateFiles) {
            EXPECT_TRUE(fs::exists(state) || fs::exists(state + "." + std::to_string(t_US)))
                << state;
        }
    }

    // what the restart replays of the logs is what the uninterrupted run wrote up to then
    if (timed) {
        for (const auto& log : reference.pointingLogs) {
            const std::string killed = contentOrEmpty(log.first.c_str());
            EXPECT_EQ(leadingLinesUpTo(killed, t_US, pointingLineTime),
                      leadingLinesUpTo(log.second, t_US, pointingLineTime))
                << log.first;
        }
        const std::map<std::string, std::string> neoLogs = filesMatching(kNEOLogName);
        for (const auto& log : reference.neoLogs) {
            const auto killed = neoLogs.find(log.first);
            EXPECT_EQ(
                leadingLinesUpTo(killed == neoLogs.end() ? "" : killed->second, t_US, neoLineTime),
                leadingLinesUpTo(log.second, t_US, neoLineTime))
                << log.first;
        }
        for (const auto& log : neoLogs) {
            if (reference.neoLogs.count(log.first) == 0) {
                EXPECT_EQ(leadingLinesUpTo(log.second, t_US, neoLineTime), "") << log.first;
            }
        }
    }

    // a table is there whole or not at all
    if (fs::exists("NEO.real.dat")) {
        EXPECT_EQ(readFile("NEO.real.dat"), reference.real);
    }
    if (fs::exists("NEO.synthetic.dat")) {
        EXPECT_EQ(readFile("NEO.synthetic.dat"), reference.synthetic);
    }
}

// --- kills at a delay, after checkpoints, or when a file appears --------------------------

// How a run is interrupted before it is restarted.
struct KillCase {
    const char* name;
    int afterCheckpoints;  // kill right after this many new "checkpoint.dat" contents (0: none)
    int delay_MS;          // then, or from the start, wait this long before the kill
    int delayMax_US;       // and a random further delay of 0 to this many microseconds
    int whenStateOfCheckpoint;  // >0: instead, kill as soon as a telescope's state for this
                                // checkpoint (1: the first) appears under its time
};

bool stopAndKill(pid_t child) {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status);
}

// Starts the program and kills it as the case says; false when it ended before the kill.
bool startAndKill(const KillCase& c, const Reference& reference, std::mt19937& random) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    if (c.whenStateOfCheckpoint > 0) {
        // the state of the first telescope of the list, polled without sleeping: the kill
        // comes while the other telescopes' states or the time file are being written
        const std::string state =
            "sky.RNG.568.MaunaKea.bin."
            + std::to_string(reference.checkpoints_US.at(c.whenStateOfCheckpoint - 1));
        const pid_t child = startSurvey();
        struct stat info;
        while (stat(state.c_str(), &info) != 0) {
            if (waitpid(child, nullptr, WNOHANG) == child
                || std::chrono::steady_clock::now() > limit) {
                return false;
            }
        }
        return stopAndKill(child);
    }
    const pid_t child = startSurvey();
    std::string seen = contentOrEmpty("checkpoint.dat");
    int checkpoints = 0;
    while (checkpoints < c.afterCheckpoints && std::chrono::steady_clock::now() < limit) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            return false;
        }
        const std::string now = contentOrEmpty("checkpoint.dat");
        if (now != seen) {
            seen = now;
            ++checkpoints;
        } else if (c.delayMax_US == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delay_MS));
    if (c.delayMax_US > 0) {
        const auto until = std::chrono::steady_clock::now()
                           + std::chrono::microseconds(
                               std::uniform_int_distribution<int>(0, c.delayMax_US)(random));
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    return stopAndKill(child);
}

Reference uninterruptedRun(bool mixedSteps) {
    ScratchWorkingDirectory scratch;
    copyFixture(mixedSteps);
    EXPECT_EQ(waitFor(startSurvey()), 0) << readFile("stderr.txt");
    return collectReference();
}

TEST(KillRestartTest, KilledAndRestartedRunsWriteTheUninterruptedTables) {
    const Reference reference = uninterruptedRun(true);
    ASSERT_FALSE(reference.real.empty());
    ASSERT_FALSE(reference.synthetic.empty());
    ASSERT_GE(reference.checkpoints_US.size(), 4u);
    ASSERT_GT(reference.stateSize, 0u);

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const int randomDelay_MS = std::uniform_int_distribution<int>(0, 4000)(random);
    std::vector<std::vector<KillCase>> cases;
    cases.push_back({
        KillCase{"RightAfterFirstCheckpoint", 1, 0, 0, 0}
    });
    cases.push_back({
        KillCase{"RightAfterSecondCheckpoint", 2, 0, 0, 0}
    });
    cases.push_back({
        KillCase{"RightAfterFourthCheckpoint", 4, 0, 0, 0}
    });
    cases.push_back({
        KillCase{"BetweenCheckpoints", 1, 1000, 0, 0}
    });
    cases.push_back({
        KillCase{"DuringStartUp", 0, 300, 0, 0}
    });
    cases.push_back({
        KillCase{"RandomDelayAfterStart", 0, randomDelay_MS, 0, 0}
    });
    cases.push_back({
        KillCase{"TwiceRightAfterFirstCheckpoint", 1, 0, 0, 0},
        KillCase{"ThenAgain",                      1, 0, 0, 0}
    });
    cases.push_back({
        KillCase{"WhileTheSecondCheckpointIsWritten", 0, 0, 0, 2}
    });
    cases.push_back({
        KillCase{"MicrosecondsAfterTheSecondTimeFile", 2, 0, 300, 0}
    });
    cases.push_back({
        KillCase{"WhileTheFirstCheckpointIsWritten",     0, 0, 0,   1},
        KillCase{"ThenMicrosecondsAfterTheNextTimeFile", 1, 0, 300, 0}
    });
    for (const std::vector<KillCase>& kills : cases) {
        SCOPED_TRACE(std::string(kills.front().name) + " (random delay "
                     + std::to_string(randomDelay_MS) + " ms, seed " + std::to_string(seed) + ")");
        ScratchWorkingDirectory scratch;
        copyFixture(true);
        for (const KillCase& c : kills) {
            SCOPED_TRACE(c.name);
            startAndKill(c, reference, random);
            inspectRestartFiles(reference);
        }
        ASSERT_EQ(waitFor(startSurvey()), 0) << readFile("stderr.txt");
        EXPECT_EQ(readFile("NEO.real.dat"), reference.real);
        EXPECT_EQ(readFile("NEO.synthetic.dat"), reference.synthetic);
        // the restarted run finished or dropped every interrupted checkpoint
        for (const auto& leftover : filesMatching(kStateLeftoverName)) {
            ADD_FAILURE() << "left over: " << leftover.first;
        }
    }
}

// A per-NEO log that cannot be written (a directory stands in the place of its temporary) at the
// NEO's first sighting after the first checkpoint: the run ends with status 1 there, leaving a
// checkpoint from before that sighting. Once the directory is gone, the restarted run is killed
// right after its next checkpoint and restarted again; it ends with the uninterrupted tables.
TEST(KillRestartTest, FailedLogWriteThenAKillRestartsToTheUninterruptedTables) {
    const Reference reference = uninterruptedRun(true);
    ASSERT_GE(reference.checkpoints_US.size(), 3u);
    // a NEO first seen between the first and the last checkpoint
    std::string blocked;
    long long firstSighting_US = 0;
    for (const auto& log : reference.neoLogs) {
        long long time_US = 0;
        if (neoLineTime(log.second, time_US) && time_US > reference.checkpoints_US.front()
            && time_US < reference.checkpoints_US.back()) {
            blocked = log.first;
            firstSighting_US = time_US;
            break;
        }
    }
    ASSERT_FALSE(blocked.empty());
    SCOPED_TRACE(blocked);

    ScratchWorkingDirectory scratch;
    copyFixture(true);
    fs::create_directories(blocked + ".tmp/kept");
    ASSERT_EQ(waitFor(startSurvey()), 1);
    const std::string err = readFile("stderr.txt");
    EXPECT_EQ(countOf(err, "error: the run ends with exit status 1: cannot open file " + blocked
                               + ".tmp: Is a directory"),
              1)
        << err;
    ASSERT_TRUE(fs::exists("checkpoint.dat"));
    EXPECT_LT(std::stoll(readFile("checkpoint.dat")), firstSighting_US);
    EXPECT_FALSE(fs::exists("NEO.real.dat"));
    fs::remove_all(blocked + ".tmp");
    inspectRestartFiles(reference);

    std::mt19937 random(1);
    ASSERT_TRUE(
        startAndKill(KillCase{"RightAfterTheNextCheckpoint", 1, 0, 0, 0}, reference, random));
    inspectRestartFiles(reference);
    ASSERT_EQ(waitFor(startSurvey()), 0) << readFile("stderr.txt");
    EXPECT_EQ(readFile("NEO.real.dat"), reference.real);
    EXPECT_EQ(readFile("NEO.synthetic.dat"), reference.synthetic);
}

// --- kills right after a chosen rename -----------------------------------------------------

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;  // no filter for this machine: the cases are skipped
#endif

// The rename system calls of this machine, and which argument is the new name.
struct RenameCall {
    long number;
    int newNameArgument;
};

const std::vector<RenameCall>& renameCalls() {
    static const std::vector<RenameCall> calls = {
#ifdef SYS_rename
        {SYS_rename,    1},
#endif
#ifdef SYS_renameat
        {SYS_renameat,  3},
#endif
#ifdef SYS_renameat2
        {SYS_renameat2, 3},
#endif
    };
    return calls;
}

// In the child, before it runs the program: be traced by the parent, and have every rename
// system call stop for the tracer (other calls run as usual). Returns false when the machine
// does not allow it.
bool traceRenames() {
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    const std::size_t n = renameCalls().size();
    for (std::size_t i = 0; i < n; ++i) {
        // to the trace return past the other comparisons and the allow return
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
                                  static_cast<std::uint32_t>(renameCalls()[i].number),
                                  static_cast<unsigned char>(n - i), 0));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0
           && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
           && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// A string of the stopped child's memory.
std::string childString(pid_t child, std::uint64_t address) {
    std::string text;
    for (;;) {
        errno = 0;
        const long word = ptrace(PTRACE_PEEKDATA, child, address + text.size(), nullptr);
        if (errno != 0) {
            return text;
        }
        const char* bytes = reinterpret_cast<const char*>(&word);
        for (std::size_t i = 0; i < sizeof word; ++i) {
            if (bytes[i] == '\0') {
                return text;
            }
            text += bytes[i];
        }
    }
}

// One traced run of the program.
struct TracedRun {
    bool traced = false;               // the machine allowed the trace
    std::vector<std::string> renamed;  // new names of the counted renames, in order
    bool killed = false;               // killed after the chosen rename
    int status = -1;                   // exit status when it ended by itself
};

// Whether a rename's new name is counted: every file but the per-NEO logs, which each
// rewrite of a NEO log renames into place.
bool counted(const std::string& name) {
    return !std::regex_match(fs::path(name).filename().string(), kNEOLogName);
}

// Runs the program, stopping it at each rename system call; when killAfter > 0, kills it right
// after the killAfter-th counted rename has completed.
TracedRun runTraced(std::size_t killAfter) {
    TracedRun run;
    if (kAuditArch == 0 || renameCalls().empty()) {
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (!traceRenames()) {
            _exit(126);
        }
        execl(SURVEY_PROGRAM, SURVEY_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // the first stop comes from the exec
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        return run;
    }
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr,
               PTRACE_O_TRACESECCOMP | PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)
        != 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return run;
    }
    run.traced = true;
    int signal = 0;
    bool finishing = false;  // letting the chosen rename complete
    for (;;) {
        ptrace(finishing ? PTRACE_SYSCALL : PTRACE_CONT, child, nullptr,
               reinterpret_cast<void*>(static_cast<long>(signal)));
        signal = 0;
        if (waitpid(child, &status, 0) != child) {
            return run;
        }
        if (WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
            return run;
        }
        if (WIFSIGNALED(status)) {
            return run;
        }
        __ptrace_syscall_info info = {};
        const bool seccompStop = status >> 8 == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8));
        const bool syscallStop = WSTOPSIG(status) == (SIGTRAP | 0x80);
        if (!seccompStop && !syscallStop) {
            signal = WSTOPSIG(status);  // a signal for the program: deliver it
            continue;
        }
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info)
            <= 0) {
            run.traced = false;  // a kernel that cannot tell what the stopped call is
            stopAndKill(child);
            return run;
        }
        if (finishing) {
            if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
                run.killed = stopAndKill(child);
                return run;
            }
            continue;
        }
        if (info.op != PTRACE_SYSCALL_INFO_SECCOMP) {
            continue;
        }
        for (const RenameCall& call : renameCalls()) {
            if (static_cast<long>(info.seccomp.nr) == call.number) {
                const std::string name =
                    childString(child, info.seccomp.args[call.newNameArgument]);
                if (counted(name)) {
                    run.renamed.push_back(name);
                    finishing = run.renamed.size() == killAfter;
                }
            }
        }
    }
}

// Which of the uninterrupted run's renames a test kills after: those of one third of the list of
// renames (0, 1 or 2), so that the kills are shared out over three tests.
struct RenameListThird {
    const char* name;
    int third;
};

void PrintTo(const RenameListThird& third, std::ostream* out) {
    *out << third.name;
}

class KillAfterRenameTest : public testing::TestWithParam<RenameListThird> {};

TEST_P(KillAfterRenameTest, RunKilledRightAfterEachRenameRestartsToTheUninterruptedTables) {
    Reference reference;
    std::vector<std::string> renamed;
    {
        ScratchWorkingDirectory scratch;
        copyFixture();
        const TracedRun run = runTraced(0);
        if (!run.traced) {
            GTEST_SKIP() << "this machine does not let a test trace the system calls of a child";
        }
        ASSERT_EQ(run.status, 0) << readFile("stderr.txt");
        reference = collectReference();
        renamed = run.renamed;
    }
    ASSERT_EQ(reference.checkpoints_US.size(), 2u);
    // each checkpoint renames at least the time file, and the run renames both tables
    ASSERT_GE(std::count(renamed.begin(), renamed.end(), "checkpoint.dat"), 2);
    ASSERT_EQ(std::count(renamed.begin(), renamed.end(), "NEO.real.dat"), 1);
    ASSERT_EQ(std::count(renamed.begin(), renamed.end(), "NEO.synthetic.dat"), 1);

    const RenameListThird& third = GetParam();
    for (std::size_t k = 1; k <= renamed.size(); ++k) {
        if (static_cast<int>((k - 1) * 3 / renamed.size()) != third.third) {
            continue;
        }
        SCOPED_TRACE("killed right after rename " + std::to_string(k) + " of "
                     + std::to_string(renamed.size()) + ", to " + renamed[k - 1]);
        ScratchWorkingDirectory scratch;
        copyFixture();
        const TracedRun killed = runTraced(k);
        ASSERT_TRUE(killed.killed);
        ASSERT_EQ(killed.renamed, std::vector<std::string>(renamed.begin(), renamed.begin() + k));
        inspectRestartFiles(reference);
        ASSERT_EQ(waitFor(startSurvey()), 0) << readFile("stderr.txt");
        EXPECT_EQ(readFile("NEO.real.dat"), reference.real);
        EXPECT_EQ(readFile("NEO.synthetic.dat"), reference.synthetic);
        // the restarted run finished or dropped every interrupted checkpoint
        for (const auto& leftover : filesMatching(kStateLeftoverName)) {
            ADD_FAILURE() << "left over: " << leftover.first;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RenameListThirds, KillAfterRenameTest,
                         testing::Values(RenameListThird{"FirstThird", 0},
                                         RenameListThird{"SecondThird", 1},
                                         RenameListThird{"LastThird", 2}),
                         [](const testing::TestParamInfo<RenameListThird>& info) {
                             return std::string(info.param.name);
                         });

// --- a finished run run again ----------------------------------------------------------------

// Files of the working directory a run of a finished directory may change whatever it does: the
// diagnostics, BOINC's own files and the temporary files of interrupted writes.
bool mayChange(const std::string& name) {
    return name == "stderr.txt" || name == "cspice.error" || name == "boinc_finish_called"
           || name == "boinc_lockfile"
           || (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0);
}

// A finished directory run again goes on from its last checkpoint and writes what it held. Made
// to fail part-way (a per-NEO log it must rewrite after that checkpoint cannot be written), or
// killed right after any rename it makes (the sampled populations, the tables), it leaves every
// file of the directory as it was: the pointing logs are written over with their own lines,
// never cut, and the per-NEO logs keep the sightings it has not made again. Run again to its
// end, it leaves the directory exactly as the finished run did.
TEST(KillRestartTest, FinishedDirectoryIsUnchangedByARerunThatFailsOrIsKilled) {
    const test_support::ScratchDirectory finished;
    std::map<std::string, std::string> finishedFiles;
    std::string blocked;
    {
        const fs::path previous = fs::current_path();
        fs::current_path(finished.path());
        copyFixture(true);
        const int status = waitFor(startSurvey());
        const Reference reference = collectReference();
        finishedFiles = survey_test::directorySnapshot(mayChange);
        fs::current_path(previous);
        ASSERT_EQ(status, 0);
        ASSERT_GE(reference.checkpoints_US.size(), 2u);
        // a NEO seen after the last checkpoint, whose log the rerun rewrites
        for (const auto& log : reference.neoLogs) {
            for (const std::string& line : linesOf(log.second)) {
                long long time_US = 0;
                if (blocked.empty() && neoLineTime(line, time_US)
                    && time_US > reference.checkpoints_US.back()) {
                    blocked = log.first;
                }
            }
        }
    }
    ASSERT_FALSE(blocked.empty());
    const auto copyFinished = [&finished] {
        fs::copy(finished.path(), ".",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    };
    // the renames the rerun makes, each a point to kill it at
    std::vector<std::string> renamed;
    {
        ScratchWorkingDirectory scratch;
        copyFinished();
        const TracedRun rerun = runTraced(0);
        if (rerun.traced) {
            ASSERT_EQ(rerun.status, 0) << readFile("stderr.txt");
            renamed = rerun.renamed;
            ASSERT_GE(renamed.size(), 2u);
        }
    }

    // 0: fails at the NEO log it cannot write; k > 0: killed right after its k-th rename
    std::vector<std::size_t> interruptions = {0};
    for (std::size_t k = 1; k <= renamed.size(); ++k) {
        interruptions.push_back(k);
    }
    for (const std::size_t k : interruptions) {
        SCOPED_TRACE(k == 0 ? "fails at a NEO log it cannot write"
                            : "killed right after rename " + std::to_string(k) + ", to "
                                  + renamed[k - 1]);
        ScratchWorkingDirectory scratch;
        copyFinished();
        if (k == 0) {
            fs::create_directories(blocked + ".tmp/kept");
            ASSERT_EQ(waitFor(startSurvey()), 1);
            EXPECT_EQ(countOf(readFile("stderr.txt"),
                              "error: the run ends with exit status 1: cannot open file " + blocked
                                  + ".tmp: Is a directory"),
                      1);
            fs::remove_all(blocked + ".tmp");
        } else {
            ASSERT_TRUE(runTraced(k).killed);
        }
        const std::map<std::string, std::string> after = survey_test::directorySnapshot(mayChange);
        for (const auto& file : finishedFiles) {
            const auto now = after.find(file.first);
            EXPECT_TRUE(now != after.end() && now->second == file.second)
                << file.first << " changed or removed";
        }
        EXPECT_EQ(after.size(), finishedFiles.size());

        ASSERT_EQ(waitFor(startSurvey()), 0) << readFile("stderr.txt");
        EXPECT_TRUE(survey_test::directorySnapshot(mayChange) == finishedFiles)
            << "the rerun to the end left other files than the finished run";
    }
}

// --- checkpoint spacing ----------------------------------------------------------------------

// The fixture's telescopes step on a common 300 s grid; a standalone run checkpoints every 256
// steps of the process, so successive checkpoint times are 256 * 300 s apart.
TEST(KillRestartTest, StandaloneRunCheckpointsEvery256Steps) {
    ScratchWorkingDirectory scratch;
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
