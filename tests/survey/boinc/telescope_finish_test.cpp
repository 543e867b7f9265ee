// Failures that end the run through boinc_finish with status 1; each runs as a death test in a
// temporary directory of its own.
#include "solarSystem/calendar.h"
#include "support/damagedCopy.h"
#include "support/scratchDirectory.h"
#include "support/testData.h"
#include "support/text.h"
#include "survey/oppositionTelescope.h"
#include "survey/telescope.h"
#include "survey/telescopeFixtures.h"
#include "survey/telescopeList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

osg::ref_ptr<OppositionTelescope> makeTelescope(const std::string& name,
                                                const std::string& obscode = "568") {
    const velk::Time j2000 = velkSolarSystem::J2000();
    return survey_test::opened(new OppositionTelescope(
        j2000, j2000 + velk::Time(1, 0, 0, 0, 0), velk::Double("20.5"), velk::Double("2"),
        velk::Double("60"), velk::Double("30"), velk::Double("90"), 1, 30, 4, obscode, name, 7));
}

// Death tests fork (the default "fast" style), so the child works in the same directory and
// the parent can look at what it left.
class TelescopeFinishTest : public ::testing::Test {
protected:
    ScratchWorkingDirectory scratch_;
};

TEST_F(TelescopeFinishTest, MissingGeneratorStateEndsTheRunWithStatusOne) {
    osg::ref_ptr<OppositionTelescope> telescope = makeTelescope("T");
    EXPECT_EXIT(telescope->readCheckpoint(velkSolarSystem::J2000()), ::testing::ExitedWithCode(1),
                "error: cannot open file sky.RNG.568.T.bin");
}

// A state file that is not one whole state, or not a file, is named with the checkpoint that
// asks for it.
TEST_F(TelescopeFinishTest, GeneratorStateThatIsNotOneWholeStateEndsTheRunWithStatusOne) {
    osg::ref_ptr<OppositionTelescope> telescope = makeTelescope("T");
    const std::size_t size = gsl_rng_size(telescope->rng->getRNG());
    const std::string askedFor =
        ", the generator state of telescope \\[T\\] for the checkpoint "
        "at 211813531200000000 us in checkpoint.dat: ";
    for (const std::size_t length : {std::size_t(0), std::size_t(100), size - 1}) {
        SCOPED_TRACE(length);
        writeFile("sky.RNG.568.T.bin", std::string(length, 'x'));
        EXPECT_EXIT(telescope->readCheckpoint(velkSolarSystem::J2000()),
                    ::testing::ExitedWithCode(1),
                    "error: cannot read file sky.RNG.568.T.bin" + askedFor + std::to_string(length)
                        + " of " + std::to_string(size) + " bytes");
    }
    writeFile("sky.RNG.568.T.bin", std::string(size + 1, 'x'));
    EXPECT_EXIT(telescope->readCheckpoint(velkSolarSystem::J2000()), ::testing::ExitedWithCode(1),
                "error: sky.RNG.568.T.bin holds " + std::to_string(size + 1)
                    + " bytes, more than the " + std::to_string(size)
                    + " bytes it may hold, the generator state of telescope");
    std::filesystem::remove("sky.RNG.568.T.bin");
    std::filesystem::create_symlink("/dev/zero", "sky.RNG.568.T.bin");
    EXPECT_EXIT(telescope->readCheckpoint(velkSolarSystem::J2000()), ::testing::ExitedWithCode(1),
                "error: sky.RNG.568.T.bin is a character device, not a file, the generator state "
                "of telescope \\[T\\] for the checkpoint at 211813531200000000 us in "
                "checkpoint.dat\n(.|\n)*the run ends with exit status 1: sky.RNG.568.T.bin is a "
                "character device");
}

TEST_F(TelescopeFinishTest, UnwritableStateEndsTheRunAndKeepsThePreviousState) {
    osg::ref_ptr<OppositionTelescope> telescope = makeTelescope("T");
    const velk::Time t = velkSolarSystem::J2000();
    telescope->prepareCheckpoint(t);
    telescope->commitCheckpoint(t);
    const std::string previous = readFile("sky.RNG.568.T.bin");
    gsl_rng_uniform(telescope->rng->getRNG());

    std::filesystem::create_directory("sky.RNG.568.T.bin.tmp");
    EXPECT_EXIT(telescope->prepareCheckpoint(t + velk::Time(0, 0, 0, 1, 0)),
                ::testing::ExitedWithCode(1), "error: cannot open file sky.RNG.568.T.bin.tmp");
    EXPECT_EQ(readFile("sky.RNG.568.T.bin"), previous);
}

// A pointing log damaged at or before the checkpoint time: its damaged line is reported with the
// file and the line, and the run ends with status 1, the log as it was.
TEST_F(TelescopeFinishTest, PointingLogDamagedUpToTheCheckpointEndsTheRunWithStatusOne) {
    osg::ref_ptr<OppositionTelescope> telescope = makeTelescope("T");
    const velk::Time j2000 = velkSolarSystem::J2000();
    const velk::Vector sun(velk::Double("149597870660"), 0, 0);
    for (int s = 10; s <= 30; s += 10) {
        telescope->appendPointingLog(TP{velk::Vector(0, 0, 1), j2000 + velk::Time(0, 0, 0, s, 0)},
                                     sun, velk::Vector());
    }
    const velk::Time t = j2000 + velk::Time(0, 0, 0, 20, 0);
    telescope->prepareCheckpoint(t);
    telescope->commitCheckpoint(t);
    const std::string log = readFile("tp.568.T.log");
    const std::string damaged =
        log.substr(0, log.find("\r\n") + 2) + "garbage\r\n" + log.substr(log.find("\r\n") + 2);
    writeFile("tp.568.T.log", damaged);

    osg::ref_ptr<OppositionTelescope> restarted = makeTelescope("T");
    EXPECT_EXIT(restarted->readCheckpoint(t), ::testing::ExitedWithCode(1),
                "error: tp.568.T.log line 2: \\[garbage\\] is not a pointing line \\(field 1, "
                "the Julian date, is \\[garbage\\]\\)\n(.|\n)*error: the run ends with exit status "
                "1: tp.568.T.log, the pointing log of telescope \\[T\\], is damaged at or before "
                "the checkpoint at 211813531220000000 us in checkpoint.dat \\(line 2\\)");
    EXPECT_EQ(readFile("tp.568.T.log"), damaged);
}

// Each rename of a checkpoint that finds a non-empty directory in its way: reported, and given
// as the reason the run ends with.
struct RenameCase {
    const char* name;
    const char* occupied;  // the directory in the way
    int phase;             // 0: prepareCheckpoint, 1: commitCheckpoint, 2: readCheckpoint
    const char* report;
    const char* goneAfterwards;  // a file the failure must not leave behind (or nullptr)
};

TEST_F(TelescopeFinishTest, StateThatCannotBeRenamedEndsTheRun) {
    const velk::Time t = velk::Time::fromMicroseconds(velk::Z(250));
    const std::vector<RenameCase> cases = {
        {"ToItsCheckpointName",   "sky.RNG.568.T.bin.250", 0,
         "error: cannot rename file sky.RNG.568.T.bin.tmp to sky.RNG.568.T.bin.250", "sky.RNG.568.T.bin.tmp"},
        {"IntoPlace",             "sky.RNG.568.T.bin",     1,
         "error: cannot rename file sky.RNG.568.T.bin.250 to sky.RNG.568.T.bin",     nullptr                },
        {"IntoPlaceAtTheRestart", "sky.RNG.568.T.bin",     2,
         "error: cannot rename file sky.RNG.568.T.bin.250 to sky.RNG.568.T.bin",     nullptr                },
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        osg::ref_ptr<OppositionTelescope> telescope = makeTelescope("T");
        if (c.phase > 0) {
            telescope->prepareCheckpoint(t);
        }
        std::filesystem::create_directories(std::string(c.occupied) + "/occupied");
        const std::string report = c.report;
        const std::string expected = report + "(.|\n)*error: the run ends with exit status 1: "
                                     + report.substr(report.find("cannot"));
        if (c.phase == 0) {
            EXPECT_EXIT(telescope->prepareCheckpoint(t), ::testing::ExitedWithCode(1), expected);
        } else if (c.phase == 1) {
            EXPECT_EXIT(telescope->commitCheckpoint(t), ::testing::ExitedWithCode(1), expected);
        } else {
            EXPECT_EXIT(telescope->readCheckpoint(t), ::testing::ExitedWithCode(1), expected);
        }
        if (c.goneAfterwards != nullptr) {
            EXPECT_FALSE(std::filesystem::exists(c.goneAfterwards));
        }
    }
}

}  // namespace
