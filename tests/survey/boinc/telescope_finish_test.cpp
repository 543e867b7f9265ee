// Failures that end the run through boinc_finish with status 1; each runs as a death test in a
// temporary directory of its own.
#include "solarSystem/calendar.h"
#include "survey/scratch.h"
#include "survey/telescope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using survey_test::readFile;
using survey_test::ScratchDirectory;
using survey_test::writeFile;

osg::ref_ptr<OppositionTelescope> makeTelescope(const std::string& name,
                                                const std::string& obscode = "568") {
    const velk::Time j2000 = velkSolarSystem::J2000();
    return new OppositionTelescope(j2000, j2000 + velk::Time(1, 0, 0, 0, 0), velk::Double("20.5"),
                                   velk::Double("2"), velk::Double("60"), velk::Double("30"),
                                   velk::Double("90"), 1, 30, 4, obscode, name, 7);
}

// Death tests fork (the default "fast" style), so the child works in the same directory and
// the parent can look at what it left.
class TelescopeFinishTest : public ::testing::Test {
protected:
    ScratchDirectory scratch_;
};

TEST_F(TelescopeFinishTest, UnknownObservatoryEndsTheRunWithStatusOne) {
    writeFile("obscode.dat", "568 204.5278 0.94171 +0.33725 Maunakea\n");
    TelescopeList telescopes{makeTelescope("Good"), makeTelescope("Lost", "XYZ")};
    EXPECT_EXIT(checkObservatories(telescopes), ::testing::ExitedWithCode(1),
                "error: telescope \\[Lost\\]: observatory code \\[XYZ\\] is not in "
                "\"obscode.dat\"");
}

TEST_F(TelescopeFinishTest, MissingGeneratorStateEndsTheRunWithStatusOne) {
    osg::ref_ptr<OppositionTelescope> telescope = makeTelescope("T");
    EXPECT_EXIT(telescope->readCheckpoint(velkSolarSystem::J2000()), ::testing::ExitedWithCode(1),
                "error: cannot open file sky.RNG.568.T.bin");
}

TEST_F(TelescopeFinishTest, ShortGeneratorStateEndsTheRunWithStatusOne) {
    osg::ref_ptr<OppositionTelescope> telescope = makeTelescope("T");
    const std::size_t size = gsl_rng_size(telescope->rng->getRNG());
    for (const std::size_t length : {std::size_t(0), std::size_t(100), size - 1}) {
        SCOPED_TRACE(length);
        writeFile("sky.RNG.568.T.bin", std::string(length, 'x'));
        EXPECT_EXIT(telescope->readCheckpoint(velkSolarSystem::J2000()),
                    ::testing::ExitedWithCode(1),
                    "error: cannot read the generator state from file sky.RNG.568.T.bin: "
                        + std::to_string(length) + " of " + std::to_string(size) + " bytes");
    }
}

TEST_F(TelescopeFinishTest, UnwritableStateEndsTheRunAndKeepsThePreviousState) {
    osg::ref_ptr<OppositionTelescope> telescope = makeTelescope("T");
    telescope->writeCheckpoint();
    const std::string previous = readFile("sky.RNG.568.T.bin");
    gsl_rng_uniform(telescope->rng->getRNG());

    std::filesystem::create_directory("sky.RNG.568.T.bin.tmp");
    EXPECT_EXIT(telescope->writeCheckpoint(), ::testing::ExitedWithCode(1),
                "error: cannot open file sky.RNG.568.T.bin.tmp");
    EXPECT_EQ(readFile("sky.RNG.568.T.bin"), previous);
}

TEST_F(TelescopeFinishTest, StateThatCannotBeRenamedIntoPlaceEndsTheRun) {
    osg::ref_ptr<OppositionTelescope> telescope = makeTelescope("T");
    std::filesystem::create_directories("sky.RNG.568.T.bin/occupied");
    EXPECT_EXIT(telescope->writeCheckpoint(), ::testing::ExitedWithCode(1),
                "error: cannot rename file sky.RNG.568.T.bin.tmp to sky.RNG.568.T.bin");
    EXPECT_FALSE(std::filesystem::exists("sky.RNG.568.T.bin.tmp"));
}

}  // namespace
