// Checkpoint and restart of the survey: the time file "checkpoint.dat" (written atomically, as
// "%Zi" CR LF, last of all the files of a checkpoint), its validation at restart, and the state
// a restart restores (t, each telescope's generator state and pointing history).
#include "survey/restart.h"

#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "support/captureStderr.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/Tarvic.h"
#include "survey/fileSystemFailures.h"
#include "survey/neo.h"
#include "survey/neoFixtures.h"
#include "survey/oppositionTelescope.h"
#include "survey/realSky.h"
#include "survey/telescope.h"
#include "survey/telescopeFixtures.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using survey_test::us;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

velk::Time seconds(long s) {
    return velk::Time(0, 0, 0, s, 0);
}

// An opposition telescope at site 568 with generator seed 7.
osg::ref_ptr<SingleModeTelescope> makeTelescope(const std::string& name, const velk::Time& tStart,
                                                const velk::Time& tStop) {
    return survey_test::makeTelescope(name, tStart, tStop, 1, 30, 4, "568", 7);
}

// The files of the working directory whose names start with "sky.RNG.568.<name>.bin", sorted.
std::vector<std::string> stateFilesOf(const std::string& name) {
    const std::string prefix = "sky.RNG.568." + name + ".bin";
    std::vector<std::string> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(".")) {
        const std::string file = entry.path().filename().string();
        if (file.compare(0, prefix.size(), prefix) == 0) {
            files.push_back(file);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct GeneratorDeleter {
    void operator()(gsl_rng* generator) const { gsl_rng_free(generator); }
};
typedef std::unique_ptr<gsl_rng, GeneratorDeleter> UniqueGenerator;

// The next draws of a copy of a generator; the generator itself does not move.
std::vector<unsigned long> nextDraws(const gsl_rng* generator) {
    const UniqueGenerator copy(gsl_rng_clone(generator));
    std::vector<unsigned long> draws;
    for (int i = 0; i < 6; ++i) {
        draws.push_back(gsl_rng_get(copy.get()));
    }
    return draws;
}

// A telescope that records what "checkpoint.dat" holds when its own state is saved.
class RecordingTelescope : public OppositionTelescope {
public:
    RecordingTelescope(const velk::Time& t, const std::string& name)
        : OppositionTelescope(t, t + seconds(86400), velk::Double("20.5"), velk::Double("2"),
                              velk::Double("60"), velk::Double("30"), velk::Double("90"), 1, 30, 4,
                              "568", name, 7) {}
    void prepareCheckpoint(const velk::Time& t) override {
        timeFileSeen = std::filesystem::exists("checkpoint.dat") ? readFile("checkpoint.dat")
                                                                 : std::string("<absent>");
        OppositionTelescope::prepareCheckpoint(t);
    }
    void commitCheckpoint(const velk::Time& t) override {
        timeFileSeenAtCommit = readFile("checkpoint.dat");
        OppositionTelescope::commitCheckpoint(t);
    }
    std::string timeFileSeen;
    std::string timeFileSeenAtCommit;
};

// --- writing ---------------------------------------------------------------------------------

struct TimeCase {
    const char* name;
    const char* microseconds;  // decimal count, also the expected file text before CR LF
};

const std::vector<TimeCase> kTimeCases = {
    {"Zero",                "0"                             },
    {"J2000",               "211813488000000000"            },
    {"BeyondSixtyFourBits", "123456789012345678901234567890"},
    {"Negative",            "-42"                           },
};

TEST(CheckpointTest, TimeFileIsTheMicrosecondCountAsZiCrLfAndNoTemporaryIsLeft) {
    for (const TimeCase& c : kTimeCases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        writeFile("checkpoint.dat", "999\r\n");  // a previous checkpoint is replaced whole
        EXPECT_TRUE(writeCheckpoint(velk::Time::fromMicroseconds(velk::Z(c.microseconds)), {}));
        EXPECT_EQ(readFile("checkpoint.dat"), std::string(c.microseconds) + "\r\n");
        EXPECT_FALSE(std::filesystem::exists("checkpoint.dat.tmp"));

        // round trip through the restart reader
        SurveyRun run;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(readCheckpoint(run));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.t.getZ(), velk::Z(c.microseconds));
    }
}

TEST(CheckpointTest, TimeFileIsRenamedIntoPlaceAfterEveryTelescopeState) {
    ScratchWorkingDirectory scratch;
    writeFile("checkpoint.dat", "5\r\n");
    osg::ref_ptr<RecordingTelescope> first =
        survey_test::opened(new RecordingTelescope(seconds(0), "R"));
    osg::ref_ptr<RecordingTelescope> second =
        survey_test::opened(new RecordingTelescope(seconds(0), "S"));
    const TelescopeList telescopes = {first, second};

    EXPECT_TRUE(writeCheckpoint(us(77), telescopes));

    // while the states were saved the previous checkpoint was still whole; they were put in
    // place only once the new time was
    EXPECT_EQ(first->timeFileSeen, "5\r\n");
    EXPECT_EQ(second->timeFileSeen, "5\r\n");
    EXPECT_EQ(first->timeFileSeenAtCommit, "77\r\n");
    EXPECT_EQ(second->timeFileSeenAtCommit, "77\r\n");
    EXPECT_EQ(readFile("checkpoint.dat"), "77\r\n");
    EXPECT_EQ(stateFilesOf("R"), std::vector<std::string>{"sky.RNG.568.R.bin"});
    EXPECT_EQ(stateFilesOf("S"), std::vector<std::string>{"sky.RNG.568.S.bin"});
}

TEST(CheckpointTest, UnwritableTimeFileIsReportedAndKeepsThePreviousCheckpoint) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<SingleModeTelescope> telescope = makeTelescope("R", seconds(0), seconds(100));
    ASSERT_TRUE(writeCheckpoint(us(5), {telescope}));
    const std::string previousState = readFile("sky.RNG.568.R.bin");
    gsl_rng_get(telescope->rng->getRNG());
    // a directory where the temporary file goes: it cannot be opened for writing
    std::filesystem::create_directory("checkpoint.dat.tmp");

    bool written = true;
    const std::string err =
        test_support::captureStderr([&] { written = writeCheckpoint(us(77), {telescope}); });

    EXPECT_FALSE(written);
    EXPECT_EQ(countOf(err, "error: cannot open file checkpoint.dat.tmp: Is a directory"), 1) << err;
    EXPECT_EQ(countOf(err, "error: "), 1) << err;
    EXPECT_EQ(readFile("checkpoint.dat"), "5\r\n");
    // the state written for 77 is gone, the one of 5 stays in force
    EXPECT_EQ(stateFilesOf("R"), std::vector<std::string>{"sky.RNG.568.R.bin"});
    EXPECT_EQ(readFile("sky.RNG.568.R.bin"), previousState);
}

// --- reading ---------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::string content;
    bool restored;
    long expected_US;     // t after the call (the value set before it when not restored)
    bool warned = false;  // of a byte-order mark skipped
};

const std::vector<ReadCase> kReadCases = {
    {"PlainInteger",          "1234\r\n",                                             true,  1234                                              },
    {"NoLineEnd",             "1234",                                                 true,  1234                                              },
    {"SurroundingWhiteSpace", "  -17 \r\n\r\n",                                       true,  -17                                               },
    {"Empty",                 "",                                                     false, 555                                               },
    {"OnlyWhiteSpace",        " \r\n",                                                false, 555                                               },
    {"Garbage",               "garbage\r\n",                                          false, 555                                               },
    {"TrailingText",          "1234 abc\r\n",                                         false, 555                                               },
    {"TwoIntegers",           "12\r\n34\r\n",                                         false, 555                                               },
    {"CutMidNumberThenJunk",  "12x\r\n",                                              false, 555                                               },
    {"LoneCarriageReturn",    "1234\r",                                               true,  1234                                              },
    {"ByteOrderMark",         test_support::kByteOrderMark + std::string("1234\r\n"), true,  1234,                                               true},
    {"ByteOrderMarkAlone",                       test_support::kByteOrderMark,                                                          false,             555, true},
    {"ByteOrderMarkAfterTheStart",                   std::string(" ") + test_support::kByteOrderMark + "1234",                                                                         false,
     555                          },
};

TEST(CheckpointTest, TimeFileMustHoldOneIntegerOtherwiseItIsReportedAndIgnored) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        writeFile("checkpoint.dat", c.content);
        SurveyRun run;
        run.t = us(555);

        testing::internal::CaptureStderr();
        const bool restored = readCheckpoint(run);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(restored, c.restored);
        EXPECT_EQ(run.t, us(c.expected_US));
        const bool reported =
            err.find("checkpoint.dat does not hold one integer") != std::string::npos;
        EXPECT_EQ(reported, !c.restored) << err;
        if (!c.restored) {
            EXPECT_NE(err.find("error"), std::string::npos) << err;
        }
        EXPECT_EQ(countOf(err,
                          "] warning: checkpoint.dat begins with a UTF-8 byte-order mark, "
                          "which is skipped\n"),
                  c.warned ? 1 : 0)
            << err;
    }
}

TEST(CheckpointTest, MissingTimeFileIsAFreshStartWithoutReport) {
    ScratchWorkingDirectory scratch;
    SurveyRun run;
    run.t = us(555);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readCheckpoint(run));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(run.t, us(555));
}

// --- restart ---------------------------------------------------------------------------------

TEST(CheckpointTest, RestartRestoresTimeGeneratorStatesAndPointingHistories) {
    ScratchWorkingDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    const velk::Vector sun(velk::Double("149597870660"), 0, 0);
    const velk::Time tCheckpoint = j2000 + seconds(20);

    std::vector<unsigned long> expected[2];  // draws of each generator after the checkpoint
    {
        osg::ref_ptr<SingleModeTelescope> a = makeTelescope("A", j2000, j2000 + seconds(86400));
        osg::ref_ptr<SingleModeTelescope> b = makeTelescope("B", j2000, j2000 + seconds(86400));
        gsl_rng_get(a->rng->getRNG());  // the two generators in different states
        for (int i = 0; i < 5; ++i) {
            gsl_rng_get(b->rng->getRNG());
        }
        a->appendPointingLog(TP{velk::Vector(0, 0, 1), j2000 + seconds(10)}, sun, velk::Vector());
        b->appendPointingLog(TP{velk::Vector(0, 1, 0), j2000 + seconds(20)}, sun, velk::Vector());
        ASSERT_TRUE(writeCheckpoint(tCheckpoint, {a, b}));
        int k = 0;
        for (const osg::ref_ptr<SingleModeTelescope>& telescope : {a, b}) {
            for (int i = 0; i < 4; ++i) {
                expected[k].push_back(gsl_rng_get(telescope->rng->getRNG()));
            }
            ++k;
        }
        // work after the checkpoint, lost by the interruption
        a->appendPointingLog(TP{velk::Vector(1, 0, 0), j2000 + seconds(30)}, sun, velk::Vector());
    }

    SurveyRun run;
    osg::ref_ptr<SingleModeTelescope> a = makeTelescope("A", j2000, j2000 + seconds(86400));
    osg::ref_ptr<SingleModeTelescope> b = makeTelescope("B", j2000, j2000 + seconds(86400));
    run.telescopes = {a, b};
    ASSERT_TRUE(readCheckpoint(run));

    EXPECT_EQ(run.t, tCheckpoint);
    int k = 0;
    for (const osg::ref_ptr<SingleModeTelescope>& telescope : {a, b}) {
        SCOPED_TRACE(k);
        std::vector<unsigned long> draws;
        for (int i = 0; i < 4; ++i) {
            draws.push_back(gsl_rng_get(telescope->rng->getRNG()));
        }
        EXPECT_EQ(draws, expected[k]);
        ++k;
    }
    ASSERT_EQ(a->tpHistory.size(), 1u);  // the 30 s pointing came after the checkpoint
    EXPECT_EQ(a->tpHistory.front().t, j2000 + seconds(10));
    EXPECT_EQ(a->lastObservationTime.get(), j2000 + seconds(10));
    ASSERT_EQ(b->tpHistory.size(), 1u);
    EXPECT_EQ(b->tpHistory.front().t, j2000 + seconds(20));
    EXPECT_EQ(b->tpHistory.front().u.y, 1);
    // the 30 s line stays in the log until the run writes over it, or cuts the log after its
    // own lines at its next checkpoint
    EXPECT_EQ(countOf(readFile("tp.568.A.log"), "\r\n"), 2);
    ASSERT_TRUE(writeCheckpoint(j2000 + seconds(25), run.telescopes));
    EXPECT_EQ(countOf(readFile("tp.568.A.log"), "\r\n"), 1);
}

// --- a checkpoint interrupted at every instant ---------------------------------------------

// A checkpoint at a new time, stopped after some of its steps, as a crash would leave it: the
// restart must find the whole previous checkpoint before the time file's rename and the whole
// new one from it on, and leave no state file but the one in force.
struct InterruptionCase {
    const char* name;
    int stepsDone;             // of: A and B write their states, the time file, A and B commit
    bool newExpected;          // the restart finds the new checkpoint
    const char* extraFile;     // a leftover of an earlier crash, or nullptr
    const char* extraContent;  // its content
};

const std::vector<InterruptionCase> kInterruptionCases = {
    {"BeforeAnything",               0, false, nullptr,                   nullptr  },
    {"AfterTheFirstStateWasWritten", 1, false, nullptr,                   nullptr  },
    {"AfterEveryStateWasWritten",    2, false, nullptr,                   nullptr  },
    {"WhileAStateWasBeingWritten",   1, false, "sky.RNG.568.B.bin.tmp",   "partial"},
    {"RightAfterTheTimeFile",        3, true,  nullptr,                   nullptr  },
    {"AfterTheFirstCommit",          4, true,  nullptr,                   nullptr  },
    {"AfterTheFirstCommitWithJunk",  4, true,  "sky.RNG.568.B.bin.tmp",   "partial"},
    {"Completed",                    5, true,  nullptr,                   nullptr  },
    {"StaleStateOfAnotherTime",      5, true,  "sky.RNG.568.A.bin.12345", "stale"  },
    {"StaleStateOfANegativeTime",    2, false, "sky.RNG.568.B.bin.-3",    "stale"  },
};

TEST(CheckpointTest, RestartAfterAnInterruptedCheckpointFindsTheStateOfItsTime) {
    const velk::Time j2000 = velkSolarSystem::J2000();
    const velk::Time tOld = j2000 + seconds(300);
    const velk::Time tNew = j2000 + seconds(600);
    for (const InterruptionCase& c : kInterruptionCases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        std::vector<unsigned long> oldDraws[2], newDraws[2];
        {
            osg::ref_ptr<SingleModeTelescope> a = makeTelescope("A", j2000, j2000 + seconds(86400));
            osg::ref_ptr<SingleModeTelescope> b = makeTelescope("B", j2000, j2000 + seconds(86400));
            for (int i = 0; i < 3; ++i) {
                gsl_rng_get(b->rng->getRNG());  // the two generators in different states
            }
            ASSERT_TRUE(writeCheckpoint(tOld, {a, b}));
            oldDraws[0] = nextDraws(a->rng->getRNG());
            oldDraws[1] = nextDraws(b->rng->getRNG());
            for (int i = 0; i < 5; ++i) {  // the steps between the two checkpoints
                gsl_rng_get(a->rng->getRNG());
                gsl_rng_get(b->rng->getRNG());
            }
            newDraws[0] = nextDraws(a->rng->getRNG());
            newDraws[1] = nextDraws(b->rng->getRNG());

            const std::vector<std::function<void()>> steps = {
                [&] { a->prepareCheckpoint(tNew); },       [&] { b->prepareCheckpoint(tNew); },
                [&] { ASSERT_TRUE(writeTimeFile(tNew)); }, [&] { a->commitCheckpoint(tNew); },
                [&] { b->commitCheckpoint(tNew); },
            };
            for (int k = 0; k < c.stepsDone; ++k) {
                steps[k]();
            }
            if (c.extraFile != nullptr) {
                writeFile(c.extraFile, c.extraContent);
            }
        }
        // a telescope whose own file names contain those of A: nothing of it is touched
        writeFile("sky.RNG.568.A.bin.5.bin", "another telescope's state");

        SurveyRun run;
        osg::ref_ptr<SingleModeTelescope> a = makeTelescope("A", j2000, j2000 + seconds(86400));
        osg::ref_ptr<SingleModeTelescope> b = makeTelescope("B", j2000, j2000 + seconds(86400));
        gsl_rng_set(a->rng->getRNG(), 99);  // nothing of the fresh state may remain
        gsl_rng_set(b->rng->getRNG(), 98);
        run.telescopes = {a, b};
        testing::internal::CaptureStderr();
        ASSERT_TRUE(readCheckpoint(run));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(countOf(err, "error"), 0) << err;
        EXPECT_EQ(countOf(err, "warning"), 0) << err;

        EXPECT_EQ(run.t, c.newExpected ? tNew : tOld);
        EXPECT_EQ(nextDraws(a->rng->getRNG()), c.newExpected ? newDraws[0] : oldDraws[0]);
        EXPECT_EQ(nextDraws(b->rng->getRNG()), c.newExpected ? newDraws[1] : oldDraws[1]);
        EXPECT_EQ(stateFilesOf("A"),
                  (std::vector<std::string>{"sky.RNG.568.A.bin", "sky.RNG.568.A.bin.5.bin"}));
        EXPECT_EQ(stateFilesOf("B"), std::vector<std::string>{"sky.RNG.568.B.bin"});
        EXPECT_EQ(readFile("sky.RNG.568.A.bin.5.bin"), "another telescope's state");
    }
}

TEST(CheckpointTest, StartWithoutCheckpointRemovesOnlyLeftoverStatesOfItsTelescope) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<SingleModeTelescope> a = makeTelescope("A", seconds(0), seconds(100));
    const std::vector<std::string> leftovers = {"sky.RNG.568.A.bin.tmp", "sky.RNG.568.A.bin.42",
                                                "sky.RNG.568.A.bin.-42"};
    const std::vector<std::string> kept = {
        "sky.RNG.568.A.bin",        // not read without a checkpoint, replaced by the next one
        "sky.RNG.568.A.bin.",       // no count after the dot
        "sky.RNG.568.A.bin.4x2",    // not a count
        "sky.RNG.568.A.bin.-",      // a sign alone
        "sky.RNG.568.A.bin.5.bin",  // the state of a telescope named "A.bin.5"
        "sky.RNG.568.A.bin.tmp2",   // not the temporary
    };
    for (const std::string& file : leftovers) {
        writeFile(file, "x");
    }
    for (const std::string& file : kept) {
        writeFile(file, "x");
    }
    testing::internal::CaptureStderr();
    a->discardCheckpoint();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stateFilesOf("A"), expected);
}

// The end of a run cuts every pointing log after the lines the run wrote: the log of a
// telescope left out of the list, which the run never writes, holds nothing afterwards.
TEST(CheckpointTest, EndOfTheRunCutsThePointingLogOfEveryTelescopeLine) {
    ScratchWorkingDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    const std::string earlier = "2451540.00000 211813099200000000 [Past]\r\n";
    writeFile("tp.568.Past.log", earlier);
    writeFile("tp.568.A.log", earlier + earlier + earlier + earlier);
    SurveyRun run;
    run.telescopes.push_back(survey_test::makeTelescope("A", j2000, j2000 + seconds(86400)));
    run.leftOutTelescopes.push_back(
        survey_test::makeTelescope("Past", j2000 - seconds(3 * 86400), j2000 - seconds(2 * 86400)));
    run.telescopes.front()->appendPointingLog(TP{velk::Vector(1, 0, 0), j2000 + seconds(5)},
                                              velk::Vector(velk::Double("149597870660"), 0, 0),
                                              velk::Vector());
    EXPECT_EQ(readFile("tp.568.Past.log"), earlier);  // opened as it was
    finishRestartState(run);
    EXPECT_EQ(readFile("tp.568.Past.log"), "");
    const std::string written = readFile("tp.568.A.log");
    EXPECT_EQ(countOf(written, "\r\n"), 1);
    EXPECT_EQ(written.find(" 211813531205000000 "), 13u);
}

// --- the step of the checkpoint at restart ----------------------------------------------------

// A run state with the real ephemeris kernel and observatory table, no NEOs.
struct RunFixture {
    SurveyRun run;
    RunFixture() { survey_test::prepareRunWithRealSky(run); }
};

// An opposition telescope at Mauna Kea whose search never finds a pointing: with a zenith limit
// of 0 degrees no direction is strictly within it, so each search draws all its numbers and
// fails. Steps of 300 s.
osg::ref_ptr<Telescope> blindTelescope(const velk::Time& tStart, const velk::Time& tStop,
                                       int seed) {
    return survey_test::opened(new OppositionTelescope(
        tStart, tStop, velk::Double("21.5"), velk::Double("3"), velk::Double("0"),
        velk::Double("30"), velk::Double("40"), 1, 60, 5, "568", "Blind", seed));
}

// 2008-04-05 12:00 UTC is 02:00 at Mauna Kea, two days before a new Moon: both gates pass.
// The failed search at the checkpoint's step moved the generator on; the restarted run must not
// search there again, or its generator (and every later pointing) departs from the
// uninterrupted run's.
TEST(CheckpointTest, RestartDoesNotSearchAgainAtTheStepOfItsCheckpoint) {
    const velk::Time tStart = velkSolarSystem::J2000() + velk::Time(3016, 0, 0, 0, 0);
    const velk::Time tCheckpoint = tStart + seconds(300);  // after the second step
    const velk::Time tStop = tStart + seconds(1200);       // four steps in all

    std::vector<unsigned long> uninterruptedDraws;
    velk::Time uninterruptedLast;
    {
        ScratchWorkingDirectory scratch;
        RunFixture f;
        f.run.telescopes = {blindTelescope(tStart, tStop, 5)};
        f.run.t = tStart;
        f.run.stopTime = tStop;
        EXPECT_EQ(runMainLoop(f.run), 4);
        const Telescope& blind = *f.run.telescopes.front();
        uninterruptedDraws =
            nextDraws(static_cast<const SingleModeTelescope&>(blind).rng->getRNG());
        uninterruptedLast = blind.lastObservationTime.get();
        EXPECT_EQ(readFile("tp.568.Blind.log"), "");
        // the searches drew numbers: the generator is not where it was seeded
        osg::ref_ptr<SingleModeTelescope> seeded =
            static_cast<SingleModeTelescope*>(blindTelescope(tStart, tStop, 5).get());
        EXPECT_NE(uninterruptedDraws, nextDraws(seeded->rng->getRNG()));
    }

    ScratchWorkingDirectory scratch;
    RunFixture first;
    first.run.telescopes = {blindTelescope(tStart, tStop, 5)};
    first.run.t = tStart;
    first.run.stopTime = tCheckpoint + velk::Time::fromMicroseconds(velk::Z(1));
    EXPECT_EQ(runMainLoop(first.run), 2);
    ASSERT_TRUE(writeCheckpoint(tCheckpoint, first.run.telescopes));

    RunFixture second;
    second.run.telescopes = {blindTelescope(tStart, tStop, 99)};
    testing::internal::CaptureStderr();
    second.run.restarted = readCheckpoint(second.run);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(second.run.restarted);
    ASSERT_EQ(second.run.t, tCheckpoint);
    second.run.stopTime = tStop;
    // the step of the checkpoint again (the telescope's failed search there is in no file), then
    // the two remaining ones
    EXPECT_EQ(runMainLoop(second.run), 3);
    const Telescope& blind = *second.run.telescopes.front();
    EXPECT_EQ(nextDraws(static_cast<const SingleModeTelescope&>(blind).rng->getRNG()),
              uninterruptedDraws);
    EXPECT_EQ(blind.lastObservationTime.get(), uninterruptedLast);
}

// Opposition telescopes at Mauna Kea with steps of 300 s (A) and 420 s (B): the loop steps on
// the union of their grids, and at a step on one grid the other telescope takes its turn too.
// Over the morning of 2008-04-05 (04:00 to 06:00 at the site, 14:00 to 16:00 UTC) both point
// until the dawn closes the darkness gate, then record each step's time as a failed gate: the
// pointing logs end before the checkpoint, the last observation times do not.
TEST(CheckpointTest, RestartRetracesTheLastObservationTimesThatThePointingLogsLack) {
    const velk::Time base = velkSolarSystem::J2000() + velk::Time(3016, 0, 0, 0, 0);
    const velk::Time tStart = base + velk::Time(0, 2, 0, 0, 0);
    const velk::Time tCut = base + velk::Time(0, 3, 20, 0, 0);  // after the dawn
    const velk::Time tStop = base + velk::Time(0, 4, 0, 0, 0);
    const auto telescopes = [&](int seedA, int seedB) {
        return TelescopeList{
            survey_test::opened(new OppositionTelescope(
                tStart, tStop, velk::Double("21.5"), velk::Double("3"), velk::Double("60"),
                velk::Double("30"), velk::Double("40"), 1, 60, 5, "568", "A", seedA)),
            survey_test::opened(new OppositionTelescope(
                tStart, tStop, velk::Double("21.5"), velk::Double("3"), velk::Double("60"),
                velk::Double("30"), velk::Double("40"), 1, 60, 7, "568", "B", seedB))};
    };
    struct Outcome {
        int steps = 0;
        std::vector<velk::Time> last;
        std::vector<std::vector<unsigned long>> draws;
        std::vector<std::string> logs;
    };
    const auto outcome = [](const TelescopeList& list, int steps) {
        Outcome o;
        o.steps = steps;
        for (const osg::ref_ptr<Telescope>& telescope : list) {
            o.last.push_back(telescope->lastObservationTime.get());
            o.draws.push_back(
                nextDraws(static_cast<SingleModeTelescope*>(telescope.get())->rng->getRNG()));
            o.logs.push_back(readFile("tp.568." + telescope->name + ".log"));
        }
        return o;
    };

    Outcome uninterrupted;
    {
        ScratchWorkingDirectory scratch;
        RunFixture f;
        f.run.telescopes = telescopes(5, 6);
        f.run.t = f.run.J2000;
        f.run.stopTime = tStop;
        const int steps = runMainLoop(f.run);
        uninterrupted = outcome(f.run.telescopes, steps);
    }

    ScratchWorkingDirectory scratch;
    RunFixture first;
    first.run.telescopes = telescopes(5, 6);
    first.run.t = first.run.J2000;
    first.run.stopTime = tCut;
    const int stepsBefore = runMainLoop(first.run);
    // the time of the last step: the telescope whose grid it was on took its turn there
    velk::Time tCheckpoint = tStart;
    for (const osg::ref_ptr<Telescope>& telescope : first.run.telescopes) {
        if (telescope->lastObservationTime.get() > tCheckpoint) {
            tCheckpoint = telescope->lastObservationTime.get();
        }
    }
    // what the scenario needs: pointings, then steps of failed gates up to the checkpoint
    for (const osg::ref_ptr<Telescope>& telescope : first.run.telescopes) {
        ASSERT_FALSE(telescope->tpHistory.empty()) << telescope->name;
        EXPECT_LT(telescope->tpHistory.back().t, tCheckpoint) << telescope->name;
    }
    ASSERT_TRUE(writeCheckpoint(tCheckpoint, first.run.telescopes));
    const std::vector<velk::Time> lastAtCheckpoint = {
        first.run.telescopes.front()->lastObservationTime.get(),
        first.run.telescopes.back()->lastObservationTime.get()};

    RunFixture second;
    second.run.telescopes = telescopes(98, 99);
    second.run.t = second.run.J2000;
    testing::internal::CaptureStderr();
    second.run.restarted = readCheckpoint(second.run);
    second.run.stopTime = tStop;
    const bool retraced = retraceSteps(second.run);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(second.run.restarted);
    EXPECT_TRUE(retraced) << err;
    EXPECT_EQ(second.run.t, tCheckpoint);
    EXPECT_EQ(second.run.telescopes.front()->lastObservationTime.get(), lastAtCheckpoint[0]);
    EXPECT_EQ(second.run.telescopes.back()->lastObservationTime.get(), lastAtCheckpoint[1]);

    const Outcome restarted = outcome(second.run.telescopes, runMainLoop(second.run));
    EXPECT_EQ(stepsBefore + restarted.steps, uninterrupted.steps);
    EXPECT_EQ(restarted.last, uninterrupted.last);
    EXPECT_EQ(restarted.draws, uninterrupted.draws);
    EXPECT_EQ(restarted.logs, uninterrupted.logs);
}

TEST(CheckpointTest, CheckpointTimeThatNoStepReachesKeepsTheLogsLastObservationTimes) {
    ScratchWorkingDirectory scratch;
    RunFixture f;
    const velk::Time tStart = velkSolarSystem::J2000() + velk::Time(3016, 0, 0, 0, 0);
    osg::ref_ptr<Telescope> telescope = blindTelescope(tStart, tStart + seconds(3000), 5);
    telescope->appendPointingLog(TP{velk::Vector(0, 0, 1), tStart},
                                 velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    f.run.telescopes = {telescope};
    ASSERT_TRUE(writeCheckpoint(tStart + seconds(450), f.run.telescopes));  // between two steps

    RunFixture g;
    g.run.telescopes = {blindTelescope(tStart, tStart + seconds(3000), 5)};
    g.run.stopTime = tStart + seconds(3000);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(readCheckpoint(g.run));
    const bool retraced = retraceSteps(g.run);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(retraced);
    EXPECT_EQ(countOf(err, "warning: the steps of the run do not reach the checkpoint time "
                               + (tStart + seconds(450)).getZ().get_str()),
              1)
        << err;
    EXPECT_EQ(g.run.t, tStart + seconds(450));
    EXPECT_EQ(g.run.telescopes.front()->lastObservationTime.get(), tStart);
}

// --- NEO logs at restart ---------------------------------------------------------------------

struct DropCase {
    const char* name;
    long keepUpTo_US;
    const char* keptLog;  // the file once the sightings set aside are forgotten
};

const std::vector<DropCase> kDropCases = {
    {"KeepsEntriesAtTheCheckpointTime",   2000, "1000 0.500000000 A\r\n2000 0.250000000 B\r\n"},
    {"SetsAsideEntriesAfterIt",           1999, "1000 0.500000000 A\r\n"                      },
    {"SetsAsideEverythingBeforeTheFirst", 999,  ""                                            },
    {"LaterThanAllKeepsAll",              5000,
     "1000 0.500000000 A\r\n2000 0.250000000 B\r\n3000 0.125000000 C\r\n"                     },
};

// The sightings after the checkpoint leave the log the run goes on with, but not the file: a
// run that makes them again leaves the file as it was, and only a checkpoint past them, or the
// end of the run, forgets those it did not make again.
TEST(CheckpointTest, RestartSetsAsideNEOLogSightingsAfterTheCheckpoint) {
    for (const DropCase& c : kDropCases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        osg::ref_ptr<RealNEO> neo = new RealNEO(3, 17);
        const char* names[] = {"A", "B", "C"};
        const char* probabilities[] = {"0.5", "0.25", "0.125"};
        const auto entry = [&](int i) {
            osg::ref_ptr<RealNEO::LogEntry> e = new RealNEO::LogEntry;
            e->probability.set(velk::Double(probabilities[i]));
            e->telescopeName.set(names[i]);
            return e;
        };
        for (int i = 0; i < 3; ++i) {
            neo->insertLogEntry(us(1000 * (i + 1)), entry(i).get());
        }
        const std::string full = readFile("NEO.17.3.log");
        const int kept = countOf(c.keptLog, "\r\n");

        neo->dropLogEntriesAfter(us(c.keepUpTo_US));
        EXPECT_EQ(readFile("NEO.17.3.log"), full);
        EXPECT_EQ(static_cast<int>(neo->logEntries.size()), kept);
        EXPECT_EQ(countOf(neo->recordLines(), "\r\n"), kept);

        // made again, one after the other: the file never changes
        for (int i = 0; i < 3; ++i) {
            if (1000 * (i + 1) > c.keepUpTo_US) {
                neo->insertLogEntry(us(1000 * (i + 1)), entry(i).get());
                EXPECT_EQ(readFile("NEO.17.3.log"), full) << i;
            }
        }
        EXPECT_EQ(neo->logEntries.size(), 3u);

        // set aside again and never made again: a checkpoint at 2500 us forgets those up to
        // it, the end of the run all of them
        neo->dropLogEntriesAfter(us(c.keepUpTo_US));
        neo->forgetLaterEntries(velk::Cache<velk::Time>(us(2500)));
        const std::string tail = c.keepUpTo_US < 3000 ? "3000 0.125000000 C\r\n" : "";
        EXPECT_EQ(readFile("NEO.17.3.log"), c.keptLog + tail);
        neo->forgetLaterEntries(velk::Cache<velk::Time>());
        EXPECT_EQ(readFile("NEO.17.3.log"), c.keptLog);
        EXPECT_EQ(static_cast<int>(neo->logEntries.size()), kept);
    }
}

// --- the checkpoint under a client ------------------------------------------------------------

// A client's view of the critical section and the checkpoints declared: the API's calls as
// boinc_time_to_checkpoint, boinc_checkpoint_completed and boinc_end_critical_section make them.
struct FakeClient {
    static bool due;       // a checkpoint is due
    static int depth;      // critical sections entered and not left
    static int completed;  // checkpoints declared completed
    static int timeToCheckpoint() {
        if (!due) {
            return 0;
        }
        ++depth;
        return 1;
    }
    static int checkpointCompleted() {
        --depth;
        ++completed;
        return 0;
    }
    static void endCriticalSection() { --depth; }
};
bool FakeClient::due = false;
int FakeClient::depth = 0;
int FakeClient::completed = 0;

// Three steps, each asking for a checkpoint: every critical section the API enters is left,
// and a checkpoint is declared completed only when its time file is written.
TEST(CheckpointTest, ClientCheckpointLeavesTheCriticalSectionAndDeclaresOnlyWrittenCheckpoints) {
    const ClientCheckpointCalls calls = {&FakeClient::timeToCheckpoint,
                                         &FakeClient::checkpointCompleted,
                                         &FakeClient::endCriticalSection};
    struct Case {
        const char* name;
        bool due;
        bool timeFileWritable;
        bool written;   // what checkpointForClient returns
        int completed;  // checkpoints declared over the three steps
    };
    const std::vector<Case> cases = {
        {"NotDue",                  false, true,  true,  0},
        {"Written",                 true,  true,  true,  3},
        {"TimeFileCannotBeWritten", true,  false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        writeFile("checkpoint.dat", "5\r\n");
        if (!c.timeFileWritable) {
            std::filesystem::create_directory("checkpoint.dat.tmp");
        }
        osg::ref_ptr<SingleModeTelescope> telescope = makeTelescope("R", seconds(0), seconds(100));
        FakeClient::due = c.due;
        FakeClient::depth = 0;
        FakeClient::completed = 0;
        for (int step = 1; step <= 3; ++step) {
            SCOPED_TRACE(step);
            bool written = !c.written;
            testing::internal::CaptureStderr();
            written = checkpointForClient(us(10 * step), {telescope}, calls);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(written, c.written);
            EXPECT_EQ(FakeClient::depth, 0);
        }
        EXPECT_EQ(FakeClient::completed, c.completed);
        EXPECT_EQ(readFile("checkpoint.dat"), c.completed > 0 ? "30\r\n" : "5\r\n");
    }
}

// --- what a checkpoint belongs to ------------------------------------------------------------

// A run with parameters, two telescopes and two populations, as the start-up leaves it.
struct RecordedRun {
    SurveyRun run;
    RecordedRun() {
        run.J2000 = velkSolarSystem::J2000();
        run.stopTime = run.J2000 + seconds(86400);
        run.parameters = new ParameterFile;
        run.parameters->orbit_a_AU_min = velk::Double("0.6");
        run.parameters->orbit_a_AU_max = velk::Double("3.5");
        run.parameters->detectionProbabilityThreshold = velk::Double("0.5");
        run.parameters->cacheNEOVector = 1;
        // A with a limiting magnitude of four decimals, one more than a log file keeps
        run.telescopes = {survey_test::opened(new OppositionTelescope(
                              run.J2000, run.J2000 + seconds(86400), velk::Double("21.0004"),
                              velk::Double("2"), velk::Double("60"), velk::Double("30"),
                              velk::Double("90"), 1, 30, 4, "568", "A", 7)),
                          makeTelescope("B", run.J2000, run.J2000 + seconds(86400))};
        for (int id = 0; id < 3; ++id) {
            run.realNEOs.push_back(new RealNEO(id, 1));
        }
        run.syntheticNEOs.push_back(new SyntheticNEO(0, 101));
    }
};

// Each input a run parses changes the record of its inputs; the same inputs give the same one.
TEST(CheckpointTest, InputRecordChangesWithEveryParsedInput) {
    ScratchWorkingDirectory scratch;
    const std::string reference = inputRecord(RecordedRun().run);
    EXPECT_EQ(inputRecord(RecordedRun().run), reference);
    EXPECT_NE(reference.find("parameter detectionProbabilityThreshold=0.5\n"), std::string::npos);
    EXPECT_NE(reference.find("population real randomSeed=1 count=3\n"), std::string::npos);
    EXPECT_NE(reference.find("replay NEO.real.log none\n"), std::string::npos);

    struct Edit {
        const char* name;
        void (*edit)(SurveyRun& run);
    };
    const std::vector<Edit> edits = {
        {"Threshold",
         [](SurveyRun& run) {
             run.parameters->detectionProbabilityThreshold = velk::Double("0.5000000001");
         }                                                                                        },
        {"LimitingMagnitudeInItsFourthDecimal",
         [](SurveyRun& run) {
             run.telescopes.back() = new OppositionTelescope(
                 run.J2000, run.J2000 + seconds(86400), velk::Double("20.5001"), velk::Double("2"),
                 velk::Double("60"), velk::Double("30"), velk::Double("90"), 1, 30, 4, "568", "B",
                 7);
         }                                                                                        },
        {"GeneratorSeed",
         [](SurveyRun& run) {
             run.telescopes.back() = survey_test::makeTelescope(
                 "B", run.J2000, run.J2000 + seconds(86400), 1, 30, 4, "568", 8);
         }                                                                                        },
        {"TelescopeOrder",                      [](SurveyRun& run) { run.telescopes.reverse(); }  },
        {"PopulationRequest",                   [](SurveyRun& run) { run.realNEOs.pop_back(); }   },
        {"SyntheticSeed",
         [](SurveyRun& run) { run.syntheticNEOs.back() = new SyntheticNEO(0, 102); }              },
        {"ReplayInput",
         [](SurveyRun&) { writeFile("NEO.real.log", "211813488000000000 1 0 0.500000000 A\r\n"); }},
        {"EphemerisData",
         [](SurveyRun& run) { run.ephemerisData = "de405.bsp data=0123456789abcdef"; }            },
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        RecordedRun edited;
        e.edit(edited.run);
        EXPECT_NE(inputRecord(edited.run), reference);
        std::filesystem::remove("NEO.real.log");
    }
    // a replay input's lines that do not parse are no records
    writeFile("NEO.real.log", "not a record\r\n");
    EXPECT_NE(inputRecord(RecordedRun().run).find("replay NEO.real.log records=0 "),
              std::string::npos);
    std::filesystem::remove("NEO.real.log");

    // the cache switch changes the speed of the geometry only: it is not recorded
    RecordedRun uncached;
    uncached.run.parameters->cacheNEOVector = 0;
    EXPECT_EQ(inputRecord(uncached.run), reference);

    // a replay input that is not a file can be neither recorded nor replayed
    std::filesystem::create_symlink("/dev/zero", "NEO.synthetic.log");
    std::string record;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(inputRecord(RecordedRun().run, record));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "error: NEO.synthetic.log is a character device, not a file\n"), 1)
        << err;
    EXPECT_NE(record.find("replay NEO.synthetic.log unreadable\n"), std::string::npos);
}

// Whether a checkpoint recorded with one record may go on with another: a damaged record, or one
// of the earlier program, is named as such; a changed order of telescopes is accepted only for
// telescopes that cannot share a step.
TEST(CheckpointTest, RestartRefusalNamesDamageAndAcceptsOnlyOrderChangesWithoutEffect) {
    const velk::Time j2000 = velkSolarSystem::J2000();
    ScratchWorkingDirectory scratch;
    const auto same = [](const std::string& r) { return r; };
    struct Case {
        const char* name;
        std::vector<std::array<long, 2>> windows;  // days of A, B, C, in the recorded order
        std::vector<int> order;                    // the order now, as indices of A, B, C
        std::function<std::string(const std::string&)> recorded;  // from the recorded record
        const char* refusal;  // a text of the refusal; nullptr: accepted
    };
    const std::vector<std::array<long, 2>> allTogether = {
        {0, 2},
        {0, 2},
        {0, 2}
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"Same", allTogether, {0, 1, 2}, same, nullptr},
        {"DisjointWindowsSwapped", {{0, 1}, {2, 3}, {4, 5}}, {2, 1, 0}, same, nullptr},
        {"PartsBeforeJ2000DoNotCount", {{-9, 0}, {1, 2}, {-5, 0}}, {1, 0, 2}, same, nullptr},
        {"OverlappingWindowsSwapped", {{0, 2}, {2, 3}, {4, 5}}, {1, 0, 2}, same,
         "checkpoint.dat belongs to other inputs: telescope [B] comes before telescope [A] now "
         "and after it in checkpoint.inputs; their windows overlap"},
        {"OverlapOfTheFirstAndTheLast", {{0, 5}, {0, 0}, {5, 6}}, {2, 1, 0}, same,
         "telescope [C] comes before telescope [A] now"},
        {"OtherLine", allTogether, {0, 1, 2},
         [](const std::string& r) {
             std::string edited = r;
             edited.replace(edited.find("=0.5\n"), 5, "=0.6\n");
             return edited;
         },
         "checkpoint.dat belongs to other inputs: \"parameter detectionProbabilityThreshold=0.6\" "
         "in checkpoint.inputs is \"parameter detectionProbabilityThreshold=0.5\" now"},
        {"LastNewlineMissing", allTogether, {0, 1, 2},
         [](const std::string& r) { return r.substr(0, r.size() - 1); },
         "checkpoint.inputs is damaged (its last line is cut: [ephemeris none]): it cannot tell "
         "which inputs checkpoint.dat belongs to"},
        {"Garbage", allTogether, {0, 1, 2},
         [](const std::string&) { return std::string("\x89PNG\r\n"); },
         "checkpoint.inputs is damaged (it holds a byte that is not printable text)"},
        {"ForeignLine", allTogether, {0, 1, 2},
         [](const std::string& r) { return r + "hello\n"; },
         "is no line of a record)"},
        {"Empty", allTogether, {0, 1, 2},
         [](const std::string&) { return std::string(); },
         "checkpoint.inputs is damaged (it is empty)"},
        {"EarlierProgram", allTogether, {0, 1, 2},
         [](const std::string& r) { return "survey inputs" + r.substr(r.find('\n')); },
         "checkpoint.inputs was written by an earlier version of the program, which did not "
         "record the ephemeris data that checkpoint.dat was computed with"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* names[] = {"A", "B", "C"};
        const auto telescope = [&](int k) {
            return survey_test::makeTelescope(names[k], j2000 + survey_test::days(c.windows[k][0]),
                                              j2000 + survey_test::days(c.windows[k][1]));
        };
        RecordedRun was, is;
        was.run.telescopes.clear();
        is.run.telescopes.clear();
        for (int k = 0; k < 3; ++k) {
            was.run.telescopes.push_back(telescope(k));
        }
        for (const int k : c.order) {
            is.run.telescopes.push_back(telescope(k));
        }
        const std::string refusal = restartRefusal(c.recorded(inputRecord(was.run)),
                                                   inputRecord(is.run), is.run.telescopes, j2000);
        if (c.refusal == nullptr) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
}

// "checkpoint.inputs" is read as any input: a file that is not a regular one or cannot be read
// is a failure to report, not an exception that ends the process.
TEST(CheckpointTest, RecordFileThatCannotBeReadIsAReportedFailure) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool readError;
        const char* failure;
        bool missing;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"Missing",   [] {},                                                          false,
         "cannot open file checkpoint.inputs: No such file or directory",          true },
        {"Directory", [] { std::filesystem::create_directory("checkpoint.inputs"); }, false,
         "checkpoint.inputs is a directory, not a file",                           false},
        {"Zeros",     [] { std::filesystem::create_symlink("/dev/zero", "checkpoint.inputs"); },
                                                                                      false,
         "checkpoint.inputs is a character device, not a file",                    false},
        {"ReadError", [] { writeFile("checkpoint.inputs", "survey inputs 2\n"); },   true,
         "cannot read file checkpoint.inputs: Input/output error",                 false},
        {"TooLarge",  [] { writeFile("checkpoint.inputs", std::string(5000, 'x')); }, false,
         "checkpoint.inputs holds 5000 bytes, more than a record of these inputs", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        c.prepare();
        survey_test::InjectedFailures injected;
        if (c.readError) {
            injected.calls().read = survey_test::readMeetsAnIOError;
        }
        std::string content, failure;
        bool missing = false;
        EXPECT_FALSE(readRecordFile(4096, content, failure, missing));
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(missing, c.missing);
    }
}

// "checkpoint.inputs" saved with other line ends or a byte-order mark reads as the record it
// holds; a line cut at the end of the file stays cut.
TEST(CheckpointTest, RecordFileIsReadWithAnyLineEndsAndAfterAByteOrderMark) {
    const std::string record = "survey inputs 2\nparameter Hmax=22\nephemeris none\n";
    struct Case {
        const char* name;
        std::string content;
        std::string read;
        bool warned;
    };
    const std::string mark = test_support::kByteOrderMark;
    // clang-format off
    const std::vector<Case> cases = {
        {"LineFeeds",                record,                                    record,  false},
        {"CarriageReturnLineFeeds",  test_support::withLineEnds(record, "\r\n"), record,  false},
        {"LoneCarriageReturns",      test_support::withLineEnds(record, "\r"),   record,  false},
        {"ByteOrderMark",            mark + record,                             record,  true },
        {"CutLastLine",              "survey inputs 2\r\nephemeris",            "survey inputs 2\nephemeris",
                                                                                          false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        writeFile("checkpoint.inputs", c.content);
        std::string content, failure;
        bool missing = false;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(readRecordFile(4096, content, failure, missing));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(content, c.read);
        EXPECT_EQ(countOf(err,
                          "] warning: checkpoint.inputs begins with a UTF-8 byte-order "
                          "mark, which is skipped\n"),
                  c.warned ? 1 : 0)
            << err;
        EXPECT_EQ(countOf(err, "\n"), c.warned ? 1 : 0) << err;
    }
}

// A run without a checkpoint records its inputs before any checkpoint; a restart with the same
// inputs finds its record and goes on from the checkpoint, its synthetic NEOs' sightings
// reloaded with the limiting magnitudes of the telescopes that made them, not the three
// decimals of their log files.
TEST(CheckpointTest, FreshStartRecordsItsInputsAndARestartWithThemGoesOn) {
    ScratchWorkingDirectory scratch;
    const velk::Double m("21.0004");
    {
        RecordedRun fresh;
        testing::internal::CaptureStderr();
        resumeFromCheckpoint(fresh.run);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fresh.run.restarted);
        EXPECT_EQ(fresh.run.t, fresh.run.J2000);
        EXPECT_EQ(readFile("checkpoint.inputs"), inputRecord(fresh.run));
        fresh.run.syntheticNEOs.front()->insertLogEntry(
            fresh.run.J2000 + seconds(30),
            survey_test::syntheticEntry(velk::Double("0.2"), velk::Double("1.1"),
                                        velk::Double("40"), m, "A")
                .get());
        ASSERT_TRUE(writeCheckpoint(fresh.run.J2000 + seconds(60), fresh.run.telescopes));
    }
    RecordedRun restarted;
    const SyntheticNEO& neo = dynamic_cast<SyntheticNEO&>(*restarted.run.syntheticNEOs.front());
    ASSERT_EQ(neo.logEntries.size(), 1u);
    EXPECT_EQ(neo.logEntries.begin()->second->limitingMagnitude.get(), velk::Double("21.000"));
    testing::internal::CaptureStderr();
    resumeFromCheckpoint(restarted.run);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(restarted.run.restarted);
    EXPECT_EQ(restarted.run.t, restarted.run.J2000 + seconds(60));
    ASSERT_EQ(neo.logEntries.size(), 1u);
    EXPECT_EQ(neo.logEntries.begin()->second->limitingMagnitude.get(), m);
}

}  // namespace
