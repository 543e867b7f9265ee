// Checkpoint and restart of the survey: the time file "checkpoint.dat" (written atomically, as
// "%Zi" CR LF, last of all the files of a checkpoint), its validation at restart, and the state
// a restart restores (t, each telescope's generator state and pointing history).
#include "solarSystem/calendar.h"
#include "survey/Tarvic.h"
#include "survey/neo.h"
#include "survey/scratch.h"
#include "survey/telescope.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using survey_test::countOf;
using survey_test::readFile;
using survey_test::ScratchDirectory;
using survey_test::writeFile;

// A time of n microseconds, built through velk::Z so that the tests can compare it with the value
// that readCheckpoint restores.
velk::Time us(long n) {
    return velk::Time::fromMicroseconds(velk::Z(n));
}

// Passes s as the fourth field of the velk::Time constructor with every other field zero; the
// tests use it for offsets such as seconds(86400) and seconds(20).
velk::Time seconds(long s) {
    return velk::Time(0, 0, 0, s, 0);
}

// An opposition telescope at site 568 with generator seed 7.
osg::ref_ptr<SingleModeTelescope> makeTelescope(const std::string& name, const velk::Time& tStart,
                                                const velk::Time& tStop) {
    // Every telescope built here gets generator seed 7, so two of them start with equal generator
    // states until a test draws from one of them.
    return new OppositionTelescope(tStart, tStop, velk::Double("20.5"), velk::Double("2"),
                                   velk::Double("60"), velk::Double("30"), velk::Double("90"), 1,
                                   30, 4, "568", name, 7);
}

// A telescope that records what "checkpoint.dat" holds when its own state is saved.
class RecordingTelescope : public OppositionTelescope {
public:
    // The telescope covers one day from t and is named R, which is why its saved generator state
    // appears as sky.RNG.568.R.bin.
    explicit RecordingTelescope(const velk::Time& t)
        : OppositionTelescope(t, t + seconds(86400), velk::Double("20.5"), velk::Double("2"),
                              velk::Double("60"), velk::Double("30"), velk::Double("90"), 1, 30, 4,
                              "568", "R", 7) {}
    void writeCheckpoint() override {
        // This runs before the base class saves anything, so timeFileSeen holds checkpoint.dat as
        // it stood while this telescope's state was being saved, or "<absent>" when there was no
        // such file.
        timeFileSeen = std::filesystem::exists("checkpoint.dat") ? readFile("checkpoint.dat")
                                                                 : std::string("<absent>");
        OppositionTelescope::writeCheckpoint();
    }
    std::string timeFileSeen;
};

// --- writing ---------------------------------------------------------------------------------

struct TimeCase {
    const char* name;
    const char* microseconds;  // decimal count, also the expected file text before CR LF
};

// The 30-digit case is beyond what a 64-bit integer holds, so the text must go through velk::Z on
// both the write and the read path without narrowing. The negative case checks that the sign is
// kept.
const std::vector<TimeCase> kTimeCases = {
    {"Zero",                "0"                             },
    {"J2000",               "211813488000000000"            },
    {"BeyondSixtyFourBits", "123456789012345678901234567890"},
    {"Negative",            "-42"                           },
};

TEST(CheckpointTest, TimeFileIsTheMicrosecondCountAsZiCrLfAndNoTemporaryIsLeft) {
    // For each case the test replaces an older file, compares the exact text, checks that no
    // temporary file is left, and then reads the file back through the restart reader.
    for (const TimeCase& c : kTimeCases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        writeFile("checkpoint.dat", "999\r\n");  // a previous checkpoint is replaced whole
        EXPECT_TRUE(writeCheckpoint(velk::Time::fromMicroseconds(velk::Z(c.microseconds)), {}));
        EXPECT_EQ(readFile("checkpoint.dat"), std::string(c.microseconds) + "\r\n");
        EXPECT_FALSE(std::filesystem::exists("checkpoint.dat.tmp"));

        // round trip through the restart reader
        SurveyRun run;
        // Standard error is captured and thrown away; only the return value and the restored t are
        // checked here.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(readCheckpoint(run));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(run.t.getZ(), velk::Z(c.microseconds));
    }
}

TEST(CheckpointTest, TimeFileIsRenamedIntoPlaceAfterEveryTelescopeState) {
    ScratchDirectory scratch;
    writeFile("checkpoint.dat", "5\r\n");
    // Two recording telescopes are used so that the order is checked across every saved state, not
    // only the first one.
    osg::ref_ptr<RecordingTelescope> first = new RecordingTelescope(seconds(0));
    osg::ref_ptr<RecordingTelescope> second = new RecordingTelescope(seconds(0));
    const TelescopeList telescopes = {first, second};

    EXPECT_TRUE(writeCheckpoint(us(77), telescopes));

    // while the states were saved the previous checkpoint was still whole
    EXPECT_EQ(first->timeFileSeen, "5\r\n");
    EXPECT_EQ(second->timeFileSeen, "5\r\n");
    EXPECT_EQ(readFile("checkpoint.dat"), "77\r\n");
    EXPECT_TRUE(std::filesystem::exists("sky.RNG.568.R.bin"));
}

TEST(CheckpointTest, UnwritableTimeFileIsReportedAndKeepsThePreviousCheckpoint) {
    ScratchDirectory scratch;
    writeFile("checkpoint.dat", "5\r\n");
    // a directory where the temporary file goes: it cannot be opened for writing
    std::filesystem::create_directory("checkpoint.dat.tmp");

    testing::internal::CaptureStderr();
    const bool written = writeCheckpoint(us(77), {});
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(written);
    EXPECT_NE(err.find("error"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot open file checkpoint.dat.tmp"), std::string::npos) << err;
    EXPECT_NE(err.find("checkpoint not written"), std::string::npos) << err;
    EXPECT_EQ(readFile("checkpoint.dat"), "5\r\n");
}

// --- reading ---------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    const char* content;
    bool restored;
    long expected_US;  // t after the call (the value set before it when not restored)
};

// Exactly one integer, with white space and line ends around it allowed, is accepted. For example,
// "  -17 \r\n\r\n" gives -17. Empty content, white space alone, non-digits, trailing text, a
// second integer and digits joined to junk are all rejected.
const std::vector<ReadCase> kReadCases = {
    {"PlainInteger",          "1234\r\n",       true,  1234},
    {"NoLineEnd",             "1234",           true,  1234},
    {"SurroundingWhiteSpace", "  -17 \r\n\r\n", true,  -17 },
    {"Empty",                 "",               false, 555 },
    {"OnlyWhiteSpace",        " \r\n",          false, 555 },
    {"Garbage",               "garbage\r\n",    false, 555 },
    {"TrailingText",          "1234 abc\r\n",   false, 555 },
    {"TwoIntegers",           "12\r\n34\r\n",   false, 555 },
    {"CutMidNumberThenJunk",  "12x\r\n",        false, 555 },
};

TEST(CheckpointTest, TimeFileMustHoldOneIntegerOtherwiseItIsReportedAndIgnored) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        writeFile("checkpoint.dat", c.content);
        SurveyRun run;
        // t starts at 555, so a rejected file can be told apart by t staying unchanged.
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
    }
}

TEST(CheckpointTest, MissingTimeFileIsAFreshStartWithoutReport) {
    ScratchDirectory scratch;
    SurveyRun run;
    run.t = us(555);
    testing::internal::CaptureStderr();
    // A missing file returns false just as an invalid one does, but prints nothing and leaves t
    // alone.
    EXPECT_FALSE(readCheckpoint(run));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(run.t, us(555));
}

// --- restart ---------------------------------------------------------------------------------

TEST(CheckpointTest, RestartRestoresTimeGeneratorStatesAndPointingHistories) {
    ScratchDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    const velk::Vector sun(velk::Double("149597870660"), 0, 0);
    const velk::Time tCheckpoint = j2000 + seconds(20);

    // These are the four draws each generator makes right after the checkpoint; a restored
    // generator must repeat them in order.
    std::vector<unsigned long> expected[2];  // draws of each generator after the checkpoint
    {
        osg::ref_ptr<SingleModeTelescope> a = makeTelescope("A", j2000, j2000 + seconds(86400));
        osg::ref_ptr<SingleModeTelescope> b = makeTelescope("B", j2000, j2000 + seconds(86400));
        // Both telescopes share seed 7. Drawing once from A and five times from B puts them in
        // different states, so a restore that mixed up their state files would fail the
        // comparison.
        gsl_rng_get(a->rng->getRNG());  // the two generators in different states
        for (int i = 0; i < 5; ++i) {
            gsl_rng_get(b->rng->getRNG());
        }
        a->appendPointingLog(TP{velk::Vector(0, 0, 1), j2000 + seconds(10)}, sun, velk::Vector());
        b->appendPointingLog(TP{velk::Vector(0, 1, 0), j2000 + seconds(20)}, sun, velk::Vector());
        // The checkpoint at 20 s includes A's pointing at 10 s and B's pointing at 20 s.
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
    // These are new telescopes with the same parameters. Their generators start over from seed 7
    // until readCheckpoint overwrites them.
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
    // Both the in-memory history and the log file must lose the 30 s pointing. The file must hold
    // exactly one CR LF line, and lastObservationTime must return to 10 s.
    ASSERT_EQ(a->tpHistory.size(), 1u);  // the 30 s pointing came after the checkpoint
    EXPECT_EQ(a->tpHistory.front().t, j2000 + seconds(10));
    EXPECT_EQ(a->lastObservationTime.get(), j2000 + seconds(10));
    EXPECT_EQ(countOf(readFile("tp.568.A.log"), "\r\n"), 1);
    ASSERT_EQ(b->tpHistory.size(), 1u);
    EXPECT_EQ(b->tpHistory.front().t, j2000 + seconds(20));
    // The y component checks that B's restored pointing has the direction it had before, (0, 1,
    // 0).
    EXPECT_EQ(b->tpHistory.front().u.y, 1);
}

// --- NEO logs at restart ---------------------------------------------------------------------

struct DropCase {
    const char* name;
    long keepUpTo_US;
    const char* expectedLog;  // the file after the call
};

// Sightings are at 1000, 2000 and 3000 us, and an entry exactly at the given time is kept. So 2000
// keeps two entries, 1999 keeps one, 999 keeps none and 5000 keeps all three.
const std::vector<DropCase> kDropCases = {
    {"KeepsEntriesAtTheCheckpointTime", 2000, "1000 0.500000000 A\r\n2000 0.250000000 B\r\n"},
    {"DropsEntriesAfterIt",             1999, "1000 0.500000000 A\r\n"                      },
    {"DropsEverythingBeforeTheFirst",   999,  ""                                            },
    {"LaterThanAllKeepsAll",            5000,
     "1000 0.500000000 A\r\n2000 0.250000000 B\r\n3000 0.125000000 C\r\n"                   },
};

TEST(CheckpointTest, RestartDropsNEOLogSightingsAfterTheCheckpoint) {
    for (const DropCase& c : kDropCases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        // The log file of RealNEO(3, 17) is named NEO.17.3.log, with the arguments in reverse
        // order.
        osg::ref_ptr<RealNEO> neo = new RealNEO(3, 17);
        const char* names[] = {"A", "B", "C"};
        const char* probabilities[] = {"0.5", "0.25", "0.125"};
        for (int i = 0; i < 3; ++i) {
            osg::ref_ptr<RealNEO::LogEntry> e = new RealNEO::LogEntry;
            // Probabilities are written with nine decimals, so 0.5 becomes "0.500000000" in the
            // expected log.
            e->probability.set(velk::Double(probabilities[i]));
            e->telescopeName.set(names[i]);
            neo->insertLogEntry(us(1000 * (i + 1)), e.get());
        }
        // The call changes both the file and logEntries. The check after it requires the entry
        // count to match the number of lines in the file.
        neo->dropLogEntriesAfter(us(c.keepUpTo_US));
        EXPECT_EQ(readFile("NEO.17.3.log"), c.expectedLog);
        EXPECT_EQ(static_cast<int>(neo->logEntries.size()), countOf(c.expectedLog, "\r\n"));
    }
}

}  // namespace
