// A finished run's directory run again: the restart state it holds is read as any input, and the
// run goes on from its last checkpoint only with the inputs that checkpoint was computed with.
// A checkpoint of other inputs (another kernel or site table where the run reads them, another
// order of telescopes that share steps), restart state that is damaged, not a file or outside
// the survey's times: the run ends with status 1, says why, and every file of the directory
// stays as it was. What does not take part in the results (the cache switch, the kernel and the
// site table where the run does not read them, the order of telescopes that share no step) may
// change: the run then writes the tables it wrote before.

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/endtoend/kernelEdits.h"
#include "survey/endtoend/surveyProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using survey_test::copySmallExample;
using survey_test::replace;
using survey_test::snapshot;
using test_support::contains;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchDirectory;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// The text with its first `from` replaced by `to`.
std::string edited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A file of the working directory with its first `from` replaced by `to`.
std::function<void()> edit(const std::string& name, const std::string& from,
                           const std::string& to) {
    return [name, from, to] { replace(name, edited(readFile(name), from, to)); };
}

// The kernel of the directory with a change to every record of one body.
std::function<void()> kernelEdit(int body, double addedToTheConstantTerm) {
    return [body, addedToTheConstantTerm] {
        replace("de405.bsp", survey_test::kernelWithRecordsChanged(
                                 readFile(fs::read_symlink("de405.bsp")), body,
                                 [addedToTheConstantTerm](double* record, int) {
                                     record[2] += addedToTheConstantTerm;  // x, km
                                 }));
    };
}

std::function<void()> linkTo(const std::string& name, const std::string& target) {
    return [name, target] {
        fs::remove(name);
        fs::create_symlink(target, name);
    };
}

bool isNotAPointingLog(const std::string& name) {
    return name.compare(0, 3, "tp.") != 0 || name.size() < 7
           || name.compare(name.size() - 4, 4, ".log") != 0;
}

struct RerunCase {
    const char* name;
    std::function<void()> change;      // made in a copy of the finished run's directory
    int status;                        // 1: refused, 0: the same tables again
    std::vector<std::string> reports;  // texts each expected in "stderr.txt"
};

class FinishedRunTest : public testing::Test {
protected:
    // The finished run: the small example, two checkpoints and its tables.
    void SetUp() override {
        const fs::path previous = fs::current_path();
        fs::current_path(finished_.path());
        copySmallExample();
        for (const auto& change : extraSetUp_) {
            change();
        }
        const int status = survey_test::runSurvey();
        fs::current_path(previous);
        ASSERT_EQ(status, 0) << readFile(finished_.path() / "stderr.txt");
        ASSERT_TRUE(fs::exists(finished_.path() / "checkpoint.dat"));
        real_ = readFile(finished_.path() / "NEO.real.dat");
        synthetic_ = readFile(finished_.path() / "NEO.synthetic.dat");
        ASSERT_FALSE(real_.empty() && synthetic_.empty());
    }

    void expectRerun(const std::vector<RerunCase>& cases) {
        for (const RerunCase& c : cases) {
            SCOPED_TRACE(c.name);
            ScratchWorkingDirectory scratch;
            survey_test::copyRunDirectory(finished_.path());
            c.change();
            const std::map<std::string, std::string> before = snapshot();

            bool timedOut = false;
            EXPECT_EQ(survey_test::runSurveyWithin(survey_test::kSmallRunTimeLimit_S, timedOut), c.status);
            EXPECT_FALSE(timedOut);
            const std::string err = readFile("stderr.txt");
            for (const std::string& report : c.reports) {
                EXPECT_EQ(countOf(err, report), 1) << "missing [" << report << "] in\n" << err;
            }
            if (c.status == 0) {
                EXPECT_EQ(readFile("NEO.real.dat"), real_);
                EXPECT_EQ(readFile("NEO.synthetic.dat"), synthetic_);
                // the pointing logs too, written over from the checkpoint with the same lines
                for (const auto& log : survey_test::directorySnapshot(isNotAPointingLog)) {
                    EXPECT_EQ(log.second, readFile(finished_.path() / log.first)) << log.first;
                }
            } else {
                EXPECT_EQ(countOf(err, "error: the run ends with exit status 1: "), 1) << err;
                EXPECT_TRUE(snapshot() == before) << "a file changed";
            }
        }
    }

    const fs::path& finishedDirectory() const { return finished_.path(); }

    std::vector<std::function<void()>> extraSetUp_;
    ScratchDirectory elsewhere_;
    std::string real_, synthetic_;

private:
    ScratchDirectory finished_;
};

// What the checkpoint was computed with, changed where the run reads it: refused. Changed where
// it does not: the same tables.
TEST_F(FinishedRunTest, KernelAndSiteTableAreThoseOfTheCheckpoint) {
    const std::string otherInputs = "error: checkpoint.dat belongs to other inputs: ";
    // clang-format off
    expectRerun({
        {"AnotherKernel: the Moon one metre away", kernelEdit(301, 1e-3), 1,
         {otherInputs + "\"ephemeris de405.bsp data="}},
        {"AnotherSiteConstant: Mauna Kea's rho cos in its last digit",
         edit("obscode.dat", "568 204.5278 0.94171", "568 204.5278 0.94172"), 1,
         {otherInputs + "\"telescope MaunaKea "}},
        {"KernelChangedWhereTheRunDoesNotRead: Mars off its barycentre", kernelEdit(499, 1.0), 0,
         {}},
        {"SiteTableChangedInAnotherRow: Lincoln Laboratory",
         edit("obscode.dat", "704 253.340930.831869", "704 253.340940.831869"), 0, {}},
    });
    // clang-format on
}

// Restart state that is damaged, not a file, or not of these inputs: refused with what is wrong
// and what to do, nothing changed (a read of it never blocks or runs on without end).
TEST_F(FinishedRunTest, RestartStateThatCannotBeUsedIsRefused) {
    const std::string fifo = elsewhere_.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string cleanDirectory =
        "so the run does not go on: start it in a clean directory (or remove checkpoint.dat to "
        "start this one from the beginning)";
    const std::string recordCannotTell = ": it cannot tell which inputs checkpoint.dat belongs to";
    // clang-format off
    expectRerun({
        {"RecordIsADirectory", [] {
             fs::remove("checkpoint.inputs");
             fs::create_directory("checkpoint.inputs");
         }, 1,
         {"error: checkpoint.inputs is a directory, not a file" + recordCannotTell, cleanDirectory}},
        {"RecordIsAFIFO", linkTo("checkpoint.inputs", fifo), 1,
         {"error: checkpoint.inputs is a FIFO, not a file" + recordCannotTell}},
        {"RecordIsZeros", linkTo("checkpoint.inputs", "/dev/zero"), 1,
         {"error: checkpoint.inputs is a character device, not a file" + recordCannotTell}},
        {"RecordWithoutItsLastLineEnd", [] {
             const std::string record = readFile("checkpoint.inputs");
             replace("checkpoint.inputs", record.substr(0, record.size() - 1));
         }, 1,
         {"error: checkpoint.inputs is damaged (its last line is cut: [ephemeris de405.bsp data="}},
        {"RecordOfGarbage", [] { replace("checkpoint.inputs", "\x89PNG\r\n\x1a\n"); }, 1,
         {"error: checkpoint.inputs is damaged (it holds a byte that is not printable text)"}},
        {"RecordOfTheEarlierProgram", edit("checkpoint.inputs", "survey inputs 2\n", "survey inputs\n"),
         1,
         {"error: checkpoint.inputs was written by an earlier version of the program, which did "
          "not record the ephemeris data that checkpoint.dat was computed with"}},
        {"TimeFileIsAFIFO", linkTo("checkpoint.dat", fifo), 1,
         {"error: the run ends with exit status 1: checkpoint.dat is a FIFO, not a file"}},
        {"TimeAfterTheStopTime", [] { replace("checkpoint.dat", "212074372800000000\r\n"); }, 1,
         {"error: checkpoint.dat holds the time 212074372800000000 us, outside the survey's times "
          "[211813531200000000, 212074286400000000) us (from J2000 to the stop time); no step of "
          "a run of these inputs is made at that time"}},
        {"GeneratorStateIsZeros", linkTo("sky.RNG.568.MaunaKea.bin", "/dev/zero"), 1,
         {"error: sky.RNG.568.MaunaKea.bin is a character device, not a file, the generator "
          "state of telescope [MaunaKea] for the checkpoint at "}},
        {"GeneratorStateIsMissing", [] { fs::remove("sky.RNG.691.KittPeak.bin"); }, 1,
         {"error: cannot open file sky.RNG.691.KittPeak.bin: No such file or directory, the "
          "generator state of telescope [KittPeak] for the checkpoint at "}},
        {"PointingLogIsAFIFO", [] {
             fs::remove("tp.G96.MtLemmon.log");
             ::mkfifo("tp.G96.MtLemmon.log", 0644);
         }, 1,
         {"error: cannot open file tp.G96.MtLemmon.log as the pointing log of telescope "
          "[MtLemmon]: it is not a plain file"}},
    });
    // clang-format on
}

// The pointing log of the Mauna Kea telescope: its lines, each with its line end, and how many of
// them lie at or before the time of the checkpoint (a line's second field is its time in
// microseconds, as "checkpoint.dat" holds it).
struct PointingLog {
    std::vector<std::string> lines;
    std::size_t upToCheckpoint = 0;
};

constexpr const char* kLogName = "tp.568.MaunaKea.log";

PointingLog pointingLog(const fs::path& directory) {
    PointingLog log;
    const std::string text = readFile(directory / kLogName);
    const long long checkpoint_US = std::stoll(readFile(directory / "checkpoint.dat"));
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t next = std::min(text.find("\r\n", p), text.size() - 2) + 2;
        const std::string line = text.substr(p, next - p);
        if (std::stoll(line.substr(line.find(' ') + 1)) <= checkpoint_US) {
            ++log.upToCheckpoint;
        }
        log.lines.push_back(line);
        p = next;
    }
    return log;
}

// The log of the directory made anew from its lines by the edit.
std::function<void()> editLog(const std::function<std::string(const PointingLog&)>& edit) {
    return [edit] { replace(kLogName, edit(pointingLog("."))); };
}

// Lines first to last (excluded), joined.
std::string joined(const PointingLog& log, std::size_t first, std::size_t last) {
    std::string text;
    for (std::size_t k = first; k < last; ++k) {
        text += log.lines[k];
    }
    return text;
}

std::string joined(const PointingLog& log) {
    return joined(log, 0, log.lines.size());
}

// The log up to the checkpoint, then the first line after it cut after `length` bytes (no more
// when `length` exceeds it): what a kill in the middle of that line's append leaves.
std::function<void()> firstLineAfterTheCheckpointCut(
    const std::function<std::size_t(const std::string&)>& length) {
    return editLog([length](const PointingLog& log) {
        const std::string& line = log.lines[log.upToCheckpoint];
        return joined(log, 0, log.upToCheckpoint) + line.substr(0, length(line));
    });
}

// A pointing log damaged at a line that may lie at or before the checkpoint time: the restart
// names the file and the line and ends with status 1, having changed no file. What a kill can
// leave of the log (the lines up to the checkpoint, then the start of the lines after it, the
// last perhaps cut anywhere) and damage after the first line later than the checkpoint: the
// restart goes on and writes the finished run's tables and logs again.
TEST_F(FinishedRunTest, PointingLogDamagedUpToTheCheckpointIsRefused) {
    const PointingLog finished = pointingLog(finishedDirectory());
    ASSERT_GE(finished.upToCheckpoint, 2u);
    ASSERT_GT(finished.lines.size(), finished.upToCheckpoint);
    const std::string checkpoint = readFile(finishedDirectory() / "checkpoint.dat");
    const std::string at = std::string(kLogName) + " line ";
    // The report that ends the run, for a first damaged line.
    const auto refusal = [&checkpoint](std::size_t line) {
        return std::string("error: ") + kLogName
               + ", the pointing log of telescope [MaunaKea], is damaged at or before the "
                 "checkpoint at "
               + checkpoint.substr(0, checkpoint.find('\r')) + " us in checkpoint.dat (line "
               + std::to_string(line) + "); the pointings up to the checkpoint cannot be "
                                        "restored, so the run does not go on";
    };
    const std::string last = std::to_string(finished.upToCheckpoint);
    const std::string afterLast = std::to_string(finished.upToCheckpoint + 1);
    // clang-format off
    expectRerun({
        {"GarbageFirst", editLog([](const PointingLog& log) { return "garbage\r\n" + joined(log); }), 1,
         {"error: " + at + "1: [garbage] is not a pointing line (field 1, the Julian date, is "
          "[garbage])", refusal(1)}},
        {"GarbageAmid", editLog([](const PointingLog& log) {
             return log.lines[0] + "garbage\r\n" + joined(log, 1, log.lines.size());
         }), 1, {"error: " + at + "2: [garbage] is not a pointing line", refusal(2)}},
        {"GarbageJustBeforeTheFirstLineAfterTheCheckpoint", editLog([](const PointingLog& log) {
             return joined(log, 0, log.upToCheckpoint) + "garbage\r\n"
                    + joined(log, log.upToCheckpoint, log.lines.size());
         }), 1, {"error: " + at + afterLast + ": [garbage]", refusal(finished.upToCheckpoint + 1)}},
        {"SoftLinkText", editLog([](const PointingLog&) { return "<soft_link>../x</soft_link>"; }), 1,
         {"error: " + at + "1: [<soft_link>../x</soft_link>] is not a pointing line", refusal(1)}},
        {"NumberCutAmid", editLog([](const PointingLog& log) {
             return log.lines[0] + log.lines[1].substr(0, log.lines[1].find('.') + 3) + "\r\n"
                    + joined(log, 2, log.lines.size());
         }), 1, {"error: " + at + "2: [", "(it ends inside field 1, the Julian date)", refusal(2)}},
        {"MissingFields", editLog([](const PointingLog& log) {
             const std::string& line = log.lines[0];
             std::size_t end = 0;
             for (int field = 0; field < 5; ++field) {
                 end = line.find_first_not_of(' ', end + 1);
                 end = line.find(' ', end);
             }
             return line.substr(0, end) + "\r\n" + joined(log, 1, log.lines.size());
         }), 1, {"error: " + at + "1: [", "(it holds 5 of the 10 fields)", refusal(1)}},
        {"NonNumericTime", editLog([](const PointingLog& log) {
             std::string line = log.lines[0];
             const std::size_t time = line.find(' ') + 1;
             line.replace(time, line.find(' ', time) - time, "2e17");
             return line + joined(log, 1, log.lines.size());
         }), 1, {"(field 2, the time, is [2e17])", refusal(1)}},
        {"NulByte", editLog([](const PointingLog& log) {
             return log.lines[0] + std::string(1, '\0') + joined(log, 1, log.lines.size());
         }), 1, {"error: " + at + "2: [?", "(it holds a NUL byte)", refusal(2)}},
        {"TooLongLine", editLog([](const PointingLog& log) {
             return log.lines[0].substr(0, log.lines[0].size() - 2) + std::string(2000, ' ') + "\r\n"
                    + joined(log, 1, log.lines.size());
         }), 1, {"(it is longer than 1023 characters)", refusal(1)}},
        {"LastLineUpToTheCheckpointCut", editLog([](const PointingLog& log) {
             const std::string& line = log.lines[log.upToCheckpoint - 1];
             return joined(log, 0, log.upToCheckpoint - 1) + line.substr(0, line.size() / 2);
         }), 1, {"error: " + at + last + ": [", refusal(finished.upToCheckpoint)}},
        {"KilledAfterTheCheckpoint",
         editLog([](const PointingLog& log) { return joined(log, 0, log.upToCheckpoint); }), 0, {}},
        {"KilledInTheTimeOfTheFirstLineAfterIt",
         firstLineAfterTheCheckpointCut([](const std::string& line) { return line.find(' ') + 4; }), 0, {}},
        {"KilledRightAfterThatTime", firstLineAfterTheCheckpointCut([](const std::string& line) {
             return line.find(' ', line.find(' ') + 1) + 1;
         }), 0, {}},
        {"KilledInItsName",
         firstLineAfterTheCheckpointCut([](const std::string& line) { return line.find('[') + 3; }), 0, {}},
        {"KilledBetweenItsCarriageReturnAndLineFeed",
         firstLineAfterTheCheckpointCut([](const std::string& line) { return line.size() - 1; }), 0, {}},
        {"DamageAfterTheFirstLineAfterTheCheckpoint", editLog([](const PointingLog& log) {
             return joined(log, 0, log.upToCheckpoint + 1) + "garbage\r\n<soft_link>../x</soft_link>";
         }), 0, {}},
    });
    // clang-format on
}

// The cache switch changes the speed of the geometry, not its results: a restart may change it.
// The order of telescopes that share steps takes part in the results: it may not.
TEST_F(FinishedRunTest, CacheSwitchMayChangeButNotTheOrderOfTelescopesThatShareSteps) {
    // clang-format off
    expectRerun({
        {"CacheSwitchOff", edit("param.conf", "\n1\n", "\n0\n"), 0, {}},
        {"OverlappingTelescopesReordered",
         edit("telescope.conf",
              "1 3016 3018 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"
              "2 3016 3018 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n",
              "2 3016 3018 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n"
              "1 3016 3018 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"), 1,
         {"error: checkpoint.dat belongs to other inputs: telescope [MtLemmon] comes before "
          "telescope [MaunaKea] now and after it in checkpoint.inputs; their windows overlap"}},
    });
    // clang-format on
}

// The per-NEO log of the NEO of a table's first record: "NEO.<seed>.<id>.log".
std::string logOfFirstRecord(const std::string& table) {
    std::istringstream line(table.substr(0, table.find('\n')));
    std::string time, seed, id;
    line >> time >> seed >> id;
    return "NEO." + seed + "." + id + ".log";
}

// A file of the working directory with text put before its content.
std::function<void()> prepend(const std::string& name, const std::string& text) {
    return [name, text] { replace(name, text + readFile(name)); };
}

// A per-NEO log holding a line that the program does not write (it writes each log whole): the
// run, a restart or one from the beginning, ends with status 1 before it writes anything, naming
// the file and the line and saying what to do. The logs as the run left them are reloaded whole:
// the same tables again.
TEST_F(FinishedRunTest, DamagedNEOLogIsRefused) {
    const std::string realLog = logOfFirstRecord(real_);
    const std::string syntheticLog = logOfFirstRecord(synthetic_);
    const std::string damaged =
        " is damaged: the program writes each per-NEO log whole, so the damage was done outside "
        "it";
    const std::string restartAdvice =
        "the run ends here, before writing anything: start it in a clean directory (or remove "
        "checkpoint.dat and the damaged logs to start this one from the beginning)";
    // clang-format off
    expectRerun({
        {"LogsAsTheRunLeftThem", [] {}, 0, {}},
        {"RealLogLineWithoutItsTelescope", [realLog] {
             const std::string log = readFile(realLog);
             const std::size_t nameAt = log.rfind(' ', log.find('\r'));
             replace(realLog, log.substr(0, nameAt) + log.substr(log.find('\r')));
         }, 1,
         {"error: " + realLog + " line 1 holds 2 of the 3 fields (time probability telescope): [",
          "error: " + realLog + " line 1" + damaged, restartAdvice,
          "error: the run ends with exit status 1: " + realLog + " line 1 is damaged; start the "
          "run in a clean directory"}},
        {"SyntheticLogLineWithGarbageAfterANumber",
         prepend(syntheticLog, "211813531200000000 0.5x 1.0 30 20 MtLemmon\r\n"), 1,
         {"error: " + syntheticLog + " line 1, field 2 (neo2obs_AU): [0.5x] is not a number; the "
          "log is damaged", restartAdvice}},
        {"RealLogWithANulByte", prepend(realLog, std::string("\0", 1)), 1,
         {"error: " + realLog + " line 1 holds a NUL byte: not a text file; the log is damaged",
          restartAdvice}},
        {"EveryLogDamaged", [] {
             for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
                 const std::string name = entry.path().filename().string();
                 if (name.compare(0, 4, "NEO.") == 0 && name.find(".log") == name.size() - 4
                     && std::count(name.begin(), name.end(), '.') == 3) {
                     replace(name, readFile(name) + "x\r\n");
                 }
             }
         }, 1,
         {"error: per-NEO logs: ... and ", " more per-NEO logs): the program writes each per-NEO "
          "log whole", restartAdvice}},
        {"FromTheBeginning", [realLog] {
             fs::remove("checkpoint.dat");
             prepend(realLog, "211813531200000000 0.5 MtLemmon extra\r\n")();
         }, 1,
         {"error: " + realLog + " line 1: text after the 3 fields (time probability telescope): "
          "[extra]; the log is damaged",
          "the run ends here, before writing anything: remove the damaged logs (this run starts "
          "from the beginning and does not use what they hold) or start it in a clean directory",
          "error: the run ends with exit status 1: " + realLog + " line 1 is damaged; remove the "
          "damaged logs or start the run in a clean directory"}},
    });
    // clang-format on
}

// Telescopes whose windows share no step may come in any order: a fresh run in the other order
// writes the same tables, and a restart in it goes on.
class SeparateWindowsTest : public FinishedRunTest {
protected:
    void SetUp() override {
        extraSetUp_.push_back([] { writeFile("telescope.conf", kSeparateTelescopes); });
        FinishedRunTest::SetUp();
    }
    static constexpr const char* kSeparateTelescopes =
        "1 3016 3017 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"
        "2 3018 3019 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n";
    static constexpr const char* kSwapped =
        "2 3018 3019 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n"
        "1 3016 3017 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n";
};

TEST_F(SeparateWindowsTest, TelescopesThatShareNoStepMayBeReordered) {
    {
        ScratchWorkingDirectory fresh;
        copySmallExample();
        writeFile("telescope.conf", kSwapped);
        ASSERT_EQ(survey_test::runSurvey(), 0) << readFile("stderr.txt");
        EXPECT_EQ(readFile("NEO.real.dat"), real_);
        EXPECT_EQ(readFile("NEO.synthetic.dat"), synthetic_);
    }
    expectRerun({
        {"Swapped", [] { replace("telescope.conf", kSwapped); }, 0, {}},
    });
}

}  // namespace
