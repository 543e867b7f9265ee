#include "survey/sampledNEOs.h"

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "velk/unit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;

template <class T>
osg::ref_ptr<NEO> example() {
    osg::ref_ptr<T> neo = new T(0, 5);
    neo->orbit.a = velk::FromUnits(velk::Double(1.5), velk::Unit::AU, 1);
    neo->orbit.e = 0.25;
    neo->orbit.i = velk::Double(10) * velk::degToRad();
    neo->setH(velk::Double(21.37));
    return neo;
}

TEST(DumpSampledNEOs, LineFormsOfBothPopulations) {
    ScratchWorkingDirectory dir;
    testing::internal::CaptureStderr();
    osg::ref_ptr<NEO> synthetic = example<SyntheticNEO>();  // setH is refused there
    testing::internal::GetCapturedStderr();
    dumpSampledNEOs({example<RealNEO>()}, "realNEO.dat", velk::Double(0.5));
    EXPECT_EQ(readFile("realNEO.dat"),
              "         5            0  1.500000000 0.2500000000  10.00000000 21.37\r\n");
    dumpSampledNEOs({synthetic}, "syntheticNEO.dat", velk::Double(0.5));
    EXPECT_EQ(readFile("syntheticNEO.dat"),
              "         5            0  1.500000000 0.2500000000  10.00000000\r\n");
}

TEST(DumpSampledNEOs, ClassDecidesTheLineAndNullIsSkipped) {
    ScratchWorkingDirectory dir;
    testing::internal::CaptureStderr();
    osg::ref_ptr<NEO> synthetic = example<SyntheticNEO>();
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    dumpSampledNEOs({synthetic, nullptr, example<RealNEO>()}, "realNEO.dat", velk::Double(0.5));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "case not handled"), 1) << err;
    EXPECT_EQ(readFile("realNEO.dat"),
              "         5            0  1.500000000 0.2500000000  10.00000000\r\n"
              "         5            0  1.500000000 0.2500000000  10.00000000 21.37\r\n");
}

TEST(DumpSampledNEOs, EmptyPopulationEmptiesTheFile) {
    ScratchWorkingDirectory dir;
    test_support::writeFile("realNEO.dat", "old");
    dumpSampledNEOs({}, "realNEO.dat", velk::Double(0.5));
    EXPECT_TRUE(std::filesystem::exists("realNEO.dat"));
    EXPECT_EQ(readFile("realNEO.dat"), "");
}

TEST(DumpSampledNEOs, UnopenableFileIsReportedAndSkipped) {
    ScratchWorkingDirectory dir;
    std::filesystem::create_directory("realNEO.dat");
    testing::internal::CaptureStderr();
    dumpSampledNEOs({example<RealNEO>()}, "realNEO.dat", velk::Double(0.5));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "cannot open file [realNEO.dat] for writing..."), 1) << err;
}

}  // namespace
