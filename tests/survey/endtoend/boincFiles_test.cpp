// The files that the BOINC API reads and keeps in the working directory, as the survey program
// meets them: "init_data.xml", which tells the API whether it runs under a client, and the
// locks that keep a second run out of a directory where one is going on, "boinc_lockfile" and
// the lock on the directory itself.

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/endtoend/surveyProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using survey_test::ChildRun;
using survey_test::copySmallExample;
using survey_test::kIdleTelescopes;
using survey_test::runSurveyProcess;
using test_support::readFile;
using test_support::ScratchDirectory;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// A run that goes on waits no more than this for the program, s: a run that waits for the
// BOINC API's lock takes 35 s of it, one that blocks on a FIFO all of it.
constexpr int kRunLimit_s = 60;

// An init_data.xml that the API's parser takes; no client's shared memory goes with it, so the
// API, once started, runs standalone.
const char* const kParsedInitData = "<app_init_data>\n<slot>0</slot>\n</app_init_data>\n";

// The line of a standalone run that finds the lock on the directory held.
const char* const kDirectoryHeld =
    "another run is going on in this working directory (it holds the lock on the directory)";

std::string cannotStart(const std::string& reason) {
    return "survey: cannot start: " + reason + "\n";
}

// The line of a standalone run that finds the API's lock file held by this process.
std::string lockFileHeldByThisProcess() {
    return cannotStart("another run is going on in this working directory (process "
                       + std::to_string(::getpid()) + " holds boinc_lockfile)");
}

// A lock that this process holds, as another run would, until it is released (or the holder
// goes); the descriptor is closed on exec, so that no child of the test holds it too.
class HeldLock {
public:
    // The write lock that the BOINC API takes on "boinc_lockfile".
    static HeldLock onLockFile() {
        HeldLock held(::open("boinc_lockfile", O_WRONLY | O_CREAT | O_CLOEXEC, 0664));
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held.locked_ = held.fd_ >= 0 && ::fcntl(held.fd_, F_SETLK, &lock) == 0;
        return held;
    }
    // The lock that the program takes on the working directory.
    static HeldLock onDirectory() {
        HeldLock held(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        held.locked_ = held.fd_ >= 0 && ::flock(held.fd_, LOCK_EX | LOCK_NB) == 0;
        return held;
    }

    HeldLock(HeldLock&& other) noexcept : fd_(other.fd_), locked_(other.locked_) { other.fd_ = -1; }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() {
        if (releaser_.joinable()) {
            releaser_.join();
        }
        release();
    }

    bool locked() const { return locked_; }

    // Releases the lock a second after the call, from another thread, while the test runs the
    // program.
    void releaseInASecond() {
        releaser_ = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            release();
        });
    }

private:
    explicit HeldLock(int fd) : fd_(fd) {}
    void release() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd_ = -1;
    bool locked_ = false;
    std::thread releaser_;
};

// The small example with telescopes that make no step, in the working directory.
void copyIdleExample() {
    copySmallExample();
    writeFile("telescope.conf", kIdleTelescopes);
}

// Runs the program, as any user when asked: a process of root loses the capabilities to
// override file permissions and to read any file from its bounding set, so that a file it may
// not read is one for the program too. Status 125 when that cannot be had.
ChildRun runWithin(const bool asAnyUser) {
    return runSurveyProcess(
        [asAnyUser] {
            return !asAnyUser || ::geteuid() != 0
                   || (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0
                       && ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0);
        },
        kRunLimit_s);
}

// --- init_data.xml ---------------------------------------------------------------------------

// The API runs standalone without "init_data.xml" and with one that its parser does not take;
// with one that it takes it looks for a client. The program decides as the API does, before the
// API starts, so that it knows how to meet a lock that another process holds: a standalone run
// ends at once, a run that looks for a client leaves it to the API's wait (35 s). What
// is not a regular file would make the API wait for ever (a FIFO), read without end (a device)
// or crash (a file it may not read): the run cannot start, and says why.
struct InitDataCase {
    const char* name;
    void (*prepare)();
    bool asAnyUser;       // run without the capability to override file permissions
    const char* refusal;  // why the run cannot start; nullptr when the lock decides
    bool clientExpected;  // a held lock is waited for
};

TEST(BoincFilesTest, InitDataDecidesWhetherAHeldLockEndsTheRunAsInTheApi) {
    // clang-format off
    const std::vector<InitDataCase> cases = {
        {"Missing",     [] {},                                          false, nullptr, false},
        {"Empty",       [] { writeFile("init_data.xml", ""); },         false, nullptr, false},
        {"NotXml",      [] { writeFile("init_data.xml", "slot 0\n"); }, false, nullptr, false},
        {"CutShort",    [] { writeFile("init_data.xml", "<app_init_data>\n<slot>0</slot>\n"); },
                                                                        false, nullptr, false},
        {"Directory",   [] { fs::create_directory("init_data.xml"); }, false,
         "init_data.xml is a directory, not a file", false},
        {"FIFO",        [] { ::mkfifo("init_data.xml", 0644); },       false,
         "init_data.xml is a FIFO, not a file", false},
        {"LinkToADevice", [] { fs::create_symlink("/dev/zero", "init_data.xml"); }, false,
         "init_data.xml is a character device, not a file", false},
        {"ParsedWithoutAClient", [] { writeFile("init_data.xml", kParsedInitData); },
                                                                        false, nullptr, true},
        // Last: a process that cannot take the capabilities from its child skips the rest.
        {"Unreadable", [] {
             writeFile("init_data.xml", kParsedInitData);
             fs::permissions("init_data.xml", fs::perms::none);
         }, true, "cannot open file init_data.xml: Permission denied", false},
    };
    // clang-format on
    for (const InitDataCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        copyIdleExample();
        c.prepare();
        // Another run holds the API's lock. A run that looks for a client leaves that lock to
        // the API, which tries again only after 35 s; it waits for the lock on the directory
        // itself, which is held instead and released after a second.
        HeldLock held = c.clientExpected ? HeldLock::onDirectory() : HeldLock::onLockFile();
        ASSERT_TRUE(held.locked());
        if (c.clientExpected) {
            held.releaseInASecond();
        }
        const ChildRun run = runWithin(c.asAnyUser);
        EXPECT_FALSE(run.timedOut);
        if (run.status == 125) {
            GTEST_SKIP() << "this process cannot take from a child the capability to override "
                            "file permissions";
        }
        if (c.clientExpected) {
            // The API found no client: the run was a standalone one, with its populations.
            EXPECT_EQ(run.status, 0) << readFile("stderr.txt");
            EXPECT_EQ(run.processStderr, "");
            EXPECT_TRUE(fs::exists("NEO.real.dat"));
            EXPECT_TRUE(fs::exists("realNEO.dat"));
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.processStderr,
                  c.refusal ? cannotStart(c.refusal) : lockFileHeldByThisProcess());
        EXPECT_FALSE(fs::exists("stderr.txt"));
        EXPECT_FALSE(fs::exists("NEO.real.dat"));
    }
}

// --- the lock on the directory ----------------------------------------------------------------

// A process holds the lock on the working directory: a standalone run ends at once; a run that
// looks for a client waits for it as long as the API waits for its own lock, 35 s, and then ends
// as the API does, asking the client to start the task again later (status 0, having done
// nothing).
TEST(BoincFilesTest, HeldDirectoryEndsAStandaloneRunAndIsWaitedForUnderAClient) {
    struct Case {
        const char* name;
        bool clientExpected;  // init_data.xml that the API's parser takes
        bool released;        // the lock is released a second after the run starts
    };
    const std::vector<Case> cases = {
        {"Standalone",                       false, false},
        {"UnderAClientReleasedMeanwhile",    true,  true },
        {"UnderAClientHeldForLongerThan35s", true,  false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        copyIdleExample();
        if (c.clientExpected) {
            writeFile("init_data.xml", kParsedInitData);
        }
        HeldLock held = HeldLock::onDirectory();
        ASSERT_TRUE(held.locked());
        if (c.released) {
            held.releaseInASecond();
        }
        const ChildRun run = runWithin(false);
        EXPECT_FALSE(run.timedOut);
        if (c.released) {
            EXPECT_EQ(run.status, 0) << readFile("stderr.txt");
            EXPECT_EQ(run.processStderr, "");
            EXPECT_TRUE(fs::exists("NEO.real.dat"));
            continue;
        }
        EXPECT_FALSE(fs::exists("stderr.txt"));
        EXPECT_FALSE(fs::exists("NEO.real.dat"));
        if (!c.clientExpected) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.processStderr, cannotStart(kDirectoryHeld));
            continue;
        }
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.processStderr, "survey: cannot start yet: " + std::string(kDirectoryHeld)
                                         + "; the client is to start the task again later\n");
        // The client reads the delay and the reason from the API's file.
        EXPECT_EQ(readFile("boinc_temporary_exit"), "600\n" + std::string(kDirectoryHeld) + "\n");
    }
}

// Runs of the program in the working directory, each with the API's removal of
// "boinc_lockfile" at its end held back (unlinkGate.cpp) until the test lets it go on.
class GatedRuns {
public:
    // How a run stands after it was started.
    enum class State { Held, Exited };
    friend std::ostream& operator<<(std::ostream& out, State state) {
        return out << (state == State::Held ? "held at its end" : "exited");
    }

    ~GatedRuns() {
        for (const Run& run : runs_) {
            letGo(run.pid);
        }
        for (Run& run : runs_) {
            waitFor(run);
        }
    }

    // Starts a run; returns its index.
    std::size_t start() {
        std::vector<std::string> settings = {std::string("LD_PRELOAD=") + UNLINK_GATE_LIBRARY,
                                             "VELK_TEST_UNLINK_GATE=" + gate_.path().string()};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            settings.emplace_back(*variable);
        }
        std::vector<char*> environment;
        for (std::string& setting : settings) {
            environment.push_back(setting.data());
        }
        environment.push_back(nullptr);
        const std::string err = gate_.file("stderr." + std::to_string(runs_.size()));
        writeFile(err, "");
        char* const arguments[] = {const_cast<char*>(SURVEY_PROGRAM), nullptr};
        const pid_t child = fork();
        if (child == 0) {
            const int out = ::open(err.c_str(), O_WRONLY | O_APPEND);
            if (out < 0 || ::dup2(out, STDERR_FILENO) < 0) {
                _exit(125);
            }
            ::execve(SURVEY_PROGRAM, arguments, environment.data());
            _exit(127);
        }
        runs_.push_back(Run{child, err});
        return runs_.size() - 1;
    }

    // Waits until a run either reaches the removal of "boinc_lockfile" at its end (so it did its
    // work, and the API has released its lock) or exits.
    State standing(std::size_t index) {
        Run& run = runs_.at(index);
        const std::string held = gate_.file("held." + std::to_string(run.pid));
        for (int waits = 0; waits < kRunLimit_s * 50; ++waits) {
            if (fs::exists(held)) {
                return State::Held;
            }
            if (reaped(run, WNOHANG)) {
                return State::Exited;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return fs::exists(held) ? State::Held : State::Exited;
    }

    // Lets a run held at its end go on, and waits for it to exit; returns its exit status (-1
    // when it did not exit normally).
    int finish(std::size_t index) {
        Run& run = runs_.at(index);
        letGo(run.pid);
        waitFor(run);
        return run.status;
    }

    int status(std::size_t index) const { return runs_.at(index).status; }
    std::string processStderr(std::size_t index) const { return readFile(runs_.at(index).err); }

private:
    struct Run {
        pid_t pid;
        std::string err;
        bool ended = false;
        int status = -1;
    };

    void letGo(pid_t pid) const { writeFile(gate_.file("go." + std::to_string(pid)), ""); }

    // Whether the run has ended (waiting for it as the options say), noting its status.
    static bool reaped(Run& run, int options) {
        if (run.ended) {
            return true;
        }
        int wait = 0;
        if (::waitpid(run.pid, &wait, options) != run.pid) {
            return false;
        }
        run.ended = true;
        run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        return true;
    }

    static void waitFor(Run& run) {
        if (run.ended) {
            return;
        }
        int wait = 0;
        bool timedOut = false;
        if (survey_test::waitWithin(run.pid, kRunLimit_s, wait, timedOut) == run.pid) {
            run.ended = true;
            run.status = WIFEXITED(wait) && !timedOut ? WEXITSTATUS(wait) : -1;
        }
    }

    ScratchDirectory gate_;
    std::vector<Run> runs_;
};

// The API ends a run by releasing its lock on "boinc_lockfile" and then removing the file. A run
// started in between locks the file that is about to go; every run after it creates the file
// anew and locks that one. Yet a run started while another one's process lives is refused (its
// lock on the directory lasts until its process ends), and once the other is gone a run goes
// on as usual. Each run is held at its end, between the API's release and its removal.
TEST(BoincFilesTest, RunStartedWhileAnotherEndsIsRefusedAndTheLockHoldsForLaterRuns) {
    ScratchWorkingDirectory scratch;
    copyIdleExample();
    GatedRuns runs;

    const std::size_t ending = runs.start();
    ASSERT_EQ(runs.standing(ending), GatedRuns::State::Held) << runs.processStderr(ending);
    {
        // The window: the file is there, and the API holds no lock on it.
        const int file = ::open("boinc_lockfile", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(file, F_GETLK, &lock), 0);
        ::close(file);
        EXPECT_EQ(lock.l_type, F_UNLCK);
    }

    const std::size_t between = runs.start();
    EXPECT_EQ(runs.standing(between), GatedRuns::State::Exited);
    EXPECT_EQ(runs.status(between), 1);
    EXPECT_EQ(runs.processStderr(between), cannotStart(kDirectoryHeld));

    EXPECT_EQ(runs.finish(ending), 0);
    const std::size_t after = runs.start();
    ASSERT_EQ(runs.standing(after), GatedRuns::State::Held) << runs.processStderr(after);
    // A run started while that one ends is refused as well.
    const std::size_t next = runs.start();
    EXPECT_EQ(runs.standing(next), GatedRuns::State::Exited);
    EXPECT_EQ(runs.status(next), 1);
    EXPECT_EQ(runs.processStderr(next), cannotStart(kDirectoryHeld));
    EXPECT_EQ(runs.finish(after), 0);
    EXPECT_TRUE(fs::exists("NEO.real.dat"));
}

}  // namespace
