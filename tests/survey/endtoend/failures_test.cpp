// The survey program run as a child in working directories that a careless or hostile user
// prepared: a run that cannot start, outputs that are links or directories, limits on files,
// a full disk and a checkpoint of other inputs. Every run that cannot do its work ends with
// exit status 1 and says why, in "stderr.txt" or, when that cannot take it, on its own standard
// error; nothing is written through a link; no restart mixes the results of different inputs.

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/endtoend/surveyProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using survey_test::ChildRun;
using survey_test::copySmallExample;
using survey_test::kIdleTelescopes;
using survey_test::runSurveyProcess;
using test_support::contains;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// --- a run that cannot start ---------------------------------------------------------------

TEST(FailuresTest, RunThatCannotStartSaysWhyOnItsOwnStandardError) {
    {
        SCOPED_TRACE("StderrTxtIsADirectory");
        ScratchWorkingDirectory scratch;
        copySmallExample();
        fs::create_directory("stderr.txt");
        const ChildRun run = runSurveyProcess();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.processStderr,
                  "survey: cannot start: the BOINC API cannot start (error -108: fopen() failed): "
                  "stderr.txt cannot be opened for appending in the working directory: Is a "
                  "directory\n");
        EXPECT_FALSE(fs::exists("realNEO.dat"));
        EXPECT_FALSE(fs::exists("NEO.real.dat"));
    }
    {
        // This process holds the lock the program takes: another run going on there.
        SCOPED_TRACE("LockFileHeldByARunningRun");
        ScratchWorkingDirectory scratch;
        copySmallExample();
        const int lockFile = ::open("boinc_lockfile", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(lockFile, 0);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(lockFile, F_SETLK, &lock), 0);
        const ChildRun run = runSurveyProcess();
        ::close(lockFile);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.processStderr,
                  "survey: cannot start: another run is going on in this working directory "
                  "(process "
                      + std::to_string(::getpid()) + " holds boinc_lockfile)\n");
        EXPECT_FALSE(fs::exists("stderr.txt"));
        EXPECT_FALSE(fs::exists("realNEO.dat"));
    }
    {
        // The child meets file permissions as any user does: a process of root loses the
        // capability to override them from its bounding set, so the program does not get it.
        SCOPED_TRACE("ReadOnlyDirectory");
        ScratchWorkingDirectory scratch;
        copySmallExample();
        fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                 | fs::perms::group_exec);
        const ChildRun run = runSurveyProcess([] {
            return ::geteuid() != 0 || ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0;
        });
        fs::permissions(".", fs::perms::owner_all);
        if (run.status == 125) {
            GTEST_SKIP() << "this process cannot take from a child the capability to override "
                            "file permissions, so no directory is read-only to the program";
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.processStderr,
                  "survey: cannot start: the working directory cannot be written: Permission "
                  "denied\n");
    }
}

// --- outputs that are links or directories ---------------------------------------------------

struct OutputCase {
    const char* name;
    void (*prepare)();  // in the working directory; "outside.txt" lies in another one
    int status;
    const char* report;  // a line of "stderr.txt" (status 1)
};

// "../outside.txt" relative to the working directory: a file outside it.
const char* const kOutside = "../outside.txt";

// Makes a directory "work" in the working directory, beside a file "outside.txt" that holds
// "keep\n" (kOutside from "work"), moves into it and puts the small example there with idle
// telescopes. The scratch working directory it is made in takes the process back at its end.
void enterWorkBesideAnOutsideFile() {
    writeFile("outside.txt", "keep\n");
    fs::create_directory("work");
    fs::current_path("work");
    copySmallExample();
    writeFile("telescope.conf", kIdleTelescopes);
}

TEST(FailuresTest, OutputsAreNeverWrittenThroughLinks) {
    const std::vector<OutputCase> cases = {
        {"SampledPopulationIsASymbolicLinkOutside",
         [] { fs::create_symlink(kOutside, "realNEO.dat"); },                                            0, nullptr},
        {"SampledPopulationIsAHardLinkOfAnInput",
         [] { fs::create_hard_link("param.conf", "syntheticNEO.dat"); },                                 0, nullptr},
        {"SampledPopulationIsALinkToAFullDevice",
         [] { fs::create_symlink("/dev/full", "realNEO.dat"); },                                         0, nullptr},
        {"TableIsASymbolicLinkToAnInput",
         [] { fs::create_symlink("telescope.conf", "NEO.real.dat"); },                                   0, nullptr},
        {"SampledPopulationIsADirectory",           [] { fs::create_directories("realNEO.dat/kept"); },  1,
         "error: cannot rename file realNEO.dat.tmp to realNEO.dat: Is a directory"                                },
        {"PointingLogIsASymbolicLinkToAnInput",
         [] { fs::create_symlink("param.conf", "tp.568.MaunaKea.log"); },                                1,
         "error: cannot open file tp.568.MaunaKea.log as the pointing log of telescope "
         "[MaunaKea]: it is a symbolic link"                                                                       },
        {"PointingLogIsAHardLinkOfAnInput",
         [] { fs::create_hard_link("telescope.conf", "tp.G96.MtLemmon.log"); },                          1,
         "error: cannot open file tp.G96.MtLemmon.log as the pointing log of telescope "
         "[MtLemmon]: it has 2 hard links"                                                                         },
        {"PointingLogIsADirectory",                 [] { fs::create_directory("tp.568.MaunaKea.log"); }, 1,
         "error: cannot open file tp.568.MaunaKea.log as the pointing log of telescope "
         "[MaunaKea]: Is a directory"                                                                              },
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        enterWorkBesideAnOutsideFile();
        const std::string inputs = readFile("param.conf") + readFile("telescope.conf");
        c.prepare();

        const ChildRun run = runSurveyProcess();
        const std::string err = readFile("stderr.txt");
        EXPECT_EQ(run.status, c.status) << err;
        EXPECT_EQ(readFile(kOutside), "keep\n");
        EXPECT_EQ(readFile("param.conf") + readFile("telescope.conf"), inputs);
        if (c.status == 0) {
            for (const char* output : {"realNEO.dat", "syntheticNEO.dat", "NEO.real.dat"}) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(output))) << output;
                EXPECT_EQ(fs::hard_link_count(output), 1u) << output;
            }
            EXPECT_EQ(countOf(readFile("realNEO.dat"), "\r\n"), 300);
        } else {
            EXPECT_EQ(countOf(err, c.report), 1) << err;
            EXPECT_EQ(countOf(err, "error: the run ends with exit status 1: "), 1) << err;
            EXPECT_FALSE(fs::exists("NEO.real.dat"));
        }
    }
}

// A standalone run has no client, so no name stands for another file: a file that holds a
// client's link ("<soft_link>...</soft_link>", as in a slot directory copied elsewhere) is the
// file of that name. An output there is written over, or replaced, as any earlier one; an input
// is read as it is (here it is no parameter file); the file that the link names is neither read
// nor written.
TEST(FailuresTest, StandaloneRunTakesEveryNameAsTheFileOfItsDirectory) {
    struct Case {
        const char* name;
        const char* file;    // holds a client's link to the target
        const char* target;  // from the working directory
        int status;
        const char* report;  // a line of "stderr.txt" (status 1)
    };
    const std::vector<Case> cases = {
        {"PointingLogLinksOutside",       "tp.568.MaunaKea.log", kOutside,        0, nullptr},
        {"PointingLogLinksToAFullDevice", "tp.G96.MtLemmon.log", "/dev/full",     0, nullptr},
        {"TableLinksOutside",             "NEO.real.dat",        kOutside,        0, nullptr},
        {"InputLinksOutside",             "param.conf",          "../param.conf", 1,
         "error: param.conf line 1, orbit_a_AU_min: [<soft_link>../param.conf</soft_link>] is "
         "not a decimal number"                                                             },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        enterWorkBesideAnOutsideFile();
        // The input that the link names is the one the run would use.
        fs::copy_file("param.conf", "../param.conf");
        const std::string link = std::string("<soft_link>") + c.target + "</soft_link>";
        writeFile(c.file, link);

        const ChildRun run = runSurveyProcess();
        const std::string err = readFile("stderr.txt");
        EXPECT_EQ(run.status, c.status) << err;
        EXPECT_EQ(readFile(kOutside), "keep\n");
        if (c.status == 0) {
            // The idle telescopes point nowhere: the log is written over with nothing, and the
            // table holds no sighting.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.file)));
            EXPECT_EQ(readFile(c.file), "");
            EXPECT_EQ(countOf(readFile("realNEO.dat"), "\r\n"), 300);
        } else {
            EXPECT_EQ(readFile(c.file), link);
            EXPECT_EQ(countOf(err, c.report), 1) << err;
            EXPECT_EQ(countOf(err, "error: the run ends with exit status 1: "), 1) << err;
            EXPECT_FALSE(fs::exists("NEO.real.dat"));
        }
    }
}

// The lock that the BOINC API takes, or the directory itself, cannot serve the run: the run ends
// at once with status 1 and says why, having written nothing. The API would try for the lock
// for 35 s and then end with status 0, having done nothing.
TEST(FailuresTest, LockOrDirectoryThatCannotServeTheRunEndsItAtOnce) {
    struct Case {
        const char* name;
        void (*prepare)();
        bool asAnyUser;  // without the capability to override file permissions
        const char* processStderr;
    };
    const std::vector<Case> cases = {
        {"LockFileIsADirectory",                    [] { fs::create_directory("boinc_lockfile"); }, false,
         "survey: cannot start: boinc_lockfile cannot be opened: Is a directory\n"                                                                                                     },
        {"LockFileIsAFIFO",                         [] { ::mkfifo("boinc_lockfile", 0644); },       false,
         "survey: cannot start: boinc_lockfile cannot be opened: No such device or address\n"                                                                                          },
        {"LockFileIsNotWritable",
         [] {
             writeFile("boinc_lockfile", "");
             fs::permissions("boinc_lockfile", fs::perms::owner_read);
         },                                                                                         true,  "survey: cannot start: boinc_lockfile cannot be opened: Permission denied\n"},
        {"ReadOnlyDirectoryWithAWritableStderrTxt",
         [] {
             writeFile("stderr.txt", "");
             fs::permissions("stderr.txt", fs::perms::owner_read | fs::perms::owner_write
                                               | fs::perms::others_write);
             fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
         },                                                                                         true,
         "survey: cannot start: the working directory cannot be written: Permission denied\n"                                                                                          },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        copySmallExample();
        writeFile("telescope.conf", kIdleTelescopes);
        c.prepare();
        const auto start = std::chrono::steady_clock::now();
        // The API would wait 35 s for a lock that is not to be had, or for ever on a FIFO.
        const ChildRun run = runSurveyProcess(
            [&c] {
                return !c.asAnyUser || ::geteuid() != 0
                       || ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0;
            },
            60);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(run.timedOut);
        fs::permissions(".", fs::perms::owner_all);
        if (run.status == 125) {
            GTEST_SKIP() << "this process cannot take from a child the capability to override "
                            "file permissions";
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.processStderr, c.processStderr);
        EXPECT_LT(elapsed, std::chrono::seconds(20));
        EXPECT_FALSE(fs::exists("realNEO.dat"));
        EXPECT_FALSE(fs::exists("NEO.real.dat"));
    }
}

// Runs started at the same instant in one directory: each one that does not have the lock says
// so and ends with status 1 at once; none waits for the lock, nor ends with status 0 having done
// nothing.
TEST(FailuresTest, RunsStartedTogetherInOneDirectoryNeverBothGoOn) {
    constexpr int kRuns = 4;
    int refused = 0;
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        ScratchWorkingDirectory scratch;
        copySmallExample();
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        const test_support::ScratchDirectory elsewhere;
        pid_t children[kRuns];
        for (int k = 0; k < kRuns; ++k) {
            const std::string err = elsewhere.file("stderr" + std::to_string(k));
            writeFile(err, "");
            children[k] = fork();
            if (children[k] == 0) {
                // all wait for the gate to open, then start the program together
                ::close(gate[1]);
                char byte;
                const int out = ::open(err.c_str(), O_WRONLY | O_APPEND);
                if (out < 0 || ::dup2(out, STDERR_FILENO) < 0 || ::read(gate[0], &byte, 1) != 0) {
                    _exit(125);
                }
                execl(SURVEY_PROGRAM, SURVEY_PROGRAM, static_cast<char*>(nullptr));
                _exit(127);
            }
        }
        ::close(gate[0]);
        const auto start = std::chrono::steady_clock::now();
        ::close(gate[1]);
        int completed = 0;
        for (int k = 0; k < kRuns; ++k) {
            SCOPED_TRACE(k);
            int status = 0;
            bool timedOut = false;
            ASSERT_EQ(survey_test::waitWithin(children[k], 60, status, timedOut), children[k]);
            EXPECT_FALSE(timedOut);
            ASSERT_TRUE(WIFEXITED(status));
            const std::string err = readFile(elsewhere.file("stderr" + std::to_string(k)));
            if (WEXITSTATUS(status) == 0) {
                ++completed;
                continue;
            }
            ++refused;
            EXPECT_EQ(WEXITSTATUS(status), 1);
            bool namesAnother = false;
            for (int other = 0; other < kRuns; ++other) {
                namesAnother = namesAnother
                               || err == "survey: cannot start: another run is going on in this "
                                         "working directory (process "
                                             + std::to_string(children[other])
                                             + " holds boinc_lockfile)\n";
            }
            EXPECT_TRUE(namesAnother) << err;
        }
        // the API, when it cannot have the lock, tries for 35 s and ends with status 0
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_GE(completed, 1);
        EXPECT_TRUE(fs::exists("NEO.real.dat"));
    }
    EXPECT_GT(refused, 0);
}

// The BOINC API writes "boinc_finish_called" through whatever has the name: a link in its place
// is removed first, and what it led to is left as it was, whatever the status of the run.
TEST(FailuresTest, FinishFileIsNeverWrittenThroughALink) {
    struct Case {
        const char* name;
        void (*prepare)();
        int status;
    };
    const std::vector<Case> cases = {
        {"SymbolicLinkOutsideAtTheEnd",    [] { fs::create_symlink(kOutside, "boinc_finish_called"); },
         0                                                                                                         },
        {"SymbolicLinkOutsideWhenRefused",
         [] {
             fs::create_symlink(kOutside, "boinc_finish_called");
             fs::remove("param.conf");
         },                                                                                                       1},
        {"HardLinkOfAnInput",              [] { fs::create_hard_link("telescope.conf", "boinc_finish_called"); },
         0                                                                                                         },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        enterWorkBesideAnOutsideFile();
        c.prepare();

        const ChildRun run = runSurveyProcess();
        EXPECT_EQ(run.status, c.status) << readFile("stderr.txt");
        EXPECT_EQ(readFile(kOutside), "keep\n");
        EXPECT_EQ(readFile("telescope.conf"), kIdleTelescopes);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("boinc_finish_called")));
        EXPECT_EQ(fs::hard_link_count("boinc_finish_called"), 1u);
    }
}

// --- limits ------------------------------------------------------------------------------------

// Seventy telescopes and a limit of 64 open files: the logs past the limit cannot be opened,
// and the run ends before it writes anything. The reports name each log that could not be
// opened; the run ends at the first file it then needs and cannot open (the per-NEO logs of
// the populations are looked for before the pointing logs are checked), for the same reason.
TEST(FailuresTest, PointingLogsPastTheOpenFileLimitEndTheRun) {
    ScratchWorkingDirectory scratch;
    copySmallExample();
    std::string list;
    for (int k = 1; k <= 70; ++k) {
        list += "1 3019 3019 " + std::to_string(k) + " 21.5 3.0 60 30 40 1 60 5 568 T"
                + std::to_string(k) + "\n";
    }
    writeFile("telescope.conf", list);
    const ChildRun run = runSurveyProcess([] {
        const rlimit limit = {64, 64};
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    });
    const std::string err = readFile("stderr.txt");
    EXPECT_EQ(run.status, 1) << err;
    EXPECT_GE(countOf(err, "as the pointing log of telescope [T70]: Too many open files"), 1)
        << err;
    const std::string lastWords = "error: the run ends with exit status 1: ";
    EXPECT_EQ(countOf(err, lastWords), 1) << err;
    const std::size_t reason = err.find(lastWords);
    ASSERT_NE(reason, std::string::npos) << err;
    const std::string line = err.substr(reason, err.find('\n', reason) - reason);
    const std::string cause = ": Too many open files";
    EXPECT_TRUE(line.size() > cause.size()
                && line.compare(line.size() - cause.size(), cause.size(), cause) == 0)
        << line;
    EXPECT_FALSE(fs::exists("realNEO.dat"));
    EXPECT_FALSE(fs::exists("NEO.real.dat"));
}

// A file-size limit makes a write fail (EFBIG) rather than kill the program (SIGXFSZ). At 16 kB
// the sampled real population (21,000 bytes) is the first file past it; at 22 kB that is
// "stderr.txt" itself, and then a generator state of the first checkpoint, so the last words go
// to the program's own standard error.
TEST(FailuresTest, FileSizeLimitFailsAWriteInsteadOfKillingTheRun) {
    struct Case {
        const char* name;
        rlim_t limit;
        const char* reason;
        bool stderrTxtCut;
    };
    const std::vector<Case> cases = {
        {"SampledPopulationPastTheLimit",      16 * 1024,
         "cannot write file realNEO.dat.tmp: File too large",              false},
        {"StderrTxtAndThenAStatePastTheLimit", 22 * 1024,
         "cannot write file sky.RNG.568.MaunaKea.bin.tmp: File too large", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        copySmallExample();
        static rlim_t limit;
        limit = c.limit;
        const ChildRun run = runSurveyProcess([] {
            const rlimit fileSize = {limit, limit};
            return ::setrlimit(RLIMIT_FSIZE, &fileSize) == 0;
        });
        const std::string err = readFile("stderr.txt");
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(fs::exists("NEO.real.dat"));
        if (c.stderrTxtCut) {
            EXPECT_EQ(run.processStderr, std::string("survey: exit status 1: ") + c.reason
                                             + " (stderr.txt could not take every line of the "
                                               "run)\n");
            EXPECT_EQ(fs::file_size("stderr.txt"), c.limit);
        } else {
            EXPECT_EQ(run.processStderr, "");
            EXPECT_EQ(
                countOf(err, std::string("error: the run ends with exit status 1: ") + c.reason), 1)
                << err;
        }
    }
}

// --- a full disk ---------------------------------------------------------------------------

// A tmpfs of its own as the working directory while it lives; mounting needs root (or the
// capability to administer the system).
class TmpfsWorkingDirectory {
public:
    explicit TmpfsWorkingDirectory(const std::string& size) : previous_(fs::current_path()) {
        mounted_ =
            ::mount("tmpfs", scratch_.path().c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        error_ = errno;
        if (mounted_) {
            fs::current_path(scratch_.path());
        }
    }
    ~TmpfsWorkingDirectory() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        if (mounted_) {
            ::umount2(scratch_.path().c_str(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    std::string why() const { return std::strerror(error_); }
    bool resize(const std::string& size) {
        return ::mount("tmpfs", scratch_.path().c_str(), "tmpfs", MS_REMOUNT,
                       ("size=" + size).c_str())
               == 0;
    }

private:
    test_support::ScratchDirectory scratch_;
    fs::path previous_;
    bool mounted_ = false;
    int error_ = 0;
};

// Disks of 96 kB to 1 MB fill up at different points of a run: in a per-NEO log, a pointing
// log, a generator state of a checkpoint. The run ends with status 1 and says why; given room,
// the same directory then runs on to the tables of an uninterrupted run.
TEST(FailuresTest, FullDiskEndsTheRunSayingWhyAndARestartWithRoomFinishesIt) {
    std::string real, synthetic;
    {
        ScratchWorkingDirectory scratch;
        copySmallExample();
        ASSERT_EQ(runSurveyProcess().status, 0) << readFile("stderr.txt");
        real = readFile("NEO.real.dat");
        synthetic = readFile("NEO.synthetic.dat");
    }
    for (const char* size : {"96k", "130k", "200k", "260k", "400k", "1m"}) {
        SCOPED_TRACE(size);
        TmpfsWorkingDirectory disk(size);
        if (!disk.mounted()) {
            GTEST_SKIP() << "a full disk is a tmpfs of a few kB, and this process cannot mount "
                            "one: "
                         << disk.why();
        }
        copySmallExample();
        const ChildRun full = runSurveyProcess();
        const std::string err = readFile("stderr.txt");
        EXPECT_EQ(full.signal, 0);
        ASSERT_EQ(full.status, 1) << err;
        EXPECT_TRUE(contains(err, "error: the run ends with exit status 1: ")
                    || contains(full.processStderr, "survey: exit status 1: "))
            << err << full.processStderr;
        EXPECT_TRUE(contains(err, "No space left on device")
                    || contains(full.processStderr, "No space left on device"));
        EXPECT_FALSE(fs::exists("NEO.real.dat"));

        ASSERT_TRUE(disk.resize("64m"));
        const ChildRun restarted = runSurveyProcess();
        ASSERT_EQ(restarted.status, 0) << readFile("stderr.txt");
        EXPECT_EQ(readFile("NEO.real.dat"), real);
        EXPECT_EQ(readFile("NEO.synthetic.dat"), synthetic);
    }
}

// --- a checkpoint of other inputs --------------------------------------------------------------

// A finished run leaves its last checkpoint. The directory run again after an input was edited
// is refused: the tables stay those of the earlier inputs, and the report asks for a clean
// directory.
TEST(FailuresTest, CheckpointOfOtherInputsIsRefused) {
    struct Edit {
        const char* name;
        const char* file;
        const char* from;
        const char* to;
    };
    const std::vector<Edit> edits = {
        {"LimitingMagnitude", "telescope.conf", " 21.5 3.0 ", " 21.5004 3.0 "},
        {"Threshold",         "param.conf",     "\n0.5\n",    "\n0.6\n"      },
        {"PopulationRequest", "realNEO.gen",    "300 1",      "301 1"        },
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        ScratchWorkingDirectory scratch;
        copySmallExample();
        ASSERT_EQ(runSurveyProcess().status, 0) << readFile("stderr.txt");
        ASSERT_TRUE(fs::exists("checkpoint.dat"));
        ASSERT_TRUE(fs::exists("checkpoint.inputs"));
        const std::string real = readFile("NEO.real.dat");
        const std::string synthetic = readFile("NEO.synthetic.dat");

        std::string text = readFile(e.file);
        const std::size_t at = text.find(e.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(e.from).size(), e.to);
        writeFile(e.file, text);
        const ChildRun again = runSurveyProcess();
        const std::string err = readFile("stderr.txt");
        EXPECT_EQ(again.status, 1) << err;
        EXPECT_EQ(countOf(err, "error: checkpoint.dat belongs to other inputs: "), 1) << err;
        EXPECT_EQ(countOf(err, "start it in a clean directory"), 1) << err;
        EXPECT_EQ(readFile("NEO.real.dat"), real);
        EXPECT_EQ(readFile("NEO.synthetic.dat"), synthetic);
    }
}

}  // namespace
